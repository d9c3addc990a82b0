/*
 * Builds a complete set of window callbacks in two passes. The first hands the entries, group by
 * group, to a helper that gives each a lambda returning a value-initialised result; the second
 * assigns real functions to the few entries whose answer has to mean something. Signatures are
 * deduced from each std::function, so changing one needs no edit in the lists. The lists are
 * written by hand, though: an entry left out keeps its default, and calling an empty std::function
 * throws std::bad_function_call.
 */
#include "support/neutral_commands.hpp"

#include <string_view>
#include <type_traits>

#include "refdata/ship_capabilities.hpp"

namespace tidebell::testing {
namespace {

// Fills one entry with a do-nothing answering its result type's empty value.
template <class R, class... Args>
void make_neutral(std::function<R(Args...)>& entry) {
    // The unnamed parameters accept any arguments and ignore them. R{} gives false for bool, 0 for
    // a number and an empty std::string or std::optional. For a void R the return is discarded at
    // compile time, leaving an empty body.
    entry = [](Args...) -> R {
        if constexpr (!std::is_void_v<R>) return R{};
    };
}

// The fold over the comma operator calls make_neutral once per argument, deducing R and Args
// afresh each time, so entries of unrelated signatures can share one call. They are taken by
// reference because they are filled in place.
template <class... Entries>
void make_all_neutral(Entries&... entries) {
    (make_neutral(entries), ...);
}

}  // namespace

AppCommands neutral_app_commands() {
    AppCommands c;
    make_all_neutral(c.battle.get_state, c.battle.after_poll, c.battle.request_ship_builds,
                     c.battle.set_battle_view, c.battle.set_battle_rating_metric,
                     c.battle.set_battle_columns, c.battle.set_demo_banner_dismissed);
    // Reference data, not a command: views under test see the program's own table.
    c.battle.ship_capabilities = [](std::string_view name) { return ship_capabilities_for(name); };
    make_all_neutral(c.history.request_history_list, c.history.request_battle_intel,
                     c.history.request_replay_pr, c.history.request_replay_chat,
                     c.history.request_replay_builds, c.history.request_replay_player_lookups,
                     c.history.take_report_link, c.history.take_share_card,
                     c.history.sharing_demo_mode, c.history.site_renders_running,
                     c.history.report_publishes_running, c.history.start_site_render,
                     c.history.share_battle_report, c.history.share_card_rendering,
                     c.history.start_share_card, c.history.show_failure);
    make_all_neutral(c.clan.get_clan_dashboard, c.clan.request_cb_matchups,
                     c.clan.request_cb_ladder, c.clan.request_cb_detail,
                     c.clan.get_matchmaking_analysis, c.clan.request_mm_global,
                     c.clan.simulate_stats, c.clan.set_cb_region, c.clan.set_cb_view);
    // game_version_status_text gets empty text here first; the assignment near the end replaces it
    // and has to stay after this call.
    make_all_neutral(
        c.settings.read_start_settings, c.settings.share_prompt_done,
        c.settings.share_battle_data_enabled, c.settings.set_share_prompt_done,
        c.settings.answer_share_prompt, c.settings.set_streamer_mode,
        c.settings.set_replays_path_from_user, c.settings.stats_key_saved,
        c.settings.save_stats_api_key, c.settings.stats_base_url, c.settings.set_minimize_to_tray,
        c.settings.set_start_with_windows, c.settings.set_autostart,
        c.settings.game_version_status_text, c.settings.get_wg_auth_status,
        c.settings.start_wg_login, c.settings.finish_wg_login, c.settings.logout_wg,
        c.settings.start_patch_selftest, c.settings.patch_selftest_status,
        c.settings.start_builds_selftest, c.settings.builds_selftest_status,
        c.settings.start_livestats_selftest, c.settings.livestats_selftest_status,
        c.settings.start_conn_diag, c.settings.conn_diag_status, c.settings.reset_conn_diag_status);
    make_all_neutral(c.update.queue_update_check, c.update.queue_manual_update_check,
                     c.update.queue_release_notes, c.update.start_self_update,
                     c.update.set_last_seen_version);
    make_all_neutral(c.shell.now, c.shell.demo_mode, c.shell.first_run_demo_mode,
                     c.shell.set_first_run_done, c.shell.refresh, c.shell.pick_folder,
                     c.shell.set_demo_battle, c.shell.start_demo_toasts, c.shell.start_hidden_pump,
                     c.shell.create_tray, c.shell.take_tray_events, c.shell.stamp_frame,
                     c.shell.current_toasts, c.shell.push_toast, c.shell.dismiss_toast,
                     c.shell.reveal_path, c.shell.pop_record_notice, c.shell.take_settings_notice,
                     c.shell.replay_schema_drift, c.shell.last_seen_game_version, c.shell.open_url,
                     c.shell.open_player_profile, c.shell.uploads_running);
    // Must follow the list above, which also covers `now` and would otherwise leave it answering
    // one fixed default time, so no elapsed time would ever grow.
    c.shell.now = [] { return std::chrono::steady_clock::now(); };
    // A pure answer: the views show its text, so it answers what the program would.
    c.settings.game_version_status_text = version_status_line;
    return c;
}

}  // namespace tidebell::testing
