/*
 * Sends replay files to the statistics service along two paths, each of which checks the user's
 * consent before it touches a file. The first looks for work itself: at most once a minute it
 * picks the newest finished replay, names it by a hash of its bytes and posts it, and the outcome
 * goes only to the log. The second serves a report: it posts one named replay and turns the
 * service's answer, or whatever went wrong, into one JSON shape. Only the first keeps state, under
 * a lock that is free while files are read and sent.
 */
#include "commands/replay_upload.hpp"

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "commands/stats_endpoint.hpp"
#include "core/crash_log.hpp"
#include "core/files.hpp"
#include "core/fnv1a.hpp"
#include "core/json.hpp"
#include "core/text_util.hpp"
#include "monitor/replay_reports.hpp"
#include "net/http.hpp"
#include "net/http_client.hpp"
#include "settings/settings.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// --- Finished-replay upload -------------------------------------------------------------------

constexpr auto kScanInterval = std::chrono::seconds(60);
// Both limits are inclusive and compare whole seconds, rounded down: 29.9 s counts as 29 and is
// too young, 1,800.9 s counts as 1,800 and still qualifies.
constexpr std::int64_t kMinAgeSecs = 30;
constexpr std::int64_t kMaxAgeSecs = 1'800;
constexpr std::string_view kIngestPath = "/api/monitor/replay?sourceKey=";

// The newest candidate of the folder (the first listed of equally new ones); none when the
// folder cannot be listed or holds none.
std::optional<fs::path> newest_candidate(const fs::path& folder, fs::file_time_type scan_start) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::optional<fs::path> newest;
    fs::file_time_type newest_time;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        const fs::path path = it->path();
        if (!is_ingest_replay_name(path.filename().string())) continue;
        // An error code of its own, so a file that vanishes during the scan skips only itself.
        // symlink_status does not follow links: a link to a replay is passed over.
        std::error_code entry_ec;
        if (!fs::is_regular_file(fs::symlink_status(path, entry_ec))) continue;
        const std::uintmax_t size = fs::file_size(path, entry_ec);
        if (entry_ec || size < 1 || size > kMaxIngestReplayBytes) continue;
        const fs::file_time_type modified = fs::last_write_time(path, entry_ec);
        if (entry_ec || modified > scan_start) continue;
        const auto age = std::chrono::floor<std::chrono::seconds>(scan_start - modified).count();
        if (age < kMinAgeSecs || age > kMaxAgeSecs) continue;
        if (!newest || modified > newest_time) {
            newest = path;
            newest_time = modified;
        }
    }
    return newest;
}

// Posts the replay's bytes; an empty text on success, else the failure's message.
std::string post_replay(const std::string& key, std::string bytes) {
    // No time-out of its own: the client's default bounds the request.
    const HttpResult result =
        http_client().send(service_post(stats_base_url(), std::string(kIngestPath) + key,
                                        "application/octet-stream", std::move(bytes)));
    if (!result.ok()) return friendly_network_error(result.error);
    if (!is_success_status(result.response->status))
        return "HTTP " + std::to_string(result.response->status);
    return "";
}

// --- Chat and builds uploads ------------------------------------------------------------------

constexpr auto kReaderTimeout = std::chrono::seconds(90);
// A reader's answer describes a whole battle: the largest answer the service sends.
constexpr std::size_t kReplayReaderAnswerBytes = std::size_t{16} << 20;
constexpr std::string_view kSharingOffText =
    "Replay not uploaded: battle-data sharing is off (Settings \u2192 Data sharing).";

// "ready" is true even on failure: the window asks again while it is not, and would repeat a
// request that has already failed.
json reader_error(std::string_view answer_key, std::string_view text) {
    return {{"ready", true}, {std::string(answer_key), json::array()}, {"error", text}};
}

// The whole replay, or the error text of the answer.
std::pair<std::optional<std::string>, std::string> read_reader_replay(const std::string& file) {
    const std::optional<fs::path> folder = configured_replays_path();
    if (!folder) return {std::nullopt, "No replays folder configured"};
    // Checked before the join below, because joining an absolute path would replace the folder
    // instead of extending it.
    if (!is_plain_replay_name(file)) return {std::nullopt, std::string(kReplayUnusableText)};
    const fs::path path = *folder / file;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return {std::nullopt, ec.message()};
    if (size < 1 || size > kMaxReaderReplayBytes)
        return {std::nullopt, std::string(kReplayUnusableText)};
    // The cap is given again because the file may have grown since its size was taken. It may also
    // have vanished or been emptied, which the cases below and the last test answer.
    FileRead read = read_file_capped(path, kMaxReaderReplayBytes);
    switch (read.state) {
        case FileReadState::Read:
            break;
        case FileReadState::Missing:
            return {std::nullopt, std::error_code(ENOENT, std::generic_category()).message()};
        case FileReadState::Unreadable:
            return {std::nullopt, read.problem};
        case FileReadState::TooLarge:
            return {std::nullopt, std::string(kReplayUnusableText)};
    }
    if (read.bytes.empty()) return {std::nullopt, std::string(kReplayUnusableText)};
    return {std::move(read.bytes), ""};
}

}  // namespace

// --- Finished-replay upload -------------------------------------------------------------------

ReplayUploadClocks system_replay_upload_clocks() {
    // The wall clock is the file system's own, so its time can be subtracted from a file's last
    // change; steady_clock counts from an unrelated start.
    return {[] { return std::chrono::steady_clock::now(); },
            [] { return fs::file_time_type::clock::now(); }};
}

// The last dot decides and case counts: "a.b.wowsreplay" passes, while "a.wowsreplay.tmp",
// "a.WOWSREPLAY" and ".wowsreplay" do not.
bool is_ingest_replay_name(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return file_name.substr(dot + 1) == "wowsreplay";
}

void run_replay_upload(ReplayUploadState& state, const fs::path& folder,
                       const ReplayUploadClocks& clocks) {
    // Comes before the scan time is set, so calls made while sharing is off do not use up the
    // minute.
    if (!share_battle_data_enabled()) return;
    {
        std::lock_guard guard(state.lock);
        const auto now = clocks.monotonic();
        if (state.last_scan && (now < *state.last_scan || now - *state.last_scan < kScanInterval))
            return;
        // Set before the scan, whatever that finds: after a scan at 0 s a call at 59 s returns at
        // once and one at 60 s scans again.
        state.last_scan = now;
    }
    const std::optional<fs::path> replay = newest_candidate(folder, clocks.wall());
    if (!replay) return;
    // Read once: the key and the body come from the same bytes. An unreadable file leaves no
    // trace and is tried again at the next scan.
    FileRead read = read_file_capped(*replay, kMaxIngestReplayBytes);
    if (!read.ok()) return;
    // The key depends on the content alone, so a renamed or copied replay counts as the same one.
    const std::string key = fnv1a64_hex(fnv1a64(read.bytes));
    {
        std::lock_guard guard(state.lock);
        // Only the newest candidate is considered: if it was tried before, this scan sends nothing
        // and does not turn to an older file.
        if (state.handled_keys.contains(key)) return;
    }
    const std::string failure = post_replay(key, std::move(read.bytes));
    {
        std::lock_guard guard(state.lock);
        state.handled_keys.insert(key);
    }
    if (failure.empty())
        log_error("replay_upload", "uploaded a finished replay to the Monitor replay-ingest API");
    else
        log_error("replay_upload",
                  "replay upload skipped/failed (won't retry this replay): " + failure);
}

void upload_finished_replay(const fs::path& folder) {
    // One state for the whole process: it must outlast the call, or the once-a-minute rule and the
    // tried keys would be forgotten.
    static ReplayUploadState state;
    run_replay_upload(state, folder, system_replay_upload_clocks());
}

// --- Chat and builds uploads ------------------------------------------------------------------

json upload_replay_for(const std::string& file, std::string_view endpoint_path,
                       std::string_view answer_key) {
    // The replay names every player of the battle and holds its chat: it leaves the machine only
    // with the user's consent, read now, not when the program started.
    if (!share_battle_data_enabled()) return reader_error(answer_key, kSharingOffText);
    auto [bytes, problem] = read_reader_replay(file);
    if (!bytes) return reader_error(answer_key, problem);
    const std::string base(without_trailing_slashes(stats_base_url().base_url));
    if (base.empty()) return reader_error(answer_key, "No server configured");

    // No Authorization: the readers are public.
    const HttpRequest request{base + std::string(endpoint_path),
                              "POST",
                              {{"Content-Type", "application/octet-stream"}},
                              std::move(*bytes)};
    const HttpResult result =
        http_client().send(request, SendOptions{kReaderTimeout, kReplayReaderAnswerBytes});
    if (!result.ok()) {
        // Without cut_short no answer came at all, which is a network error. With it, a bad status
        // outranks the trouble with the body: a 500 whose body broke off is reported as the
        // server's error.
        if (!result.cut_short)
            return reader_error(answer_key, friendly_network_error(result.error));
        // The answer came but its body could not be read.
        if (!is_success_status(result.cut_short->status))
            return reader_error(answer_key, server_error_text(result.cut_short->status));
        return reader_error(answer_key, result.error);
    }
    if (!is_success_status(result.response->status))
        return reader_error(answer_key, server_error_text(result.response->status));
    JsonParse parse = parse_json_guarded(result.response->body);
    if (!parse) {
        const std::string why = parse.failure == JsonParseFailure::TooDeep
                                    ? std::string("nested too deeply")
                                    : parse.message;
        return reader_error(answer_key, "Bad response: " + why);
    }
    // Stays [] when the answer is not an object or lacks the member. A member that is there is
    // passed on unchanged, whatever its type.
    json member = json::array();
    if (parse.value->is_object()) {
        if (auto found = parse.value->find(std::string(answer_key)); found != parse.value->end())
            member = std::move(*found);
    }
    return {{"ready", true}, {std::string(answer_key), std::move(member)}};
}

json fetch_replay_chat(const std::string& file) {
    return upload_replay_for(file, "/api/minimap/chat", "chat");
}

json fetch_replay_builds(const std::string& file) {
    return upload_replay_for(file, "/api/minimap/builds", "builds");
}

}  // namespace tidebell
