/*
 * Turns loosely shaped clan answers into typed records. parse_clan_dashboard starts from a default
 * record, overwrites it group by group, and hands list items to the row readers through
 * truthy_rows. clan_entries_from_json takes the other path: clans_by_tag_map first brings the
 * answer into one object keyed by tag, then each requested tag is looked up in it and read. A
 * container that is missing or of the wrong shape leaves defaults or an empty result, so callers
 * get a record to work with in either case.
 */
#include "clan/clan_answers.hpp"

#include "clan/clan_records.hpp"
#include "clan/clan_team_rows.hpp"
#include "core/json_members.hpp"
#include "core/json_numbers.hpp"
#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// The value under one plain key, or null.
const json& member_or_null(const json& object, const char* key) {
    // Static, because the function returns a reference: a local null would be gone by the time the
    // caller reads it.
    static const json null_value;
    if (!object.is_object()) return null_value;
    auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

// The truthy items of a list value (none when it is not an array), each through `read`.
template <typename Row, typename Reader>
std::vector<Row> truthy_rows(const json* list, Reader read) {
    std::vector<Row> rows;
    if (list == nullptr || !list->is_array()) return rows;
    for (const json& item : *list) {
        // Items that is_truthy rejects never reach `read`, so the result can be shorter than the
        // list and positions in the two need not match.
        if (is_truthy(item)) rows.push_back(read(item));
    }
    return rows;
}

}  // namespace

// The pointers from pick_value go unchecked into the value_as readers, which therefore have to
// settle an absent key themselves.
WrTrendRow wr_trend_row_from_json(const json& item) {
    WrTrendRow row;
    row.period = pick_field(item, {"period", "label", "name", "week", "month"});
    row.win_rate = value_as_rate(pick_value(item, {"winRate", "win_rate", "wr"}));
    row.battles = value_as_i64(pick_value(item, {"battles", "battleCount", "battle_count"}));
    return row;
}

RecruitCandidate recruit_candidate_from_json(const json& item) {
    RecruitCandidate candidate;
    candidate.name = pick_field(item, {"name", "nickname", "playerName", "player_name"});
    candidate.account_pr = value_as_f64(pick_value(item, {"accountPr", "account_pr", "pr"}));
    candidate.win_rate = value_as_rate(pick_value(item, {"winRate", "win_rate", "wr"}));
    candidate.battles = value_as_i64(pick_value(item, {"battles"}));
    candidate.clan_tag = pick_field(item, {"clanTag", "clan_tag", "tag"});
    // The player behind the row, when the service names one: the window links the row to the
    // player's page.
    if (const json* id = pick_value(item, {"account_id", "accountId"}))
        candidate.account_id = json_whole(*id);
    candidate.region = text_member(item, "region");
    return candidate;
}

// parse_clan_dashboard passes {} when the answer has no recruitment object, so the fields then
// come from the readers' handling of absent keys, not from the early return.
ClanRecruitment recruitment_from_json(const json& value) {
    ClanRecruitment recruitment;
    if (!value.is_object()) return recruitment;
    recruitment.top_candidates = truthy_rows<RecruitCandidate>(
        pick_value(value, {"topCandidates", "top_candidates", "candidates"}),
        recruit_candidate_from_json);
    recruitment.suggested_min_pr =
        value_as_f64(pick_value(value, {"suggestedMinPr", "suggested_min_pr", "minPr"}));
    recruitment.avg_recruit_wr =
        value_as_rate(pick_value(value, {"avgRecruitWr", "avg_recruit_wr", "avgWr"}));
    recruitment.suggested_min_wr =
        value_as_rate(pick_value(value, {"suggestedMinWr", "suggested_min_wr", "minWr"}));
    return recruitment;
}

ClanStats parse_clan_dashboard(const json& answer, std::string_view tag, std::string_view region) {
    // The requested tag and region go in before anything is read, so they stand when the answer is
    // no object or names neither. A tag in the answer then wins: asked for "tide" and answered
    // "TIDE", the record says "TIDE".
    ClanStats stats = clan_stats_default();
    stats.tag = std::string(tag);
    stats.region = std::string(region);
    if (!answer.is_object()) return stats;

    if (std::string read = pick_field(answer, {"tag", "clanTag", "clan_tag"}); !read.empty())
        stats.tag = std::move(read);
    if (std::string read = pick_field(answer, {"region"}); !read.empty())
        stats.region = std::move(read);
    // A provider's record with a text here counts as failed in build_clan_dashboard, which then
    // shows the sample instead.
    stats.error = pick_field(answer, {"error", "message", "detail"});

    const json& nested = member_or_null(answer, "activity");
    // The figures may sit in a nested "activity" object or directly in the answer, but the two are
    // not mixed. With {"activity": {}, "membersTotal": 30} the empty nested object is the source
    // and the 30 is not read.
    const json& source = nested.is_object() ? nested : answer;
    ClanActivity& activity = stats.activity;
    activity.members_active =
        value_as_i64(pick_value(source, {"membersActive", "members_active", "activeMembers"}));
    activity.members_total =
        value_as_i64(pick_value(source, {"membersTotal", "members_total", "totalMembers"}));
    activity.battles_last_7d =
        value_as_i64(pick_value(source, {"battlesLast7d", "battles_last_7d", "battles7d"}));
    activity.battles_last_30d =
        value_as_i64(pick_value(source, {"battlesLast30d", "battles_last_30d", "battles30d"}));
    activity.participation_pct = value_as_rate(
        pick_value(source, {"participationPct", "participation_pct", "participationRate"}));

    stats.wr_trends = truthy_rows<WrTrendRow>(
        pick_value(answer, {"wrTrends", "wr_trends", "winRateTrends"}), wr_trend_row_from_json);

    // An array under either key decides, even an empty one. Any other shape, such as an object,
    // sends the whole answer to team_rows_from_answer. Both ways end in alpha_bravo_pair, so the
    // record's divisions have the same form.
    const json* divisions = pick_value(answer, {"divisions", "teams"});
    if (divisions != nullptr && divisions->is_array()) {
        stats.divisions = alpha_bravo_pair(
            alpha_bravo_divisions(truthy_rows<DivisionRow>(divisions, division_row_from_json)));
    } else {
        stats.divisions = alpha_bravo_pair(team_rows_from_answer(answer));
    }

    const json& recruitment = member_or_null(answer, "recruitment");
    stats.recruitment =
        recruitment_from_json(recruitment.is_object() ? recruitment : json::object());
    stats.mock = is_truthy(member_or_null(answer, "mock"));
    stats.name = pick_field(answer, {"name", "clanName", "clan_name"});
    stats.emblem_url = pick_field(answer, {"emblemUrl", "emblem_url"});
    stats.emblem_fallback_url = pick_field(answer, {"emblemFallbackUrl", "emblem_fallback_url"});
    return stats;
}

json clans_by_tag_map(const json& answer) {
    json map = json::object();
    if (!answer.is_object()) return map;
    const json& clans = member_or_null(answer, "clans");
    if (clans.is_array()) {
        for (const json& item : clans) {
            if (!item.is_object()) continue;
            const std::string tag = pick_field(item, {"tag", "clanTag", "clan_tag"});
            // Items without a tag could not be looked up and are dropped. Of two items whose tags
            // differ only in case, the later one overwrites the earlier.
            if (!tag.empty()) map[unicode_upper(tag)] = item;
        }
        return map;
    }
    // These keys keep the spelling of the answer, which is why clan_entries_from_json tries
    // several spellings instead of the upper-cased one alone.
    if (clans.is_object()) return clans;
    for (const auto& [key, value] : answer.items()) {
        // Here the answer itself is the map, so its message members must not pass for clans.
        // {"tide": {...}, "error": {...}, "count": 2} gives the single key "TIDE".
        if (!value.is_object() || key == "error" || key == "detail" || key == "message") continue;
        map[unicode_upper(key)] = value;
    }
    return map;
}

// The tag in the entry may differ from the one asked for, since a tag inside the clan object
// replaces it; the map key in clan_entries_from_json stays the requested one.
ClanEntry clan_entry_from_json(const json& value, std::string_view tag) {
    ClanEntry entry;
    entry.tag = std::string(tag);
    if (!value.is_object()) return entry;
    if (std::string read = pick_field(value, {"tag", "clanTag", "clan_tag", "clanTagName"});
        !read.empty())
        entry.tag = std::move(read);
    entry.last_season_league =
        pick_field(value, {"lastSeasonLeague", "last_season_league", "lastSeasonCwLeague",
                           "last_season_cw_league", "cwLeague", "cw_league", "league"});
    entry.ratings_winrate = value_as_rate(
        pick_value(value, {"ratingsWinRate", "ratings_winrate", "ratingsWr", "ratings_wr",
                           "currentRatingsWinRate", "current_ratings_winrate"}));
    return entry;
}

std::map<std::string, ClanEntry> clan_entries_from_json(const json& answer,
                                                        const std::vector<std::string>& tags) {
    const json index = clans_by_tag_map(answer);
    std::map<std::string, ClanEntry> entries;
    for (const std::string& requested : tags) {
        const std::string tag(trim_unicode(requested));
        if (tag.empty()) continue;
        // Stays empty when no spelling matches, so an unknown clan still gets an entry, one that
        // carries its tag.
        json clan = json::object();
        // " Tide " is trimmed to "Tide" and then tried as "Tide", "TIDE" and "tide"; the first hit
        // ends the search.
        for (const std::string& key : {tag, unicode_upper(tag), unicode_lower(tag)}) {
            if (auto it = index.find(key); it != index.end()) {
                clan = *it;
                break;
            }
        }
        // A tag requested twice ends as one entry, while "Tide" and "TIDE" stay two, because the
        // key is trimmed but not changed in case.
        entries.insert_or_assign(tag, clan_entry_from_json(clan, tag));
    }
    return entries;
}

}  // namespace tidebell
