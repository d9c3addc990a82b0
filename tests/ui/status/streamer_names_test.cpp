// The streamer mask of a report answer: the command's own report of a fixture replay gives the
// mask of its decoded rows (names and the user's row as the replay's header has them), and player
// objects of odd shapes are skipped or read as blank.
#include "ui/status/streamer_names.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ui/status/replay_command_fixture.hpp"
#include "ui/status/replay_report.hpp"

namespace tidebell::ui {
namespace streamer_names_test {

using nlohmann::json;
using StreamerNamesOfAReport = testing::ReplayCommandTest;

TEST_F(StreamerNamesOfAReport, TheCommandsReportMasksLikeTheProducersRows) {
    request_battle_intel(api, testing::kNewerReplay);
    run_jobs();
    const json answer = request_battle_intel(api, testing::kNewerReplay);
    const JsonRead<ReplayReport> report = decode_replay_report(answer);
    ASSERT_TRUE(report.ok()) << report.error;
    const auto players = [](const std::vector<ResultRow>& rows) {
        std::vector<PlayerRow> out;
        for (const ResultRow& row : rows)
            out.push_back(row.player);
        return out;
    };
    const StreamerMask want =
        build_streamer_mask(true, players(report.value->allies), players(report.value->enemies));
    const StreamerMask got = streamer_mask_from_battle(true, answer);
    EXPECT_FALSE(got.hidden_clan_tags.empty());
    EXPECT_EQ(got.aliases, want.aliases);
    EXPECT_EQ(got.own_names, want.own_names);
    EXPECT_EQ(got.hidden_clan_tags, want.hidden_clan_tags);

    // The names and the user's row are the header's.
    const BattleData battle = header_battle(testing::kNewerReplay);
    const StreamerMask header = build_streamer_mask(true, battle.allies, battle.enemies);
    EXPECT_EQ(got.aliases, header.aliases);
    EXPECT_EQ(got.own_names, header.own_names);
}

TEST(StreamerNames, PlayersOfOtherShapesAreSkippedOrBlank) {
    const json status = {
        {"allies", json::array({{{"name", "bob"}, {"clan_tag", "ab"}},
                                {{"name", "Me"}, {"is_self", true}},
                                {{"name", "sam"}, {"is_self", "true"}},
                                {{"name", 5}},
                                "text"})},
        {"enemies", json::array({{{"name", "eve"}, {"clan_tag", 3}}})},
    };
    const auto mask = streamer_mask_from_battle(true, status);
    EXPECT_EQ(mask.aliases, (std::map<std::string, std::string>{
                                {"bob", "Ally 1"}, {"sam", "Ally 2"}, {"eve", "Enemy 1"}}))
        << "only the boolean true marks the user's row";
    EXPECT_EQ(mask.own_names, (std::set<std::string>{"Me"}));
    EXPECT_EQ(mask.hidden_clan_tags, (std::set<std::string>{"ab"}));

    EXPECT_TRUE(streamer_mask_from_battle(true, json{{"allies", 3}}).aliases.empty());
    EXPECT_TRUE(streamer_mask_from_battle(true, json()).aliases.empty());
    EXPECT_TRUE(streamer_mask_from_battle(false, status).aliases.empty());
}

}  // namespace streamer_names_test
}  // namespace tidebell::ui
