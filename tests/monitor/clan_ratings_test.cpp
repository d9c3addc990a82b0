// The clan keys of a clan battle: each team's majority tag, its standing from the fake service's
// clans by tags, in the status after the enrichment.
#include "monitor/clan_ratings.hpp"

#include <gtest/gtest.h>

#include "monitor/arena_info.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/monitor_fixtures.hpp"
#include "monitor/stats_enrichment.hpp"
#include "net/circuit_breaker.hpp"
#include "stats/brinedex_provider.hpp"
#include "support/fake_stats_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

// Follows the tags of two clan teams into the status. The fixture points a real provider at the
// fake service; one test enriches a battle through a reader and reads the published keys, the
// other calls apply_clan_ratings directly with no tags. Requests counted at the fake service show
// how often the clans were asked for.
struct ClanBattleKeys : testing::FakeStatsTest {
    ClanBattleKeys() {
        settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
        brinedex_breaker().record_success();
    }
    std::shared_ptr<BrinedexProvider> provider =
        std::make_shared<BrinedexProvider>(fake.base_url(), "key", 8, 600, 24, "eu");
};

TEST_F(ClanBattleKeys, AClanBattleRosterGivesTheSixKeys) {
    auto reader = new_battle_reader({}, provider);
    const json arena = testing::arena_fixture();
    update_battle(*reader, [&](BattleData& battle) {
        battle = parse_arena_info(arena, testing::fixture_ship_db());
        // The key must be stored with the battle, because enrich_battle is given it below to name
        // the battle it works on.
        battle.battle_key = arena_battle_key(arena);
        battle.is_clan_battle = true;
        for (PlayerRow& row : battle.allies)
            row.clan_tag = "IRON";
        for (PlayerRow& row : battle.enemies)
            row.clan_tag = "TBELL";
    });
    std::string key;
    {
        // The inner block releases the lock before enrich_battle runs; only the copied key leaves
        // it.
        std::lock_guard guard(reader->lock);
        key = reader->battle.battle_key;
    }
    enrich_battle(*reader, key);

    const json status = status_snapshot(*reader);
    const json& clan = status["clan_battle"];
    EXPECT_EQ(clan["ally_tag"], "IRON");
    EXPECT_EQ(clan["ally_last_season_league"], "Typhoon");
    EXPECT_EQ(clan["ally_ratings_winrate"], 54.2);
    EXPECT_EQ(clan["enemy_tag"], "TBELL");
    EXPECT_EQ(clan["enemy_last_season_league"], "");
    // A standing without a value differs by type: the league is an empty string, the win rate
    // null.
    EXPECT_TRUE(clan["enemy_ratings_winrate"].is_null());
    EXPECT_EQ(status["self_clan_tag"], "IRON");
    // Both teams' tags travel in a single request.
    EXPECT_EQ(count("GET", "/api/monitor/clans"), 1u);
}

TEST_F(ClanBattleKeys, TeamsWithoutTagsAskNothing) {
    const json keys = apply_clan_ratings(*provider, {}, {}, "eu");
    EXPECT_EQ(keys["ally_tag"], "");
    EXPECT_TRUE(keys["ally_ratings_winrate"].is_null());
    // The six keys are present even without tags, so a reader of the status need not test for
    // them.
    EXPECT_EQ(keys.size(), 6u);
    EXPECT_EQ(count("GET", "/api/monitor/clans"), 0u);
}

}  // namespace
}  // namespace tidebell
