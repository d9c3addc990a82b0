#include "ui/report/replay_ratings.hpp"

#include <gtest/gtest.h>

namespace tidebell::ui {
namespace {

using nlohmann::json;

PlayerRow named(std::string name) {
    PlayerRow row;
    row.name = std::move(name);
    return row;
}

TEST(MergeReplayRatings, FillsMissingStatisticsAndNeverOverwritesPresentOnes) {
    std::vector<PlayerRow> rows = {named("Fresh"), named("Rated"), named("Nobody"),
                                   named("Broken")};
    rows[1].stats = PlayerStats{};
    rows[1].stats->pr = 900.0;
    const json ratings = {{"ready", true},
                          {"by_name",
                           {{"Fresh", {{"pr", 1500.0}, {"ship_wr", 55.5}}},
                            {"Rated", {{"pr", 2400.0}}},
                            {"Broken", "not statistics"}}}};
    merge_replay_ratings(rows, ratings);
    ASSERT_TRUE(rows[0].stats);
    EXPECT_EQ(rows[0].stats->pr, 1500.0);
    EXPECT_EQ(rows[0].stats->ship_wr, 55.5);
    EXPECT_EQ(rows[1].stats->pr, 900.0);  // statistics the row already had stay
    EXPECT_FALSE(rows[2].stats);          // not in the ratings
    EXPECT_FALSE(rows[3].stats);          // an unreadable entry leaves the row as it was
}

TEST(MergeReplayRatings, BadgeValuesAreTakenOnlyAsWholeNumbersOfZeroOrMore) {
    const struct {
        json value;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {0, 0},
        {17, 17},
        {-1, std::nullopt},
        {2.5, std::nullopt},
        {"3", std::nullopt},
        {nullptr, std::nullopt},
        {json::array({1}), std::nullopt},
        {json(std::uint64_t{1} << 63), std::nullopt},  // does not fit the row's field
    };
    for (const auto& c : cases) {
        std::vector<PlayerRow> rows = {named("P")};
        rows[0].ranked_rank = 9;
        rows[0].ranked_league = 2;
        merge_replay_ratings(
            rows,
            json{{"badges_by_name", {{"P", {{"ranked_rank", c.value}, {"ranked_stars", 3}}}}}});
        EXPECT_EQ(rows[0].ranked_rank, c.expected) << c.value.dump();
        EXPECT_FALSE(rows[0].ranked_league) << "a missing key clears the value";
        EXPECT_EQ(rows[0].ranked_stars, 3);
    }
}

TEST(MergeReplayRatings, NonObjectBadgeEntryClearsAllFourAndOtherRowsKeepTheirs) {
    std::vector<PlayerRow> rows = {named("A"), named("B")};
    for (PlayerRow& row : rows) {
        row.ship_leaderboard_rank = 4;
        row.ranked_league = 1;
        row.ranked_rank = 2;
        row.ranked_stars = 3;
    }
    merge_replay_ratings(rows, json{{"badges_by_name", {{"A", 7}}}});
    EXPECT_FALSE(rows[0].ship_leaderboard_rank || rows[0].ranked_league || rows[0].ranked_rank ||
                 rows[0].ranked_stars);
    EXPECT_EQ(rows[1].ship_leaderboard_rank, 4);
    EXPECT_EQ(rows[1].ranked_stars, 3);
}

TEST(MergeReplayRatings, RatingsThatAreNotObjectsChangeNoRow) {
    for (const json& ratings :
         {json(), json{{"loading", true}, {"kind", "replay_pr"}, {"file", "a.wowsreplay"}},
          json{{"by_name", json::array()}, {"badges_by_name", "x"}}, json::array({1, 2})}) {
        std::vector<PlayerRow> rows = {named("A")};
        rows[0].ranked_rank = 5;
        merge_replay_ratings(rows, ratings);
        EXPECT_FALSE(rows[0].stats);
        EXPECT_EQ(rows[0].ranked_rank, 5) << ratings.dump();
    }
}

}  // namespace
}  // namespace tidebell::ui
