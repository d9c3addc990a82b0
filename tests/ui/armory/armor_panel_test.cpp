/*
 * Tests the armour panel from its text and geometry helpers up to the whole panel drawn headless.
 * The helper tests pass hand-made values and compare results directly. The fixture tests set the
 * UI state and the mesh, or publish into the state shared with the service, then draw frames and
 * search the recorder for texts, shapes and widget rectangles. Each draw clears the recorder
 * first, so every such lookup sees the latest frame alone.
 */
#include "ui/armory/armor_panel.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "support/synthetic_armor.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/textures.hpp"

namespace tidebell::ui {
namespace {

using testing::HeadlessImGui;
using testing::RecordingWindow;

TEST(ArmorPanel, ZoneLabelsNameKnownZonesAndSplitTheRest) {
    struct Case {
        const char* zone;
        const char* label;
    };
    // Known zones have fixed labels, and these differ from those of section_label, which calls Bow
    // just "Bow plating". Other names are split before capitals, including the accented É, which
    // takes more than one byte in UTF-8. An empty name stays empty.
    for (const Case c :
         {Case{"Bow", "Bow · fore end plating"}, Case{"SteeringGear", "Steering gear"},
          Case{"TorpedoProtection", "Torpedo bulkhead"}, Case{"Other", "Other"},
          Case{"Default", "Default"}, Case{"TurretBarbette", "Turret Barbette"},
          Case{"DeckÉtage", "Deck Étage"}, Case{"", ""}})
        EXPECT_EQ(zone_label(c.zone), c.label) << c.zone;
    // Every capital after the first starts a word, even within a run of capitals, while a digit
    // starts none.
    EXPECT_EQ(split_words("ABC"), "A B C");
    EXPECT_EQ(split_words("a1b"), "a1b");
}

TEST(ArmorPanel, HeightAndScale) {
    // Heights are clamped to 420 at the low end and 760 at the high end; 500 lies between and
    // passes unchanged.
    EXPECT_FLOAT_EQ(armor_panel_height(300), 420);
    EXPECT_FLOAT_EQ(armor_panel_height(1000), 760);
    EXPECT_FLOAT_EQ(armor_panel_height(500), 500);
    EXPECT_NEAR(kScaleBarWidth * thickness_scale(20.9f), 44.1f, 0.05f);
    EXPECT_FLOAT_EQ(thickness_scale(0), 0);
    EXPECT_FLOAT_EQ(thickness_scale(-5), 0);
    // The scale is not linear: the first 160 mm take 68 % of the bar, and 430 mm already fills it.
    // Values outside are held at 0 and 1.
    EXPECT_FLOAT_EQ(thickness_scale(160), 0.68f);
    EXPECT_FLOAT_EQ(thickness_scale(430), 1);
    EXPECT_FLOAT_EQ(thickness_scale(9999), 1);
}

TEST(ArmorPanel, TooltipTextsFollowTheViewAndThePlateBehind) {
    ArmorHover hover;
    hover.zone = "SteeringGear";
    hover.thickness = 20.9f;
    hover.angle = 49.6f;
    hover.result = PenResult::RicochetRisk;
    hover.behind = BehindPlate{"Citadel", 330.7f, PenResult::NoPenetration};

    const TooltipText armor = armor_tooltip_text(hover, false);
    // The tooltip cuts the fraction off, so 20.9 reads 20 and 330.7 reads 330, unlike
    // rounded_thickness on the cards, which would give 21 and 331.
    EXPECT_EQ(armor.thickness.text, "20 mm");
    EXPECT_EQ(armor.thickness.style.family, FontFamily::Display);
    EXPECT_EQ(armor.zone.text, "Steering gear");  // no material: the zone alone
    ASSERT_TRUE(armor.behind);
    EXPECT_EQ(armor.behind->text, "then 330 mm  Citadel");
    // The hover carries a result here too, but the outcome line appears only when the second
    // argument asks for the penetration view.
    EXPECT_FALSE(armor.outcome);

    hover.material = "Rudder_Plate";
    // With no result for the plate behind, its line falls back to a neutral colour even in the
    // penetration view.
    hover.behind->result.reset();
    const TooltipText pen = armor_tooltip_text(hover, true);
    EXPECT_EQ(pen.zone.text, "Steering gear\nRudder_Plate");
    EXPECT_EQ(pen.behind->style.colour, rgb(0xb4c0cc));
    ASSERT_TRUE(pen.outcome);
    // The angle is rounded where the thickness is truncated: 49.6 becomes 50.
    EXPECT_EQ(pen.outcome->text, "RICOCHET RISK  ·  50°");
    EXPECT_EQ(pen.outcome->style.colour, rgb(0xd6b05c));
}

TEST(ArmorPanel, TooltipStaysSixPointsInsideThePanel) {
    const Rect panel{ImVec2(0, 0), ImVec2(800, 500)};
    const ImVec2 size(150, 80);
    // With room to spare the tooltip sits 16 points right of and below the cursor.
    const ImVec2 free = tooltip_position(ImVec2(100, 100), size, panel);
    EXPECT_FLOAT_EQ(free.x, 116);
    EXPECT_FLOAT_EQ(free.y, 116);
    // Here 790 + 16 + 150 would pass the right edge and 490 + 16 + 80 the bottom, so both
    // coordinates are pulled back, to 644 and 414.
    const ImVec2 corner = tooltip_position(ImVec2(790, 490), size, panel);
    EXPECT_FLOAT_EQ(corner.x, 800 - 150 - 6);
    EXPECT_FLOAT_EQ(corner.y, 500 - 80 - 6);
}

// The panel drawn headless against a service without a thread: the test publishes what the
// thread would.
struct ArmorPanelTest : ::testing::Test {
    HeadlessImGui gui{1200, 900};
    RecordingWindow window;
    PaintRecorder recorder;
    // Must stay declared before service, whose initialiser uses it, because members are
    // initialised in declaration order.
    std::shared_ptr<SharedArmorState> shared = std::make_shared<SharedArmorState>();
    ArmorService service{shared, std::make_shared<ArmorRequestChannel>()};
    UiState state;
    // Stays null until a test assigns it, and draw() then hands the panel a null mesh.
    std::shared_ptr<const ShipArmor> mesh;

    ArmorPanelTest() {
        // The uploader is set through a free function and so outlives the fixture unless it is
        // reset. These callbacks touch no graphics device: the first returns the constant handle
        // 1, the second does nothing and the third reports success.
        set_texture_uploader({[](const std::uint8_t*, int, int) { return std::uintptr_t{1}; },
                              [](std::uintptr_t) {},
                              [](std::uintptr_t, const std::uint8_t*, int, int) { return true; }});
    }
    // Removes the callbacks again so that tests running later do not inherit them.
    ~ArmorPanelTest() override { set_texture_uploader({}); }

    void draw() {
        recorder.clear();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 900));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        armor_panel(state, ShellSpec{}, mesh.get(), service, 900, 300, window);
        ImGui::End();
    }
    void frames(int count = 2) {
        gui.frames(count, [&] { draw(); });
    }
};

TEST_F(ArmorPanelTest, WithoutAShipOnlyThePromptIsDrawn) {
    frames();
    EXPECT_NE(recorder.find_text("Pick a ship to inspect its armor"), nullptr);
    EXPECT_EQ(recorder.find_text("drag to rotate · scroll to zoom"), nullptr);
    EXPECT_EQ(recorder.find_text("mm · nonlinear scale"), nullptr);
}

TEST_F(ArmorPanelTest, LoadingNamesWhatTheServiceIsDoingAndKeepsRepainting) {
    // A ship named in the state with neither a mesh nor a failure for it is what the panel treats
    // as loading.
    state.armory_ship = "PASB999";
    frames();
    EXPECT_NE(recorder.find_text("Loading armor mesh…"), nullptr);
    const auto requests = window.requests();
    // frames() draws twice by default, so at least two requests are expected, one for each frame.
    EXPECT_GE(std::count(requests.begin(), requests.end(), "repaint"), 2);
    set_reading_game_data(*shared, true);
    frames();
    EXPECT_NE(recorder.find_text("Reading game data (first time, ~15s)…"), nullptr);
}

TEST_F(ArmorPanelTest, AFailedShipShowsItsTextAndTryAgainForgetsTheFailure) {
    state.armory_ship = "PASB999";
    // The failure is stored under the ship's name, which has to match armory_ship for the panel to
    // show it in place of the loading text.
    publish_armor_failure(*shared, "PASB999", "load_ship: no such ship");
    frames();
    EXPECT_NE(recorder.find_text("Couldn't load this ship's armor"), nullptr);
    EXPECT_NE(recorder.find_text("load_ship: no such ship"), nullptr);
    EXPECT_EQ(recorder.find_text("Loading armor mesh…"), nullptr);
    const auto button = recorder.widget_rect("Try again");
    ASSERT_TRUE(button);
    gui.click(button->centre().x, button->centre().y, [&] { draw(); });
    // The click alone must drop the stored failure; no service thread runs here that could do it.
    EXPECT_FALSE(armor_failure(service, "PASB999"));
}

TEST_F(ArmorPanelTest, AMeshShowsTitleCountsHintAndTheLegendOfTheView) {
    state.armory_ship = "PASB999";
    mesh = std::make_shared<ShipArmor>(testing::synthetic_ship_armor(400));
    frames();
    const PaintRecord* title = recorder.find_text("Synthetic");
    ASSERT_NE(title, nullptr);
    EXPECT_FLOAT_EQ(title->size, 18.0f);
    // The plate count is the 400 asked for above, while the section count is read from the mesh so
    // that the test does not depend on how the generator divides its zones.
    EXPECT_NE(recorder.find_text(fmt::format("400 plates · {} sections", mesh->zones.size())),
              nullptr);
    EXPECT_NE(recorder.find_text("drag to rotate · scroll to zoom"), nullptr);
    for (const char* tick : {"0", "14", "33", "160", "400+"})
        EXPECT_NE(recorder.find_text(tick), nullptr) << tick;
    EXPECT_EQ(recorder.find_text("No pen"), nullptr);

    // Switching the view swaps one legend for the other, so the thickness ticks must disappear as
    // the outcome names appear.
    state.armory_pen_view = true;
    frames();
    EXPECT_EQ(recorder.find_text("400+"), nullptr);
    for (const char* entry : {"Overmatch", "Penetrate", "Ricochet risk", "Ricochet", "No pen"})
        EXPECT_NE(recorder.find_text(entry), nullptr) << entry;
    const auto swatches = recorder.of_kind(PaintKind::FilledRect);
    // The width of 10 is checked along with the colour so that another fill in the same colour
    // cannot pass for the legend swatch.
    EXPECT_TRUE(std::any_of(swatches.begin(), swatches.end(), [](const PaintRecord& r) {
        return r.colour == rgb(0xe06b63) && r.rect.width() == 10.0f;
    }));
}

TEST_F(ArmorPanelTest, HoveringAPlateShowsTheTooltipAndTheScaleMarker) {
    state.armory_ship = "PASB999";
    mesh = std::make_shared<ShipArmor>(testing::synthetic_ship_armor(2000));
    frames();
    // Search the panel for a point over the ship.
    bool found = false;
    // Both loops stop at the first hit, which leaves the recorder holding the very frame in which
    // the plate was hovered; the checks below rely on that.
    for (float y = 200; y < 600 && !found; y += 20) {
        for (float x = 100; x < 900 && !found; x += 20) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            frames(1);
            // A polyline in the frame is taken as the sign that the cursor is over a plate.
            found = !recorder.of_kind(PaintKind::Polyline).empty();
        }
    }
    ASSERT_TRUE(found);
    const auto texts = recorder.of_kind(PaintKind::Text);
    // The scale caption begins with "mm" but does not end in " mm", so it cannot be mistaken for
    // the tooltip's thickness.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const PaintRecord& r) {
        return r.family == FontFamily::Display && r.text.ends_with(" mm");
    }));
    const auto markers = recorder.of_kind(PaintKind::ConvexFill);
    EXPECT_TRUE(std::any_of(markers.begin(), markers.end(),
                            [](const PaintRecord& r) { return r.colour == rgb(0xeef2f6); }));
}

}  // namespace
}  // namespace tidebell::ui
