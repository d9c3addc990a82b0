/*
 * Checks how merge_replay_ratings changes player rows in place, matching them to the ratings by
 * name. Statistics and badges follow opposite rules: statistics only fill a gap, while a badge
 * entry replaces what the row had, even with an empty value. A name without an entry leaves its
 * row alone in both cases.
 */
#include "ui/report/replay_ratings.hpp"

#include <gtest/gtest.h>

namespace tidebell::ui {
namespace {

PlayerRow player_named(std::string name) {
    PlayerRow row;
    row.name = std::move(name);
    return row;
}

TEST(MergeReplayRatings, FillsMissingStatisticsAndNeverOverwritesPresentOnes) {
    std::vector<PlayerRow> rows = {player_named("Fresh"), player_named("Rated"),
                                   player_named("Nobody")};
    // This row has statistics of its own, so the 2400 in the ratings must not replace its 900.
    rows[1].stats = PlayerStats{};
    rows[1].stats->pr = 900.0;
    ReplayRatings ratings;
    ratings.ready = true;
    ratings.by_name["Fresh"].pr = 1500.0;
    ratings.by_name["Fresh"].ship_wr = 55.5;
    ratings.by_name["Rated"].pr = 2400.0;
    merge_replay_ratings(rows, ratings);
    ASSERT_TRUE(rows[0].stats);
    EXPECT_EQ(rows[0].stats->pr, 1500.0);
    EXPECT_EQ(rows[0].stats->ship_wr, 55.5);
    EXPECT_EQ(rows[1].stats->pr, 900.0);  // statistics the row already had stay
    EXPECT_FALSE(rows[2].stats);          // not in the ratings
}

TEST(MergeReplayRatings, BadgeValuesAreTakenOnlyAsNumbersOfZeroOrMore) {
    // Zero is a valid value, while a negative number is treated like a missing one: -1 turns the
    // row's earlier 9 into no value.
    const struct {
        std::optional<std::int64_t> value;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {0, 0},
        {17, 17},
        {-1, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<PlayerRow> rows = {player_named("P"), player_named("Q")};
        // The starting values differ from those in the cases, so a badge left over from before the
        // merge would be noticed.
        rows[0].ranked_rank = 9;
        rows[0].ranked_league = 2;
        rows[1].ranked_rank = 4;
        ReplayRatings ratings;
        ratings.badges_by_name["P"] = RatingBadges{std::nullopt, std::nullopt, c.value, 3};
        merge_replay_ratings(rows, ratings);
        // The -99 only labels the missing value in a failure message.
        EXPECT_EQ(rows[0].ranked_rank, c.expected) << c.value.value_or(-99);
        EXPECT_FALSE(rows[0].ranked_league) << "a missing value clears the row's";
        EXPECT_EQ(rows[0].ranked_stars, 3);
        EXPECT_EQ(rows[1].ranked_rank, 4) << "a row without an entry keeps its badges";
    }
}

TEST(MergeReplayRatings, NoRatingsChangeNoRow) {
    std::vector<PlayerRow> rows = {player_named("A")};
    rows[0].ranked_rank = 5;
    // Default ratings hold no entries, so neither the fill nor the replace rule applies.
    merge_replay_ratings(rows, ReplayRatings{});
    EXPECT_FALSE(rows[0].stats);
    EXPECT_EQ(rows[0].ranked_rank, 5);
}

}  // namespace
}  // namespace tidebell::ui
