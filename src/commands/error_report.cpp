/*
 * Builds reports of crashes and named failures and hands them to a sender on a separate thread. A
 * report passes the consent and address gate first, then the limiter, both on the calling thread;
 * the new thread takes the secrets from the settings snapshot, masks and shortens the message and
 * backtrace, and writes the JSON. The process-wide reporter sits behind an atomic pointer that
 * init_error_reporting fills; until then report_panic and send_critical_report drop what they are
 * given.
 */
#include "commands/error_report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>

#include "commands/state_pass.hpp"
#include "commands/stats_endpoint.hpp"
#include "core/crash_log.hpp"
#include "core/json.hpp"
#include "core/text_util.hpp"
#include "monitor/battle_monitor.hpp"

namespace tidebell {

using json = nlohmann::json;

namespace {

// The secret-bearing values that reach texts as "<marker><value>", masked whatever the value.
constexpr std::string_view kValueMarkers[] = {"access_token=", "bearer "};

// Decides where a masked value stops. The set includes '[', the first character of "[redacted]",
// so a value already masked as a listed secret counts as empty and is not masked a second time.
bool ends_value(char c) {
    return is_ascii_space(c) ||
           std::string_view("&#\"',;()<>[]{}").find(c) != std::string_view::npos;
}

// The needle must not be empty: an empty one is found at each position and the text would grow
// without end. redact_secrets keeps to this by skipping short secrets.
void replace_all(std::string& text, std::string_view needle, std::string_view with) {
    std::size_t at = 0;
    while ((at = text.find(needle, at)) != std::string::npos) {
        text.replace(at, needle.size(), with);
        at += with.size();
    }
}

// Masks the value that follows each marker (ASCII case ignored) up to a delimiter.
void redact_marked_values(std::string& text) {
    // Markers are looked up in the lowered copy while the cuts are made in the original, so both
    // must have the same byte offsets. For "Bearer abc, x" the marker is at 0, the value runs from
    // 7 to 10 and the result is "Bearer [redacted], x".
    const std::string lower = ascii_lower(text);
    std::string out;
    std::size_t copied = 0;
    std::size_t scan = 0;
    while (true) {
        std::size_t best = std::string::npos;
        std::size_t marker_size = 0;
        for (std::string_view marker : kValueMarkers) {
            std::size_t at = lower.find(marker, scan);
            if (at < best) {
                best = at;
                marker_size = marker.size();
            }
        }
        if (best == std::string::npos) break;
        std::size_t value = best + marker_size;
        std::size_t end = value;
        while (end < text.size() && !ends_value(text[end]))
            ++end;
        if (end > value) {
            out.append(text, copied, value - copied);
            out += kRedacted;
            copied = end;
        }
        scan = std::max(end, value);
    }
    // Markers are not empty, so the first masked value ends beyond 0, and 0 here means that
    // nothing was masked.
    if (copied == 0) return;
    out.append(text, copied, std::string::npos);
    text = std::move(out);
}

bool blank(std::string_view text) {
    return trim_unicode(text).empty();
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point when) {
    auto secs = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
    return secs < 0 ? 0 : secs;
}

}  // namespace

// --- Records ----------------------------------------------------------------------------------

std::string report_os_text() {
#if defined(__x86_64__)
    return "linux x86_64";
#elif defined(__aarch64__)
    return "linux aarch64";
#elif defined(__i386__)
    return "linux x86";
#else
    return "linux unknown";
#endif
}

// The signature leaves out the text and the thread, so panics at one location count as the same
// report for the limiter even when their messages differ.
ErrorReport panic_report(std::string_view location, std::string_view text, std::string_view thread,
                         std::string backtrace, std::optional<std::string> game) {
    return ErrorReport{"panic", fmt::format("panic|{}", location),
                       fmt::format("thread '{}' panicked at {}: {}", thread, location, text),
                       std::move(backtrace), std::move(game)};
}

ErrorReport critical_report(std::string_view kind, std::string_view message,
                            std::optional<std::string> game) {
    return ErrorReport{std::string(kind),
                       fmt::format("critical|{}", kind),
                       std::string(message),
                       {},
                       std::move(game)};
}

std::optional<std::string> report_game_version(const std::optional<GameVersion>& version) {
    if (!version) return std::nullopt;
    const GameVersion& v = *version;
    if (v[2] == 0) return fmt::format("{}.{}", v[0], v[1]);
    return fmt::format("{}.{}.{}", v[0], v[1], v[2]);
}

bool report_gate(const ErrorReportContext& context, bool consent) {
    if (!consent) return false;
    std::string_view url = trim_unicode(context.base_url);
    return url.starts_with("https://") || url.starts_with("http://");
}

// --- Limiter ----------------------------------------------------------------------------------

bool ReportLimiter::admit(const std::string& signature, std::int64_t now) {
    auto age = [now](std::int64_t then) { return then > now ? 0 : now - then; };
    std::lock_guard lock(mutex_);
    // Old entries go first, so the two checks below see just what still counts. An entry exactly
    // 600 seconds old is dropped: a signature admitted at 1000 is refused at 1599 and can be
    // admitted again at 1600.
    while (!send_times_.empty() && age(send_times_.front()) >= kReportRateWindow) {
        send_times_.pop_front();
    }
    std::erase_if(last_sent_,
                  [&](const auto& entry) { return age(entry.second) >= kReportSignatureInterval; });
    // A refusal returns before anything is recorded, so repeated attempts neither extend a
    // signature's wait nor use up one of the 8 places.
    if (last_sent_.contains(signature)) return false;
    if (send_times_.size() >= kReportRateLimit) return false;
    last_sent_[signature] = now;
    send_times_.push_back(now);
    return true;
}

// --- Body -------------------------------------------------------------------------------------

std::vector<std::string> report_secrets(const SettingsSnapshot& snapshot) {
    std::vector<std::string> secrets;
    for (const std::string& secret : snapshot.secrets) {
        // The length is measured after trimming and the trimmed form is what gets masked, so a
        // secret stored with a trailing line break still matches text that holds it without one.
        std::string_view trimmed = trim_unicode(secret);
        if (trimmed.size() < 8) continue;
        if (std::find(secrets.begin(), secrets.end(), trimmed) != secrets.end()) continue;
        secrets.emplace_back(trimmed);
    }
    std::stable_sort(
        secrets.begin(), secrets.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return secrets;
}

std::string redact_secrets(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out(text);
    for (const std::string& secret : secrets) {
        if (secret.size() <= 5) continue;
        replace_all(out, secret, kRedacted);
    }
    // Runs after the listed secrets to catch tokens the settings do not hold.
    redact_marked_values(out);
    return out;
}

std::string truncate_report_text(std::string_view text) {
    // Counts characters as the starts of UTF-8 sequences: the text is valid UTF-8 here.
    std::size_t chars = 0;
    std::size_t cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is C3 A9 and
        // counts once, at C3.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Remembers where the 1,500th character starts. The cut is used only if a 1,501st turns
        // up, so a text of exactly 1,500 characters comes back whole.
        if (chars == kReportTextLimit - 1) cut = i;
        if (++chars > kReportTextLimit) return std::string(text.substr(0, cut)) + "\u2026";
    }
    return std::string(text);
}

std::string report_timestamp(const std::tm& local, std::uint32_t nanoseconds) {
    std::string fraction;
    // Picks the shortest of the three widths that loses nothing: 250,000,000 gives ".250",
    // 250,500,000 gives ".250500" and 1 gives ".000000001".
    if (nanoseconds % 1'000'000 == 0 && nanoseconds != 0) {
        fraction = fmt::format(".{:03}", nanoseconds / 1'000'000);
    } else if (nanoseconds % 1'000 == 0 && nanoseconds != 0) {
        fraction = fmt::format(".{:06}", nanoseconds / 1'000);
    } else if (nanoseconds != 0) {
        fraction = fmt::format(".{:09}", nanoseconds);
    }
    long offset = local.tm_gmtoff;
    char sign = offset < 0 ? '-' : '+';
    // The sign is split off first because / and % would carry it into both numbers: -12600 seconds
    // becomes '-' and 12600, written as "-03:30".
    long magnitude = offset < 0 ? -offset : offset;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}{:02}:{:02}", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       fraction, sign, magnitude / 3600, magnitude % 3600 / 60);
}

std::string report_timestamp(std::chrono::system_clock::time_point when) {
    auto since = when.time_since_epoch();
    // Rounding down keeps the remainder between 0 and 999,999,999 even before 1970: -0.25 s gives
    // second -1 and 750,000,000 ns. Truncation would leave a negative remainder, which the
    // unsigned conversion below would turn into a huge number.
    auto secs = std::chrono::floor<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
    std::time_t seconds = static_cast<std::time_t>(secs.count());
    std::tm local{};
    localtime_r(&seconds, &local);
    return report_timestamp(local, static_cast<std::uint32_t>(nanos));
}

std::string error_report_body(const ErrorReport& report, const ErrorReportContext& context,
                              const std::vector<std::string>& secrets, std::string_view ts) {
    // Masked on the raw bytes (a secret from the environment need not be valid text), then made
    // valid UTF-8 so the body can always be written, then limited by characters.
    auto limited = [&](std::string_view text) {
        // Masking comes before the limit because a secret cut in two by the limit would no longer
        // match, and its first part would stay readable.
        return truncate_report_text(utf8_lossy(redact_secrets(text, secrets)));
    };
    json body = json::object();
    body["agent"] = blank(context.agent) ? std::string("unknown") : utf8_lossy(context.agent);
    if (!blank(report.backtrace)) body["backtrace"] = limited(report.backtrace);
    if (report.game && !blank(*report.game)) body["game"] = utf8_lossy(*report.game);
    body["kind"] = utf8_lossy(report.kind);
    body["message"] = limited(report.message);
    body["os"] = blank(context.os) ? std::string("unknown") : utf8_lossy(context.os);
    body["signature"] = utf8_lossy(report.signature);
    body["ts"] = std::string(ts);
    return compact_json(body);
}

// --- The reporter -----------------------------------------------------------------------------

void error_report_thread(ErrorReporter& reporter, ErrorReport report) {
    const auto now = reporter.clock();
    if (!reporter.limiter.admit(report.signature, unix_seconds(now))) return;

    std::string url = service_url(trim_unicode(reporter.context.base_url), kErrorReportPath);
    std::string key(trim_unicode(reporter.context.api_key));
    ReportSender send = reporter.send ? reporter.send : ReportSender(send_error_report);
    // Already counted: a thread that cannot be started loses the report silently.
    reporter.start_thread(
        std::string(kErrorReportThread),
        [report = std::move(report), context = reporter.context, clock = reporter.clock,
         url = std::move(url), key = std::move(key), send = std::move(send)] {
            // The captures are copies, so the thread does not touch the reporter. The timestamp is
            // taken here too, which makes it the time of writing the report, not of the failure.
            const auto secrets = report_secrets(*settings_snapshot());
            const std::string body =
                error_report_body(report, context, secrets, report_timestamp(clock()));
            // The answer, and any failure, is not looked at.
            send(url, key, body);
        });
}

void queue_panic_report(ErrorReporter& reporter, std::string_view location, std::string_view text,
                        std::string_view thread, std::string backtrace) {
    // The gate stands before the limiter, so a report without consent uses up none of the 8 places
    // and does not block its signature later.
    if (!report_gate(reporter.context, settings_snapshot()->consent)) return;
    error_report_thread(reporter, panic_report(location, text, thread, std::move(backtrace),
                                               report_game_version(detected_game_version())));
}

void queue_critical_report(ErrorReporter& reporter, std::string_view kind,
                           std::string_view message) {
    if (!report_gate(reporter.context, settings_snapshot()->consent)) return;
    error_report_thread(
        reporter, critical_report(kind, message, report_game_version(detected_game_version())));
}

// --- The process-wide reporter ----------------------------------------------------------------

namespace {

// Written once, then read from any thread without a lock.
std::atomic<ErrorReporter*> g_reporter{nullptr};

}  // namespace

void init_error_reporting(std::string_view version) {
    if (g_reporter.load() != nullptr) return;
    // Done before the reporter is published, since each report reads consent and secrets from the
    // snapshot.
    refresh_settings_snapshot();
    StatsEndpoint endpoint = stats_base_url();
    auto reporter = std::make_unique<ErrorReporter>();
    reporter->context =
        ErrorReportContext{std::move(endpoint.base_url), std::move(endpoint.api_key),
                           std::string(trim_unicode(version)), report_os_text()};
    // If two threads get this far, one exchange succeeds and the other thread's reporter is freed
    // by its unique_ptr.
    ErrorReporter* expected = nullptr;
    // Kept for the process's life: report threads may still use it while the process ends.
    if (g_reporter.compare_exchange_strong(expected, reporter.get())) reporter.release();
    set_critical_report_sender(send_critical_report);
}

void report_panic(std::string_view location, std::string_view text, std::string_view thread,
                  std::string backtrace) {
    if (ErrorReporter* reporter = g_reporter.load())
        queue_panic_report(*reporter, location, text, thread, std::move(backtrace));
}

void send_critical_report(std::string_view kind, std::string_view message) {
    if (ErrorReporter* reporter = g_reporter.load())
        queue_critical_report(*reporter, kind, message);
}

}  // namespace tidebell
