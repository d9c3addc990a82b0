// The demo battle: its variants and the rows the tables and formulas give.
#include "monitor/demo.hpp"

#include <gtest/gtest.h>

#include "monitor/arena_info.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

// The battle's fields that the variants share or set, as one comparable value.
json battle_json(const BattleData& b) {
    // Rows go in as allies, then enemies, in one array, so a change in row order also makes two
    // battles unequal.
    json rows = json::array();
    for (const auto* team : {&b.allies, &b.enemies})
        for (const PlayerRow& row : *team)
            rows.push_back(serialize_player_row(row));
    return json{{"rows", rows},
                {"ally_summary", b.ally_summary},
                {"enemy_summary", b.enemy_summary},
                {"match_quality", b.match_quality},
                {"battle_narrative", b.battle_narrative},
                {"message", b.message},
                {"map_name", b.map_name},
                {"mode", b.mode},
                {"is_clan_battle", b.is_clan_battle},
                {"clan_battle", b.clan_battle},
                {"self_clan_tag", b.self_clan_tag},
                {"self_name", b.self_name},
                {"flags",
                 {b.active, b.source_connected, b.stats_configured, b.stats_mock, b.loading,
                  b.ended, b.roster_enriching}}};
}

TEST(DemoBattle, VariantFromTheVariable) {
    // Only "1" and "true" in any letter case choose the clan battle. The value is not trimmed, so
    // " 1" is refused, and an unset variable counts the same as an empty one.
    const struct {
        std::optional<std::string> value;
        bool clan;
    } cases[] = {{"1", true},           {"true", true}, {"TrUe", true},   {"0", false},
                 {"yes", false},        {"on", false},  {"false", false}, {"", false},
                 {std::nullopt, false}, {" 1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(demo_clan_battle_wanted(c.value), c.clan) << c.value.value_or("<unset>");

    testing::EnvGuard env;
    // Unset explicitly, since a value inherited from the shell would change which variant comes
    // first.
    env.unset("TIDEBELL_DEMO_CB");
    const BattleData random = demo_clan_battle();
    EXPECT_EQ(random.message, "Random Battle in progress · demo data");
    EXPECT_EQ(random.map_name, "Mountain Range");
    EXPECT_EQ(random.clan_battle, json::object());
    // A second call must give the same rows and summaries, so the demo data cannot depend on the
    // time or on unseeded chance.
    EXPECT_EQ(battle_json(demo_clan_battle()), battle_json(random));  // unchanging

    env.set("TIDEBELL_DEMO_CB", "true");
    const BattleData clan = demo_clan_battle();
    EXPECT_EQ(clan.mode, "Clan Battle");
    EXPECT_EQ(clan.map_name, "Land of Fire");
    EXPECT_TRUE(clan.is_clan_battle);
    EXPECT_EQ(clan.clan_battle["ally_rating"], 2184);
    EXPECT_EQ(clan.clan_battle["enemy_rank"], 130);
    // Only the variant fields differ.
    json a = battle_json(random), b = battle_json(clan);
    // The keys that may differ are erased from both sides, so the comparison below covers what is
    // left: rows, summaries, match quality, narrative, own name and the flags.
    for (const char* key :
         {"message", "map_name", "mode", "is_clan_battle", "clan_battle", "self_clan_tag"}) {
        a.erase(key);
        b.erase(key);
    }
    EXPECT_EQ(a, b);
    EXPECT_TRUE(clan.stats_mock);
    EXPECT_TRUE(clan.active);
    EXPECT_EQ(clan.self_name, "YourCallsign");
}

TEST(DemoBattle, RowsFollowTheTables) {
    const std::vector<PlayerRow> allies = demo_roster(0, 1, true);
    const std::vector<PlayerRow> enemies = demo_roster(9, 2, false);
    ASSERT_EQ(allies.size(), 12u);
    ASSERT_EQ(enemies.size(), 12u);

    // Joining the names checks the order and the members at once. The ships run by class, carrier,
    // battleships, cruisers, destroyers, and by name within a class: Daring, Gearing, Halland,
    // Shimakaze.
    std::string order;
    for (const PlayerRow& row : allies)
        order += row.ship_name + ",";
    EXPECT_EQ(order,
              "Malta,Großer Kurfürst,Kremlin,Yamato,Des Moines,Henri IV,Petropavlovsk,Zaō,"
              "Daring,Gearing,Halland,Shimakaze,");
    EXPECT_EQ(enemies.front().ship_name, "Malta");
    EXPECT_TRUE(enemies.front().stats_hidden);
    EXPECT_EQ(allies.front().clan_avg_members, 11);

    // Index 3 is the Yamato row in the order above, so a change in sorting moves the player's own
    // row and stops at the assertion below.
    const PlayerRow& self = allies[3];
    ASSERT_TRUE(self.is_self);
    // Stats is optional; the assertion ends the test before the lines below dereference an empty
    // one.
    ASSERT_TRUE(self.stats);
    EXPECT_EQ(self.name, "YourCallsign");
    EXPECT_EQ(self.stats->ship_wr, 59.6);
    EXPECT_EQ(self.stats->account_wr, 58.4);
    EXPECT_EQ(self.stats->battles, 8200);
    EXPECT_EQ(self.stats->ship_battles, 410);
    // Wins agree with the ship's battles and win rate: 410 battles at 59.6 percent give 244.36,
    // kept as the whole number 244.
    EXPECT_EQ(self.stats->wins, 244);
    EXPECT_EQ(self.stats->frags, 1.55);
    EXPECT_EQ(self.stats->account_avg_frags, 1.45);
    EXPECT_EQ(self.ship_leaderboard_rank, 15);
    // Recent form stays unset even for a row whose other figures are filled.
    EXPECT_FALSE(self.stats->form_winrate.has_value());

    int des_moines = 0, no_ship_stats = 0;
    for (const auto* team : {&allies, &enemies})
        for (const PlayerRow& row : *team) {
            // The comparison adds 1 for a match and 0 otherwise, over both teams together.
            des_moines += row.ship_id == 4273911792;
            // Three different states are kept apart: no stats at all, hidden stats, and visible
            // stats with zero battles in this ship. Only the last is counted.
            no_ship_stats += row.stats && !row.stats_hidden && row.stats->ship_battles == 0;
        }
    EXPECT_EQ(des_moines, 1);
    EXPECT_EQ(no_ship_stats, 4);  // allied rows 2 and 9, enemy rows 0 and 7
}

}  // namespace
}  // namespace tidebell
