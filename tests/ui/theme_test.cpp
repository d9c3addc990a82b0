/*
 * Checks the dark theme twice: as plain values, and as the style that `install_theme` writes into
 * ImGui. Colours are compared as premultiplied bytes, so `colour_of` turns ImGui's floats back
 * into bytes first. The installation test needs a live ImGui context, because the style belongs to
 * it; the other two read the theme's own tables.
 */
#include "ui/theme.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "support_ui/imgui_harness.hpp"

namespace tidebell::ui {
namespace {

// ImGui keeps channels as floats from 0 to 1. Adding 0.5 before the cast rounds to the nearest
// byte, so a 68 stored as 68/255 cannot come back as 67.
Colour colour_of(ImGuiCol slot) {
    const ImVec4 c = ImGui::GetStyle().Colors[slot];
    auto channel = [](float v) { return static_cast<std::uint8_t>(v * 255.0f + 0.5f); };
    return Colour{channel(c.x), channel(c.y), channel(c.z), channel(c.w)};
}

TEST(Theme, TextStylesAreTheFiveOfTheTable) {
    struct Case {
        NamedTextStyle style;
        FontFamily family;
        float size;
    };
    for (const Case& c : {Case{NamedTextStyle::Heading, FontFamily::Semibold, 18},
                          Case{NamedTextStyle::Body, FontFamily::Proportional, 13},
                          Case{NamedTextStyle::Button, FontFamily::Proportional, 13},
                          Case{NamedTextStyle::Small, FontFamily::Proportional, 11},
                          Case{NamedTextStyle::Monospace, FontFamily::Monospace, 12}}) {
        const TextStyleFont font = text_style_font(c.style);
        EXPECT_EQ(font.family, c.family);
        EXPECT_EQ(font.size_points, c.size);
        // Each is baked at exactly its size.
        EXPECT_EQ(nearest_baked_size(font.family, font.size_points), c.size);
    }
}

TEST(Theme, ValuesKeptForTheChrome) {
    const Theme& t = dark_theme();
    // The accent 0xe23d4d is (226, 61, 77). At 30 % that is 67.8, 18.3 and 23.1 with an alpha of
    // 76.5, which rounds to the numbers here.
    EXPECT_EQ(t.active.fill, premultiplied(68, 18, 23, 77));  // accent at 30 %
    EXPECT_EQ(t.selection_fill, premultiplied(68, 18, 23, 77));
    EXPECT_EQ(t.window_shadow.offset.y, 7);
    EXPECT_EQ(t.window_shadow.blur, 27);
    EXPECT_EQ(t.window_shadow.colour, premultiplied(0, 0, 0, 80));
    EXPECT_EQ(t.popup_shadow.offset.y, 3);
    EXPECT_EQ(t.popup_shadow.blur, 11);
    EXPECT_EQ(t.popup_shadow.colour, premultiplied(0, 0, 0, 48));
    EXPECT_EQ(t.hovered.expansion, 1.0f);
    EXPECT_EQ(t.panel_fill, rgb(0x090d14));
}

TEST(Theme, InstalledAsTheToolkitStyle) {
    // Must exist before `install_theme` and until the last style read.
    tidebell::testing::HeadlessImGui gui;
    install_theme();
    EXPECT_EQ(colour_of(ImGuiCol_Text), rgb(0xeef2f6));
    EXPECT_EQ(colour_of(ImGuiCol_WindowBg), rgb(0x151e2b));
    EXPECT_EQ(colour_of(ImGuiCol_Border), rgb(0x273545));
    EXPECT_EQ(colour_of(ImGuiCol_Button), rgb(0x1e2a3a));
    EXPECT_EQ(colour_of(ImGuiCol_ButtonHovered), rgb(0x28374a));
    // A pressed button takes the same translucent accent as the theme's active fill.
    EXPECT_EQ(colour_of(ImGuiCol_ButtonActive), premultiplied(68, 18, 23, 77));
    // Text fields and scroll tracks take the extreme background.
    EXPECT_EQ(colour_of(ImGuiCol_FrameBg), rgb(0x05080d));
    EXPECT_EQ(colour_of(ImGuiCol_ScrollbarBg), rgb(0x05080d));
    EXPECT_EQ(colour_of(ImGuiCol_Separator), rgb(0x1b2532));
    // The toolkit's own translucent defaults are stored premultiplied: no channel above alpha.
    for (int slot = 0; slot < ImGuiCol_COUNT; ++slot) {
        const ImVec4 c = ImGui::GetStyle().Colors[slot];
        EXPECT_LE(std::max({c.x, c.y, c.z}), c.w + 1e-6f) << ImGui::GetStyleColorName(slot);
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.ItemSpacing.x, 9);
    EXPECT_EQ(style.ItemSpacing.y, 9);
    EXPECT_EQ(style.FramePadding.x, 13);
    EXPECT_EQ(style.FramePadding.y, 8);
    EXPECT_EQ(style.WindowPadding.x, 16);
    EXPECT_EQ(style.WindowRounding, 13);
    EXPECT_EQ(style.FrameRounding, 10);
    EXPECT_EQ(style.PopupRounding, 6);
}

}  // namespace
}  // namespace tidebell::ui
