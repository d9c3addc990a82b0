/*
 * Turns clan records into dashboard JSON, puts division rows in order and makes placeholder
 * entries for tags. The tests build their records in memory and share no state. The JSON form is
 * pinned down to its text, including what stands for a missing value, so a renamed key or a
 * changed default fails here.
 */
#include "clan/clan_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tidebell {
namespace {

using nlohmann::json;

TEST(ClanDashboardJson, TheEmptyRecordExactly) {
    // Comparing the dumped text fixes names, defaults and types at once. The keys are sorted
    // because nlohmann::json keeps objects in a sorted map. Unknown rates are null, while counts
    // start at 0.
    EXPECT_EQ(clan_dashboard_json(clan_stats_default()).dump(),
              R"({"activity":{"battles_last_30d":0,"battles_last_7d":0,"members_active":0,)"
              R"("members_total":0,"participation_pct":null},"activityReal":false,)"
              R"("dataNote":"","divisions":[],"divisionsReal":false,"emblemFallbackUrl":"",)"
              R"("emblemUrl":"","error":"","membersReal":false,"mock":false,"mode":"clan",)"
              R"("name":"","playerOverview":{"account_id":0,"avg_damage":null,"battles":0,)"
              R"("clan_tag":"","nickname":"","pr":null,"region":"eu","win_rate":null},)"
              R"("recruitment":{"avg_recruit_wr":null,"suggested_min_pr":null,)"
              R"("suggested_min_wr":null,"top_candidates":[]},"region":"eu","tag":"",)"
              R"("wrTrends":[]})");
}

TEST(ClanDashboardJson, NonFiniteNumbersAreNullAndNegativeCountsStay) {
    ClanStats stats = clan_stats_default();
    // JSON has no infinity or NaN, so such values must become null. A negative count is an
    // ordinary number and is passed on unclamped.
    stats.activity.participation_pct = std::numeric_limits<double>::infinity();
    stats.activity.battles_last_7d = -4;
    stats.wr_trends.push_back({"W1", std::nan(""), 3});
    stats.divisions.push_back({"Alpha", 53.3, 40, "I \u00B7 28", 28, "Hurricane"});
    const json out = clan_dashboard_json(stats);
    EXPECT_TRUE(out["activity"]["participation_pct"].is_null());
    EXPECT_EQ(out["activity"]["battles_last_7d"], -4);
    EXPECT_TRUE(out["wrTrends"][0]["win_rate"].is_null());
    EXPECT_EQ(out["divisions"][0],
              json::parse(R"({"name":"Alpha","win_rate":53.3,"battles":40,)"
                          R"("league":"I \u00B7 28","season_rank":28,"cw_league":"Hurricane"})"));
}

std::vector<std::string> names(const std::vector<DivisionRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.name);
    return out;
}

TEST(DivisionOrder, AlphaBravoThenTheRestInTheirOrder) {
    auto rows = [](std::vector<std::string> list) {
        std::vector<DivisionRow> out;
        for (auto& name : list)
            out.push_back(DivisionRow{name});
        return out;
    };
    // Alpha and Bravo move to the front. Charlie and Delta must keep the order they came in, which
    // a sort that is not stable would not promise.
    auto a = rows({"Charlie", "Bravo", "Alpha", "Delta"});
    order_divisions(a);
    EXPECT_EQ(names(a), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}));
    auto b = rows({"Delta", "Charlie"});
    order_divisions(b);
    EXPECT_EQ(names(b), (std::vector<std::string>{"Delta", "Charlie"}));
    // The rank goes by the exact name: another case or a trailing blank gives 99, behind Alpha at
    // the front and Bravo at 1. Labels must be normalized before rows are ordered.
    EXPECT_EQ(division_rank(DivisionRow{"alpha"}), 99);
    EXPECT_EQ(division_rank(DivisionRow{"Alpha "}), 99);
    EXPECT_EQ(division_rank(DivisionRow{"Bravo"}), 1);
}

TEST(ClanEntriesForTags, OnePlaceholderPerTag) {
    // The repeated IRON folds into one map entry, so three tags give two placeholders.
    const auto entries = clan_entries_for_tags({"IRON", "REEF", "IRON"});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("REEF").tag, "REEF");
    EXPECT_EQ(entries.at("REEF").last_season_league, "");
    // A placeholder has no win rate at all, which keeps it apart from a clan whose rate is 0.
    EXPECT_FALSE(entries.at("IRON").ratings_winrate);
    EXPECT_TRUE(clan_entries_for_tags({}).empty());
}

}  // namespace
}  // namespace tidebell
