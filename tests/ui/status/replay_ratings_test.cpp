// The ratings answer of the real command on a fixture replay through its decoder, compared with
// the statistics and badges the producer gives the same roster; the outcomes of the listed
// battles the same way; and the shapes that are errors.
#include "ui/status/replay_ratings.hpp"

#include <gtest/gtest.h>

#include "monitor/replay_reports.hpp"
#include "monitor/stats_enrichment.hpp"
#include "ui/status/replay_command_fixture.hpp"
#include "ui/status/replay_outcomes.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::kNewerReplay;
using testing::kOlderReplay;

using ReplayRatingsDecoding = testing::ReplayCommandTest;

// The command works in two steps: the first request answers loading and leaves a job, run_jobs
// does the work, and the same request then answers with the result. Each ASSERT on ok() comes
// before value is dereferenced, as value is an optional that a decode error leaves without usable
// contents.
TEST_F(ReplayRatingsDecoding, TheCommandsRatingsDecodeToTheProducersStatistics) {
    const JsonRead<ReplayRatings> loading =
        decode_replay_ratings(request_replay_pr(api, kNewerReplay));
    ASSERT_TRUE(loading.ok()) << loading.error;
    EXPECT_TRUE(loading.value->loading);
    EXPECT_FALSE(loading.value->ready);
    run_jobs();

    const JsonRead<ReplayRatings> read =
        decode_replay_ratings(request_replay_pr(api, kNewerReplay));
    ASSERT_TRUE(read.ok()) << read.error;
    const ReplayRatings& ratings = *read.value;
    EXPECT_TRUE(ratings.ready);
    EXPECT_TRUE(ratings.error.empty());

    // The producer's rows: the header roster joined with the results, then rated.
    BattleData battle = header_battle(kNewerReplay);
    // Results and header rows are matched by player name. A bot row, or a result with an account
    // id of 0, leaves the row's id as the header gave it.
    const std::vector<PlayerBattleResult> results = results_of(kNewerReplay);
    for (auto* rows : {&battle.allies, &battle.enemies})
        for (PlayerRow& row : *rows)
            for (const PlayerBattleResult& result : results)
                if (!row.is_bot && result.name == row.name && result.account_id > 0)
                    row.account_id = result.account_id;
    // This has to come after the join, so that the rows are rated with the account ids taken from
    // the results and not with those of the header.
    apply_roster_stats(*provider, battle.allies, battle.enemies, battle.mode);

    // Both counters guard the loops below: rated shows that at least one player's statistics were
    // really compared, and rows gives the size the badge map must have.
    std::size_t rated = 0, rows = 0;
    for (const auto* side : {&battle.allies, &battle.enemies}) {
        for (const PlayerRow& row : *side) {
            ++rows;
            const auto stats = ratings.by_name.find(row.name);
            // The check works both ways: a name is missing from the answer exactly when the
            // producer gave that row no statistics. The branch below then compares only rows that
            // have both.
            EXPECT_EQ(stats != ratings.by_name.end(), row.stats.has_value()) << row.name;
            if (row.stats && stats != ratings.by_name.end()) {
                ++rated;
                // Comparing the serialized forms covers every member the serializer writes,
                // without naming them here.
                EXPECT_EQ(serialize_player_stats(stats->second), serialize_player_stats(*row.stats))
                    << row.name;
            }
            const auto badges = ratings.badges_by_name.find(row.name);
            // Badges are expected for each row, even one without statistics. This stops the test
            // on a miss because the iterator is dereferenced next.
            ASSERT_NE(badges, ratings.badges_by_name.end()) << row.name;
            EXPECT_EQ(badges->second, (RatingBadges{row.ship_leaderboard_rank, row.ranked_league,
                                                    row.ranked_rank, row.ranked_stars}))
                << row.name;
        }
    }
    EXPECT_GT(rated, 0u);
    // Since each row's name was found above, equal counts also rule out extra names in the answer
    // and two rows sharing one name.
    EXPECT_EQ(ratings.badges_by_name.size(), rows);

    // A replay that is gone: the same shape with its error.
    request_replay_pr(api, "gone.wowsreplay");
    // The answer before this is dropped on purpose, because the failure is known only once the job
    // has run. The decode below still succeeds: ok() speaks for the shape of the answer, while the
    // command's own failure is carried in value->error with ready set.
    run_jobs();
    const JsonRead<ReplayRatings> failed =
        decode_replay_ratings(request_replay_pr(api, "gone.wowsreplay"));
    ASSERT_TRUE(failed.ok()) << failed.error;
    EXPECT_TRUE(failed.value->ready);
    EXPECT_EQ(failed.value->error, "replay file missing");
    EXPECT_TRUE(failed.value->by_name.empty());
}

// Outcomes are asked for by a list of files and follow the same ask, run, ask again order. Before
// the job has run the answer is a valid, empty map and no error.
TEST_F(ReplayRatingsDecoding, TheListedBattlesOutcomesDecodeToWhatTheProducerReads) {
    const std::vector<std::string> files = {kNewerReplay, kOlderReplay};
    const JsonRead<ReplayOutcomes> asked =
        decode_replay_outcomes(request_replay_player_lookups(api, files));
    ASSERT_TRUE(asked.ok()) << asked.error;
    EXPECT_TRUE(asked.value->by_file.empty());
    run_jobs();
    const JsonRead<ReplayOutcomes> read =
        decode_replay_outcomes(request_replay_player_lookups(api, files));
    ASSERT_TRUE(read.ok()) << read.error;
    for (const std::string& file : files)
        EXPECT_EQ(read.value->of(file), read_replay_player_results(*reader, file, ships).value())
            << file;
    // A file that was not asked for reads as empty text, so callers need no separate lookup for
    // presence.
    EXPECT_EQ(read.value->of("other.wowsreplay"), "");
}

TEST(ReplayRatingsErrors, NoAnswerAndWrongShapes) {
    // A default json is null, which stands for no answer yet: it decodes well and is not ready.
    const JsonRead<ReplayRatings> none = decode_replay_ratings(json());
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value->ready);
    // Members may be absent: this object holds nothing but ready and still decodes.
    EXPECT_TRUE(decode_replay_ratings(json{{"ready", false}}).ok());

    // An error text is the path to the bad value, outermost key first, then the type mismatch. For
    // by_name holding Ann with pr as "1200", the path grows to "by_name: Ann: pr". The empty list
    // is spelled json::array() because empty braces would make a null.
    const struct {
        json answer;
        std::string error;
    } cases[] = {
        {"ready", "invalid type: string \"ready\", expected a map"},
        {{{"ready", 1}}, "ready: invalid type: integer `1`, expected a boolean"},
        {{{"by_name", json::array()}}, "by_name: invalid type: sequence, expected a map"},
        {{{"by_name", {{"Ann", {{"pr", "1200"}}}}}},
         "by_name: Ann: pr: invalid type: string \"1200\", expected a float"},
        {{{"badges_by_name", {{"Ann", {{"ranked_league", 1.5}}}}}},
         "badges_by_name: Ann: ranked_league: invalid type: floating point `1.5`, expected an "
         "integer"},
        {{{"badges_by_name", {{"Ann", 3}}}},
         "badges_by_name: Ann: invalid type: integer `3`, expected a map"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_replay_ratings(c.answer).error, c.error) << c.answer;

    EXPECT_TRUE(decode_replay_outcomes(json()).ok());
    EXPECT_EQ(decode_replay_outcomes(json::array()).error,
              "invalid type: sequence, expected a map");
    // File names are the top-level keys of this answer, so the path starts with the file itself.
    EXPECT_EQ(decode_replay_outcomes(json{{"a.wowsreplay", true}}).error,
              "a.wowsreplay: invalid type: boolean `true`, expected a string");
}

}  // namespace
}  // namespace tidebell::ui
