/*
 * Converts PlayerStats records to and from JSON and judges how much a record holds. Reading works
 * by field position: the object form turns each key into a position through a sorted copy of the
 * key table, the array form uses the element index, and both hand the position to one switch that
 * fills the matching member. The key table, that switch and the numbering in the header must
 * therefore agree. Writing goes by name instead and has its own list of keys, so a new field has
 * to be added there separately.
 */
#include "players/player_stats.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/json.hpp"

namespace tidebell {

using nlohmann::json;

// --- Field table ------------------------------------------------------------------------------

namespace {

using namespace strict_json;

// The order is part of the array form: the index of a key here is its case number in
// read_stats_field. Moving a key without its case would store object values in the wrong member
// and name the wrong field in array errors.
constexpr std::array<std::string_view, kPlayerStatsFieldCount> kStatsKeys = {
    "account_wr",
    "ship_wr",
    "battles",
    "ship_battles",
    "wins",
    "account_wins",
    "avg_damage",
    "account_avg_damage",
    "account_avg_frags",
    "frags",
    "pr",
    "account_pr",
    "pr_estimated",
    "account_pr_estimated",
    "avg_xp",
    "account_avg_xp",
    "stats_updated_at",
    "form_winrate",
    "form_battles",
    "form_days",
    "clan_tag",
    "brinedex_nickname",
    "brinedex_region",
    "hidden",
    "no_ship_stats",
    "no_pvp_stats",
    "not_indexed",
    "preload_pending",
    "preload_timeout",
    "baseline_only",
};

// The keys sorted by bytes with their positions, for the look-up.
const std::array<std::pair<std::string_view, int>, kPlayerStatsFieldCount>& sorted_stats_keys() {
    // Built once on first use; initialisation of a local static is thread-safe, and afterwards the
    // table is only read. The views point into string literals, so they stay valid for the whole
    // run.
    static const auto table = [] {
        std::array<std::pair<std::string_view, int>, kPlayerStatsFieldCount> t{};
        for (int i = 0; i < kPlayerStatsFieldCount; ++i)
            t[i] = {kStatsKeys[i], i};
        // Pairs compare by key first, and the keys are all different, so the position never
        // decides the order. The first entry becomes account_avg_damage with position 7.
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

// Stores one JSON value in the member at the given position and returns the error text, empty on
// success. Both readers test that text and stop at the first error.
std::string read_stats_field(PlayerStats& s, int field, const json& v) {
    switch (field) {
        case 0:
            return read_optional_f64(v, s.account_wr);
        case 1:
            return read_optional_f64(v, s.ship_wr);
        case 2:
            return read_optional_i64(v, s.battles);
        case 3:
            return read_optional_i64(v, s.ship_battles);
        case 4:
            return read_optional_i64(v, s.wins);
        case 5:
            return read_optional_i64(v, s.account_wins);
        case 6:
            return read_optional_f64(v, s.avg_damage);
        case 7:
            return read_optional_f64(v, s.account_avg_damage);
        case 8:
            return read_optional_f64(v, s.account_avg_frags);
        case 9:
            return read_optional_f64(v, s.frags);
        case 10:
            return read_optional_f64(v, s.pr);
        case 11:
            return read_optional_f64(v, s.account_pr);
        case 12:
            return read_bool(v, s.pr_estimated);
        case 13:
            return read_bool(v, s.account_pr_estimated);
        case 14:
            return read_optional_f64(v, s.avg_xp);
        case 15:
            return read_optional_f64(v, s.account_avg_xp);
        case 16:
            return read_optional_i64(v, s.stats_updated_at);
        case 17:
            return read_optional_f64(v, s.form_winrate);
        case 18:
            return read_optional_i64(v, s.form_battles);
        case 19:
            return read_optional_i64(v, s.form_days);
        case 20:
            return read_text(v, s.clan_tag);
        case 21:
            return read_text(v, s.brinedex_nickname);
        case 22:
            return read_text(v, s.brinedex_region);
        case 23:
            return read_bool(v, s.hidden);
        case 24:
            return read_bool(v, s.no_ship_stats);
        case 25:
            return read_bool(v, s.no_pvp_stats);
        case 26:
            return read_bool(v, s.not_indexed);
        case 27:
            return read_bool(v, s.preload_pending);
        case 28:
            return read_bool(v, s.preload_timeout);
        case 29:
            return read_bool(v, s.baseline_only);
        // A position outside 0..29 changes nothing and reports no error. The callers stay in
        // range: one takes positions from the key table, the other caps its index.
        default:
            return {};
    }
}

// Fields 0..11, 14 and 15 must be present in the array form; the first missing one is reported.
std::optional<int> first_missing_required(std::size_t length) {
    // An array of n elements fills positions 0 to n-1, so below 12 the first gap is n itself: 5
    // elements lack position 5, wins.
    if (length < 12) return static_cast<int>(length);
    // Positions 12 and 13 are flags that may stay at their defaults, so lengths 12, 13 and 14 all
    // report 14.
    if (length < 15) return 14;
    if (length < 16) return 15;
    return std::nullopt;
}

}  // namespace

std::optional<int> player_stats_field_from_key(std::string_view key) {
    const auto& table = sorted_stats_keys();
    // The binary search relies on the comparison here using the same byte order as the sort that
    // built the table.
    auto it =
        std::lower_bound(table.begin(), table.end(), key,
                         [](const auto& entry, std::string_view k) { return entry.first < k; });
    // The search gives the first key not less than the asked one, which need not be equal:
    // "battle" lands on "battles" and is turned down here.
    if (it == table.end() || it->first != key) return std::nullopt;
    return it->second;
}

json serialize_player_stats(const PlayerStats& s) {
    json out = json::object();
    out["account_wr"] = optional_float(s.account_wr);
    out["ship_wr"] = optional_float(s.ship_wr);
    out["battles"] = optional_int(s.battles);
    out["ship_battles"] = optional_int(s.ship_battles);
    out["wins"] = optional_int(s.wins);
    out["account_wins"] = optional_int(s.account_wins);
    out["avg_damage"] = optional_float(s.avg_damage);
    out["account_avg_damage"] = optional_float(s.account_avg_damage);
    out["account_avg_frags"] = optional_float(s.account_avg_frags);
    out["frags"] = optional_float(s.frags);
    out["pr"] = optional_float(s.pr);
    out["account_pr"] = optional_float(s.account_pr);
    out["pr_estimated"] = s.pr_estimated;
    out["account_pr_estimated"] = s.account_pr_estimated;
    out["avg_xp"] = optional_float(s.avg_xp);
    out["account_avg_xp"] = optional_float(s.account_avg_xp);
    if (s.stats_updated_at) out["stats_updated_at"] = *s.stats_updated_at;
    // Presence decides whether the key is written, and optional_float decides its value, so a form
    // win rate that is present but not finite appears as null.
    if (s.form_winrate) out["form_winrate"] = optional_float(s.form_winrate);
    if (s.form_battles) out["form_battles"] = *s.form_battles;
    if (s.form_days) out["form_days"] = *s.form_days;
    return out;
}

// The record is filled in a local and handed out only when the whole input was read, so a caller
// never sees a half-read one.
JsonRead<PlayerStats> player_stats_from_json(const json& value) {
    PlayerStats stats;
    if (value.is_object()) {
        // A parsed JSON object holds each key once, so no field can be given twice here.
        for (const auto& [key, member] : value.items()) {
            auto field = player_stats_field_from_key(key);
            if (!field) continue;
            std::string error = read_stats_field(stats, *field, member);
            if (!error.empty()) return JsonRead<PlayerStats>::failure(at_field(key, error));
        }
        return {std::move(stats), {}};
    }
    if (value.is_array()) {
        std::size_t length = value.size();
        // Elements past the last known field are not read as values; the length check further down
        // rejects them.
        std::size_t readable = std::min<std::size_t>(length, kPlayerStatsFieldCount);
        // Values are read before the length is judged, so a bad element is reported ahead of a
        // wrong length: three elements with a faulty second one give an error at ship_wr.
        for (std::size_t i = 0; i < readable; ++i) {
            std::string error = read_stats_field(stats, static_cast<int>(i), value[i]);
            if (!error.empty()) {
                return JsonRead<PlayerStats>::failure(at_field(kStatsKeys[i], error));
            }
        }
        // The number in this message is the first missing position, not the array's size: 12
        // elements give "invalid length 14".
        if (auto missing = first_missing_required(length)) {
            return JsonRead<PlayerStats>::failure(
                fmt::format("invalid length {}, expected struct PlayerStats with {} elements",
                            *missing, kPlayerStatsFieldCount));
        }
        // Here the number is the real size, so 31 elements give "invalid length 31".
        if (length > kPlayerStatsFieldCount) {
            return JsonRead<PlayerStats>::failure(
                fmt::format("invalid length {}, expected fewer elements in array", length));
        }
        return {std::move(stats), {}};
    }
    return JsonRead<PlayerStats>::failure(type_error(value, "struct PlayerStats"));
}

bool player_stats_resolved(const PlayerStats& s) {
    // These three flags settle the matter even when no statistic is present. The other flags, such
    // as not_indexed and preload_pending, have no say.
    if (s.hidden || s.no_ship_stats || s.no_pvp_stats) return true;
    // NaN compares unequal to 0.0, which is why it passes this test.
    auto nonzero_f = [](const std::optional<double>& v) { return v && *v != 0.0; };
    auto nonzero_i = [](const std::optional<std::int64_t>& v) { return v && *v != 0; };
    return nonzero_f(s.account_wr) || nonzero_f(s.ship_wr) || nonzero_i(s.battles) ||
           nonzero_i(s.ship_battles) || nonzero_i(s.wins) || nonzero_i(s.account_wins) ||
           nonzero_f(s.avg_damage) || nonzero_f(s.account_avg_damage) ||
           nonzero_f(s.account_avg_frags) || nonzero_f(s.frags) || nonzero_f(s.pr) ||
           nonzero_f(s.account_pr) || nonzero_f(s.avg_xp) || nonzero_f(s.account_avg_xp);
}

// Only presence matters here, not the value. A record whose sole statistic is battles = 0 is
// neither empty nor, without one of the three deciding flags, resolved.
bool player_stats_empty(const PlayerStats& s) {
    return !(s.account_wr || s.ship_wr || s.battles || s.ship_battles || s.wins || s.account_wins ||
             s.avg_damage || s.account_avg_damage || s.account_avg_frags || s.frags || s.pr ||
             s.account_pr || s.avg_xp || s.account_avg_xp);
}

}  // namespace tidebell
