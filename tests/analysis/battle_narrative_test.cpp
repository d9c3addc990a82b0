/*
 * Pins the text summary built from two rosters: a headline, a list of bullets and up to three
 * critical players, together with the loading status. The early tests run whole rosters through
 * build_battle_narrative, mostly by way of live(), and compare complete bullet lists, so a
 * sentence too many or out of order fails as well. Many cases sit on either side of a threshold to
 * fix which side the limit belongs to. The later tests call the selection, class lookup and JSON
 * functions directly, on the row references that rated_players makes from a roster.
 */
#include "analysis/battle_narrative.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/roster_builder.hpp"

namespace tidebell {
namespace {

using testing::player;
using Rows = std::vector<PlayerRow>;
using Strings = std::vector<std::string>;

// NaN differs from itself under ==, so the tests look for its effects, a null in JSON or a missing
// name, instead of comparing with it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The last bullet expected at full scope when the map has no note of its own. live() passes an
// empty map unless told otherwise, so most exact bullet lists end with it.
const std::string kDefaultMapNote =
    "Cap control, vision, and which flank wins first will likely decide the outcome.";

// Builds the narrative of a running battle with nothing in the way: the first flag says the roster
// is present, the second that statistics are configured, and the last argument is an error text.
// NotReadyAnswers turns the two flags off one at a time to reach the answers this helper avoids.
BattleNarrative live(const Rows& allies, const Rows& enemies,
                     std::string_view mode = "Random Battle", std::string_view map = "") {
    return build_battle_narrative(allies, enemies, mode, map, true, true, false, "");
}

// `count` rated players of one class at one PR.
void add(Rows& rows, int count, const char* cls, double pr) {
    // The rows of one call share a name, such as "BBp" for "BB". The selection of critical players
    // merges equal names on a side, so tests that look at who was selected build their rows by
    // hand.
    for (int i = 0; i < count; ++i)
        rows.push_back(player(std::string(cls) + "p").pr(pr).cls(cls));
}

TEST(BattleNarrative, FullRandomBattleMatchesTheWorkedExample) {
    // Means 1509.09 against 1366.67: d = 142.4, a measurable advantage.
    // Class gaps: BB 1600 − 1500 = 100, CA 1533.3 − 1450 = 83.3, DD 1400 − 1220 = 180: DD and BB.
    // Carriers 1600 against 1500. Allies stack ABC three times. Enemy mean 1366.67 puts all six
    // 1500s 133 above it; the cut to three keeps A1, E1 (first reason wins) and E2.
    testing::FullBattle battle;
    // Hotspot has a note of its own, so the last bullet here is not kDefaultMapNote.
    BattleNarrative narrative = live(battle.allies, battle.enemies, "Random Battle", "Hotspot");
    // Comparing parsed JSON ignores key order and spacing but keeps the order of arrays, so this
    // also fixes the sequence of bullets: class matchups, carriers, division stacks, map note. The
    // cruisers' 83.3 would qualify for a sentence, but the matchups stop at the two largest gaps.
    EXPECT_EQ(battle_narrative_json(narrative), nlohmann::json::parse(R"json({
        "ready": true,
        "headline": "Your team enters with a measurable statistical advantage.",
        "bullets": [
          "Your team has a clear edge in the destroyers matchup.",
          "Your team has a clear edge in the battleships matchup.",
          "Both teams field a carrier — yours has the higher CV rating.",
          "Division stacks: Your team stacked ABC (3 players).",
          "The central B cap and crossfire lanes are the usual focal point."
        ],
        "critical_players": [
          {"name": "A1", "side": "ally", "ship_class": "CV", "pr": 1600,
           "reason": "Top carry potential on your side"},
          {"name": "E1", "side": "enemy", "ship_class": "CV", "pr": 1500,
           "reason": "Highest enemy rating"},
          {"name": "E2", "side": "enemy", "ship_class": "BB", "pr": 1500,
           "reason": "Well above team average"}
        ],
        "status": {"ready": true, "phase": "ready", "message": "", "hint": [],
                   "loaded_players": 24, "total_players": 24}
    })json"));
}

// The missing roster, the side without rated players and the missing configuration each leave the
// answer not ready, with no critical players checked as present. What differs is the source of the
// headline and whether a bullet explains the cause.
TEST(BattleNarrative, NotReadyAnswers) {
    testing::FullBattle battle;
    Rows bots = {player("b").bot(), player("c").bot()};

    // Both teams are full here, yet the cleared roster flag wins: the rows give no bullets, and
    // the error text becomes the one bullet shown.
    BattleNarrative n = build_battle_narrative(battle.allies, battle.enemies, "Random Battle",
                                               "Hotspot", false, true, false, "HTTP 502");
    EXPECT_EQ(n.headline, "Waiting for battle roster…");
    EXPECT_EQ(n.bullets, Strings{"Stats API issue: HTTP 502"});
    EXPECT_FALSE(n.ready);
    EXPECT_TRUE(n.critical_players.empty());

    // One side without rated players, even when the other is full.
    n = live(battle.allies, bots);
    EXPECT_FALSE(n.ready);
    // The wording is left to the status rules; what is fixed is that the headline repeats the
    // status message.
    EXPECT_EQ(n.headline, n.status.message);
    EXPECT_TRUE(n.critical_players.empty());

    // Statistics not configured.
    n = build_battle_narrative(battle.allies, battle.enemies, "Random Battle", "Hotspot", true,
                               false, false, "");
    EXPECT_FALSE(n.ready);
    EXPECT_EQ(n.headline, "Player stats are not configured.");
    // No error text was passed this time, so there is no counterpart to the "Stats API issue"
    // bullet above.
    EXPECT_TRUE(n.bullets.empty());
}

// While a player's statistics are still arriving, the bullets are already useful but a verdict is
// not. The means of 1600 and 1500 differ by 100, enough for the "measurable" headline, but the
// status message takes its place.
TEST(BattleNarrative, PartialPhaseKeepsTheBulletsButNotTheHeadline) {
    Rows allies;
    Rows enemies;
    add(allies, 5, "BB", 1600);
    add(enemies, 5, "BB", 1500);
    // This row has no statistics but its class is known. It counts towards the 11 players and
    // gives the allies their carrier sentence, while the loaded count stays at 10.
    allies.push_back(player("late").no_stats().preloading().cls("CV"));
    BattleNarrative n = live(allies, enemies);
    EXPECT_FALSE(n.ready);
    EXPECT_EQ(n.status.phase, "partial");
    EXPECT_EQ(n.headline, "Stats loaded for 10 of 11 players.");
    EXPECT_EQ(n.bullets,
              (Strings{"11 players loaded — Random battles usually field 12 players per team.",
                       "Your team has a carrier; the enemy does not — leverage spotting and "
                       "strikes."}));
    // Ten rated players are there to choose from, but the selection is withheld until the answer
    // is ready.
    EXPECT_TRUE(n.critical_players.empty());

    // A roster where nobody has loaded yet clears the bullets.
    Rows waiting = {player("x").no_stats(), player("y").no_stats()};
    // The same rows serve as both teams: four players, none of them loaded, which moves the phase
    // from "partial" to "loading".
    n = live(waiting, waiting);
    EXPECT_EQ(n.status.phase, "loading");
    EXPECT_EQ(n.headline, "Loading player stats…");
    EXPECT_TRUE(n.bullets.empty());
}

// The headline depends on d, the ally mean minus the enemy mean. A gap of 75 or more is
// measurable, 35 or more is slight, and anything smaller is even; the enemy side mirrors this. The
// limits belong to the stronger wording: 1575 − 1500 = 75 is measurable, 74.9 is slight.
TEST(BattleNarrative, HeadlineByMeanGap) {
    struct Case {
        double ally_pr;
        const char* headline;
    };
    const Case cases[] = {
        {1575, "Your team enters with a measurable statistical advantage."},
        {1574.9, "Your team has a slight edge on paper."},
        {1535, "Your team has a slight edge on paper."},
        {1534.9, "Teams look evenly matched — execution will matter more than stats."},
        {1465, "The enemy team has a slight statistical edge."},
        {1425.1, "The enemy team has a slight statistical edge."},
        {1425, "The enemy team looks stronger on paper."},
    };
    for (const Case& c : cases) {
        // Five a side makes ten players, which is partial scope in a random battle. One class at
        // one PR makes the team mean equal to the number in the table.
        Rows allies;
        Rows enemies;
        add(allies, 5, "BB", c.ally_pr);
        add(enemies, 5, "BB", 1500);
        BattleNarrative n = live(allies, enemies);
        EXPECT_EQ(n.headline, c.headline) << c.ally_pr;
        // Partial scope: the note first, no class matchups, no map note.
        ASSERT_FALSE(n.bullets.empty());
        // front() on an empty vector is undefined, so the assertion before it has to end the test
        // first.
        EXPECT_EQ(n.bullets.front(),
                  "10 players loaded — Random battles usually field 12 players per team.");
        // The gap of 75 in battleships would earn a matchup sentence at full scope, so a single
        // bullet shows that the scope holds it back.
        EXPECT_EQ(n.bullets.size(), 1u);
    }
}

// The enemies have a win rate and so count as loaded, but there is no PR to average. Loading is
// finished and the phase is "ready", while the narrative itself is not.
TEST(BattleNarrative, WaitsForStatsWhenOneSideHasNoPr) {
    Rows allies;
    add(allies, 5, "BB", 1500);
    Rows enemies;
    for (int i = 0; i < 5; ++i)
        enemies.push_back(player("e").ship_wr(50));  // stats, no PR
    BattleNarrative n = live(allies, enemies);
    EXPECT_FALSE(n.ready);
    EXPECT_EQ(n.status.phase, "ready");
    // An empty headline is the expected result: the not-ready answer copies the status message,
    // and a finished roster has none.
    EXPECT_EQ(n.headline, "");  // the status message of a ready roster is empty
    ASSERT_FALSE(n.bullets.empty());
}

// A class gap of 45 gives the "slightly stronger" sentence and 90 the "clear edge", both limits
// included and both mirrored for the enemy. 1544.9 and 1455.1 are 44.9 away from 1500 and give
// nothing.
TEST(BattleNarrative, ClassMatchups) {
    // Ten per side: two battleships, two cruisers and six destroyers, all at 1500 unless set.
    auto battle = [](double bb, double ca, double dd) {
        // Twenty players reach full scope, and two of each class a side is the least that random
        // battles compare. There are no carriers, so no carrier sentence gets between the matchups
        // and the map note.
        Rows allies;
        Rows enemies;
        add(allies, 2, "BB", bb);
        add(allies, 2, "CA", ca);
        add(allies, 6, "DD", dd);
        add(enemies, 2, "BB", 1500);
        add(enemies, 2, "CA", 1500);
        add(enemies, 6, "DD", 1500);
        return std::pair{allies, enemies};
    };
    struct Case {
        double bb, ca, dd;
        Strings matchups;
    };
    // With 1560, 1600 and 1450 the gaps are 60, 100 and −50. Their size without the sign decides
    // the order, so cruisers come first, battleships second, and the destroyers' 50 is cut
    // although it is above 45.
    const Case cases[] = {
        {1545, 1500, 1500, {"Your team looks slightly stronger in battleships."}},
        {1590, 1500, 1500, {"Your team has a clear edge in the battleships matchup."}},
        {1544.9, 1455.1, 1500, {}},
        {1500, 1455, 1500, {"The enemy team looks slightly stronger in cruisers."}},
        {1500, 1500, 1410, {"The enemy team has a clear edge in the destroyers matchup."}},
        // Three qualify: the two largest gaps, largest first.
        {1560,
         1600,
         1450,
         {"Your team has a clear edge in the cruisers matchup.",
          "Your team looks slightly stronger in battleships."}},
        // Equal gaps keep the order BB, CA, DD.
        {1600,
         1400,
         1600,
         {"Your team has a clear edge in the battleships matchup.",
          "The enemy team has a clear edge in the cruisers matchup."}},
    };
    for (const Case& c : cases) {
        auto [allies, enemies] = battle(c.bb, c.ca, c.dd);
        BattleNarrative n = live(allies, enemies);
        // The map note is appended to the expected list, so a case with no matchups still checks
        // that one bullet is left.
        Strings expected = c.matchups;
        expected.push_back(kDefaultMapNote);
        EXPECT_EQ(n.bullets, expected) << c.bb << " " << c.ca << " " << c.dd;
    }
}

// The battleship gap is 200 in both halves, far above the limit, so the number of players and the
// mode alone decide whether the sentence appears.
TEST(BattleNarrative, ClassMatchupsNeedEnoughPlayersOfTheClass) {
    // One battleship a side: not compared in random battles (two needed), compared in ranked.
    Rows allies;
    Rows enemies;
    add(allies, 1, "BB", 1700);
    add(allies, 3, "DD", 1500);
    add(enemies, 1, "BB", 1500);
    add(enemies, 3, "DD", 1500);
    // Four a side is enough for full scope in a ranked battle: the matchup and the map note
    // appear, and there is no note about a small roster.
    BattleNarrative ranked = live(allies, enemies, "Ranked Battle");
    EXPECT_EQ(ranked.bullets,
              (Strings{"Your team has a clear edge in the battleships matchup.", kDefaultMapNote}));
    // Six more destroyers bring each side to ten, which is full scope in a random battle. The
    // missing sentence then comes from the single battleship and not from the scope.
    add(allies, 6, "DD", 1500);
    add(enemies, 6, "DD", 1500);
    BattleNarrative random = live(allies, enemies, "Random Battle");
    EXPECT_EQ(random.bullets, Strings{kDefaultMapNote});
}

// The sentence depends first on which side has a carrier, then on the PR gap between the carriers.
// 45 names a stronger side, and 44 leaves it open.
TEST(BattleNarrative, Carriers) {
    struct Case {
        const char* label;
        Rows ally_cvs, enemy_cvs;
        const char* sentence;  // null: no carrier sentence
    };
    const Case cases[] = {
        {"none", {}, {}, nullptr},
        {"allies only",
         {player("c").pr(1500).cls("CV")},
         {},
         "Your team has a carrier; the enemy does not — leverage spotting and strikes."},
        {"enemies only",
         {},
         {player("c").pr(1500).cls("CV")},
         "The enemy has a carrier and you do not — expect sustained air pressure."},
        {"ours stronger",
         {player("c").pr(1545).cls("CV")},
         {player("c").pr(1500).cls("CV")},
         "Both teams field a carrier — yours has the higher CV rating."},
        {"theirs stronger",
         {player("c").pr(1500).cls("CV")},
         {player("c").pr(1545).cls("CV")},
         "Both teams field a carrier — the enemy CV player looks stronger."},
        {"close",
         {player("c").pr(1544).cls("CV")},
         {player("c").pr(1500).cls("CV")},
         "Both teams field a carrier — air control may swing the game."},
        {"hidden carriers have no PR",
         {player("c").hidden().cls("CV")},
         {player("c").hidden().cls("CV")},
         "Both teams field a carrier — air control may swing the game."},
    };
    for (const Case& c : cases) {
        Rows allies = c.ally_cvs;
        Rows enemies = c.enemy_cvs;
        // Ten destroyers a side keep the roster at full scope even with no carriers, and their
        // equal PR adds no matchup sentence.
        add(allies, 10, "DD", 1500);
        add(enemies, 10, "DD", 1500);
        Strings expected;
        // A null sentence means that the map note must be the only bullet.
        if (c.sentence) expected.push_back(c.sentence);
        expected.push_back(kDefaultMapNote);
        EXPECT_EQ(live(allies, enemies).bullets, expected) << c.label;
    }
}

// Tags are trimmed and upper-cased before counting, so the three spellings make ABC×3. XY has two
// visible players and one hidden, who does not count, and two are too few for a stack. The roster
// is of partial scope, so no map note follows and the stacks are the last bullet.
TEST(BattleNarrative, ClanStacks) {
    Rows allies = {player("a").pr(1500).tag("abc"),  player("b").pr(1500).tag(" ABC"),
                   player("c").pr(1500).tag("Abc "), player("d").pr(1500).tag("XY"),
                   player("e").pr(1500).tag("XY"),   player("f").hidden().tag("XY")};
    Rows enemies = {player("g").pr(1500).tag("Q"), player("h").pr(1500).tag("Q"),
                    player("i").pr(1500).tag("Q"), player("j").pr(1500).tag("Q"),
                    player("k").pr(1500)};
    BattleNarrative n = live(allies, enemies);
    EXPECT_EQ(n.bullets.back(),
              "Division stacks: Your team stacked ABC (3 players); Enemy team stacked Q (4 "
              "players).");
}

// A name is looked up exactly, capitals included: "ocean" falls back to the default note.
TEST(BattleNarrative, MapNotes) {
    const std::pair<const char*, std::string> cases[] = {
        {"", kDefaultMapNote},
        {"Unknown Map", kDefaultMapNote},
        {"Ocean ", "Open water — spotting and cap timing matter more than a single lane."},
        {"ocean", kDefaultMapNote},
        {"Warrior's Path", "The long middle and B cap are typical choke points."},
        {"Loop", kDefaultMapNote},
    };
    for (const auto& [map, note] : cases) {
        Rows allies;
        Rows enemies;
        add(allies, 10, "DD", 1500);
        add(enemies, 10, "DD", 1500);
        EXPECT_EQ(live(allies, enemies, "Random Battle", map).bullets.back(), note) << map;
    }
    // map_note does no trimming itself: "Ocean " finds nothing here but finds its note through the
    // narrative, which trims the name first. A direct caller has to do the same and supply its own
    // default for an empty result.
    EXPECT_EQ(map_note("Crash Zone Alpha"), "Rocky lanes make cap control and radar timing key.");
    EXPECT_EQ(map_note("Ocean "), std::nullopt);
}

// In a duel the headline names the mode and the opponent, and the bullets compare two PRs. Mode
// and name are trimmed, an empty mode reads "Small roster" and an empty name "Unknown".
TEST(BattleNarrative, DuelComparesTheFirstRatedPlayers) {
    struct Case {
        const char* label;
        PlayerRow you, kite;
        const char* mode;
        const char* headline;
        Strings bullets;
    };
    // PRs are shown rounded half to even: 1601.5 becomes 1602 and 1500.5 becomes 1500. When one
    // side has a ship PR and the other an account PR, the sentence gives both without calling
    // either higher. With no PR for the opponent the headline stays and the bullets are empty.
    const Case cases[] = {
        {"similar",
         player("me").pr(1500.4),
         player("Kite").pr(1480.6),
         "Training",
         "Training — you vs Kite.",
         {"Similar ship PR (1500 vs 1481)."}},
        {"theirs higher",
         player("me").pr(1500),
         player(" Kite ").pr(1600),
         "",
         "Small roster — you vs Kite.",
         {"Kite has higher ship PR (1600 vs your 1500)."}},
        {"mine higher",
         player("me").pr(1601.5),
         player("Kite").pr(1500.5),
         " Training Battle ",
         "Training Battle — you vs Kite.",
         {"Your ship PR is higher (1602 vs 1500)."}},
        {"labels differ",
         player("me").account_pr(1500),
         player("Kite").pr(1600),
         "Co-op Battle",
         "Co-op Battle — you vs Kite.",
         {"Your account PR 1500 vs Kite's ship PR 1600."}},
        {"opponent without ship battles",
         player("me").account_pr(1500),
         player("Kite").ship_pr(1900).account_pr(1510).no_ship_battles(),
         "Training",
         "Training — you vs Kite.",
         {"Similar account PR (1500 vs 1510).",
          "No public stats for Kite on this ship — account PR is shown instead."}},
        {"no PR for the opponent",
         player("me").pr(1500),
         player("").ship_wr(50),
         "Training",
         "Training — you vs Unknown.",
         {}},
    };
    for (const Case& c : cases) {
        // The bot ahead of "you" must be passed over, and "other" behind the opponent must not
        // enter the comparison.
        Rows allies = {player("bot").bot(), c.you};
        Rows enemies = {c.kite, player("other").pr(1500)};
        BattleNarrative n = live(allies, enemies, c.mode);
        EXPECT_EQ(n.headline, c.headline) << c.label;
        EXPECT_EQ(n.bullets, c.bullets) << c.label;
    }
}

// The duel text compares two players, but the selection sees "mate" too. The ally mean is 1700, so
// "me" at 1500 is 200 below it and qualifies. The list runs by PR across both sides: 1900, 1600,
// 1500.
TEST(BattleNarrative, DuelCriticalPlayersComeFromTheWholeRatedLists) {
    Rows allies = {player("me").pr(1500), player("mate").pr(1900)};
    Rows enemies = {player("Kite").pr(1600)};
    BattleNarrative n = live(allies, enemies, "Training");
    ASSERT_TRUE(n.ready);
    ASSERT_EQ(n.critical_players.size(), 3u);
    EXPECT_EQ(n.critical_players[0].name, "mate");
    EXPECT_EQ(n.critical_players[1].name, "Kite");
    EXPECT_EQ(n.critical_players[2].name, "me");
    EXPECT_EQ(n.critical_players[2].reason, "Well below team average");
}

// Two values of 1e308 already add up to more than a double can hold, about 1.8e308, so means and
// their differences may become infinite or NaN. The narrative still has to be written as JSON.
TEST(BattleNarrative, NonFiniteStatisticsAreIgnored) {
    Rows allies;
    Rows enemies;
    for (int i = 0; i < 10; ++i) {
        // The NaN ship PR is passed over in favour of the account PR, so these rows stay rated,
        // with an extreme value.
        allies.push_back(player("a").ship_pr(kNaN).account_pr(1e308).cls(i % 2 ? "BB" : "CV"));
        enemies.push_back(player("e").pr(i % 2 ? 1e308 : -1e308).cls(i % 2 ? "BB" : "CV"));
    }
    // This row has no account PR to fall back on, so it has no PR and must not be selected.
    allies.push_back(player("nan").ship_pr(kNaN).cls("DD"));
    BattleNarrative n = live(allies, enemies);
    EXPECT_NO_THROW(battle_narrative_json(n).dump());
    for (const CriticalPlayer& p : n.critical_players)
        EXPECT_NE(p.name, "nan");
}

// A player qualifies as the highest PR of a side or by being at least 110 from the side's own
// mean. The list is then sorted by PR, highest first, and cut to three.
TEST(CriticalPlayers, Selection) {
    struct Case {
        const char* label;
        Rows allies, enemies;
        Strings expected;  // "side:name:reason"
    };
    // With 1800, 1800, 1400 and 1400 the mean is 1600 and four enemies qualify; the equal last two
    // keep roster order, so "c" stays and "d" goes. In the last case "ärger" is 166.7 below the
    // mean of 1466.7 but shares its lower-case name with an ally already listed. Names are
    // compared within a side, so both players called Kite remain.
    const Case cases[] = {
        {"empty", {}, {}, {}},
        {"no PR", {player("a").no_stats()}, {player("e").ship_wr(50)}, {}},
        {"strongest enemy listed once",
         {},
         {player("Top").pr(1800), player("b").pr(1350), player("c").pr(1350)},
         {"enemy:Top:Highest enemy rating", "enemy:b:Well below team average",
          "enemy:c:Well below team average"}},
        {"shared top PR: the earlier one is the highest",
         {},
         {player("First").pr(1800), player("Second").pr(1800), player("c").pr(1400),
          player("d").pr(1400)},
         {"enemy:First:Highest enemy rating", "enemy:Second:Well above team average",
          "enemy:c:Well below team average"}},
        {"exactly 110 from the mean",
         {player("Hi").pr(1610), player("Lo").pr(1390)},
         {},
         {"ally:Hi:Top carry potential on your side", "ally:Lo:Well below team average"}},
        {"109.9 from the mean",
         {player("Hi").pr(1609.9), player("Lo").pr(1390.1)},
         {},
         {"ally:Hi:Top carry potential on your side"}},
        {"five qualify: the three highest remain",
         {player("A1800").pr(1800), player("a").pr(1500), player("b").pr(1500),
          player("A1200").pr(1200)},
         {player("E1900").pr(1900), player("E1700").pr(1700), player("c").pr(1400),
          player("d").pr(1400), player("E1100").pr(1100)},
         {"enemy:E1900:Highest enemy rating", "ally:A1800:Top carry potential on your side",
          "enemy:E1700:Well above team average"}},
        {"blank names collapse into one Unknown",
         {player("  ").pr(1900), player("").pr(1500), player("x").pr(1100)},
         {},
         {"ally:Unknown:Top carry potential on your side", "ally:x:Well below team average"}},
        {"same name on both sides",
         {player("Kite").pr(1600)},
         {player("Kite").pr(1500)},
         {"ally:Kite:Top carry potential on your side", "enemy:Kite:Highest enemy rating"}},
        {"names compare in full lower case",
         {player("ÄRGER").pr(1800), player("ärger").pr(1300), player("x").pr(1300)},
         {},
         {"ally:ÄRGER:Top carry potential on your side", "ally:x:Well below team average"}},
    };
    for (const Case& c : cases) {
        Strings got;
        for (const CriticalPlayer& p :
             select_critical_players(rated_players(c.allies), rated_players(c.enemies)))
            got.push_back(p.side + ":" + p.name + ":" + p.reason);
        // One list of joined texts checks selection, order and reason together.
        EXPECT_EQ(got, c.expected) << c.label;
    }
}

// Half to even sends both 1649.5 and 1650.5 to 1650.
TEST(CriticalPlayers, JsonRoundsThePrHalfToEven) {
    const std::pair<double, std::int64_t> cases[] = {
        {1649.5, 1650}, {1650.5, 1650}, {1649.4, 1649}, {-0.4, 0}};
    for (const auto& [pr, written] : cases) {
        nlohmann::json j =
            critical_player_json({"Kite", "enemy", "DD", "Highest enemy rating", pr});
        EXPECT_EQ(j["pr"], written) << pr;
        // The JSON library treats 1650 and 1650.0 as equal, so the integer type needs its own
        // check.
        EXPECT_TRUE(j["pr"].is_number_integer());
    }
    // JSON has no NaN, so a PR that is not a number is written as null.
    EXPECT_TRUE(critical_player_json({"Kite", "enemy", "DD", "r", kNaN})["pr"].is_null());
    EXPECT_EQ(critical_player_json({"Kite", "enemy", "DD", "Highest enemy rating", 1500}),
              nlohmann::json::parse(R"json({"name": "Kite", "side": "enemy", "ship_class": "DD",
                  "pr": 1500, "reason": "Highest enemy rating"})json"));
}

// The class shown is the bucket the analysis counts in, so a submarine appears as DD. A lone
// player is listed as the highest of the side, whatever the distance from the mean.
TEST(CriticalPlayers, ShipClassIsTheBucket) {
    Rows enemies = {player("sub").pr(1500).cls("SS")};
    auto list = select_critical_players({}, rated_players(enemies));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ship_class, "DD");

    // No ship data: no class rather than the catch-all bucket.
    Rows unknown = {player("nodata").pr(1500).cls("")};
    list = select_critical_players(rated_players(unknown), {});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ship_class, "");
}

// The wanted code is matched in any case, and CL counts as CA. class_bucket would turn "CAX" and
// the empty text into CA, so without the check on the code's length both would return the
// cruisers.
TEST(PlayersOfClass, MatchesTheBucketOfATwoLetterCode) {
    Rows rows = {player("a").cls("CL"), player("b").cls("CA"), player("c").cls("SS")};
    RowRefs refs = rated_players(rows);
    EXPECT_EQ(players_of_class(refs, "ca").size(), 2u);
    EXPECT_EQ(players_of_class(refs, "DD").size(), 1u);
    EXPECT_TRUE(players_of_class(refs, "CAX").empty());
    EXPECT_TRUE(players_of_class(refs, "").empty());
    // A class without players has no mean; a zero would read as a very weak team.
    EXPECT_EQ(class_mean_pr(refs, "BB"), std::nullopt);
}

}  // namespace
}  // namespace tidebell
