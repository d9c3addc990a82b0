/*
 * Drives the state pass with hand-picked seconds instead of a real clock: when a sample upload is
 * attempted, when the pass polls, and that its thread is started once. SampleStepTest holds one
 * API state, one `last` slot and one recorder, and step() feeds them to sample_upload_step. The
 * slot carries the second of the latest attempt from step to step, so the order of calls within a
 * test matters. The final test is separate and posts error reports to a local fake HTTP service.
 */
#include "commands/state_pass.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "battlelog/match_log.hpp"
#include "fake_services/fake_http_service.hpp"
#include "monitor/arena_info.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/monitor_fixtures.hpp"
#include "settings/config.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

// Records the uploads an attempt starts instead of sending anything.
struct UploadRecorder {
    std::mutex lock;
    int samples = 0;
    std::vector<std::string> matchups;

    // The callbacks capture `this`, so the recorder must outlive the SampleUploads it returns.
    // They lock because the racing test reaches them from two threads.
    SampleUploads uploads() {
        return {[this] {
                    std::lock_guard guard(lock);
                    ++samples;
                },
                [this](const std::string& region) {
                    std::lock_guard guard(lock);
                    matchups.push_back(region);
                },
                [](std::string, std::function<void()> body) -> ThreadStart {
                    body();  // run inline: the test sees the upload at once
                    return true;
                }};
    }
};

struct SampleStepTest : testing::SettingsFolderTest {
    // The job callback returns an empty string without running the job, so background work handed
    // to this state does not happen here.
    std::shared_ptr<ApiState> state =
        api_state_new(new_battle_reader({}), [](BackgroundJob) { return std::string(); });
    // Second of the latest attempt, with 0 meaning none yet: from 0 the first attempt is due at
    // 45, and from any later value after 300 more seconds.
    std::atomic<std::uint64_t> last{0};
    UploadRecorder recorder;

    void consent(bool on) { write_config(json{{"share_battle_data", on}}.dump()); }
    void step(std::uint64_t secs, const json& status = json::object()) {
        sample_upload_step(*state, status, secs, last, recorder.uploads());
    }
};

TEST_F(SampleStepTest, FirstAttemptAtFortyFiveThenEveryThreeHundredSeconds) {
    consent(true);
    step(44);
    EXPECT_EQ(recorder.samples, 0);
    step(45);
    EXPECT_EQ(recorder.samples, 1);
    // Moves the slot by hand. 150 and 399 are 50 and 299 seconds after 100, so neither is due,
    // while 400 is exactly 300 after it and is.
    last = 100;
    for (std::uint64_t secs : {150, 399})
        step(secs);
    EXPECT_EQ(recorder.samples, 1);
    step(400);
    EXPECT_EQ(recorder.samples, 2);
    EXPECT_EQ(last.load(), 400u);
}

TEST_F(SampleStepTest, ConsentOffTakesTheSlotAndDemoStillLogs) {
    consent(false);
    step(45);
    EXPECT_EQ(recorder.samples, 0);
    // The slot is taken even though consent stopped the upload. Second 100 is then only 55 seconds
    // after 45, so switching consent on does not bring the next attempt forward.
    EXPECT_EQ(last.load(), 45u);
    consent(true);
    step(100);
    EXPECT_EQ(recorder.samples, 0) << "the abandoned attempt still counts";

    state->monitor->demo = true;
    // With the slot back at 0, second 500 would be due. That it stays 0 shows demo mode turns away
    // before claiming the slot, unlike missing consent.
    last = 0;
    const json demo_status = {{"active", true}, {"roster_enriching", false}};
    step(500, demo_status);
    EXPECT_EQ(recorder.samples, 0);
    EXPECT_EQ(last.load(), 0u);
}

// Both threads find the slot due, since 400 - 100 = 300. Testing and claiming it must be one
// atomic step, because a separate load and store would let both start an upload.
TEST_F(SampleStepTest, RacingCallersStartOneAttempt) {
    consent(true);
    last = 100;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([this] { step(400); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(recorder.samples, 1);
}

// The account id must be a positive JSON integer and signed_in a real boolean: 12345.0, "12345",
// -3 and the text "true" each start no matchup upload. An empty region falls back to "eu".
TEST_F(SampleStepTest, MatchupsOnlyForAWholeAccountId) {
    consent(true);
    struct Case {
        json auth;
        std::vector<std::string> regions;
    };
    const Case cases[] = {
        {{{"signed_in", true}, {"account_id", 12345}, {"region", "na"}}, {"na"}},
        {{{"signed_in", true}, {"account_id", 12345}, {"region", ""}}, {"eu"}},
        {{{"signed_in", true}, {"account_id", 12345.0}}, {}},
        {{{"signed_in", true}, {"account_id", "12345"}}, {}},
        {{{"signed_in", true}, {"account_id", -3}}, {}},
        {{{"signed_in", "true"}, {"account_id", 12345}}, {}},
    };
    // Each case advances 300 seconds, from 1000 to 2500, so every step is due and a missing
    // matchup can only come from the sign-in data.
    std::uint64_t secs = 1000;
    for (const Case& c : cases) {
        recorder.matchups.clear();
        step(secs, json{{"wg_auth", c.auth}});
        secs += 300;
        EXPECT_EQ(recorder.matchups, c.regions) << c.auth;
    }
    // Sample uploads do not depend on the sign-in: all six cases start one.
    EXPECT_EQ(recorder.samples, 6);
}

// Ship 5 is on both teams but listed once, and the ids 0 and 3.0 are skipped. The region comes
// from the first ally, trimmed and lowercased from " NA " to "na"; a null status gives "eu".
TEST(RosterShipIds, DistinctIdsAndTheFirstRegion) {
    const json status = {
        {"allies",
         {{{"ship_id", 5}, {"brinedex_region", " NA "}},
          {{"ship_id", 7}, {"brinedex_region", "eu"}}}},
        {"enemies", {{{"ship_id", 5}}, {{"ship_id", 0}}, {{"ship_id", 9}}, {{"ship_id", 3.0}}}}};
    const auto [ids, region] = roster_ship_ids(&status);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 7, 9}));
    EXPECT_EQ(region, "na");
    EXPECT_EQ(roster_ship_ids(nullptr).second, "eu");
}

// Idle time is the current second minus that of the last frame, and polling starts at 6: 105 - 100
// = 5 does not poll, 106 - 100 = 6 does. A plain unsigned 100 - 104 would wrap to a huge idle
// time, hence the case with the heartbeat ahead.
TEST_F(SampleStepTest, TheStatePassPollsOnlyWhenNoFrameWasDrawnForSixSeconds) {
    int polls = 0;
    const auto after_poll = [&](ApiState&, const json& status) {
        ++polls;
        EXPECT_TRUE(status.contains("active"));
    };
    EXPECT_FALSE(state_pass_cycle(*state, 105, 100, after_poll));
    EXPECT_FALSE(state_pass_cycle(*state, 100, 104, after_poll));  // heartbeat ahead counts as 0
    EXPECT_TRUE(state_pass_cycle(*state, 106, 100, after_poll));
    EXPECT_TRUE(state_pass_cycle(*state, 6, 0, after_poll));  // before the first frame
    EXPECT_EQ(polls, 2);
}

TEST_F(SampleStepTest, AHiddenWindowStillLogsTheBattleAndUploadsOncePerSlot) {
    consent(true);
    const json arena = testing::arena_fixture();
    update_battle(*state->monitor, [&](BattleData& battle) {
        battle = parse_arena_info(arena, testing::fixture_ship_db());
        battle.battle_key = arena_battle_key(arena);
    });
    // The inner lambda copies `secs` because the outer parameter is gone once the callback has
    // been returned; a reference to it would dangle.
    const auto after_poll = [&](std::uint64_t secs) {
        return [&, secs](ApiState& s, const json& status) {
            sample_upload_step(s, status, secs, last, recorder.uploads());
        };
    };
    for (std::uint64_t secs : {100, 103, 105, 400})
        EXPECT_TRUE(state_pass_cycle(*state, secs, 0, after_poll(secs)));
    EXPECT_EQ(recorder.samples, 2);  // at 100 and at 400
    const std::string log = testing::read_file(match_log_path());
    // Four passes see the same battle, yet the log gains a single line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST_F(SampleStepTest, TheStatePassStartsOnce) {
    int started = 0;
    // Reports success without running the body, so only the number of start requests is measured.
    const ThreadStarter count = [&](std::string name, std::function<void()>) -> ThreadStart {
        EXPECT_EQ(name, "hidden-pump");
        ++started;
        return true;
    };
    start_state_pass(state, count);
    start_state_pass(state, count);
    EXPECT_EQ(started, 1);
}

}  // namespace
}  // namespace tidebell

namespace tidebell {
namespace {

// The key is trimmed before use, so "  key " is sent as "Bearer key" and a key of spaces counts as
// none. The service answers 500 each time, and exactly three requests for three calls show that a
// failed report is not retried.
TEST(SendErrorReport, BearerOnlyForAKeyThatIsNotBlank) {
    testing::FakeHttpService service;
    service.on("POST", "/report", testing::CannedResponse{500, "{}"});
    const std::string url = service.base_url() + "/report";
    send_error_report(url, "", R"({"a":1})");
    send_error_report(url, "   ", R"({"a":2})");
    send_error_report(url, "  key ", R"({"a":3})");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("Authorization"), "");
    EXPECT_EQ(requests[1].header("Authorization"), "");
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer key");
    EXPECT_EQ(requests[2].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[2].body, R"({"a":3})");
}

}  // namespace
}  // namespace tidebell
