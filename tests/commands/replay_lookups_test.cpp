/*
 * Checks how questions about replays are answered without blocking: a request returns at once,
 * with a stored answer or a loading mark, and hands the reading over as a background job. The
 * fixture collects those jobs in a vector instead of running them, so a test goes through request,
 * run_jobs and request again, and checks both the answer and the queue at each step. Reader, state
 * and replay folder are shared by all steps of one test. The history list and the account lookup
 * are called directly, without a job.
 */
#include "commands/replay_lookups.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>

#include "monitor/battle_reader.hpp"
#include "stats/stats_provider.hpp"
#include "support/loopback.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(TIDEBELL_TEST_FIXTURES);
// The expected answers depend on the contents of these two fixtures: this one decodes to a
// victory, kOlder to a draw.
const std::string kNewer = "20241107_152602_PWSD108-Oland_45_Zigzag.wowsreplay";
const std::string kOlder = "20201117_104604_PWSD508-Orkan_50_Gold_harbor.wowsreplay";

// Counts the account-wide questions it is asked and knows one account.
struct CountingProvider : StatsProvider {
    // Counts calls, not queries: one call with several queries adds 1.
    int asked = 0;
    PlayerStatsMap player_stats(const std::vector<PlayerQuery>& queries) override {
        ++asked;
        PlayerStatsMap answer;
        // Only account 77 with ship_id 0, the account-wide question, gets an entry. Any other
        // query is simply absent from the map.
        for (const PlayerQuery& query : queries)
            if (query.account_id == 77 && query.ship_id == 0) answer[77] = PlayerStats{};
        return answer;
    }
};

// Members are initialised in the order they are declared: provider must come before reader, and
// reader before state, because each is passed to the next one.
struct ReplayLookupsTest : testing::SettingsFolderTest {
    std::shared_ptr<CountingProvider> provider = std::make_shared<CountingProvider>();
    std::shared_ptr<BattleReader> reader = new_battle_reader({}, provider);
    std::vector<BackgroundJob> queued;
    std::string refuse_with;
    // Stands in for the job queue. An empty return value means the job was accepted; any other
    // text is the reason for refusing it, and the job is then dropped.
    std::shared_ptr<ApiState> state = api_state_new(reader, [this](BackgroundJob job) {
        if (!refuse_with.empty()) return refuse_with;
        queued.push_back(std::move(job));
        return std::string();
    });
    testing::TempDir replays;

    ReplayLookupsTest() {
        // A fresh ship cache, so that naming ships never starts a refresh from outside.
        fs::create_directories(settings.dir());
        fs::copy_file(kFixtures / "ship_db" / "ships.v4.json", settings.file("ships.v4.json"));
        for (const std::string& name : {kNewer, kOlder})
            fs::copy_file(kFixtures / "replays" / name, replays.path() / name);
        // Has the right extension but cannot be decoded, so its outcome becomes "unknown".
        replays.write("broken.wowsreplay", "not a replay");
        // replays_dir is changed only while holding the reader's lock, here and in the history
        // test.
        std::lock_guard guard(reader->lock);
        reader->replays_dir = replays.path();
    }
    // Moves the batch out first, so a job that queues another one appends to a fresh vector and
    // does not disturb the loop. Such a new job waits for the next call.
    void run_jobs() {
        auto jobs = std::move(queued);
        queued.clear();
        for (auto& job : jobs)
            job();
    }
};

TEST_F(ReplayLookupsTest, OutcomesAreReadOncePerReplay) {
    // kNewer is listed twice: four names, three different files, so three jobs.
    const std::vector<std::string> files = {kNewer, kOlder, "broken.wowsreplay", kNewer};
    EXPECT_EQ(request_replay_player_lookups(state, files), json::object());
    EXPECT_EQ(queued.size(), 3u);
    EXPECT_EQ(request_replay_player_lookups(state, files), json::object());
    EXPECT_EQ(queued.size(), 3u) << "names in flight are not queued again";
    run_jobs();
    // The undecodable file gets a stored answer too; otherwise each request would queue it again.
    EXPECT_EQ(request_replay_player_lookups(state, files),
              (json{{kNewer, "victory"}, {kOlder, "draw"}, {"broken.wowsreplay", "unknown"}}));
    EXPECT_TRUE(queued.empty());
}

TEST_F(ReplayLookupsTest, DemoModeAndAFailedHandOver) {
    reader->demo = true;
    // In demo mode each request answers at once and nothing is marked as loading, as the empty
    // queue below confirms.
    EXPECT_EQ(request_replay_player_lookups(state, {kNewer}), json::object());
    EXPECT_EQ(request_replay_pr(state, kNewer), (json{{"ready", false}}));
    EXPECT_EQ(request_battle_intel(state, kNewer), (json{{"available", true}, {"intel", false}}));
    const json history = request_history_list(*state);
    EXPECT_EQ(history["available"], true);
    // One battle, although the folder holds two readable replays: the demo list does not come from
    // the folder.
    EXPECT_EQ(history["battles"].size(), 1u);
    EXPECT_TRUE(queued.empty());

    reader->demo = false;
    refuse_with = "queue closed";
    // This call meets the refusal. The next one shows that a refused job is stored as "unknown"
    // and not left in flight, where it would stay unanswered.
    request_replay_player_lookups(state, {kNewer});
    EXPECT_EQ(request_replay_player_lookups(state, {kNewer}), (json{{kNewer, "unknown"}}));
}

TEST_F(ReplayLookupsTest, ReportRequestsGoFromLoadingToTheirAnswer) {
    // Without a file name there is nothing to load, so no loading mark and no job; the queue size
    // below counts only the named requests.
    EXPECT_EQ(request_replay_pr(state, "").dump(), R"({"ready":false})");
    // Comparing the dumped text works because nlohmann::json writes object keys in sorted order.
    EXPECT_EQ(request_replay_pr(state, kNewer).dump(),
              R"({"file":")" + kNewer + R"(","kind":"replay_pr","loading":true})");
    EXPECT_EQ(request_battle_intel(state, kNewer)["kind"], "battle_intel");
    // Repeats a request already in flight: three named requests, but only two jobs, one for each
    // kind.
    request_replay_pr(state, kNewer);
    ASSERT_EQ(queued.size(), 2u);
    run_jobs();
    const json ratings = request_replay_pr(state, kNewer);
    EXPECT_EQ(ratings["ready"], true);
    EXPECT_TRUE(ratings["by_name"].is_object());
    const json intel = request_battle_intel(state, kNewer);
    EXPECT_FALSE(intel.contains("loading"));
    // The report spells the outcome with a capital, unlike the "victory" of the player lookups.
    EXPECT_EQ(intel["outcome"], "Victory");
    EXPECT_TRUE(queued.empty());
}

// Opening report after report keeps two decoded reports of each kind, the last two opened:
// going back to the one before is answered at once, an older one is read again.
TEST_F(ReplayLookupsTest, DecodedReportsAreKeptForTheLastTwoBattlesOpened) {
    // Same bytes as kNewer under another name. Reports are kept by file name, so this counts as a
    // third battle and pushes kNewer out.
    const std::string third = "20241107_152700_PWSD108-Oland_45_Zigzag.wowsreplay";
    fs::copy_file(kFixtures / "replays" / kNewer, replays.path() / third);
    for (const std::string& file : {kNewer, kOlder, third}) {
        request_battle_intel(state, file);
        request_replay_pr(state, file);
        run_jobs();
        EXPECT_FALSE(request_battle_intel(state, file).contains("loading")) << file;
        EXPECT_EQ(request_replay_pr(state, file)["ready"], true) << file;
    }
    // The opening order was kNewer, kOlder, third, so kOlder and third are the two still held.
    EXPECT_FALSE(request_battle_intel(state, kOlder).contains("loading"));
    EXPECT_EQ(request_replay_pr(state, kOlder)["ready"], true);
    EXPECT_TRUE(queued.empty()) << "the battle before is still decoded";

    EXPECT_EQ(request_battle_intel(state, kNewer)["loading"], true);
    EXPECT_EQ(request_replay_pr(state, kNewer)["loading"], true);
    EXPECT_EQ(queued.size(), 2u) << "the oldest report is read again";
}

TEST_F(ReplayLookupsTest, ChatAndBuildsAskOnceAndAnswerWithoutAFile) {
    // With no file name both requests answer ready with an empty list, so the caller has nothing
    // to wait for.
    const json no_chat = {{"ready", true}, {"chat", json::array()}};
    const json no_builds = {{"ready", true}, {"builds", json::array()}};
    EXPECT_EQ(request_replay_chat(state, ""), no_chat);
    EXPECT_EQ(request_replay_builds(state, ""), no_builds);
    EXPECT_TRUE(queued.empty());
    EXPECT_TRUE(state->jobs_in_flight.keys.empty());

    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(request_replay_chat(state, kNewer).dump(),
                  R"({"file":")" + kNewer + R"(","kind":"replay_chat","loading":true})");
        EXPECT_EQ(request_replay_builds(state, kNewer),
                  (json{{"loading", true}, {"kind", "replay_builds"}, {"file", kNewer}}));
    }
    request_replay_builds(state, kOlder);
    EXPECT_EQ(queued.size(), 3u) << "one job per key";
    // A key is the kind, a colon and the file name, so chat and builds of one replay are tracked
    // separately.
    EXPECT_EQ(state->jobs_in_flight.keys,
              (std::set<std::string>{"replay_chat:" + kNewer, "replay_builds:" + kNewer,
                                     "replay_builds:" + kOlder}));

    // Without consent the jobs send nothing and store why; the window stops asking.
    settings.env().set("BRINEDEX_API_URL", testing::closed_port_url(""));
    run_jobs();
    const json chat = request_replay_chat(state, kNewer);
    EXPECT_EQ(chat["ready"], true);
    EXPECT_EQ(chat["chat"], json::array());
    // rfind with position 0 tests for a prefix. The text is the consent refusal and not a
    // connection error, so consent is checked before the closed port is tried.
    EXPECT_EQ(chat["error"].get<std::string>().rfind("Replay not uploaded", 0), 0u);
    EXPECT_TRUE(queued.empty());
    EXPECT_TRUE(state->jobs_in_flight.keys.empty());
}

TEST_F(ReplayLookupsTest, DemoModeAnswersTheBuiltInBuild) {
    reader->demo = true;
    EXPECT_EQ(request_replay_chat(state, kNewer), (json{{"ready", true}, {"chat", json::array()}}));
    // In demo mode even an empty name gets the built-in build; outside it the answer is an empty
    // list.
    for (const std::string& file : {std::string(), kNewer}) {
        const json answer = request_replay_builds(state, file);
        EXPECT_EQ(answer, demo_replay_builds());
    }
    EXPECT_TRUE(queued.empty());

    const json answer = demo_replay_builds();
    EXPECT_EQ(answer["ready"], true);
    ASSERT_EQ(answer["builds"].size(), 1u);
    const json& build = answer["builds"][0];
    EXPECT_EQ(build["name"], "YourCallsign");
    EXPECT_EQ(build["species"], "Battleship");
    EXPECT_EQ(
        build["skills"].dump(),
        R"([{"id":19,"order":1},{"id":21,"order":2},{"id":3,"order":3},{"id":33,"order":4},)"
        R"({"id":23,"order":5},{"id":81,"order":6},{"id":26,"order":7},{"id":14,"order":8}])");
    EXPECT_EQ(build["upgrades"].size(), 6u);
    EXPECT_EQ(build["upgrades"][4], (json{{"name", "Concealment System Mod 1"},
                                          {"icon", "PCM027_ConcealmentMeasures_Mod_I"}}));
    EXPECT_EQ(build["consumables"][2],
              (json{{"name", "Spotting Aircraft"}, {"icon", "PCY005_Spotter"}}));
    EXPECT_EQ(build["signals"].size(), 4u);
    EXPECT_EQ(build["signals"][3],
              (json{{"name", "November Echo Setteseven"}, {"icon", "PCEF016_NE7_SignalFlag"}}));
    EXPECT_FALSE(build.contains("modules"));
}

TEST_F(ReplayLookupsTest, AFailedReaderJobStopsTheAsking) {
    // The return type must be spelled out: a body that only throws would be deduced as void.
    const auto boom = []() -> json { throw std::runtime_error("boom"); };
    // Called directly, without a request before it, so the failure is stored under the key at
    // once.
    run_job(*state, "replay_chat:" + kNewer, boom);
    run_job(*state, "replay_builds:" + kNewer, boom);
    // For chat and builds a failure also carries "ready" and an empty list, which ends the asking
    // while still giving the reason.
    EXPECT_EQ(request_replay_chat(state, kNewer),
              (json{{"error", "Could not load replay_chat:" + kNewer + ": boom"},
                    {"loading", false},
                    {"ready", true},
                    {"chat", json::array()}}));
    EXPECT_EQ(request_replay_builds(state, kNewer)["builds"], json::array());
    EXPECT_EQ(request_replay_builds(state, kNewer)["ready"], true);
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(job_failure_answer("replay_pr:x", "boom"),
              (json{{"loading", false}, {"error", "Could not load replay_pr:x: boom"}}))
        << "other kinds keep the generic answer";
}

TEST_F(ReplayLookupsTest, HistoryListsTheFolderOrSaysItIsUnavailable) {
    {
        // The inner block releases the lock before the request, so this thread does not hold it
        // during the call.
        std::lock_guard guard(reader->lock);
        reader->replays_dir.clear();
    }
    EXPECT_EQ(request_history_list(*state), (json{{"available", false}}));
}

TEST_F(ReplayLookupsTest, AccountLookupAsksOnlyForRealAccounts) {
    for (std::int64_t id : {0, -5}) {
        const AccountLookup lookup = player_stats_lookup(*reader, id, "x", "eu", true);
        EXPECT_FALSE(lookup.stats);
        EXPECT_FALSE(lookup.own_stats);
    }
    // Zero and negative ids are turned away before the provider is reached.
    EXPECT_EQ(provider->asked, 0);
    const AccountLookup known = player_stats_lookup(*reader, 77, "Known", "eu", false);
    EXPECT_TRUE(known.stats);
    EXPECT_FALSE(known.own_stats);
    EXPECT_EQ(provider->asked, 1);
}

}  // namespace
}  // namespace tidebell
