/*
 * Keeps the battle status polled, and the work that hangs on it running, while the window is not
 * drawing. A pass thread wakes at intervals, compares the clock with the frame heartbeat and, once
 * the gap is long enough, hands a fresh status to the after-poll step. That step logs the battle
 * and then tries to claim an upload attempt in an atomic shared by its callers, so concurrent
 * polls cannot double the uploads. Heartbeat, claim and current time must all come from the same
 * clock origin, since they are subtracted from one another. Error reports stand apart and share
 * none of this state.
 */
#include "commands/state_pass.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

#include "battlelog/match_log.hpp"
#include "commands/core_commands.hpp"
#include "commands/uploads.hpp"
#include "core/crash_log.hpp"
#include "core/text_util.hpp"
#include "monitor/battle_reader.hpp"
#include "net/http_client.hpp"
#include "settings/settings.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// Applies only while no attempt has been claimed; after that kAttemptGapSecs alone decides.
constexpr std::uint64_t kFirstAttemptSecs = 45;
constexpr std::uint64_t kAttemptGapSecs = 300;
constexpr std::uint64_t kHiddenAfterSecs = 6;
constexpr auto kPassInterval = std::chrono::milliseconds(2500);
constexpr auto kReportTimeout = std::chrono::seconds(4);

// Zero means that no attempt was made yet. A claim can never store 0 itself: the first needs at
// least second 45 and a later one lies 300 s past its predecessor.
std::atomic<std::uint64_t>& last_sample_upload() {
    static std::atomic<std::uint64_t> last{0};
    return last;
}

// The signed-in player's region for the matchup upload, when the status names a signed-in
// account with a whole-number id of 1 or more.
std::optional<std::string> signed_in_region(const json& status) {
    if (!status.is_object()) return std::nullopt;
    auto auth = status.find("wg_auth");
    if (auth == status.end() || !auth->is_object()) return std::nullopt;
    auto signed_in = auth->find("signed_in");
    // Compared with a JSON boolean, so a 1 or the text "true" does not count as signed in.
    if (signed_in == auth->end() || *signed_in != json(true)) return std::nullopt;
    auto account = auth->find("account_id");
    if (account == auth->end() || !account->is_number_integer()) return std::nullopt;
    // Read by its stored kind: an unsigned id above the signed 64-bit maximum would turn negative
    // if read as signed and be refused.
    if (account->is_number_unsigned() ? account->get<std::uint64_t>() < 1
                                      : account->get<std::int64_t>() < 1)
        return std::nullopt;
    // A missing, non-text or empty region does not undo the sign-in; it falls through to "eu".
    auto region = auth->find("region");
    if (region != auth->end() && region->is_string() &&
        !region->get_ref<const std::string&>().empty())
        return region->get<std::string>();
    return std::string("eu");
}

}  // namespace

std::uint64_t secs_since_origin(std::chrono::steady_clock::time_point now) {
    // Initialised once, even with racing first callers, so the call that fixes the origin gets 0.
    // Fractions are cut off: 6.9 s after the origin reads as 6.
    static const std::chrono::steady_clock::time_point origin = now;
    if (now <= origin) return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now - origin).count());
}

std::atomic<std::uint64_t>& frame_heartbeat() {
    static std::atomic<std::uint64_t> heartbeat{0};
    return heartbeat;
}

SampleUploads program_sample_uploads() {
    return {[] { upload_match_samples(); },
            [](const std::string& region) { upload_cb_matchups(region); }, spawn_named_thread};
}

void sample_upload_step(ApiState& state, const json& status, std::uint64_t secs,
                        std::atomic<std::uint64_t>& last, const SampleUploads& uploads) {
    // Comes before every early return, so demo mode, the timers and a refused consent do not hold
    // back the battle log.
    match_log_entry_from_battle(status);
    // Leaves before the claim, so polls in demo mode do not use up an attempt. A null monitor
    // counts as not being in demo mode.
    if (state.monitor && state.monitor->demo.load()) return;

    std::uint64_t previous = last.load();
    if (previous == 0 && secs < kFirstAttemptSecs) return;
    // A claim later than `secs` gives a gap of 0 instead of an unsigned wrap to a huge one. After
    // a claim at 45, second 344 is refused (299) and 345 passes (300).
    if (previous != 0 && (secs > previous ? secs - previous : 0) < kAttemptGapSecs) return;
    // Swaps only if `last` still holds the value tested above: when two callers both read 0 at
    // second 45, one stores 45 and the other leaves.
    if (!last.compare_exchange_strong(previous, secs)) return;  // another caller took it
    // Tested after the claim, so a refusal also takes the attempt; consent given later takes
    // effect at the next one.
    if (!share_battle_data_enabled()) return;

    // A thread that cannot be started leaves the attempt taken; the next one comes in 300 s.
    if (!uploads.start("sample-upload", uploads.samples))
        log_error("background_worker", "sample upload could not be started");
    if (auto region = signed_in_region(status)) {
        // The thread outlives this call while `uploads` is only a reference, so the callable and
        // the region are copied into the lambda.
        auto matchups = uploads.matchups;
        if (!uploads.start("matchup-upload", [matchups, region = *region] { matchups(region); }))
            log_error("background_worker", "matchup upload could not be started");
    }
}

void spawn_match_sample_upload(ApiState& state, const json& status) {
    sample_upload_step(state, status, secs_since_origin(), last_sample_upload(),
                       program_sample_uploads());
}

// Ids 7, 9 among the allies and 9, 4 among the enemies give 7, 9, 4. A row without a usable ship
// id can still supply the region.
std::pair<std::vector<std::int64_t>, std::string> roster_ship_ids(const json* status) {
    std::vector<std::int64_t> ids;
    std::string region;
    if (status == nullptr || !status->is_object()) return {ids, "eu"};
    for (const char* side : {"allies", "enemies"}) {
        auto rows = status->find(side);
        if (rows == status->end() || !rows->is_array()) continue;
        for (const json& row : *rows) {
            if (!row.is_object()) continue;
            auto ship = row.find("ship_id");
            if (ship != row.end() && ship->is_number_integer()) {
                const bool positive = ship->is_number_unsigned() ? ship->get<std::uint64_t>() >= 1
                                                                 : ship->get<std::int64_t>() >= 1;
                const auto id = ship->get<std::int64_t>();
                if (positive && std::find(ids.begin(), ids.end(), id) == ids.end())
                    ids.push_back(id);
            }
            // The region stays empty when trimming leaves nothing, so a blank value lets the next
            // row try; " EU " becomes "eu" and ends the search.
            auto row_region = row.find("brinedex_region");
            if (region.empty() && row_region != row.end() && row_region->is_string())
                region = ascii_lower(trim_unicode(row_region->get_ref<const std::string&>()));
        }
    }
    return {ids, region.empty() ? "eu" : region};
}

bool state_pass_cycle(ApiState& state, std::uint64_t secs, std::uint64_t heartbeat,
                      const std::function<void(ApiState&, const json&)>& after_poll) {
    // A heartbeat ahead of `secs`, from a frame drawn between the two readings, counts as no idle
    // time instead of wrapping. Before the first frame the heartbeat is 0, so idle time runs from
    // the origin.
    const std::uint64_t idle = secs > heartbeat ? secs - heartbeat : 0;
    if (idle < kHiddenAfterSecs) return false;
    after_poll(state, get_state(state, true));
    return true;
}

void run_state_pass(const std::shared_ptr<ApiState>& state) {
    for (;;) {
        // Sleeps between cycles, so a slow poll pushes the next one back and polls of this thread
        // never overlap.
        std::this_thread::sleep_for(kPassInterval);
        state_pass_cycle(*state, secs_since_origin(), frame_heartbeat().load(),
                         spawn_match_sample_upload);
    }
}

bool start_state_pass(const std::shared_ptr<ApiState>& state, const ThreadStarter& start) {
    static std::atomic<bool> started{false};
    // The exchange lets a single caller through, even when several arrive together.
    if (started.exchange(true)) return false;
    // The lambda's own shared_ptr keeps the state alive for as long as the endless loop runs.
    const ThreadStart outcome = start("hidden-pump", [state] { run_state_pass(state); });
    if (!outcome) {
        log_error("background_worker", "state pass could not be started: " + outcome.error);
        // Gives the claim back, so that a later call can try again.
        started = false;
        return false;
    }
    return true;
}

// Sends on the calling thread, which waits until the request ends or times out.
void send_error_report(const std::string& url, const std::string& key, const std::string& body) {
    HttpRequest request = new_post_request(url, body);
    request = with_header(std::move(request), "Content-Type", "application/json");
    const std::string_view trimmed = trim_unicode(key);
    if (!trimmed.empty())
        request = with_authorization(std::move(request), "Bearer " + std::string(trimmed));
    // The answer is not read.
    http_client().send(request, SendOptions{kReportTimeout, std::size_t{64} << 10});
}

}  // namespace tidebell
