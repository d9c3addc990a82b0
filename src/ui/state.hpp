// The window's records: the application object `MainApp` that the window drives each frame, the
// view state `AppState` every view reads and changes, and the armour viewer's working state
// `UiState` inside it. Plain data; the few values background work fills are shared slots.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/update.hpp"
#include "players/player_row.hpp"
#include "players/ship_capabilities.hpp"
#include "ui/report/report_view_cache.hpp"
#include "ui/status/answer_fields.hpp"
#include "ui/status/battle_status.hpp"
#include "ui/status/cb_live.hpp"
#include "ui/status/clan_dashboard.hpp"
#include "ui/status/history_list.hpp"
#include "ui/status/matchmaking.hpp"
#include "ui/status/replay_builds.hpp"
#include "ui/status/replay_chat.hpp"
#include "ui/status/replay_outcomes.hpp"
#include "ui/status/replay_ratings.hpp"
#include "ui/status/replay_report.hpp"
#include "ui/status/ship_builds.hpp"
#include "ui/status/sign_in_status.hpp"
#include "ui/status/whatif.hpp"
#include "ui/streamer.hpp"
#include "ui/view_settings.hpp"

namespace tidebell {}

namespace tidebell::ui {

// Shown by the connection card and the settings window while `AppState::folder_rejected` is set.
inline constexpr std::string_view kFolderRejectedText =
    "That folder isn't a World of Warships install or replays folder — still watching the "
    "previous one.";

// The numbers of the first built-in armour note preset.
inline constexpr std::array<std::uint32_t, 12> kFirstArmorPresetValues = {
    32, 32, 380, 32, 380, 50, 32, 19, 460, 350, 350, 50};

// The column the report's results tables are sorted by, always from the highest value down: the
// ten per-battle values, and None for "no sort header was clicked this frame".
enum class ResultsSortKey : std::uint8_t {
    Pr = 0,
    Xp = 1,
    Dmg = 2,
    Spot = 3,
    Pot = 4,
    Recv = 5,
    K = 6,
    Hits = 7,
    Dist = 8,
    Time = 9,
    None = 10,
};

// The Armory view's working state.
struct UiState {
    std::optional<std::string> armory_ship;  // the selected ship's index
    std::string armory_search;
    std::set<std::string> armory_hidden_sections;  // zone names
    double armory_calibre = 460.0;                 // mm
    double armory_penetration = 700.0;             // mm
    double armory_he_divisor = 6.0;
    bool armory_ifhe = false;
    std::uint8_t armory_shell = 0;  // shell kind: AP 0, HE 1, SAP 2
    bool armory_pen_view = false;   // penetration colouring instead of thickness
    float armory_yaw = 1.46f;       // orbit camera, radians
    float armory_pitch = 0.2f;
    float armory_distance = 3.0f;
    std::optional<std::string> armory_last_mesh;
    std::uint64_t armory_render_key = 0;
    std::string armory_texture;  // name in the window's texture registry; empty when none
    std::array<std::uint32_t, 12> armor_note_values = kFirstArmorPresetValues;
};

// Navigation: the tab shown and the sub-tabs each tab remembers.
struct Navigation {
    AppView view = AppView::Battle;
    bool analysis_open = false;
    std::optional<CbView> cb_view;  // none: the CB Live view picks its own tab
    std::uint64_t report_index = 0;
    std::uint8_t scouting_tab = 0;
    bool mm_server_wide = false;
};

// How the rosters and the report's tables are laid out and sorted.
struct RosterLayout {
    BattleViewMode battle_view_mode = BattleViewMode::Fleet;
    RosterSort roster_sort = RosterSort::None;
    RatingMetric rating_metric = RatingMetric::Pr;
    std::vector<BattleColumn> battle_columns = {BattleColumn::ShipWr, BattleColumn::AccWr,
                                                BattleColumn::Dmg, BattleColumn::ShipBtl};
    ResultsSortKey results_sort = ResultsSortKey::Dmg;  // shared by both results tables
    RosterSort team_sort = RosterSort::None;
};

// Dialogs and overlays: which are open and what they hold.
struct Dialogs {
    bool help_open = false;
    bool settings_open = false;
    bool auth_open = false;
    bool chat_open = false;
    bool share_prompt_open = false;
    std::optional<float> share_prompt_top;  // the prompt's top edge as it was last drawn
    bool search_open = false;
    bool search_focus_pending = false;
    std::string search_query;
    // The player whose detail window is open: the row as it was clicked, with the battle's
    // results when it came from a report.
    std::optional<ResultRow> player_detail;
    bool open_detail_on_start = false;
    bool update_dismissed = false;
    bool folder_rejected = false;
    bool no_folder_dialog = false;  // the last folder button found no dialog to open
    // The path typed where a folder button found no dialog, and the refusal of the last one.
    std::string folder_input;
    std::string folder_message;
};

// The settings the window mirrors: set at construction and from each save's answer, never read
// from the settings file in a frame.
struct SettingsMirror {
    bool share_battle_data = true;
    bool streamer_mode = false;
    bool demo_banner_dismissed = false;
    bool minimize_to_tray = false;
    bool start_with_windows = false;
    bool tray_available = false;
    std::string autostart_error;
    // Statistics service key entry, and whether a key of the user's is in force.
    std::string stats_key_draft;
    bool stats_key_saved = false;
};

// Publisher sign-in.
struct SignInState {
    std::string region = "eu";
    // The sign-in status fetched last with its record, decoded once per changed answer.
    SignInStatusCache auth_status;
    bool login_pending = false;
    std::string login_error;
    double login_polled_at = 0;
};

// The rosters as the Battle tab draws them: streamer-masked copies of the decoded rows, their
// mask and the enemy ships' capability-table entries, made again when the status is decoded
// anew or streamer mode changes (`masked_roster`).
struct MaskedRoster {
    std::uint64_t decode = 0;  // the status decode they were made from
    bool streamer = false;
    bool made = false;
    std::vector<PlayerRow> allies;
    std::vector<PlayerRow> enemies;
    StreamerMask mask;
    std::vector<std::pair<std::string, std::optional<ShipCapabilities>>> enemy_capabilities;
};

// The live battle view.
struct LiveBattle {
    // The battle status polled last with its record, decoded once per changed answer.
    BattleStatusCache status;
    MaskedRoster roster;
    std::string seen_battle_key;
    double battle_first_seen = 0;
    bool roster_shown_early = false;
    std::string dismissed_ended_key;
    std::string folder_input;
    std::string folder_message;
    std::string builds_key;  // the battle the community builds were asked for
    AnswerSlot<ShipBuilds> ship_builds;
    double refresh_busy_until = 0;
    bool was_active = false;
};

// History and the post-battle report: the answers with their records and the files they were
// asked for.
struct HistoryReport {
    AnswerSlot<HistoryList> history;
    bool history_demo = false;  // the demo was on when `history` was asked for
    std::string report_file;
    std::optional<std::string> pending_report;
    AnswerSlot<ReplayReport> battle_intel;
    AnswerSlot<ReplayRatings> replay_pr;
    AnswerSlot<ReplayOutcomes> player_lookups;
    std::string chat_file;
    AnswerSlot<ReplayChat> replay_chat;
    std::string builds_file;
    AnswerSlot<ReplayBuilds> replay_builds;
    std::string report_key;
    double report_first_seen = 0;
    bool report_gate_skipped = false;
    // Raised whenever a record above changes, so what the views prepare from them can tell.
    std::uint64_t records_changed = 0;
    // The selected entry and the report's rows, prepared from the records when they change.
    ReportViewCache view;
};

// Clan, clan-battle and matchmaking answers.
struct ClanData {
    AnswerSlot<ClanDashboardAnswer> clan_dashboard;
    std::string cb_region = "eu";
    std::string cb_clan;
    AnswerSlot<CbMatchupsAnswer> cb_matchups;
    AnswerSlot<CbLadderAnswer> cb_ladder;
    std::optional<CbGame> cb_selected;  // the game whose end screen is open
    AnswerSlot<CbDetailAnswer> cb_detail;
    AnswerSlot<MatchmakingAnswer> matchmaking;
    AnswerSlot<ServerWideAnswer> mm_global;
};

// Where the what-if sliders start until a baseline seeds them.
inline constexpr double kWhatifStartHitRate = 0.42;
inline constexpr double kWhatifStartSurvivalRate = 0.62;
inline constexpr double kWhatifStartSpottingShare = 0.18;

// The what-if simulator: its answer and its sliders.
struct WhatIfState {
    AnswerSlot<WhatifAnswer> simulation;
    double whatif_hit_rate = kWhatifStartHitRate;
    double whatif_survival_rate = kWhatifStartSurvivalRate;
    double whatif_spotting_share = kWhatifStartSpottingShare;
    bool whatif_seeded = false;  // the sliders took the first answer's current values
};

// Self-update: the background check's slot and what it found, a manual check, an install.
struct SelfUpdateState {
    UpdateSlot update_slot = make_slot<UpdateManifest>();
    std::optional<UpdateManifest> available_update;
    std::optional<UpdateCheckSlot> update_check;
    std::optional<UpdateProgress> update_install;
    std::string update_error;
};

// Input times of the last run of each periodic step of the frame.
struct FrameTimers {
    double last_poll_at = 0;
    double last_update_check_at = 0;
    double last_tab_refresh_at = 0;
};

// The window's view state, one group per role; each view takes the groups it needs.
struct AppState {
    UiState ui;  // the Armory
    Navigation nav;
    RosterLayout roster;
    Dialogs dialogs;
    SettingsMirror prefs;
    SignInState sign_in;
    LiveBattle live;
    HistoryReport report;
    ClanData clan;
    WhatIfState whatif;
    SelfUpdateState update;
    FrameTimers timers;
};

// Forgets everything bound to the selected replay: the report's answers and the files they
// were asked for.
void reset_replay_caches(AppState& state);

// Stores one answer of the History tab with its record (`store_answer`); what the view prepared
// from the records is prepared again when a record changed. True when it did.
template <class Record>
bool store_report_answer(HistoryReport& report, AnswerSlot<Record>& slot, nlohmann::json answer,
                         JsonRead<Record> (*decode)(const nlohmann::json&)) {
    if (!store_answer(slot, std::move(answer), decode)) return false;
    ++report.records_changed;
    return true;
}

// The application object, owned by the window.
struct MainApp {
    AppState state;
    std::string version;
    // The tray icon, kept alive while the window lives; null when none could be created.
    std::shared_ptr<void> tray;
    // Set by the tray's handlers between frames: the next frame shows and focuses the window.
    std::shared_ptr<std::atomic<bool>> tray_raise = std::make_shared<std::atomic<bool>>(false);
    std::chrono::steady_clock::time_point created_at;
    ReleaseNotesSlot release_notes = make_slot<std::string>();
    bool quit_requested = false;
    bool minimize_on_first_frame = false;
    // Construction could not reach the window, so the first frame shows and focuses it.
    bool show_on_first_frame = false;
    bool game_update_notice_shown = false;
};

}  // namespace tidebell::ui
