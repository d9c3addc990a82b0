// Statistics for a live battle: the fake statistics service answers the roster's humans, records
// turn into row flags, stale answers are dropped, the provider's error reaches the status, the
// clans of both teams are asked for, the builds upload keeps its guards, and the preload asks
// again only after its gap and never twice at a time.
#include "monitor/stats_enrichment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "commands/uploads.hpp"
#include "fake_services/fake_http_service.hpp"
#include "fake_services/fake_stats_world.hpp"
#include "monitor/arena_info.hpp"
#include "monitor/monitor_fixtures.hpp"
#include "support/env_guard.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/manual_clock.hpp"
#include "support/roster_builder.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The battle gets the key that enrich_battle is later called with, because answers are applied
// only to the battle of that key. The enriching flag starts as true, as if a look-up were under
// way, so a test can see whether the call finished its work or gave up.
std::shared_ptr<BattleReader> reader_with_fixture_battle(std::shared_ptr<StatsProvider> provider) {
    auto reader = new_battle_reader({}, std::move(provider));
    const json arena = testing::arena_fixture();
    update_battle(*reader, [&](BattleData& battle) {
        battle = parse_arena_info(arena, testing::fixture_ship_db());
        battle.battle_key = arena_battle_key(arena);
        battle.roster_enriching = true;
    });
    return reader;
}

// Returns a copy taken under the lock. It must not be called by a thread that already holds the
// lock.
std::string key_of(const BattleReader& reader) {
    std::lock_guard guard(reader.lock);
    return reader.battle.battle_key;
}

struct FakeServiceEnrichment : testing::FakeStatsTest {
    testing::EnvGuard env;
};

TEST_F(FakeServiceEnrichment, HumansOfTheRosterGetTheirStatisticsByAccountId) {
    env.set("BRINEDEX_API_URL", fake.base_url());
    auto reader = reader_with_fixture_battle(create_stats_client());
    enrich_battle(*reader, key_of(*reader));

    // A set, because the roster may be split over several requests and only the ids that were
    // asked for matter.
    std::set<std::int64_t> asked;
    for (const auto& request : fake.http().requests()) {
        if (request.method != "POST" || request.path != "/api/players") continue;
        for (const json& player : json::parse(request.body).value("players", json::array()))
            asked.insert(player.at("account_id").get<std::int64_t>());
    }
    namespace w = testing::fake_world;
    EXPECT_EQ(asked, (std::set<std::int64_t>{w::kCrazyWanna, w::kSamuelLau, w::kHenryQuan,
                                             w::kAaakkkiii}));
    const json status = status_snapshot(*reader);
    EXPECT_EQ(status["roster_enriching"], false);
    EXPECT_EQ(status["stats_error"], "");
    int with_stats = 0;
    for (const char* team : {"allies", "enemies"})
        for (const json& row : status[team]) {
            // Bots are not looked up, so their statistics must be null and they are left out of
            // the count.
            if (row["is_bot"] == true) {
                EXPECT_TRUE(row["stats"].is_null());
                continue;
            }
            EXPECT_TRUE(row["stats"].is_object()) << row["name"];
            with_stats += row["stats"].is_object();
        }
    // All four humans of the two teams together; without this count the loop would also pass on
    // empty teams.
    EXPECT_EQ(with_stats, 4);
    EXPECT_GT(status["ally_summary"]["players_with_stats"].get<int>(), 0);
}

// The fixture battle whose humans carry roster ids that are not their account ids, as the game
// may write them: each is found by name.
std::shared_ptr<BattleReader> reader_with_arena_ids(std::shared_ptr<StatsProvider> provider) {
    auto reader = reader_with_fixture_battle(std::move(provider));
    update_battle(*reader, [](BattleData& battle) {
        // The humans are numbered 11, 12 and so on, allies first, and both id fields get the
        // number. Bots keep their ids. None of these numbers is an account, so the real ids can
        // only come from the look-up by name.
        std::int64_t arena_id = 11;
        for (auto* team : {&battle.allies, &battle.enemies})
            for (PlayerRow& row : *team)
                if (!row.is_bot) row.account_id = row.arena_id = arena_id++;
    });
    return reader;
}

TEST_F(FakeServiceEnrichment, EachNameIsLookedUpOnceAndTheStatisticsGoFirst) {
    env.set("BRINEDEX_API_URL", fake.site_url());
    // With this address and key the statistics are requested at /api/monitor/players, the path
    // searched for below, while the test above sees /api/players.
    env.set("BRINEDEX_API_KEY", "monitor-key");
    env.set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
    auto reader = reader_with_arena_ids(create_stats_client());
    enrich_battle(*reader, key_of(*reader));

    // The order counts from 1, so a position of 0 means that no such request was seen. Both
    // positions keep the first request of their kind.
    std::size_t searches = 0, players = 0, account_info = 0, order = 0;
    for (const auto& request : fake.http().requests()) {
        ++order;
        // Only the end of the path is compared, since the proxy's own path comes before it.
        if (request.path.ends_with("/wows/account/list/")) ++searches;
        if (request.path == "/api/monitor/players" && players == 0) players = order;
        if (request.path.ends_with("/wows/account/info/") && account_info == 0)
            account_info = order;
    }
    EXPECT_EQ(searches, 4u);  // one per human, not again for the statistics
    ASSERT_GT(players, 0u);
    ASSERT_GT(account_info, 0u);
    // Both requests need the account ids, so the name searches come before them; what is checked
    // here is that the statistics do not wait for the account details as well.
    EXPECT_LT(players, account_info);  // the statistics as soon as the ids are known

    namespace w = testing::fake_world;
    // The rows started with made-up ids from 11 up; finding the four real accounts here shows that
    // the looked-up ids were written back to the rows.
    std::set<std::int64_t> ids;
    const json status = status_snapshot(*reader);
    for (const char* team : {"allies", "enemies"})
        for (const json& row : status[team]) {
            if (row["is_bot"] == true) continue;
            ids.insert(row["account_id"].get<std::int64_t>());
            EXPECT_TRUE(row["stats"].is_object()) << row["name"];
        }
    EXPECT_EQ(
        ids, (std::set<std::int64_t>{w::kCrazyWanna, w::kSamuelLau, w::kHenryQuan, w::kAaakkkiii}));
}

// A provider with canned answers, for the cases the service cannot easily be made to give.
struct CannedProvider : StatsProvider {
    // Returned whole whatever the query, so the code under test has to pick each row's record by
    // id.
    PlayerStatsMap stats;
    PlayerStatsMap publisher;
    std::string error;
    // Counts the calls of monitor_players, the request a preload makes, separately from
    // player_stats.
    int preloads = 0;
    PlayerStatsMap player_stats(const std::vector<PlayerQuery>&) override { return stats; }
    PlayerStatsMap publisher_account_stats(const std::vector<PlayerQuery>&) override {
        return publisher;
    }
    std::string last_error() override { return error; }
    PlayerStatsMap monitor_players(const std::vector<PlayerQuery>&) override {
        ++preloads;
        return stats;
    }
    std::map<std::int64_t, std::int64_t> accounts;  // roster id → account id
    // Zero stands for "not found". With the map left empty no id is resolved, and rows keep the
    // ids they have.
    std::int64_t resolve_account_id(std::int64_t id, const std::string&) override {
        const auto found = accounts.find(id);
        return found == accounts.end() ? 0 : found->second;
    }
    std::vector<std::pair<std::vector<std::string>, std::string>> clan_requests;
    ClanEntryMap clans_by_tags(const std::vector<std::string>& tags,
                               const std::string& region) override {
        // Keeps each request with its region for later checks and answers with no clans.
        clan_requests.emplace_back(tags, region);
        return {};
    }
};

TEST(StatsEnrichment, RecordsBecomeRowFlagsAndThePublisherFillsGaps) {
    PlayerRow row;
    row.account_id = 1;
    PlayerStats hidden;
    hidden.hidden = true;
    hidden.clan_tag = "ABC";
    hidden.brinedex_region = "na";
    apply_stats_record(row, hidden);
    EXPECT_TRUE(row.stats_hidden);
    EXPECT_TRUE(row.stats.has_value());  // hidden counts as resolved
    EXPECT_EQ(row.clan_tag, "ABC");
    EXPECT_EQ(row.brinedex_region, "na");

    PlayerRow waiting;
    PlayerStats pending;
    // The service is still collecting this player's data and has only a baseline so far. The
    // record is not stored as statistics; the row is marked as preloading and pending instead.
    pending.preload_pending = true;
    pending.baseline_only = true;
    apply_stats_record(waiting, pending);
    EXPECT_FALSE(waiting.stats.has_value());
    EXPECT_TRUE(waiting.stats_preloading);
    EXPECT_TRUE(waiting.stats_pending);

    auto provider = std::make_shared<CannedProvider>();
    // Two sources for one player, one giving the rating and the other the win rate. The row must
    // end up with both, in one record.
    provider->stats[testing::fake_world::kHenryQuan].pr = 1500;
    provider->publisher[testing::fake_world::kHenryQuan].account_wr = 55;
    // The spaces and the line break are there to be trimmed: the status shows only "service slow".
    provider->error = "  service slow \n";
    auto reader = reader_with_fixture_battle(provider);
    enrich_battle(*reader, key_of(*reader));
    const json status = status_snapshot(*reader);
    EXPECT_EQ(status["stats_error"], "service slow");
    // The checks on the row stand inside a condition, so without this flag the test would pass if
    // the player were missing.
    bool found = false;
    for (const json& row_json : status["allies"])
        if (row_json["account_id"] == testing::fake_world::kHenryQuan) {
            found = true;
            EXPECT_EQ(row_json["stats"]["pr"], 1500.0);
            EXPECT_EQ(row_json["stats"]["account_wr"], 55.0);
        }
    EXPECT_TRUE(found);
}

TEST(StatsEnrichment, PublisherRecordsByRosterIdReachTheRowOfTheAccountFound) {
    namespace w = testing::fake_world;
    auto provider = std::make_shared<CannedProvider>();
    auto reader = reader_with_arena_ids(provider);
    std::int64_t henry = 0;
    {
        // The lock is held only in this block. It has to be free again before key_of is called
        // below, which takes the same lock.
        std::lock_guard guard(reader->lock);
        for (const PlayerRow& row : reader->battle.allies)
            if (row.name == "HenryQuan") henry = row.arena_id;
    }
    ASSERT_GT(henry, 0);
    provider->accounts[henry] = w::kHenryQuan;
    provider->stats[w::kHenryQuan].pr = 1500;    // the statistics by account id
    // The two records have different keys for the same person. By the time they are joined the
    // row's account id may already be the real one, so the publisher's record has to be matched
    // through the roster id.
    provider->publisher[henry].account_wr = 55;  // the publisher's by the roster's id
    enrich_battle(*reader, key_of(*reader));
    const json status = status_snapshot(*reader);
    bool found = false;
    for (const json& row : status["allies"])
        if (row["name"] == "HenryQuan") {
            found = true;
            EXPECT_EQ(row["account_id"], w::kHenryQuan);
            EXPECT_EQ(row["stats"]["pr"], 1500.0);
            EXPECT_EQ(row["stats"]["account_wr"], 55.0);
        }
    EXPECT_TRUE(found);
}

TEST(StatsEnrichment, AnswersForAnotherOrAnEndedBattleAreDropped) {
    auto provider = std::make_shared<CannedProvider>();
    provider->stats[testing::fake_world::kHenryQuan].pr = 1500;
    auto reader = reader_with_fixture_battle(provider);
    const std::string key = key_of(*reader);

    // No battle has this key, so the call returns without touching the current one: the flag is
    // still true, where a finished enrichment would have cleared it.
    enrich_battle(*reader, "0000000000000000");
    EXPECT_EQ(status_snapshot(*reader)["roster_enriching"], true);

    update_battle(*reader, [](BattleData& battle) {
        battle.active = false;
        battle.ended = true;
    });
    // The key is right this time, but the battle has ended, so the canned rating must not reach
    // any row.
    enrich_battle(*reader, key);
    const json ended = status_snapshot(*reader);
    for (const json& row : ended["allies"])
        EXPECT_TRUE(row["stats"].is_null());
}

TEST(StatsEnrichment, TheLiveBattleAsksForTheTeamsClansAfterTheStatistics) {
    auto canned = std::make_shared<CannedProvider>();
    auto reader = reader_with_fixture_battle(canned);
    update_battle(*reader, [](BattleData& battle) {
        for (PlayerRow& row : battle.enemies)
            if (!row.is_bot) row.clan_tag = "ENEMY";
    });
    enrich_battle(*reader, key_of(*reader));
    ASSERT_EQ(canned->clan_requests.size(), 1u);
    // The tag is expected once, however many enemies carry it.
    EXPECT_EQ(canned->clan_requests[0].first, (std::vector<std::string>{"ENEMY"}));
    EXPECT_EQ(status_snapshot(*reader)["clan_battle"]["enemy_tag"], "ENEMY");
}

// The builds upload after a battle, with a recording uploader and the consent in the settings.
struct BuildsUpload : testing::SettingsFolderTest {
    // The test calls the upload directly with this reader; the keys already dealt with are kept in
    // the uploads object, so they last for one test.
    std::shared_ptr<BattleReader> reader = new_battle_reader({}, std::make_shared<StatsProvider>());
    BuildUploads uploads;
    std::vector<std::string> sent;
    // Three answers are possible: success, failure with a message, or nothing at all when no
    // request was made. Only the last leaves the battle open for another try.
    std::optional<BuildUploadResult> answer = BuildUploadResult{true, ""};
    std::vector<PlayerRow> allies = {testing::RowBuilder("a", 1), testing::RowBuilder("b", 2)};
    // Player "d" has the id 0, which stands for no id, so three of these four players count in the
    // log line.
    std::vector<PlayerRow> enemies = {testing::RowBuilder("c", 3), testing::RowBuilder("d", 0)};

    void SetUp() override {
        // Removed so that the consent comes from the config file alone, which the tests rewrite as
        // they go.
        settings.env().unset("TIDEBELL_UPLOAD_BUILDS");
        write_config(R"({"share_battle_data": true})");
        // The answer is read at the time of each call, so a test can change it between two
        // uploads. Each call that gets past the guards is recorded in sent.
        uploads.upload = [this](const std::string& key, std::string_view mode, std::string_view map,
                                const std::vector<PlayerRow>&, const std::vector<PlayerRow>&) {
            EXPECT_EQ(mode, "Random Battle");
            EXPECT_EQ(map, "Solomon Islands");
            sent.push_back(key);
            return answer;
        };
    }
    void upload(const std::string& key) {
        upload_builds_after_battle(*reader, key, "Random Battle", "Solomon Islands", allies,
                                   enemies, uploads);
    }
};

TEST_F(BuildsUpload, GuardsAndOncePerBattle) {
    upload("");  // no battle key
    reader->demo = true;
    upload("k1");
    reader->demo = false;
    write_config(R"({"share_battle_data": false})");
    // The guards are an empty key, demo mode and missing consent. The key "k1" is refused twice
    // here and still goes out further down, so a refusal does not use up the battle's one upload.
    upload("k1");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(crash_log(), "");

    write_config(R"({"share_battle_data": true})");
    upload("k1");
    upload("k1");  // sent once per battle key
    EXPECT_EQ(sent, std::vector<std::string>{"k1"});
    EXPECT_NE(crash_log().find(
                  "uploaded battle roster (3 players) to Monitor builds API"),  // "d" has no id
              std::string::npos);

    answer = BuildUploadResult{false, "HTTP 503"};
    // The failure is recorded like a success: the second call does not reach the uploader, which
    // is why "k2" appears once.
    upload("k2");
    upload("k2");  // a failed request is not tried again either
    EXPECT_EQ(sent, (std::vector<std::string>{"k1", "k2"}));
    EXPECT_NE(crash_log().find("build upload failed (won't retry this battle): HTTP 503"),
              std::string::npos);
}

TEST_F(BuildsUpload, NothingSentIsNotRecorded) {
    answer = std::nullopt;
    upload("k1");
    upload("k1");
    // Both calls reached the uploader, since an empty answer leaves no key behind.
    EXPECT_EQ(sent, (std::vector<std::string>{"k1", "k1"}));
    EXPECT_TRUE(uploads.sent_keys.empty());

    // The program's own uploader, against a fake service: a roster without a player it may
    // send sends nothing and records nothing; the humans go out once.
    testing::FakeHttpService service;
    // The fake accepts the upload with 204, a success without a body.
    service.on("POST", "/api/monitor/builds", testing::CannedResponse{204, "", "text/plain"});
    settings.env().set("BRINEDEX_API_URL", service.base_url());
    uploads.upload = upload_battle_builds;
    // The rosters are moved aside and both members get new values right after, so the moved-from
    // vectors are not read. Below they are copied back.
    const auto ally_humans = std::move(allies);
    const auto enemy_humans = std::move(enemies);
    allies = {testing::RowBuilder("bot", 0).bot()};
    enemies = {testing::RowBuilder("no id", 0)};
    // Neither a bot nor a human without an id may be sent, so the real uploader makes no request,
    // and "k1" is still free for the full roster.
    upload("k1");
    EXPECT_EQ(service.count("POST", "/api/monitor/builds"), 0u);
    EXPECT_TRUE(uploads.sent_keys.empty());
    EXPECT_EQ(crash_log(), "");
    allies = ally_humans;
    enemies = enemy_humans;
    upload("k1");
    upload("k1");
    EXPECT_EQ(service.count("POST", "/api/monitor/builds"), 1u);
    // Three calls used this key, but only one request went out: the first had nobody to send, the
    // second sent, and the third found the key recorded.
    EXPECT_EQ(uploads.sent_keys, std::set<std::string>{"k1"});
}

TEST(StatsEnrichment, PreloadWaitsItsGapAndNeverRunsTwice) {
    auto provider = std::make_shared<CannedProvider>();
    auto reader = reader_with_fixture_battle(provider);
    // A preload runs only while some row is marked as preloading, so the allied humans are marked
    // first.
    update_battle(*reader, [](BattleData& battle) {
        for (PlayerRow& row : battle.allies)
            if (!row.is_bot) row.stats_preloading = true;
    });
    provider->stats[testing::fake_world::kHenryQuan].pr = 900;

    testing::ManualClock clock;
    PreloadState state;
    std::vector<std::function<void()>> jobs;
    // Jobs are collected instead of run. A preload therefore stays "running" until the test calls
    // its job, without threads or real waiting.
    auto run = [&](std::function<void()> job) { jobs.push_back(job); };
    EXPECT_TRUE(keep_preload_going(reader, state, clock.now(), 5, run));
    clock.advance(30s);
    // After 30 seconds the gap of 25 has passed, so the job that has not finished is the only
    // reason for the refusal.
    EXPECT_FALSE(keep_preload_going(reader, state, clock.now(), 5, run));  // still running
    ASSERT_EQ(jobs.size(), 1u);
    jobs[0]();
    EXPECT_EQ(provider->preloads, 1);
    clock.advance(-20s);  // 10 s after the start: below 20 + 5
    EXPECT_FALSE(keep_preload_going(reader, state, clock.now(), 5, run));
    clock.advance(15s);  // 25 s after the start
    // The gap of 20 + 5 seconds counts from the start of the last preload, not from its end, and
    // exactly 25 is enough.
    EXPECT_TRUE(keep_preload_going(reader, state, clock.now(), 5, run));

    // The answered player no longer preloads; with nobody left the preload ends.
    jobs[1]();
    // The provider answers for one player only, so the flags of the others are cleared by hand to
    // reach the state with nobody left.
    update_battle(*reader, [](BattleData& battle) {
        for (PlayerRow& row : battle.allies)
            row.stats_preloading = false;
    });
    clock.advance(60s);
    // A minute has passed and both jobs are done, so neither the gap nor a running job explains
    // this refusal: no row is preloading any more.
    EXPECT_FALSE(keep_preload_going(reader, state, clock.now(), 5, run));
    const json snapshot = status_snapshot(*reader);
    for (const json& row : snapshot["allies"]) {
        if (row["account_id"] == testing::fake_world::kHenryQuan) {
            // The preload's answer was written to the row as normal statistics, without a call of
            // enrich_battle.
            EXPECT_EQ(row["stats"]["pr"], 900.0);
        }
    }
}

}  // namespace
}  // namespace tidebell
