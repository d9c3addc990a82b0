#include "app/crash_handler.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include "commands/error_report.hpp"
#include "core/crash_log.hpp"
#include "core/files.hpp"
#include "core/version.hpp"
#include "settings/settings.hpp"

namespace tidebell {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL};
constexpr int kMaxSignalFrames = 64;
constexpr std::string_view kBoundaryStackNote =
    "(the failure carried no location or stack: these are the catching boundary's)";

std::atomic<bool> g_logging_started{false};
std::atomic<bool> g_installed{false};
// Set by the first fatal path (terminate or a signal): any fault after it takes the default
// action at once, so nothing recurses or is recorded twice.
std::atomic<bool> g_fatal{false};
// Set while this thread records a failure: a fault inside the recording is not recorded again.
thread_local bool t_recording = false;

// The fault log's path, prepared at install for the signal handlers.
char g_fault_path[4096] = {};

PanicHook& previous_hook() {
    static PanicHook hook;
    return hook;
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGFPE:
            return "SIGFPE";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        default:
            return "signal";
    }
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void write_text(int fd, const char* text) {
    write_all(fd, text, std::strlen(text));
}

// Async-signal-safe: puts the default action back and raises the signal again, which ends the
// process once the handler returns (or at once outside a handler).
void take_default_action(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    ::raise(sig);
}

void on_fatal_signal(int sig, siginfo_t*, void*) {
    if (t_recording || g_fatal.exchange(true)) {
        take_default_action(sig);
        return;
    }
    t_recording = true;
    if (g_fault_path[0] != '\0') {
        int fd = ::open(g_fault_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            write_text(fd, "thread '");
            write_text(fd, current_thread_name_c());
            write_text(fd, "' received signal ");
            write_text(fd, signal_name(sig));
            write_text(fd, ":\n");
            void* frames[kMaxSignalFrames];
            int count = ::backtrace(frames, kMaxSignalFrames);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    take_default_action(sig);
}

void on_terminate() {
    if (g_fatal.exchange(true)) std::abort();
    try {
        std::exception_ptr failure = std::current_exception();
        FailureFacts facts = failure_facts(failure, "<unknown>");
        if (!failure) facts.text = "std::terminate called without an active exception";
        // No unwinding has happened: this stack is still the one that threw.
        if (facts.stack.empty()) facts.stack = capture_stack();
        panic_hook(facts);
    } catch (...) {
        // Recording failed; the process ends the same way.
    }
    std::abort();  // its SIGABRT takes the default action: g_fatal is set
}

// Prepares what the signal handlers use, so they need no allocation or first-time loading.
void prepare_signal_recording() {
    std::string path = (config_dir() / "fault.log").string();
    if (path.size() < sizeof g_fault_path) {
        std::memcpy(g_fault_path, path.c_str(), path.size() + 1);
    }
    // The first backtrace loads the unwinder; the handlers must not be the first.
    void* frames[4];
    int count = ::backtrace(frames, 4);
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
        ::backtrace_symbols_fd(frames, count, null_fd);
        ::close(null_fd);
    }
}

void append_to_fault_log(const std::string& record) {
    std::filesystem::path path = config_dir() / "fault.log";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    write_all(fd, record.data(), record.size());
    ::close(fd);
}

std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> out(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// "module(mangled+0x1f) [0xaddr]" with the function name demangled.
std::string readable_frame(const char* symbol) {
    std::string_view line = symbol;
    std::size_t open = line.find('(');
    std::size_t plus = line.find('+', open);
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1) {
        return std::string(line);
    }
    std::string name(line.substr(open + 1, plus - open - 1));
    return std::string(line.substr(0, open + 1)) + demangled(name.c_str()) +
           std::string(line.substr(plus));
}

}  // namespace

std::string backtrace_text(const std::vector<void*>& stack) {
    if (stack.empty()) return "(no backtrace)";
    std::unique_ptr<char*, decltype(&std::free)> symbols(
        ::backtrace_symbols(stack.data(), static_cast<int>(stack.size())), &std::free);
    std::string text;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (!text.empty()) text += '\n';
        text += std::to_string(i) + ": ";
        text += symbols ? readable_frame(symbols.get()[i])
                        : fmt::format("{}", static_cast<const void*>(stack[i]));
    }
    return text;
}

std::string fault_record(const FailureFacts& facts, std::string_view backtrace) {
    return "thread '" + facts.thread + "' panicked at " + facts.location + ":\n" + facts.text +
           "\n" + std::string(backtrace) + "\n";
}

void panic_hook(const FailureFacts& facts) {
    if (t_recording) return;  // a failure inside the recording itself
    t_recording = true;
    struct Done {
        ~Done() { t_recording = false; }
    } done;
    try {
        const auto secrets = report_secrets(*settings_snapshot());
        log_error("fatal", redact_secrets("uncaught panic at " + facts.location + ": " + facts.text,
                                          secrets));
        std::string backtrace = backtrace_text(facts.stack.empty() ? capture_stack() : facts.stack);
        if (facts.at_boundary) backtrace = std::string(kBoundaryStackNote) + "\n" + backtrace;
        append_to_fault_log(redact_secrets(fault_record(facts, backtrace), secrets));
        report_panic(facts.location, facts.text, facts.thread, std::move(backtrace));
    } catch (...) {
        // Recording is best effort; the previous hook still runs.
    }
    if (previous_hook()) previous_hook()(facts);
}

void install_crash_handler() {
    if (g_installed.exchange(true)) return;
    prepare_signal_recording();
    use_alternate_signal_stack();
    for (int sig : kFatalSignals) {
        struct sigaction action {};
        action.sa_sigaction = on_fatal_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
    std::set_terminate(on_terminate);
    // The hook slot's lock orders this write before any call of panic_hook.
    previous_hook() = set_panic_hook(nullptr);
    set_panic_hook(panic_hook);
}

void init_crash_logging(std::string_view version) {
    bool expected = false;
    if (!g_logging_started.compare_exchange_strong(expected, true)) return;
    std::filesystem::path folder = config_dir();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    trim_crash_log();
    trim_log_file(folder / "wg_auth.log", kLogTrimLimit);
    if (!version.empty()) {
        log_error("startup", std::string(kAppName) + " " + std::string(version) + " starting");
    }
    init_error_reporting(version);
    install_crash_handler();
}

}  // namespace tidebell
