#include "ui/status/battle_status.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "core/json_strict.hpp"
#include "ui/status/object_fields.hpp"

namespace tidebell::ui {

namespace sj = strict_json;
using nlohmann::json;

namespace {

constexpr double kStatusNaN = std::numeric_limits<double>::quiet_NaN();

// Every element of an array through `read`; errors carry the element's position.
template <class T, class Read>
std::string read_status_list(const json& value, std::vector<T>& out, Read read) {
    if (!value.is_array()) return sj::type_error(value, "a sequence");
    std::vector<T> list(value.size());
    for (std::size_t i = 0; i < value.size(); ++i)
        if (std::string error = read(value[i], list[i]); !error.empty())
            return sj::at_field(fmt::format("[{}]", i), error);
    out = std::move(list);
    return {};
}

// A float the writer leaves null when it is not finite.
std::string read_status_float(const json& value, double& out) {
    if (value.is_null()) {
        out = kStatusNaN;
        return {};
    }
    return sj::read_f64(value, out);
}

std::string read_team_summary(const json& value, std::optional<TeamSummary>& out) {
    out.reset();
    if (value.is_object() && value.empty()) return {};
    TeamSummary summary;
    ObjectFields f(value, "TeamSummary");
    f.optional_number("avg_ship_pr", summary.avg_ship_pr);
    f.optional_number("avg_account_pr", summary.avg_account_pr);
    f.optional_number("avg_ship_wr", summary.avg_ship_wr);
    f.optional_number("avg_account_wr", summary.avg_account_wr);
    f.optional_number("avg_damage", summary.avg_damage);
    f.optional_number("avg_account_battles", summary.avg_account_battles);
    f.integer("players_with_stats", summary.players_with_stats);
    if (f.ok()) out = summary;
    return f.error();
}

void read_clan_side(ObjectFields& f, std::string_view side, ClanBattleSide& out) {
    const auto key = [side](std::string_view name) { return fmt::format("{}_{}", side, name); };
    f.text(key("tag"), out.tag, Need::Optional);
    f.text(key("last_season_league"), out.last_season_league, Need::Optional);
    f.optional_number(key("ratings_winrate"), out.ratings_winrate);
    f.text(key("league"), out.league, Need::Optional);
    f.optional_integer(key("rating"), out.rating);
    f.optional_integer(key("division"), out.division);
    f.optional_integer(key("division_rating"), out.division_rating);
    f.optional_integer(key("rank"), out.rank);
}

std::string read_clan_battle(const json& value, std::optional<ClanBattleStanding>& out) {
    out.reset();
    if (value.is_object() && value.empty()) return {};
    ClanBattleStanding standing;
    ObjectFields f(value, "ClanBattleStanding");
    read_clan_side(f, "ally", standing.ally);
    read_clan_side(f, "enemy", standing.enemy);
    if (f.ok()) out = std::move(standing);
    return f.error();
}

std::string read_analysis_status(const json& value, AnalysisStatus& out) {
    ObjectFields f(value, "AnalysisStatus");
    f.flag("ready", out.ready);
    f.text("phase", out.phase);
    f.text("message", out.message);
    f.texts("hint", out.hint);
    f.integer("loaded_players", out.loaded_players);
    f.integer("total_players", out.total_players);
    return f.error();
}

std::string read_factor(const json& value, tidebell::QualityFactor& out) {
    ObjectFields f(value, "QualityFactor");
    f.text("name", out.name);
    f.member("score", Need::Required,
             [&](const json& v) { return read_status_float(v, out.score); });
    f.member("weight", Need::Required,
             [&](const json& v) { return read_status_float(v, out.weight); });
    f.text("detail", out.detail);
    return f.error();
}

std::string read_match_quality(const json& value, std::optional<MatchQuality>& out) {
    out.reset();
    if (value.is_object() && value.empty()) return {};
    MatchQuality quality;
    ObjectFields f(value, "MatchQuality");
    f.integer("overall_score", quality.overall_score);
    f.member("factors", Need::Required,
             [&](const json& v) { return read_status_list(v, quality.factors, read_factor); });
    f.text("summary", quality.summary);
    f.flag("ready", quality.ready);
    f.flag("applicable", quality.applicable);
    f.text("tier", quality.tier);
    f.text("mode_kind", quality.mode_kind);
    f.text("context_note", quality.context_note);
    f.member("status", Need::Required,
             [&](const json& v) { return read_analysis_status(v, quality.status); });
    if (f.ok()) out = std::move(quality);
    return f.error();
}

std::string read_critical_player(const json& value, tidebell::CriticalPlayer& out) {
    ObjectFields f(value, "CriticalPlayer");
    f.text("name", out.name);
    f.text("side", out.side);
    f.text("ship_class", out.ship_class);
    f.member("pr", Need::Required, [&](const json& v) { return read_status_float(v, out.pr); });
    f.text("reason", out.reason);
    return f.error();
}

std::string read_narrative(const json& value, std::optional<BattleNarrative>& out) {
    out.reset();
    if (value.is_object() && value.empty()) return {};
    BattleNarrative narrative;
    ObjectFields f(value, "BattleNarrative");
    f.flag("ready", narrative.ready);
    f.text("headline", narrative.headline);
    f.texts("bullets", narrative.bullets);
    f.member("critical_players", Need::Required, [&](const json& v) {
        return read_status_list(v, narrative.critical_players, read_critical_player);
    });
    f.member("status", Need::Required,
             [&](const json& v) { return read_analysis_status(v, narrative.status); });
    if (f.ok()) out = std::move(narrative);
    return f.error();
}

std::string read_status_rows(const json& value, std::vector<PlayerRow>& out) {
    JsonRead<std::vector<PlayerRow>> read = player_rows_from_json(value);
    if (!read.value) return read.error;
    out = std::move(*read.value);
    return {};
}

}  // namespace

JsonRead<BattleStatus> decode_battle_status(const json& answer) {
    BattleStatus s;
    ObjectFields f(answer, "BattleStatus");
    f.flag("active", s.active);
    f.flag("ended", s.ended);
    f.flag("loading", s.loading);
    f.text("message", s.message);
    f.flag("source_connected", s.source_connected);
    f.flag("roster_enriching", s.roster_enriching);
    f.member("allies", Need::Required,
             [&](const json& v) { return read_status_rows(v, s.allies); });
    f.member("enemies", Need::Required,
             [&](const json& v) { return read_status_rows(v, s.enemies); });
    f.member("ally_summary", Need::Required,
             [&](const json& v) { return read_team_summary(v, s.ally_summary); });
    f.member("enemy_summary", Need::Required,
             [&](const json& v) { return read_team_summary(v, s.enemy_summary); });
    f.text("date_time", s.date_time);
    f.text("mode", s.mode);
    f.text("map_name", s.map_name);
    f.member("season", Need::Optional, [&](const json& v) {
        std::string season;
        std::string error = sj::read_text(v, season);
        if (error.empty()) s.season = std::move(season);
        return error;
    });
    f.text("self_name", s.self_name);
    f.text("self_clan_tag", s.self_clan_tag);
    f.text("stats_error", s.stats_error);
    f.flag("stats_mock", s.stats_mock);
    f.member("stats_configured", Need::Optional, [&](const json& v) {
        bool configured = false;
        std::string error = sj::read_bool(v, configured);
        if (error.empty()) s.stats_configured = configured;
        return error;
    });
    f.flag("replays_path_missing", s.replays_path_missing);
    f.text("replays_path_configured", s.replays_path_configured);
    f.text("watch_warning", s.watch_warning);
    f.flag("is_clan_battle", s.is_clan_battle);
    f.member("clan_battle", Need::Required,
             [&](const json& v) { return read_clan_battle(v, s.clan_battle); });
    f.member("match_quality", Need::Required,
             [&](const json& v) { return read_match_quality(v, s.match_quality); });
    f.member("battle_narrative", Need::Required,
             [&](const json& v) { return read_narrative(v, s.battle_narrative); });
    f.member("wg_auth", Need::Required, [&](const json& v) {
        JsonRead<SignInStatus> read = decode_sign_in_status(v);
        if (read.value) s.wg_auth = std::move(*read.value);
        return read.error;
    });
    if (!f.ok()) return JsonRead<BattleStatus>::failure(f.error());
    return {std::move(s), {}};
}

std::string battle_key_text(const BattleStatus& status) {
    return status.date_time + "|" + status.mode + "|" + status.map_name;
}

const BattleStatus& store_battle_status(BattleStatusCache& cache, json answer) {
    if (cache.decoded && answer == cache.answer) return cache.status;
    ++cache.decode_count;
    if (answer.is_null()) {
        cache.status = BattleStatus{};
        cache.error.clear();
    } else {
        JsonRead<BattleStatus> read = decode_battle_status(answer);
        cache.status = read.value ? std::move(*read.value) : BattleStatus{};
        cache.error = std::move(read.error);
    }
    cache.answer = std::move(answer);
    cache.decoded = true;
    return cache.status;
}

}  // namespace tidebell::ui
