// The self-test status decoders against their producers: the diagnostics slots of the command
// layer (idle, running, finished because no thread could be had) and the game-patch check's
// running value and results, read back into the window's records.
#include "ui/status/selftest_status.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "commands/selftests.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/monitor_fixtures.hpp"
#include "monitor/patch_selftest.hpp"
#include "stats/stats_provider.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell::ui {
namespace selftest_status_test {

using nlohmann::json;

// Gives each test its own command state with a reader that is given no replays folder.
struct SelftestStatusDecoding : testing::SettingsFolderTest {
    std::shared_ptr<ApiState> api =
        api_state_new(new_battle_reader({}, std::make_shared<StatsProvider>()),
                      [](BackgroundJob) { return std::string(); });
};

// A start that keeps the body without running it: the slot stays running.
ThreadStart held(std::string, std::function<void()>) {
    // Reports a successful start but drops the body, so nothing ever moves the slot on to done.
    return ThreadStart(true);
}
// A start that finds no thread: the slot finishes at once with the reason.
ThreadStart refused(std::string, std::function<void()>) {
    // The reason given here ends up in the slot's message, as the tests below check.
    return ThreadStart(false, "no threads left");
}

// Uses EXPECT because ASSERT can only be used in functions returning void. After a failed decode
// the default record is returned, so the caller's comparison still runs and the failure text shows
// the raw answer.
SelftestStatus decoded(const json& answer) {
    const JsonRead<SelftestStatus> read = decode_selftest_status(answer);
    EXPECT_TRUE(read.ok()) << read.error << " in " << answer.dump();
    return read.value.value_or(SelftestStatus{});
}

SelftestStatus slot_record(const DiagStatus& slot) {
    // The initializers follow the member order running, done, ok, message; reordering
    // SelftestStatus would mix up the flags without a compile error.
    return SelftestStatus{slot.running, slot.done, slot.ok, slot.message};
}

TEST_F(SelftestStatusDecoding, TheDiagnosticsSlotsReadBackAsTheirValues) {
    // A slot that was never started must read back as the default record.
    EXPECT_EQ(decoded(builds_selftest_status(*api)), SelftestStatus{});

    start_builds_selftest(api, held);
    // The slot can be read directly because held starts no thread that could be changing it.
    EXPECT_EQ(decoded(builds_selftest_status(*api)), slot_record(api->builds_selftest));
    EXPECT_TRUE(api->builds_selftest.running);
    EXPECT_EQ(decoded(builds_selftest_status(*api)).message, kSelftestRunningMessage);

    start_livestats_selftest(api, refused);
    start_conn_diag(api, "eu", refused);
    // Each answer is paired with the slot it was written from, so one loop checks both tests. The
    // answers are taken after both refused starts and therefore show the finished state.
    for (const auto& [answer, slot] :
         {std::pair{livestats_selftest_status(*api), &api->livestats_selftest},
          std::pair{conn_diag_status(*api), &api->conn_diag}}) {
        const SelftestStatus status = decoded(answer);
        EXPECT_EQ(status, slot_record(*slot));
        EXPECT_TRUE(status.done);
        EXPECT_FALSE(status.ok);
        // The text is a fixed opening followed by the reason that refused returned.
        EXPECT_EQ(status.message, "Could not start the test: no threads left");
    }
}

TEST_F(SelftestStatusDecoding, ThePatchChecksValuesReadBackAsTheirOutcome) {
    // Does for the patch check's record what decoded does for the plain one: it reports a decode
    // error and carries on with a default value.
    const auto patch = [](const json& answer) {
        const JsonRead<PatchSelftestStatus> read = decode_patch_selftest_status(answer);
        EXPECT_TRUE(read.ok()) << read.error << " in " << answer.dump();
        return read.value.value_or(PatchSelftestStatus{});
    };
    EXPECT_EQ(patch(patch_selftest_status(*api)), PatchSelftestStatus{}) << "never started";

    start_patch_selftest(api, held);
    EXPECT_EQ(patch(patch_selftest_status(*api)), (PatchSelftestStatus{true, false, "", {}}));

    // Calls the check itself, without a slot or a thread, so its returned JSON is decoded
    // directly. With no folder given it finishes at once as "fail", with the reason as its
    // summary.
    const json result = run_patch_selftest(
        PatchSelftestInput{std::nullopt, testing::fixture_ship_db(), std::nullopt, false});
    EXPECT_EQ(patch(result),
              (PatchSelftestStatus{false, true, "fail", "No replays folder configured"}));

    // A second state is needed because the check in the first one was started with held and still
    // counts as running.
    auto fresh = api_state_new(new_battle_reader({}, std::make_shared<StatsProvider>()),
                               [](BackgroundJob) { return std::string(); });
    start_patch_selftest(fresh, refused);
    EXPECT_EQ(
        patch(patch_selftest_status(*fresh)),
        (PatchSelftestStatus{false, true, "fail", "Could not start the test: no threads left"}));
}

TEST(SelftestStatusErrors, AWrongShapeIsAnErrorAndShowsAsAFailedTest) {
    struct Case {
        json answer;
        std::string error;
    };
    // These decoders demand their fields: an empty object is already an error, naming running
    // because that is the first one found missing.
    const std::vector<Case> cases = {
        {json::object(), "running: missing field"},
        {json{{"running", false}, {"done", true}, {"ok", "yes"}, {"message", ""}},
         "ok: invalid type: string \"yes\", expected a boolean"},
        {json::array(), "invalid type: sequence, expected a map"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_selftest_status(c.answer).error, c.error) << c.answer.dump();
        // The _or_error form turns a decode error into a finished, failed test whose message is
        // the error text, so the caller always has a record to show and never waits on a bad
        // answer.
        EXPECT_EQ(selftest_status_or_error(c.answer),
                  (SelftestStatus{false, true, false, c.error}));
    }
    EXPECT_EQ(decode_patch_selftest_status(json{{"running", true}}).error, "done: missing field");
    // The patch variant does the same with its own record: "fail" as the outcome and the decode
    // error as the summary.
    EXPECT_EQ(
        patch_selftest_status_or_error(json{{"running", false}, {"done", true}, {"summary", 3}}),
        (PatchSelftestStatus{false, true, "fail",
                             "summary: invalid type: integer `3`, expected a string"}));
}

}  // namespace selftest_status_test
}  // namespace tidebell::ui
