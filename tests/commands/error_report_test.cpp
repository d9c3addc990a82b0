/*
 * Follows a crash or critical report from the moment it is queued to the request the service
 * receives. A report has to pass report_gate, which wants consent and a usable address, and then
 * ReportLimiter; after that its texts are masked and cut, and error_report_body turns it into JSON
 * that a separate thread posts. The first tests take these steps one by one with fixed times and
 * texts. The ErrorReporterTest cases run the whole path against a local fake service, and must
 * call settle before counting requests because sending happens on other threads.
 */
#include "commands/error_report.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "fake_services/fake_http_service.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"
#include "support/joining_starter.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::CannedResponse;

TEST(ErrorReportGate, NeedsConsentAndAnHttpAddressInLowerCase) {
    struct Case {
        std::string base_url;
        bool consent;
        bool passes;
    };
    const Case cases[] = {
        {"http://127.0.0.1:9", true, true},
        {"https://api.example", true, true},
        {"  https://api.example  ", true, true},
        {"https://api.example///", true, true},
        {"HTTPS://api.example", true, false},
        {"ftp://api.example", true, false},
        {"", true, false},
        {"   ", true, false},
        {"https://api.example", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(report_gate({c.base_url, "", "1.8.26", "linux x86_64"}, c.consent), c.passes)
            << "'" << c.base_url << "' consent " << c.consent;
    }
}

TEST(ReportLimiter, OneReportPerSignatureIn600sAndEightPerWindow) {
    ReportLimiter limiter;
    // The limiter takes the time in seconds as an argument, so 600 s pass without waiting.
    const std::int64_t t0 = 1'700'000'000;
    EXPECT_TRUE(limiter.admit("panic|a.cpp:1:1", t0));
    EXPECT_FALSE(limiter.admit("panic|a.cpp:1:1", t0 + 599));
    // The limit is exact: an entry aged 599 s still blocks its signature, one aged 600 s does not.
    EXPECT_TRUE(limiter.admit("panic|a.cpp:1:1", t0 + 600));

    ReportLimiter window;
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(window.admit("critical|k" + std::to_string(i), t0 + i)) << i;
    // Eight reports at t0 to t0 + 7 fill the window. At t0 + 600 the first is exactly 600 s old
    // and drops out, leaving seven and room for this one. The refused attempts are not recorded,
    // or the one at t0 + 599 would block the same signature a second later.
    EXPECT_FALSE(window.admit("critical|ninth", t0 + 10)) << "ninth distinct report in 600 s";
    EXPECT_FALSE(window.admit("critical|ninth", t0 + 599)) << "the first is 599 s old";
    EXPECT_TRUE(window.admit("critical|ninth", t0 + 600)) << "the first has left the window";

    ReportLimiter back;
    EXPECT_TRUE(back.admit("critical|x", t0));
    EXPECT_FALSE(back.admit("critical|x", t0 - 5000)) << "a time after now counts as 0 s old";
    // The refused call with the earlier time did not replace the stored t0. Had it done so, the
    // entry would now be 5599 s old and this call would pass.
    EXPECT_FALSE(back.admit("critical|x", t0 + 599));
}

TEST(ErrorReportBody, SortedCompactMembersAndOptionalOnes) {
    const ErrorReportContext context{"https://x", "", " 1.8.26 ", "linux x86_64"};
    ErrorReport panic = panic_report("src/a.cpp:3:7", "boom", "main", "0: frame", "12.3");
    // The signature is built from the location alone, so differing messages from the same place
    // count as repeats for the limiter.
    EXPECT_EQ(panic.signature, "panic|src/a.cpp:3:7");
    // Compared as raw text, because the sorted order of the members and the absence of blanks are
    // part of what is checked. The agent keeps its blanks here; only a wholly blank one turns into
    // "unknown".
    EXPECT_EQ(error_report_body(panic, context, {}, "T"),
              R"({"agent":" 1.8.26 ","backtrace":"0: frame","game":"12.3","kind":"panic",)"
              R"("message":"thread 'main' panicked at src/a.cpp:3:7: boom","os":"linux x86_64",)"
              R"("signature":"panic|src/a.cpp:3:7","ts":"T"})");

    const ErrorReport critical = critical_report("schema-drift", "layout", std::nullopt);
    const json body = json::parse(
        error_report_body(critical, {"https://x", "", "  ", ""}, {}, "2026-01-02T03:04:05+01:00"));
    // A value that is not there is left out of the object instead of being sent as null.
    EXPECT_FALSE(body.contains("backtrace"));
    EXPECT_FALSE(body.contains("game"));
    EXPECT_EQ(body["agent"], "unknown");
    EXPECT_EQ(body["os"], "unknown");
    EXPECT_EQ(body["signature"], "critical|schema-drift");
    EXPECT_EQ(body["kind"], "schema-drift");

    // Each of the two invalid bytes becomes one U+FFFD. By default nlohmann::json throws when it
    // serializes invalid UTF-8, which would cost the whole report.
    ErrorReport broken = critical_report("k", "bad \xFF\xFE byte", std::string("  "));
    // Nothing but white space counts as no backtrace, just as the blank game version does.
    broken.backtrace = " \n ";
    const json lossy = json::parse(error_report_body(broken, context, {}, "T"));
    EXPECT_EQ(lossy["message"], "bad \uFFFD\uFFFD byte") << "invalid UTF-8 is not lost";
    EXPECT_FALSE(lossy.contains("game"));
    EXPECT_FALSE(lossy.contains("backtrace"));
}

TEST(ErrorReportBody, GameVersionForm) {
    // A third number of 0 is dropped and the fourth number is left out in both forms, so
    // 12.3.0.7000 reads "12.3".
    EXPECT_EQ(report_game_version(GameVersion{12, 3, 0, 7000}), "12.3");
    EXPECT_EQ(report_game_version(GameVersion{12, 3, 1, 7000}), "12.3.1");
    EXPECT_EQ(report_game_version(std::nullopt), std::nullopt);
}

TEST(ErrorReportBody, TimestampFractionsAndOffset) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so a tm_mon of 2 is March.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 1;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    struct Case {
        std::uint32_t nanos;
        long offset;
        std::string ts;
    };
    // The fraction is written with 0, 3, 6 or 9 digits, whichever is the shortest that loses
    // nothing: 120'000'000 ns gives .120 and 120'500'000 ns gives .120500. An offset of -19800 s
    // becomes -05:30, while the clock time is left as it is.
    const Case cases[] = {
        {0, 0, "2026-03-01T14:05:09+00:00"},
        {120'000'000, 3600, "2026-03-01T14:05:09.120+01:00"},
        {120'500'000, -(5 * 3600 + 30 * 60), "2026-03-01T14:05:09.120500-05:30"},
        {1, 0, "2026-03-01T14:05:09.000000001+00:00"},
    };
    for (const Case& c : cases) {
        local.tm_gmtoff = c.offset;
        EXPECT_EQ(report_timestamp(local, c.nanos), c.ts);
    }
}

TEST(ErrorReportMasking, EverySecretFormAndOverlaps) {
    // Values are trimmed before they are measured and compared. "short77" has 7 bytes and is
    // dropped, "abcdefgh" has 8 and stays, and the repeated value appears once.
    const std::vector<std::string> secrets = report_secrets(SettingsSnapshot{
        true, {"short77", "abcdefgh12", "abcdefgh", "  spaced-secret  ", "abcdefgh12"}});
    EXPECT_EQ(secrets, (std::vector<std::string>{"spaced-secret", "abcdefgh12", "abcdefgh"}))
        << "7-byte values are not masked; longest first, no repeats";
    struct Case {
        std::string text;
        std::string masked;
    };
    // The longest secret has to be replaced first, or "abcdefgh12" would end up as "[redacted]12".
    // Tokens after access_token= and Bearer are masked without being in the list, in any case, up
    // to the & or the comma. Text that is already masked stays unchanged.
    const Case cases[] = {
        {"key abcdefgh12 and abcdefgh", "key [redacted] and [redacted]"},
        {"short77 spaced-secret", "short77 [redacted]"},
        {"GET /x?access_token=tok123&b=1", "GET /x?access_token=[redacted]&b=1"},
        {"ACCESS_TOKEN=zz", "ACCESS_TOKEN=[redacted]"},
        {"Authorization: Bearer eyJ.abc-_=", "Authorization: Bearer [redacted]"},
        {"bearer x, then", "bearer [redacted], then"},
        {"Bearer [redacted]", "Bearer [redacted]"},
        {"nothing here", "nothing here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(redact_secrets(c.text, secrets), c.masked) << c.text;
    // redact_secrets has a lower limit of its own, which applies even when the list does not come
    // from report_secrets.
    EXPECT_EQ(redact_secrets("abcdef abcde", {"abcde"}), "abcdef abcde")
        << "5 bytes or shorter are never masked";
}

TEST(ErrorReportMasking, TruncatesAt1500Characters) {
    // Two bytes per character: 1500 of them make 3000 bytes, so the uncut result proves that
    // characters are counted and not bytes.
    const std::string e_acute = "\xC3\xA9";
    std::string exact;
    for (int i = 0; i < 1500; ++i)
        exact += e_acute;
    EXPECT_EQ(truncate_report_text(exact), exact);

    std::string longer = exact + "x";
    std::string expected;
    // The ellipsis counts towards the limit, so 1499 characters are kept to make 1500 in all.
    for (int i = 0; i < 1499; ++i)
        expected += e_acute;
    expected += "\u2026";
    EXPECT_EQ(truncate_report_text(longer), expected);
}

// Reports through a reporter aimed at a fake service, with threads the test can join.
struct ErrorReporterTest : testing::SettingsFolderTest {
    testing::FakeHttpService service;
    testing::JoiningStarter threads;
    ErrorReporter reporter;

    void SetUp() override {
        // The slashes and the blanks around the key are there on purpose: the tests expect a clean
        // request path and the header "Bearer the-key".
        reporter.context = {service.base_url() + "///", " the-key ", "1.8.26", report_os_text()};
        reporter.start_thread = threads.starter();
        // The service answers every report with an error. The exact request counts below therefore
        // also show that a failed report is not sent again.
        service.on("POST", "/api/monitor/crash-report", CannedResponse{500, "{}"});
    }
    std::size_t reports() { return service.count("POST", "/api/monitor/crash-report"); }
    // Waits for the report threads started so far.
    void settle() {
        threads.join_all();
        // Dropped after the join, so the next settle does not meet threads that were already
        // joined.
        threads.threads.clear();
    }
};

TEST_F(ErrorReporterTest, ConsentIsReadForEachReport) {
    answer_share_prompt(false);
    queue_critical_report(reporter, "schema-drift", "first");
    settle();
    EXPECT_EQ(reports(), 0u) << "no consent: no request";

    answer_share_prompt(true);
    queue_critical_report(reporter, "schema-drift", "second");
    settle();
    ASSERT_EQ(reports(), 1u) << "a report refused by the gate is not counted by the limiter";
    const auto request = service.requests().back();
    EXPECT_EQ(request.path, "/api/monitor/crash-report");
    EXPECT_EQ(request.header("Authorization"), "Bearer the-key");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(json::parse(request.body)["message"], "second");

    answer_share_prompt(false);  // turned off during the run
    // A new signature, so the limiter has no ground to refuse it and the withdrawn consent alone
    // explains why no request follows.
    queue_panic_report(reporter, "a.cpp:1:1", "boom", "main", "0: frame");
    settle();
    EXPECT_EQ(reports(), 1u);
}

TEST_F(ErrorReporterTest, MasksWithTheSecretsOfTheMomentAndSendsNoBlankKey) {
    answer_share_prompt(true);
    // Stored after the reporter was set up, yet masked below: the secrets are gathered for the
    // report and not when the reporter is built.
    set_stats_api_key("stored-stats-key-123");
    reporter.context.api_key = "   ";
    queue_panic_report(reporter, "a.cpp:1:1",
                       "key stored-stats-key-123 relay " + std::string(kDefaultWgProxyUrl) + "/eu",
                       "tidebell-x", "0: frame with " + std::string(kDefaultStatsApiKey));
    settle();
    ASSERT_EQ(reports(), 1u);
    const auto request = service.requests().back();
    EXPECT_FALSE(request.headers.contains("Authorization"));
    const json body = json::parse(request.body);
    EXPECT_EQ(body["message"],
              "thread 'tidebell-x' panicked at a.cpp:1:1: key [redacted] relay [redacted]/eu");
    EXPECT_EQ(body["backtrace"], "0: frame with [redacted]");
    EXPECT_EQ(body["signature"], "panic|a.cpp:1:1") << "the signature is neither masked nor cut";
}

TEST_F(ErrorReporterTest, RepeatedSignatureIsSentOnce) {
    answer_share_prompt(true);
    std::int64_t now = 1'700'000'000;
    // The lambda refers to now, so each change of the variable moves the reporter's clock.
    reporter.clock = [&now] { return std::chrono::system_clock::from_time_t(now); };
    queue_critical_report(reporter, "self-update", "one");
    now += 599;
    queue_critical_report(reporter, "self-update", "two");
    now += 1;
    // 600 s after "one", which is enough. The refused "two" did not start a new waiting time.
    queue_critical_report(reporter, "self-update", "three");
    settle();
    ASSERT_EQ(reports(), 2u);
    // Each report is sent on its own thread and may arrive in any order, so the messages are
    // compared as a set.
    std::set<std::string> messages;
    for (const auto& request : service.requests())
        messages.insert(json::parse(request.body)["message"].get<std::string>());
    EXPECT_EQ(messages, (std::set<std::string>{"one", "three"}));
}

}  // namespace
}  // namespace tidebell
