#include "ui/status/clan_dashboard.hpp"

#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

using nlohmann::json;

namespace {

std::string read_activity(const json& value, ClanActivity& out) {
    FieldReader in(value);
    in.integer("members_active", out.members_active);
    in.integer("members_total", out.members_total);
    in.integer("battles_last_7d", out.battles_last_7d);
    in.integer("battles_last_30d", out.battles_last_30d);
    in.number("participation_pct", out.participation_pct);
    return in.error();
}

std::string read_trend(const json& value, WrTrendRow& out) {
    FieldReader in(value);
    in.text("period", out.period);
    in.number("win_rate", out.win_rate);
    in.integer("battles", out.battles);
    return in.error();
}

std::string read_division(const json& value, DivisionRow& out) {
    FieldReader in(value);
    in.text("name", out.name);
    in.number("win_rate", out.win_rate);
    in.integer("battles", out.battles);
    in.text("league", out.league);
    in.integer("season_rank", out.season_rank);
    in.text("cw_league", out.cw_league);
    return in.error();
}

std::string read_candidate(const json& value, RecruitCandidate& out) {
    FieldReader in(value);
    in.text("name", out.name);
    in.number("account_pr", out.account_pr);
    in.number("win_rate", out.win_rate);
    in.integer("battles", out.battles);
    in.text("clan_tag", out.clan_tag);
    return in.error();
}

std::string read_recruitment(const json& value, ClanRecruitment& out) {
    FieldReader in(value);
    in.number("suggested_min_pr", out.suggested_min_pr);
    in.number("avg_recruit_wr", out.avg_recruit_wr);
    in.number("suggested_min_wr", out.suggested_min_wr);
    in.each("top_candidates", [&](const json& element) {
        return read_candidate(element, out.top_candidates.emplace_back());
    });
    return in.error();
}

std::string read_overview(const json& value, PlayerOverview& out) {
    FieldReader in(value);
    in.integer("account_id", out.account_id);
    in.text("nickname", out.nickname);
    in.text("region", out.region);
    in.integer("battles", out.battles);
    in.number("win_rate", out.win_rate);
    in.number("pr", out.pr);
    in.number("avg_damage", out.avg_damage);
    in.text("clan_tag", out.clan_tag);
    return in.error();
}

std::string read_dashboard(const json& value, ClanStats& out) {
    FieldReader in(value);
    in.text("tag", out.tag);
    in.text("region", out.region);
    in.boolean("mock", out.mock);
    in.text("error", out.error);
    in.text("mode", out.mode);
    in.text("name", out.name);
    in.boolean("membersReal", out.members_real);
    in.boolean("activityReal", out.activity_real);
    in.boolean("divisionsReal", out.divisions_real);
    in.text("dataNote", out.data_note);
    in.text("emblemUrl", out.emblem_url);
    in.text("emblemFallbackUrl", out.emblem_fallback_url);
    in.object("activity", [&](const json& v) { return read_activity(v, out.activity); });
    in.each("wrTrends",
            [&](const json& element) { return read_trend(element, out.wr_trends.emplace_back()); });
    in.each("divisions", [&](const json& element) {
        return read_division(element, out.divisions.emplace_back());
    });
    in.object("recruitment", [&](const json& v) { return read_recruitment(v, out.recruitment); });
    in.object("playerOverview",
              [&](const json& v) { return read_overview(v, out.player_overview); });
    return in.error();
}

}  // namespace

JsonRead<ClanDashboardAnswer> decode_clan_dashboard(const json& answer) {
    ClanDashboardAnswer decoded;
    if (is_loading_answer(answer)) {
        decoded.loading = true;
        return {std::move(decoded), {}};
    }
    if (auto error = failure_only_answer(answer, "activity")) {
        decoded.error = std::move(*error);
        return {std::move(decoded), {}};
    }
    ClanStats stats;
    if (std::string error = read_dashboard(answer, stats); !error.empty())
        return JsonRead<ClanDashboardAnswer>::failure(std::move(error));
    decoded.error = stats.error;
    decoded.stats = std::move(stats);
    return {std::move(decoded), {}};
}

}  // namespace tidebell::ui
