/*
 * Turns clan records into the JSON the window reads, and puts clan-battle rows in order.
 * clan_dashboard_json builds its three lists first and then moves them into one object, with
 * player_overview_object supplying the player part. The functions keep no state between calls.
 */
#include "clan/clan_records.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/json_strict.hpp"

namespace tidebell {

using nlohmann::json;
using strict_json::optional_float;
using strict_json::optional_int;

// The defaults come from ClanStats itself, so a change to its initial values changes every
// dashboard that starts here.
ClanStats clan_stats_default() {
    return ClanStats{};
}

// The three rates go through optional_float, so an unknown one is written as null and stays
// distinct from a real 0; battles is a plain number.
json player_overview_object(const PlayerOverview& overview) {
    return json{{"account_id", overview.account_id},
                {"nickname", overview.nickname},
                {"region", overview.region},
                {"battles", overview.battles},
                {"win_rate", optional_float(overview.win_rate)},
                {"pr", optional_float(overview.pr)},
                {"avg_damage", optional_float(overview.avg_damage)},
                {"clan_tag", overview.clan_tag}};
}

json clan_dashboard_json(const ClanStats& stats) {
    // Each list starts as an explicit array, because a default json value is null and an empty
    // list would then be written as null instead of [].
    json trends = json::array();
    for (const WrTrendRow& row : stats.wr_trends) {
        trends.push_back(json{{"period", row.period},
                              {"win_rate", optional_float(row.win_rate)},
                              {"battles", row.battles}});
    }
    json divisions = json::array();
    for (const DivisionRow& row : stats.divisions) {
        divisions.push_back(json{{"name", row.name},
                                 {"win_rate", optional_float(row.win_rate)},
                                 {"battles", row.battles},
                                 {"league", row.league},
                                 {"season_rank", row.season_rank},
                                 {"cw_league", row.cw_league}});
    }
    json candidates = json::array();
    for (const RecruitCandidate& candidate : stats.recruitment.top_candidates) {
        json row{{"name", candidate.name},
                 {"account_pr", optional_float(candidate.account_pr)},
                 {"win_rate", optional_float(candidate.win_rate)},
                 {"battles", optional_int(candidate.battles)},
                 {"clan_tag", candidate.clan_tag}};
        // These two keys are left out when unknown, unlike the figures above, which are written as
        // null; a reader must test whether the key exists.
        if (candidate.account_id) row["account_id"] = *candidate.account_id;
        if (!candidate.region.empty()) row["region"] = candidate.region;
        candidates.push_back(std::move(row));
    }
    const ClanActivity& activity = stats.activity;
    // The lists are moved in here, so trends, divisions and candidates must not be used after this
    // point. In "activity", battles_last_30d is written directly while the other four values may
    // be null.
    return json{
        {"tag", stats.tag},
        {"region", stats.region},
        {"mock", stats.mock},
        {"error", stats.error},
        {"mode", stats.mode},
        {"name", stats.name},
        {"membersReal", stats.members_real},
        {"activityReal", stats.activity_real},
        {"divisionsReal", stats.divisions_real},
        {"dataNote", stats.data_note},
        {"emblemUrl", stats.emblem_url},
        {"emblemFallbackUrl", stats.emblem_fallback_url},
        {"activity", json{{"members_active", optional_int(activity.members_active)},
                          {"members_total", optional_int(activity.members_total)},
                          {"battles_last_7d", optional_int(activity.battles_last_7d)},
                          {"battles_last_30d", activity.battles_last_30d},
                          {"participation_pct", optional_float(activity.participation_pct)}}},
        {"wrTrends", std::move(trends)},
        {"divisions", std::move(divisions)},
        {"recruitment",
         json{{"suggested_min_pr", optional_float(stats.recruitment.suggested_min_pr)},
              {"avg_recruit_wr", optional_float(stats.recruitment.avg_recruit_wr)},
              {"suggested_min_wr", optional_float(stats.recruitment.suggested_min_wr)},
              {"top_candidates", std::move(candidates)}}},
        {"playerOverview", player_overview_object(stats.player_overview)}};
}

// The match is exact, so "alpha" or "Team Bravo" gives 99; names should go through
// normalize_team_label first.
int division_rank(const DivisionRow& row) {
    if (row.name == "Alpha") return 0;
    if (row.name == "Bravo") return 1;
    return 99;
}

void order_divisions(std::vector<DivisionRow>& rows) {
    // Stability matters because all other names share rank 99: Bravo, X, Alpha, Y becomes Alpha,
    // Bravo, X, Y, with X still before Y.
    std::stable_sort(rows.begin(), rows.end(), [](const DivisionRow& a, const DivisionRow& b) {
        return division_rank(a) < division_rank(b);
    });
}

std::map<std::string, ClanEntry> clan_entries_for_tags(const std::vector<std::string>& tags) {
    std::map<std::string, ClanEntry> entries;
    for (const std::string& tag : tags) {
        ClanEntry entry;
        entry.tag = tag;
        // Keys are the tags exactly as given, so "abc" and "ABC" make two entries, while a
        // repeated tag overwrites its entry with an equal one.
        entries.insert_or_assign(tag, std::move(entry));
    }
    return entries;
}

}  // namespace tidebell
