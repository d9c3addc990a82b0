// The update check's decisions, texts and jobs; the jobs ask a fake statistics service on
// 127.0.0.1.
#include "app/update_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/version.hpp"
#include "fake_services/fake_http_service.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

using testing::CannedResponse;
using Numbers = std::vector<std::uint64_t>;

// One character that takes three bytes in UTF-8. Length limits below count it as one character, so
// byte lengths of the expected texts say nothing about whether they fit.
const std::string kEllipsis = "\xE2\x80\xA6";

// Repeats a whole text rather than one char, because std::string(n, c) can't build a run of a
// character that takes two bytes. Zero or negative times give an empty string.
std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A parsed version has at least three numbers: missing ones are filled with zero, so "1.8" gives
// 1, 8, 0, while a fourth number is kept. One bad part refuses the whole text; nothing is returned
// for the parts before it.
TEST(ParseVersion, ReadsDottedNumbers) {
    struct Case {
        const char* text;
        std::optional<Numbers> expected;
    };
    // 18446744073709551615 is the largest 64-bit unsigned number, and one more must be refused
    // instead of wrapping to 0. A plus sign or a blank in front of digits is accepted, but a sign
    // without digits, a minus sign and an empty part are not.
    const Case cases[] = {
        {"1.8.26", Numbers{1, 8, 26}},
        {"1.8", Numbers{1, 8, 0}},
        {"1.8.26.3", Numbers{1, 8, 26, 3}},
        {"+1. 9", Numbers{1, 9, 0}},
        {"18446744073709551615", Numbers{18446744073709551615u, 0, 0}},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"1..2", std::nullopt},
        {"1.8.", std::nullopt},
        {"1.+", std::nullopt},
        {"1.-2", std::nullopt},
        {"1.9.0-rc1", std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.text);
        EXPECT_EQ(parse_version(item.text), item.expected);
    }
}

TEST(SameVersion, ComparesNumbersElseText) {
    EXPECT_TRUE(same_version("1.8", "1.8.0"));
    EXPECT_FALSE(same_version("1.8", "1.8.0.0"));
    EXPECT_TRUE(same_version("abc", "abc"));
    EXPECT_FALSE(same_version("V1.8", "1.8"));
    EXPECT_TRUE(same_version(" vv1.8.26 ", "1.8.26"));
}

// The running version is passed in as a fixed "1.8.26", so this table holds whatever kVersion is.
TEST(IsNewerRelease, AgainstTheRunningVersion) {
    struct Case {
        const char* published;
        bool newer;
    };
    const Case cases[] = {
        {"1.8.26", false},
        {" v1.8.26 ", false},
        {"vv1.8.26", false},
        {"1.8.25", false},
        {"1.8.27", true},
        {"1.9", true},
        {"1.10", true},
        {"1.8.26.1", true},
        {"1.8.26.0", true},
        {"+1. 9", true},
        {"", false},
        // Texts that are not plain numbers compare by their leading number.
        {"1.9.0-rc1", true},
        {"1.9.0-beta", true},
        {"1.8.25-hotfix", false},
        {"1.8.26-hotfix", false},
        {"V1.9", false},
        {"beta", false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.published);
        EXPECT_EQ(is_newer_release(item.published, "1.8.26"), item.newer);
    }
}

// The input holds either a manifest or an error text, and each ends in its own kind of outcome. A
// newer manifest is passed on whole, one that isn't newer is reduced to UpToDate, and an error
// text is carried unchanged into UpdateCheckFailed.
TEST(UpdateCheckOutcome, NewerManifestUpToDateOrTheFailure) {
    UpdateManifest newer{"1.9.0", "ab", 5, "notes", "sig"};
    EXPECT_EQ(update_check_outcome(newer, "1.8.26"), UpdateCheckOutcome(newer));
    EXPECT_EQ(update_check_outcome(UpdateManifest{}, "1.8.26"), UpdateCheckOutcome(UpToDate{}));
    EXPECT_EQ(update_check_outcome(std::string("server answered HTTP 500"), "1.8.26"),
              UpdateCheckOutcome(UpdateCheckFailed{"server answered HTTP 500"}));
}

// The message takes the first line of the notes that isn't blank, strips its leading bullets and
// joins runs of blanks into one. If nothing is left, the title stands alone without the dash.
TEST(UpdateDoneMessage, TitleAndTheFirstLineOfTheNotes) {
    const std::string title = "Updated to v1.9.0";
    const std::string dash = " \xE2\x80\x94 ";
    struct Case {
        const char* name;
        std::string notes;
        std::string expected;
    };
    // The second row shows that a first line made only of bullets ends the search: "Later text"
    // isn't used. In "* * *" the stripping stops at the first blank, leaving "* *". The limit is
    // 110 characters, not bytes: 55 one-byte and 56 two-byte characters make 111, so 109 are kept
    // and the ellipsis becomes the 110th.
    const Case cases[] = {
        {"bullet line after blank lines",
         "\n\r\n  - Faster   roster loading\n- more\n\xE2\x80\xA2 more",
         title + dash + "Faster roster loading"},
        {"only bullets, later text", "*-\xE2\x80\xA2*\nLater text", title},
        {"three asterisks with blanks", "* * *", title + dash + "* *"},
        {"empty notes", "", title},
        {"111 characters", std::string(111, 'a'), title + dash + std::string(109, 'a') + kEllipsis},
        {"110 characters", std::string(110, 'a'), title + dash + std::string(110, 'a')},
        {"111 characters, most of two bytes", std::string(55, 'a') + repeat("\xC3\xA9", 56),
         title + dash + std::string(55, 'a') + repeat("\xC3\xA9", 54) + kEllipsis},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // The version is given with a blank and a v, and the title must still show exactly one v.
        EXPECT_EQ(update_done_message(" v1.9.0", item.notes), item.expected);
    }
    // The number is spelled out here and in the notice test at the end, so raising kVersion means
    // changing these expectations too.
    EXPECT_EQ(update_done_message(kVersion, ""), "Updated to v1.8.26");
}

TEST(UpdateStatusText, EachStateInOneLine) {
    struct Case {
        UpdateState state;
        std::string text;
    };
    // Halves round to the even neighbour, so 5 of 1000, which is 0.5, shows 0%. More bytes than
    // announced are capped at 100%. An unknown or zero total has no percentage to divide out, so
    // the text falls back to the ellipsis.
    const Case cases[] = {
        {UpdateChecking{}, "Checking" + kEllipsis},
        {UpdateDownloading{1, 8}, "Downloading  12%"},  // 12.5 goes to the even neighbour
        {UpdateDownloading{3, 8}, "Downloading  38%"},  // 37.5 too
        {UpdateDownloading{0, 1000}, "Downloading  0%"},
        {UpdateDownloading{5, 1000}, "Downloading  0%"},
        {UpdateDownloading{1500, 1000}, "Downloading  100%"},
        {UpdateDownloading{5, std::nullopt}, "Downloading" + kEllipsis},
        {UpdateDownloading{5, 0}, "Downloading" + kEllipsis},
        {UpdateVerifying{}, "Verifying" + kEllipsis},
        {UpdateRestarting{}, "Restarting" + kEllipsis},
        {UpdateFailed{"checksum mismatch"}, "Update failed"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.text);
        EXPECT_EQ(update_status_text(item.state), item.text);
    }
}

TEST(UpdateNoticePlan, DecidesAtConstruction) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> store;
        bool queue;
    };
    // No row both stores and queues. When a notice is queued the stored version stays as it was,
    // so a program that ends before showing the message plans the notice again at its next start.
    const Case cases[] = {
        {std::nullopt, "1.8.26", false},  // first run: stored silently
        {"", "1.8.26", false},
        {"1.8.26", std::nullopt, false},
        {" v1.8.26", "1.8.26", false},  // same version written otherwise: replaced silently
        {"1.8.25", std::nullopt, true},
        {"1.9.0", std::nullopt, true},  // a downgrade shows the notice too
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.stored.value_or("(missing)"));
        const UpdateNoticePlan plan = update_notice_plan(item.stored, "1.8.26");
        EXPECT_EQ(plan.store_last_seen, item.store);
        EXPECT_EQ(plan.queue_notice_task, item.queue);
    }
}

// Plays three starts in a row. The first finds 1.8.25 and queues the notice; showing it stores
// 1.8.26, so the other two find their own version and do nothing.
TEST(UpdateNoticePlan, TheNoticeComesOncePerVersionChange) {
    std::optional<std::string> last_seen = "1.8.25";
    int notices = 0;
    for (int start = 0; start < 3; ++start) {
        const UpdateNoticePlan plan = update_notice_plan(last_seen, "1.8.26");
        if (plan.store_last_seen) last_seen = plan.store_last_seen;
        if (plan.queue_notice_task) {
            ++notices;
            last_seen = "1.8.26";  // what the frame stores when it shows the message
        }
    }
    EXPECT_EQ(notices, 1);
}

// --- Jobs against the fake service -----------------------------------------------------------

struct UpdateJobsTest : ::testing::Test {
    testing::TempSettings settings;
    testing::FakeHttpService service;
    // The address has to be in the environment before a job runs, as the jobs take no address as
    // an argument.
    void SetUp() override { settings.env().set("BRINEDEX_API_URL", service.base_url()); }
    // Sets what the service answers from now on. Tests call it several times and rely on the
    // latest answer replacing the earlier one.
    void publish(int status, const std::string& body) {
        service.on("GET", "/api/monitor/version", CannedResponse{status, body});
    }
};

TEST_F(UpdateJobsTest, AFailedManualCheckKeepsTheOfferedUpdate) {
    // An update is already on offer, so a check that wrongly cleared or replaced it would show in
    // this variable.
    std::optional<UpdateManifest> available = UpdateManifest{"1.9.0", "", 0, "", ""};
    std::optional<UpdateCheckOutcome> result;
    // The job has two ways to report: offer is called for a newer release alone, while store
    // receives the outcome of every check.
    const auto offer = [&](const UpdateManifest& manifest) { available = manifest; };
    const auto store = [&](UpdateCheckOutcome outcome) { result = std::move(outcome); };

    publish(500, "{}");
    update_check_job(offer, store);
    EXPECT_EQ(available->version, "1.9.0");
    EXPECT_EQ(result, UpdateCheckOutcome(UpdateCheckFailed{"server answered HTTP 500"}));
    // The window shows plain words; the status code is written to the log.
    const std::string log = testing::read_file(settings.file("crash.log"));
    EXPECT_NE(log.find("update check failed: server answered HTTP 500"), std::string::npos) << log;

    // This is the running version, so the check succeeds without an offer, and the earlier 1.9.0
    // stays.
    publish(200, R"({"version":"1.8.26"})");
    update_check_job(offer, store);
    EXPECT_EQ(available->version, "1.9.0");
    EXPECT_EQ(result, UpdateCheckOutcome(UpToDate{}));

    // A newer release replaces the earlier offer, and both callbacks get the same manifest. The
    // fields left out of the answer don't make it fail.
    publish(200, R"({"version":"1.9.1","notes":"n"})");
    update_check_job(offer, store);
    EXPECT_EQ(available->version, "1.9.1");
    EXPECT_EQ(result, UpdateCheckOutcome(*available));
}

// The title names the version passed in, whatever the service publishes. Notes are added only if
// they belong to that same version, with "v1.8.26" and "1.8.26" counting as the same.
TEST_F(UpdateJobsTest, TheNoticeNamesTheReleaseNotesWhenTheServiceHasThem) {
    publish(200, R"({"version":"v1.8.26","notes":"- Faster roster loading\n- more"})");
    EXPECT_EQ(update_check_task(kVersion), "Updated to v1.8.26 \xE2\x80\x94 Faster roster loading");

    // Notes of another release would describe changes this build doesn't have, so they are left
    // out.
    publish(200, R"({"version":"1.8.27","notes":"- Something else"})");
    EXPECT_EQ(update_check_task(kVersion), "Updated to v1.8.26");

    // A failed request still gives a usable message, just without notes.
    publish(503, "");
    EXPECT_EQ(update_check_task(kVersion), "Updated to v1.8.26");
}

}  // namespace
}  // namespace tidebell
