/*
 * Turns the polled status JSON into a typed BattleStatus and keeps the last one for its readers. A
 * new answer enters through store_battle_status, which compares it with the one held and runs
 * decode_battle_status only when it differs. The decoder reads the flat fields itself and hands
 * each nested object or list row to a helper. Optional sections are built in a local record and
 * assigned at the end, so an absent or empty object leaves them unset. The record's own unreadable
 * tally is passed down to the helpers that read lists, and its summary reaches the log once
 * decoding is done.
 */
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

// Marks a float that was sent as null, so it stays distinct from a real 0 and from a key that was
// not sent.
constexpr double kStatusNaN = std::numeric_limits<double>::quiet_NaN();

// Every key is optional and read leniently: a missing one, or one of another type, keeps its
// default, so one odd value costs one cell, never the battle. List elements that cannot be read
// (a player row that is not a row, a bullet that is not a text) are skipped and counted.

// A float the writer leaves null when it is not finite.
void status_float(FieldReader& f, std::string_view key, double& out) {
    // The NaN has to be in place before number() runs, because number() leaves out as it is for a
    // value it cannot read. So null gives NaN, 0.4 gives 0.4, and a missing key keeps the caller's
    // default.
    if (const json* value = f.find(key); value != nullptr && value->is_null()) out = kStatusNaN;
    f.number(key, out);
}

// Replaces the list rather than adding to it. The callback returns an error text for an element
// that is not a string, and an empty text for one that was read.
void status_texts(FieldReader& f, std::string_view key, std::vector<std::string>& out) {
    out.clear();
    f.rows(key, out, [](const json& value, std::string& text) {
        if (!value.is_string()) return sj::type_error(value, "a string");
        text = value.get<std::string>();
        // Spelled out because the lambda's return type is deduced: both returns must have the same
        // type, and a bare {} has none.
        return std::string();
    });
}

// The standby status writes empty objects where a battle has its records.
bool status_object_with_members(const json* value) {
    // Callers pass the result of find(), which is a null pointer for a missing key, so that test
    // comes first. {} answers false and {"ready": false} answers true.
    return value != nullptr && value->is_object() && !value->empty();
}

// Any object with at least one member yields a summary, even if none of the known keys is in it:
// the averages are then absent and the player count is 0. The reset keeps an earlier summary from
// surviving an absent one.
void read_team_summary(const json* value, std::optional<TeamSummary>& out) {
    out.reset();
    if (!status_object_with_members(value)) return;
    TeamSummary summary;
    FieldReader f = FieldReader::lenient(*value);
    f.number("avg_ship_pr", summary.avg_ship_pr);
    f.number("avg_account_pr", summary.avg_account_pr);
    f.number("avg_ship_wr", summary.avg_ship_wr);
    f.number("avg_account_wr", summary.avg_account_wr);
    f.number("avg_damage", summary.avg_damage);
    f.number("avg_account_battles", summary.avg_account_battles);
    f.rounded("players_with_stats", summary.players_with_stats);
    out = summary;
}

// Both clans sit flat in one object and differ only in the key prefix: side "ally" and name "tag"
// read "ally_tag".
void read_clan_side(FieldReader& f, std::string_view side, ClanBattleSide& out) {
    // Returns a temporary string, which lives until the end of the reading call it is passed to.
    // Don't keep a string_view of it beyond that statement.
    const auto key = [side](std::string_view name) { return fmt::format("{}_{}", side, name); };
    f.text(key("tag"), out.tag);
    f.text(key("last_season_league"), out.last_season_league);
    f.number(key("ratings_winrate"), out.ratings_winrate);
    f.text(key("league"), out.league);
    // Whole numbers only: a fraction counts as absent.
    f.integer(key("rating"), out.rating);
    f.integer(key("division"), out.division);
    f.integer(key("division_rating"), out.division_rating);
    f.integer(key("rank"), out.rank);
}

// One member is enough to make the standing present, so a side whose keys are all missing is held
// as a ClanBattleSide of defaults.
void read_clan_battle(const json* value, std::optional<ClanBattleStanding>& out) {
    out.reset();
    if (!status_object_with_members(value)) return;
    ClanBattleStanding standing;
    FieldReader f = FieldReader::lenient(*value);
    read_clan_side(f, "ally", standing.ally);
    read_clan_side(f, "enemy", standing.enemy);
    out = std::move(standing);
}

// Has no reset, unlike the optional sections: out is a plain member of a record just created, and
// a missing status leaves its defaults. The tally is passed on so that skipped hints count as
// well.
void read_analysis_status(const json* value, AnalysisStatus& out, UnreadableElements& unreadable) {
    if (value == nullptr) return;
    FieldReader f = FieldReader::lenient(*value, &unreadable);
    f.boolean("ready", out.ready);
    f.text("phase", out.phase);
    f.text("message", out.message);
    status_texts(f, "hint", out.hint);
    f.rounded("loaded_players", out.loaded_players);
    f.rounded("total_players", out.total_players);
}

// Row callback for rows(): an empty text accepts the factor, any other text rejects it. Only a
// value that is not an object is rejected; a factor with odd fields is kept with defaults in their
// place.
std::string read_factor(const json& value, tidebell::QualityFactor& out) {
    if (std::string error = expect_object(value); !error.empty()) return error;
    FieldReader f = FieldReader::lenient(value);
    f.text("name", out.name);
    // Null score and weight become NaN here, so code that sums or compares factors must expect it.
    status_float(f, "score", out.score);
    status_float(f, "weight", out.weight);
    f.text("detail", out.detail);
    return {};
}

void read_match_quality(const json* value, std::optional<MatchQuality>& out,
                        UnreadableElements& unreadable) {
    out.reset();
    if (!status_object_with_members(value)) return;
    MatchQuality quality;
    FieldReader f = FieldReader::lenient(*value, &unreadable);
    // The score is an integer; a float is no score, an unsigned one past the signed range 0.
    const json* score = f.find("overall_score");
    // The type is tested before get(), so only an unsigned number is compared. 9223372036854775807
    // is still read; 9223372036854775808 is past the range and overall_score keeps its default.
    const bool past_range =
        score != nullptr && score->is_number_unsigned() &&
        score->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!past_range) f.integer("overall_score", quality.overall_score);
    f.rows("factors", quality.factors, read_factor);
    f.text("summary", quality.summary);
    f.boolean("ready", quality.ready);
    f.boolean("applicable", quality.applicable);
    f.text("tier", quality.tier);
    f.text("mode_kind", quality.mode_kind);
    f.text("context_note", quality.context_note);
    // The nested status adds to the same tally as the factors, so one summary covers both.
    read_analysis_status(f.find("status"), quality.status, unreadable);
    out = std::move(quality);
}

// Works as read_factor does: only a value that is not an object is rejected, and a null pr becomes
// NaN rather than looking like a rating of 0.
std::string read_critical_player(const json& value, tidebell::CriticalPlayer& out) {
    if (std::string error = expect_object(value); !error.empty()) return error;
    FieldReader f = FieldReader::lenient(value);
    f.text("name", out.name);
    f.text("side", out.side);
    f.text("ship_class", out.ship_class);
    status_float(f, "pr", out.pr);
    f.text("reason", out.reason);
    return {};
}

// The narrative is present as soon as its object has a member, also while ready is false; check
// ready and status before relying on the texts.
void read_narrative(const json* value, std::optional<BattleNarrative>& out,
                    UnreadableElements& unreadable) {
    out.reset();
    if (!status_object_with_members(value)) return;
    BattleNarrative narrative;
    FieldReader f = FieldReader::lenient(*value, &unreadable);
    f.boolean("ready", narrative.ready);
    f.text("headline", narrative.headline);
    status_texts(f, "bullets", narrative.bullets);
    f.rows("critical_players", narrative.critical_players, read_critical_player);
    read_analysis_status(f.find("status"), narrative.status, unreadable);
    out = std::move(narrative);
}

// Adapts player_row_from_json to the callback form rows() takes. On failure out is not touched and
// the error text makes rows() skip the player.
std::string read_status_row(const json& value, PlayerRow& out) {
    JsonRead<PlayerRow> read = player_row_from_json(value);
    if (!read.value) return read.error;
    out = std::move(*read.value);
    return {};
}

}  // namespace

JsonRead<BattleStatus> decode_battle_status(const json& answer) {
    if (std::string error = expect_object(answer); !error.empty())
        return JsonRead<BattleStatus>::failure(std::move(error));
    BattleStatus s;
    // The reader is given the address of the tally inside s, so s must stay in place until the
    // last read; it is moved out only in the final return.
    FieldReader f = FieldReader::lenient(answer, &s.unreadable);
    f.boolean("active", s.active);
    f.boolean("ended", s.ended);
    f.boolean("loading", s.loading);
    f.text("message", s.message);
    f.boolean("source_connected", s.source_connected);
    f.boolean("roster_enriching", s.roster_enriching);
    f.rows("allies", s.allies, read_status_row);
    f.rows("enemies", s.enemies, read_status_row);
    read_team_summary(f.find("ally_summary"), s.ally_summary);
    read_team_summary(f.find("enemy_summary"), s.enemy_summary);
    f.text("date_time", s.date_time);
    f.text("mode", s.mode);
    f.text("map_name", s.map_name);
    // Read into a local first, so that the optional is set only when text() reports a value.
    std::string season;
    if (f.text("season", season)) s.season = std::move(season);
    f.text("self_name", s.self_name);
    f.text("self_clan_tag", s.self_clan_tag);
    f.text("stats_error", s.stats_error);
    f.boolean("stats_mock", s.stats_mock);
    // Three states result: absent when the key was not given or is not a boolean, else false or
    // true.
    bool configured = false;
    if (f.boolean("stats_configured", configured)) s.stats_configured = configured;
    f.boolean("replays_path_missing", s.replays_path_missing);
    f.text("replays_path_configured", s.replays_path_configured);
    if (f.find("replays_path_watched")) f.text("replays_path_watched", s.replays_path_watched);
    f.text("watch_warning", s.watch_warning);
    f.boolean("is_clan_battle", s.is_clan_battle);
    read_clan_battle(f.find("clan_battle"), s.clan_battle);
    read_match_quality(f.find("match_quality"), s.match_quality, s.unreadable);
    read_narrative(f.find("battle_narrative"), s.battle_narrative, s.unreadable);
    if (const json* auth = f.find("wg_auth")) {
        // A sign-in status that does not read leaves the signed-out one; the battle stays.
        JsonRead<SignInStatus> read = decode_sign_in_status(*auth);
        if (read.value)
            s.wg_auth = std::move(*read.value);
        else
            s.unreadable.add("wg_auth: " + read.error);
    }
    return {std::move(s), {}};
}

// The separator keeps neighbouring fields apart: mode "ab" with map "c" would otherwise equal mode
// "a" with map "bc". A default record gives "||", so two standby statuses share a key.
std::string battle_key_text(const BattleStatus& status) {
    return status.date_time + "|" + status.mode + "|" + status.map_name;
}

// The returned reference points into the cache, and the next changed answer overwrites what it
// shows. The answer is taken by value so that it can be moved into the cache at the end.
const BattleStatus& store_battle_status(BattleStatusCache& cache, json answer) {
    // The decoded flag is needed because a new cache holds a null answer: without it, a first null
    // answer would pass for one already stored.
    if (cache.decoded && answer == cache.answer) return cache.status;
    ++cache.decode_count;
    if (answer.is_null()) {
        cache.status = BattleStatus{};
        cache.error.clear();
    } else {
        JsonRead<BattleStatus> read = decode_battle_status(answer);
        // Runs for good answers too, with an empty error, and must come before the record and the
        // error are moved out below.
        log_answer_decode("battle status", read.error,
                          read.value ? read.value->unreadable.summary() : std::string());
        // Moving the record out leaves read.value engaged, so the test for a failed read further
        // down still holds.
        cache.status = read.value ? std::move(*read.value) : BattleStatus{};
        cache.error = std::move(read.error);
        // The state command answers its own failure with only a message ("State error: ..."),
        // which reads as a standby record carrying it, so the status bar says why nothing is
        // shown; an answer that is not a status at all says so there too.
        if (!read.value)
            cache.status.message = "Couldn't read the battle status: " + short_reason(cache.error);
    }
    // Stored only after decoding, which reads from it. A failed answer is stored as well, so
    // polling the same one again neither decodes nor logs it a second time.
    cache.answer = std::move(answer);
    cache.decoded = true;
    return cache.status;
}

}  // namespace tidebell::ui
