/*
 * Runs two kinds of upload on background threads, a replay for the website's renderer and a battle
 * report for publication, and reports their progress in toasts. Both follow one pattern: the start
 * function raises a counter, shows a toast and starts a thread; the thread uploads under a guard,
 * gets back an address or a failure's text, opens the address and lowers the counter last. If the
 * thread does not start, the start function lowers the counter instead. The threads refer to the
 * ApiState, which must therefore outlive them.
 */
#include "commands/report_sharing.hpp"

#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "commands/core_commands.hpp"
#include "commands/replay_upload.hpp"
#include "commands/stats_endpoint.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/text_util.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/replay_reports.hpp"
#include "net/http.hpp"
#include "net/http_client.hpp"
#include "net/query_string.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"
#include "share/battle_report.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// What one upload came to: the link or page to open, or the failure's text.
struct Failed {
    // A type of its own around the text, so that std::get_if can tell a failure from a link, which
    // is a string as well.
    std::string text;
};
using UploadOutcome = std::variant<std::string, Failed>;

std::string status_error(long status) {
    return "server error (HTTP " + std::to_string(status) + ")";
}

// The failure of a request that did not bring a whole answer back.
std::string transport_error(const HttpResult& result) {
    // The status outranks the body: a 502 whose body broke off is reported as a server error, a
    // 200 whose body broke off with the client's own text. Without cut_short no answer came, and
    // the error is worded as a network failure.
    if (result.cut_short && !is_success_status(result.cut_short->status))
        return status_error(result.cut_short->status);
    if (result.cut_short) return result.error;  // the answer came, its body could not be read
    return friendly_network_error(result.error);
}

// The answer's body as JSON, or the parser's text.
std::variant<json, Failed> answer_json(const std::string& body) {
    JsonParse parse = parse_json_guarded(body);
    // An empty parser message is taken to mean that the text was nested too deeply.
    if (!parse)
        return Failed{parse.message.empty() ? std::string("nested too deeply") : parse.message};
    return std::move(*parse.value);
}

// A multipart form with one file part "replay".
struct MultipartBody {
    std::string content_type;
    std::string body;
};

// The file name as a quoted form value: quotes and line breaks are percent-encoded, as
// browsers send them, so the name can never end its header line.
std::string quoted_file_name(std::string_view name) {
    // For example, a"b.wowsreplay becomes a%22b.wowsreplay. Every other character is copied as it
    // is, a percent sign included.
    std::string out;
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

MultipartBody replay_form(std::string_view file_name, const std::string& bytes) {
    std::random_device random;
    std::string boundary;
    // A reader of the form ends the file at the first boundary it meets, so a boundary that occurs
    // in the replay would cut it short; a new one is drawn until none does. With 32-bit numbers it
    // has at most 18 + 10 + 10 = 38 characters, within the 70 that multipart allows.
    do {
        boundary = "----TidebellReplay" + std::to_string(random()) + std::to_string(random());
    } while (bytes.find(boundary) != std::string::npos);
    MultipartBody form;
    // The header names the boundary bare; in the body each use has two more dashes in front. Both
    // must come from the same text, or the server finds no part.
    form.content_type = "multipart/form-data; boundary=" + boundary;
    form.body.reserve(bytes.size() + 256);
    form.body += "--" + boundary + "\r\n";
    form.body += "Content-Disposition: form-data; name=\"replay\"; filename=\"" +
                 quoted_file_name(file_name) + "\"\r\n";
    form.body += "Content-Type: application/octet-stream\r\n\r\n";
    form.body += bytes;
    // The line break before the boundary belongs to the boundary, not to the file, so the replay
    // arrives byte for byte. The two dashes after it mark the end of the form.
    form.body += "\r\n--" + boundary + "--\r\n";
    return form;
}

// The replay's bytes, or why it cannot be sent. The name must be a plain replay name and the
// file at most the readers' cap: the body is held in memory.
std::variant<std::string, Failed> read_render_replay(const fs::path& folder,
                                                     const std::string& file) {
    if (!is_plain_replay_name(file)) return Failed{std::string(kReplayUnusableText)};
    const fs::path path = folder / file;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return Failed{ec.message()};
    if (size < 1 || size > kMaxReaderReplayBytes) return Failed{std::string(kReplayUnusableText)};
    // The size test above spares reading a file that is empty or too large; the cap and the cases
    // here cover one that changed between the test and the read.
    FileRead read = read_file_capped(path, kMaxReaderReplayBytes);
    switch (read.state) {
        case FileReadState::Read:
            break;
        case FileReadState::Missing:
            return Failed{std::error_code(ENOENT, std::generic_category()).message()};
        case FileReadState::Unreadable:
            return Failed{read.problem};
        case FileReadState::TooLarge:
            return Failed{std::string(kReplayUnusableText)};
    }
    if (read.bytes.empty()) return Failed{std::string(kReplayUnusableText)};
    return std::move(read.bytes);
}

// The upload of one replay; success is the progress page's address.
UploadOutcome site_render_upload(const std::string& file) {
    // The replay names every player of the battle: it leaves the machine only with the user's
    // consent, read now, before the file is.
    if (!share_battle_data_enabled()) return Failed{std::string(kSharingOffError)};
    const std::optional<fs::path> folder = configured_replays_path();
    if (!folder) return Failed{"No replays folder configured"};
    // The server address is settled before the file is read, so a missing one costs no read.
    // Trailing slashes go because the paths appended to it begin with one.
    const std::string base(without_trailing_slashes(stats_base_url().base_url));
    if (base.empty()) return Failed{"No server configured"};
    auto bytes = read_render_replay(*folder, file);
    if (auto* failed = std::get_if<Failed>(&bytes)) return *failed;

    MultipartBody form = replay_form(file, std::get<std::string>(bytes));
    // No API key: the renderer is public.
    const HttpRequest request{base + "/api/minimap/render",
                              "POST",
                              {{"Content-Type", std::move(form.content_type)}},
                              std::move(form.body)};
    const HttpResult result = http_client().send(
        request, SendOptions{std::chrono::milliseconds(kSiteRenderTimeout), kDefaultAnswerBytes});
    if (!result.ok()) return Failed{transport_error(result)};
    if (!is_success_status(result.response->status))
        return Failed{status_error(result.response->status)};
    auto answer = answer_json(result.response->body);
    if (auto* failed = std::get_if<Failed>(&answer)) return *failed;
    const json& object = std::get<json>(answer);
    const json* job = nullptr;
    // An answer that is not an object, or whose jobId is missing or not a string, leaves job null
    // and counts as a failure even though the upload itself was accepted.
    if (object.is_object())
        if (auto it = object.find("jobId"); it != object.end() && it->is_string()) job = &*it;
    if (job == nullptr) return Failed{"no jobId in response"};
    return base + "/minimap-render?job=" + encode_query_component(job->get<std::string>());
}

// The publication of one document; success is the page's link.
UploadOutcome report_upload(const json& document) {
    const StatsEndpoint endpoint = stats_base_url();
    const std::string base(without_trailing_slashes(endpoint.base_url));
    if (base.empty()) return Failed{"No server configured"};
    std::string body = compact_json(document);
    // Measured on the compact text that would be sent, so a report over the limit fails here
    // without a request.
    if (body.size() > kMaxReportBytes) return Failed{"report too large"};

    const HttpRequest request =
        service_post(StatsEndpoint{base, endpoint.api_key}, "/api/monitor/battle-report",
                     "application/json", std::move(body));
    const HttpResult result = http_client().send(
        request,
        SendOptions{std::chrono::milliseconds(kReportPublishTimeout), kDefaultAnswerBytes});
    if (!result.ok()) {
        // Status 429 has a text of its own and can arrive with or without a readable body, so it
        // is tested both here and below.
        if (result.cut_short && result.cut_short->status == 429)
            return Failed{"rate limited \u2014 try again in a minute"};
        return Failed{transport_error(result)};
    }
    const long status = result.response->status;
    if (status == 429) return Failed{"rate limited \u2014 try again in a minute"};
    if (!is_success_status(status)) return Failed{status_error(status)};
    auto answer = answer_json(result.response->body);
    if (auto* failed = std::get_if<Failed>(&answer)) return *failed;
    std::optional<std::string> link = share_link_from_answer(std::get<json>(answer), base);
    if (!link) return Failed{"no share link in response"};
    return std::move(*link);
}

bool is_web_link(const std::string& text) {
    const auto scheme = url_scheme(text);
    if (!scheme || (*scheme != "http" && *scheme != "https")) return false;
    const auto host = url_host(text);
    return host && !host->empty();
}

// The value must be a JSON object. A missing member, one that is not a string and one of blanks
// all come back as empty text, so callers need a single test.
std::string trimmed_text(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return std::string(trim_unicode(it->get_ref<const std::string&>()));
}

}  // namespace

// --- Site render ------------------------------------------------------------------------------

void start_site_render(ApiState& api, const std::string& file, const ThreadStarter& start) {
    if (file.empty() || sharing_demo_mode(api)) return;
    // Raised before the thread exists, so the thread's own decrease cannot come first. It only
    // counts: unlike a report, a second render may start while one is running.
    api.site_renders_running.fetch_add(1);
    push_toast(api.toasts, ToastKind::Started, "Uploading replay to the website renderer\u2026",
               kToastLifetime);
    const ThreadStart started = start("site-render", [&api, file] { run_site_render(api, file); });
    if (!started) {
        push_toast(api.toasts, ToastKind::Failure,
                   "Render failed: couldn't start upload thread: " + started.error, kToastLifetime);
        api.site_renders_running.fetch_sub(1);
    }
}

void run_site_render(ApiState& api, const std::string& file) {
    std::optional<UploadOutcome> outcome;
    // The guard turns an unexpected failure into a value, so control still reaches the toast and
    // the decrease at the end.
    const std::optional<std::string> panic =
        run_guarded([&] { outcome = site_render_upload(file); });
    if (panic || !outcome) {
        push_toast(api.toasts, ToastKind::Failure, "Render failed: internal error.",
                   kToastLifetime);
    } else if (const auto* page = std::get_if<std::string>(&*outcome)) {
        // The upload counts as done from here, whatever the browser does.
        open_url(*page);
        push_toast(api.toasts, ToastKind::Success, std::string(kSiteRenderStartedText),
                   kToastLifetime);
    } else {
        const std::string& text = std::get<Failed>(*outcome).text;
        std::cerr << "[render] upload failed: " << text << '\n';
        push_toast(api.toasts, ToastKind::Failure, "Render failed: " + text, kToastLifetime);
    }
    api.site_renders_running.fetch_sub(1);
}

// --- Battle report publishing -----------------------------------------------------------------

void publish_battle_report(ApiState& api, json document, const ThreadStarter& start) {
    if (sharing_demo_mode(api)) return;
    // The counter doubles as a gate for one publication at a time. The first caller gets 0 back
    // and goes on; a second gets 1, takes its own increase back and leaves without a toast.
    if (api.report_publishes_running.fetch_add(1) != 0) {
        api.report_publishes_running.fetch_sub(1);
        return;
    }
    push_toast(api.toasts, ToastKind::Started, "Publishing battle report\u2026", kToastLifetime);
    const ThreadStart started = start("report-publish", [&api, document = std::move(document)] {
        publish_report_thread_main(api, document);
    });
    if (!started) {
        push_toast(api.toasts, ToastKind::Failure,
                   "Share failed: couldn't start upload thread: " + started.error, kToastLifetime);
        // Without this the counter would stay above 0 and the gate would turn away every later
        // publication.
        api.report_publishes_running.fetch_sub(1);
    }
}

void publish_report_thread_main(ApiState& api, const json& document) {
    share_report_link(api, document);
}

void share_report_link(ApiState& api, const json& document) {
    std::optional<UploadOutcome> outcome;
    const std::optional<std::string> panic =
        run_guarded([&] { outcome = report_upload(document); });
    if (panic || !outcome) {
        push_toast(api.toasts, ToastKind::Failure, "Share failed: internal error.", kToastLifetime);
    } else if (auto* link = std::get_if<std::string>(&*outcome)) {
        // Opened before it is moved into the pending link, since the text is not to be relied on
        // after the move. No success toast is pushed here: the link waits in pending_share_link,
        // where a later one replaces it.
        open_url(*link);
        std::lock_guard lock(api.pending_share_link_lock);
        api.pending_share_link = std::move(*link);
    } else {
        const std::string& text = std::get<Failed>(*outcome).text;
        std::cerr << "[share] battle report failed: " << text << '\n';
        push_toast(api.toasts, ToastKind::Failure, "Share failed: " + text, kToastLifetime);
    }
    // Comes after the link is stored and its lock released, so whoever sees the count fall can
    // already find the link.
    api.report_publishes_running.fetch_sub(1);
}

std::optional<std::string> share_link_from_answer(const json& answer, std::string_view base_url) {
    if (!answer.is_object()) return std::nullopt;
    // Only a web address is opened and copied; anything else counts as absent.
    std::string url = trimmed_text(answer, "url");
    // An address in the answer wins over the id, but one that is not a web link is passed over and
    // the id gets its turn.
    if (!url.empty() && is_web_link(url)) return url;
    // With no usable address, the id " ab1 " and a base ending in a slash, the blanks and the
    // slash go and the link is the base followed by /battle/ab1.
    const std::string id = trimmed_text(answer, "id");
    if (!id.empty())
        return std::string(without_trailing_slashes(base_url)) + "/battle/" +
               encode_path_segment(id);
    return std::nullopt;
}

// --- Demonstration toasts ---------------------------------------------------------------------

void demo_toast_round(ApiState& api, const std::function<void(std::chrono::milliseconds)>& sleep) {
    // The pause is handed in, so a caller can run one round without really waiting 3 s.
    push_toast(api.toasts, ToastKind::Success, std::string(kSiteRenderStartedText), kToastLifetime);
    sleep(std::chrono::seconds(3));
}

// Does not return on its own, so it needs a thread to itself.
void demo_toast_loop(ApiState& api) {
    const auto sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    while (true)
        demo_toast_round(api, sleep);
}

// --- Window entry points ----------------------------------------------------------------------

std::string_view stats_site_name() {
    return kStatsSiteName;
}

bool sharing_demo_mode(const ApiState& api) {
    // Without a monitor the program counts as not in demo mode, and uploads go ahead.
    return api.monitor != nullptr && api.monitor->demo.load();
}

std::optional<json> battle_report_document(const json& report, const json& ratings,
                                           const json& auth_status) {
    return build_battle_report_payload(report, ratings, auth_status);
}

void share_battle_report(ApiState& api, const json& report, const json& ratings,
                         const ThreadStarter& start) {
    const json auth_status = get_wg_auth_status(api);
    // When the report yields no document nothing starts and no toast appears. Demo mode is tested
    // only later, in publish_battle_report.
    if (std::optional<json> document = build_battle_report_payload(report, ratings, auth_status))
        publish_battle_report(api, std::move(*document), start);
}

void start_share_card(ShareCard card) {
    spawn_share_card_render(std::move(card));
}

bool share_card_rendering() {
    return share_card_busy().load();
}

std::optional<ShareCardOutcome> take_share_card_outcome() {
    return take_share_card_result();
}

}  // namespace tidebell
