// The battle status decoder against its producer: the monitor's own status of the demo battle
// (full, lite and standby, plain and clan battle) read back into the record, field by field, so
// a key renamed on either side fails here.
#include "ui/status/battle_status.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "analysis/battle_narrative.hpp"
#include "analysis/match_quality.hpp"
#include "monitor/arena_info.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/demo.hpp"
#include "players/battle_clans.hpp"
#include "stats/stats_provider.hpp"
#include "support/env_guard.hpp"

namespace tidebell::ui {
// Named, so that the helpers keep apart from other files of a unity batch.
namespace battle_status_test {

using nlohmann::json;

// A float the status writes rounded (or null when not finite) equals the decoded one.
void expect_same_number(double produced, double decoded, const std::string& what) {
    // NaN compares unequal even to itself, so a plain equality check would fail on a number that
    // was rightly read back as missing. An infinite produced value is expected as NaN too, because
    // null cannot say which of the two it was.
    if (std::isfinite(produced))
        EXPECT_DOUBLE_EQ(decoded, produced) << what;
    else
        EXPECT_TRUE(std::isnan(decoded)) << what;
}

// The rows are compared through their serialized form, so a failure prints the whole row and names
// its index. The size check has to come first, since a shorter decoded list would otherwise be
// indexed past its end. ASSERT leaves this helper but not the calling test.
void expect_rows(const std::vector<PlayerRow>& produced, const std::vector<PlayerRow>& decoded) {
    ASSERT_EQ(decoded.size(), produced.size());
    for (std::size_t i = 0; i < produced.size(); ++i)
        EXPECT_EQ(serialize_player_row(decoded[i]), serialize_player_row(produced[i])) << i;
}

// Both the match quality and the narrative carry such a status, so their two checks end here.
void expect_analysis_status(const AnalysisStatus& produced, const AnalysisStatus& decoded) {
    EXPECT_EQ(decoded.ready, produced.ready);
    EXPECT_EQ(decoded.phase, produced.phase);
    EXPECT_EQ(decoded.message, produced.message);
    EXPECT_EQ(decoded.hint, produced.hint);
    EXPECT_EQ(decoded.loaded_players, produced.loaded_players);
    EXPECT_EQ(decoded.total_players, produced.total_players);
}

void expect_match_quality(const MatchQuality& produced, const MatchQuality& decoded) {
    EXPECT_EQ(decoded.overall_score, produced.overall_score);
    ASSERT_EQ(decoded.factors.size(), produced.factors.size());
    for (std::size_t i = 0; i < produced.factors.size(); ++i) {
        EXPECT_EQ(decoded.factors[i].name, produced.factors[i].name);
        EXPECT_EQ(decoded.factors[i].detail, produced.factors[i].detail);
        // The status carries the score with one decimal, so the produced score is rounded before
        // comparing: 63.48 is expected back as 63.5. The weight after it is compared unrounded.
        expect_same_number(round_one_decimal(produced.factors[i].score), decoded.factors[i].score,
                           produced.factors[i].name);
        expect_same_number(produced.factors[i].weight, decoded.factors[i].weight,
                           produced.factors[i].name);
    }
    EXPECT_EQ(decoded.summary, produced.summary);
    EXPECT_EQ(decoded.ready, produced.ready);
    EXPECT_EQ(decoded.applicable, produced.applicable);
    EXPECT_EQ(decoded.tier, produced.tier);
    EXPECT_EQ(decoded.mode_kind, produced.mode_kind);
    EXPECT_EQ(decoded.context_note, produced.context_note);
    expect_analysis_status(produced.status, decoded.status);
}

void expect_narrative(const BattleNarrative& produced, const BattleNarrative& decoded) {
    EXPECT_EQ(decoded.ready, produced.ready);
    EXPECT_EQ(decoded.headline, produced.headline);
    EXPECT_EQ(decoded.bullets, produced.bullets);
    ASSERT_EQ(decoded.critical_players.size(), produced.critical_players.size());
    for (std::size_t i = 0; i < produced.critical_players.size(); ++i) {
        const auto& p = produced.critical_players[i];
        const auto& d = decoded.critical_players[i];
        EXPECT_EQ(d.name, p.name);
        EXPECT_EQ(d.side, p.side);
        EXPECT_EQ(d.ship_class, p.ship_class);
        EXPECT_EQ(d.reason, p.reason);
        // The rating travels as a whole number with ties going to the even neighbour, so 1500.5 is
        // expected as 1500 and 1501.5 as 1502. Comparing with the unrounded rating would fail on
        // any fraction.
        expect_same_number(round_half_even(p.pr), d.pr, p.name);
    }
    expect_analysis_status(produced.status, decoded.status);
}

// Builds the expected summary straight from the producer's JSON, without the decoder under test,
// so a mistake in the decoder cannot appear on both sides and cancel out.
TeamSummary summary_record(const json& produced) {
    const auto number = [&](const char* key) -> std::optional<double> {
        // at() throws on a missing key, so a key renamed by the producer fails the test here
        // instead of passing as an absent average.
        const json& value = produced.at(key);
        return value.is_null() ? std::nullopt : std::optional<double>(value.get<double>());
    };
    // The values are matched to the fields by position alone. Six of them share one type, so a
    // swapped pair would still compile; keep this order equal to the field order of TeamSummary.
    return TeamSummary{number("avg_ship_pr"),
                       number("avg_account_pr"),
                       number("avg_ship_wr"),
                       number("avg_account_wr"),
                       number("avg_damage"),
                       number("avg_account_battles"),
                       produced.at("players_with_stats").get<std::int64_t>()};
}

// The header fields every form of the status carries.
void expect_header(const BattleData& battle, const BattleStatus& s) {
    EXPECT_EQ(s.active, battle.active);
    EXPECT_EQ(s.ended, battle.ended);
    EXPECT_EQ(s.loading, battle.loading);
    EXPECT_EQ(s.message, battle.message);
    EXPECT_EQ(s.source_connected, battle.source_connected);
    EXPECT_EQ(s.roster_enriching, battle.roster_enriching);
    EXPECT_EQ(s.date_time, battle.date_time);
    EXPECT_EQ(s.mode, battle.mode);
    EXPECT_EQ(s.map_name, battle.map_name);
    EXPECT_EQ(s.self_name, battle.self_name);
    EXPECT_EQ(s.self_clan_tag, battle.self_clan_tag);
    EXPECT_EQ(s.stats_error, battle.stats_error);
    EXPECT_EQ(s.stats_mock, battle.stats_mock);
    EXPECT_EQ(s.replays_path_missing, battle.replays_path_missing);
    EXPECT_EQ(s.replays_path_configured, battle.replays_path_configured);
    EXPECT_EQ(s.watch_warning, battle.watch_warning);
    EXPECT_EQ(s.is_clan_battle, battle.is_clan_battle);
}

// The demo battle as the monitor publishes it, and the records its analyses were built from.
struct DemoProducer {
    // The default initializer runs before the constructor body, so the reader exists by the time
    // the demo battle is switched on in it.
    std::shared_ptr<BattleReader> reader = new_battle_reader({}, std::make_shared<StatsProvider>());
    BattleData battle;
    MatchQuality quality;
    BattleNarrative narrative;

    DemoProducer() {
        // The battle has to be switched on before the copy below, or the copy and both analyses
        // would be made from an empty roster.
        set_demo_battle(*reader, true);
        {
            // The lock covers the copy alone. The analyses below work on the copy, so the scope
            // ends before they start.
            std::lock_guard guard(reader->lock);
            battle = reader->battle;
        }
        // The mode is written out here and not taken from the battle, so it must agree with the
        // ordinary demo battle. The clan battle test also builds this struct, but it compares
        // neither the quality nor the narrative.
        quality = score_match_quality(battle.allies, battle.enemies,
                                      MatchQualityInput{"Random Battle", "", true, true, true});
        // The mode and map names are inputs of the narrative; if the demo battle changes either,
        // change them here as well.
        narrative = build_battle_narrative(battle.allies, battle.enemies, "Random Battle",
                                           "Mountain Range", true, true, true, "");
    }
};

TEST(BattleStatusDecoder, FullAndLiteStatusOfTheDemoBattleReadBackAsTheMonitorsRecords) {
    DemoProducer demo;
    // Both forms are taken from the same reader, so they describe the same battle and may differ
    // only in the two fields checked last in the loop.
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "lite");
        const JsonRead<BattleStatus> read =
            decode_battle_status(select_status_snapshot(*demo.reader, full));
        // The value is dereferenced right after this, so a failed read has to stop the test here
        // and show the decoder's error.
        ASSERT_TRUE(read.ok()) << read.error;
        const BattleStatus& s = *read.value;
        expect_header(demo.battle, s);
        expect_rows(demo.battle.allies, s.allies);
        expect_rows(demo.battle.enemies, s.enemies);
        // Both summaries are optional and dereferenced below, so their presence is asserted first;
        // the same holds for the two analyses further down.
        ASSERT_TRUE(s.ally_summary && s.enemy_summary);
        // The expected averages are worked out again from the copied roster, so this covers the
        // writing of the summary as well as its reading.
        EXPECT_EQ(*s.ally_summary, summary_record(team_stat_averages(demo.battle.allies)));
        EXPECT_EQ(*s.enemy_summary, summary_record(team_stat_averages(demo.battle.enemies)));
        ASSERT_TRUE(s.match_quality && s.battle_narrative);
        expect_match_quality(demo.quality, *s.match_quality);
        expect_narrative(demo.narrative, *s.battle_narrative);
        EXPECT_FALSE(s.clan_battle);
        // Nobody is signed in here, so the decoded record must equal a default one.
        EXPECT_EQ(s.wg_auth, SignInStatus{});
        // The lite form leaves out the season and the configured flag. They must decode as absent,
        // not as an empty text or false, so that a reader can tell "not sent" from a real value.
        EXPECT_EQ(s.season, full ? std::optional<std::string>(demo.battle.season) : std::nullopt);
        EXPECT_EQ(s.stats_configured,
                  full ? std::optional<bool>(demo.battle.stats_configured) : std::nullopt);
    }
}

TEST(BattleStatusDecoder, ClanBattleStandingAndSignInReadBack) {
    testing::EnvGuard env;
    // The variable has to be set before the producer is built, because its constructor already
    // switches the demo battle on.
    env.set("TIDEBELL_DEMO_CB", "1");
    DemoProducer demo;
    // This changes the reader's battle, not the copy in demo.battle, which was taken earlier. The
    // checks below therefore compare with literal values.
    update_battle(*demo.reader, [](BattleData& battle) {
        battle.wg_auth = json{{"signed_in", true},
                              {"account_id", 5012},
                              {"region", "eu"},
                              {"nickname", "Skipper"},
                              {"clan_tag", "IRON"},
                              {"display", "[IRON] Skipper (EU)"},
                              {"expires_at", 1900000000},
                              {"login_phase", "idle"},
                              {"application_id_configured", true}};
        // update() merges key by key: the keys written here replace those of the same name and the
        // others stay. The expected sides below thus mix both sources, for example "typhoon" and
        // 0.61 from here with "gale" and 2184 from the demo battle.
        battle.clan_battle.update(clan_battle_leagues_json(
            BattleClanLeagues{0.61, std::nullopt, "TIDE", "RUST", "typhoon", ""}));
    });
    const JsonRead<BattleStatus> read = decode_battle_status(status_snapshot(*demo.reader));
    ASSERT_TRUE(read.ok()) << read.error;
    const BattleStatus& s = *read.value;
    EXPECT_TRUE(s.is_clan_battle);
    EXPECT_EQ(s.mode, "Clan Battle");
    ASSERT_TRUE(s.clan_battle);
    // The extra parentheses are needed because the preprocessor would split the braced list at its
    // commas and pass the macro too many arguments.
    EXPECT_EQ(s.clan_battle->ally,
              (ClanBattleSide{"TIDE", "typhoon", 0.61, "gale", 2184, 2, 74, 41}));
    // The enemy side was given no number and an empty league, and both must come back that way; a
    // 0 in place of the absent number would be a false figure.
    EXPECT_EQ(s.clan_battle->enemy,
              (ClanBattleSide{"RUST", "", std::nullopt, "storm", 1655, 1, 88, 130}));
    // Nine keys were sent but the record has twelve fields. The two empty texts and the empty
    // braces stand for the three that were not sent and keep their defaults.
    EXPECT_EQ(s.wg_auth, (SignInStatus{true,
                                       5012,
                                       "eu",
                                       "Skipper",
                                       "IRON",
                                       "[IRON] Skipper (EU)",
                                       1900000000,
                                       "idle",
                                       "",
                                       true,
                                       {},
                                       ""}));
}

TEST(BattleStatusDecoder, StandbyStatusHasNoRosterSummariesOrAnalyses) {
    DemoProducer demo;
    // The producer's constructor switched the battle on, so switching it off here also checks that
    // nothing of the running battle stays behind in the status.
    set_demo_battle(*demo.reader, false);
    // demo.battle still holds the running battle, so the standby header needs a fresh copy, taken
    // under the lock.
    BattleData battle;
    {
        std::lock_guard guard(demo.reader->lock);
        battle = demo.reader->battle;
    }
    const JsonRead<BattleStatus> read =
        decode_battle_status(select_status_snapshot(*demo.reader, false));
    ASSERT_TRUE(read.ok()) << read.error;
    expect_header(battle, *read.value);
    EXPECT_TRUE(read.value->allies.empty());
    // The two optionals are joined with "or", so one summary left over on either side is enough to
    // fail.
    EXPECT_FALSE(read.value->ally_summary || read.value->enemy_summary);
    EXPECT_FALSE(read.value->match_quality || read.value->battle_narrative);
    EXPECT_FALSE(read.value->clan_battle);
}

// The statuses the window's pictures and tests draw must stay readable.
TEST(BattleStatusDecoder, EveryBattleFixtureOfTheWindowDecodes) {
    const auto folder = std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui";
    for (const char* name :
         {"battle_arena.json", "battle_ended.json", "battle_enriching.json", "battle_folder.json",
          "battle_idle.json", "battle_live.json", "battle_loading.json"}) {
        // A missing file does not fail on this line. It leaves the text empty, json::parse then
        // throws, and the test framework reports the exception as a failure.
        std::ifstream in(folder / name);
        std::stringstream text;
        text << in.rdbuf();
        const JsonRead<BattleStatus> read = decode_battle_status(json::parse(text.str()));
        // EXPECT lets the loop go on, so one run lists all the fixtures that parse but do not
        // decode.
        EXPECT_TRUE(read.ok()) << name << ": " << read.error;
    }
}

// Every key is read with its default: one odd value costs one cell, one unreadable player his
// row, never the battle. Each row says what the Battle tab is left to draw.
TEST(BattleStatusDecoder, OneOddKeyCostsItsOwnValueOnly) {
    const json good = build_status_json(demo_clan_battle());
    // The decoded unchanged status is the baseline for the cases. value() throws if even that does
    // not decode, which ends the test before any case runs.
    const BattleStatus whole = decode_battle_status(good).value.value();
    // Each case edits a copy of the good status with change, and shown checks the record decoded
    // from it.
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        std::function<void(const BattleStatus&)> shown;
        // How many elements the decoder must report as unreadable. A plain key of the wrong type
        // falls back to its default and counts 0, while a dropped player or bullet counts 1.
        std::size_t skipped = 0;
    };
    const std::vector<Case> cases = {
        {"a renamed key",
         [](json& s) {
             // The value now sits under a key the decoder does not read, so the map name falls
             // back to empty and the roster is untouched.
             s["map"] = s["map_name"];
             s.erase("map_name");
         },
         [&](const BattleStatus& b) {
             EXPECT_EQ(b.map_name, "");
             EXPECT_EQ(b.allies.size(), whole.allies.size());
         }},
        {"a flag as text", [](json& s) { s["active"] = "yes"; },
         [&](const BattleStatus& b) {
             EXPECT_FALSE(b.active);
             EXPECT_EQ(b.mode, whole.mode);
         }},
        {"one player that does not read", [](json& s) { s["enemies"][3]["tier"] = "X"; },
         [&](const BattleStatus& b) {
             EXPECT_EQ(b.enemies.size(), whole.enemies.size() - 1);
             // The player at index 3 is dropped and no blank row is left in his place, so the one
             // from index 4 moves up to 3.
             EXPECT_EQ(b.enemies[3].name, whole.enemies[4].name);
             EXPECT_EQ(b.allies.size(), whole.allies.size());
         },
         1},
        {"a summary without its count",
         [](json& s) { s["ally_summary"].erase("players_with_stats"); },
         [&](const BattleStatus& b) {
             ASSERT_TRUE(b.ally_summary);
             EXPECT_EQ(b.ally_summary->players_with_stats, 0);
             EXPECT_EQ(b.ally_summary->avg_ship_pr, whole.ally_summary->avg_ship_pr);
         }},
        {"a float score, a text factor score and a bullet that is not a text",
         [](json& s) {
             // 72.0 is a JSON float and this score is read as an integer, so it becomes 0 although
             // the number is whole. Neither this nor the text factor score is counted as skipped;
             // the one skip of this case is the bullet 5.
             s["match_quality"]["overall_score"] = 72.0;
             s["match_quality"]["factors"][0]["score"] = "9";
             s["battle_narrative"]["bullets"] = {"First", 5, "Third"};
         },
         [&](const BattleStatus& b) {
             ASSERT_TRUE(b.match_quality && b.battle_narrative);
             EXPECT_EQ(b.match_quality->overall_score, 0);
             EXPECT_EQ(b.match_quality->factors[0].score, 0.0);
             EXPECT_EQ(b.match_quality->factors.size(), whole.match_quality->factors.size());
             EXPECT_EQ(b.battle_narrative->bullets, (std::vector<std::string>{"First", "Third"}));
         },
         1},
        {"a sign-in status without its flag",
         [](json& s) {
             // Without the flag the whole sign-in record falls back to its default, so the region
             // that was sent is not kept, and the record counts as one skipped element.
             s["wg_auth"] = json{{"region", "eu"}};
         },
         [&](const BattleStatus& b) {
             EXPECT_EQ(b.wg_auth, SignInStatus{});
             EXPECT_EQ(b.allies.size(), whole.allies.size());
         },
         1},
        {"the state command's failure answer",
         [](json& s) {
             s = json{{"message", "State error: lock"}};
         },
         [](const BattleStatus& b) {
             EXPECT_FALSE(b.active);
             EXPECT_EQ(b.message, "State error: lock");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy; otherwise the edits would pile up and a later case
        // would see the damage of an earlier one.
        json status = good;
        c.change(status);
        const JsonRead<BattleStatus> read = decode_battle_status(status);
        ASSERT_TRUE(read.ok()) << read.error;
        c.shown(*read.value);
        EXPECT_EQ(read.value->unreadable.count, c.skipped);
    }
    // A top level that is not an object is the one input here that makes the read itself fail.
    EXPECT_EQ(decode_battle_status(json::array()).error, "invalid type: sequence, expected a map");
}

TEST(BattleStatusCache, DecodesOnlyAChangedAnswerAndKeepsTheStandbyRecordOnAnError) {
    // Redirects the settings folder before the cache is used, because the broken answer below
    // writes to crash.log there.
    testing::TempSettings settings;
    BattleStatusCache cache;
    json live = build_status_json(demo_clan_battle());
    EXPECT_TRUE(store_battle_status(cache, live).active);
    // The same answer a second time must be served from the cache, so the count stays at 1.
    store_battle_status(cache, live);
    EXPECT_EQ(cache.decode_count, 1u);

    const BattleStatus& failure = store_battle_status(cache, json{{"message", "State error: x"}});
    EXPECT_EQ(cache.decode_count, 2u);
    EXPECT_FALSE(failure.active);
    EXPECT_TRUE(failure.allies.empty());
    EXPECT_EQ(failure.message, "State error: x");
    // The failure answer is a readable object with just a message, so it counts as a decoded
    // status and leaves the error empty.
    EXPECT_TRUE(cache.error.empty());

    const BattleStatus& broken = store_battle_status(cache, json::array({1}));
    EXPECT_FALSE(broken.active);
    // The message shown to the player puts a sentence before the decoder's text, while cache.error
    // holds the bare text and the log has its own prefix.
    EXPECT_EQ(broken.message,
              "Couldn't read the battle status: invalid type: sequence, expected a map");
    EXPECT_EQ(cache.error, "invalid type: sequence, expected a map");
    EXPECT_NE(testing::read_file(settings.file("crash.log"))
                  .find("battle status: invalid type: sequence, expected a map"),
              std::string::npos);

    live["message"] = "changed";
    // A readable answer after a broken one must replace the standby record and clear the error.
    EXPECT_EQ(store_battle_status(cache, live).message, "changed");
    EXPECT_TRUE(cache.error.empty());

    // Null means no answer yet: it gives an inactive status without an error, unlike the array
    // above.
    EXPECT_FALSE(store_battle_status(cache, json()).active);
    EXPECT_TRUE(cache.error.empty());
}

}  // namespace battle_status_test
}  // namespace tidebell::ui
