// PlayerStats: one player's statistics beside one roster line, and its JSON form.
// Win rates are percent (0..100); averages are per battle.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_strict.hpp"

namespace tidebell {

struct PlayerStats {
    std::optional<double> account_wr;              // 0
    std::optional<double> ship_wr;                 // 1
    std::optional<std::int64_t> battles;           // 2
    std::optional<std::int64_t> ship_battles;      // 3
    std::optional<std::int64_t> wins;              // 4
    std::optional<std::int64_t> account_wins;      // 5
    std::optional<double> avg_damage;              // 6
    std::optional<double> account_avg_damage;      // 7
    std::optional<double> account_avg_frags;       // 8
    std::optional<double> frags;                   // 9
    std::optional<double> pr;                      // 10
    std::optional<double> account_pr;              // 11
    bool pr_estimated = false;                     // 12
    bool account_pr_estimated = false;             // 13
    std::optional<double> avg_xp;                  // 14
    std::optional<double> account_avg_xp;          // 15
    std::optional<std::int64_t> stats_updated_at;  // 16, Unix seconds
    std::optional<double> form_winrate;            // 17
    std::optional<std::int64_t> form_battles;      // 18
    std::optional<std::int64_t> form_days;         // 19
    // Read when present, never written.
    std::string clan_tag;           // 20
    std::string brinedex_nickname;  // 21
    std::string brinedex_region;    // 22
    bool hidden = false;            // 23
    bool no_ship_stats = false;     // 24
    bool no_pvp_stats = false;      // 25
    bool not_indexed = false;       // 26
    bool preload_pending = false;   // 27
    bool preload_timeout = false;   // 28
    bool baseline_only = false;     // 29
};

// The outcome of a strict read of the program's own JSON forms: the value, or the reader's
// English error text (type, range, length or duplicate-field error) and no value.
template <class T>
struct JsonRead {
    std::optional<T> value;
    std::string error;

    bool ok() const { return value.has_value(); }
    static JsonRead failure(std::string text) { return JsonRead{std::nullopt, std::move(text)}; }
};

inline constexpr int kPlayerStatsFieldCount = 30;

// The field a JSON key names: its position 0..29, or none. Exact and case-sensitive.
std::optional<int> player_stats_field_from_key(std::string_view key);

// The JSON object of the 20 value fields: the fourteen statistics and both estimated flags always
// (null when absent or not finite), `stats_updated_at` and the form values only when present.
// The ten read-only fields (clan tag, service nickname and region, state flags) are never written.
nlohmann::json serialize_player_stats(const PlayerStats& stats);

// Reads the object form (keys by field name, unknown keys skipped) or the array form (fields by
// position; 16 to 30 elements). Strict: no alternative key names, no numbers given as text.
JsonRead<PlayerStats> player_stats_from_json(const nlohmann::json& value);

// True when the record needs no further fetch: it is hidden or has no ship or no PvP
// statistics, or any of the fourteen statistic values is present and not zero (NaN counts).
bool player_stats_resolved(const PlayerStats& stats);

// True when none of the fourteen statistic values is present (the date, the form values, the
// texts and the flags do not count).
bool player_stats_empty(const PlayerStats& stats);

}  // namespace tidebell
