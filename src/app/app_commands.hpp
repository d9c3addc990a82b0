// Everything the window asks of the rest of the program, as records of callables by view family:
// the command layer's commands, the settings it reads and writes, the background work it starts,
// the results background work hands back, and the clock. The program fills every entry from the
// real modules; tests start from the test kit's neutral set and replace what they exercise.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/tray.hpp"
#include "app/update.hpp"
#include "commands/toast_list.hpp"
#include "core/worker_pool.hpp"
#include "players/records.hpp"
#include "players/ship_capabilities.hpp"
#include "share/share_card.hpp"

namespace tidebell {

struct ApiState;

// Looks a ship up in the program's capability table by name.
using ShipCapabilityLookup = std::function<std::optional<ShipCapabilities>(std::string_view name)>;

// The settings the window's construction mirrors, each with its fallback applied.
struct StartSettings {
    std::string battle_rating_metric = "pr";
    std::optional<std::vector<std::string>> battle_columns;  // the stored texts, untrimmed
    std::string battle_view = "fleet";
    bool share_battle_data = false;  // share_consent_from: true only from the value true
    bool streamer_mode = false;
    bool demo_banner_dismissed = false;
    bool minimize_to_tray = false;
    bool start_with_windows = false;
    std::optional<std::string> cb_region;
    std::optional<std::string> cb_view;
    std::string last_seen_version;  // empty when absent
};

// The start settings from a settings object (any JSON value).
StartSettings start_settings_from(const nlohmann::json& settings);

// A share card's outcome, handed over by the thread that renders it.
struct ShareCardResult {
    std::string error;  // empty on success
    std::string path;   // the saved PNG file
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // the card image
};

using CommandJson = nlohmann::json;
using CommandText = std::string;

// The live battle: its status, its roster's builds and its display settings.
struct BattleCommands {
    using Json = CommandJson;
    using Text = CommandText;
    std::function<Json(bool full)> get_state;
    // After every status poll: records the battle and schedules the anonymous sample uploads.
    std::function<void(const Json& status)> after_poll;
    std::function<Json(const Text& key, const std::vector<std::int64_t>& ship_ids,
                       const Text& region)>
        request_ship_builds;
    // The Battle tab's display settings and the demo banner.
    std::function<void(const Text&)> set_battle_view;
    std::function<void(const Text&)> set_battle_rating_metric;
    std::function<void(const std::vector<Text>&)> set_battle_columns;
    std::function<void(bool)> set_demo_banner_dismissed;
    // The capability table's row of a ship by name; none for a ship the table does not know.
    ShipCapabilityLookup ship_capabilities;
};

// History and the post-battle report.
struct HistoryCommands {
    using Json = CommandJson;
    using Text = CommandText;
    std::function<Json()> request_history_list;
    std::function<Json(const Text& file)> request_battle_intel;
    std::function<Json(const Text& file)> request_replay_pr;
    std::function<Json(const Text& file)> request_replay_chat;
    std::function<Json(const Text& file)> request_replay_builds;
    std::function<Json(const std::vector<Text>& files)> request_replay_player_lookups;
    std::function<std::optional<Text>()> take_report_link;
    std::function<std::optional<ShareCardResult>()> take_share_card;
    // The host name of the statistics service's web site, as the toolbar's texts name it.
    Text stats_site_host;
    // The report's toolbar: whether the monitor shows its demo battle, the uploads and
    // publications running, and what its buttons start.
    std::function<bool()> sharing_demo_mode;
    std::function<std::uint64_t()> site_renders_running;
    std::function<std::uint64_t()> report_publishes_running;
    std::function<void(const Text& file)> start_site_render;
    // "Share battle": the report and ratings answers as they came (none: no answer yet).
    std::function<void(const std::optional<Json>& report, const std::optional<Json>& ratings)>
        share_battle_report;
    std::function<bool()> share_card_rendering;
    std::function<void(ShareCard card)> start_share_card;
    // A failure toast of the report's sharing.
    std::function<void(const Text& text)> show_failure;
};

// The Clan tab, CB Live, matchmaking and the what-if simulator.
struct ClanCommands {
    using Json = CommandJson;
    using Text = CommandText;
    std::function<Json(const Text& clan_tag, const Text& region)> get_clan_dashboard;
    std::function<Json(const Text& region, const Text& clan)> request_cb_matchups;
    std::function<Json(const Text& region)> request_cb_ladder;
    std::function<Json(std::int64_t game_id)> request_cb_detail;
    std::function<Json()> get_matchmaking_analysis;
    std::function<Json(const Text& region)> request_mm_global;
    std::function<Json(const Json& inputs)> simulate_stats;
    // CB Live's choices, saved in the settings: the region ("eu", "na", "asia") and the tab
    // ("ladder", "matches").
    std::function<void(const Text& region)> set_cb_region;
    std::function<void(const Text& view)> set_cb_view;
};

// The settings and help windows, the share prompt, publisher sign-in and the self-tests.
struct SettingsCommands {
    using Json = CommandJson;
    using Text = CommandText;
    std::function<StartSettings()> read_start_settings;
    std::function<bool()> share_prompt_done;  // "share_prompt_done" is true
    std::function<bool()> share_battle_data_enabled;
    std::function<void()> set_share_prompt_done;
    // Stores the consent and marks the prompt answered; false when the save failed.
    std::function<bool(bool share)> answer_share_prompt;
    std::function<void(bool)> set_streamer_mode;
    std::function<Json(const Text& folder)> set_replays_path_from_user;
    // The community chat's invite link "Join Discord" opens.
    Text community_invite_url;
    // Whether a statistics key of the user's is in force (BRINEDEX_API_KEY or "stats_api_key"
    // not blank; the built-in key does not count). Read once, at construction.
    std::function<bool()> stats_key_saved;
    // Stores the trimmed key, a blank one removing it: {"configured": whether a key of the
    // user's is in force afterwards}.
    std::function<Json(const Text& key)> save_stats_api_key;
    // The statistics service's base URL.
    std::function<Text()> stats_base_url;
    std::function<void(bool)> set_minimize_to_tray;
    std::function<void(bool)> set_start_with_windows;
    // Writes (on) or removes (off) the login autostart entry: an empty text, or why it failed.
    std::function<Text(bool on)> set_autostart;
    // The game-version line for the last seen version (major, minor, patch) and whether a
    // replay of the current patch failed to read: its text and whether it warns.
    std::function<std::pair<Text, bool>(const std::optional<std::array<std::uint32_t, 3>>&,
                                        bool schema_drift)>
        game_version_status_text;
    // Publisher sign-in.
    std::function<Json()> get_wg_auth_status;
    std::function<Json(const Text& region)> start_wg_login;
    std::function<Json()> finish_wg_login;
    std::function<Json()> logout_wg;
    // The self-tests the help window and the sign-in card run: each start answers {"running":
    // true}; each status is {"running", "done", "ok", "message"}; the game-patch check's status
    // is its whole result object.
    std::function<void()> start_patch_selftest;
    std::function<Json()> patch_selftest_status;
    std::function<Json()> start_builds_selftest;
    std::function<Json()> builds_selftest_status;
    std::function<Json()> start_livestats_selftest;
    std::function<Json()> livestats_selftest_status;
    std::function<Json(const Text& region)> start_conn_diag;
    std::function<Json()> conn_diag_status;
    // Forgets a finished connection test's report (a running test is left alone).
    std::function<void()> reset_conn_diag_status;
};

// Self-update. Each queue answers an empty text, or why the job could not be queued.
struct UpdateCommands {
    using Text = CommandText;
    std::function<Text(UpdateSlot)> queue_update_check;
    std::function<Text(UpdateSlot, UpdateCheckSlot)> queue_manual_update_check;
    std::function<Text(const Text& version, ReleaseNotesSlot)> queue_release_notes;
    // Starts installing the release on its own thread; its progress handle.
    std::function<UpdateProgress(const UpdateManifest&)> start_self_update;
    std::function<void(const Text&)> set_last_seen_version;
};

// The window around the views: clock, top bar, tray, toasts, notices and links.
struct ShellCommands {
    using Json = CommandJson;
    using Text = CommandText;
    // The host name of the statistics service's web site, as texts name it.
    Text stats_site_host;
    // Clock of the start-up splash.
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<bool()> demo_mode;
    // The monitor's first-run demo flag: the demo battle of a fresh install is shown.
    std::function<bool()> first_run_demo_mode;
    std::function<void(bool)> set_first_run_done;
    // The top bar's buttons: rescan, the replays folder picker, the demo battle switch.
    std::function<Json()> refresh;
    std::function<Json()> pick_folder;
    std::function<Json(bool on)> set_demo_battle;
    std::function<void()> start_demo_toasts;
    std::function<void()> start_hidden_pump;
    // The tray icon (kept alive by the window), or null when none could be created. Its
    // handlers hand what the window must do at once to the sink, on the UI thread.
    std::function<std::shared_ptr<void>(TrayRequestSink)> create_tray;
    std::function<std::vector<TrayEvent>()> take_tray_events;
    // Stamps the frame heartbeat the background state pass watches.
    std::function<void()> stamp_frame;
    // Toasts and the notices background work hands back.
    std::function<std::vector<Toast>()> current_toasts;
    std::function<void(ToastKind, const Text&, std::chrono::nanoseconds,
                       std::optional<ToastAction>)>
        push_toast;
    std::function<void(const Text&)> dismiss_toast;
    std::function<void(const Text& path)> reveal_path;
    std::function<std::optional<RecordNotice>()> pop_record_notice;
    // What the window says once about a damaged or untouchable settings file.
    std::function<std::optional<Text>()> take_settings_notice;
    std::function<bool()> replay_schema_drift;
    std::function<std::optional<std::array<std::uint32_t, 3>>()> last_seen_game_version;
    // Opens an http or https link in the browser.
    std::function<Json(const Text& url)> open_url;
    // Opens a player's page on the statistics site in the browser.
    std::function<void(std::int64_t account_id, const Text& name, const Text& region)>
        open_player_profile;
    // How many battle uploads to the statistics site are running (the status bar's activity).
    std::function<std::uint64_t()> uploads_running;
};

// Everything the window asks of the rest of the program, one record per view family; each view
// is handed only its family's record.
struct AppCommands {
    BattleCommands battle;
    HistoryCommands history;
    ClanCommands clan;
    SettingsCommands settings;
    UpdateCommands update;
    ShellCommands shell;
};

// The game-version line of the help window for the last seen version (major, minor, patch).
std::pair<std::string, bool> version_status_line(
    const std::optional<std::array<std::uint32_t, 3>>& version, bool schema_drift);

// The program's commands on the shared command state.
AppCommands program_app_commands(const std::shared_ptr<ApiState>& api);

}  // namespace tidebell
