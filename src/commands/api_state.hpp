// The command layer's one shared state, and the protocol every job-backed command follows.
//
// The window calls each command on the UI thread with the shared `ApiState`; a command that
// needs network or file work answers a cached result, or queues one job per key and answers a
// loading answer until the job has stored its result. Every set, map and cache locks itself; no
// code path holds two of those locks at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/toast_list.hpp"
#include "core/expiring_map.hpp"
#include "core/ttl_cache.hpp"
#include "core/worker_pool.hpp"

namespace tidebell {

struct BattleReader;

// The status of one diagnostics job; its JSON form is {"running", "done", "ok", "message"}.
struct DiagStatus {
    bool running = false;
    bool done = false;
    bool ok = false;
    std::string message;
};

// A set of job keys behind its own mutex.
struct KeySet {
    std::mutex lock;
    std::set<std::string> keys;
};

// Hands a job to the workers; answers an empty text, or why the job could not be queued (the
// job is then dropped unrun).
using JobSender = std::function<std::string(BackgroundJob)>;

inline constexpr std::chrono::seconds kResultCacheTtl{60};
inline constexpr std::chrono::seconds kStandingsCacheTtl{300};
inline constexpr std::chrono::seconds kClanStatsCacheTtl{21'600};

struct ApiState {
    ApiState(std::shared_ptr<BattleReader> monitor, JobSender job_queue, CacheClock clock);

    ToastList toasts;
    std::mutex pending_share_link_lock;
    std::optional<std::string> pending_share_link;  // the last published report's link
    KeySet jobs_in_flight;                          // every job-backed command but clan stats
    KeySet clan_stats_in_flight;
    std::mutex replay_lookups_lock;
    std::map<std::string, std::string> replay_lookups;  // replay file → look-up result text
    KeySet replay_lookups_in_flight;
    std::atomic<std::uint64_t> site_renders_running{0};
    std::atomic<std::uint64_t> report_publishes_running{0};

    std::shared_ptr<BattleReader> monitor;
    JobSender job_queue;

    std::mutex diag_lock;  // guards the four diagnostics slots below
    DiagStatus builds_selftest;
    DiagStatus livestats_selftest;
    DiagStatus conn_diag;
    nlohmann::json patch_selftest;

    TtlCache result_cache;      // every job result, 60 s
    TtlCache standings_cache;   // clan-battle standings without "error", 300 s
    TtlCache clan_stats_cache;  // clan statistics, 6 hours
};

// A job sender on the process-wide background pool (created with its workers on first use).
JobSender bg_pool_sender();

// The shared state for the reader: everything empty, both counters 0, the diagnostics slots
// idle, the caches empty. Tests pass their own sender and clock.
std::shared_ptr<ApiState> api_state_new(std::shared_ptr<BattleReader> monitor,
                                        JobSender job_queue = bg_pool_sender(),
                                        CacheClock clock = steady_cache_clock());

// --- Job protocol -----------------------------------------------------------------------------

// A fresh JSON object under the key in the result cache; anything else counts as a miss.
std::optional<nlohmann::json> cached_result(ApiState& state, const std::string& key);

// {"loading": true, "kind": kind} with the extra pairs written over it in order.
nlohmann::json loading_answer(std::string_view kind,
                              const std::vector<std::pair<std::string, nlohmann::json>>& extras);

// What a job whose work failed stores: {"loading": false, "error": "Could not load " + key +
// ": " + text}, unless the job kind has an answer of its own.
nlohmann::json job_failure_answer(std::string_view key, std::string_view text);

// The work of a job: computes its result on a worker thread.
using JobWork = std::function<nlohmann::json()>;

// The end of a job: its result stored in the result cache when it is an object not "loading",
// then the key released.
void finish_job(ApiState& state, const std::string& key, nlohmann::json result);

// A job body: runs the work and ends the job with its result; when the work fails unexpectedly
// the failure is logged ("api", "feature fetch " + key + ": " + text) and the failure answer is
// stored before the key is released.
void run_job(ApiState& state, const std::string& key, const JobWork& work);

// Queues one job for the key unless one is already in flight. Answers whether a job was queued.
// When the hand-over fails the key is released again and the failure answer is cached, so the
// command shows an error and tries again once it expires instead of loading for ever.
bool start_job_once(const std::shared_ptr<ApiState>& state, const std::string& key, JobWork work);

// Takes the key into the set; false when it was already there.
bool claim_key(KeySet& set, const std::string& key);
void release_key(KeySet& set, const std::string& key);

// Whether the monitor shows the demo battle (no monitor: no).
bool demo_on(const ApiState& state);

}  // namespace tidebell
