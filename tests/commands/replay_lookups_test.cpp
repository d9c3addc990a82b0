#include "commands/replay_lookups.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "monitor/battle_reader.hpp"
#include "stats/stats_provider.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(TIDEBELL_TEST_FIXTURES);
const std::string kNewer = "20241107_152602_PWSD108-Oland_45_Zigzag.wowsreplay";
const std::string kOlder = "20201117_104604_PWSD508-Orkan_50_Gold_harbor.wowsreplay";

// Counts the account-wide questions it is asked and knows one account.
struct CountingProvider : StatsProvider {
    int asked = 0;
    PlayerStatsMap player_stats(const std::vector<PlayerQuery>& queries) override {
        ++asked;
        PlayerStatsMap answer;
        for (const PlayerQuery& query : queries)
            if (query.account_id == 77 && query.ship_id == 0) answer[77] = PlayerStats{};
        return answer;
    }
};

struct ReplayLookupsTest : testing::SettingsFolderTest {
    std::shared_ptr<CountingProvider> provider = std::make_shared<CountingProvider>();
    std::shared_ptr<BattleReader> reader = new_battle_reader({}, provider);
    std::vector<BackgroundJob> queued;
    std::string refuse_with;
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
        replays.write("broken.wowsreplay", "not a replay");
        std::lock_guard guard(reader->lock);
        reader->replays_dir = replays.path();
    }
    void run_jobs() {
        auto jobs = std::move(queued);
        queued.clear();
        for (auto& job : jobs)
            job();
    }
};

TEST_F(ReplayLookupsTest, OutcomesAreReadOncePerReplay) {
    const std::vector<std::string> files = {kNewer, kOlder, "broken.wowsreplay", kNewer};
    EXPECT_EQ(request_replay_player_lookups(state, files), json::object());
    EXPECT_EQ(queued.size(), 3u);
    EXPECT_EQ(request_replay_player_lookups(state, files), json::object());
    EXPECT_EQ(queued.size(), 3u) << "names in flight are not queued again";
    run_jobs();
    EXPECT_EQ(request_replay_player_lookups(state, files),
              (json{{kNewer, "victory"}, {kOlder, "draw"}, {"broken.wowsreplay", "unknown"}}));
    EXPECT_TRUE(queued.empty());
}

TEST_F(ReplayLookupsTest, DemoModeAndAFailedHandOver) {
    reader->demo = true;
    EXPECT_EQ(request_replay_player_lookups(state, {kNewer}), json::object());
    EXPECT_EQ(request_replay_pr(state, kNewer), (json{{"ready", false}}));
    EXPECT_EQ(request_battle_intel(state, kNewer), (json{{"available", true}, {"intel", false}}));
    const json history = request_history_list(*state);
    EXPECT_EQ(history["available"], true);
    EXPECT_EQ(history["battles"].size(), 1u);
    EXPECT_TRUE(queued.empty());

    reader->demo = false;
    refuse_with = "queue closed";
    request_replay_player_lookups(state, {kNewer});
    EXPECT_EQ(request_replay_player_lookups(state, {kNewer}), (json{{kNewer, "unknown"}}));
}

TEST_F(ReplayLookupsTest, ReportRequestsGoFromLoadingToTheirAnswer) {
    EXPECT_EQ(request_replay_pr(state, "").dump(), R"({"ready":false})");
    EXPECT_EQ(request_replay_pr(state, kNewer).dump(),
              R"({"file":")" + kNewer + R"(","kind":"replay_pr","loading":true})");
    EXPECT_EQ(request_battle_intel(state, kNewer)["kind"], "battle_intel");
    request_replay_pr(state, kNewer);
    ASSERT_EQ(queued.size(), 2u);
    run_jobs();
    const json ratings = request_replay_pr(state, kNewer);
    EXPECT_EQ(ratings["ready"], true);
    EXPECT_TRUE(ratings["by_name"].is_object());
    const json intel = request_battle_intel(state, kNewer);
    EXPECT_FALSE(intel.contains("loading"));
    EXPECT_EQ(intel["outcome"], "Victory");
    EXPECT_TRUE(queued.empty());
}

TEST_F(ReplayLookupsTest, HistoryListsTheFolderOrSaysItIsUnavailable) {
    {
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
    EXPECT_EQ(provider->asked, 0);
    const AccountLookup known = player_stats_lookup(*reader, 77, "Known", "eu", false);
    EXPECT_TRUE(known.stats);
    EXPECT_FALSE(known.own_stats);
    EXPECT_EQ(provider->asked, 1);
}

}  // namespace
}  // namespace tidebell
