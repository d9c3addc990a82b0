// Work that keeps going while the window draws no frames: the background state pass that polls
// the battle status when the window is hidden, the after-poll step that logs battles and
// schedules the anonymous sample uploads, and the sending of one error report.
//
// Timers count whole seconds from one process-wide clock origin, fixed the first time any of
// them reads it. The window writes the frame heartbeat at the start of every frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "commands/api_state.hpp"
#include "core/failure.hpp"

namespace tidebell {

// --- Clock origin and frame heartbeat ---------------------------------------------------------

// Whole seconds from the clock origin to `now` (0 before it). The first call fixes the origin.
std::uint64_t secs_since_origin(
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The whole seconds since the origin at the start of the window's latest frame; 0 before the
// first frame.
std::atomic<std::uint64_t>& frame_heartbeat();

// --- The after-poll step ----------------------------------------------------------------------

// The two uploads a sample attempt starts; each runs on its own unwaited thread.
struct SampleUploads {
    std::function<void()> samples;                            // the anonymous match samples
    std::function<void(const std::string& region)> matchups;  // captured clan-battle matchups
    ThreadStarter start;                                      // starts each upload's thread
};

// The uploads of the program: the upload bodies on unnamed-purpose threads of their own.
SampleUploads program_sample_uploads();

// One after-poll step at second `secs` since the origin: logs the battle, then, outside demo
// mode and at most once per 300 s (never in the first 45 s), claims the attempt in `last` and,
// with the user's consent, starts the sample upload, and the matchup upload for a signed-in
// player. Racing callers start one attempt.
void sample_upload_step(ApiState& state, const nlohmann::json& status, std::uint64_t secs,
                        std::atomic<std::uint64_t>& last, const SampleUploads& uploads);

// The step for the process: now, the process-wide last attempt and the program's uploads.
void spawn_match_sample_upload(ApiState& state, const nlohmann::json& status);

// The roster's distinct ship ids (allies then enemies, first appearance) and the first
// row's statistics region trimmed and lower-cased, else "eu".
std::pair<std::vector<std::int64_t>, std::string> roster_ship_ids(const nlohmann::json* status);

// --- The background state pass ----------------------------------------------------------------

// One cycle at second `secs`: when the window has not drawn for 6 s or more, polls the full
// status and runs the after-poll step on it. Answers whether it polled.
bool state_pass_cycle(ApiState& state, std::uint64_t secs, std::uint64_t heartbeat,
                      const std::function<void(ApiState&, const nlohmann::json&)>& after_poll);

// The thread body: a cycle every 2.5 s, for ever.
[[noreturn]] void run_state_pass(const std::shared_ptr<ApiState>& state);

// Starts "hidden-pump" once per process; later calls do nothing. Answers whether this call
// started it.
bool start_state_pass(const std::shared_ptr<ApiState>& state,
                      const ThreadStarter& start = spawn_named_thread);

// --- Error reports ----------------------------------------------------------------------------

// One POST of the report body with a 4 s time-out; "Authorization: Bearer <key>" when the
// trimmed key is not blank. The outcome is dropped.
void send_error_report(const std::string& url, const std::string& key, const std::string& body);

}  // namespace tidebell
