/*
 * Fills the window's records of callables with lambdas that forward to the program's modules, and
 * turns stored settings into start values. Lambdas that need the shared command state each hold
 * their own copy of its pointer; those that work on settings or process-wide functions capture
 * nothing. Update checks run as queued jobs and answer through slots passed in by the caller,
 * while finished share links and cards wait until a take call removes them. The callables run only
 * when the window calls them, so building the records starts no work.
 */
#include "app/app_commands.hpp"

#include <mutex>
#include <utility>

#include "app/autostart.hpp"
#include "app/update_check.hpp"
#include "commands/api_state.hpp"
#include "commands/cb_commands.hpp"
#include "commands/clan_commands.hpp"
#include "commands/core_commands.hpp"
#include "commands/matchmaking_commands.hpp"
#include "commands/replay_lookups.hpp"
#include "commands/report_sharing.hpp"
#include "commands/selftests.hpp"
#include "commands/sign_in.hpp"
#include "commands/state_pass.hpp"
#include "commands/stats_endpoint.hpp"
#include "commands/whatif_commands.hpp"
#include "core/json_members.hpp"
#include "core/text_util.hpp"
#include "monitor/battle_monitor.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/replay_reports.hpp"
#include "refdata/ship_capabilities.hpp"
#include "settings/config.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"

namespace tidebell {

namespace {

// Only a real JSON boolean counts. The text "true" or the number 1 is treated like a missing key,
// so the caller's value_or decides, and get<bool> cannot throw because the type is checked first.
std::optional<bool> stored_flag(const nlohmann::json& settings, const char* key) {
    if (!settings.is_object()) return std::nullopt;
    auto it = settings.find(key);
    if (it == settings.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

}  // namespace

// Each field is read on its own, so one missing or mistyped flag falls back without disturbing the
// rest. The two clan battle choices get no fallback here and stay none, which lets the reader tell
// "never chosen" from a stored value.
StartSettings start_settings_from(const nlohmann::json& settings) {
    StartSettings out;
    out.battle_rating_metric = config_get_str(settings, "battle_rating_metric").value_or("pr");
    // For settings that are not an object the columns stay none, which is different from an empty
    // list.
    if (settings.is_object()) out.battle_columns = battle_columns_from(settings);
    out.battle_view = config_get_str(settings, "battle_view").value_or("fleet");
    out.share_battle_data = share_consent_from(settings);
    out.streamer_mode = stored_flag(settings, "streamer_mode").value_or(false);
    out.demo_banner_dismissed = stored_flag(settings, "demo_banner_dismissed").value_or(false);
    out.minimize_to_tray = stored_flag(settings, "minimize_to_tray").value_or(false);
    out.start_with_windows = stored_flag(settings, "start_with_windows").value_or(false);
    out.cb_region = config_get_str(settings, "cb_region");
    out.cb_view = config_get_str(settings, "cb_view");
    out.last_seen_version = config_get_str(settings, "last_seen_version").value_or("");
    return out;
}

// A version has three parts here but GameVersion takes four, so the last is filled with 0: {13, 5,
// 1} becomes {13, 5, 1, 0}. Without a version none is passed on, and the status text function
// chooses the wording for that case too.
std::pair<std::string, bool> version_status_line(
    const std::optional<std::array<std::uint32_t, 3>>& version, bool schema_drift) {
    std::optional<GameVersion> full;
    if (version) full = GameVersion{(*version)[0], (*version)[1], (*version)[2], 0};
    return game_version_status_text(full, schema_drift);
}

// The pointer must not be null, since the lambdas dereference it without a check; only the monitor
// inside it may be missing. Because the lambdas own the state jointly, storing the returned record
// inside that state would form a cycle that is never freed.
AppCommands program_app_commands(const std::shared_ptr<ApiState>& api) {
    AppCommands c;
    c.shell.stats_site_host = std::string(kStatsSiteName);
    c.history.stats_site_host = std::string(kStatsSiteName);
    c.shell.now = [] { return std::chrono::steady_clock::now(); };

    c.battle.get_state = [api](bool full) { return get_state(*api, full); };
    c.settings.get_wg_auth_status = [api] { return get_wg_auth_status(*api); };
    c.settings.reset_conn_diag_status = [api] { reset_conn_diag_status(*api); };
    // Without a monitor this answers false, so callers need no separate test for a missing
    // monitor. The pointer is tested on each call, not once when the record is built.
    c.shell.demo_mode = [api] { return api->monitor != nullptr && api->monitor->demo.load(); };
    c.shell.first_run_demo_mode = [api] {
        return api->monitor != nullptr && api->monitor->first_run_demo.load();
    };
    c.shell.refresh = [api] { return refresh(*api); };
    c.shell.pick_folder = [api] { return pick_folder(*api); };
    c.shell.set_demo_battle = [api](bool on) {
        // With no monitor nothing is switched and the answer is JSON null instead of a status
        // object.
        return api->monitor != nullptr ? set_demo_battle(*api->monitor, on) : nlohmann::json();
    };
    c.battle.after_poll = [api](const nlohmann::json& status) {
        spawn_match_sample_upload(*api, status);
    };

    // The configuration is loaded again on each call and no copy is kept in the record.
    c.settings.read_start_settings = [] { return start_settings_from(load_config()); };
    c.settings.share_prompt_done = [] { return bool_member(load_config(), "share_prompt_done"); };
    c.settings.share_battle_data_enabled = [] { return share_battle_data_enabled(); };
    c.settings.set_share_prompt_done = [] { set_share_prompt_done(true); };
    c.settings.answer_share_prompt = [](bool share) { return answer_share_prompt(share); };
    c.update.set_last_seen_version = [](const std::string& version) {
        set_last_seen_version(version);
    };
    c.battle.set_battle_view = [](const std::string& view) { set_battle_view(view); };
    c.battle.set_battle_rating_metric = [](const std::string& metric) {
        set_battle_rating_metric(metric);
    };
    c.battle.set_battle_columns = [](const std::vector<std::string>& columns) {
        set_battle_columns(columns);
    };
    c.settings.set_streamer_mode = [](bool on) { set_streamer_mode(on); };
    c.battle.set_demo_banner_dismissed = [](bool dismissed) {
        set_demo_banner_dismissed(dismissed);
    };
    c.battle.ship_capabilities = [](std::string_view name) { return ship_capabilities_for(name); };
    c.shell.set_first_run_done = [](bool done) { set_first_run_done(done); };
    c.settings.set_replays_path_from_user = [api](const std::string& folder) {
        return set_replays_path_from_user(*api, folder);
    };
    // The job takes its own copy of the slot handle, because it can run after this call has
    // returned. Only an outcome that holds a manifest reaches the slot; with any other outcome the
    // slot is left untouched, so a background check stays silent.
    c.update.queue_update_check = [api](UpdateSlot slot) {
        return api->job_queue([slot] {
            UpdateCheckOutcome outcome = check_for_update();
            if (auto* manifest = std::get_if<UpdateManifest>(&outcome)) slot->put(*manifest);
        });
    };
    // Unlike the background check, this one has a second slot for the outcome, so the window can
    // also report a check that offered no release.
    c.update.queue_manual_update_check = [api](UpdateSlot slot, UpdateCheckSlot outcome) {
        return api->job_queue([slot, outcome] {
            // Both callbacks refer to the job's own copies of the slots, so they are valid only
            // while the job runs. update_check_job must call them before it returns and must not
            // keep them.
            update_check_job([&](const UpdateManifest& manifest) { slot->put(manifest); },
                             [&](UpdateCheckOutcome result) { outcome->put(std::move(result)); });
        });
    };
    c.update.queue_release_notes = [api](const std::string& version, ReleaseNotesSlot slot) {
        // The version is copied into the job because the caller's string may be gone when the job
        // runs. An empty message means nothing to show and leaves the slot as it was.
        return api->job_queue([version, slot] {
            std::string message = update_check_task(version);
            if (!message.empty()) slot->put(std::move(message));
        });
    };

    // Self-test starts receive the shared pointer itself, so work that outlives the call can hold
    // on to the state. The status calls below need the state only until they return and get a
    // reference.
    c.settings.start_patch_selftest = [api] { start_patch_selftest(api); };
    c.settings.patch_selftest_status = [api] { return patch_selftest_status(*api); };
    c.settings.start_builds_selftest = [api] { return start_builds_selftest(api); };
    c.settings.builds_selftest_status = [api] { return builds_selftest_status(*api); };
    c.settings.start_livestats_selftest = [api] { return start_livestats_selftest(api); };
    c.settings.livestats_selftest_status = [api] { return livestats_selftest_status(*api); };
    c.settings.start_conn_diag = [api](const std::string& region) {
        return start_conn_diag(api, region);
    };
    c.settings.conn_diag_status = [api] { return conn_diag_status(*api); };
    c.update.start_self_update = [](const UpdateManifest& manifest) {
        return start_self_update(manifest);
    };

    c.shell.start_demo_toasts = [api] {
        // The thread's lambda has its own copy of the pointer, so the state stays alive until the
        // loop returns, even if the window has dropped its callables by then.
        spawn_named_thread("demo-toast", [api] { demo_toast_loop(*api); });
    };
    c.shell.start_hidden_pump = [api] { start_state_pass(api); };
    c.shell.create_tray = [](TrayRequestSink sink) -> std::shared_ptr<void> {
        // The icon is first owned as a TrayIcon and only then converted to a pointer to void. The
        // conversion keeps the original deleter, so releasing the last copy still destroys the
        // icon properly though the window doesn't know its type.
        return std::shared_ptr<TrayIcon>(create_tray(system_tray(), true, std::move(sink)));
    };
    c.shell.take_tray_events = [] { return take_tray_events(); };
    c.shell.stamp_frame = [] { frame_heartbeat().store(secs_since_origin()); };

    c.history.request_history_list = [api] { return request_history_list(*api); };
    c.history.request_battle_intel = [api](const std::string& file) {
        return request_battle_intel(api, file);
    };
    c.history.request_replay_pr = [api](const std::string& file) {
        return request_replay_pr(api, file);
    };
    c.history.request_replay_chat = [api](const std::string& file) {
        return request_replay_chat(api, file);
    };
    c.history.request_replay_builds = [api](const std::string& file) {
        return request_replay_builds(api, file);
    };
    c.history.request_replay_player_lookups = [api](const std::vector<std::string>& files) {
        return request_replay_player_lookups(api, files);
    };

    c.shell.current_toasts = [api] { return current_toasts(api->toasts); };
    // The action is taken by value and moved on, so the caller's optional is not tied to the
    // toast's lifetime.
    c.shell.push_toast = [api](ToastKind kind, const std::string& text,
                               std::chrono::nanoseconds lifetime,
                               std::optional<ToastAction> action) {
        push_toast(api->toasts, kind, text, lifetime, std::move(action));
    };
    c.shell.dismiss_toast = [api](const std::string& text) { dismiss_toast(api->toasts, text); };
    c.shell.reveal_path = [](const std::string& path) { spawn_reveal_path(path); };
    // Reading and clearing happen under one lock, so a link is handed out once: the first call
    // returns it, and the next returns none until another link is stored. Separate steps could
    // lose a link stored between them.
    c.history.take_report_link = [api]() -> std::optional<std::string> {
        std::lock_guard lock(api->pending_share_link_lock);
        return std::exchange(api->pending_share_link, std::nullopt);
    };
    c.history.sharing_demo_mode = [api] { return sharing_demo_mode(*api); };
    c.history.site_renders_running = [api] { return api->site_renders_running.load(); };
    c.history.report_publishes_running = [api] { return api->report_publishes_running.load(); };
    c.history.start_site_render = [api](const std::string& file) { start_site_render(*api, file); };
    c.history.share_battle_report = [api](const std::optional<CommandJson>& report,
                                          const std::optional<CommandJson>& ratings) {
        // An answer that hasn't arrived is passed on as JSON null, so share_battle_report must
        // accept null for either argument.
        share_battle_report(*api, report.value_or(CommandJson()), ratings.value_or(CommandJson()));
    };
    c.history.share_card_rendering = [] { return share_card_rendering(); };
    c.history.start_share_card = [](ShareCard card) { start_share_card(std::move(card)); };
    c.history.show_failure = [api](const std::string& text) {
        push_toast(api->toasts, ToastKind::Failure, text, kToastLifetime);
    };
    c.shell.pop_record_notice = [] { return pop_record_notice(); };
    c.shell.take_settings_notice = [] { return take_settings_notice(); };
    c.history.take_share_card = []() -> std::optional<ShareCardResult> {
        // Taking removes the finished outcome, so polling this yields a card once and none
        // otherwise. The outcome is a local value, which is why its error and pixels can be moved
        // out below.
        std::optional<ShareCardOutcome> outcome = take_share_card_outcome();
        if (!outcome) return std::nullopt;
        ShareCardResult result;
        result.error = std::move(outcome->error);
        // The path as text, with what cannot be shown replaced.
        result.path = utf8_lossy(outcome->path.string());
        // Size, path and pixels are carried over even when an error is set, so a reader must look
        // at the error first.
        result.width = static_cast<int>(outcome->image.width);
        result.height = static_cast<int>(outcome->image.height);
        result.rgba = std::move(outcome->image.pixels);
        return result;
    };
    c.shell.replay_schema_drift = [] { return replay_schema_drift(); };
    c.shell.last_seen_game_version = [] { return load_last_seen_game_version(); };

    // Settings and help windows.
    c.settings.community_invite_url = std::string(kCommunityInviteUrl);
    // A key from the environment decides at once and the stored settings are then not consulted.
    // This must be assigned before save_stats_api_key below, which copies it.
    c.settings.stats_key_saved = [] {
        return env_override("BRINEDEX_API_KEY").has_value() ||
               !stats_service_settings().api_key.empty();
    };
    // The init capture copies the callable as it is at this moment. Were stats_key_saved still
    // empty, calling the copy would throw; replacing stats_key_saved later does not change what
    // this lambda uses.
    c.settings.save_stats_api_key = [saved = c.settings.stats_key_saved](const std::string& key) {
        nlohmann::json answer = save_stats_api_key(key);
        // What is in force afterwards: a key from the environment stays whatever is stored, and
        // a save that failed leaves the stored key as it was.
        answer["configured"] = saved();
        return answer;
    };
    c.shell.open_url = [](const std::string& url) { return open_url(url); };
    c.shell.open_player_profile = [api](std::int64_t account_id, const std::string& name,
                                        const std::string& region) {
        open_brinedex_player(*api, account_id, name, region);
    };
    // Reads the same counter as the history record's site_renders_running, so the status bar and
    // the report's toolbar agree. Report publications have their own counter and are not included.
    c.shell.uploads_running = [api] { return api->site_renders_running.load(); };
    c.settings.stats_base_url = [] { return stats_base_url().base_url; };
    c.settings.set_minimize_to_tray = [](bool on) { set_minimize_to_tray(on); };
    c.settings.set_start_with_windows = [](bool on) { set_start_with_windows(on); };
    c.settings.set_autostart = [](bool on) { return set_autostart(on); };
    // A plain function fits here because it needs no shared state; the caller supplies both the
    // version and the drift flag.
    c.settings.game_version_status_text = version_status_line;
    c.clan.get_clan_dashboard = [api](const std::string& clan_tag, const std::string& region) {
        return get_clan_dashboard(api, clan_tag, region);
    };
    // Matchmaking and what-if.
    c.clan.get_matchmaking_analysis = [api] { return get_matchmaking_analysis(api, 0, ""); };
    // The clan requests hand over the shared pointer and return JSON at once to the caller; region
    // and clan are passed in this order, both as text, so swapping them would still compile.
    c.clan.request_cb_matchups = [api](const std::string& region, const std::string& clan) {
        return request_cb_matchups(api, region, clan);
    };
    c.clan.request_cb_ladder = [api](const std::string& region) {
        return request_cb_ladder(api, region);
    };
    c.clan.request_cb_detail = [api](std::int64_t game_id) {
        return request_cb_detail(api, game_id);
    };
    c.clan.request_mm_global = [api](const std::string& region) {
        return request_mm_global(api, region);
    };
    c.clan.simulate_stats = [api](const nlohmann::json& inputs) {
        return simulate_stats(api, inputs);
    };
    c.clan.set_cb_region = [](const std::string& region) { save_cb_region(region); };
    c.clan.set_cb_view = [](const std::string& view) { save_cb_view(view); };
    c.battle.request_ship_builds =
        [api](const std::string& key, const std::vector<std::int64_t>& ids,
              const std::string& region) { return request_ship_builds(api, key, ids, region); };
    // Publisher sign-in.
    c.settings.start_wg_login = [](const std::string& region) { return start_wg_login(region); };
    // Finishing a sign-in receives the shared pointer, while starting one takes only the region
    // and no command state.
    c.settings.finish_wg_login = [api] { return finish_wg_login(api); };
    c.settings.logout_wg = [api] { return logout_wg(*api); };
    return c;
}

}  // namespace tidebell
