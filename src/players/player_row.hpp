// PlayerRow: one line of a battle roster, and its JSON form.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_stats.hpp"

namespace tidebell {

struct PlayerRow {
    std::string name;                                   // 0
    std::int64_t account_id = 0;                        // 1, 0 for a bot
    std::int64_t arena_id = 0;                          // 2
    std::int64_t ship_id = 0;                           // 3
    std::string ship_name;                              // 4
    std::int64_t tier = 0;                              // 5
    std::string tier_roman;                             // 6
    std::string ship_class;                             // 7, CV BB CA CL DD SS
    std::string nation;                                 // 8
    std::int64_t relation = 0;                          // 9, 0 self, 1 ally, 2 enemy
    bool is_bot = false;                                // 10
    bool is_self = false;                               // 11
    std::string clan_tag;                               // 12
    bool ship_is_test = false;                          // 13
    std::optional<PlayerStats> stats;                   // 14
    bool stats_hidden = false;                          // 15
    bool no_ship_battles = false;                       // 16
    bool no_pvp_stats = false;                          // 17
    bool stats_pending = false;                         // 18
    bool stats_preloading = false;                      // 19
    bool stats_preload_timeout = false;                 // 20
    std::optional<std::string> brinedex_nickname;       // 21
    std::optional<std::string> brinedex_region;         // 22
    std::optional<std::int64_t> ship_leaderboard_rank;  // 23
    std::optional<std::int64_t> ranked_league;          // 24
    std::optional<std::int64_t> ranked_rank;            // 25
    std::optional<std::int64_t> ranked_stars;           // 26
    std::optional<double> clan_avg_pr;                  // 27
    std::optional<double> clan_avg_wr;                  // 28
    std::optional<double> clan_avg_damage;              // 29
    std::optional<std::int64_t> clan_avg_members;       // 30
    std::optional<std::string> clan_cb_league;          // 31
    std::optional<std::int64_t> clan_cb_division;       // 32
    std::optional<double> clan_cb_rating;               // 33
    std::optional<std::int64_t> clan_cb_points;         // 34
};

inline constexpr int kPlayerRowFieldCount = 35;

// The field a JSON key names: its position 0..34, or none. Exact and case-sensitive.
std::optional<int> player_row_field_from_key(std::string_view key);

// Sets "stats" in a row object under construction: null without statistics, else the
// statistics' own JSON form.
void serialize_stats_field(nlohmann::json& row_object, const PlayerRow& row);

// The row's JSON object: 25 keys always (stats and the four leaderboard and ranked values null
// when absent), plus the service nickname and region and the eight clan values when present.
// Non-finite floats are written as null. Keys come out in ascending byte order.
nlohmann::json serialize_player_row(const PlayerRow& row);

// Reads one row from its object form (keys by field name, unknown keys skipped, every key
// optional) or its array form (fields by position, at most 35). Strict types; errors name the
// field. Anything else is a type error expecting "struct PlayerRow".
JsonRead<PlayerRow> player_row_from_json(const nlohmann::json& value);

// Reads a JSON array of rows in order; the first row that fails fails the whole list.
JsonRead<std::vector<PlayerRow>> player_rows_from_json(const nlohmann::json& value);

// True for an empty query; else whether the query occurs in the lower-cased name, ship name,
// class, nation and clan tag and the decimal account id, joined by single blanks. The query is
// compared as given (callers lower-case it).
bool player_row_matches(const PlayerRow& row, std::string_view query);

// The game's name for a bot: ":" + at least one character + ":" (the name already trimmed).
bool is_bot_name(std::string_view trimmed_name);

}  // namespace tidebell
