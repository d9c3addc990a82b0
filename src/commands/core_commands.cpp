/*
 * Carries out the window's direct commands and a few background jobs on the shared ApiState. Most
 * command bodies run through run_command together with an answer for failure, so an exception
 * becomes JSON. Changes to the replays folder or the sign-in are stored first and then followed by
 * battle_state_reset, which makes the monitor start afresh with the new values. Links pass through
 * open_http_url, which checks them before the shell is asked.
 */
#include "commands/core_commands.hpp"

#include "commands/command_runner.hpp"
#include "core/crash_log.hpp"
#include "core/text_util.hpp"
#include "game/paths.hpp"
#include "monitor/battle_reader.hpp"
#include "net/http_client.hpp"
#include "net/query_string.hpp"
#include "platform/platform.hpp"
#include "publisher/wg_auth.hpp"
#include "publisher/wg_profile.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

const json kRegions = {"eu", "na", "asia"};

bool application_id_configured() {
    return !trim_unicode(resolve_wg_application_id()).empty();
}

// run_command returns a non-object fallback as it is, so even open_brinedex_player, whose default
// is an object, answers plain false.
json answer_false(const std::string&) {
    return false;
}

// Stores the folder the user chose and makes the monitor look at it.
void store_user_replays_dir(ApiState& state, const std::filesystem::path& folder) {
    set_replays_path(folder);
    set_replays_path_manual(true);
    // The reset comes after both settings are saved, so the next look at the folder uses the new
    // choice. Without a monitor only the settings change.
    if (state.monitor) battle_state_reset(*state.monitor);
}

}  // namespace

json get_state(ApiState& state, bool full) {
    return run_command(
        "get_state", [&] { return select_status_snapshot(*state.monitor, full); },
        [](const std::string& text) {
            return json{{"message", "State error: " + text}};
        });
}

json refresh(ApiState& state) {
    return run_command(
        "refresh",
        [&] {
            battle_state_reset(*state.monitor);
            return json(true);
        },
        answer_false);
}

json open_url(std::string_view url) {
    return run_command(
        "open_url", [&] { return json(open_http_url(url)); }, answer_false);
}

json set_replays_path_from_user(ApiState& state, std::string_view folder) {
    return run_command(
        "set_replays_path_from_user",
        [&] {
            const auto resolved = resolve_user_replays_dir(folder);
            if (!resolved)
                return json{{"ok", false},
                            {"error",
                             "Could not use that folder. Select your World of Warships install "
                             "folder or its replays subfolder."}};
            store_user_replays_dir(state, *resolved);
            return json{{"ok", true}, {"path", resolved->string()}};
        },
        [](const std::string& text) {
            return json{{"ok", false}, {"error", text}};
        });
}

json save_stats_api_key(std::string_view key) {
    set_stats_api_key(key);
    // Worked out from the text given, not read back: a key made of spaces only answers false.
    return {{"configured", !trim_unicode(key).empty()}};
}

std::string brinedex_player_url(std::string_view region, std::int64_t player_id) {
    // " NA " with id 42 ends in "/player/na/42"; a blank region ends in "/player/eu/42".
    std::string segment = ascii_lower(trim_unicode(region));
    if (segment.empty()) segment = "eu";
    return std::string(kStatsSiteUrl) + "/player/" + encode_path_segment(segment) + "/" +
           std::to_string(player_id);
}

json open_brinedex_player(ApiState& state, std::int64_t account_id, const std::string& nickname,
                          std::string_view region) {
    return run_command(
        "open_brinedex_player",
        [&] {
            std::int64_t player_id = account_id;
            if (state.monitor && state.monitor->provider) {
                const std::int64_t resolved =
                    state.monitor->provider->resolve_account_id(account_id, nickname);
                if (resolved >= 1) player_id = resolved;
            }
            return json(open_http_url(brinedex_player_url(region, player_id)));
        },
        answer_false);
}

json get_wg_auth_status(ApiState& state) {
    return run_command(
        "get_wg_auth_status",
        [&] {
            json status = wg_auth_status_json(false);
            // value() throws on JSON that is not an object, so anything else is replaced by an
            // empty object first.
            if (!status.is_object()) status = json::object();
            // The type is tested through value() first, because operator[] would add a null member
            // if "signed_in" were missing and get<bool>() throws on other types.
            const bool signed_in =
                status.value("signed_in", json()).is_boolean() && status["signed_in"].get<bool>();
            const json tag = status.value("clan_tag", json());
            const bool no_tag =
                !tag.is_string() || trim_unicode(tag.get_ref<const std::string&>()).empty();
            if (signed_in && no_tag) {
                // The status was read before this refresh is queued, so this answer still lacks
                // the tag; a later call can show it.
                const std::string error = state.job_queue([] { refresh_wg_session_job(); });
                if (!error.empty()) log_error("background_worker", "submit failed: " + error);
            }
            status["application_id_configured"] = application_id_configured();
            status["regions"] = kRegions;
            return status;
        },
        [](const std::string& text) {
            return json{{"signed_in", false},
                        {"application_id_configured", application_id_configured()},
                        {"regions", kRegions},
                        {"error", text}};
        });
}

json logout_wg(ApiState& state) {
    return run_command(
        "logout_wg",
        [&] {
            clear_wg_session();
            clear_cached_wg_session();
            // Dashboards in this cache may hold the signed-in player's overview, merged in by
            // get_clan_dashboard, so they go with the sign-in. The standings and clan statistics
            // caches are left alone.
            ttl_cache_clear(state.result_cache);
            if (state.monitor) battle_state_reset(*state.monitor);
            return wg_auth_status_json(true);
        },
        [](const std::string& text) {
            return json{{"signed_in", false}, {"error", text}};
        });
}

// --- Folder, link and history -----------------------------------------------------------------

json pick_folder(ApiState& state) {
    return run_command(
        "pick_folder",
        [&] {
            auto* shell = platform::current().shell;
            // The window then asks for the path to be typed in instead.
            if (shell == nullptr || !shell->folder_dialog_available())
                return json{{"no_folder_dialog", true}};
            const auto chosen = shell->pick_folder("");
            // Closing the dialog is no error: the answer is true although nothing was stored,
            // while false below means the chosen folder could not be used.
            if (!chosen) return json(true);
            const auto resolved = resolve_user_replays_dir(chosen->string());
            if (!resolved) return json(false);
            store_user_replays_dir(state, *resolved);
            return json(true);
        },
        answer_false);
}

bool open_http_url(std::string_view text) {
    const std::string url(trim_unicode(text));
    if (url.empty()) return false;
    const auto scheme = url_scheme(url);
    if (!scheme || (*scheme != "http" && *scheme != "https")) return false;
    const auto host = url_host(url);
    if (!host || host->empty()) return false;
    auto* shell = platform::current().shell;
    return shell != nullptr && shell->open_url(url).empty();
}

void reveal_path_job(const std::filesystem::path& path) {
    auto* shell = platform::current().shell;
    if (shell == nullptr) return;
    if (shell->reveal_path(path).empty()) return;
    // The root's parent is the root itself: there is no folder above it to fall back to.
    const std::filesystem::path parent = path.parent_path();
    // For "/replays/a.bin" this tries "/replays"; a bare file name has an empty parent and is left
    // alone. The second result is not looked at.
    if (!parent.empty() && parent != path) shell->reveal_path(parent);
}

void spawn_reveal_path(const std::string& path, const ThreadStarter& start) {
    start("reveal-path", [path = std::filesystem::path(path)] { reveal_path_job(path); });
}

json shared_json_snapshot(ApiState& state) {
    // The caller's copy is made before the guard is destroyed, so it is taken entirely under the
    // lock.
    std::lock_guard guard(state.diag_lock);
    return state.patch_selftest;
}

// --- Jobs -------------------------------------------------------------------------------------

void after_wg_login_job(ApiState& state) {
    // Comes first because the steps after it, from the clan look-up to the reset, have to work
    // from the new sign-in rather than one read earlier.
    current_wg_session(true);
    // A sign-in whose clan look-up found nothing tries once more before the roster is read.
    ensure_wg_clan_tag();
    ttl_cache_clear(state.result_cache);
    if (state.monitor) battle_state_reset(*state.monitor);
}

void refresh_wg_session_job() {
    refresh_wg_profile();
}

json ship_builds_job(ApiState& state, const std::vector<std::int64_t>& ship_ids,
                     const std::string& region) {
    // Without a monitor or provider the answer is an empty object, with no error member.
    if (!state.monitor || !state.monitor->provider) return json::object();
    return state.monitor->provider->ship_builds(ship_ids, region);
}

}  // namespace tidebell
