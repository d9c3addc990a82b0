// Sections: answers · construction · the steps before drawing · toasts · the frame.
#include "ui/app.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "app/update_check.hpp"
#include "commands/core_commands.hpp"
#include "commands/state_pass.hpp"
#include "core/crash_log.hpp"
#include "core/decimal.hpp"
#include "core/env.hpp"
#include "core/image_io.hpp"
#include "core/text_util.hpp"
#include "core/version.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/chrome/search_overlay.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/chrome/top_bar.hpp"
#include "ui/colour.hpp"
#include "ui/dialogs/help.hpp"
#include "ui/dialogs/ingame_chat.hpp"
#include "ui/dialogs/player_detail.hpp"
#include "ui/dialogs/settings.hpp"
#include "ui/dialogs/share_prompt.hpp"
#include "ui/dialogs/sign_in_card.hpp"
#include "ui/dialogs/update_popup.hpp"
#include "ui/fonts.hpp"
#include "ui/icons.hpp"
#include "ui/paint.hpp"
#include "ui/report/history.hpp"
#include "ui/report/history_records.hpp"
#include "ui/status/folder_answer.hpp"
#include "ui/theme.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

using nlohmann::json;

constexpr double kActivePollSecs = 1.0;
constexpr double kIdlePollSecs = 2.5;
constexpr double kTabRefreshSecs = 2.0;
constexpr double kUpdateCheckPeriodSecs = 21'600;
// Polls and refreshes run only inside a frame. This repaint interval therefore has to stay below
// the poll intervals, or an untouched window would check for battles late.
constexpr double kIdleRepaintSecs = 0.5;
constexpr double kReportLoadingRepaintSecs = 0.2;
constexpr double kToastRepaintSecs = 0.06;

constexpr const char* kGameUpdateNotice =
    "post-battle data looks new — an agent update may be needed for full stats. Live line-ups "
    "still work.";

// --- Answers ----------------------------------------------------------------------------------

void log_submit_failure(const std::string& error) {
    // An empty text means the job was accepted, so callers can pass every submit result straight
    // in.
    if (!error.empty()) log_error("background_worker", "submit failed: " + error);
}

// --- Construction -----------------------------------------------------------------------------

bool switch_on(const EnvLookup& env, const char* name) {
    // Any value except exactly "0" switches on, including "false" and an empty text; only an
    // absent variable or "0" is off.
    const auto value = env(name);
    return value.has_value() && *value != "0";
}

// The match is exact and case-sensitive, and an unknown text gives no view, so the caller keeps
// its default. "analysis" is not in the table because it opens a panel instead of choosing a view;
// initial_app_state handles it first.
std::optional<AppView> view_from_env(const std::string& text) {
    static constexpr std::pair<const char*, AppView> kViews[] = {
        {"battle", AppView::Battle},
        {"report", AppView::History},
        {"clan", AppView::Clan},
        {"cblive", AppView::CbLive},
        {"matchmaking", AppView::Matchmaking},
        {"simulator", AppView::WhatIf},
        {"armory", AppView::Armory}};
    for (const auto& [name, view] : kViews)
        if (text == name) return view;
    return std::nullopt;
}

// An absent or unknown text gives None, so a misspelt value leaves the roster without a chosen
// sort.
RosterSort roster_sort_from_env(const std::optional<std::string>& text) {
    static constexpr std::pair<const char*, RosterSort> kSorts[] = {{"pr", RosterSort::Pr},
                                                                    {"wr", RosterSort::Wr},
                                                                    {"dmg", RosterSort::Dmg},
                                                                    {"frg", RosterSort::Frg},
                                                                    {"btl", RosterSort::Btl}};
    if (text)
        for (const auto& [name, sort] : kSorts)
            if (*text == name) return sort;
    return RosterSort::None;
}

// A parser applied to the environment's text, else to the setting's.
template <class Parse>
auto env_then_setting(const std::optional<std::string>& env_value,
                      const std::optional<std::string>& setting, Parse parse)
    -> decltype(parse(std::string_view())) {
    // Only a text that parses ends the search here. A misspelt environment value falls through to
    // the saved setting, not straight to the caller's default.
    if (env_value)
        if (auto parsed = parse(*env_value)) return parsed;
    if (setting) return parse(*setting);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
    return env_text(name);
}

// Builds the first state from its three inputs. Where the environment and a saved setting cover
// the same choice, a valid environment value wins for this run and nothing is written back to the
// settings. Lookups go through `env`, so another source of values can stand in for the process
// environment.
AppState initial_app_state(const json& wg_status, const StartSettings& settings,
                           const EnvLookup& env) {
    AppState state;
    const SignInStatus& sign_in = store_sign_in_status(state.sign_in.auth_status, wg_status);

    if (const auto view = env("TIDEBELL_VIEW")) {
        if (*view == "analysis")
            state.nav.analysis_open = true;
        else if (const auto chosen = view_from_env(*view))
            state.nav.view = *chosen;
    }
    state.roster.roster_sort = roster_sort_from_env(env("TIDEBELL_ROSTER_SORT"));

    state.roster.rating_metric =
        env_then_setting(env("TIDEBELL_RATING_METRIC"), settings.battle_rating_metric,
                         parse_rating_metric)
            .value_or(RatingMetric::Pr);
    // Unknown column names are dropped and the others keep their saved order. If none is
    // recognised the default columns stay, because an empty list would leave the table without its
    // columns.
    if (settings.battle_columns) {
        std::vector<BattleColumn> columns;
        for (const auto& text : *settings.battle_columns)
            if (const auto column = parse_battle_column(text)) columns.push_back(*column);
        if (!columns.empty()) state.roster.battle_columns = std::move(columns);
    }
    state.roster.battle_view_mode =
        env_then_setting(env("TIDEBELL_BATTLE_VIEW"), settings.battle_view, parse_battle_view)
            .value_or(BattleViewMode::Fleet);

    state.prefs.share_battle_data = settings.share_battle_data;
    state.prefs.streamer_mode = settings.streamer_mode;
    state.prefs.demo_banner_dismissed = settings.demo_banner_dismissed;
    state.prefs.minimize_to_tray = settings.minimize_to_tray;
    state.prefs.start_with_windows = settings.start_with_windows;

    // The clan-battle region: the saved one, else the sign-in's, else "eu".
    const std::optional<std::string> signed_in_region = parse_region(sign_in.region);
    if (signed_in_region) state.sign_in.region = *signed_in_region;
    std::optional<std::string> cb_region;
    // A saved region that does not parse counts as not saved, so the sign-in's region gets its
    // turn before "eu".
    if (settings.cb_region) cb_region = parse_region(*settings.cb_region);
    state.clan.cb_region = cb_region.value_or(signed_in_region.value_or("eu"));

    // There is no final fallback here, unlike the rating metric and the battle view: without a
    // usable text the value stays unset.
    state.nav.cb_view = env_then_setting(env("TIDEBELL_CB_TAB"), settings.cb_view, parse_cb_view);

    if (switch_on(env, "TIDEBELL_ARMORY_PEN")) state.ui.armory_pen_view = true;
    if (auto ship = env("TIDEBELL_ARMORY_SHIP"); ship && !ship->empty())
        state.ui.armory_ship = *ship;
    // The list of battles has not been read yet, so the index cannot be checked here.
    // history_tab_data limits it to the last battle when it picks a file.
    if (auto index = env("TIDEBELL_REPORT_INDEX"))
        if (auto parsed = parse_decimal_u64(*index)) state.nav.report_index = *parsed;
    if (switch_on(env, "TIDEBELL_OPEN_MODAL")) state.dialogs.open_detail_on_start = true;
    if (switch_on(env, "TIDEBELL_AUTH_MODAL")) state.dialogs.auth_open = true;
    if (switch_on(env, "TIDEBELL_HELP_MODAL")) state.dialogs.help_open = true;
    if (switch_on(env, "TIDEBELL_SETTINGS_MODAL")) state.dialogs.settings_open = true;
    if (auto query = env("TIDEBELL_QUERY")) state.dialogs.search_query = *query;
    return state;
}

// Prepares everything the first frame relies on: fonts and theme, the state, the first background
// jobs, the tray and a full battle status. The app is returned by value, so nothing started here
// may keep a reference to the local `app`.
MainApp build_app(const std::string& version, const AppCommands& commands,
                  const std::vector<std::string>& args, const EnvLookup& env) {
    install_fonts();
    install_theme();

    const json wg_status = commands.settings.get_wg_auth_status();
    const StartSettings settings = commands.settings.read_start_settings();

    MainApp app;
    app.version = version;
    app.state = initial_app_state(wg_status, settings, env);
    if (switch_on(env, "TIDEBELL_DEMO_TOAST")) commands.shell.start_demo_toasts();

    // The first background work: the update check, the game-patch self-test, and either the
    // release notes of a version newer than the one last run or the running version stored.
    log_submit_failure(commands.update.queue_update_check(app.state.update.update_slot));
    commands.settings.start_patch_selftest();
    // An empty saved version is passed on as absent, so the plan can tell a first run from a
    // change of version.
    const UpdateNoticePlan notice = update_notice_plan(
        settings.last_seen_version.empty() ? std::nullopt
                                           : std::optional<std::string>(settings.last_seen_version),
        version);
    // When the notes are queued the running version is not stored yet. results_to_toasts stores it
    // once the notes have arrived, so a download that brings nothing does not mark them as seen.
    if (notice.queue_notice_task) {
        log_submit_failure(commands.update.queue_release_notes(version, app.release_notes));
    } else if (notice.store_last_seen) {
        // Without a notes job there is nothing to show: the running version is remembered.
        commands.update.set_last_seen_version(*notice.store_last_seen);
    }

    // Captures the tray_raise pointer and not `app`, which is moved after this function returns.
    // The callback only sets a flag; handle_tray_events does the window work within a frame.
    app.tray = commands.shell.create_tray([raise = app.tray_raise](const TrayRequest& request) {
        if (request.raise_window) raise->store(true);
    });
    app.state.prefs.tray_available = app.tray != nullptr;
    app.state.prefs.stats_key_saved = commands.settings.stats_key_saved();
    commands.shell.start_hidden_pump();

    const bool minimised = std::find(args.begin(), args.end(), "--minimized") != args.end();
    // The window was created invisible for the tray; without one it has to come back.
    app.show_on_first_frame = minimised && app.state.prefs.minimize_to_tray && !app.tray;
    // With --minimized there are three outcomes. Tray setting on and a tray present: both flags
    // are false and the window stays hidden. Setting on but no tray: both are true, so the window
    // is shown and then minimised. Setting off: it is only minimised. Without the argument both
    // flags are false.
    app.minimize_on_first_frame = minimised && (!app.state.prefs.minimize_to_tray || !app.tray);

    // The full form: the first frame has every key of the status, the lite polls follow.
    store_battle_status(app.state.live.status, commands.battle.get_state(true));
    // Taken last, so the splash screen's time starts after the start-up work instead of being used
    // up by it.
    app.created_at = commands.shell.now();
    return app;
}

// --- The steps before drawing -----------------------------------------------------------------

namespace {

void handle_tray_events(MainApp& app, const AppCommands& commands, WindowRequests& window) {
    // Reads and clears the flag in one step, so a request that arrives between a separate read and
    // clear cannot be lost.
    if (app.tray_raise->exchange(false)) {
        window.show();
        window.focus();
    }
    for (TrayEvent event : commands.shell.take_tray_events()) {
        switch (event) {
            case TrayEvent::Open:
                window.show();
                window.focus();
                break;
            case TrayEvent::CheckForUpdates:
                window.show();
                window.focus();
                app.state.dialogs.settings_open = true;
                start_update_check(app.state.update, commands.update);
                break;
            // Every event other than the two above means quit. The flag is set before the close
            // request so that frame_steps lets the window close instead of hiding it in the tray.
            default:
                app.quit_requested = true;
                window.close();
                break;
        }
    }
}

// Asks once per install, after the first real battle has ended, unless consent is already on.
void data_sharing_check(AppState& state, const AppCommands& commands, const BattleStatus& status) {
    const bool demo = commands.shell.demo_mode();
    // A demo battle never sets was_active, so the end of a demo alone does not bring up the
    // question.
    if (status.active && !demo) {
        state.live.was_active = true;
        return;
    }
    if (!state.live.was_active) return;
    // Cleared before the tests below, so one battle's end is handled once and not again on each
    // later poll.
    state.live.was_active = false;
    if (commands.settings.share_prompt_done()) return;
    if (commands.settings.share_battle_data_enabled()) {
        // Consent that is already on settles the question for good: switching it off later does
        // not make the prompt appear.
        commands.settings.set_share_prompt_done();
    } else {
        state.dialogs.share_prompt_open = true;
    }
}

// Polls at a pace set by the last known status: after a poll at 10.0 s the next is due at 11.0 s
// during a battle and at 12.5 s otherwise. The frame rate only decides how soon after that moment
// it runs.
void status_poll(MainApp& app, const AppCommands& commands, double now) {
    AppState& state = app.state;
    const double interval = state.live.status.status.active ? kActivePollSecs : kIdlePollSecs;
    if (now - state.timers.last_poll_at < interval) return;
    state.timers.last_poll_at = now;
    store_battle_status(state.live.status, commands.battle.get_state(false));
    // Runs after the store and gets the stored answer, not the lite one just fetched, so the order
    // of these two calls matters.
    commands.battle.after_poll(state.live.status.answer);
    data_sharing_check(state, commands, state.live.status.status);
}

void new_release_check(AppState& state) {
    // The manifest is copied and stays in the slot, so this code sees it again on every frame.
    // Comparing versions is what keeps a dismissed popup closed: only a different version resets
    // the dismissal.
    const auto manifest = state.update.update_slot->copy();
    if (manifest && (!state.update.available_update ||
                     state.update.available_update->version != manifest->version)) {
        state.update.available_update = *manifest;
        state.dialogs.update_dismissed = false;
    }
}

void periodic_update_check(AppState& state, const AppCommands& commands, double now) {
    if (now - state.timers.last_update_check_at < kUpdateCheckPeriodSecs) return;
    // The time is noted before the job is queued. A submit that fails is only logged, and the next
    // try comes a full period of 21,600 s, or six hours, later.
    state.timers.last_update_check_at = now;
    log_submit_failure(commands.update.queue_update_check(state.update.update_slot));
}

// Runs on every frame of the Battle tab, after the poll, so it works from the newest roster. An
// empty roster leaves the builds on screen untouched.
void battle_tab_data(MainApp& app, const AppCommands& commands) {
    const auto [ids, region] = roster_ship_ids(&app.state.live.status.answer);
    if (ids.empty()) return;
    // The prefix keeps live battles apart from replays, for which history_tab_data passes the file
    // name as key to the same command.
    const std::string key = "live|" + battle_key_text(app.state.live.status.status);
    json answer = commands.battle.request_ship_builds(key, ids, region);
    LiveBattle& live = app.state.live;
    // The same battle's loading answer keeps the builds shown; another battle's replaces them.
    if (key == live.builds_key)
        store_answer(live.ship_builds, std::move(answer), decode_ship_builds);
    else
        replace_answer(live.ship_builds, std::move(answer), decode_ship_builds);
    // Updated only after the comparison above, which needs the key of the previous request.
    live.builds_key = key;
}

template <class Record>
bool slot_ready(const AnswerSlot<Record>& slot) {
    // A record that says it is not ready counts as missing, so callers go on asking until the data
    // is complete.
    return slot.record && slot.record->ready;
}

// Brings the open report up to date on every frame of the History tab. Each step feeds the next:
// the list and the selected index give a file, the file gives the report, and the report's roster
// gives the ships to look up. A piece is asked for again until it is ready, so data that loads
// slowly fills in over several frames.
void history_tab_data(AppState& state, const AppCommands& commands) {
    HistoryReport& report = state.report;
    // A list read with the demo on lists the demo battle only: once the demo is switched (or
    // ends by itself) it is dropped, never shown under the other mode's heading.
    const bool demo = commands.shell.demo_mode();
    if (report.history_demo != demo) {
        report.history = {};
        report.player_lookups = {};
        report.history_demo = demo;
    }
    // Asks only while there is no answer at all; later updates of the list come from
    // timed_refresh.
    if (!report.history.answer)
        store_report_answer(report, report.history, commands.history.request_history_list(),
                            decode_history_list);
    if (demo) {
        // Forgetting the file makes the comparison further down see a change when the demo ends,
        // so the caches are reset before a real report is shown.
        report.report_file.clear();
        if (state.dialogs.player_detail)
            store_report_answer(report, report.replay_builds,
                                commands.history.request_replay_builds(""), decode_replay_builds);
        return;
    }
    const std::vector<HistoryListRow>* battles =
        report.history.record ? &report.history.record->battles : nullptr;
    // Limits the index to the list: with 3 battles an index of 7 reads row 2. The test for an
    // empty list must come first, since size() - 1 would wrap around to a huge number. The stored
    // index itself is not changed.
    const std::string file =
        battles != nullptr && !battles->empty()
            ? (*battles)[std::min<std::uint64_t>(battles->size() - 1, state.nav.report_index)].file
            : std::string();
    // No battle is selected, so the previous report's data is dropped instead of staying on screen
    // without its battle.
    if (file.empty()) {
        reset_replay_caches(state);
        report.report_file.clear();
        return;
    }
    // The caches are reset before any request below, so data of the previous battle is not taken
    // for the new one's.
    if (file != report.report_file) {
        report.report_file = file;
        reset_replay_caches(state);
    }
    const std::optional<ReplayReport>& intel = report.battle_intel.record;
    // Asks again in three cases: nothing has been decoded, the record belongs to another file, or
    // it is still a loading answer. A finished record for this file stops the requests.
    if (!intel || intel->file != file || intel->kind == ReplayReportKind::Loading)
        store_report_answer(report, report.battle_intel,
                            commands.history.request_battle_intel(file), decode_replay_report);
    if (!slot_ready(report.replay_pr))
        store_report_answer(report, report.replay_pr, commands.history.request_replay_pr(file),
                            decode_replay_ratings);
    // Both tabs share the ship_builds slot. With the live key cleared, the next visit to the
    // Battle tab sees a different key and replaces the replay's builds instead of keeping them
    // while the live ones load.
    state.live.builds_key.clear();
    const auto& ship_builds = state.live.ship_builds.record;
    if (!ship_builds || !ship_builds->ready) {
        // The ships come from the report's own answer, so no builds are requested until that
        // answer has arrived and lists some.
        const auto [ids, region] =
            roster_ship_ids(report.battle_intel.answer ? &*report.battle_intel.answer : nullptr);
        if (!ids.empty())
            replace_answer(state.live.ship_builds,
                           commands.battle.request_ship_builds(file, ids, region),
                           decode_ship_builds);
    }
    if (!report.chat_file.empty() && !slot_ready(report.replay_chat))
        store_report_answer(report, report.replay_chat,
                            commands.history.request_replay_chat(report.chat_file),
                            decode_replay_chat);
    // Opening the player detail is what names the file. The request below tests builds_file and
    // not the dialog, so a lookup once begun can finish after the dialog is closed. A different
    // file starts with an empty slot.
    if (state.dialogs.player_detail && report.builds_file != file) {
        report.builds_file = file;
        report.replay_builds = {};
    }
    // The recorded builds come from uploading the whole replay, so they are asked for only
    // with the user's consent to share battle data.
    if (!report.builds_file.empty() && !slot_ready(report.replay_builds) &&
        commands.settings.share_battle_data_enabled())
        store_report_answer(report, report.replay_builds,
                            commands.history.request_replay_builds(report.builds_file),
                            decode_replay_builds);
}

// Refreshes only the view on screen, at most once every 2 s. One timer serves all the views.
void timed_refresh(AppState& state, const AppCommands& commands, double now) {
    if (now - state.timers.last_tab_refresh_at < kTabRefreshSecs) return;
    state.timers.last_tab_refresh_at = now;
    switch (state.nav.view) {
        case AppView::History: {
            json list = commands.history.request_history_list();
            // The list is decoded here for its file names while the raw answer is kept, because
            // the store further down takes the raw form and decodes it itself.
            const JsonRead<HistoryList> fresh = decode_history_list(list);
            std::vector<std::string> files;
            if (fresh.value)
                for (const HistoryListRow& entry : fresh.value->battles)
                    files.push_back(entry.file);
            const bool demo = commands.shell.demo_mode();
            // A demo or an empty list passes a null json instead of asking, so no lookup goes out
            // for battles that do not exist as files.
            store_report_answer(state.report, state.report.player_lookups,
                                !demo && !files.empty()
                                    ? commands.history.request_replay_player_lookups(files)
                                    : json(),
                                decode_replay_outcomes);
            // The open report stays on its battle while new replays push it down the list.
            const bool lists_battles = fresh.value && fresh.value->lists_battles;
            HistoryReport& report = state.report;
            // history_tab_data picks the report by index, so an index left alone would open
            // another battle once a newer replay arrives: what was row 0 is then row 1. The index
            // is recomputed from the file name, and only if the answer was stored and really lists
            // battles; a loading answer leaves the selection alone.
            if (store_report_answer(report, report.history, std::move(list), decode_history_list)) {
                if (lists_battles && report.history.record)
                    state.nav.report_index = selection_after_refresh(
                        report.history.record->battles, report.report_file, state.nav.report_index);
            }
            break;
        }
        case AppView::Clan:
            store_answer(state.clan.clan_dashboard, commands.clan.get_clan_dashboard("", ""),
                         decode_clan_dashboard, "clan dashboard");
            break;
        case AppView::CbLive:
            store_answer(
                state.clan.cb_matchups,
                commands.clan.request_cb_matchups(state.clan.cb_region, state.clan.cb_clan),
                decode_cb_matchups, "cb matchups");
            store_answer(state.clan.cb_ladder,
                         commands.clan.request_cb_ladder(state.clan.cb_region), decode_cb_ladder,
                         "cb ladder");
            // A selected battle without an id, or with a negative one, has no detail to ask for.
            if (state.clan.cb_selected && state.clan.cb_selected->id &&
                *state.clan.cb_selected->id >= 0)
                // The open end screen shows the game's latest answer, a loading one too.
                replace_answer(state.clan.cb_detail,
                               commands.clan.request_cb_detail(*state.clan.cb_selected->id),
                               decode_cb_detail, "cb detail");
            break;
        case AppView::Matchmaking:
            store_answer(state.clan.matchmaking, commands.clan.get_matchmaking_analysis(),
                         decode_matchmaking_analysis, "matchmaking analysis");
            // Takes its region from the analysis stored just above, so the order matters. Until
            // that record exists the region text is empty.
            store_answer(state.clan.mm_global,
                         commands.clan.request_mm_global(state.clan.matchmaking.record
                                                             ? state.clan.matchmaking.record->region
                                                             : std::string()),
                         decode_mm_global, "server-wide matchmaking");
            break;
        case AppView::WhatIf:
            store_answer(state.whatif.simulation, commands.clan.simulate_stats(json::object()),
                         decode_whatif, "what-if");
            break;
        // The Battle tab needs nothing here because battle_tab_data serves it on every frame.
        default:
            break;
    }
}

}  // namespace

// Does the work of a frame that needs no drawing. The order carries meaning: tray events come
// before the close test, so a quit chosen in the tray is already known there, and the status poll
// comes before the tab data, which reads the roster just stored.
void frame_steps(MainApp& app, const AppCommands& commands, WindowRequests& window,
                 const FrameInput& input) {
    AppState& state = app.state;
    const double now = input.input_time;

    if (app.show_on_first_frame) {
        app.show_on_first_frame = false;
        window.show();
        window.focus();
    }
    // Follows the block that shows the window, because both flags can be set in the same start and
    // the window must end up minimised.
    if (app.minimize_on_first_frame) {
        app.minimize_on_first_frame = false;
        window.minimise();
    }
    handle_tray_events(app, commands, window);
    // Closing the window hides it only when a tray icon exists to bring it back, the setting is on
    // and no quit was chosen. In every other case the close request goes through.
    if (input.close_requested && app.tray && state.prefs.minimize_to_tray && !app.quit_requested) {
        window.cancel_close();
        window.hide();
    }
    commands.shell.stamp_frame();
    status_poll(app, commands, now);
    new_release_check(state);
    periodic_update_check(state, commands, now);
    if (state.nav.view == AppView::Battle) battle_tab_data(app, commands);
    if (state.nav.view == AppView::History) history_tab_data(state, commands);
    timed_refresh(state, commands, now);

    // The report is asked for once per frame while it loads, so the repaint interval is also its
    // polling interval: about five times a second instead of two.
    const bool report_loading = state.nav.view == AppView::History &&
                                state.report.battle_intel.record &&
                                state.report.battle_intel.record->kind == ReplayReportKind::Loading;
    window.request_repaint_after(report_loading ? kReportLoadingRepaintSecs : kIdleRepaintSecs);
}

// --- Toasts -----------------------------------------------------------------------------------

void results_to_toasts(MainApp& app, const AppCommands& commands, WindowRequests& window) {
    if (auto notes = app.release_notes->take()) {
        commands.update.set_last_seen_version(app.version);
        commands.shell.push_toast(ToastKind::Success, *notes, kToastLifetime, std::nullopt);
    }
    // The flag limits the notice to once per run; the drift condition may go on being true on
    // every later frame.
    if (!app.game_update_notice_shown && commands.shell.replay_schema_drift()) {
        app.game_update_notice_shown = true;
        std::string prefix;
        // Only the first two parts of the version are named: one that begins 14, 3 gives "Game
        // 14.3 ". Without a known version the notice starts without this prefix.
        if (auto seen = commands.shell.last_seen_game_version())
            prefix = "Game " + std::to_string((*seen)[0]) + "." + std::to_string((*seen)[1]) + " ";
        commands.shell.push_toast(ToastKind::Started, prefix + kGameUpdateNotice, kToastLifetime,
                                  std::nullopt);
    }
    if (auto link = commands.history.take_report_link()) {
        window.set_clipboard_text(*link);
        commands.shell.push_toast(ToastKind::Success,
                                  "Link copied — battle report opened in your browser.",
                                  kToastLifetime, std::nullopt);
    }
    if (auto notice = commands.shell.take_settings_notice())
        commands.shell.push_toast(ToastKind::Failure, *notice, kSettingsNoticeLifetime,
                                  std::nullopt);
    if (auto notice = commands.shell.pop_record_notice())
        commands.shell.push_toast(ToastKind::PersonalBest, notice->text, kActionToastLifetime,
                                  ToastAction{ToastAction::Kind::OpenReport, notice->replay_file});
    if (auto card = commands.history.take_share_card()) {
        // A failed card carries its error text and no usable picture, so it must be sorted out
        // before the PNG is encoded.
        if (!card->error.empty()) {
            commands.shell.push_toast(ToastKind::Failure, "Share card failed: " + card->error,
                                      kToastLifetime, std::nullopt);
        } else {
            const std::string copy_error =
                window.set_clipboard_png(encode_png(card->rgba, card->width, card->height));
            // Without a clipboard tool the card is still saved: say so, not "paste it".
            commands.shell.push_toast(
                ToastKind::Success,
                copy_error.empty() ? "Card saved — paste it anywhere."
                                   : "Card saved — it could not be copied to the clipboard.",
                kActionToastLifetime, ToastAction{ToastAction::Kind::RevealFile, card->path});
        }
    }
}

// --- The frame --------------------------------------------------------------------------------

namespace {

// The dialog bodies built so far; the others keep the modal frame's empty body.
ModalBodies dialog_bodies(const AppCommands& commands, WindowRequests& window) {
    // The bodies hold references to the commands and to this frame's window requests, so they must
    // not outlive the frame. app_update therefore builds a new set each time.
    ModalBodies bodies;
    bodies.update_popup = [&commands, &window](Dialogs& dialogs, SelfUpdateState& update,
                                               const std::optional<UpdateState>& status) {
        update_popup_body(dialogs, update, status, commands.update.start_self_update, window);
    };
    bodies.share_prompt = [&commands](Dialogs& dialogs, SettingsMirror& prefs) {
        share_prompt_body(dialogs, prefs, commands);
    };
    bodies.help = [&commands, &window](SettingsMirror& prefs, std::string_view app_version,
                                       DialogFrame& frame) {
        help_body(prefs, app_version, frame, commands, window);
    };
    bodies.settings = [&commands, &window](AppState& state, DialogFrame& frame) {
        settings_body(state, frame, commands, window);
    };
    bodies.sign_in = [&commands, &window](SignInState& sign_in, DialogFrame& frame) {
        sign_in_body(sign_in, frame, commands, window);
    };
    bodies.player_detail = [&commands, &window](const Dialogs& dialogs, DialogFrame& frame,
                                                const PlayerDetailInputs& inputs) {
        player_detail_dialog(dialogs, frame, inputs, commands.shell, window);
    };
    bodies.chat = [&window](const HistoryReport& report, DialogFrame& frame,
                            const StreamerMask& battle_mask) {
        // A static empty chat gives the reference below something that lives long enough when no
        // chat has been loaded.
        static const ReplayChat kNoChat;
        const auto& slot = report.replay_chat;
        const ReplayChat& chat = slot.record ? *slot.record : kNoChat;
        chat_window_body(frame.width, frame.viewport, frame.title, frame.close, chat,
                         report.chat_file, chat_streamer_mask(battle_mask, chat), window);
    };
    return bodies;
}

}  // namespace

// Draws one frame. The non-drawing steps come first and also run under the splash, so polling and
// tray events do not wait for it; keys, panels and toasts do.
void app_update(MainApp& app, const AppCommands& commands, FrameContext& context) {
    WindowRequests& window = context.window;
    frame_steps(app, commands, window, context.input);

    const auto now = commands.shell.now();
    // A clock reading earlier than created_at counts as zero, so the splash is never handed a
    // negative age.
    const auto since_start =
        std::max(std::chrono::steady_clock::duration::zero(), now - app.created_at);
    const ImGuiViewport& viewport = *ImGui::GetMainViewport();
    if (splash_showing(since_start)) {
        draw_splash(Rect::from_size(viewport.Pos, viewport.Size),
                    std::chrono::duration<double>(since_start).count(), app.version);
        // The splash is animated and needs the next frame at once, not after the half second
        // frame_steps may have asked for.
        window.request_repaint();
        return;
    }

    handle_global_keys(app.state, context.input);
    draw_top_bar(app.state, app.version, commands, window, context.input);
    draw_search_overlay(app.state, context.input);
    // Built once and used twice: by the two popups right below and by the modal dialogs at the end
    // of the frame.
    const ModalBodies bodies = dialog_bodies(commands, window);
    draw_update_popup(app.state, bodies);
    draw_share_prompt(app.state, bodies);
    draw_status_bar(app.state.live, app.state.update, app.version, commands.shell);
    results_to_toasts(app, commands, window);
    {
        // Read after results_to_toasts, so a toast pushed in this frame is also drawn in it.
        // Clicks are gathered in `requests` and applied only after drawing, so the toasts are not
        // changed while they are being drawn.
        const std::vector<Toast> toasts = commands.shell.current_toasts();
        if (!toasts.empty()) {
            ToastRequests requests;
            draw_toast_area(viewport, toasts, now, requests);
            apply_toast_requests(app.state, commands, requests);
            // Asked for only while toasts are on screen: 0.06 s gives about 17 frames a second for
            // their movement, and without toasts the slower interval applies again.
            window.request_repaint_after(kToastRepaintSecs);
        }
    }
    // The panel gets the height left between the two bars. In a window lower than both bars
    // together the difference is negative, and the limit of 0 keeps the rectangle valid.
    draw_central_panel(
        Rect::from_size(ImVec2(viewport.Pos.x, viewport.Pos.y + kTopBarHeight),
                        ImVec2(viewport.Size.x,
                               std::max(0.0f, viewport.Size.y - kTopBarHeight - kStatusBarHeight))),
        app.state,
        {commands.shell.demo_mode(),
         [&app, &commands] {
             app.state.dialogs.no_folder_dialog = no_folder_dialog(commands.shell.pick_folder());
         },
         &window, &commands});
    // Comes after the central panel because ImGui works in call order, and the dialogs belong on
    // top of the finished page.
    draw_modal_dialogs(app, commands, context.input, bodies);
}

// The returned function owns the commands and the arguments, so it can run after this call has
// ended. The app is built only when the factory is called, which puts the font and theme set-up of
// build_app at that moment and not earlier.
ClientFactory app_creator(AppCommands commands, std::vector<std::string> args) {
    return [commands = std::move(commands), args = std::move(args)]() {
        MainApp app = build_app(kVersion, commands, args);
        return std::unique_ptr<FrameClient>(std::make_unique<AppClient>(std::move(app), commands));
    };
}

}  // namespace tidebell::ui
