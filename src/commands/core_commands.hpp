// The small commands the window calls directly: the battle status, a rescan, links, the replays
// folder, the statistics key, the publisher sign-in status and sign-out, plus the few jobs other
// commands queue. Every command answers JSON at once; all but `save_stats_api_key` and
// `open_http_url` run under the command guard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "commands/api_state.hpp"
#include "core/failure.hpp"

namespace tidebell {

// A copy of the monitor's full (or lite) status while a battle is active or ended, else the
// idle status.
nlohmann::json get_state(ApiState& state, bool full);
// Clears the current battle so the next monitor tick reads everything afresh. True.
nlohmann::json refresh(ApiState& state);
// Opens an http or https link in the browser; false for anything else.
nlohmann::json open_url(std::string_view url);
// Stores the folder the user typed or picked as the replays folder when it is a game or replays
// folder: {"ok": true, "path"} or {"ok": false, "error"}.
nlohmann::json set_replays_path_from_user(ApiState& state, std::string_view folder);
// Stores the statistics key (blank removes it): {"configured": whether one is stored}.
nlohmann::json save_stats_api_key(std::string_view key);
// Opens the player's page on the statistics site.
nlohmann::json open_brinedex_player(ApiState& state, std::int64_t account_id,
                                    const std::string& nickname, std::string_view region);
// The sign-in status with "application_id_configured" and "regions"; a signed-in player
// without a clan tag also gets a profile refresh queued.
nlohmann::json get_wg_auth_status(ApiState& state);
// Removes the stored sign-in and every 60 s result, resets the battle, answers the new status.
nlohmann::json logout_wg(ApiState& state);

// The page address `open_brinedex_player` opens: the site, "/player/", the region trimmed and
// lower-cased ("eu" when blank) as one path segment, "/" and the player id.
std::string brinedex_player_url(std::string_view region, std::int64_t player_id);

// --- Folder, link and history -----------------------------------------------------------------

// Asks the user for the replays folder. True when cancelled or stored, false when refused.
nlohmann::json pick_folder(ApiState& state);
// Opens the trimmed text in the browser when it is an http or https URL with a host. True when
// the browser was asked to open it.
bool open_http_url(std::string_view text);
// Shows the file in the file manager on a short-lived "reveal-path" thread, else its folder.
void spawn_reveal_path(const std::string& path, const ThreadStarter& start = spawn_named_thread);
// The body of that thread.
void reveal_path_job(const std::filesystem::path& path);
// A copy of the patch self-test's status.
nlohmann::json shared_json_snapshot(ApiState& state);

// --- Jobs -------------------------------------------------------------------------------------

// After a finished sign-in: re-reads the stored sign-in, looks the clan up again when it has
// none, empties the 60 s results and resets the battle so the next tick enriches the roster
// with the signed-in account.
void after_wg_login_job(ApiState& state);
// Refreshes the signed-in player's profile; the outcome is not used.
void refresh_wg_session_job();
// The ship-builds operation of the monitor's statistics provider.
nlohmann::json ship_builds_job(ApiState& state, const std::vector<std::int64_t>& ship_ids,
                               const std::string& region);

}  // namespace tidebell
