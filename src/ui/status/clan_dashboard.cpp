#include "ui/status/clan_dashboard.hpp"

#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

using nlohmann::json;

namespace {

// Every key is read as the Clan tab reads it: numbers of any JSON kind (counts rounded), the
// alternates tried in turn, a key missing or of another type keeping its default.

// A count missing or not a number stays absent (a dash); the header's member count also needs
// `members_total` written as an integer.
void read_activity(const json& value, ClanActivity& out, std::optional<std::int64_t>& members) {
    FieldReader in = FieldReader::lenient(value);
    const auto count = [&in](std::string_view key, std::optional<std::int64_t>& field) {
        std::int64_t read = 0;
        if (!in.rounded(key, read)) return false;
        field = read;
        return true;
    };
    out.members_active.reset();
    out.members_total.reset();
    out.battles_last_7d.reset();
    count("members_active", out.members_active);
    count("members_total", out.members_total);
    if (!count("battles_last_7d", out.battles_last_7d)) count("battles_7d", out.battles_last_7d);
    in.rounded("battles_last_30d", out.battles_last_30d);
    in.number("participation_pct", out.participation_pct);
    if (std::int64_t total = 0; in.integer("members_total", total) && total >= 1) members = total;
}

// A trend period; one that is not an object is skipped.
std::string read_trend(const json& value, WrTrendRow& out) {
    FieldReader in = FieldReader::lenient(value);
    if (!in.text("period", out.period)) in.text("label", out.period);
    if (!in.number("winRate", out.win_rate) && !in.number("win_rate", out.win_rate))
        in.number("wr", out.win_rate);
    in.rounded("battles", out.battles);
    return expect_object(value);
}

// A clan-battle team; one that is not an object is a team without keys.
std::string read_division(const json& value, DivisionRow& out) {
    FieldReader in = FieldReader::lenient(value);
    in.text("name", out.name);
    in.number("win_rate", out.win_rate);
    in.rounded("battles", out.battles);
    in.text("league", out.league);
    in.integer("season_rank", out.season_rank);
    in.text("cw_league", out.cw_league);
    return {};
}

// A candidate; one that is not an object is a row of dashes.
std::string read_candidate(const json& value, RecruitCandidate& out) {
    FieldReader in = FieldReader::lenient(value);
    in.text("name", out.name);
    if (!in.number("account_pr", out.account_pr)) in.number("pr", out.account_pr);
    if (!in.number("win_rate", out.win_rate)) in.number("winRate", out.win_rate);
    if (std::int64_t battles = 0; in.rounded("battles", battles)) out.battles = battles;
    in.text("clan_tag", out.clan_tag);
    in.integer("account_id", out.account_id);
    in.text("region", out.region);
    return {};
}

void read_recruitment(const json& value, ClanRecruitment& out) {
    FieldReader in = FieldReader::lenient(value);
    in.number("suggested_min_pr", out.suggested_min_pr);
    in.number("avg_recruit_wr", out.avg_recruit_wr);
    in.number("suggested_min_wr", out.suggested_min_wr);
    in.rows("top_candidates", out.top_candidates, read_candidate);
}

void read_overview(const json& value, PlayerOverview& out) {
    FieldReader in = FieldReader::lenient(value);
    in.integer("account_id", out.account_id);
    in.text("nickname", out.nickname);
    in.text("region", out.region);
    in.rounded("battles", out.battles);
    in.number("win_rate", out.win_rate);
    in.number("pr", out.pr);
    in.number("avg_damage", out.avg_damage);
    in.text("clan_tag", out.clan_tag);
}

void read_dashboard(const json& value, ClanStats& out, ClanDashboardAnswer& answer) {
    FieldReader in = FieldReader::lenient(value, &answer.unreadable);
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
    if (const json* activity = in.find("activity"); activity && activity->is_object()) {
        answer.has_activity = true;
        read_activity(*activity, out.activity, answer.member_count);
    }
    in.rows("wrTrends", out.wr_trends, read_trend);
    in.rows("divisions", out.divisions, read_division);
    if (const json* recruitment = in.find("recruitment"); recruitment && recruitment->is_object()) {
        answer.has_recruitment = true;
        read_recruitment(*recruitment, out.recruitment);
    }
    if (const json* overview = in.find("playerOverview"))
        read_overview(*overview, out.player_overview);
}

}  // namespace

JsonRead<ClanDashboardAnswer> decode_clan_dashboard(const json& answer) {
    ClanDashboardAnswer decoded;
    // Null stands for no answer yet: the view draws the header of a dashboard that knows nothing.
    if (answer.is_null()) return {std::move(decoded), {}};
    if (std::string error = expect_object(answer); !error.empty())
        return JsonRead<ClanDashboardAnswer>::failure(std::move(error));
    if (is_loading_answer(answer)) {
        decoded.loading = true;
        return {std::move(decoded), {}};
    }
    ClanStats stats;
    read_dashboard(answer, stats, decoded);
    decoded.error = stats.error;
    decoded.stats = std::move(stats);
    return {std::move(decoded), {}};
}

}  // namespace tidebell::ui
