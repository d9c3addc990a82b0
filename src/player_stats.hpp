// PlayerStats: one player's statistics beside one roster line, and its JSON form.
// Win rates are percent (0..100); averages are per battle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tidebell {

// Plain record with no behaviour of its own: battle counts, win rates, averages and ratings for
// one player, plus flags that qualify them. A number held in a std::optional can be absent, which
// differs from a real 0, so test it before use. The trailing numbers give each field's place in
// declaration order. A roster row carries this record as an optional member, and the row code
// fills it from JSON and writes it back through the record's own reader and writer.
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
    // These flags default to false and are not optional, so the record alone cannot tell an absent
    // key from one that was read as false.
    bool hidden = false;            // 23
    bool no_ship_stats = false;     // 24
    bool no_pvp_stats = false;      // 25
    bool not_indexed = false;       // 26
    bool preload_pending = false;   // 27
    bool preload_timeout = false;   // 28
    bool baseline_only = false;     // 29
};

}  // namespace tidebell
