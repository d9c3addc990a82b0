// Where the game lives: game folders, installation candidates, running clients, the replays
// folder and the game's own replay settings.
//
// Sections: game folders · running clients · installation candidates · path helpers ·
// replays folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidebell {

// --- Game folders -----------------------------------------------------------------------------

// The folder holds the game's marker files: game_info.xml, game_metadata/metadata.xml or the
// folder res_packages.
bool looks_like_game_dir(const std::filesystem::path& folder);

// The folder holds WorldOfWarships64.exe or WorldOfWarships.exe.
bool has_game_executable(const std::filesystem::path& folder);

// The game folder a path lies in: G for G/bin/<build>/bin64 (or bin32), else the first of the
// path and its four nearest ancestors that looks like a game folder, else the path itself.
std::filesystem::path game_root_of(const std::filesystem::path& path);

// --- Running clients --------------------------------------------------------------------------

// The game folders of the running game clients, each once, in process-list order. The answer
// of one process scan is served for 20 seconds.
std::vector<std::filesystem::path> running_game_dir();

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// Replaces the clock of the running-client cache (tests); nothing restores the real one.
void set_running_game_clock(SteadyClock clock);
// Forgets the cached scan (tests).
void reset_running_game_cache();

// --- Installation candidates ------------------------------------------------------------------

// Candidate installation folders in order, without duplicates: the running client, the
// launcher's records, the registry, drive roots, the Program Files folders, the home folder,
// Steam; then the Linux places (Steam libraries and Wine prefixes). Candidates are not tested.
std::vector<std::filesystem::path> find_game_install();

// Roots of the Windows drives that exist here, as (letter, folder) pairs: on Linux the drives
// of the Wine prefixes found under the home folder (dosdevices links).
std::vector<std::pair<char, std::filesystem::path>> drive_roots();

// --- Path helpers -----------------------------------------------------------------------------

// True when a file name's extension (without the dot) is "wowsreplay" in any letter case.
bool is_replay_extension(std::string_view extension);

// The trimmed, non-empty texts between <name> and </name>, by plain text search.
std::vector<std::string> xml_tag_values(std::string_view text, std::string_view name);

// Keeps the order and drops every path whose text equals an earlier one.
std::vector<std::filesystem::path> dedupe_paths(const std::vector<std::filesystem::path>& paths);

// The entries of a folder in listing order, passing over entries that cannot be read; empty
// when the folder cannot be listed.
std::vector<std::filesystem::directory_entry> list_dir(const std::filesystem::path& folder);

// --- Replays folder ---------------------------------------------------------------------------

struct GameReplaySettings {
    std::filesystem::path folder;   // where the client writes its replays (need not exist)
    bool replays_disabled = false;  // the game's settings turn replay saving off
};

// The last component is "replays", ignoring ASCII case.
bool is_replays_folder_name(const std::filesystem::path& path);

// The replays-folder test: the canonical folder a candidate stands for, or nothing.
std::optional<std::filesystem::path> qualifying_replays_dir(const std::filesystem::path& candidate);

// The first qualifying candidate: TIDEBELL_REPLAYS_PATH, the stored setting, then each
// installation candidate and its "replays" subfolder.
std::optional<std::filesystem::path> find_replays_dir();

// The replays folder of the first running client (created when missing).
std::optional<std::filesystem::path> detect_replays_dir();

// Where the client installed in `game_dir` writes its replays, from its preferences and the
// newest build's engine settings.
GameReplaySettings game_replays_dirs(const std::filesystem::path& game_dir);

// The "replays" subfolder of a folder holding a game executable, created when missing.
std::optional<std::filesystem::path> default_replays_dir(const std::filesystem::path& folder);

// The existing "replays" subfolder of a game folder.
std::optional<std::filesystem::path> game_replays_subfolder(const std::filesystem::path& folder);

// The replays folder that a folder or file typed or picked by the user stands for.
std::optional<std::filesystem::path> resolve_user_replays_dir(std::string_view text);

// Start-up's settler: the stored replays folder, or a newly found one which is then stored.
std::optional<std::filesystem::path> init_replays_path();

}  // namespace tidebell
