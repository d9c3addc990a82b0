/*
 * Answers the sign-in card from a shared progress record. Starting claims the progress before the
 * thread exists; each later poll reads one status snapshot, and an error or a finished sign-in
 * puts the progress back to "idle" as it is reported. Answers are the current status with "ok",
 * "pending" and "error" laid over it, while sign_in_failure gives run_command a bare error object
 * without the status fields.
 */
#include "commands/sign_in.hpp"

#include "commands/command_runner.hpp"
#include "commands/core_commands.hpp"
#include "commands/stats_endpoint.hpp"
#include "core/crash_log.hpp"
#include "core/region.hpp"
#include "publisher/wg_auth.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// Falls back to an empty object because with_entries and the value() lookups need an object to
// work on.
json fresh_status() {
    json status = wg_auth_status_json(true);
    return status.is_object() ? status : json::object();
}

json with_entries(json status, bool ok, bool pending, const std::string& error = {}) {
    status["ok"] = ok;
    if (pending) status["pending"] = true;
    if (!ok) status["error"] = error;
    return status;
}

json sign_in_failure(const std::string& text) {
    return {{"ok", false}, {"error", "Sign-in error: " + text}};
}

}  // namespace

WgLoginOptions default_wg_login_options() {
    WgLoginOptions options;
    options.stats_base_url = stats_base_url().base_url;
    options.open_browser = [](const std::string& address) { return open_http_url(address); };
    return options;
}

json start_wg_login(std::string_view region_text, const ThreadStarter& start,
                    const WgLoginOptions& options) {
    return run_command(
        "start_wg_login",
        [&] {
            const std::string region = normalize_region(region_text);
            if (!claim_login_progress()) {
                return with_entries(fresh_status(), false, false, "Sign-in already in progress");
            }
            const ThreadStart started =
                start("wg-login", [region, options] { run_wg_login(region, options); });
            if (!started) {
                // The claim was taken but no thread will end it, so the progress moves to "error",
                // the phase that finish_wg_login resets to "idle".
                const std::string reason = "Could not start sign-in: " + started.error;
                set_login_progress("error", reason);
                return with_entries(fresh_status(), false, false, reason);
            }
            return with_entries(fresh_status(), true, true);
        },
        sign_in_failure);
}

json finish_wg_login(const std::shared_ptr<ApiState>& state) {
    return run_command(
        "finish_wg_login",
        [&] {
            const json status = fresh_status();
            const json phase_value = status.value("login_phase", json());
            std::string phase = phase_value.is_string() ? phase_value.get<std::string>() : "";
            if (phase.empty()) phase = "idle";
            const json signed_value = status.value("signed_in", json());
            const bool signed_in = signed_value.is_boolean() && signed_value.get<bool>();

            // Checked before signed_in, so a user who signs in again while still signed in stays
            // pending until the new run ends.
            if (phase == "running") return with_entries(status, true, true);
            if (phase == "error") {
                const json error = status.value("login_error", json());
                std::string reason = error.is_string() ? error.get<std::string>() : "";
                if (reason.empty()) reason = "Sign-in failed";
                // The reason is already copied from the snapshot, so the reset cannot lose it.
                set_login_progress("idle", "");
                return with_entries(fresh_status(), false, false, reason);
            }
            if (phase == "done" || signed_in) {
                set_login_progress("idle", "");
                // Every call that gets here queues the job, also one with an idle phase and
                // signed_in true. A refused job is only logged and the answer stays ok.
                const std::string error = state->job_queue([state] { after_wg_login_job(*state); });
                if (!error.empty()) log_error("background_worker", "submit failed: " + error);
                return with_entries(fresh_status(), true, false);
            }
            // An empty status ends here: its phase becomes "idle" and signed_in false, so the
            // answer is still pending.
            return with_entries(status, true, true);
        },
        sign_in_failure);
}

}  // namespace tidebell
