/*
 * Runs the 3D armor panel with a single plate as the ship and counts texture uploads to see when
 * it renders. The panel draws into one named texture: unchanged frames must reuse it, a changed
 * input must update it, and dragging must render it smaller. Hover, camera and texture key are
 * followed through the state and the recorded paint.
 */
#include "ui/armory/ship3d.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>

#include "support/synthetic_armor.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/textures.hpp"

namespace tidebell::ui::ship3d_test {
namespace {

using testing::HeadlessImGui;

// Counts what reaches the GPU in place of the window's renderer.
struct CountingUploader {
    // Doubles as the handle given out, so the first texture gets 1 and no handle is 0.
    int created = 0;
    int updated = 0;
    int destroyed = 0;

    // The callbacks capture this object, so it has to outlive their registration; ArmorPanel
    // resets the uploader in its destructor, before its members go.
    TextureUploader uploader() {
        return {[this](const std::uint8_t*, int, int) {
                    return static_cast<std::uintptr_t>(++created);
                },
                [this](std::uintptr_t) { ++destroyed; },
                [this](std::uintptr_t, const std::uint8_t*, int, int) {
                    ++updated;
                    return true;
                }};
    }
};

// One big plate square to the default camera's view, so the panel's centre lies on it.
ShipArmor wall() {
    ShipArmor mesh;
    mesh.index = "PWALL";
    mesh.zones = {"Citadel"};
    mesh.materials = {"Cit_Belt"};
    // The triangle lies in the plane x = 0 with its normals along x, and the origin is inside it.
    mesh.positions = {{0, -40, -40}, {0, -40, 40}, {0, 40, 0}};
    mesh.normals.assign(3, Vec3f{1, 0, 0});
    // Three vertex indices, then zone 0 and material 0 from the lists above, then the thickness of
    // 120 mm that the hover test reads back.
    mesh.tris = {Tri{0, 1, 2, 0, 0, 120}};
    mesh.bbox_min = {0, -40, -40};
    mesh.bbox_max = {0, 40, 40};
    return mesh;
}

// 400 by 300, the texture size expected when the camera is at rest.
const Rect kPanel{ImVec2(50, 50), ImVec2(450, 350)};

struct ArmorPanel {
    HeadlessImGui gui{800, 600};
    CountingUploader gpu;
    PaintRecorder recorder;
    UiState state;
    ShipArmor mesh = wall();
    std::optional<ArmorHover> hover;

    ArmorPanel() { set_texture_uploader(gpu.uploader()); }
    ~ArmorPanel() { set_texture_uploader({}); }

    void frames(int count) {
        gui.frames(count, [&] {
            recorder.clear();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
            // The response must come from the same frame as the drawing, since hover and drag are
            // read from it.
            const Response response = interact(kPanel, "armor-view");
            hover = render_armor_view(kPanel, response, mesh, state, ShellSpec{});
            ImGui::End();
        });
    }
};

TEST(ArmorView, RendersOnlyWhenAnInputChangedAndReplacesItsTexture) {
    ArmorPanel panel;
    panel.frames(3);
    // Three frames make one texture and no update: the second and third find the same inputs and
    // skip the render.
    EXPECT_EQ(panel.gpu.created, 1);
    EXPECT_EQ(panel.gpu.updated, 0);
    EXPECT_EQ(panel.state.armory_texture, "armor_ship");
    EXPECT_NE(panel.state.armory_render_key, 0u);
    EXPECT_EQ(panel.state.armory_last_mesh, "PWALL");
    // A new mesh sets the distance from its bounds: 2.05 × 40 = 82, where 40 is half the box's
    // extent in y and z.
    EXPECT_FLOAT_EQ(panel.state.armory_distance, 2.05f * 40.0f);
    ASSERT_TRUE(find_texture("armor_ship"));
    EXPECT_EQ(find_texture("armor_ship")->width, 400);
    EXPECT_EQ(find_texture("armor_ship")->height, 300);

    // Changes an input of the render without touching its size, so the next frames update the
    // existing texture once instead of creating another.
    panel.state.armory_pen_view = true;
    panel.frames(2);
    EXPECT_EQ(panel.gpu.created, 1);
    EXPECT_EQ(panel.gpu.updated, 1);
    EXPECT_EQ(panel.gpu.destroyed, 0);
}

TEST(ArmorView, HoverOutlinesThePlateAndDragTurnsTheCameraAtReducedSize) {
    ArmorPanel panel;
    ImGui::GetIO().MousePos = kPanel.centre();
    panel.frames(2);
    ASSERT_TRUE(panel.hover);
    EXPECT_FLOAT_EQ(panel.hover->thickness, 120.0f);
    const auto paths = panel.recorder.of_kind(PaintKind::Polyline);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0].closed);
    EXPECT_FLOAT_EQ(paths[0].width, 1.6f);
    EXPECT_EQ(paths[0].colour, rgb(0xffffff));
    const auto outlines = panel.recorder.of_kind(PaintKind::StrokedRect);
    ASSERT_FALSE(outlines.empty());
    // The panel's border is the last outline painted, so it lies over the others.
    EXPECT_EQ(outlines.back().colour, rgb(0x273545));
    EXPECT_FLOAT_EQ(outlines.back().radius, 13.0f);

    const float yaw = panel.state.armory_yaw;
    ImGui::GetIO().MouseDown[0] = true;
    // The press needs a frame of its own with the mouse still, so that the move after it counts as
    // a drag.
    panel.frames(1);
    ImGui::GetIO().MousePos = ImVec2(kPanel.centre().x + 40, kPanel.centre().y);
    panel.frames(1);
    // 40 points to the right turn the yaw by −40 × 0.0075 = −0.3.
    EXPECT_NEAR(panel.state.armory_yaw, yaw - 40 * 0.0075f, 1e-4f);
    EXPECT_FALSE(panel.hover) << "no pick while dragging";
    // 0.6 × 400 = 240 while the drag lasts; after the release the panel renders at full width
    // again.
    EXPECT_EQ(find_texture("armor_ship")->width, 240);

    ImGui::GetIO().MouseDown[0] = false;
    panel.frames(2);
    EXPECT_EQ(find_texture("armor_ship")->width, 400);
}

}  // namespace
}  // namespace tidebell::ui::ship3d_test
