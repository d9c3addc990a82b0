// The armour view's software rasteriser, free of the GUI toolkit: the orbit camera and its
// controls, the render key that decides when the image is stale, the triangle fill, the
// thickness colouring, the sky and sea bands behind the image, and the ray pick that finds the
// plate under the pointer. The image itself is drawn by ship3d_render.hpp; the triangle fill is
// defined with the render's other fills, in ship3d_fills.cpp.
//
// Sections: colours · camera · image size and key · triangle fill · background · pick.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "armory/render/pen_rules.hpp"
#include "armory/render/ship_armor.hpp"
#include "core/colour.hpp"

namespace tidebell {

// ---- Colours ----

// The colour of a plate of `thickness` mm in the thickness view.
Colour thickness_color(float thickness);

// The thickness bands from 14 mm up: a plate takes the colour of the first limit it does not
// exceed; the legend and the armour panels list the same rows.
struct ThicknessBand {
    float limit;  // mm
    Colour colour;
};
std::span<const ThicknessBand> thickness_bands();

// A colour given with straight alpha, premultiplied in linear light: each channel is decoded
// from sRGB, multiplied by alpha and encoded again, through one 256 × 256 table.
Colour premultiply_in_linear_light(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// ---- Camera ----

// The orbit camera the view state keeps: angles in radians, distance in mesh units.
struct Orbit {
    float yaw = 1.46f;
    float pitch = 0.2f;
    float distance = 3.0f;
};

// Centre, half extents and radius (the largest half extent, at least 0.001) of a mesh's box.
struct MeshFrame {
    Vec3f centre{};
    Vec3f half{};
    float radius = 0.001f;
};
MeshFrame mesh_frame(const ShipArmor& mesh);

// A new ship is framed at 2.05 × its radius; yaw and pitch carry over. Returns whether the mesh
// differs from `last_mesh` (which then holds its index).
bool frame_new_mesh(Orbit& orbit, std::optional<std::string>& last_mesh, const ShipArmor& mesh,
                    const MeshFrame& frame);
// Turns the camera by a drag of (dx, dy) points; pitch stays within ±1.5.
void drag_orbit(Orbit& orbit, float dx, float dy);
// Zooms by a scroll of `scroll` points (NaN counts as none), held to 0.6 … 9 × the radius.
void zoom_orbit(Orbit& orbit, float scroll, float radius);

// The camera's basis and light for one frame, looking at the mesh's centre.
struct Camera {
    Vec3f eye{};
    Vec3f forward{};
    Vec3f right{};
    Vec3f up{};
    Vec3f light{};
    float aspect = 1.0f;  // panel width / height, at least 0.01
};
inline constexpr float kFocal = 2.3008012f;  // 1 / tan 0.41: a vertical field of view of 0.82
Camera orbit_camera(const MeshFrame& frame, const Orbit& orbit, float panel_width,
                    float panel_height);

// A world point in normalised device coordinates with its view depth.
struct Projected {
    float x_ndc = 0.0f;
    float y_ndc = 0.0f;
    float depth = 0.0f;
};
// Inline, as the render projects every corner of every triangle.
inline Projected project(const Camera& camera, const Vec3f& p) {
    const float v0 = p[0] - camera.eye[0];
    const float v1 = p[1] - camera.eye[1];
    const float v2 = p[2] - camera.eye[2];
    const float z = camera.forward[0] * v0 + camera.forward[1] * v1 + camera.forward[2] * v2;
    const float x = camera.right[0] * v0 + camera.right[1] * v1 + camera.right[2] * v2;
    const float y = camera.up[0] * v0 + camera.up[1] * v1 + camera.up[2] * v2;
    return Projected{x * kFocal / camera.aspect / z, y * kFocal / z, z};
}

// ---- Image size and key ----

struct ImageSize {
    int width = 16;
    int height = 16;
};
// Pixels for a panel of the given size in points: 0.6 scale while dragged, held to 16 … 1800
// by 16 … 1100.
ImageSize armor_image_size(float width_points, float height_points, float pixels_per_point,
                           bool dragged);

// What the image is drawn from, besides the mesh and the camera.
struct ArmorViewOptions {
    const std::set<std::string>* hidden_zones = nullptr;  // zone names not drawn nor picked
    bool pen_view = false;                                // outcome colours instead of thickness
    ShellSpec shell;
};

// A 64-bit hash over everything the image depends on: mesh index, camera, colouring, hidden
// zones, shell and image size. Equal keys mean the last image can be shown again.
std::uint64_t render_key(const ShipArmor& mesh, const Orbit& orbit, const ArmorViewOptions& options,
                         ImageSize size);

// ---- Triangle fill ----

// A vertex on screen: pixel position and view depth.
struct ScreenVertex {
    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;
};

// Fills one screen triangle into a colour and depth buffer pair of width × height pixels with
// a strict depth test. `heights` are the vertices' world heights: pixels below the waterline
// are tinted toward deep water. `colour` is packed with red in the low byte.
void raster_triangle(std::span<std::uint32_t> colour, std::span<float> depth, int width, int height,
                     const std::array<ScreenVertex, 3>& vertices,
                     const std::array<float, 3>& heights, std::uint32_t colour_value);
// A rectangle of pixels, its last column and row included.
struct PixelRect {
    int first_col = 0;
    int first_row = 0;
    int last_col = 0;
    int last_row = 0;
};

// The same fill kept to `clip`, a part of the buffers: it writes exactly the pixels inside `clip`
// that the fill over the whole image writes, so that parts of an image can be filled apart.
void raster_triangle_within(std::span<std::uint32_t> colour, std::span<float> depth, int width,
                            int height, const PixelRect& clip,
                            const std::array<ScreenVertex, 3>& vertices,
                            const std::array<float, 3>& heights, std::uint32_t colour_value);

// ---- Background ----

// Where the background's bands meet, in points: the horizon P and the start of its glow Q.
struct BackgroundSplit {
    float glow_top = 0.0f;  // Q
    float horizon = 0.0f;   // P
};
BackgroundSplit background_split(const Camera& camera, float top, float height);

// One gradient band of the background: top colour above, bottom colour below.
struct BackgroundBand {
    float top = 0.0f;
    float bottom = 0.0f;
    Colour top_colour;
    Colour bottom_colour;
};
std::array<BackgroundBand, 3> background_bands(const Camera& camera, float top, float height);

// ---- Pick ----

// The panel in points.
struct PanelArea {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct BehindPlate {
    std::string zone;
    float thickness = 0.0f;
    std::optional<PenResult> result;
};

// The plate under the pointer.
struct ArmorHover {
    std::string zone;      // empty when the triangle's zone is not in the list
    std::string material;  // empty when the triangle's material is not in the list
    float thickness = 0.0f;
    float angle = 0.0f;  // degrees between the plate normal and the camera's view, 0 head-on
    std::optional<PenResult> result;    // only in the penetration view
    std::array<float, 2> anchor{};      // the hit point on screen, in points
    std::optional<BehindPlate> behind;  // the thickest plate behind, over 1 mm thicker
};

struct ArmorPick {
    ArmorHover hover;
    std::size_t triangle = 0;
    // The hovered triangle on screen in points, when all its vertices are in front of the eye.
    std::optional<std::array<std::array<float, 2>, 3>> outline;
};

// Casts the ray under `pointer` (points) through the visible plates. None when the pointer is
// outside the panel (edges count as inside) or the ray hits nothing.
std::optional<ArmorPick> pick_armor(const ShipArmor& mesh, const Camera& camera,
                                    const ArmorViewOptions& options, const PanelArea& panel,
                                    std::array<float, 2> pointer);

}  // namespace tidebell
