// Expected numbers come from tests/fixtures/analysis/whatif_expected.py, worked from the
// formulas independently of the code under test.
#include "analysis/whatif_simulator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/json.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

// The three rates are fractions, while win_rate is in percent, so 0.31 and 52 are on different
// scales. Battles is left unset.
SimulationStats example_baseline() {
    SimulationStats b;
    b.hit_rate = 0.31;
    b.survival_rate = 0.45;
    b.spotting_damage_share = 0.15;
    b.avg_damage = 50000;
    b.win_rate = 52;
    b.account_pr = 1500;
    b.ship_pr = 1600;
    return b;
}

// An id of 0 means no account, which lets a test reach the paths that fall back to the name.
PlayerRow row_with_id(std::int64_t id, std::string name = "Someone") {
    PlayerRow row;
    row.account_id = id;
    row.name = std::move(name);
    return row;
}

// An empty optional means that no figure may be produced at all, which differs from a figure of 0.
// Damage is a plain double because each row expects a number, even the one with an empty baseline.
struct ProjectionCase {
    const char* label;
    SimulationStats baseline;
    json adjustments;
    std::optional<double> win_rate, win_delta;
    double damage, damage_delta;
    std::optional<double> account_pr, account_delta, ship_pr, ship_delta;
    const char* insight;
};

TEST(WhatIfProjection, WorkedExamples) {
    // The cast gives the temporary row a name whose address can be taken. The row lives only until
    // the end of this statement, which is enough because the stats are returned before then.
    const SimulationStats seeded =
        baseline_simulation_stats(&static_cast<const PlayerRow&>(row_with_id(527'000'123)));
    // Damage scales with the hit rate: 50,000 × 0.35 / 0.31 is 56,451.6, rounded to 56,452, a
    // change of 6,452. Likewise 98,123 × 0.25 / 0.31 gives 79,131. When only survival moves, the
    // sentence falls back to the general damage wording, since there is no hit rate change to
    // describe.
    const std::vector<ProjectionCase> cases = {
        {"hit 35",
         example_baseline(),
         {{"hit_rate", 35}},
         53.4,
         1.4,
         56452,
         6452,
         1510,
         10,
         1610,
         10,
         "If you raise your hit rate from 31% to 35%, your average damage would rise by 6,452 "
         "per battle."},
        {"survival",
         example_baseline(),
         {{"survival_rate", 0.55}},
         53.8,
         1.8,
         51333,
         1333,
         1502,
         2,
         1602,
         2,
         "Projected average damage change: +1,333 per battle."},
        {"seeded up",
         seeded,
         {{"hitRate", 0.42}, {"survivalRate", 0.62}, {"spottingDamageShare", 0.18}},
         69.0,
         5.5,
         136288,
         38165,
         1520,
         57,
         1566,
         60,
         // All three rates moved: the sentence names the hit rate's own share of the 38,165
         // (98,123 × (0.42 / 0.31 − 1)).
         "If you raise your hit rate from 31% to 42%, your average damage would rise by 34,818 "
         "per battle."},
        {"seeded down",
         seeded,
         {{"hitRate", 0.25}},
         61.4,
         -2.1,
         79131,
         -18992,
         1435,
         -28,
         1476,
         -30,
         "If you lower your hit rate from 31% to 25%, your average damage would fall by 18,992 "
         "per battle."},
        {"empty", SimulationStats{}, nullptr, std::nullopt, std::nullopt, 0, 0, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt,
         "Adjust the sliders to explore how small stat changes could affect your performance."},
    };
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A null JSON value in the table stands for no adjustments and is passed as a null
        // pointer, so the last row covers that path.
        const json* adjustments = c.adjustments.is_null() ? nullptr : &c.adjustments;
        const SimulationResult r = run_local_simulation(c.baseline, adjustments, {});
        // EXPECT_EQ compares doubles exactly, so the projection has to be rounded to the decimals
        // in the table. An unrounded 56,451.6 would fail.
        EXPECT_EQ(r.projected.win_rate, c.win_rate);
        EXPECT_EQ(r.deltas.win_rate, c.win_delta);
        EXPECT_EQ(r.projected.avg_damage, c.damage);
        EXPECT_EQ(r.deltas.avg_damage, c.damage_delta);
        EXPECT_EQ(r.projected.account_pr, c.account_pr);
        EXPECT_EQ(r.deltas.account_pr, c.account_delta);
        EXPECT_EQ(r.projected.ship_pr, c.ship_pr);
        EXPECT_EQ(r.deltas.ship_pr, c.ship_delta);
        EXPECT_EQ(r.insight, c.insight);
    }
}

TEST(WhatIfProjection, RateRuleForAdjustmentsAndBaseline) {
    struct Case {
        json adjustment;
        double hit;
    };
    // Large values are read as percent and divided by 100, so 40 and "40%" both become 0.4, while
    // 0.4 stays as it is. There is no upper cap: 150 gives 1.5. Zero, negative, null and
    // unreadable values leave the baseline's 0.31, as do unknown keys and adjustments that are not
    // an object. A null under hit_rate does not hide a usable hitRate.
    const std::vector<Case> cases = {
        {json{{"hit_rate", 31}}, 0.31},
        {json{{"hit_rate", "40%"}}, 0.4},
        {json{{"hit_rate", 40}}, 0.4},
        {json{{"hit_rate", 0.4}}, 0.4},
        {json{{"hit_rate", 150}}, 1.5},
        {json{{"hit_rate", 0}}, 0.31},
        {json{{"hit_rate", nullptr}}, 0.31},
        {json{{"hit_rate", "abc"}}, 0.31},
        {json{{"hit_rate", nullptr}, {"hitRate", 0.4}}, 0.4},
        {json{{"bogus", 0.9}}, 0.31},
        {json::array({0.5}), 0.31},
        {json(0.5), 0.31},
        {json{{"hit_rate", -3}}, 0.31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adjustment.dump());
        EXPECT_DOUBLE_EQ(*project_simulation(example_baseline(), &c.adjustment).projected.hit_rate,
                         c.hit);
    }
    // A baseline in percent projects like its fraction; `current` keeps the value as given.
    SimulationStats percent = example_baseline();
    percent.hit_rate = 31;
    const json adj = {{"hit_rate", 35}};
    const SimulationResult a = run_local_simulation(percent, &adj, {});
    const SimulationResult b = run_local_simulation(example_baseline(), &adj, {});
    EXPECT_EQ(a.current.hit_rate, 31.0);
    EXPECT_EQ(a.projected.avg_damage, b.projected.avg_damage);
    EXPECT_EQ(a.insight, b.insight);
}

TEST(WhatIfProjection, NoWinRateOrPrWithoutBases) {
    SimulationStats b = example_baseline();
    // A win rate or PR of 0 means unknown, just like the unset ship_pr. Projecting from it would
    // present a made-up figure, so both the projection and its delta stay empty.
    b.win_rate = 0;
    b.account_pr = 0;
    b.ship_pr.reset();
    const json adj = {{"hit_rate", 0.4}};
    const auto p = project_simulation(b, &adj);
    EXPECT_FALSE(p.projected.win_rate);
    EXPECT_FALSE(p.deltas.win_rate);
    EXPECT_FALSE(p.projected.account_pr);
    EXPECT_FALSE(p.projected.ship_pr);
    EXPECT_FALSE(p.deltas.ship_pr);
}

TEST(WhatIfSummary, PercentsRoundHalfToEvenAndNumbersGroup) {
    SimulationStats current;
    // 30.5 percent lies exactly between two whole numbers and goes to the even one, 30. Rounding
    // halves upwards would print 31.
    current.hit_rate = 0.305;
    SimulationDeltas deltas;
    deltas.avg_damage = 1234567.0;
    EXPECT_EQ(whatif_summary_text(current, 0.4, deltas),
              "If you raise your hit rate from 30% to 40%, your average damage would rise by "
              "1,234,567 per battle.");
    // Differing decimals that read alike still give the hit-rate sentence, even with no change.
    current.hit_rate = 0.314;
    // Zero is a known change and gets a sentence of its own, unlike the unset delta further down.
    deltas.avg_damage = 0.0;
    EXPECT_EQ(whatif_summary_text(current, 0.312, deltas),
              "If you lower your hit rate from 31% to 31%, your average damage would not change.");
    // No damage change at all: the fallback, even when the rates differ.
    deltas.avg_damage.reset();
    EXPECT_EQ(whatif_summary_text(current, 0.5, deltas),
              "Adjust the sliders to explore how small stat changes could affect your "
              "performance.");
}

TEST(SimulationAnswer, ReaderEdgeCases) {
    const SimulationStats baseline = example_baseline();
    {
        SCOPED_TRACE("only an error: baseline, local projection, mock (no service figures)");
        // The reply has no id, name or region, so those passed by the caller are used. The error
        // text is trimmed, and with no adjustments the local projection equals the baseline, which
        // makes the damage delta 0.
        const auto r = parse_simulation_response(json{{"error", "  Rate limited "}}, baseline, 9,
                                                 "Kidd", "na");
        EXPECT_EQ(r.error, "Rate limited");
        EXPECT_EQ(r.current.avg_damage, 50000.0);
        EXPECT_EQ(r.projected.avg_damage, 50000.0);
        EXPECT_EQ(r.deltas.avg_damage, 0.0);
        EXPECT_TRUE(r.mock);
        EXPECT_EQ(r.account_id, 9);
        EXPECT_EQ(r.player_name, "Kidd");
        EXPECT_EQ(r.region, "na");
    }
    // Without current or projected figures the result is marked as mock, even where the reply
    // itself says false.
    for (const json& body : {json::object(), json{{"message", "x"}, {"mock", false}}}) {
        SCOPED_TRACE(body.dump());
        EXPECT_TRUE(parse_simulation_response(body, baseline, 1, "", "").mock);
    }
    {
        SCOPED_TRACE("service figures keep the service's mock flag");
        const json body = {{"current", {{"winRate", 50}}}, {"mock", false}};
        EXPECT_FALSE(parse_simulation_response(body, baseline, 1, "", "").mock);
    }
    {
        SCOPED_TRACE("not an object");
        // An array still yields a complete result built from the baseline. The empty region is
        // kept here, whereas an object reply with an empty region ends up as "eu".
        const auto r = parse_simulation_response(json::array(), baseline, 3, "P", "");
        EXPECT_TRUE(r.mock);
        EXPECT_EQ(r.error, "Invalid simulation response");
        EXPECT_EQ(r.region, "");
        EXPECT_EQ(r.projected.avg_damage, 50000.0);
    }
    {
        SCOPED_TRACE("projection of the service's, used as it is");
        // Once the service sends a projection, gaps in it are not filled from the baseline: mixing
        // the two would pair figures from different calculations. Only the win rate is present,
        // and the damage and its delta stay empty.
        const json body = {{"projected", {{"winRate", "55.5%"}}}};
        const auto r = parse_simulation_response(body, baseline, 1, "", "");
        EXPECT_EQ(r.projected.win_rate, 55.5);
        EXPECT_FALSE(r.projected.hit_rate);
        EXPECT_FALSE(r.projected.avg_damage);
        EXPECT_FALSE(r.deltas.avg_damage);
        EXPECT_EQ(r.region, "eu");
    }
    {
        SCOPED_TRACE("current rates and battles");
        // Rates follow the same percent rule as adjustments, and a null under the first spelling
        // lets the second one through.
        EXPECT_EQ(parse_simulation_stats(json{{"hitRate", 31}}).hit_rate, 0.31);
        EXPECT_EQ(parse_simulation_stats(json{{"hit_rate", nullptr}, {"hitRate", 0.3}}).hit_rate,
                  0.3);
        // A thousands separator makes the text unreadable as a number, so battles stays unset
        // instead of becoming 1. Decimals are cut off, not rounded: "1234.9" gives 1234. A true
        // value counts as 1.
        EXPECT_FALSE(parse_simulation_stats(json{{"battles", "1,234"}}).battles);
        EXPECT_EQ(parse_simulation_stats(json{{"battles", "1234.9"}}).battles, 1234);
        EXPECT_EQ(parse_simulation_stats(json{{"battles", true}}).battles, 1);
        EXPECT_FALSE(parse_simulation_stats(json::array()).win_rate);
    }
    {
        SCOPED_TRACE("account ids, names, blank error");
        // Each first spelling is unusable, an id of "0" and a name that is a number, so the second
        // spelling has to be tried before the caller's values. A blank error becomes empty, and
        // message does not take its place.
        const json body = {{"accountId", "0"},       {"account_id", 555}, {"playerName", 7},
                           {"player_name", "Snake"}, {"error", "   "},    {"message", "ignored"}};
        const auto r = parse_simulation_response(body, baseline, 1, "Caller", "");
        EXPECT_EQ(r.account_id, 555);
        EXPECT_EQ(r.player_name, "Snake");
        EXPECT_EQ(r.error, "");
        // With no id in the reply, the caller's 42 is kept.
        EXPECT_EQ(
            parse_simulation_response(json{{"current", {{"winRate", 1}}}}, baseline, 42, "", "")
                .account_id,
            42);
    }
}

TEST(SimulationAnswer, ResultJsonHasTwelveKeysWithNulls) {
    SimulationResult r;
    // JSON has no NaN, so this must be written as null, just like the rates that were never set.
    r.current.hit_rate = std::numeric_limits<double>::quiet_NaN();
    r.account_id = 5;
    const json j = simulation_result_json(r);
    // The full text is compared, so key names and their alphabetical order are fixed too.
    // Top-level keys use camel case and the nested stats use underscores, and deltas carries just
    // four of the eight stats.
    EXPECT_EQ(compact_json(j),
              R"({"accountId":5,"baselineReal":false,"current":{"account_pr":null,)"
              R"("avg_damage":null,"battles":null,"hit_rate":null,"ship_pr":null,)"
              R"("spotting_damage_share":null,"survival_rate":null,"win_rate":null},)"
              R"("currentSource":"","deltas":{"account_pr":null,"avg_damage":null,)"
              R"("ship_pr":null,"win_rate":null},"error":"","hitRateSource":"","insight":"",)"
              R"("mock":false,"playerName":"","projected":{"account_pr":null,"avg_damage":null,)"
              R"("battles":null,"hit_rate":null,"ship_pr":null,"spotting_damage_share":null,)"
              R"("survival_rate":null,"win_rate":null},"region":""})");
}

TEST(SimulationBaseline, SeededValues) {
    // A null player is allowed and gives fixed figures for all eight stats, so a simulation can
    // run before anyone is known.
    const SimulationStats none = baseline_simulation_stats(nullptr);
    EXPECT_EQ(none.hit_rate, 0.31);
    EXPECT_DOUBLE_EQ(*none.survival_rate, 0.42);
    EXPECT_DOUBLE_EQ(*none.spotting_damage_share, 0.14);
    EXPECT_EQ(none.avg_damage, 84000.0);
    EXPECT_EQ(none.win_rate, 50.5);
    EXPECT_EQ(none.account_pr, 1380.0);
    EXPECT_EQ(none.ship_pr, 1380.0);
    EXPECT_EQ(none.battles, 1200);

    // The same account id must lead to the same figures on each call. Other tests here rely on
    // these values, such as 98,123 damage in the worked examples and a 63.5 win rate in the source
    // notes, so a change to the seeding means updating those as well.
    const PlayerRow row = row_with_id(527'000'123);
    const SimulationStats s = baseline_simulation_stats(&row);
    EXPECT_DOUBLE_EQ(*s.survival_rate, 0.53);
    EXPECT_DOUBLE_EQ(*s.spotting_damage_share, 0.17);
    EXPECT_EQ(s.avg_damage, 98123.0);
    EXPECT_EQ(s.win_rate, 63.5);
    EXPECT_EQ(s.account_pr, 1463.0);
    EXPECT_EQ(s.ship_pr, 1506.0);
    EXPECT_EQ(s.battles, 2123);

    // With an account id of 0 the seed comes from the name. Letter case must not matter, or one
    // player would get different figures depending on how the name was written.
    EXPECT_EQ(simulation_seed(&static_cast<const PlayerRow&>(row_with_id(0, "Captain_Kidd"))), 891);
    EXPECT_EQ(simulation_seed(&static_cast<const PlayerRow&>(row_with_id(0, "captain_kidd"))), 891);

    // Stats on the row replace the seeded ones. The row has a single PR, and it fills both the
    // account and the ship figure.
    PlayerRow with_stats = row_with_id(527'000'123);
    with_stats.stats.emplace();
    with_stats.stats->avg_damage = 48000;
    with_stats.stats->pr = 1650;
    const SimulationStats t = simulation_stats_from_json(with_stats);
    EXPECT_EQ(t.avg_damage, 48000.0);
    EXPECT_EQ(t.account_pr, 1650.0);
    EXPECT_EQ(t.ship_pr, 1650.0);
}

TEST(SimulationBaseline, SourceNotes) {
    const PlayerRow row = row_with_id(527'000'123);
    {
        SCOPED_TRACE("service win rate 0 and a PR alone: nothing real, no label");
        PlayerStats service;
        // A win rate of 0 does not replace the seeded 63.5. The PR of 1700 is taken over, but it
        // is not enough to call the baseline real or to name a source.
        service.account_wr = 0;
        service.account_pr = 1700;
        const auto notes = simulation_source_notes(&row, &service, nullptr);
        EXPECT_EQ(notes.stats.win_rate, 63.5);
        EXPECT_EQ(notes.stats.account_pr, 1700.0);
        EXPECT_EQ(notes.current_source, "");
        EXPECT_FALSE(notes.baseline_real);
    }
    {
        SCOPED_TRACE("publisher hit rate in percent, zero survival still labelled");
        // 28.5 is read as percent and becomes 0.285. The survival rate of 0 leaves the seeded 0.53
        // in place, yet the publisher is still named as the source.
        const json publisher = {{"hit_rate", 28.5}, {"survival_rate", 0}};
        const auto notes = simulation_source_notes(&row, nullptr, &publisher);
        EXPECT_DOUBLE_EQ(*notes.stats.hit_rate, 0.285);
        EXPECT_DOUBLE_EQ(*notes.stats.survival_rate, 0.53);
        EXPECT_EQ(notes.hit_rate_source, "WG account/info (main battery hits/shots)");
        EXPECT_EQ(notes.current_source, "WG");
        EXPECT_TRUE(notes.baseline_real);
    }
    {
        SCOPED_TRACE("both sources");
        PlayerStats service;
        service.account_avg_damage = 70000;
        // Sources are chosen figure by figure. The service's 70,000 damage wins over the
        // publisher's 1, while the win rate, which the service lacks, comes from the publisher.
        // Both are then named in the label.
        const json publisher = {{"avg_damage", 1}, {"win_rate", 55}, {"survival_rate", 0.5}};
        const auto notes = simulation_source_notes(&row, &service, &publisher);
        EXPECT_EQ(notes.current_source, "brinedex + WG");
        EXPECT_EQ(notes.stats.avg_damage, 70000.0);
        EXPECT_EQ(notes.stats.win_rate, 55.0);
        EXPECT_TRUE(notes.baseline_real);
    }
}

TEST(SimulationPlayer, Resolution) {
    // The bot has the same name and is listed first, so a search that did not skip bots would
    // return id 11. "kiddo" guards against matching on the beginning of a name, and the human is
    // found although it is on the enemy team.
    PlayerRow bot = row_with_id(11, "kidd");
    bot.is_bot = true;
    const PlayerRow human = row_with_id(12, "kidd");
    const std::vector<PlayerRow> allies = {bot, row_with_id(13, "kiddo")};
    const std::vector<PlayerRow> enemies = {human};
    auto found = resolve_simulation_player(allies, enemies, "  Kidd ", nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->account_id, 12);
    EXPECT_FALSE(resolve_simulation_player(std::vector<PlayerRow>{bot}, {}, "Kidd", nullptr));

    struct Case {
        json sign_in;
        std::optional<std::string> name;
    };
    // A sign-in needs a positive account id, given as a number or as text with spaces around it.
    // The name is built from what is there: tag and nickname, then the tag with "Player", and
    // finally the id after a "#".
    const std::vector<Case> cases = {
        {json{{"account_id", "abc"}}, std::nullopt},
        {json{{"account_id", 0}}, std::nullopt},
        {json{{"account_id", -4}}, std::nullopt},
        {json{{"account_id", 501234567}, {"nickname", "Kidd"}, {"clan_tag", "TAG"}}, "[TAG] Kidd"},
        {json{{"account_id", " 501234567 "}, {"clan_tag", "TAG"}}, "[TAG] Player"},
        {json{{"account_id", 501234567}}, "#501234567"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sign_in.dump());
        const auto row = resolve_simulation_player({}, {}, "", &c.sign_in);
        // This has to stop the test on a mismatch, because the lines below dereference both
        // optionals.
        ASSERT_EQ(row.has_value(), c.name.has_value());
        if (!row) continue;
        EXPECT_EQ(row->name, *c.name);
        EXPECT_TRUE(row->is_self);
        EXPECT_EQ(row->brinedex_region, "eu");
    }
}

TEST(SimulationPlayer, SimulateForSelf) {
    // With no roster and no sign-in the caller still gets a usable result: the fixed figures for a
    // null player, marked as mock, with an error that says what to do.
    const auto none = simulate_for_self({}, {}, "", nullptr, "", false, nullptr);
    EXPECT_EQ(none.player_name, "You");
    EXPECT_EQ(none.account_id, 0);
    EXPECT_TRUE(none.mock);
    EXPECT_EQ(none.region, "eu");
    EXPECT_EQ(none.error, "No player detected — sign in with Wargaming or start a battle");
    EXPECT_EQ(none.current.avg_damage, 84000.0);

    // The is_self flag picks the row without a name being given. Neither the row nor the call
    // states a region, so "na" follows from the account id, just as the ids around 501 million
    // above led to "eu". Finding a player also clears mock, although this row carries no stats.
    PlayerRow self = row_with_id(1'000'000'001, "  Me ");
    self.is_self = true;
    const auto r =
        simulate_for_self(std::vector<PlayerRow>{self}, {}, "", nullptr, "", false, nullptr);
    EXPECT_EQ(r.player_name, "Me");
    EXPECT_EQ(r.region, "na");
    EXPECT_FALSE(r.mock);
    EXPECT_EQ(r.error, "");
    // A region stated in the sign-in is used in lower case, so "NA" becomes "na".
    const json sign_in = {{"account_id", 42}, {"region", "NA"}};
    EXPECT_EQ(simulate_for_self({}, {}, "", nullptr, "", false, &sign_in).region, "na");
}

}  // namespace
}  // namespace tidebell
