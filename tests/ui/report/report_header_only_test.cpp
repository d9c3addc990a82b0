/*
 * Checks the texts and badges of a report known only from its replay header, then draws that page
 * to see how streamer mode and the search change it. The page gets the report, the streamer flag
 * and the search text as arguments, and the recorder is cleared between draws so each check sees
 * one setting.
 */
#include "ui/report/report_header_only.hpp"

#include <gtest/gtest.h>

#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;

TEST(HeaderOnlyReport, CountsBadgesAndShipText) {
    // Seven ships less two bots give five players; the test ship counts like the others.
    std::vector<PlayerRow> rows(7);
    rows[2].is_bot = true;
    rows[5].is_bot = true;
    rows[5].ship_is_test = true;
    rows[0].is_self = true;
    EXPECT_EQ(roster_count_text(rows), "5 players · 7 ships");
    EXPECT_EQ(roster_count_text({}), "0 players · 0 ships");
    // The badge order is fixed: BOT comes before NDA.
    EXPECT_EQ(roster_row_badges(rows[5]),
              (std::vector<Badge>{{"BOT", rgb(0x7e8c9a)}, {"NDA", rgb(0xd6b05c)}}));
    EXPECT_EQ(roster_row_badges(rows[0]), (std::vector<Badge>{{"YOU", rgb(0xe23d4d)}}));
    EXPECT_TRUE(roster_row_badges(rows[1]).empty());
    ReplayReport entry;
    entry.self_ship = "Yamato";
    // The trailing spaces belong to the text. Without a ship the whole text is empty, label
    // included.
    EXPECT_EQ(header_ship_text(entry), "Your ship · Yamato   ");
    EXPECT_EQ(header_ship_text(ReplayReport{}), "");
}

TEST(HeaderOnlyReport, StreamerModeMasksNamesAndTheSearchFiltersRowsNotCounts) {
    const JsonRead<ReplayReport> read = decode_replay_report(
        json{{"mode", "Random Battle"},
             {"allies", json::array({{{"name", "Me"}, {"is_self", true}},
                                     {{"name", "Friend"}, {"clan_tag", "KRKN"}}})},
             {"enemies", json::array({{{"name", "Foe"}, {"ship_name", "Yamato"}}})}});
    ASSERT_TRUE(read.ok()) << read.error;
    // Refers into the decoded answer, which must stay alive.
    const ReplayReport& entry = *read.value;
    testing::HeadlessImGui gui;
    PaintRecorder recorder;
    gui.frames(2, [&] { testing::in_window([&] { show_header_only_report(entry, true, ""); }); });
    EXPECT_TRUE(recorder.find_text("Me"));
    // Masking hides the clan tag along with the name.
    EXPECT_FALSE(recorder.find_text("Friend"));
    EXPECT_FALSE(recorder.find_text("[KRKN]"));
    EXPECT_TRUE(recorder.find_text("2 players · 2 ships"));

    recorder.clear();
    // The lower-case search matches Foe's ship "Yamato", so case is ignored.
    gui.frames(
        1, [&] { testing::in_window([&] { show_header_only_report(entry, false, "yamato"); }); });
    EXPECT_TRUE(recorder.find_text("Foe"));
    EXPECT_FALSE(recorder.find_text("Friend"));
    EXPECT_TRUE(recorder.find_text("2 players · 2 ships")) << "counts before the search";

    recorder.clear();
    gui.frames(1, [&] {
        testing::in_window([&] { show_header_only_report(ReplayReport{}, false, ""); });
    });
    EXPECT_TRUE(recorder.find_text("0 players · 0 ships"));
}

}  // namespace
}  // namespace tidebell::ui
