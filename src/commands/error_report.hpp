// Error reports: short JSON documents about the program's own failures, sent with the user's
// consent to the statistics service ("/api/monitor/crash-report"). Reports are de-duplicated by
// signature and rate-limited, and every secret is masked before a report leaves the machine.
//
// Sections: records · limiter · body · the reporter · the process-wide reporter.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"
#include "monitor/arena_info.hpp"
#include "settings/settings.hpp"

namespace tidebell {

// --- Records ----------------------------------------------------------------------------------

struct ErrorReport {
    std::string kind;       // "panic", or the kind word of report_critical
    std::string signature;  // "panic|<location>" or "critical|<kind>": the de-duplication key
    std::string message;
    std::string backtrace;            // empty for report_critical
    std::optional<std::string> game;  // the detected game version, when one is known
};

// Fixed for the run at start-up. Consent and secrets are not here: they are read from the
// settings snapshot for each report, so a change applies to the next report.
struct ErrorReportContext {
    std::string base_url;
    std::string api_key;  // secret
    std::string agent;    // the program's version, trimmed
    std::string os;       // "linux " + the processor architecture
};

inline constexpr std::string_view kErrorReportPath = "/api/monitor/crash-report";
inline constexpr std::string_view kErrorReportThread = "tidebell-error-report";
inline constexpr std::string_view kRedacted = "[redacted]";
inline constexpr std::size_t kReportTextLimit = 1500;  // characters

// "linux " and the architecture this program was built for.
std::string report_os_text();

// "panic|…" report: the message "thread '<thread>' panicked at <location>: <text>".
ErrorReport panic_report(std::string_view location, std::string_view text, std::string_view thread,
                         std::string backtrace, std::optional<std::string> game);
// "critical|<kind>" report with the caller's message and no backtrace.
ErrorReport critical_report(std::string_view kind, std::string_view message,
                            std::optional<std::string> game);
// "major.minor", and ".patch" when the patch is not 0 (the build number is not used).
std::optional<std::string> report_game_version(const std::optional<GameVersion>& version);

// The gate every report passes first: consent, and a base URL that begins with "https://" or
// "http://" (lower case) once trimmed.
bool report_gate(const ErrorReportContext& context, bool consent);

// --- Limiter ----------------------------------------------------------------------------------

inline constexpr std::int64_t kReportSignatureInterval = 600;  // seconds
inline constexpr std::int64_t kReportRateWindow = 600;         // seconds
inline constexpr std::size_t kReportRateLimit = 8;             // reports per window

// The same signature at most once in 600 s, and at most 8 reports in any 600 s. Kept in memory
// only. One lock guards the whole record, held only for the bookkeeping.
class ReportLimiter {
  public:
    // Counts the report and answers true when it may be sent at `now` (Unix seconds). A time
    // later than `now` (a clock gone back) counts as 0 seconds old.
    bool admit(const std::string& signature, std::int64_t now);

  private:
    std::mutex mutex_;
    std::deque<std::int64_t> send_times_;  // oldest first
    std::map<std::string, std::int64_t> last_sent_;
};

// --- Body -------------------------------------------------------------------------------------

// The secrets of a snapshot as masking takes them: each at least 8 bytes, no repeats, longest
// first (so a secret inside a longer one never leaves the rest of the longer one in clear).
std::vector<std::string> report_secrets(const SettingsSnapshot& snapshot);

// Every occurrence of each secret longer than 5 bytes becomes "[redacted]", in list order; then
// the value after any "access_token=" and any "Bearer " (either in any case).
std::string redact_secrets(std::string_view text, const std::vector<std::string>& secrets);

// At most 1,500 characters: a longer text keeps its first 1,499 and ends in "…".
std::string truncate_report_text(std::string_view text);

// RFC 3339 local time with its offset ("+hh:mm", never "Z"); a fraction of 3, 6 or 9 digits
// only when the second has one.
std::string report_timestamp(const std::tm& local, std::uint32_t nanoseconds);
std::string report_timestamp(std::chrono::system_clock::time_point when);

// The compact JSON body, keys in byte order; masked, limited, any invalid UTF-8 made U+FFFD.
std::string error_report_body(const ErrorReport& report, const ErrorReportContext& context,
                              const std::vector<std::string>& secrets, std::string_view ts);

// --- The reporter -----------------------------------------------------------------------------

using SystemClock = std::function<std::chrono::system_clock::time_point()>;
using ReportSender =
    std::function<void(const std::string& url, const std::string& key, const std::string& body)>;

// What sends reports: the context, the limiter, and the clock, thread start and sender (the
// program's own unless a test replaces them).
struct ErrorReporter {
    ErrorReportContext context;
    ReportLimiter limiter;
    SystemClock clock = [] { return std::chrono::system_clock::now(); };
    ThreadStarter start_thread = spawn_named_thread;
    ReportSender send;  // send_error_report when empty
};

// Passes the report through the limiter and sends it on a "tidebell-error-report" thread,
// which masks it with the secrets of the settings snapshot as they are then. Never waits.
void error_report_thread(ErrorReporter& reporter, ErrorReport report);

// The gate (consent as the settings snapshot has it now), then the report to the thread.
void queue_panic_report(ErrorReporter& reporter, std::string_view location, std::string_view text,
                        std::string_view thread, std::string backtrace);
void queue_critical_report(ErrorReporter& reporter, std::string_view kind,
                           std::string_view message);

// --- The process-wide reporter ----------------------------------------------------------------

// Sets the process's reporter once (later calls do nothing): the statistics service's address
// and key now, the version, the os; publishes the settings snapshot and makes report_critical
// send through it.
void init_error_reporting(std::string_view version);

// The crash handler's report, through the process's reporter; nothing before init.
void report_panic(std::string_view location, std::string_view text, std::string_view thread,
                  std::string backtrace);
// report_critical's sender: the same for a report of a named kind.
void send_critical_report(std::string_view kind, std::string_view message);

}  // namespace tidebell
