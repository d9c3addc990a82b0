#include "ui/status/battle_status.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "core/json_strict.hpp"
#include "ui/status/answer_fields.hpp"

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

// Members the lite or standby status may leave out: read when present, else left as they are.
void status_text_if_present(FieldReader& f, std::string_view key, std::string& out) {
    if (f.find(key)) f.text(key, out);
}
void status_number_if_present(FieldReader& f, std::string_view key, std::optional<double>& out) {
    if (f.find(key)) f.number(key, out);
}
void status_integer_if_present(FieldReader& f, std::string_view key,
                               std::optional<std::int64_t>& out) {
    if (f.find(key)) f.integer(key, out);
}

// A list of texts.
void status_texts(FieldReader& f, std::string_view key, std::vector<std::string>& out) {
    out.clear();
    f.each(key, [&](const json& v) {
        std::string text;
        std::string error = sj::read_text(v, text);
        out.push_back(std::move(text));
        return error;
    });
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
    FieldReader f(value);
    status_number_if_present(f, "avg_ship_pr", summary.avg_ship_pr);
    status_number_if_present(f, "avg_account_pr", summary.avg_account_pr);
    status_number_if_present(f, "avg_ship_wr", summary.avg_ship_wr);
    status_number_if_present(f, "avg_account_wr", summary.avg_account_wr);
    status_number_if_present(f, "avg_damage", summary.avg_damage);
    status_number_if_present(f, "avg_account_battles", summary.avg_account_battles);
    f.integer("players_with_stats", summary.players_with_stats);
    if (f.ok()) out = summary;
    return f.error();
}

void read_clan_side(FieldReader& f, std::string_view side, ClanBattleSide& out) {
    const auto key = [side](std::string_view name) { return fmt::format("{}_{}", side, name); };
    status_text_if_present(f, key("tag"), out.tag);
    status_text_if_present(f, key("last_season_league"), out.last_season_league);
    status_number_if_present(f, key("ratings_winrate"), out.ratings_winrate);
    status_text_if_present(f, key("league"), out.league);
    status_integer_if_present(f, key("rating"), out.rating);
    status_integer_if_present(f, key("division"), out.division);
    status_integer_if_present(f, key("division_rating"), out.division_rating);
    status_integer_if_present(f, key("rank"), out.rank);
}

std::string read_clan_battle(const json& value, std::optional<ClanBattleStanding>& out) {
    out.reset();
    if (value.is_object() && value.empty()) return {};
    ClanBattleStanding standing;
    FieldReader f(value);
    read_clan_side(f, "ally", standing.ally);
    read_clan_side(f, "enemy", standing.enemy);
    if (f.ok()) out = std::move(standing);
    return f.error();
}

std::string read_analysis_status(const json& value, AnalysisStatus& out) {
    FieldReader f(value);
    f.boolean("ready", out.ready);
    f.text("phase", out.phase);
    f.text("message", out.message);
    status_texts(f, "hint", out.hint);
    f.integer("loaded_players", out.loaded_players);
    f.integer("total_players", out.total_players);
    return f.error();
}

std::string read_factor(const json& value, tidebell::QualityFactor& out) {
    FieldReader f(value);
    f.text("name", out.name);
    f.object("score", [&](const json& v) { return read_status_float(v, out.score); });
    f.object("weight", [&](const json& v) { return read_status_float(v, out.weight); });
    f.text("detail", out.detail);
    return f.error();
}

std::string read_match_quality(const json& value, std::optional<MatchQuality>& out) {
    out.reset();
    if (value.is_object() && value.empty()) return {};
    MatchQuality quality;
    FieldReader f(value);
    f.integer("overall_score", quality.overall_score);
    f.object("factors",
             [&](const json& v) { return read_status_list(v, quality.factors, read_factor); });
    f.text("summary", quality.summary);
    f.boolean("ready", quality.ready);
    f.boolean("applicable", quality.applicable);
    f.text("tier", quality.tier);
    f.text("mode_kind", quality.mode_kind);
    f.text("context_note", quality.context_note);
    f.object("status", [&](const json& v) { return read_analysis_status(v, quality.status); });
    if (f.ok()) out = std::move(quality);
    return f.error();
}

std::string read_critical_player(const json& value, tidebell::CriticalPlayer& out) {
    FieldReader f(value);
    f.text("name", out.name);
    f.text("side", out.side);
    f.text("ship_class", out.ship_class);
    f.object("pr", [&](const json& v) { return read_status_float(v, out.pr); });
    f.text("reason", out.reason);
    return f.error();
}

std::string read_narrative(const json& value, std::optional<BattleNarrative>& out) {
    out.reset();
    if (value.is_object() && value.empty()) return {};
    BattleNarrative narrative;
    FieldReader f(value);
    f.boolean("ready", narrative.ready);
    f.text("headline", narrative.headline);
    status_texts(f, "bullets", narrative.bullets);
    f.object("critical_players", [&](const json& v) {
        return read_status_list(v, narrative.critical_players, read_critical_player);
    });
    f.object("status", [&](const json& v) { return read_analysis_status(v, narrative.status); });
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
    FieldReader f(answer);
    f.boolean("active", s.active);
    f.boolean("ended", s.ended);
    f.boolean("loading", s.loading);
    f.text("message", s.message);
    f.boolean("source_connected", s.source_connected);
    f.boolean("roster_enriching", s.roster_enriching);
    f.object("allies", [&](const json& v) { return read_status_rows(v, s.allies); });
    f.object("enemies", [&](const json& v) { return read_status_rows(v, s.enemies); });
    f.object("ally_summary", [&](const json& v) { return read_team_summary(v, s.ally_summary); });
    f.object("enemy_summary", [&](const json& v) { return read_team_summary(v, s.enemy_summary); });
    f.text("date_time", s.date_time);
    f.text("mode", s.mode);
    f.text("map_name", s.map_name);
    if (f.find("season"))
        f.object("season", [&](const json& v) {
            std::string season;
            std::string error = sj::read_text(v, season);
            if (error.empty()) s.season = std::move(season);
            return error;
        });
    f.text("self_name", s.self_name);
    f.text("self_clan_tag", s.self_clan_tag);
    f.text("stats_error", s.stats_error);
    f.boolean("stats_mock", s.stats_mock);
    if (f.find("stats_configured"))
        f.object("stats_configured", [&](const json& v) {
            bool configured = false;
            std::string error = sj::read_bool(v, configured);
            if (error.empty()) s.stats_configured = configured;
            return error;
        });
    f.boolean("replays_path_missing", s.replays_path_missing);
    f.text("replays_path_configured", s.replays_path_configured);
    if (f.find("replays_path_watched")) f.text("replays_path_watched", s.replays_path_watched);
    f.text("watch_warning", s.watch_warning);
    f.boolean("is_clan_battle", s.is_clan_battle);
    f.object("clan_battle", [&](const json& v) { return read_clan_battle(v, s.clan_battle); });
    f.object("match_quality",
             [&](const json& v) { return read_match_quality(v, s.match_quality); });
    f.object("battle_narrative",
             [&](const json& v) { return read_narrative(v, s.battle_narrative); });
    f.object("wg_auth", [&](const json& v) {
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
        // The state command answers its own failure with only a message ("State error: ..."):
        // the standby record carries it, so the status bar says why nothing is shown.
        if (!read.value && answer.is_object()) {
            const auto message = answer.find("message");
            if (message != answer.end() && message->is_string())
                cache.status.message = message->get<std::string>();
        }
    }
    cache.answer = std::move(answer);
    cache.decoded = true;
    return cache.status;
}

}  // namespace tidebell::ui
