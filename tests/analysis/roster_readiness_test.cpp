/*
 * Checks how two team lists turn into a readiness status and a comparison scope. Rows come from
 * the player() builder, then go either to assess_roster_readiness, which weighs the roster,
 * configuration and demo flags against the number of loaded players, or to roster_scope_note,
 * which weighs the battle type against the number of eligible players. The two count differently:
 * a hidden profile is loaded for readiness but not eligible for scope. The tests share no state,
 * and the table-driven ones print the row's label or mode on failure, so one bad row can be found
 * without stepping through the loop.
 */
#include "analysis/roster_readiness.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/roster_builder.hpp"

namespace tidebell {
namespace {

using testing::player;

// Names are the prefix plus an index, so rated_team("a", 2) gives a0 and a1. Each row has a rating
// and therefore counts both as loaded and as eligible.
std::vector<PlayerRow> rated_team(const std::string& prefix, int count) {
    std::vector<PlayerRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(player(prefix + std::to_string(i)).pr(1500));
    return rows;
}

TEST(AssessRosterReadiness, Phases) {
    // Three rows but only two counted players: the bot is left out of both totals, and the hidden
    // profile counts as loaded because there is nothing more to fetch. Used for both teams, this
    // gives 4 of 4.
    std::vector<PlayerRow> loaded = {player("a").pr(1500), player("b").hidden(),
                                     player("bot").bot()};
    std::vector<PlayerRow> pending = {player("c").no_stats(), player("d").no_stats()};
    // One loaded and one outstanding player. Set against the two from the first list, this makes
    // the 3 of 4 expected for the partial phase.
    std::vector<PlayerRow> mixed = {player("e").pr(1400), player("f").no_stats()};
    std::vector<PlayerRow> bots = {player("x").bot(), player("y").bot()};
    struct Case {
        const char* label;
        // References let one list serve as both teams without copies. The lists must therefore be
        // declared before the table and outlive it.
        const std::vector<PlayerRow>& allies;
        const std::vector<PlayerRow>& enemies;
        bool present, configured, demo;
        const char* phase;
        const char* message;
        bool ready;
        int loaded, total;
    };
    // The rows also fix which condition wins. A missing roster beats everything and reports 0 of 0
    // even though full teams are passed in, while missing configuration still reports the real 4
    // of 4. The demo flag alone makes up for configured being false.
    const Case cases[] = {
        {"no roster", loaded, loaded, false, true, false, "waiting", "Waiting for battle roster…",
         false, 0, 0},
        {"not configured", loaded, loaded, true, false, false, "unavailable",
         "Player stats are not configured.", false, 4, 4},
        {"demo stats count as configured", loaded, loaded, true, false, true, "ready", "", true, 4,
         4},
        {"bots only", bots, bots, true, true, false, "unavailable",
         "No player stats to analyse — this roster has no human players.", false, 0, 0},
        {"nothing loaded", pending, pending, true, true, false, "loading", "Loading player stats…",
         false, 0, 4},
        {"some loaded", loaded, mixed, true, true, false, "partial",
         "Stats loaded for 3 of 4 players.", false, 3, 4},
        {"all loaded", loaded, loaded, true, true, false, "ready", "", true, 4, 4},
    };
    for (const Case& c : cases) {
        AnalysisStatus s =
            assess_roster_readiness(c.allies, c.enemies, c.present, c.configured, c.demo, "");
        EXPECT_EQ(s.phase, c.phase) << c.label;
        EXPECT_EQ(s.message, c.message) << c.label;
        EXPECT_EQ(s.ready, c.ready) << c.label;
        EXPECT_EQ(s.loaded_players, c.loaded) << c.label;
        EXPECT_EQ(s.total_players, c.total) << c.label;
    }
}

TEST(AssessRosterReadiness, PlayersWithNothingToLoadCountAsLoaded) {
    // Each row lacks stats and has just one of the three flags set, so a flag that stopped
    // counting would drop the total below 3 and the phase would no longer be ready.
    PlayerRow no_pvp = player("a").no_stats();
    no_pvp.no_pvp_stats = true;
    PlayerRow test_ship = player("b").no_stats();
    test_ship.ship_is_test = true;
    PlayerRow timed_out = player("c").no_stats();
    timed_out.stats_preload_timeout = true;
    std::vector<PlayerRow> team = {no_pvp, test_ship, timed_out};
    AnalysisStatus s = assess_roster_readiness(team, {}, true, true, false, "");
    EXPECT_EQ(s.phase, "ready");
    EXPECT_EQ(s.loaded_players, 3);
}

TEST(AssessRosterReadiness, ErrorAndDemoAddHints) {
    std::vector<PlayerRow> team = rated_team("a", 2);
    // With both causes present the API error comes first and the demo hint second, and the spaces
    // around the error are trimmed. The demo hint appears although configured is true, so it
    // depends on the demo flag alone.
    AnalysisStatus s = assess_roster_readiness(team, team, true, true, true, "  timed out ");
    EXPECT_EQ(s.hint, (std::vector<std::string>{
                          "Stats API issue: timed out",
                          "Using demo stats — connect brinedex for live player ratings."}));
    // Also while waiting for a roster, and a blank error adds nothing.
    s = assess_roster_readiness({}, {}, false, true, false, "HTTP 503");
    EXPECT_EQ(s.hint, std::vector<std::string>{"Stats API issue: HTTP 503"});
    s = assess_roster_readiness(team, team, true, true, false, "   ");
    EXPECT_TRUE(s.hint.empty());
}

TEST(AnalysisStatusJson, WritesEveryKey) {
    // The fields are filled by position, so swapping the two counts in the struct would still
    // compile and would show up only as a mismatch here.
    AnalysisStatus s{false, "partial", "Stats loaded for 3 of 4 players.", {"x"}, 3, 4};
    // Parsed values are compared, not text, so key order and spacing are irrelevant, but a missing
    // or additional key fails.
    EXPECT_EQ(analysis_status_json(s), nlohmann::json::parse(R"({
        "ready": false, "phase": "partial", "message": "Stats loaded for 3 of 4 players.",
        "hint": ["x"], "loaded_players": 3, "total_players": 4})"));
    // An empty hint list has to be written as [] because null, or a key left out, would not equal
    // an empty array.
    EXPECT_EQ(analysis_status_json(AnalysisStatus{})["hint"], nlohmann::json::array());
}

TEST(BattleModeCategory, BattleTypeNamesMapToCategories) {
    struct Case {
        const char* mode;
        const char* category;
    };
    // Outer spaces and letter case are ignored, as " random battle " shows. The word "Battle"
    // alone is not enough to match a category, and unknown or empty names fall into "other"
    // instead of failing.
    const Case cases[] = {
        {"Random Battle", "random"},   {"Division", "random"},
        {"Ranked Battle", "ranked"},   {"Clan Battle", "clan"},
        {"Co-op Battle", "pve"},       {"Operation", "pve"},
        {"Training", "training"},      {"Brawl", "brawl"},
        {"Battle", "other"},           {"", "other"},
        {" random battle ", "random"}, {"Arms Race", "other"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(battle_mode_category_name(battle_mode_category(c.mode)), c.category) << c.mode;
}

struct ScopeCase {
    const char* mode;
    int allies, enemies;
    ScopeKind kind;
    const char* note;
};

TEST(RosterScopeNote, KindAndNoteByModeAndEligibleCount) {
    // Rows sit on both sides of the limits. For random battles 10 against 10 is full, 10 against 9
    // is partial, 5 against 5 is still partial and 5 against 4 drops to duel. Ranked, clan and
    // brawl reach full with far fewer players, while training and co-op stay at duel even with 12
    // a side. A blank mode is worded as "Battle".
    const ScopeCase cases[] = {
        {"Random Battle", 10, 10, ScopeKind::full,
         "Random battles usually field 12 players per team."},
        {"Random Battle", 12, 12, ScopeKind::full,
         "Random battles usually field 12 players per team."},
        {"Random Battle", 10, 9, ScopeKind::partial,
         "19 players loaded — Random battles usually field 12 players per team."},
        {"Random Battle", 5, 5, ScopeKind::partial,
         "10 players loaded — Random battles usually field 12 players per team."},
        {"Random Battle", 5, 4, ScopeKind::duel,
         "Waiting for more players — Random Battle expects about 12 per team."},
        {"  ", 3, 2, ScopeKind::duel,
         "Waiting for more players — Battle expects about 12 per team."},
        {"Random Battle", 2, 2, ScopeKind::duel,
         "Very small roster — only direct player comparisons are shown."},
        {"Ranked Battle", 3, 2, ScopeKind::partial,
         "5 players loaded — Ranked battles field small teams, so each player weighs more."},
        {"Ranked Battle", 4, 4, ScopeKind::full,
         "Ranked battles field small teams, so each player weighs more."},
        {"Clan Battle", 3, 3, ScopeKind::full, "Clan battles pit two organised teams of seven."},
        {"Clan Battle", 3, 2, ScopeKind::partial,
         "5 players loaded — Clan battles pit two organised teams of seven."},
        {"Brawl", 3, 3, ScopeKind::full, "Brawls field small teams, so each player weighs more."},
        {"Battle", 5, 5, ScopeKind::full,
         "This battle type is not matchmade like random battles — read the comparison with "
         "care."},
        {"Battle", 3, 2, ScopeKind::duel,
         "Waiting for more players — Battle expects about 12 per team."},
        {"Training", 12, 12, ScopeKind::duel,
         "Training rooms are set up by players — only direct player comparisons are shown."},
        {"Co-op Battle", 12, 12, ScopeKind::duel,
         "Co-op battles and operations are fought against bots — only direct player "
         "comparisons are shown."},
    };
    for (const ScopeCase& c : cases) {
        std::vector<PlayerRow> allies;
        std::vector<PlayerRow> enemies;
        // All rows of a team share one name, yet eligible_players must equal the sum of both
        // counts, so players are not merged by name.
        for (int i = 0; i < c.allies; ++i)
            allies.push_back(player("a").pr(1500));
        for (int i = 0; i < c.enemies; ++i)
            enemies.push_back(player("e").pr(1500));
        RosterScope scope = roster_scope_note(c.mode, allies, enemies);
        EXPECT_EQ(scope.kind, c.kind) << c.mode << " " << c.allies << "+" << c.enemies;
        EXPECT_EQ(scope.note, c.note) << c.mode << " " << c.allies << "+" << c.enemies;
        EXPECT_EQ(scope.eligible_players, c.allies + c.enemies);
    }
}

TEST(RosterScopeNote, CountsOnlyEligiblePlayers) {
    std::vector<PlayerRow> allies = rated_team("a", 10);
    std::vector<PlayerRow> enemies = rated_team("e", 9);
    // Three enemies that must not count, each for its own reason: a bot, a hidden profile, and a
    // rated player whose account id is 0. If just one slipped through, the teams would be 10
    // against 10 and the kind would turn from partial to full.
    enemies.push_back(player("bot").bot());
    enemies.push_back(player("hidden").hidden());
    PlayerRow unknown = player("unknown").pr(1500);
    unknown.account_id = 0;
    enemies.push_back(unknown);
    RosterScope scope = roster_scope_note(" Random Battle ", allies, enemies);
    EXPECT_EQ(scope.kind, ScopeKind::partial);
    EXPECT_EQ(scope.eligible_allies, 10);
    EXPECT_EQ(scope.eligible_enemies, 9);
    EXPECT_EQ(scope.mode, "Random Battle");
    EXPECT_EQ(scope.team_size, 12);
}

TEST(RosterScopeNote, MinimumClassPlayersByCategory) {
    // Empty teams are passed on purpose: the minimum follows from the battle type alone. Modes
    // with small teams accept one player per class, the others need two.
    const std::pair<const char*, int> cases[] = {
        {"Random Battle", 2}, {"Training", 2},    {"Operation", 2}, {"Battle", 2},
        {"Ranked Battle", 1}, {"Clan Battle", 1}, {"Brawl", 1},
    };
    for (const auto& [mode, minimum] : cases)
        EXPECT_EQ(roster_scope_note(mode, {}, {}).min_class_players, minimum) << mode;
}

}  // namespace
}  // namespace tidebell
