/*
 * Checks the small badges that describe a ship: nation flags, class names, tier numerals and class
 * icons. The text lookups are compared directly. The drawings are painted into one headless frame
 * and judged by their records, whose order is the order of painting, so tests that index them
 * depend on the background coming first.
 */
#include "ui/armory/ship_badges.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "support_ui/imgui_harness.hpp"

namespace tidebell::ui {
namespace {

using testing::HeadlessImGui;

TEST(ShipBadges, NationTextsPickTheirFlag) {
    struct Case {
        const char* nation;
        FlagDesign design;
    };
    // Spelling variants such as "U.K." and "UK" lead to the same flag, and "USSR" must not be
    // taken for "U.S.A.". A nation without a design, a dash and an empty text all fall back to the
    // neutral one.
    for (const Case c :
         {Case{"U.K.", FlagDesign::Cross}, Case{"UK", FlagDesign::Cross},
          Case{"United Kingdom", FlagDesign::Cross}, Case{"Commonwealth", FlagDesign::Cross},
          Case{"USSR", FlagDesign::Soviet}, Case{"Pan Asia", FlagDesign::PanAsia},
          Case{"U.S.A.", FlagDesign::Usa}, Case{"Pan America", FlagDesign::Americas},
          Case{"Latin America", FlagDesign::Americas}, Case{"Europe", FlagDesign::Europe},
          Case{"Japan", FlagDesign::Japan}, Case{"Poland", FlagDesign::Neutral},
          Case{"—", FlagDesign::Neutral}, Case{"", FlagDesign::Neutral}})
        EXPECT_EQ(flag_design(c.nation), c.design) << c.nation;
    // Letters are lower-cased and the space is dropped. A text with no letters leaves an empty
    // key.
    EXPECT_EQ(nation_key("Pan Asia"), "panasia");
    EXPECT_EQ(nation_key("—"), "");
}

TEST(ShipBadges, ClassNamesAndTierNumerals) {
    EXPECT_EQ(class_full_name("BB"), "Battleship");
    EXPECT_EQ(class_full_name("cv"), "Aircraft Carrier");
    EXPECT_EQ(class_full_name("DD"), "Destroyer");
    EXPECT_EQ(class_full_name("SS"), "Submarine");
    // Unknown and empty classes count as cruisers, and "cv" above shows that case does not matter.
    EXPECT_EQ(class_full_name("Ship"), "Cruiser");
    EXPECT_EQ(class_full_name(""), "Cruiser");
    // Tier 0 gives no text at all, whereas 13, the first tier past the last numeral, gives a
    // question mark.
    EXPECT_EQ(tier_numeral(0), "");
    EXPECT_EQ(tier_numeral(8), "VIII");
    EXPECT_EQ(tier_numeral(11), "XI");
    EXPECT_EQ(tier_numeral(12), "XII");
    EXPECT_EQ(tier_numeral(13), "?");
}

// Paints into a frame and keeps what was painted.
std::vector<PaintRecord> painted(const std::function<void(const Painter&)>& paint) {
    // Each call has its own ImGui context and recorder, so the paintings of one test do not mix.
    // The records are returned by value and outlive both.
    HeadlessImGui gui;
    PaintRecorder recorder;
    gui.frames(1, [&] {
        ImGui::Begin("badges");
        paint(Painter::window());
        ImGui::End();
    });
    return recorder.records();
}

TEST(ShipBadges, UnknownNationDrawsTheNeutralFieldWithItsOutline) {
    const Rect rect{ImVec2(10, 10), ImVec2(30, 24)};
    const auto records = painted([&](const Painter& p) { nation_flag(p, rect, "Poland"); });
    // Exactly two records: the field, then the outline over it.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, PaintKind::FilledRect);
    EXPECT_EQ(records[0].colour, rgb(0x28374a));
    EXPECT_EQ(records[1].kind, PaintKind::StrokedRect);
    EXPECT_EQ(records[1].colour, rgb(0x05080d));
    EXPECT_FLOAT_EQ(records[1].width, 1.0f);
}

TEST(ShipBadges, FlagsPlaceTheirMarksByTheRectangle) {
    const Rect rect{ImVec2(0, 0), ImVec2(20, 14)};
    const auto japan = painted([&](const Painter& p) { nation_flag(p, rect, "Japan"); });
    // Record 0 is the field, so the disc is the second one. Its radius follows the height: 0.32 ×
    // 14 = 4.48.
    ASSERT_EQ(japan[1].kind, PaintKind::Disc);
    EXPECT_EQ(japan[1].colour, rgb(0xc43336));
    EXPECT_FLOAT_EQ(japan[1].radius, 0.32f * 14.0f);

    const auto germany = painted([&](const Painter& p) { nation_flag(p, rect, "Germany"); });
    ASSERT_GE(germany.size(), 3u);
    EXPECT_EQ(germany[0].colour, rgb(0x1c1f24));
    EXPECT_EQ(germany[2].colour, rgb(0xe2b433));
    // Three bands of equal height: the third begins at two thirds of 14, about 9.33.
    EXPECT_FLOAT_EQ(germany[2].rect.top(), 14.0f * 2.0f / 3.0f);

    // Every star point lies on the outer or the inner radius around the centre.
    const auto asia = painted([&](const Painter& p) { nation_flag(p, rect, "Pan Asia"); });
    for (const PaintRecord& r : asia) {
        if (r.kind != PaintKind::ConvexFill) continue;
        EXPECT_EQ(r.colour, rgb(0xe2b433));
        for (const ImVec2 point : r.points) {
            // The centre of the 20 by 14 flag is (10, 7). The outer radius is 0.26 × 14 = 3.64 and
            // the inner one 0.42 × 3.64 = 1.53.
            const float d = std::hypot(point.x - 10.0f, point.y - 7.0f);
            EXPECT_TRUE(std::abs(d - 0.26f * 14.0f) < 1e-3f ||
                        std::abs(d - 0.42f * 0.26f * 14.0f) < 1e-3f)
                << d;
        }
    }
}

TEST(ShipBadges, ClassIconsUseTheClassColourAndSilhouette) {
    const Rect rect{ImVec2(0, 0), ImVec2(16, 16)};
    struct Case {
        const char* ship_class;
        Colour colour;
        std::size_t shapes;
    };
    // The shape count stands for the silhouette: three paint records for a battleship or carrier,
    // two for the others. "Ship" gets the cruiser's colour and count, in line with the fallback of
    // the class names.
    for (const Case c : {Case{"bb", rgb(0xd2a070), 3}, Case{"CV", rgb(0xb693d2), 3},
                         Case{"DD", rgb(0x6fbfa2), 2}, Case{"SS", rgb(0xa69b82), 2},
                         Case{"Cruiser", rgb(0x7e8c9a), 2}, Case{"Ship", rgb(0x7e8c9a), 2}}) {
        const auto records = painted([&](const Painter& p) { class_icon(p, rect, c.ship_class); });
        ASSERT_EQ(records.size(), c.shapes) << c.ship_class;
        for (const PaintRecord& r : records)
            EXPECT_EQ(r.colour, c.colour) << c.ship_class;
    }
    const auto sub = painted([&](const Painter& p) { class_icon(p, rect, "SS"); });
    EXPECT_FLOAT_EQ(sub[0].radius, 2.0f);  // 0.12 × 16 rounded
}

}  // namespace
}  // namespace tidebell::ui
