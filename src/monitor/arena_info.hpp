// The game's live roster file "tempArenaInfo.json": reading it safely, turning it into the
// battle's rows and names, the battle key that tells one battle from the next, the roster order,
// the team averages and the game version the file names.
//
// Sections: the file · rows and battle · battle key · order and averages · game version.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "monitor/battle_data.hpp"
#include "players/player_row.hpp"
#include "refdata/ship_db.hpp"

namespace tidebell {

// --- The file ---------------------------------------------------------------------------------

inline constexpr std::string_view kArenaFileName = "tempArenaInfo.json";
// A roster of 24 players is a few kilobytes; anything this large is not the game's file.
inline constexpr std::uint64_t kMaxArenaFileBytes = std::uint64_t{4} << 20;

// More vehicles than any battle mode has: a roster this crowded is not the game's.
inline constexpr std::size_t kMaxArenaVehicles = 64;

struct ArenaRead {
    std::optional<nlohmann::json> arena;  // the file's object when it could be read
    std::string error;                    // why not, as the log line says it
    std::string reason;  // why not, in a few words for the status: "larger than 4 MiB", …
};

// Reads and parses the roster file: "tempArenaInfo.json read failed: " + why when it cannot be
// read (also when larger than 4 MiB), "tempArenaInfo.json parse failed (<n> bytes): " + why when
// it is not one JSON object (cut off, nested too deep, an array) or holds more than 64 vehicles
// (not a battle roster). Never throws.
// Budget: at most 4 MiB read, JSON nested at most kMaxJsonDepth, at most 64 vehicles kept.
ArenaRead read_arena_file(const std::filesystem::path& path);

// --- Rows and battle --------------------------------------------------------------------------

// One vehicle entry as a fresh row: ids, name, relation, clan tag and bot mark from the entry,
// the ship's texts from the database; statistics pending unless a bot.
PlayerRow arena_player_row(const nlohmann::json& vehicle, const ShipDb& ships);

// Rows read while the ship database did not know their ship (no tier) take the database's
// texts once it does; each team changed is sorted again. Whether any row changed.
bool fill_known_ships(BattleData& battle, const ShipDb& ships);

// The battle of an arena object: both teams in roster order (the own row with the allies), map
// and mode names, "dateTime", the own name, active. Statistics, summaries and analyses are left
// to the caller (refresh_battle_analyses).
BattleData parse_arena_info(const nlohmann::json& arena, const ShipDb& ships);

// Recomputes both team summaries, match quality and the narrative from the rows.
void refresh_battle_analyses(BattleData& battle, bool demo_stats);

// --- Battle key -------------------------------------------------------------------------------

// 16 hex digits of FNV-1a over "mapId|mapName|matchGroup|gameMode|scenario|dateTime|" and the
// vehicles as "id:shipId:name", sorted byte-wise and joined by ","; empty without vehicles. The
// relation is left out, so every player of one battle computes the same key.
std::string arena_battle_key(const nlohmann::json& arena);

// --- Order and averages -----------------------------------------------------------------------

// True when `a` comes before `b`: class CV, BB, CA or CL, DD, SS, others; tier high to low;
// ship name, then player name, lower-cased.
bool compare_roster_rows(const PlayerRow& a, const PlayerRow& b);
// Sorts in place; equal rows keep their order.
void sort_roster_rows(std::vector<PlayerRow>& rows);

// A side's summary: means over the rated rows (not a bot, not a test ship, with statistics) of
// the present finite values ("avg_ship_pr", "avg_account_pr" only above 0), null when none;
// "avg_account_battles" the mean of `battles`; "players_with_stats" the count of rated rows.
nlohmann::json team_stat_averages(std::span<const PlayerRow> rows);

// --- Game version -----------------------------------------------------------------------------

using GameVersion = std::array<std::uint32_t, 4>;

// "12,3,1,6965290" or "12.3.1.6965290" as four parts; none for anything else.
std::optional<GameVersion> parse_game_version(std::string_view text);
// The arena's "clientVersionFromExe", else its "clientVersionFromXml".
std::optional<GameVersion> arena_game_version(const nlohmann::json& arena);
// "12.3.1.6965290", the form the settings keep.
std::string game_version_text(const GameVersion& version);
// ("Game 12.3 supported", false), ("Game 12.3 — update may be needed", true) when the update
// flag is set, ("Detecting game version…", true) without a version.
std::pair<std::string, bool> game_version_status_text(const std::optional<GameVersion>& version,
                                                      bool update_may_be_needed);

}  // namespace tidebell
