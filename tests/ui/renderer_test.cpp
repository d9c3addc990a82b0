/*
 * Renders small scenes offscreen and checks the captured pixels, which shows how premultiplied
 * colours, text and textures come out after blending. Each drawing callback fills the whole
 * viewport first and then adds its shape to the same background draw list, so the shape lands on
 * top. A capture's error is checked before its pixels are read, because pixel_at indexes the
 * buffer without a range check.
 */
#include "ui/renderer.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>

#include "ui/colour.hpp"
#include "ui/textures.hpp"
#include "ui/window.hpp"

namespace tidebell::ui {
namespace {

constexpr Colour kCardFill = rgb(0x151e2b);
// The channels are added as they stand, while alpha 40 of 255 lets about 84% of the background
// through.
constexpr Colour kTopLine = premultiplied(40, 43, 46, 40);

struct Pixel {
    int r, g, b;
};

Pixel pixel_at(const FrameCapture& capture, int x, int y) {
    // Four bytes per pixel, row after row: in a capture 64 wide, pixel (32, 24) starts at byte 4 ×
    // (24 × 64 + 32) = 6272. The caller must keep x and y inside the capture; alpha is left out of
    // the result.
    const std::size_t i = 4 * (static_cast<std::size_t>(y) * capture.width + x);
    return {capture.rgba[i], capture.rgba[i + 1], capture.rgba[i + 2]};
}

void fill_background(Colour colour) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::GetBackgroundDrawList()->AddRectFilled(
        viewport->Pos,
        ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y),
        packed(colour));
}

TEST(Renderer, PremultipliedColourBlendsOverTheCardFill) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests run under Xvfb (scripts/test)";
    FrameCapture capture = render_offscreen(64, 48, 1, [] {
        fill_background(kCardFill);
        ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(8, 8), ImVec2(56, 40),
                                                      packed(kTopLine));
    });
    ASSERT_EQ(capture.error, "");
    // 40 + 21 × (1 − 40/255) ≈ 58, 43 + 30 × … ≈ 68, 46 + 43 × … ≈ 82
    const Pixel p = pixel_at(capture, 32, 24);
    EXPECT_NEAR(p.r, 58, 1);
    EXPECT_NEAR(p.g, 68, 1);
    EXPECT_NEAR(p.b, 82, 1);
    // The rectangle starts at 8,8, so this pixel shows the bare fill. Nothing is blended there,
    // hence the exact comparison.
    const Pixel outside = pixel_at(capture, 2, 2);
    EXPECT_EQ(outside.r, 0x15);
    EXPECT_EQ(outside.g, 0x1e);
    EXPECT_EQ(outside.b, 0x2b);
}

TEST(Renderer, AntiAliasedEdgesAddNoLight) {
    // The toolkit's edge fringes fade a colour's alpha to zero but keep its channels; drawn as
    // premultiplied that would add light around every rounded shape. No pixel of the edge may
    // be brighter than the shape's inside.
    FrameCapture capture = render_offscreen(64, 64, 1, [] {
        fill_background(kCardFill);
        ImGui::GetBackgroundDrawList()->AddCircleFilled(ImVec2(32, 32), 20, packed(kTopLine), 48);
    });
    ASSERT_EQ(capture.error, "");
    // The centre is the reference for the whole image, fringe and background included; the margin
    // of 1 allows for rounding.
    const Pixel inside = pixel_at(capture, 32, 32);
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            const Pixel p = pixel_at(capture, x, y);
            ASSERT_LE(p.r, inside.r + 1) << x << "," << y;
            ASSERT_LE(p.b, inside.b + 1) << x << "," << y;
        }
    }
}

TEST(Renderer, TextIsDrawnAsPremultipliedWhiteCoverage) {
    FrameCapture capture = render_offscreen(96, 32, 2, [] {
        fill_background(rgb(0x000000));
        ImGui::GetBackgroundDrawList()->AddText(ImVec2(4, 4), packed(rgb(0xffffff)), "MMMM");
    });
    ASSERT_EQ(capture.error, "");
    int full = 0;
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            const Pixel p = pixel_at(capture, x, y);
            // White text over black: every pixel is grey, its coverage.
            ASSERT_EQ(p.r, p.g);
            ASSERT_EQ(p.g, p.b);
            if (p.r > 180) ++full;
        }
    }
    // A black image would pass the grey checks as well, so some strongly covered pixels must prove
    // that text was drawn.
    EXPECT_GT(full, 10);
}

TEST(Renderer, TexturesArePremultipliedOnUpload) {
    FrameCapture capture = render_offscreen(32, 32, 1, [] {
        fill_background(rgb(0x000000));
        // Looking the texture up first lets the callback run again without making it twice. Its
        // four pixels are equal, so filtering cannot change the colour at the centre.
        auto texture = find_texture("half-red");
        if (!texture)
            texture = make_texture(
                "half-red", {255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128}, 2, 2);
        ASSERT_TRUE(texture.has_value());
        ImGui::GetBackgroundDrawList()->AddImage(texture->id, ImVec2(0, 0), ImVec2(32, 32));
    });
    ASSERT_EQ(capture.error, "");
    const Pixel p = pixel_at(capture, 16, 16);
    // Red 255 at alpha 128 becomes 128 when premultiplied, and black adds nothing; without that
    // step red would read 255.
    EXPECT_NEAR(p.r, 128, 1);
    EXPECT_EQ(p.g, 0);
}

TEST(Renderer, ZoomDoublesThePixelsOfAPointSizedShape) {
    auto draw = [] {
        fill_background(rgb(0x000000));
        ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(10, 10), ImVec2(20, 20),
                                                      packed(rgb(0xffffff)));
    };
    FrameCapture one = render_offscreen(64, 64, 1, draw, 1.0f);
    FrameCapture two = render_offscreen(64, 64, 1, draw, 2.0f);
    ASSERT_EQ(one.error, "");
    ASSERT_EQ(two.error, "");
    // At zoom 1 the square covers pixels 10 to 20, so 25 is outside it. At zoom 2 it covers 20 to
    // 40, which puts 25 inside and 41 just past the edge.
    EXPECT_EQ(pixel_at(one, 25, 25).r, 0);
    EXPECT_EQ(pixel_at(two, 25, 25).r, 255);
    EXPECT_EQ(pixel_at(two, 41, 41).r, 0);
}

}  // namespace
}  // namespace tidebell::ui
