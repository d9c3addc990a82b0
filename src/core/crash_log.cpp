/*
 * Formats failure records and appends them to "crash.log", cuts an overgrown log back to its tail,
 * and hands critical reports to an installed sender. log_ui_error fills in blanks and calls
 * log_error, which builds its text with format_log_line. The sender is one atomic pointer, so it
 * can be installed while other threads report.
 */
#include "core/crash_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <fstream>

#include "core/files.hpp"
#include "core/text_util.hpp"

namespace tidebell {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxLogReadBytes = 64ull * 1024 * 1024;

}  // namespace

std::string local_time_text() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, whereas localtime shares one buffer between
    // threads.
    localtime_r(&now, &local);
    char buffer[32];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, n);
}

std::string format_log_line(std::string_view now_text, std::string_view context,
                            std::string_view message) {
    std::string line(now_text);
    line += " | ";
    // The context is trimmed only for this test and written as given, while the message is written
    // trimmed. A blank message also drops its separator, leaving "time | context".
    if (trim_unicode(context).empty()) {
        line += "unknown";
    } else {
        line += context;
    }
    std::string_view trimmed = trim_unicode(message);
    if (!trimmed.empty()) {
        line += " | ";
        line += trimmed;
    }
    return line;
}

void log_error(std::string_view context, std::string_view message) {
    try {
        std::string line = format_log_line(local_time_text(), context, message);
        // The line feed joins the buffer before writing, so that text and line end normally go out
        // in one append and other writers cannot come between them.
        line += '\n';
        fs::path path = config_dir() / "crash.log";
        // O_APPEND: each write lands at the current end, also with several writers.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return;
        const char* data = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            ssize_t n = ::write(fd, data, left);
            if (n <= 0) break;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(fd);
    } catch (...) {
        // A log line is never worth a failure of its own.
    }
}

void log_ui_error(std::string_view message, std::string_view context) {
    std::string_view ctx = trim_unicode(context).empty() ? std::string_view("js") : context;
    std::string_view msg =
        trim_unicode(message).empty() ? std::string_view("client error") : message;
    // log_error takes the context first, the reverse of this function's order.
    log_error(ctx, msg);
}

std::string trim_log_file(const fs::path& path, std::uint64_t limit) {
    std::error_code ec;
    std::uint64_t size = fs::file_size(path, ec);
    // A log that does not exist also ends here, with the system's error text.
    if (ec) return ec.message();
    if (size <= limit) return {};

    // A log this program writes is cut back at every start; one far beyond that is not read
    // into memory at all, and keeps only the marker.
    FileRead read = read_file_capped(path, kMaxLogReadBytes);
    if (read.state == FileReadState::Missing || read.state == FileReadState::Unreadable) {
        return "cannot read " + path.string();
    }
    std::string tail;
    if (read.ok()) {
        const std::string& text = read.bytes;
        // Checked before the file is opened for writing, so a log that is not UTF-8 stays
        // untouched.
        if (!is_valid_utf8(text)) return "stream did not contain valid UTF-8";
        // The size is tested again because the file may have changed since file_size. It also
        // keeps the subtraction below from wrapping, since the text is now longer than limit / 2.
        if (text.size() <= limit) return {};
        std::size_t keep = static_cast<std::size_t>(limit / 2);
        // With a limit of 262144 the search starts 131072 bytes before the end and the tail begins
        // after the first line feed found, which drops a partial line. With no line feed there,
        // only the marker remains.
        std::size_t newline = text.find('\n', text.size() - keep);
        if (newline != std::string::npos) tail = text.substr(newline + 1);
    }

    // Opening empties the file, so the tail must already be in memory.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + path.string();
    out << kTrimmedMarker << '\n' << tail;
    out.flush();
    if (!out) return "cannot write " + path.string();
    return {};
}

std::string trim_crash_log() {
    return trim_log_file(config_dir() / "crash.log", kLogTrimLimit);
}

}  // namespace tidebell

namespace tidebell {

namespace {

std::atomic<CriticalReportSender> g_critical_sender{nullptr};

}  // namespace

void set_critical_report_sender(CriticalReportSender sender) {
    g_critical_sender.store(sender);
}

void report_critical(std::string_view kind, std::string_view message) {
    // The pointer is loaded once, so the one tested is the one called even if another thread
    // replaces it in between.
    if (CriticalReportSender sender = g_critical_sender.load()) sender(kind, message);
}

}  // namespace tidebell
