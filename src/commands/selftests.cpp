/*
 * Runs checks on background threads and keeps their outcomes in the shared state for polling.
 * Three of them go through start_diag_test, which raises "running", hands a test body to the
 * thread and stores the DiagStatus it returns; the patch check takes the same steps with a plain
 * JSON value as its slot. The test bodies run without diag_lock, which is held just long enough to
 * switch, store or copy a slot. A failure caught by run_guarded or a thread that cannot start also
 * becomes a finished outcome, so a poller sees an end.
 */
#include "commands/selftests.hpp"

#include <fmt/format.h>

#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "commands/build_upload.hpp"
#include "commands/command_runner.hpp"
#include "core/text_util.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/patch_selftest.hpp"
#include "net/http_client.hpp"
#include "players/player_stats.hpp"
#include "publisher/wg_diagnostics.hpp"
#include "settings/settings_defaults.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// The built-in player of the live-statistics test when nobody is signed in: an eu account.
constexpr const char* kSampleNickname = "Tidebell_Sample";
constexpr std::int64_t kSampleAccountId = 561'234'567;

// The publisher API's regional hosts, with a wildcard for the region.
constexpr const char* kPublisherApiHosts = "api.worldofwarships.*";

// Takes no lock itself: its callers hold diag_lock while the slot is read, so the four values
// belong to the same moment.
json status_json(const DiagStatus& slot) {
    return {
        {"done", slot.done}, {"message", slot.message}, {"ok", slot.ok}, {"running", slot.running}};
}

DiagStatus finished(bool ok, std::string message) {
    return {.running = false, .done = true, .ok = ok, .message = std::move(message)};
}

std::string could_not_start(const std::string& error) {
    return "Could not start the test: " + error;
}

// A test body that failed unexpectedly still finishes its slot, so the test can be run again.
std::string stopped_unexpectedly(const std::string& text) {
    return "The test failed unexpectedly: " + text;
}

// The patch slot's counterpart to finished: "running" is false, so start_patch_selftest accepts
// another run after it.
json patch_failure(const std::string& summary) {
    return {{"done", true}, {"overall", "fail"}, {"running", false}, {"summary", summary}};
}

// Stores a finished outcome in the slot the member names.
void finish_slot(ApiState& state, DiagStatus ApiState::*slot, DiagStatus outcome) {
    std::lock_guard guard(state.diag_lock);
    state.*slot = std::move(outcome);
}

// The common start of the three status-slot tests: the switch to running under the lock, the
// thread, and the slot finished at once when no thread could be had.
json start_diag_test(const std::shared_ptr<ApiState>& state, DiagStatus ApiState::*slot,
                     const std::string& thread_name, std::function<DiagStatus()> test,
                     const ThreadStarter& start) {
    {
        // The lock is released at the end of this block, before the starter is called. The thread
        // body takes diag_lock to store its outcome, so holding it longer would deadlock with a
        // starter that runs the body on the calling thread.
        std::lock_guard guard(state->diag_lock);
        DiagStatus& status = (*state).*slot;
        if (status.running) return {{"running", true}};
        // ok keeps the last run's verdict until the new outcome arrives, so it counts only
        // together with done.
        status.running = true;
        status.done = false;
        status.message = kSelftestRunningMessage;
    }
    // The thread shares ownership of the state and names the slot by member pointer, so nothing it
    // uses dies with this call.
    const ThreadStart started = start(thread_name, [state, slot, test = std::move(test)] {
        DiagStatus outcome;
        if (auto failure = run_guarded([&] { outcome = test(); }))
            outcome = finished(false, stopped_unexpectedly(*failure));
        finish_slot(*state, slot, std::move(outcome));
    });
    // Without a thread the body stores nothing, so the slot is finished here. The answer below
    // still says running; with the error "no threads" the next poll gets done true, ok false and
    // "Could not start the test: no threads".
    if (!started) finish_slot(*state, slot, finished(false, could_not_start(started.error)));
    return {{"running", true}};
}

std::string optional_text(const std::optional<double>& value,
                          const std::function<std::string(double)>& format) {
    return value ? format(*value) : std::string("\u2014");
}

}  // namespace

// --- Commands ---------------------------------------------------------------------------------

void start_patch_selftest(const std::shared_ptr<ApiState>& state, const ThreadStarter& start) {
    {
        std::lock_guard guard(state->diag_lock);
        const json& value = state->patch_selftest;
        // Only an object whose "running" is the JSON value true blocks a start; a missing key or
        // another type counts as idle.
        if (value.is_object()) {
            auto running = value.find("running");
            if (running != value.end() && *running == true) return;
        }
        state->patch_selftest = {{"done", false}, {"running", true}};
    }
    const ThreadStart started = start("patch-selftest", [state] {
        // The check fills a slot of its own; its answer replaces the running value in one step.
        PatchSelftestSlot slot;
        slot.value = {{"done", false}, {"running", true}};
        json answer;
        if (auto failure = run_guarded([&] { patch_selftest_job(slot); })) {
            answer = patch_failure(stopped_unexpectedly(*failure));
        } else {
            // This guard ends with the else branch, so slot.lock is released before diag_lock is
            // taken and the two are not held together.
            std::lock_guard guard(slot.lock);
            answer = std::move(slot.value);
        }
        std::lock_guard guard(state->diag_lock);
        state->patch_selftest = std::move(answer);
    });
    if (!started) {
        std::lock_guard guard(state->diag_lock);
        state->patch_selftest = patch_failure(could_not_start(started.error));
    }
}

json start_builds_selftest(const std::shared_ptr<ApiState>& state, const ThreadStarter& start) {
    return start_diag_test(
        state, &ApiState::builds_selftest, "builds-selftest",
        [] {
            ServiceOutcome outcome = check_builds_endpoint();
            return finished(outcome.ok, std::move(outcome.message));
        },
        start);
}

json start_livestats_selftest(const std::shared_ptr<ApiState>& state, const ThreadStarter& start) {
    // The pointer is copied before the thread starts, so the request keeps this provider alive
    // even if the monitor drops its own reference.
    std::shared_ptr<StatsProvider> provider =
        state->monitor ? state->monitor->provider : std::shared_ptr<StatsProvider>();
    return start_diag_test(
        state, &ApiState::livestats_selftest, "livestats-selftest",
        [provider] {
            // Without a monitor or provider a default-constructed one is asked, and its answer
            // passes through the same verdict. The player is looked up on the thread, not at the
            // click.
            StatsProvider none;
            return livestats_selftest_outcome(provider ? *provider : none,
                                              livestats_selftest_player());
        },
        start);
}

json start_conn_diag(const std::shared_ptr<ApiState>& state, const std::string& region,
                     const ThreadStarter& start) {
    // region is captured by value because the caller's string may be gone when the thread reads
    // it.
    return start_diag_test(
        state, &ApiState::conn_diag, "conn-diag",
        [region] { return conn_diag_outcome(conn_diag_report(region)); }, start);
}

json builds_selftest_status(ApiState& state) {
    std::lock_guard guard(state.diag_lock);
    return status_json(state.builds_selftest);
}

json livestats_selftest_status(ApiState& state) {
    std::lock_guard guard(state.diag_lock);
    return status_json(state.livestats_selftest);
}

json conn_diag_status(ApiState& state) {
    std::lock_guard guard(state.diag_lock);
    return status_json(state.conn_diag);
}

json patch_selftest_status(ApiState& state) {
    std::lock_guard guard(state.diag_lock);
    return state.patch_selftest;
}

void reset_conn_diag_status(ApiState& state) {
    std::lock_guard guard(state.diag_lock);
    if (state.conn_diag.running) return;
    state.conn_diag.message.clear();
    state.conn_diag.done = false;
    state.conn_diag.ok = false;
}

// --- Thread bodies ----------------------------------------------------------------------------

SelftestPlayer livestats_selftest_player() {
    const SignInSummary sign_in = sign_in_summary();
    const json& session = sign_in.sign_in_json;
    if (sign_in.account_id >= 1 && session.is_object()) {
        auto nickname = session.find("nickname");
        if (nickname != session.end() && nickname->is_string()) {
            std::string name = nickname->get<std::string>();
            // Blanks are trimmed only for this check; " Ann " is returned with its spaces.
            if (!trim_unicode(name).empty()) return {std::move(name), sign_in.account_id};
        }
    }
    return {kSampleNickname, kSampleAccountId};
}

// Entries without statistics are skipped and the first usable one decides success, whatever key
// the map holds it under. last_error is consulted only when no entry is usable.
DiagStatus livestats_selftest_outcome(StatsProvider& provider, const SelftestPlayer& player) {
    const PlayerStatsMap answer =
        provider.player_stats({PlayerQuery{player.nickname, player.account_id, 0}});
    for (const auto& [id, stats] : answer) {
        if (player_stats_empty(stats)) continue;
        const std::string wr = optional_text(
            stats.account_wr, [](double value) { return fmt::format("{:.1f}%", value); });
        // account_pr is preferred and pr is the fallback. For example, account_wr 54.26 with no
        // account_pr and pr 1499.5 reads "WR 54.3%, PR 1500"; with neither, PR is a dash.
        const std::string pr =
            optional_text(stats.account_pr ? stats.account_pr : stats.pr,
                          [](double value) { return std::to_string(std::llround(value)); });
        return finished(true, "Live stats OK \u2014 resolved " + player.nickname + ": WR " + wr +
                                  ", PR " + pr + ". This machine can fetch player stats.");
    }
    std::string error = provider.last_error();
    if (trim_unicode(error).empty()) error = "no data returned";
    return finished(false, "Live stats FAILED for " + player.nickname + ": " + error +
                               ". Likely a network/firewall block to " +
                               std::string(built_in_host(kStatsSiteUrl)) + " or " +
                               kPublisherApiHosts + ", or a region issue.");
}

std::string conn_diag_report(const std::string& region) {
    return wg_connectivity_diagnostics(region);
}

DiagStatus conn_diag_outcome(const std::string& report) {
    // The verdict rests on the report's wording, so changing "FAILED" where the report lines are
    // built changes the result here. An empty report counts as ok.
    return finished(report.find("FAILED") == std::string::npos, report);
}

}  // namespace tidebell
