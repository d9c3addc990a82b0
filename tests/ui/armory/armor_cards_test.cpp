/*
 * Checks the figures and labels behind the armour cards, then the sections card as it is drawn and
 * clicked in a headless ImGui window. The pure tests build a small mesh with plates(), pass it to
 * armor_profile or armor_sections and compare the returned rows. The set of hidden zones belongs
 * to the caller and is changed in place by toggle_section, show_all_sections and the card itself.
 * The drawing test finds texts and click targets in what the recorder kept, so a frame has to be
 * drawn before anything can be looked up.
 */
#include "ui/armory/armor_cards.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>

#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using testing::HeadlessImGui;

// A mesh whose triangles carry only a zone and a thickness; the cards read nothing else.
ShipArmor plates(std::vector<std::string> zones,
                 std::vector<std::pair<std::uint16_t, float>> tris) {
    ShipArmor mesh;
    mesh.zones = std::move(zones);
    // The first value of each pair is an index into zones and is not checked here, so a test can
    // refer to a zone that does not exist.
    for (const auto& [zone, thickness] : tris)
        mesh.tris.push_back(Tri{0, 0, 0, zone, 0, thickness});
    return mesh;
}

ShellSpec shell(ShellKind kind, double calibre) {
    ShellSpec s;
    s.kind = kind;
    s.calibre = calibre;
    return s;
}

TEST(ArmorCards, RoundsThicknessesAndTheCalibreThatOvermatchesThem) {
    struct Case {
        float thickness;
        std::uint32_t mm;
    };
    // Halves go up, so 2.5 gives 3 rather than the even 2. Negative and NaN thicknesses give 0,
    // and a value too large for 32 bits stops at the maximum instead of wrapping.
    for (const Case c :
         {Case{0.4f, 0}, Case{0.5f, 1}, Case{2.5f, 3}, Case{25.49f, 25}, Case{-3.0f, 0},
          Case{std::numeric_limits<float>::quiet_NaN(), 0}, Case{1e20f, 4294967295u}})
        EXPECT_EQ(rounded_thickness(c.thickness), c.mm) << c.thickness;
    // The ratio is 14.3 mm of calibre per millimetre of plate: 25 gives 357.5, and 32 gives 457.6,
    // which becomes 458. The largest input saturates rather than overflowing.
    EXPECT_EQ(overmatch_calibre(25), 358u);  // 357.5 rounded up
    EXPECT_EQ(overmatch_calibre(32), 458u);
    EXPECT_EQ(overmatch_calibre(0), 0u);
    EXPECT_EQ(overmatch_calibre(4294967295u), 4294967295u);
}

TEST(ArmorCards, ProfileShowsTheUsualPlatingAndWhetherAPOvermatchesIt) {
    // Bow: 25 mm on most plates, 32 mm on fewer, and a 0.4 mm sliver that does not count.
    const ShipArmor mesh = plates(
        {"Citadel", "Bow"}, {{1, 25}, {1, 25}, {1, 25}, {1, 32}, {1, 32}, {1, 0.4f}, {0, 410.4f}});
    const ArmorProfile ap380 = armor_profile(mesh, shell(ShellKind::AP, 380));
    // The thickest plate is taken over all zones, here the Citadel's 410.4 mm, although the
    // Citadel gets no row of its own.
    EXPECT_EQ(ap380.thickest, 410u);
    ASSERT_EQ(ap380.rows.size(), 1u);  // no Stern zone, no row
    EXPECT_EQ(ap380.rows[0].label, "Bow plating");
    EXPECT_EQ(ap380.rows[0].thickness, 25u);
    EXPECT_EQ(ap380.rows[0].need, 358u);
    EXPECT_TRUE(ap380.rows[0].show_dot);
    EXPECT_TRUE(ap380.rows[0].overmatched);
    EXPECT_EQ(ap380.footer,
              "Your 380 mm AP overmatches plating ≤ 27 mm. The “mm+” value is the calibre needed "
              "to overmatch that plate; a green dot means your shell does.");

    // 356 mm falls just short of the 358 mm that the 25 mm bow plating needs.
    EXPECT_FALSE(armor_profile(mesh, shell(ShellKind::AP, 356)).rows[0].overmatched);

    // A 460 mm calibre would be enough for this plate, so only the shell kind can be what turns
    // the dot and the overmatch off.
    for (const ShellKind kind : {ShellKind::HE, ShellKind::SAP}) {
        const ArmorProfile p = armor_profile(mesh, shell(kind, 460));
        EXPECT_FALSE(p.rows[0].show_dot);
        EXPECT_FALSE(p.rows[0].overmatched);
    }
    EXPECT_EQ(armor_profile(mesh, shell(ShellKind::HE, 150)).footer,
              "HE doesn't overmatch — switch to AP to test the extremities.");
    EXPECT_EQ(armor_profile(mesh, shell(ShellKind::SAP, 150)).footer,
              "SAP doesn't overmatch — switch to AP to test the extremities.");
}

TEST(ArmorCards, ProfileTiesGoToTheThinnerPlateAndSliversLeaveNoRow) {
    // 19 mm and 27 mm occur twice each in the stern, so the count alone cannot choose between
    // them. The bow's 0.5 mm would round to 1 mm, yet it still counts as a sliver.
    const ShipArmor tie = plates({"Stern", "Bow"}, {{0, 19}, {0, 27}, {0, 27}, {0, 19}, {1, 0.5f}});
    const ArmorProfile p = armor_profile(tie, shell(ShellKind::AP, 460));
    ASSERT_EQ(p.rows.size(), 1u);  // the bow's only plate is 0.5 mm
    EXPECT_EQ(p.rows[0].label, "Stern plating");
    EXPECT_EQ(p.rows[0].thickness, 19u);

    const ArmorProfile empty = armor_profile(ShipArmor{}, shell(ShellKind::AP, 460));
    EXPECT_EQ(empty.thickest, 0u);
    EXPECT_TRUE(empty.rows.empty());
}

TEST(ArmorCards, SectionsListEachZoneByItsThickestPlate) {
    // "Hull" has no triangle; zone 7 is not in the list; "Bow" and "Deck" tie at 32 mm.
    const ShipArmor mesh = plates({"Citadel", "Deck", "Hull", "Bow", "TurretBarbette"},
                                  {{3, 32}, {1, 31.6f}, {0, 330}, {0, 12}, {7, 999}, {4, 0.4f}});
    // The hidden set may name zones this mesh lacks, such as Engine; they add no row. Rows run
    // from thickest to thinnest: 330, 32, 32, 0.
    const std::vector<SectionRow> rows = armor_sections(mesh, {"Deck", "Engine"});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].zone, "Citadel");
    EXPECT_EQ(rows[0].max, 330u);
    // Deck's 31.6 mm ties with Bow only after rounding, and Bow comes first although Deck stands
    // earlier in the zone list.
    EXPECT_EQ(rows[1].zone, "Bow");
    EXPECT_EQ(rows[1].label, "Bow plating");
    EXPECT_EQ(rows[2].zone, "Deck");
    EXPECT_FALSE(rows[2].shown);
    EXPECT_EQ(rows[3].label, "Turret Barbette");
    EXPECT_EQ(rows[3].max, 0u);  // a 0.4 mm plate still lists its zone, at 0 mm

    EXPECT_EQ(armor_sections(ShipArmor{}, {}).size(), 0u);
    EXPECT_EQ(section_label("Turret"), "Main turret");
    EXPECT_EQ(section_label("TorpedoProtection"), "Torpedo bulkhead");
    EXPECT_EQ(section_label("Stern"), "Stern plating");
    EXPECT_EQ(section_label("Casemate"), "Casemate");
}

// Hidden zones are kept by name and not per ship, so hiding the Citadel also hides it on the
// second mesh. Show all erases just the names found in the given mesh, which is why Casemate,
// present in neither, survives until it is toggled off.
TEST(ArmorCards, HiddenZonesOutliveTheShipAndShowAllClearsOnlyThisShips) {
    const ShipArmor first = plates({"Citadel", "Bow"}, {{0, 300}, {1, 25}});
    const ShipArmor second = plates({"Citadel"}, {{0, 200}});
    std::set<std::string> hidden = {"Casemate"};
    EXPECT_FALSE(any_section_hidden(first, hidden));
    toggle_section(hidden, "Citadel");
    EXPECT_TRUE(any_section_hidden(second, hidden));
    EXPECT_FALSE(armor_sections(second, hidden)[0].shown);
    show_all_sections(second, hidden);
    EXPECT_EQ(hidden, (std::set<std::string>{"Casemate"}));
    toggle_section(hidden, "Casemate");
    EXPECT_TRUE(hidden.empty());
}

TEST(ArmorCards, ClickingASectionRowHidesItAndGreysItsSwatch) {
    const ShipArmor mesh = plates({"Citadel", "Bow"}, {{0, 300}, {1, 25}});
    std::set<std::string> hidden;
    HeadlessImGui gui(600, 600);
    PaintRecorder recorder;
    const auto draw = [&] {
        // Clearing at the start of every draw keeps records of earlier frames from satisfying a
        // later lookup.
        recorder.clear();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(320, 600));
        ImGui::Begin("cards", nullptr, ImGuiWindowFlags_NoDecoration);
        armor_sections_card(mesh, hidden);
        ImGui::End();
    };
    gui.frames(2, draw);
    EXPECT_EQ(recorder.find_text("Show all"), nullptr);
    const auto row = recorder.widget_rect("section:Citadel");
    ASSERT_TRUE(row);
    gui.click(row->centre().x, row->centre().y, draw);
    EXPECT_EQ(hidden, (std::set<std::string>{"Citadel"}));
    // Another frame is drawn after the click so that the recorder holds the card as painted with
    // the Citadel already hidden.
    gui.frames(1, draw);
    ASSERT_NE(recorder.find_text("Citadel"), nullptr);
    EXPECT_EQ(recorder.find_text("Citadel")->colour, rgb(0x687684));
    // Colours are compared for exact equality, so the expected one is made by scaling the base
    // colour instead of writing down rounded components.
    const Colour faded = rgb(0xdc4e30) * 0.16f;  // 300 mm's colour at 16 %
    const auto fills = recorder.of_kind(PaintKind::FilledRect);
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(),
                            [&](const PaintRecord& r) { return r.colour == faded; }));
    // The button exists only while a zone of this mesh is hidden; it was absent from the first
    // frames.
    const auto show_all = recorder.widget_rect("Show all");
    ASSERT_TRUE(show_all);
    gui.click(show_all->centre().x, show_all->centre().y, draw);
    EXPECT_TRUE(hidden.empty());
}

}  // namespace
}  // namespace tidebell::ui
