/*
 * Runs one frame of the armour panel, from pointer input to painted result. render_armor_view
 * loads the orbit from the view state, applies drag and wheel, stores it back and derives the
 * camera that the image, the pick and the background share. current_image keeps the uploaded
 * texture while its render key matches, and otherwise renders and uploads again. The key and
 * texture name in the state carry that decision from frame to frame.
 */
#include "ui/armory/ship3d.hpp"

#include <array>

#include "armory/render/ship3d_render.hpp"
#include "ui/fonts.hpp"
#include "ui/textures.hpp"

namespace tidebell::ui {

namespace {

// The toolkit counts wheel notches; the camera zooms by scrolled points, a notch being this many.
constexpr float kScrollPointsPerNotch = 50.0f;

constexpr Colour kPanelOutline = rgb(0x273545);
constexpr Colour kHoverOutline = rgb(0xffffff);

ImVec2 point_of(const std::array<float, 2>& p) {
    return ImVec2(p[0], p[1]);
}

// Renders and uploads when the key differs from the image on screen; returns the texture.
std::optional<Texture> current_image(const ShipArmor& mesh, const MeshFrame& frame,
                                     const Camera& camera, const Orbit& orbit,
                                     const ArmorViewOptions& options, ImageSize size,
                                     UiState& state) {
    const std::uint64_t key = render_key(mesh, orbit, options, size);
    std::optional<Texture> texture;
    if (!state.armory_texture.empty()) texture = find_texture(state.armory_texture);
    // A matching key is not enough: if the texture can no longer be found, the image is rendered
    // again.
    if (texture && key == state.armory_render_key) return texture;
    // The buffers stay between renders (UI thread only: the render's helper threads are done
    // with them when it returns): a drag renders every frame, and fresh megabytes each time cost
    // more than drawing into them.
    static ArmorImage image;
    static RasterScratch scratch;
    render_armor_image(mesh, frame, camera, options, size, image, scratch);
    // Uploaded from the image itself: a copy would add its size to the Armory's peak.
    std::vector<std::uint8_t> spare;
    texture = put_premultiplied_texture(kArmorTextureName, image_byte_view(image, spare),
                                        image.width, image.height);
    // The state keeps its old name and key after a failed upload, so an image that still differs
    // is tried again on the next frame.
    if (!texture) return std::nullopt;
    state.armory_texture = kArmorTextureName;
    state.armory_render_key = key;
    return texture;
}

}  // namespace

void fill_background_band(ImDrawList& list, float left, float right, float top, Colour top_colour,
                          float bottom, Colour bottom_colour) {
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    const ImU32 upper = packed(top_colour);
    const ImU32 lower = packed(bottom_colour);
    // Exactly the reserved 6 indices and 4 vertices must be written below: triangles 0-1-2 and
    // 0-2-3, with corners running from top left through top right.
    list.PrimReserve(6, 4);
    // Read after the reserve, which may start a new vertex range and reset this counter, and
    // before the vertex writes, which advance it.
    const auto first = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
    list.PrimWriteIdx(first);
    list.PrimWriteIdx(static_cast<ImDrawIdx>(first + 1));
    list.PrimWriteIdx(static_cast<ImDrawIdx>(first + 2));
    list.PrimWriteIdx(first);
    list.PrimWriteIdx(static_cast<ImDrawIdx>(first + 2));
    list.PrimWriteIdx(static_cast<ImDrawIdx>(first + 3));
    list.PrimWriteVtx(ImVec2(left, top), uv, upper);
    list.PrimWriteVtx(ImVec2(right, top), uv, upper);
    list.PrimWriteVtx(ImVec2(right, bottom), uv, lower);
    list.PrimWriteVtx(ImVec2(left, bottom), uv, lower);
}

std::optional<ArmorHover> render_armor_view(const Rect& rect, const Response& response,
                                            const ShipArmor& mesh, UiState& state,
                                            const ShellSpec& shell) {
    const ImGuiIO& io = ImGui::GetIO();
    const MeshFrame frame = mesh_frame(mesh);
    Orbit orbit{state.armory_yaw, state.armory_pitch, state.armory_distance};
    // Goes before the pointer input, so that a ship with a new index starts at 2.05 times its
    // radius and this frame's wheel acts on that distance. Yaw and pitch carry over from the
    // previous ship.
    frame_new_mesh(orbit, state.armory_last_mesh, mesh, frame);
    const bool dragged = response.pressed && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    if (dragged) drag_orbit(orbit, io.MouseDelta.x, io.MouseDelta.y);
    // One notch towards the ship multiplies the distance by 1 − 0.0015 × 50 = 0.925; the result is
    // held between 0.6 and 9 radii.
    if (response.hovered) zoom_orbit(orbit, io.MouseWheel * kScrollPointsPerNotch, frame.radius);
    state.armory_yaw = orbit.yaw;
    state.armory_pitch = orbit.pitch;
    state.armory_distance = orbit.distance;

    const Camera camera = orbit_camera(frame, orbit, rect.width(), rect.height());
    // Holds a pointer to the state's hidden sections, not a copy, so the options must not outlive
    // this frame's use of the state.
    const ArmorViewOptions options{&state.armory_hidden_sections, state.armory_pen_view, shell};
    // A drag renders at 0.6 of the resolution: 800 points at one pixel per point become 480
    // pixels. The size is part of the render key, so letting go brings the full-size image back
    // without further input.
    const ImageSize size =
        armor_image_size(rect.width(), rect.height(), pixels_per_point(), dragged);
    const std::optional<Texture> texture =
        current_image(mesh, frame, camera, orbit, options, size, state);

    std::optional<ArmorPick> pick;
    // The pick tests the mesh's visible triangles one by one, and a drag skips that work. It takes
    // the panel and pointer in points, so the image's pixel size does not affect it.
    if (response.hovered && !dragged) {
        const PanelArea panel{rect.left(), rect.top(), rect.width(), rect.height()};
        pick = pick_armor(mesh, camera, options, panel, {io.MousePos.x, io.MousePos.y});
    }

    const Painter painter = Painter::window();
    ImDrawList& list = *painter.draw_list();
    // The bands go first because the image is transparent where neither ship nor water shows.
    // Without a texture they are still painted, as are the outlines.
    for (const BackgroundBand& band : background_bands(camera, rect.top(), rect.height()))
        fill_background_band(list, rect.left(), rect.right(), band.top, band.top_colour,
                             band.bottom, band.bottom_colour);
    if (texture)
        list.AddImage(reinterpret_cast<ImTextureID>(texture->id), rect.min, rect.max, ImVec2(0, 0),
                      ImVec2(1, 1), packed(rgb(0xffffff)));
    // The outline is missing when a corner of the plate lies too near the eye or behind it; the
    // hover is still returned.
    if (pick && pick->outline) {
        const std::array<ImVec2, 3> corners = {point_of((*pick->outline)[0]),
                                               point_of((*pick->outline)[1]),
                                               point_of((*pick->outline)[2])};
        painter.polyline(corners, kHoverOutline, 1.6f, true);
    }
    painter.rect_stroke(rect, kPanelOutline, 1.0f, 13.0f);
    if (!pick) return std::nullopt;
    return std::move(pick->hover);
}

}  // namespace tidebell::ui
