/*
 * Checks how a team's ships become a capability summary and how the enemy strip shows it. Names
 * are looked up in the program's own table and passed to team_capability_summary, whose result
 * feeds the header pills and the torpedo entries; expected figures therefore depend on that table.
 * The second test draws the strip in a headless frame, clicks its header and reads the recorded
 * texts. Its open state has to survive from frame to frame, so all those frames share one ImGui
 * context.
 */
#include "ui/battle/battle_capabilities.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <utility>
#include <vector>

#include "refdata/ship_capabilities.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using Entries = std::vector<ShipCapabilityEntry>;

// The ships with their rows of the program's capability table.
Entries lookup(std::initializer_list<const char*> names) {
    // Order and duplicates are kept, and a name the table does not know still gets an entry. The
    // summary relies on this to count two ships of one kind and to report unknown ones.
    Entries out;
    for (const char* name : names)
        out.emplace_back(name, tidebell::ship_capabilities_for(name));
    return out;
}

std::vector<std::string> pill_texts(const CapabilitySummary& s) {
    std::vector<std::string> out;
    for (const Badge& b : capability_header_pills(s))
        out.push_back(b.text);
    return out;
}

TEST(BattleCapabilities, SummaryCountsSortsAndPicksTorpedoes) {
    auto s = team_capability_summary(lookup({"Minotaur", "Des Moines", "Buffalo", "Seattle",
                                             "Baltimore", "Des Moines", "Nobody", "Daring"}));
    // Of the eight entries "Nobody" is unknown, which leaves seven. The second Des Moines counts
    // in both figures, though it shares one radar row.
    EXPECT_EQ(s.ship_count, 8u);
    EXPECT_EQ(s.known_count, 7u);
    ASSERT_EQ(s.radar.size(), 5u);
    // 10 km first by name, Des Moines twice, Minotaur's 9 km last.
    EXPECT_EQ(s.radar[0], (RadarEntry{"Baltimore", 10.0f, 1}));
    EXPECT_EQ(s.radar[1], (RadarEntry{"Buffalo", 10.0f, 1}));
    EXPECT_EQ(s.radar[2], (RadarEntry{"Des Moines", 10.0f, 2}));
    EXPECT_EQ(s.radar[3].ship, "Seattle");
    EXPECT_EQ(s.radar[4].ship, "Minotaur");
    EXPECT_EQ(s.hydro, (std::vector<HydroEntry>{{"Daring", 1}}));
    EXPECT_EQ(s.concealment.front(), (RangeEntry{"Daring", 5.9f}));
    EXPECT_EQ(s.concealment.size(), 6u);  // Des Moines once
    // The radar pill counts ships, not rows: 1 + 1 + 2 + 1 + 1 = 6 from five rows.
    EXPECT_EQ(pill_texts(s), (std::vector<std::string>{"RADAR 6", "HYDRO 1", "TORP 9.2–10km"}));
    const auto pills = capability_header_pills(s);
    EXPECT_EQ(pills[0].colour, rgb(0xd6b05c));
    EXPECT_EQ(pills[1].colour, rgb(0x5cb892));
    EXPECT_EQ(pills[2].colour, rgb(0xe06b63));

    struct TorpCase {
        std::initializer_list<const char*> ships;
        std::vector<std::string> pills;
        std::vector<std::string> entries;
    };
    // One range gives a single figure and one entry. Gearing with Fletcher is still one entry
    // under Gearing's name, while Gearing with Shimakaze gives the span 10.5–20 and separate short
    // and long entries.
    const TorpCase torps[] = {
        {{"Shimakaze"}, {"TORP 20km"}, {"Shimakaze 20km"}},
        {{"Gearing", "Fletcher"}, {"TORP 10.5km"}, {"Gearing 10.5km"}},
        {{"Gearing", "Shimakaze"},
         {"TORP 10.5–20km"},
         {"short 10.5km (Gearing)", "long 20km (Shimakaze)"}},
        {{"Yueyang"}, {"HYDRO 1", "TORP 16.7km"}, {"Yueyang 16.7km"}},
        {{"Atlanta"}, {"TORP 4.5km"}, {"Atlanta 4.5km"}},
    };
    for (const auto& c : torps) {
        s = team_capability_summary(lookup(c.ships));
        EXPECT_EQ(pill_texts(s), c.pills);
        EXPECT_EQ(torpedo_entries(s), c.entries);
    }

    // Unknown ships count towards the total but provide no data, and this is the condition under
    // which the strip leaves itself out.
    s = team_capability_summary(lookup({"Nobody", "Ледокол"}));
    EXPECT_FALSE(capability_summary_has_data(s));
    EXPECT_EQ(s.ship_count, 2u);
    EXPECT_EQ(s.known_count, 0u);
}

TEST(BattleCapabilities, HeaderTogglesAndKeepsItsState) {
    testing::HeadlessImGui gui;
    PaintRecorder recorder;
    const Entries ships = lookup({"Des Moines", "Des Moines", "Shimakaze", "Nobody"});
    auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("test", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        enemy_capability_strip(ships);
        ImGui::End();
    };
    auto draw = [&] {
        // Clearing first matters for the absence checks: otherwise a text from an earlier frame
        // would still be found.
        recorder.clear();
        gui.frames(1, body);
    };
    draw();
    EXPECT_TRUE(recorder.find_text("ENEMY INTEL"));
    EXPECT_TRUE(recorder.find_text("RADAR 2"));
    EXPECT_TRUE(recorder.find_text("3/4 known"));
    EXPECT_FALSE(recorder.find_text("Des Moines 10km ×2"));

    const auto header = recorder.widget_rect("enemy_intel_header");
    ASSERT_TRUE(header);
    // The click runs its own frames with the same body, so a fresh draw follows it before the
    // texts are checked. The header's rectangle is reused for the second click because opening the
    // section leaves the header in place.
    gui.click(header->centre().x, header->centre().y, body);
    draw();
    EXPECT_TRUE(recorder.find_text("Des Moines 10km ×2"));
    EXPECT_TRUE(recorder.find_text("Shimakaze 20km"));
    draw();  // stays open
    EXPECT_TRUE(recorder.find_text("Des Moines 10km ×2"));
    // The mouse still rests on the header after the click, so the hand cursor is expected without
    // moving it again.
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);

    gui.click(header->centre().x, header->centre().y, body);
    draw();
    EXPECT_FALSE(recorder.find_text("Des Moines 10km ×2"));

    // No known enemy ship: no section at all.
    const Entries unknown = lookup({"Nobody"});
    // The draw helper is bound to the known ships, so clearing and running the frame are done by
    // hand for this list.
    recorder.clear();
    gui.frames(1, [&] {
        ImGui::Begin("test2");
        enemy_capability_strip(unknown);
        ImGui::End();
    });
    EXPECT_FALSE(recorder.find_text("ENEMY INTEL"));
}

}  // namespace
}  // namespace tidebell::ui
