// The error log "crash.log": one line per failure worth keeping, and the start-up trimming of
// "crash.log" and "wg_auth.log".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tidebell {

inline constexpr std::uint64_t kLogTrimLimit = 262'144;
inline constexpr std::string_view kTrimmedMarker = "(older crash-log entries trimmed)";

// Appends "time | context | message" to crash.log. Never fails, never throws; any thread.
void log_error(std::string_view context, std::string_view message);

// log_error with the defaults context "js" and message "client error" when blank.
// Arguments are message first, then context.
void log_ui_error(std::string_view message, std::string_view context);

// The line log_error writes, without the line feed; `now_text` is the formatted time.
std::string format_log_line(std::string_view now_text, std::string_view context,
                            std::string_view message);

// The local time now as "%Y-%m-%d %H:%M:%S".
std::string local_time_text();

// Queues an error report of a named kind ("schema-drift", "self-update"), sent only with the
// user's consent. Never waits. The error-report module installs the sender at start-up; until
// then (and in programs without it) nothing is sent.
void report_critical(std::string_view kind, std::string_view message);

using CriticalReportSender = void (*)(std::string_view kind, std::string_view message);
// Installs the sender report_critical hands its reports to (none: reports are dropped).
void set_critical_report_sender(CriticalReportSender sender);

// Cuts a log over `limit` bytes back to a marker line plus at most limit/2 bytes of its tail,
// starting at a line start. Returns an empty text on success, else the error's text.
std::string trim_log_file(const std::filesystem::path& path, std::uint64_t limit);

// trim_log_file on crash.log with the 256 KiB limit.
std::string trim_crash_log();

}  // namespace tidebell
