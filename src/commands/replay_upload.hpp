// The uploads of replay files: between battles, the newest finished replay to the service's
// replay-ingest API (once per run, with consent); and for a report, one replay to the
// service's chat or builds reader, whose answer the chat window and the player detail show.
// Replay files are only ever read: opened read-only, never written, moved or touched.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tidebell {

// --- Finished-replay upload -------------------------------------------------------------------

inline constexpr std::uintmax_t kMaxIngestReplayBytes = std::uintmax_t{12} << 20;

// What the finished-replay upload remembers for the run: when it last scanned and the source
// keys of the replays it already tried.
struct ReplayUploadState {
    std::mutex lock;  // held only to test or change the two fields
    std::optional<std::chrono::steady_clock::time_point> last_scan;
    std::set<std::string> handled_keys;
};

// The clocks of one scan: the monotonic one of the once-a-minute rule, the wall one that
// replay ages are counted against.
struct ReplayUploadClocks {
    std::function<std::chrono::steady_clock::time_point()> monotonic;
    std::function<std::filesystem::file_time_type()> wall;
};

ReplayUploadClocks system_replay_upload_clocks();

// A name the ingest takes: extension (after the last ".", not a leading one) exactly
// "wowsreplay".
bool is_ingest_replay_name(std::string_view file_name);

// With consent and at most once a minute: sends the newest replay of the folder that is a
// regular file of 1 B to 12 MiB, last changed 30 to 1,800 whole seconds ago and not yet
// tried this run, to "/api/monitor/replay?sourceKey=<FNV-1a of its bytes>". One log line
// ("replay_upload") per attempt; a failed attempt is not retried.
void run_replay_upload(ReplayUploadState& state, const std::filesystem::path& folder,
                       const ReplayUploadClocks& clocks);

// run_replay_upload with the process's state and the system clocks.
void upload_finished_replay(const std::filesystem::path& folder);

// --- Chat and builds uploads ------------------------------------------------------------------

inline constexpr std::uintmax_t kMaxReaderReplayBytes = 26'214'400;

// The error of a replay name that is not a plain file name, an empty or an oversized file.
inline constexpr std::string_view kReplayUnusableText = "Replay missing, empty or too large";

// One replay of the replays folder uploaded to the service's reader at `endpoint_path`:
// {"ready": true, answer_key: the service's member, or [] without one}, or on any failure
// {"ready": true, answer_key: [], "error": text}. Nothing is read or sent without the user's
// consent to share battle data.
nlohmann::json upload_replay_for(const std::string& file, std::string_view endpoint_path,
                                 std::string_view answer_key);

// The two readers: the battle's chat ("chat") and the players' builds ("builds").
nlohmann::json fetch_replay_chat(const std::string& file);
nlohmann::json fetch_replay_builds(const std::string& file);

}  // namespace tidebell
