// The report and the History list answers, produced by the real commands from the fixture
// replays, through their decoders, compared with the producer's own records; then the answers
// that are not reports and the shapes that are errors.
#include "ui/status/replay_report.hpp"

#include <gtest/gtest.h>

#include "monitor/demo.hpp"
#include "monitor/replay_reports.hpp"
#include "ui/status/history_list.hpp"
#include "ui/status/replay_command_fixture.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::kNewerReplay;
using testing::kOlderReplay;

// Returns a pointer into the given vector, valid only while that vector lives unchanged. The first
// match wins, and an unknown name gives null.
const PlayerBattleResult* result_named(const std::vector<PlayerBattleResult>& results,
                                       const std::string& name) {
    for (const PlayerBattleResult& result : results)
        if (result.name == name) return &result;
    return nullptr;
}

// The producer's roster row joined with its results: a human row takes the results' account id
// and clan tag.
PlayerRow joined_row(PlayerRow row, const PlayerBattleResult* result) {
    // The row came in by value, so the caller's header row stays as it was. A bot, or a player
    // without a result, is returned untouched.
    if (result != nullptr && !row.is_bot) {
        // An id of 0 in the results does not overwrite the header's id, whereas the clan tag below
        // is taken even when it is empty.
        if (result->account_id > 0) row.account_id = result->account_id;
        row.clan_tag = result->clan_tag;
    }
    return row;
}

// Compares one decoded row's battle values with the producer's result, using exact equality for
// the floating-point ones too, since the numbers should come through the JSON unchanged. The name
// in who marks which player a failure belongs to.
void expect_result_values(const BattleResultValues& got, const PlayerBattleResult& want,
                          const std::string& who) {
    EXPECT_TRUE(got.has_battle_result) << who;
    EXPECT_EQ(got.survived, want.survived) << who;
    EXPECT_EQ(got.damage, want.damage) << who;
    EXPECT_EQ(got.dmg_main, want.dmg_main) << who;
    EXPECT_EQ(got.dmg_secondary, want.dmg_secondary) << who;
    EXPECT_EQ(got.dmg_torpedo, want.dmg_torpedo) << who;
    EXPECT_EQ(got.dmg_fire, want.dmg_fire) << who;
    EXPECT_EQ(got.xp, want.xp) << who;
    EXPECT_EQ(got.base_xp, want.base_xp) << who;
    EXPECT_EQ(got.frags, want.frags) << who;
    EXPECT_EQ(got.hits, want.hits) << who;
    EXPECT_EQ(got.spotting_damage, want.spotting_damage) << who;
    EXPECT_EQ(got.potential_damage, want.potential_damage) << who;
    EXPECT_EQ(got.received_damage, want.received_damage) << who;
    EXPECT_EQ(got.distance, want.distance) << who;
    // The two records name this value differently: battle_survival in the decoded row is
    // survival_time in the producer's result.
    EXPECT_EQ(got.battle_survival, want.survival_time) << who;
    // From here on the decoded counts are compared as doubles, so the producer's values are cast
    // to match.
    EXPECT_EQ(got.citadels, static_cast<double>(want.citadels)) << who;
    EXPECT_EQ(got.fires, static_cast<double>(want.fires)) << who;
    EXPECT_EQ(got.floods, static_cast<double>(want.floods)) << who;
    EXPECT_EQ(got.crits, static_cast<double>(want.crits)) << who;
    EXPECT_EQ(got.torpedo_hits, static_cast<double>(want.torpedo_hits)) << who;
    EXPECT_EQ(got.secondary_hits, static_cast<double>(want.secondary_hits)) << who;
    EXPECT_EQ(got.planes_killed, static_cast<double>(want.planes_killed)) << who;
    EXPECT_EQ(got.spotted, static_cast<double>(want.spotted)) << who;
}

using ReplayReportDecoding = testing::ReplayCommandTest;

// Asks for the report twice around run_jobs, then rebuilds the expected rows, side totals and best
// player from the header and the results, so the decoded report is checked against values worked
// out separately.
TEST_F(ReplayReportDecoding, TheCommandsReportOfAReplayDecodesToTheProducersRecords) {
    const JsonRead<ReplayReport> loading =
        decode_replay_report(request_battle_intel(api, kNewerReplay));
    ASSERT_TRUE(loading.ok()) << loading.error;
    EXPECT_EQ(loading.value->kind, ReplayReportKind::Loading);
    // The loading answer already carries the file name, so a waiting caller can tell which replay
    // it is about.
    EXPECT_EQ(loading.value->file, kNewerReplay);
    run_jobs();

    const JsonRead<ReplayReport> read =
        decode_replay_report(request_battle_intel(api, kNewerReplay));
    ASSERT_TRUE(read.ok()) << read.error;
    const ReplayReport& report = *read.value;
    const BattleData battle = header_battle(kNewerReplay);
    const std::vector<PlayerBattleResult> results = results_of(kNewerReplay);

    EXPECT_EQ(report.kind, ReplayReportKind::Report);
    // A report belongs to one file only; the second check makes sure is_for does not simply accept
    // every name.
    EXPECT_TRUE(report.is_for(kNewerReplay));
    EXPECT_FALSE(report.is_for(kOlderReplay));
    EXPECT_EQ(report.map_name, battle.map_name);
    EXPECT_EQ(report.mode, battle.mode);
    EXPECT_EQ(report.date_time, battle.date_time);
    EXPECT_EQ(report.self_name, battle.self_name);
    EXPECT_FALSE(report.self_ship.empty());
    EXPECT_TRUE(report.has_results);
    EXPECT_FALSE(report.stats_pending);
    EXPECT_FALSE(report.patch_hint);
    EXPECT_EQ(report.outcome, "Victory");
    EXPECT_FALSE(report.outcome_reason.empty());

    // Starting best at -1 lets a player with 0 damage still be picked, so a battle in which nobody
    // did damage also has a best player.
    double side_damage[2] = {0, 0}, best = -1;
    std::int64_t mvp = 0;
    const std::vector<PlayerRow>* sides[2] = {&battle.allies, &battle.enemies};
    const std::vector<ResultRow>* decoded[2] = {&report.allies, &report.enemies};
    for (int side = 0; side < 2; ++side) {
        // Sizes must agree before the loop indexes both lists with the same i. Rows are expected
        // in header order, so the pairing is by position, not by name.
        ASSERT_EQ(decoded[side]->size(), sides[side]->size());
        for (std::size_t i = 0; i < sides[side]->size(); ++i) {
            const PlayerRow& header_row = (*sides[side])[i];
            const ResultRow& row = (*decoded[side])[i];
            const PlayerBattleResult* result = result_named(results, header_row.name);
            ASSERT_TRUE(result) << header_row.name;
            // The decoded player must equal the header row after the join, so both the account id
            // and the clan tag from the results are checked here.
            EXPECT_EQ(serialize_player_row(row.player),
                      serialize_player_row(joined_row(header_row, result)));
            expect_result_values(row.result, *result, header_row.name);
            // A rating for the battle is present for human players and absent for bots.
            EXPECT_EQ(row.result.battle_pr.has_value(), !header_row.is_bot) << header_row.name;
            // Rows with a test ship are compared like the others above, but count neither towards
            // the side's damage nor for the best player.
            if (header_row.ship_is_test) continue;
            side_damage[side] += result->damage;
            // With >= the later of two equal rows wins, and allies are walked before enemies. For
            // damages 50, 80, 80 the third player is kept; a plain > would keep the second and
            // could disagree with the report.
            if (result->damage >= best) {
                best = result->damage;
                // The id is read from the decoded row, which by now was shown to equal the joined
                // one, so an id supplied by the results is used.
                mvp = row.player.account_id;
            }
        }
    }
    EXPECT_EQ(report.ally_damage, side_damage[0]);
    EXPECT_EQ(report.enemy_damage, side_damage[1]);
    EXPECT_EQ(report.mvp_account_id, mvp);
}

// Decodes one list answer in two ways: decode_history_list for the short rows, and
// decode_history_entry for a whole battle picked by its index in the same JSON.
TEST_F(ReplayReportDecoding, TheHistoryListKeepsWhatItsRowsShowAndAnEntryDecodesWhole) {
    // The list answers from the header index the monitor thread keeps.
    refresh_replay_header_index(replay_header_index(*reader), replays.path(), ships);
    const json answer = request_history_list(*api);
    const JsonRead<HistoryList> read = decode_history_list(answer);
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_TRUE(read.value->available);
    // The loop below indexes 0 and 1 directly, so the count is asserted first.
    ASSERT_EQ(read.value->battles.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const HistoryListRow& row = read.value->battles[i];
        // The expected battle is looked up through the row's own file, so the test does not depend
        // on the order of the list.
        const BattleData battle = header_battle(row.file);
        EXPECT_EQ(row.map_name, battle.map_name);
        // Only the first ten characters are compared, so a difference in the rest of the text does
        // not fail the check.
        EXPECT_EQ(row.date_time.substr(0, 10), battle.date_time.substr(0, 10));
        // The list row shows just the player's own ship; in the roster that is the ally whose
        // relation is 0.
        std::string own_ship;
        for (const PlayerRow& ally : battle.allies)
            if (ally.relation == 0) own_ship = ally.ship_name;
        EXPECT_EQ(row.self_ship, own_ship);

        // The same index selects the same battle in both decoders, which is what lets a chosen
        // list row be opened as a report.
        const JsonRead<ReplayReport> entry = decode_history_entry(answer, i);
        ASSERT_TRUE(entry.ok()) << entry.error;
        EXPECT_EQ(entry.value->kind, ReplayReportKind::Report);
        EXPECT_FALSE(entry.value->intel) << "a list entry is no read report";
        EXPECT_EQ(entry.value->file, row.file);
        ASSERT_EQ(entry.value->allies.size(), battle.allies.size());
        ASSERT_EQ(entry.value->enemies.size(), battle.enemies.size());
        for (std::size_t r = 0; r < battle.allies.size(); ++r) {
            // Here the plain header rows are expected, with no join: a list entry is built without
            // battle results, as the has_battle_result check confirms.
            EXPECT_EQ(serialize_player_row(entry.value->allies[r].player),
                      serialize_player_row(battle.allies[r]));
            EXPECT_FALSE(entry.value->allies[r].result.has_battle_result);
        }
    }
    // With two battles the valid indexes are 0 and 1, so 2 is reported as an error and is not read
    // past the end.
    EXPECT_FALSE(decode_history_entry(answer, 2).ok());

    // No replays folder.
    {
        std::lock_guard guard(reader->lock);
        reader->replays_dir.clear();
    }
    const JsonRead<HistoryList> none = decode_history_list(json{{"available", false}});
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value->available);
    // The answer has no battles member at all, and this decodes to an empty list.
    EXPECT_TRUE(none.value->battles.empty());
}

// In demo mode the list has a single entry that already carries results, statistics and an
// outcome, so it can be opened as a full report without any job being run.
TEST_F(ReplayReportDecoding, TheDemoEntryServesAsAReportWithResults) {
    reader->demo = true;
    const json answer = request_history_list(*api);
    const JsonRead<HistoryList> list = decode_history_list(answer);
    ASSERT_TRUE(list.ok()) << list.error;
    ASSERT_EQ(list.value->battles.size(), 1u);
    const JsonRead<ReplayReport> entry = decode_history_entry(answer, 0);
    ASSERT_TRUE(entry.ok()) << entry.error;
    // The sample is produced a second time here, apart from the answer, so the comparison relies
    // on demo_battle_step giving the same values on each call.
    const json demo = demo_battle_step();
    EXPECT_TRUE(entry.value->has_results);
    EXPECT_EQ(entry.value->outcome, demo["outcome"]);
    EXPECT_EQ(entry.value->mvp_account_id, demo["mvp_account_id"]);
    ASSERT_EQ(entry.value->allies.size(), demo["allies"].size());
    for (std::size_t i = 0; i < demo["allies"].size(); ++i) {
        const json& row = demo["allies"][i];
        EXPECT_EQ(entry.value->allies[i].player.name, row["name"]);
        // In the JSON, name and damage sit side by side in one row object; the decoder splits them
        // into the player and result halves of the row.
        EXPECT_EQ(entry.value->allies[i].result.damage, row["damage"].get<double>());
        EXPECT_EQ(entry.value->allies[i].result.survived, row["survived"].get<bool>());
        // The statistics are optional, so their presence is asserted before pr is read through
        // them.
        ASSERT_TRUE(entry.value->allies[i].player.stats);
        EXPECT_EQ(entry.value->allies[i].player.stats->pr, row["stats"]["pr"].get<double>());
    }

    // In demo mode the report request answers that there is no report.
    const JsonRead<ReplayReport> none = decode_replay_report(request_battle_intel(api, "x"));
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value->kind, ReplayReportKind::NoIntel);
}

// The file exists but its contents are no replay. The first request only starts the work; after
// run_jobs the second one brings the failure, which decodes without error as kind Failed.
TEST_F(ReplayReportDecoding, AReplayThatCannotBeReadIsAFailureWithItsText) {
    replays.write("broken.wowsreplay", "not a replay");
    request_battle_intel(api, "broken.wowsreplay");
    run_jobs();
    const json answer = request_battle_intel(api, "broken.wowsreplay");
    const JsonRead<ReplayReport> read = decode_replay_report(answer);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.value->kind, ReplayReportKind::Failed);
    // The text is compared with the answer's own member, so the wording may change without
    // breaking the test; the next check only demands that there is some.
    EXPECT_EQ(read.value->error, answer["error"]);
    EXPECT_FALSE(read.value->error.empty());
}

TEST(ReplayReportErrors, AWrongShapeIsAnErrorNamingWhere) {
    // Rows in a list are named by a zero-based index: in the second case the first ally is fine
    // and the second has damage as text, which gives "allies: [1]: damage". A whole row of the
    // wrong type is reported as "expected struct PlayerRow", not as "a map".
    const struct {
        json answer;
        std::string error;
    } cases[] = {
        {json::array(), "invalid type: sequence, expected a map"},
        {{{"intel", true}, {"has_results", "yes"}},
         "has_results: invalid type: string \"yes\", expected a boolean"},
        {{{"intel", true}, {"allies", {{{"name", "a"}}, {{"name", "b"}, {"damage", "12"}}}}},
         "allies: [1]: damage: invalid type: string \"12\", expected a float"},
        {{{"intel", true}, {"enemies", {{{"name", 3}}}}},
         "enemies: [0]: name: invalid type: integer `3`, expected a string"},
        {{{"intel", true}, {"allies", json{{"name", "a"}}}},
         "allies: invalid type: map, expected a sequence"},
        {{{"intel", true}, {"allies", json::array({7})}},
         "allies: [0]: invalid type: integer `7`, expected struct PlayerRow"},
        {{{"intel", true}, {"mvp_account_id", 1.5}},
         "mvp_account_id: invalid type: floating point `1.5`, expected an integer"},
        {{{"loading", 1}}, "loading: invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& c : cases) {
        const JsonRead<ReplayReport> read = decode_replay_report(c.answer);
        // A case must both fail and give the exact text, so a decoder that recorded an error but
        // still reported success would be caught.
        EXPECT_FALSE(read.ok()) << c.answer;
        EXPECT_EQ(read.error, c.error) << c.answer;
    }
    // The list: an entry that is not an object, a row member of another type.
    EXPECT_EQ(decode_history_list(json{{"battles", {1}}}).error,
              "battles: [0]: invalid type: integer `1`, expected a map");
    // The first battle holds only a file and passes, since absent members are allowed; the error
    // points at index 1, where map_name is present with the wrong type.
    EXPECT_EQ(
        decode_history_list(json{{"battles", {{{"file", "a"}}, {{"map_name", false}}}}}).error,
        "battles: [1]: map_name: invalid type: boolean `false`, expected a string");
    EXPECT_EQ(decode_history_list(json{{"available", true}, {"battles", "none"}}).error,
              "battles: invalid type: string \"none\", expected a sequence");
}

}  // namespace
}  // namespace tidebell::ui
