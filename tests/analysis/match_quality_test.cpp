/*
 * Pins the match quality score: factors for team balance, divisions, skill spread and ship
 * classes, each from 0 to 100, combined by weight into one whole number with a verdict. The first
 * tests send whole rosters through score_match_quality and check how missing data, roster size and
 * mode decide which factors are scored and which summary is shown. The RosterRules tests fix who
 * counts and which PR, win rate and class a row has, which the factors build on. The rest call
 * single factors, the weighting and the JSON functions directly. The win chance scale is state
 * shared between tests, so the team balance fixture resets it.
 */
#include "analysis/match_quality.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/win_chance.hpp"
#include "support/roster_builder.hpp"

namespace tidebell::match_quality_test {
namespace {

using testing::player;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinite statistics are treated like NaN: the value counts as absent and the next source is
// tried.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The input of a running battle with its roster present and statistics configured; other fields
// keep their defaults. Tests of the early exits clear one of the two flags on a copy of their own.
MatchQualityInput live_input(std::string mode = "Random Battle") {
    MatchQualityInput input;
    input.mode = std::move(mode);
    input.roster_present = true;
    input.stats_configured = true;
    return input;
}

TEST(ScoreMatchQuality, FullRandomBattleMatchesTheWorkedExample) {
    // Team balance: effective PR allies 16600/11 = 1509.09; enemies 16400/12 − 0.5 × 100/12 =
    // 1362.50; Δ = 146.59; chance = 100 / (1 + 10^(−146.59/400)) = 69.93.
    // ΔWR = 52 − (11 × 50 + 45)/12 = 2.417; WR part = 0.3 × (100 − 9.667) = 27.10.
    // Score = 0.7 × (100 − 2 × 19.93) + 27.10 = 69.20.
    // Divisions: ABC×3 on the allies gives 8; tagged 3 against 1 adds nothing: 92.
    // Skill: spreads 200 and 600, std devs 98.7 and 169.1 (Δ 70.4): 100 − 24 − 2.11 = 73.89.
    // Classes: BB and CA differ by one: 76.
    // Overall: 69.20 × 0.35 + 92 × 0.2 + 73.89 × 0.25 + 76 × 0.2 = 76.29 → 76.
    testing::FullBattle battle;
    MatchQuality quality = score_match_quality(battle.allies, battle.enemies, live_input());
    // The factor scores are rounded to one decimal and the overall score to a whole number. The
    // detail texts round further: Δ 146.59 reads +147 and the chance of 69.93 reads ~70%. Arrays
    // compare in order, so the sequence of the factors is fixed too.
    EXPECT_EQ(match_quality_json(quality), nlohmann::json::parse(R"json({
        "overall_score": 76,
        "factors": [
          {"name": "Team balance", "score": 69.2, "weight": 0.35,
           "detail": "Ally win chance ~70% (effective PR Δ +147, WR Δ +2.4%) — based on 23/24 rated players. Weak players (<1000 PR): allies 0, enemies 1."},
          {"name": "Divisions", "score": 92.0, "weight": 0.2,
           "detail": "Stacked divisions: ABC×3 (ally)"
},
          {"name": "Skill distribution", "score": 73.9, "weight": 0.25,
           "detail": "PR spread allies 200, enemies 600; std dev Δ 70"},
          {"name": "Class distribution", "score": 76.0, "weight": 0.2,
           "detail": "Class count gaps: BB Δ1, CA Δ1"}
        ],
        "summary": "Good match quality — minor imbalances only.",
        "ready": true,
        "applicable": true,
        "tier": "full",
        "mode_kind": "random",
        "context_note": "Random battles usually field 12 players per team.",
        "status": {
    "ready" : true,
              "phase" : "ready",
                        "message" : "",
                                    "hint" : [],
                                             "loaded_players" : 24,
                                             "total_players" : 24
}
})json"));
}

// Three exits come before any factor is scored. They differ in `applicable`: a missing roster or
// one made of bots leaves it true, while unconfigured statistics clear it.
TEST(ScoreMatchQuality, EarlyPaths) {
    testing::FullBattle battle;
    std::vector<PlayerRow> bots = {player("b1").bot(), player("b2").bot()};

    // The teams are full and the mode is a random battle, yet the answer reports zero players and
    // the mode kind "other": with the roster flag cleared, neither rows nor mode are looked at.
    MatchQualityInput no_roster = live_input();
    no_roster.roster_present = false;
    MatchQuality q = score_match_quality(battle.allies, battle.enemies, no_roster);
    EXPECT_EQ(match_quality_json(q), nlohmann::json::parse(R"json({
        "overall_score": 0, "factors": [], "summary": "Waiting for battle roster…",
        "ready": false, "applicable": true, "tier": "full", "mode_kind": "other",
        "context_note": "",
        "status": {"ready": false, "phase": "waiting", "message": "Waiting for battle roster…",
                   "hint": [], "loaded_players": 0, "total_players": 0}})json"));

    // Bots are not human players, so a roster of four rows has nothing to analyse.
    q = score_match_quality(bots, bots, live_input());
    EXPECT_TRUE(q.factors.empty());
    EXPECT_TRUE(q.applicable);
    EXPECT_EQ(q.tier, "full");
    EXPECT_EQ(q.summary, "No player stats to analyse — this roster has no human players.");

    // The mode kind stays "other" here as well, so this exit also comes before the mode is
    // classified.
    MatchQualityInput unconfigured = live_input();
    unconfigured.stats_configured = false;
    q = score_match_quality(battle.allies, battle.enemies, unconfigured);
    EXPECT_TRUE(q.factors.empty());
    EXPECT_FALSE(q.applicable);
    EXPECT_FALSE(q.ready);
    EXPECT_EQ(q.mode_kind, "other");
    EXPECT_EQ(q.summary, "Player stats are not configured.");
}

// The tier follows the sum of both teams: 20 is full, 19 and 10 are partial, 9 is a duel. The
// number of factors goes with it, four, one or none, and a duel is marked as not applicable.
TEST(ScoreMatchQuality, TierFollowsTheEligibleCountInRandomBattles) {
    struct Case {
        int per_team_allies, per_team_enemies;
        const char* tier;
        std::size_t factors;
        bool applicable;
    };
    const Case cases[] = {{10, 10, "full", 4, true},
                          {10, 9, "partial", 1, true},
                          {5, 5, "partial", 1, true},
                          {5, 4, "duel", 0, false}};
    for (const Case& c : cases) {
        std::vector<PlayerRow> allies;
        std::vector<PlayerRow> enemies;
        for (int i = 0; i < c.per_team_allies; ++i)
            allies.push_back(player("a").pr(1500));
        for (int i = 0; i < c.per_team_enemies; ++i)
            enemies.push_back(player("e").pr(1500));
        MatchQuality q = score_match_quality(allies, enemies, live_input());
        EXPECT_EQ(q.tier, c.tier) << c.per_team_allies + c.per_team_enemies;
        EXPECT_EQ(q.factors.size(), c.factors) << c.per_team_allies + c.per_team_enemies;
        EXPECT_EQ(q.applicable, c.applicable);
        EXPECT_EQ(q.mode_kind, "random");
    }
}

// Without win rates the win-rate part takes half of its 30 points, which is the 15 in the sum
// below.
TEST(ScoreMatchQuality, PartialRosterScoresTeamBalanceOnly) {
    // Equal PR and no win rates: chance 50, score 0.7 × 100 + 15 = 85.
    std::vector<PlayerRow> allies;
    std::vector<PlayerRow> enemies;
    for (int i = 0; i < 6; ++i)
        allies.push_back(player("a").pr(1500));
    for (int i = 0; i < 6; ++i)
        enemies.push_back(player("e").pr(1500));
    MatchQuality q = score_match_quality(allies, enemies, live_input());
    ASSERT_EQ(q.factors.size(), 1u);
    EXPECT_EQ(q.factors[0].name, "Team balance");
    // The one factor has a weight of 0.35, yet the overall score equals the factor's own 85: the
    // weighted sum is divided by the weights in use, so a partial roster is not marked down for
    // the factors left out.
    EXPECT_EQ(q.overall_score, 85);
    EXPECT_EQ(q.summary,
              "Partial roster — team PR balance only. 12 players loaded — Random battles usually "
              "field 12 players per team.");

    // A half rounds to the even neighbour: win rates 71.25 against 50 give a win-rate part of
    // 0.3 × 15 and a score of 74.5, shown as 74.
    std::vector<PlayerRow> strong_wr;
    std::vector<PlayerRow> plain_wr;
    // The win-rate part loses four points per percent of difference: 100 − 4 × 21.25 = 15, and 0.3
    // × 15 = 4.5 on top of the 70 for equal PR.
    for (int i = 0; i < 5; ++i) {
        strong_wr.push_back(player("a").pr(1500).ship_wr(71.25));
        plain_wr.push_back(player("e").pr(1500).ship_wr(50));
    }
    q = score_match_quality(strong_wr, plain_wr, live_input());
    ASSERT_EQ(q.factors.size(), 1u);
    // 74.5 has an exact binary form, so the factor keeps its half and the rounding to 74 happens
    // in the overall score.
    EXPECT_EQ(q.factors[0].score, 74.5);
    EXPECT_EQ(q.overall_score, 74);

    // While statistics are still arriving the score is preliminary.
    enemies.push_back(player("late").no_stats().preloading());
    // The thirteenth player has no statistics yet. The factor is still scored, but the summary
    // starts with the warning and carries the loading message in place of the partial roster text.
    q = score_match_quality(allies, enemies, live_input());
    EXPECT_FALSE(q.ready);
    EXPECT_EQ(q.summary, "Preliminary score — Stats loaded for 12 of 13 players.");
}

// With the four players loaded, the status message is empty and the summary explains why this mode
// gets no score.
TEST(ScoreMatchQuality, DuelScopeGivesNoScore) {
    std::vector<PlayerRow> allies = {player("me").pr(1500), player("a2").pr(1400)};
    std::vector<PlayerRow> enemies = {player("Kite").pr(1600), player("e2").pr(1300)};
    MatchQuality q = score_match_quality(allies, enemies, live_input("Training"));
    EXPECT_EQ(q.tier, "duel");
    EXPECT_EQ(q.mode_kind, "training");
    EXPECT_FALSE(q.applicable);
    EXPECT_EQ(q.overall_score, 0);
    EXPECT_TRUE(q.factors.empty());
    EXPECT_EQ(q.summary,
              "Match quality scores random battles with full teams. Training rooms are set up by "
              "players — only direct player comparisons are shown.");

    // Not ready yet (a preloading player without PR): the readiness message, else the note.
    allies.push_back(player("pre").no_stats().preloading());
    // Now there is a status message, and it takes the place of the explanation.
    q = score_match_quality(allies, enemies, live_input("Training"));
    EXPECT_FALSE(q.ready);
    EXPECT_EQ(q.summary, "Stats loaded for 4 of 5 players.");
}

// Readiness and loading are judged by separate rules, and this roster falls between them: nothing
// is left to wait for, but one player will have no PR.
TEST(ScoreMatchQuality, FullRosterNotReadyWithoutMessageShowsVerdict) {
    // Every player is loaded (phase ready, empty message) but a preloading player has no PR.
    testing::FullBattle battle;
    PlayerRow preloading = player("P").no_stats().preloading();
    // The timeout makes the player count as loaded, which gives the phase "ready" and an empty
    // message. The preloading flag without a PR still keeps `ready` false.
    preloading.stats_preload_timeout = true;
    battle.allies.push_back(preloading);
    MatchQuality q = score_match_quality(battle.allies, battle.enemies, live_input());
    EXPECT_FALSE(q.ready);
    EXPECT_EQ(q.status.phase, "ready");
    // With no message to put after "Preliminary score", the summary is the plain verdict for the
    // score.
    EXPECT_EQ(q.summary, quality_verdict(q.overall_score));
}

TEST(ScoreMatchQuality, UnknownShipClassesScoreNeutralNotBalanced) {
    // Without ship data every class text is empty: the class factor cannot compare anything,
    // and the critical players carry no class.
    testing::FullBattle battle;
    // The loop goes over pointers to the two teams so that the rows are cleared in place; a list
    // of the vectors themselves would hold copies.
    for (auto* team : {&battle.allies, &battle.enemies})
        for (PlayerRow& row : *team)
            row.ship_class.clear();
    const MatchQuality q = score_match_quality(battle.allies, battle.enemies, live_input());
    ASSERT_EQ(q.factors.size(), 4u);
    EXPECT_EQ(q.factors[3].name, "Class distribution");
    // 50 is the neutral score. Counting the empty classes would find no gaps and report 100, a
    // balance that nobody has measured.
    EXPECT_EQ(q.factors[3].score, 50.0);
    EXPECT_EQ(q.factors[3].detail, kClassesUnknownText);
    // 69.20 × 0.35 + 92 × 0.2 + 73.89 × 0.25 + 50 × 0.2 = 71.09.
    EXPECT_EQ(q.overall_score, 71);

    // One classed row somewhere is enough to count again.
    battle.enemies[0].ship_class = "DD";
    // The allies now have no classed row and the enemies have one destroyer, so the counts are
    // compared and give a gap of one.
    const MatchQuality one = score_match_quality(battle.allies, battle.enemies, live_input());
    EXPECT_EQ(one.factors[3].detail, "Class count gaps: DD Δ1");
}

// The ship PR is used when the ship has a positive battle count and the no-battles flag is unset;
// otherwise the account PR comes first. The ship PR is still the last resort, as in "flag, ship PR
// only", and a value that is not finite is passed over. If nothing usable is left the result is
// empty, not zero, so the row cannot pull a mean down.
TEST(RosterRules, PrValueFollowsShipBattlesAndTheNoShipFlag) {
    struct Case {
        const char* label;
        PlayerRow row;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"no ship battles flag",
         player("a").ship_pr(1800).account_pr(1500).ship_battles(12).no_ship_battles(), 1500.0},
        {"zero ship battles", player("a").ship_pr(1800).account_pr(1500).ship_battles(0), 1500.0},
        {"ship battles", player("a").ship_pr(1800).account_pr(1500).ship_battles(12), 1800.0},
        {"no ship battle count", player("a").ship_pr(1800).account_pr(1500), 1500.0},
        {"ship PR only", player("a").ship_pr(1800), 1800.0},
        {"flag, ship PR only", player("a").ship_pr(1800).no_ship_battles(), 1800.0},
        {"no stats", player("a").no_stats(), std::nullopt},
        {"stats without PR", player("a").ship_wr(50), std::nullopt},
        {"NaN ship PR", player("a").ship_pr(kNaN).account_pr(1500).ship_battles(12), 1500.0},
        {"infinite PRs", player("a").ship_pr(kInf).account_pr(-kInf), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pr_value(c.row), c.expected) << c.label;
}

// The win rate differs from the PR in two ways. A ship win rate is used without any battle count,
// and the no-battles flag rules it out altogether: with no account win rate the result is empty,
// where pr_value would still return the ship PR.
TEST(RosterRules, WrValue) {
    EXPECT_EQ(wr_value(player("a").ship_wr(55).account_wr(50)), 55.0);
    EXPECT_EQ(wr_value(player("a").account_wr(50)), 50.0);
    EXPECT_EQ(wr_value(player("a").ship_wr(55).account_wr(50).no_ship_battles()), 50.0);
    EXPECT_EQ(wr_value(player("a").ship_wr(55).no_ship_battles()), std::nullopt);
    EXPECT_EQ(wr_value(player("a").ship_wr(kNaN).account_wr(48)), 48.0);
    EXPECT_EQ(wr_value(player("a").no_stats()), std::nullopt);
}

// Case does not matter, light cruisers join CA and submarines join DD. Every other text in this
// table, the empty one included, lands in CA, so code that must tell "unknown" from "cruiser" has
// to look at the text before asking for the bucket.
TEST(RosterRules, ClassBucket) {
    const std::pair<const char*, const char*> cases[] = {
        {"CV", "CV"}, {"bb", "BB"}, {"CA", "CA"}, {"CL", "CA"}, {"DD", "DD"},
        {"SS", "DD"}, {"ss", "DD"}, {"XX", "CA"}, {"", "CA"},   {"Cruiser", "CA"},
    };
    for (const auto& [code, bucket] : cases)
        EXPECT_EQ(class_bucket(code), bucket) << code;
}

// The three functions draw the line in different places. rated_players keeps visible human
// players, even those without a PR or a class; players_with_class also keeps hidden ones but needs
// a class text; rated_coverage compares the players with a PR to the humans.
TEST(RosterRules, WhoCounts) {
    PlayerRow unknown = player("u").pr(1500);
    // A row without an account id is left out of each of the lists and counts below, although it
    // has a PR.
    unknown.account_id = 0;
    std::vector<PlayerRow> team = {player("a").pr(1500),
                                   player("hid").hidden(),
                                   player("bot").bot().pr(2000),
                                   unknown,
                                   player("noclass").pr(1200).cls(""),
                                   player("nostats").no_stats()};
    RowRefs rated = rated_players(team);
    ASSERT_EQ(rated.size(), 3u);
    EXPECT_EQ(rated[0]->name, "a");
    EXPECT_EQ(rated[1]->name, "noclass");
    // "nostats" has no PR and is still in this list, so whoever averages over it has to skip the
    // empty values of pr_value.
    EXPECT_EQ(rated[2]->name, "nostats");
    RowRefs classed = players_with_class(team);
    ASSERT_EQ(classed.size(), 3u);
    // The hidden player's class is known from the roster, so it counts here, while "noclass" drops
    // out.
    EXPECT_EQ(classed[1]->name, "hid");

    RatedCoverage coverage = rated_coverage(team, team);
    // "a" and "noclass" have a PR. The four humans are these two, the hidden player and "nostats";
    // the bot and the row without an id are in neither number.
    EXPECT_EQ(coverage.rated_allies, 2);
    EXPECT_EQ(coverage.human_allies, 4);
    EXPECT_EQ(coverage.rated_enemies, 2);
    EXPECT_EQ(coverage.human_enemies, 4);
}

// Upper-casing has to cover letters outside ASCII as well, or "ärm" and "ÄRM" would form two
// groups of one. Blank tags form no group. A group of one is kept, because the limit for a stack
// belongs to the scoring.
TEST(RosterRules, ClanTagGroupsTrimAndUpperCase) {
    std::vector<PlayerRow> team = {player("a").tag(" abc"), player("b").tag("ABC"),
                                   player("c").tag(""),     player("d").tag("  "),
                                   player("e").tag("xy"),   player("f").tag("ärm"),
                                   player("g").tag("ÄRM")};
    RowRefs rows = rated_players(team);
    auto groups = clan_tag_groups(rows);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (std::pair<std::string, std::int64_t>{"ABC", 2}));
    EXPECT_EQ(groups[1], (std::pair<std::string, std::int64_t>{"XY", 1}));
    EXPECT_EQ(groups[2], (std::pair<std::string, std::int64_t>{"ÄRM", 2}));
}

// Both sides need a player with a PR, and a player still preloading without one holds the answer
// back. The flag alone does not: "d" in `preloaded` already has a PR. An ordinary player without
// statistics next to a rated one is not tested here.
TEST(RosterRules, AnalysisRosterReady) {
    std::vector<PlayerRow> rated = {player("a").pr(1500)};
    std::vector<PlayerRow> unrated = {player("b").no_stats()};
    std::vector<PlayerRow> preloading = {player("c").pr(1500), player("d").no_stats().preloading()};
    std::vector<PlayerRow> preloaded = {player("c").pr(1500), player("d").pr(1400).preloading()};
    EXPECT_TRUE(analysis_roster_ready(rated, rated));
    EXPECT_FALSE(analysis_roster_ready(rated, {}));
    EXPECT_FALSE(analysis_roster_ready(rated, unrated));
    EXPECT_FALSE(analysis_roster_ready(rated, preloading));
    EXPECT_TRUE(analysis_roster_ready(rated, preloaded));
}

// Scores the team balance factor on its own. The fixture exists for its TearDown, because one of
// its tests changes the win chance scale for the whole process.
class TeamBalanceTest : public ::testing::Test {
  protected:
    // Runs after each test of the fixture, even one that failed, and puts the default scale back.
    // Without it a scale of 800 would stay in force, and a later test expecting ~91% for a gap of
    // 400 would see ~76%.
    void TearDown() override { set_win_chance_scale(std::nullopt); }
    // The coverage comes from the full rows and not from the rated lists, because it also counts
    // humans whom rated_players leaves out, such as hidden ones. The rows belong to the caller and
    // outlive the lists made here.
    static QualityFactor score(const std::vector<PlayerRow>& allies,
                               const std::vector<PlayerRow>& enemies) {
        return score_team_balance(rated_players(allies), rated_players(enemies),
                                  rated_coverage(allies, enemies));
    }
};

TEST_F(TeamBalanceTest, InsufficientData) {
    std::vector<PlayerRow> bots = {player("b").bot()};
    std::vector<PlayerRow> rated = {player("a").pr(1500)};
    // The first round has no PR on either side and the second has one side rated: a single missing
    // mean is enough for the neutral 50. The weight stays at 0.35, so the factor still takes its
    // share of the overall score.
    for (const auto* side : {&bots, &rated}) {
        QualityFactor f = score(*side, bots);
        EXPECT_EQ(f.score, 50.0);
        EXPECT_EQ(f.weight, 0.35);
        EXPECT_EQ(f.detail, "Insufficient PR data for team comparison");
    }
}

TEST_F(TeamBalanceTest, EvenTeamsWithWinRates) {
    std::vector<PlayerRow> allies = {player("a").pr(1500).ship_wr(51)};
    std::vector<PlayerRow> enemies = {player("e").pr(1500).ship_wr(50)};
    QualityFactor f = score(allies, enemies);
    // Equal PR gives the full 70 points. One percent of win-rate difference costs four of the 100
    // win-rate points, which leaves 96.
    EXPECT_DOUBLE_EQ(f.score, 70.0 + 0.3 * 96.0);
    EXPECT_EQ(f.detail,
              "Ally win chance ~50% (effective PR Δ +0, WR Δ +1.0%) — based on 2/2 rated players. "
              "Weak players (<1000 PR): allies 0, enemies 0.");
}

TEST_F(TeamBalanceTest, ScaleChangesTheChance) {
    std::vector<PlayerRow> allies = {player("a").pr(1900)};
    std::vector<PlayerRow> enemies = {player("e").pr(1500)};
    // Δ 400 at scale 400: chance 90.909, score 0.7 × 18.18 + 15.
    QualityFactor f = score(allies, enemies);
    // The chance is 100 / (1 + 10^(−400/400)) = 100 / 1.1, and the score drops by twice its
    // distance from 50. The 15 stands for the missing win rates. The expected value is itself
    // computed, hence the tolerance.
    EXPECT_NEAR(f.score, 0.7 * (100.0 - 2.0 * (100.0 / 1.1 - 50.0)) + 15.0, 1e-9);
    EXPECT_EQ(f.detail,
              "Ally win chance ~91% (effective PR Δ +400, WR Δ n/a) — based on 2/2 rated players. "
              "Weak players (<1000 PR): allies 0, enemies 0.");
    // A larger scale flattens the curve: 100 / (1 + 10^(−400/800)) = 75.97. The scale is read at
    // the time of scoring, so the same rows now give ~76%.
    set_win_chance_scale(800.0);
    EXPECT_NE(score(allies, enemies).detail.find("~76%"), std::string::npos);
}

// When too few players are rated, a percentage would promise more than the data holds, so the
// detail puts the PR gap into words. The gap is allies minus enemies, hence the minus sign when
// the enemies lead.
TEST_F(TeamBalanceTest, WithheldChanceShowsTheEdge) {
    struct Case {
        double ally_pr, enemy_pr;
        const char* edge;
    };
    // Two allies without statistics keep the coverage below half: the chance is withheld.
    const Case cases[] = {
        {1500, 1500, "Teams look even (effective PR Δ +0)"},
        {1530, 1500, "Teams look even (effective PR Δ +30)"},
        {1540, 1500, "Slight edge to allies (effective PR Δ +40)"},
        {1600, 1500, "Slight edge to allies (effective PR Δ +100)"},
        {1500, 1600, "Slight edge to enemies (effective PR Δ -100)"},
        {1900, 1500, "Clear edge to allies (effective PR Δ +400)"},
        {1500, 1900, "Clear edge to enemies (effective PR Δ -400)"},
    };
    for (const Case& c : cases) {
        // One ally of three has a PR, and the one enemy has one too, which makes the 2/4 in the
        // text.
        std::vector<PlayerRow> allies = {player("a").pr(c.ally_pr), player("x").no_stats(),
                                         player("y").no_stats()};
        std::vector<PlayerRow> enemies = {player("e").pr(c.enemy_pr).cls("DD")};
        QualityFactor f = score(allies, enemies);
        EXPECT_EQ(f.detail, std::string(c.edge) +
                                " — only 2/4 players rated, win % withheld. Weak players (<1000 "
                                "PR): allies 0, enemies 0.");
    }
}

// Half of the mean shortfall below 1000 is taken off the plain mean, so a team cannot hide a weak
// player behind a strong one. The allies lose 0.5 × 100 = 50.
TEST_F(TeamBalanceTest, WeakPlayersPullTheTeamDown) {
    // Allies 1200 and 800: mean 1000, shortfall mean 100, effective 950. Enemies 1000.
    std::vector<PlayerRow> allies = {player("a").pr(1200), player("b").pr(800)};
    // 1000 itself is not weak and 999.5 is, which gives the enemies their count of one. Their
    // effective PR is 999.75 − 0.125 = 999.625, so Δ is −49.6 and reads −50.
    std::vector<PlayerRow> enemies = {player("e").pr(1000), player("f").pr(999.5)};
    QualityFactor f = score(allies, enemies);
    EXPECT_NE(f.detail.find("effective PR Δ -50,"), std::string::npos) << f.detail;
    EXPECT_NE(f.detail.find("Weak players (<1000 PR): allies 1, enemies 1."), std::string::npos);
}

// Three or more players with one tag are a stack: three cost 8 points and four cost 16. In "stack
// of three" the other 6 points come from three tagged players against none, while two against
// none, in the last case, costs nothing.
TEST(Divisions, Cases) {
    struct Case {
        const char* label;
        std::vector<PlayerRow> allies, enemies;
        double score;
        const char* detail;
    };
    const Case cases[] = {
        {"none", {player("a").pr(1)}, {player("e").pr(1)}, 100, "No clan divisions detected"},
        {"pairs",
         {player("a").tag("A"), player("b").tag("A")},
         {player("e").tag("B")},
         100,
         "Division players: allies 2, enemies 1"},
        {"stack of three",
         {player("a").tag("ABC"), player("b").tag("ABC"), player("c").tag("ABC")},
         {},
         86,
         "Stacked divisions: ABC×3 (ally)"},
        {"stacks on both sides",
         {player("a").tag("A"), player("b").tag("a"), player("c").tag("A"), player("d").tag("A")},
         {player("e").tag("Z"), player("f").tag("Z"), player("g").tag("Z")},
         100 - 16 - 8,
         "Stacked divisions: A×4 (ally), Z×3 (enemy)"},
        {"hidden players do not count",
         {player("a").tag("ABC"), player("b").tag("ABC"), player("c").tag("ABC").hidden()},
         {},
         100,
         "Division players: allies 2, enemies 0"},
    };
    for (const Case& c : cases) {
        // A hidden player is removed by rated_players before tags are counted, so ABC with one
        // hidden member is a pair and no longer a stack.
        QualityFactor f = score_divisions(rated_players(c.allies), rated_players(c.enemies));
        EXPECT_EQ(f.score, c.score) << c.label;
        EXPECT_EQ(f.detail, c.detail) << c.label;
        EXPECT_EQ(f.weight, 0.20);
    }
}

// One PR has no spread, so a side with a single sample gives the neutral 50, even when the other
// side has enough.
TEST(SkillDistribution, NeedsTwoSamplesPerSide) {
    std::vector<PlayerRow> one = {player("a").pr(1500)};
    std::vector<PlayerRow> two = {player("a").pr(1500), player("b").pr(1700)};
    QualityFactor f = score_skill_distribution(rated_players(one), rated_players(two));
    EXPECT_EQ(f.score, 50.0);
    EXPECT_EQ(f.weight, 0.25);
    EXPECT_EQ(f.detail, "Not enough PR samples for skill spread");

    // Spreads 200 and 1000, std devs 100 and 500: 100 − 40 − 12 = 48.
    std::vector<PlayerRow> wide = {player("a").pr(1000), player("b").pr(2000)};
    f = score_skill_distribution(rated_players(two), rated_players(wide));
    // The deviation divides by the number of players: 1000 and 2000 both lie 500 from their mean,
    // which gives 500. The difference of 400 costs 0.03 points each, the 12 in the sum above.
    EXPECT_DOUBLE_EQ(f.score, 48.0);
    EXPECT_EQ(f.detail, "PR spread allies 200, enemies 1000; std dev Δ 400");
}

// Each ship of difference in a class costs 12 points, so one battleship and one cruiser give 100 −
// 24 = 76.
TEST(ClassDistribution, Cases) {
    // The rows differ in nothing but their class, so no other property can move the score.
    auto team = [](std::initializer_list<const char*> classes) {
        std::vector<PlayerRow> rows;
        for (const char* c : classes)
            rows.push_back(player("p").pr(1500).cls(c));
        return rows;
    };
    struct Case {
        const char* label;
        std::vector<PlayerRow> allies, enemies;
        double score;
        const char* detail;
    };
    // SS, CL and XX fall into DD, CA and CA, the same counts as the other team, so nothing is
    // deducted. The class-heavy case has no gaps either, and its text still says "Balanced": the
    // deduction for too much of one class lowers the score without changing the detail.
    const Case cases[] = {
        {"worked example",
         team({"CV", "BB", "BB", "BB", "CA", "CA", "CA", "DD", "DD", "DD", "DD", "DD"}),
         team({"CV", "BB", "BB", "CA", "CA", "CA", "CA", "DD", "DD", "DD", "DD", "DD"}), 76,
         "Class count gaps: BB Δ1, CA Δ1"},
        {"submarine, light cruiser and unknown classes", team({"SS", "CL", "XX"}),
         team({"DD", "CA", "CA"}), 100, "Balanced CV/BB/CA/DD counts across teams"},
        // Four battleships of five: 0.8 − 0.25 > 0.18 on both sides, 6 × 2 each.
        {"class-heavy teams", team({"BB", "BB", "BB", "BB", "DD"}),
         team({"BB", "BB", "BB", "BB", "DD"}), 76, "Balanced CV/BB/CA/DD counts across teams"},
        // No classed row on either side (no ship data yet): nothing to compare.
        {"empty", {}, {}, 50, "Ship classes not known yet — class balance not scored"},
        // One side empty: its total counts as 1; the other side's 3 battleships are all of it.
        {"one-sided", team({"BB", "BB", "BB"}), {}, 100 - 36 - 6, "Class count gaps: BB Δ3"},
    };
    for (const Case& c : cases) {
        QualityFactor f =
            score_class_distribution(players_with_class(c.allies), players_with_class(c.enemies));
        EXPECT_EQ(f.score, c.score) << c.label;
        EXPECT_EQ(f.detail, c.detail) << c.label;
    }
    // An empty class text leaves the row out.
    std::vector<PlayerRow> blank = team({""});
    // class_bucket would call the empty text a cruiser. Leaving the row out beforehand keeps
    // unknown ships from being counted as cruisers.
    EXPECT_TRUE(players_with_class(blank).empty());
}

// Halves go to the even neighbour, and the result is held within 0 to 100. NaN gives 0, since it
// has no place in that range and no whole number to stand for it.
TEST(Overall, WeightedRoundingAndVerdict) {
    struct Case {
        double sum;
        std::int64_t overall;
        const char* verdict;
    };
    // The verdict reads the rounded score: 79.5 becomes 80 and is "highly balanced", while 78.5
    // becomes 78 and is "good". At the low end, 50 is still moderate and 49 is not.
    const Case cases[] = {
        {79.5, 80, "Highly balanced match — teams look evenly matched."},
        {78.5, 78, "Good match quality — minor imbalances only."},
        {72.5, 72, "Good match quality — minor imbalances only."},
        {69.0, 69, "Moderate imbalance — one or more factors skew the matchup."},
        {50.0, 50, "Moderate imbalance — one or more factors skew the matchup."},
        {49.4, 49, "Low match quality — significant team or composition skew."},
        {140.0, 100, "Highly balanced match — teams look evenly matched."},
        {-3.0, 0, "Low match quality — significant team or composition skew."},
        {kNaN, 0, "Low match quality — significant team or composition skew."},
    };
    for (const Case& c : cases) {
        // With a single factor of weight 1 the weighted mean is the number from the table, so what
        // is left to test is rounding and limits.
        std::vector<QualityFactor> factors = {{"x", "", c.sum, 1.0}};
        std::int64_t overall = weighted_overall(factors);
        EXPECT_EQ(overall, c.overall) << c.sum;
        EXPECT_EQ(quality_verdict(overall), c.verdict) << c.sum;
    }
}

// The stored double is rounded, not the decimal text. 87.25 is an exact half and goes to the even
// 87.2, but 87.35 is stored slightly below the half and 0.45 slightly above it, giving 87.3 and
// 0.5. Multiplying by ten first would turn 0.45 into exactly 4.5 and give 0.4.
TEST(FactorJson, RoundsToOneDecimalHalfToEven) {
    const std::pair<double, double> cases[] = {
        {87.25, 87.2}, {87.35, 87.3}, {0.45, 0.5}, {100.0, 100.0}, {72.15, 72.2}};
    for (const auto& [score, written] : cases)
        EXPECT_EQ(factor_json({"n", "d", score, 0.2})["score"], written) << score;
    // Score and weight are turned into null independently when they are not finite.
    EXPECT_TRUE(factor_json({"n", "d", kNaN, kInf})["score"].is_null());
    EXPECT_TRUE(factor_json({"n", "d", kNaN, kInf})["weight"].is_null());
}

TEST(NonFiniteStatistics, NeverBreakTheScore) {
    // NaN and infinite statistics count as absent; absurdly large ones overflow the means but
    // still give a score within 0..100.
    std::vector<PlayerRow> allies;
    std::vector<PlayerRow> enemies;
    for (int i = 0; i < 12; ++i) {
        // These allies have no usable win rate, as NaN and infinity both count as absent. Their PR
        // comes from the account and alternates between −1e308 and 1e308.
        allies.push_back(player("a")
                             .ship_pr(kNaN)
                             .account_pr(i % 2 ? 1e308 : -1e308)
                             .ship_wr(kNaN)
                             .account_wr(kInf));
        // Every third enemy has an infinite PR and so counts as unrated; the other eight add up to
        // more than a double can hold.
        enemies.push_back(player("e").pr(i % 3 ? 1e308 : kInf).ship_wr(1e308).cls("DD"));
    }
    MatchQuality q = score_match_quality(allies, enemies, live_input());
    // Twelve a side is full scope, so each of the four factors has to cope with these values.
    ASSERT_EQ(q.factors.size(), 4u);
    EXPECT_GE(q.overall_score, 0);
    EXPECT_LE(q.overall_score, 100);
    for (const QualityFactor& f : q.factors) {
        EXPECT_FALSE(f.score < 0.0 || f.score > 100.0) << f.name;
    }
    EXPECT_NO_THROW(match_quality_json(q).dump());
}

}  // namespace
}  // namespace tidebell::match_quality_test
