// Finished battles from the replays folder: the header index the History list answers from, the
// full read of one replay into a report object (roster, per-player results, outcome), the
// recording player's result, the ratings of a report's players, and the schema-drift flag raised
// when the current game writes results of a layout this program does not know.
//
// Sections: file names · schema drift · one replay · operations on the reader · header index.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/battle_reader.hpp"
#include "refdata/ship_db.hpp"
#include "replay/replay_file.hpp"

namespace tidebell {

// --- File names -------------------------------------------------------------------------------

inline constexpr std::string_view kReplayNotFound = "Replay not found";
inline constexpr std::string_view kReplaysFolderNotFound = "Replays folder not found";
inline constexpr std::string_view kEmptyReplayRoster = "Empty roster in replay";

// A plain name of a replay file: no separator, not "." or "..", the replay extension.
bool is_plain_replay_name(std::string_view name);

// --- Schema drift -----------------------------------------------------------------------------

// Set when a replay of the current game patch holds post-battle data of an unknown layout;
// never cleared during the run.
bool replay_schema_drift();

// Sets the flag, logs it ("battle_reader") and reports it once per run.
void note_replay_schema_drift(std::string_view version, std::size_t array_length);

// --- One replay -------------------------------------------------------------------------------

struct ReplayReadContext {
    ShipDb ships;
    // The game patch the player runs now (major, minor, patch); none while unknown.
    std::optional<std::array<std::uint32_t, 3>> current_version;
};

// The report object of one replay file (header roster, results, outcome), or
// {"available": true, "error": text}. Writes nothing except the schema-drift flag.
nlohmann::json read_replay_battle_file(const std::filesystem::path& path,
                                       const ReplayReadContext& context);

// The battle-list entry of a header: file, date and time, map, mode, duration, own name and ship,
// both teams, "has_results" (the newer header layout). None without vehicles.
std::optional<nlohmann::json> replay_list_entry(const std::string& file, const ReplayHeader& header,
                                                const ShipDb& ships);

// "victory", "defeat", "draw" of a report object; none for an inferred or missing outcome.
std::optional<std::string> report_player_result(const nlohmann::json& report);

// --- Operations on the reader -----------------------------------------------------------------

// The reader's folder, else the configured one; empty when neither exists.
std::filesystem::path replay_folder_of(const BattleReader& reader);

// Each operation has a form with the ship database to name ships by; the short form loads and
// uses the process-wide one.

// Reads one replay of the folder by its plain name and records a clan-battle matchup from it.
nlohmann::json read_replay_battle(const BattleReader& reader, std::string_view file,
                                  const ShipDb& ships);
nlohmann::json read_replay_battle(const BattleReader& reader, std::string_view file);

// The outcome word of a replay whose header reads but whose body is cut short or corrupt.
inline constexpr std::string_view kDamagedReplayOutcome = "damaged";

// "victory", "defeat" or "draw" for the recording player, kDamagedReplayOutcome for a damaged
// file, or none.
std::optional<std::string> read_replay_player_results(const BattleReader& reader,
                                                      std::string_view file, const ShipDb& ships);
std::optional<std::string> read_replay_player_results(const BattleReader& reader,
                                                      std::string_view file);

// {"ready": true, "by_name", "badges_by_name"} for the players of one replay, with statistics
// from the reader's provider; on failure the same shape with empty maps and "error".
nlohmann::json load_replay_report(const BattleReader& reader, std::string_view file,
                                  const ShipDb& ships);
nlohmann::json load_replay_report(const BattleReader& reader, std::string_view file);

// --- Header index -----------------------------------------------------------------------------

inline constexpr std::size_t kReplayIndexSize = 50;

// The newest replays' list entries, refreshed by the monitor thread; read by the History list
// without touching any file. Locking: `lock` guards everything below it; the monitor thread is
// the only writer and reads headers without holding it.
struct ReplayHeaderIndex {
    struct Entry {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        std::optional<nlohmann::json> summary;  // none when the header could not be read
    };
    std::mutex lock;
    std::filesystem::path folder;
    std::vector<std::string> order;  // newest first
    std::map<std::string, Entry> entries;
    std::uint64_t header_reads = 0;  // headers read since the start, for tests
};

// Lists the folder and, when the listing changed, reads the headers of the newest 50 replays
// (modification time, ties by name) that are new or changed, loading the ship database first.
void refresh_replay_header_index(ReplayHeaderIndex& index, const std::filesystem::path& folder,
                                 const ShipDb& ships);

// {"available": false} without a folder, else {"available": true, "battles": [...]}: at most
// `limit` entries of the index, newest first.
nlohmann::json list_replay_battles(ReplayHeaderIndex& index, bool folder_known, std::size_t limit);

// The reader's index: created with the reader's first use, shared by every caller.
ReplayHeaderIndex& replay_header_index(const BattleReader& reader);
nlohmann::json list_replay_battles(const BattleReader& reader, std::size_t limit);

}  // namespace tidebell
