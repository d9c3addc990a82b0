#include "app/crash_handler.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>

#include "commands/error_report.hpp"
#include "core/crash_log.hpp"
#include "fake_services/fake_http_service.hpp"
#include "settings/settings.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using testing::read_file;

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

struct CrashHandlerTest : testing::SettingsFolderTest {
    std::string fault_log() const { return read_file(settings.file("fault.log")); }
    void forget_logs() const {
        std::filesystem::remove(settings.file("fault.log"));
        std::filesystem::remove(settings.file("crash.log"));
    }
};

// Installs panic_hook for the test's lifetime without the process-wide signal handlers.
struct HookInstalled {
    PanicHook previous = set_panic_hook(panic_hook);
    ~HookInstalled() { set_panic_hook(previous); }
};

TEST_F(CrashHandlerTest, RecordsMaskedLineAndFaultRecordWithThreadNames) {
    set_stats_api_key("stored-stats-key-123");
    HookInstalled hook;
    mark_main_thread();
    const int line = __LINE__ + 1;
    run_guarded([] { panic("key stored-stats-key-123 leaked"); });

    const std::string at = std::string(__FILE__) + ":" + std::to_string(line);
    EXPECT_NE(crash_log().find(" | fatal | uncaught panic at " + at), std::string::npos);
    EXPECT_NE(crash_log().find(": key [redacted] leaked\n"), std::string::npos);
    const std::string record = fault_log();
    EXPECT_EQ(record.rfind("thread 'main' panicked at " + at, 0), 0u) << record;
    EXPECT_NE(record.find(":\nkey [redacted] leaked\n0: "), std::string::npos) << record;
    EXPECT_EQ(record.find("stored-stats-key-123"), std::string::npos);

    forget_logs();
    int boundary = 0;
    std::thread([&boundary] {
        boundary = __LINE__ + 1;
        run_guarded([] { throw std::out_of_range("vector index"); });
    }).join();
    const std::string unnamed = fault_log();
    EXPECT_EQ(unnamed.rfind("thread '<unnamed>' panicked at " + std::string(__FILE__) + ":" +
                                std::to_string(boundary) + ":",
                            0),
              0u)
        << "a failure without a location takes the catching boundary's: " << unnamed;
    EXPECT_NE(unnamed.find("vector index\n(the failure carried no location or stack: these are "
                           "the catching boundary's)\n0: "),
              std::string::npos)
        << unnamed;
}

TEST_F(CrashHandlerTest, ReportsThroughTheProcessReporterOnlyWithConsent) {
    testing::FakeHttpService service;
    std::mutex mutex;
    std::condition_variable arrived;
    service.set_observer([&](const testing::RecordedRequest&) { arrived.notify_all(); });
    service.on("POST", "/api/monitor/crash-report", testing::CannedResponse{200, "{}"});
    auto reports = [&] { return service.requests(); };
    settings.env().set("BRINEDEX_API_URL", service.base_url());
    set_stats_api_key("stored-stats-key-123");
    answer_share_prompt(false);
    init_error_reporting("1.8.26");
    HookInstalled hook;
    mark_main_thread();

    run_guarded([] { panic("without consent"); });
    EXPECT_NE(crash_log().find("without consent"), std::string::npos);
    EXPECT_NE(fault_log().find("without consent"), std::string::npos);
    EXPECT_TRUE(reports().empty());

    answer_share_prompt(true);
    run_guarded([] { panic("with consent stored-stats-key-123"); });
    report_critical("schema-drift", "unknown layout");
    {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, std::chrono::seconds(30), [&] { return reports().size() >= 2; });
    }
    const auto sent = reports();
    ASSERT_EQ(sent.size(), 2u) << "one report each; none for the failure without consent";
    std::set<std::string> messages;
    for (const auto& request : sent) {
        EXPECT_EQ(request.header("Authorization"), "Bearer stored-stats-key-123");
        messages.insert(nlohmann::json::parse(request.body)["message"].get<std::string>());
    }
    EXPECT_TRUE(messages.contains("unknown layout"));
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) {
                                return m.ends_with(": with consent [redacted]") &&
                                       m.starts_with("thread 'main' panicked at ");
                            }),
              1);
}

// --- Death tests: each runs in a forked child that installs the handler itself ------------------

using CrashHandlerDeathTest = CrashHandlerTest;

// Recurses until the stack runs out; the limit is never reached but hides that from the
// compiler.
volatile int g_depth_limit = -1;
int recurse_deeply(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == g_depth_limit) return frame[0];
    return recurse_deeply(depth + 1) + frame[0];
}

TEST_F(CrashHandlerDeathTest, UncaughtFailuresLeaveOneRecordAndAbort) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            mark_main_thread();
            install_crash_handler();
            []() noexcept { panic("invariant broken"); }();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    std::string log = fault_log();
    EXPECT_EQ(log.rfind("thread 'main' panicked at " + std::string(__FILE__), 0), 0u) << log;
    EXPECT_NE(log.find(":\ninvariant broken\n0: "), std::string::npos) << log;
    EXPECT_EQ(occurrences(log, "thread '"), 1u) << "the abort after recording adds nothing";
    EXPECT_EQ(occurrences(crash_log(), " | fatal | uncaught panic at "), 1u);

    forget_logs();
    EXPECT_EXIT(
        {
            install_crash_handler();
            std::thread([] { throw std::runtime_error("worker broke"); }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    log = fault_log();
    EXPECT_EQ(log.rfind("thread '<unnamed>' panicked at <unknown>:\nworker broke\n", 0), 0u) << log;
    EXPECT_EQ(occurrences(log, "thread '"), 1u);

    forget_logs();
    EXPECT_EXIT(
        {
            mark_main_thread();
            install_crash_handler();
            std::terminate();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    log = fault_log();
    EXPECT_EQ(log.rfind("thread 'main' panicked at <unknown>:\nstd::terminate called without an "
                        "active exception\n",
                        0),
              0u)
        << log;
    EXPECT_EQ(occurrences(log, "thread '"), 1u);
}

TEST_F(CrashHandlerDeathTest, EachFatalSignalLeavesOneRecordAndTheDefaultAction) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::pair<int, std::string> signals[] = {{SIGSEGV, "SIGSEGV"},
                                                   {SIGABRT, "SIGABRT"},
                                                   {SIGFPE, "SIGFPE"},
                                                   {SIGBUS, "SIGBUS"},
                                                   {SIGILL, "SIGILL"}};
    for (const auto& [sig, name] : signals) {
        forget_logs();
        EXPECT_EXIT(
            {
                mark_main_thread();
                install_crash_handler();
                ::raise(sig);
            },
            ::testing::KilledBySignal(sig), "")
            << name;
        const std::string log = fault_log();
        EXPECT_EQ(log.rfind("thread 'main' received signal " + name + ":\n", 0), 0u) << log;
        EXPECT_EQ(occurrences(log, "thread '"), 1u) << name;
        EXPECT_GT(occurrences(log, "\n"), 2u) << "the backtrace follows: " << log;
    }
}

TEST_F(CrashHandlerDeathTest, StackOverflowIsRecordedOnTheAlternateStack) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            set_thread_name("deep-thread");
            install_crash_handler();
            recurse_deeply(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string log = fault_log();
    EXPECT_EQ(log.rfind("thread 'deep-thread' received signal SIGSEGV:\n", 0), 0u) << log;
    EXPECT_EQ(occurrences(log, "thread '"), 1u);
}

TEST_F(CrashHandlerDeathTest, FaultWhileRecordingTakesTheDefaultActionAtOnce) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            mark_main_thread();
            set_panic_hook([](const FailureFacts&) { ::raise(SIGSEGV); });
            install_crash_handler();  // chains the faulting hook after its own work
            run_guarded([] { panic("first failure"); });
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string log = fault_log();
    EXPECT_NE(log.find("first failure"), std::string::npos) << log;
    EXPECT_EQ(occurrences(log, "thread '"), 1u) << "no record of the fault inside the hook";
}

TEST_F(CrashHandlerDeathTest, StartOfLoggingRunsOnceThenRecordsAFault) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            mark_main_thread();
            init_crash_logging("1.8.26");
            init_crash_logging("9.9.9");
            ::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EQ(occurrences(crash_log(), " | startup | Tidebell Agent 1.8.26 starting\n"), 1u)
        << crash_log();
    EXPECT_EQ(occurrences(crash_log(), "9.9.9"), 0u);
    EXPECT_EQ(fault_log().rfind("thread 'main' received signal SIGSEGV:\n", 0), 0u);
}

}  // namespace
}  // namespace tidebell
