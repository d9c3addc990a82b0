// The live roster file: rows, names and order of a real file, the battle key, broken files,
// team averages and the game version.
#include "monitor/arena_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "monitor/monitor_fixtures.hpp"
#include "support/env_guard.hpp"
#include "support/roster_builder.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::arena_fixture;
using testing::fixture_ship_db;
using testing::RowBuilder;
using testing::TempDir;

TEST(ArenaInfo, RealRosterGivesBothTeamsWithShipNamesMapAndMode) {
    const BattleData battle = parse_arena_info(arena_fixture(), fixture_ship_db());
    EXPECT_EQ(battle.allies.size(), 12u);
    EXPECT_EQ(battle.enemies.size(), 12u);
    EXPECT_EQ(battle.map_name, "Solomon Islands");
    EXPECT_EQ(battle.mode, "Random Battle");
    EXPECT_EQ(battle.message, "Random Battle in progress");
    EXPECT_TRUE(battle.active);
    EXPECT_FALSE(battle.is_clan_battle);
    EXPECT_EQ(battle.self_name, "HenryQuan");
    EXPECT_FALSE(battle.date_time.empty());

    int bots = 0, selves = 0;
    // The loop takes pointers to the teams themselves, not copies, so the address comparison below
    // can tell on which side the own player stands.
    for (const auto* team : {&battle.allies, &battle.enemies}) {
        for (const PlayerRow& row : *team) {
            // "Ship #" and the id is the placeholder for a ship the database doesn't know, so no
            // row may start with it here.
            EXPECT_EQ(row.ship_name.rfind("Ship #", 0), std::string::npos) << row.ship_id;
            EXPECT_GT(row.tier, 0);
            EXPECT_EQ(row.arena_id, row.account_id);
            // Parsing only marks who needs statistics: humans are pending, bots are not, and no
            // row has any yet.
            EXPECT_EQ(row.stats_pending, !row.is_bot);
            EXPECT_FALSE(row.stats.has_value());
            bots += row.is_bot;
            if (row.is_self) {
                ++selves;
                EXPECT_EQ(team, &battle.allies);
                EXPECT_EQ(row.name, "HenryQuan");
            }
        }
        // Checks against the roster's own comparator; neighbours that compare equal are accepted
        // in either order.
        EXPECT_TRUE(std::is_sorted(team->begin(), team->end(), compare_roster_rows));
    }
    EXPECT_EQ(selves, 1);
    EXPECT_EQ(bots, 20);  // four humans: the own player, one ally and two enemies
}

TEST(ArenaInfo, RowsCarryTheNationsDisplayName) {
    const ShipDb db = fixture_ship_db();
    // Name and id are fixed so that the nation can depend only on the ship id.
    const auto nation_of = [&](std::int64_t ship_id) {
        return arena_player_row(json{{"name", "p"}, {"id", 7}, {"shipId", ship_id}}, db).nation;
    };
    EXPECT_EQ(nation_of(4082055120), "U.S.A.");  // "usa": what a search for "u.s.a." finds
    EXPECT_EQ(nation_of(4186879312), "Pan-Asia");
    EXPECT_EQ(nation_of(4082054960), "Pan-America");
    EXPECT_EQ(nation_of(0), "");  // an unknown ship has no nation
}

// A first start reads the roster before the ship database has arrived; the rows take the ships'
// texts once it has, and are sorted again.
TEST(ArenaInfo, RowsReadBeforeTheShipDatabaseTakeItsTextsLater) {
    BattleData battle = parse_arena_info(arena_fixture(), new_ship_db());
    // Tier 0 marks a ship still unknown. If the rows were already filled here, the rest of the
    // test would prove nothing, so it stops.
    ASSERT_EQ(battle.allies.front().tier, 0);
    EXPECT_EQ(battle.allies.front().ship_name.rfind("Ship #", 0), 0u);
    // The return value tells whether anything was filled in, so an empty database must give false.
    EXPECT_FALSE(fill_known_ships(battle, new_ship_db()));  // still nothing known

    const ShipDb db = fixture_ship_db();
    EXPECT_TRUE(fill_known_ships(battle, db));
    // The reference is the same roster parsed with the database present from the start. Comparing
    // row by row also checks the order, because class, tier and ship name, which decide it, were
    // unknown at the first sort.
    const BattleData expected = parse_arena_info(arena_fixture(), db);
    for (const auto& [got, want] : {std::pair{&battle.allies, &expected.allies},
                                    std::pair{&battle.enemies, &expected.enemies}}) {
        // Stops on different sizes, since the loop below indexes both lists with one counter.
        ASSERT_EQ(got->size(), want->size());
        for (std::size_t i = 0; i < got->size(); ++i) {
            EXPECT_EQ((*got)[i].name, (*want)[i].name) << i;
            EXPECT_EQ((*got)[i].ship_name, (*want)[i].ship_name) << i;
            EXPECT_EQ((*got)[i].nation, (*want)[i].nation) << i;
            EXPECT_EQ((*got)[i].tier_roman, (*want)[i].tier_roman) << i;
        }
    }
    EXPECT_FALSE(fill_known_ships(battle, db));  // nothing left to fill
}

TEST(ArenaInfo, BotMarksAndClanTagComeFromTheEntry) {
    const ShipDb db = fixture_ship_db();
    // A bot is known by colons around its name or by either spelling of the flag. A single ":" is
    // not enough: one character can't be both the opening and the closing mark. Entries without an
    // id or ship are accepted too.
    EXPECT_TRUE(arena_player_row(json{{"name", ":Spee:"}, {"id", 5}}, db).is_bot);
    EXPECT_TRUE(arena_player_row(json{{"name", "x"}, {"isBot", true}}, db).is_bot);
    EXPECT_TRUE(arena_player_row(json{{"name", "x"}, {"is_bot", true}}, db).is_bot);
    EXPECT_FALSE(arena_player_row(json{{"name", ":"}}, db).is_bot);
    // The tag is trimmed, relation 1 is not the own player, and the absent shipId counts as 0,
    // hence "Ship #0".
    const PlayerRow row =
        arena_player_row(json{{"name", "p"}, {"id", 7}, {"clanTag", " ABC "}, {"relation", 1}}, db);
    EXPECT_EQ(row.clan_tag, "ABC");
    EXPECT_FALSE(row.is_self);
    EXPECT_EQ(row.ship_name, "Ship #0");
}

TEST(ArenaInfo, NoOwnRowTakesThePlayerName) {
    json arena = arena_fixture();
    // Relation 0 marks the own player. Turning it into 1 leaves the row in the roster but no row
    // that is the player's own; the reference is needed to change the document itself.
    for (json& vehicle : arena["vehicles"])
        if (vehicle["relation"] == 0) vehicle["relation"] = 1;
    // Differs from the own row's name in the fixture, so the result shows that playerName was
    // used.
    arena["playerName"] = "Someone";
    EXPECT_EQ(parse_arena_info(arena, fixture_ship_db()).self_name, "Someone");
}

TEST(ArenaInfo, BattleKeyIgnoresVehicleOrderAndRelationButNotTheTime) {
    const json arena = arena_fixture();
    const std::string key = arena_battle_key(arena);
    // The key is 16 lowercase hexadecimal digits.
    ASSERT_EQ(key.size(), 16u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);

    json reordered = arena;
    std::reverse(reordered["vehicles"].begin(), reordered["vehicles"].end());
    // The formula maps 0 to 2 and leaves 1 and 2 as they are, so the own player's relation changes
    // along with the order of the list.
    for (json& vehicle : reordered["vehicles"])
        vehicle["relation"] = 2 - vehicle["relation"].get<int>() % 2;
    EXPECT_EQ(arena_battle_key(reordered), key);

    // The same players meeting at another time are another battle, so the date has to change the
    // key.
    json later = arena;
    later["dateTime"] = "01.01.2030 10:00:00";
    EXPECT_NE(arena_battle_key(later), key);

    // Without vehicles there is no battle to identify, and the key is empty instead of one made
    // from the date alone.
    json empty = arena;
    empty["vehicles"] = json::array();
    EXPECT_EQ(arena_battle_key(empty), "");
}

TEST(ArenaInfo, BrokenFilesFailWithTheReason) {
    TempDir dir;
    // The brackets balance, so these 1200 bytes are well-formed JSON and can fail only because of
    // their depth.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // More vehicles than any battle has: read, but not taken for a battle.
    nlohmann::json crowded = testing::arena_fixture();
    // The size of the list ends the loop, while i only makes names and ids. From the fixture's 24
    // vehicles it adds 41 and stops at 65, one above the limit.
    for (int i = 0; crowded["vehicles"].size() <= kMaxArenaVehicles; ++i)
        crowded["vehicles"].push_back({{"name", "p" + std::to_string(i)}, {"id", i + 1}});
    const std::string crowded_text = crowded.dump();
    // The error is compared by its beginning, because its tail can hold the JSON parser's own
    // words; the short reason must match exactly. A file one byte over the size limit gives "read
    // failed" instead of "parse failed": it is refused before its content, which is only spaces,
    // is parsed.
    const struct {
        const char* name;
        std::string content;
        const char* starts;
        const char* reason;
    } cases[] = {
        {"empty", "", "tempArenaInfo.json parse failed (0 bytes): ", "not complete JSON"},
        {"cut off", R"({"vehicles": [)",
         "tempArenaInfo.json parse failed (14 bytes): ", "not complete JSON"},
        {"array", "[1, 2]", "tempArenaInfo.json parse failed (6 bytes): not a JSON object",
         "not a battle roster"},
        {"deep", deep, "tempArenaInfo.json parse failed (1200 bytes): nested too deep",
         "nested too deep"},
        {"crowded", crowded_text, "tempArenaInfo.json parse failed (", "not a battle roster"},
        {"too large", std::string(kMaxArenaFileBytes + 1, ' '),
         "tempArenaInfo.json read failed: ", "larger than 4 MiB"},
    };
    for (const auto& c : cases) {
        // Each case stays on disk under its name, which lets the crowded file be read again after
        // the loop.
        const auto path = dir.write(std::string(c.name) + ".json", c.content);
        const ArenaRead read = read_arena_file(path);
        EXPECT_FALSE(read.arena.has_value()) << c.name;
        EXPECT_EQ(read.error.rfind(c.starts, 0), 0u) << c.name << ": " << read.error;
        EXPECT_EQ(read.reason, c.reason) << c.name;
    }
    // Searched anywhere in the text, since the byte count comes before it and depends on the
    // fixture.
    EXPECT_NE(read_arena_file(dir.path() / "crowded.json").error.find("65 vehicles, more than 64"),
              std::string::npos);
    EXPECT_EQ(read_arena_file(dir.path() / "missing.json").error,
              "tempArenaInfo.json read failed: file not found");
    // The same reader accepts an unspoiled roster, so the failures above come from the content.
    const auto good = dir.write("good.json", testing::arena_fixture_text());
    EXPECT_TRUE(read_arena_file(good).arena.has_value());
}

TEST(ArenaInfo, RosterOrderByClassTierShipAndName) {
    auto row = [](std::string name, std::string ship_class, std::int64_t tier, std::string ship) {
        PlayerRow r;
        r.name = std::move(name);
        r.ship_class = std::move(ship_class);
        r.tier = tier;
        r.ship_name = std::move(ship);
        return r;
    };
    // Expected order: CV, BB, the cruisers, DD, SS, and the unknown class XX last in spite of its
    // tier 11. The four BB rows share tier 8, so their ship names decide, "alpha" before "b", and
    // then the player names.
    std::vector<PlayerRow> rows = {
        row("a", "SS", 10, "s"),    row("b", "DD", 10, "d"),    row("c", "CL", 9, "c"),
        row("d", "CA", 10, "c"),    row("e", "XX", 11, "x"),    row("f", "BB", 8, "b"),
        row("g", "CV", 6, "v"),     row("h", "BB", 8, "Alpha"), row("i", "BB", 8, "alpha"),
        row("J", "BB", 8, "alpha"),
    };
    sort_roster_rows(rows);
    std::string order;
    for (const PlayerRow& r : rows)
        order += r.name;
    // "h" and "i" share a lower-cased ship name; "i" < "j" lower-cased.
    EXPECT_EQ(order, "ghiJfdcbae");
}

TEST(ArenaInfo, TeamAveragesOverRatedRowsOnly) {
    // The bot and the test ship carry a rating of 5000 so that counting either would clearly show:
    // with both, the ship average would be 3250 instead of 1500.
    PlayerRow bot = RowBuilder("bot", 0).pr(5000);
    bot.is_bot = true;
    PlayerRow test_ship = RowBuilder("t", 3).pr(5000);
    test_ship.ship_is_test = true;
    // Rows a and b differ in battle count to show that the mean is unweighted: ratings 1000 and
    // 2000 give 1500, where weighting by 100 and 300 battles would give 1750.
    PlayerRow a = RowBuilder("a", 1).pr(1000).account_pr(0).ship_wr(50);
    a.stats->battles = 100;
    PlayerRow b = RowBuilder("b", 2).pr(2000).account_pr(1500).ship_wr(60);
    b.stats->battles = 300;
    b.stats->avg_damage = 40000;
    const std::vector<PlayerRow> rows = {bot, test_ship, a, b,
                                         PlayerRow(RowBuilder("n", 4).no_stats())};

    const json summary = team_stat_averages(rows);
    EXPECT_EQ(summary["avg_ship_pr"], 1500.0);
    EXPECT_EQ(summary["avg_account_pr"], 1500.0);  // 0 is no rating
    EXPECT_EQ(summary["avg_ship_wr"], 55.0);
    // Only b was given a damage value, so the average is b's own and isn't halved by a.
    EXPECT_EQ(summary["avg_damage"], 40000.0);
    EXPECT_EQ(summary["avg_account_battles"], 200.0);
    // A figure that no counted row has is null, which keeps "unknown" apart from a real 0.
    EXPECT_TRUE(summary["avg_account_wr"].is_null());
    // Counts a and b alone; an empty team gives 0 instead of failing.
    EXPECT_EQ(summary["players_with_stats"], 2);
    EXPECT_EQ(team_stat_averages({})["players_with_stats"], 0);
}

TEST(ArenaInfo, GameVersionFormsAndTexts) {
    const GameVersion v{12, 3, 1, 6965290};
    EXPECT_EQ(parse_game_version("12,3,1,6965290"), v);
    EXPECT_EQ(parse_game_version("12.3.1.6965290"), v);
    // Too few parts, too many, a letter, an empty part and a number beyond 32 bits: each makes the
    // whole version invalid instead of giving a partial one.
    for (const char* bad : {"", "12.3.1", "12.3.1.2.5", "12.x.1.2", "12..1.2", "99999999999.1.1.1"})
        EXPECT_FALSE(parse_game_version(bad).has_value()) << bad;
    // The version can be read from the roster itself, and from a document that holds nothing but
    // clientVersionFromXml.
    EXPECT_EQ(arena_game_version(arena_fixture()), v);
    EXPECT_EQ(arena_game_version(json{{"clientVersionFromXml", "1,2,3,4"}}),
              (GameVersion{1, 2, 3, 4}));
    EXPECT_EQ(game_version_text(v), "12.3.1.6965290");

    using Text = std::pair<std::string, bool>;
    // Only the first two numbers are shown. The flag is false just for a supported version; it is
    // true both when an update may be needed and while no version is known.
    EXPECT_EQ(game_version_status_text(v, false), (Text{"Game 12.3 supported", false}));
    EXPECT_EQ(game_version_status_text(v, true), (Text{"Game 12.3 — update may be needed", true}));
    EXPECT_EQ(game_version_status_text(std::nullopt, false),
              (Text{"Detecting game version…", true}));
}

}  // namespace
}  // namespace tidebell
