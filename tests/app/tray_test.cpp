#include "app/tray.hpp"

#include <gtest/gtest.h>

namespace tidebell {
namespace {

struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

Pixel at(const std::vector<std::uint8_t>& px, int n, int x, int y) {
    const std::size_t i = 4 * (static_cast<std::size_t>(y) * n + x);
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

TEST(AppIcon, SizeAndEmptyForNonPositive) {
    EXPECT_EQ(render_app_icon(128).size(), 4u * 128 * 128);
    EXPECT_EQ(render_app_icon(32).size(), 4u * 32 * 32);
    EXPECT_TRUE(render_app_icon(0).empty());
    EXPECT_TRUE(render_app_icon(-5).empty());
}

TEST(AppIcon, DesignAt128) {
    auto px = render_app_icon(128);
    // Corners lie outside the disc: transparent black.
    EXPECT_EQ(at(px, 128, 0, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(at(px, 128, 127, 127), (Pixel{0, 0, 0, 0}));
    // The centre is plain disc colour.
    EXPECT_EQ(at(px, 128, 64, 40), (Pixel{11, 15, 24, 255}));
    // Inside bar 3 (x 74..86, y 46..88): the accent colour.
    EXPECT_EQ(at(px, 128, 80, 70), (Pixel{226, 61, 77, 255}));
    // The ring runs from light at the top to the accent at the bottom (centre column).
    Pixel top = at(px, 128, 64, 8);
    Pixel bottom = at(px, 128, 64, 119);
    EXPECT_GT(top.g, 180);
    EXPECT_EQ(top.a, 255);
    EXPECT_LT(bottom.g, 90);
    EXPECT_GT(bottom.r, 200);
}

TEST(AppIcon, SoftEdgeIsPartlyTransparent) {
    auto px = render_app_icon(128);
    // Two pixels below the top the ring covers about 40 % of the pixel (radius 61.5 of 62).
    Pixel edge = at(px, 128, 64, 2);
    EXPECT_GT(edge.a, 0);
    EXPECT_LT(edge.a, 255);
}

TEST(TrayQueue, KeepsOrderAndDropsBeyond32) {
    take_tray_events();
    push_tray_event(TrayEvent::CheckForUpdates);
    push_tray_event(TrayEvent::Open);
    for (int i = 0; i < 40; ++i)
        push_tray_event(TrayEvent::Quit);
    auto events = take_tray_events();
    ASSERT_EQ(events.size(), kTrayQueueLimit);
    EXPECT_EQ(events[0], TrayEvent::CheckForUpdates);
    EXPECT_EQ(events[1], TrayEvent::Open);
    EXPECT_EQ(events[31], TrayEvent::Quit);
    EXPECT_TRUE(take_tray_events().empty());
}

}  // namespace
}  // namespace tidebell
