/*
 * Works out what surrounds the armour image and which plate lies under the pointer. Drags and
 * zooms change the caller's Orbit, orbit_camera turns it into a Camera for one frame, and the
 * background and the pick both read that Camera, so they match an image drawn with the same one.
 * The pick runs the projection backwards to get a ray, then projects the plate it hits forwards
 * again for the outline.
 */
#include "armory/render/ship3d_core.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

#include "armory/render/ship3d_geometry.hpp"
#include "core/fnv1a.hpp"

namespace tidebell {

using namespace ship3d_geometry;

namespace {

// y is flipped, as points grow downward. With left 100 and width 400, x_ndc 0.5 lands at 100 + 200
// + 100 = 400.
std::array<float, 2> to_points(const Projected& p, const PanelArea& panel) {
    return {panel.left + panel.width * 0.5f + p.x_ndc * panel.width * 0.5f,
            panel.top + panel.height * 0.5f - p.y_ndc * panel.height * 0.5f};
}

// The angle between the plate and the camera's view, the normal turned toward the viewer.
float impact_angle(const Vec3f& normal, const Camera& camera) {
    float facing = dot(normal, camera.forward);
    if (facing > 0.0f) facing = -facing;
    // Measured from the camera's forward axis, not the ray under the pointer: a dot product of
    // −0.5 gives 60°. The clamp keeps rounding above 1 from making acos return NaN.
    return std::acos(std::clamp(-facing, 0.0f, 1.0f)) * kDegrees;
}

// Appends little-endian bytes of a value to the key's running hash.
struct KeyHasher {
    std::uint64_t hash = fnv1a64(std::string_view());

    void bytes(const void* data, std::size_t size) {
        hash = fnv1a64_update(hash, std::string_view(static_cast<const char*>(data), size));
    }
    template <class Unsigned>
    void integer(Unsigned value) {
        unsigned char out[sizeof(Unsigned)];
        // Shifts rather than a memory copy, so the key does not depend on the machine's byte
        // order.
        for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
            out[i] = static_cast<unsigned char>(value >> (8 * i));
        bytes(out, sizeof out);
    }
    void f32(float x) { integer(std::bit_cast<std::uint32_t>(x)); }
    void f64(double x) { integer(std::bit_cast<std::uint64_t>(x)); }
};

}  // namespace

// ---- Colours ----

namespace {

constexpr std::array<ThicknessBand, 10> kThicknessBands = {{
    {14.0f, rgb(0x6ed1b0)},
    {16.0f, rgb(0x95d27f)},
    {24.0f, rgb(0xaac966)},
    {26.0f, rgb(0xc0c150)},
    {28.0f, rgb(0xe2c33e)},
    {33.0f, rgb(0xe1ab36)},
    {75.0f, rgb(0xe39031)},
    {160.0f, rgb(0xe67331)},
    {399.0f, rgb(0xdc4e30)},
    {9999.0f, rgb(0xb92f30)},
}};

// A lookup here replaces pow calls per colour. White at alpha 128 is 0.502 in linear light, which
// encodes to 188; scaling the sRGB value itself would give 128.
struct LinearPremultiplyTable {
    // [alpha][channel]
    std::array<std::array<std::uint8_t, 256>, 256> values{};

    LinearPremultiplyTable() {
        std::array<double, 256> linear{};
        for (int c = 0; c < 256; ++c) {
            const double s = c / 255.0;
            linear[c] = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        for (int a = 0; a < 256; ++a) {
            for (int c = 0; c < 256; ++c) {
                const double l = linear[c] * (a / 255.0);
                const double s =
                    l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
                values[a][c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(s * 255.0), 0L, 255L));
            }
        }
    }
};

const LinearPremultiplyTable& linear_premultiply_table() {
    static const LinearPremultiplyTable table;
    return table;
}

}  // namespace

Colour thickness_color(float thickness) {
    if (thickness <= 0.0f) return rgb(0xb49c66);
    // The first band whose limit holds the thickness, or the last: as the limits rise, the count
    // of limits that do not hold it. Counted without a branch per band, since the render asks for
    // every plate in turn and neighbouring plates seldom share a band.
    static_assert(std::is_sorted(
        kThicknessBands.begin(), kThicknessBands.end(),
        [](const ThicknessBand& a, const ThicknessBand& b) { return a.limit < b.limit; }));
    std::size_t passed = 0;
    for (const ThicknessBand& band : kThicknessBands)
        passed += !(thickness <= band.limit) ? 1 : 0;
    // 20 mm passes 14 and 16, so row 2, the 24 mm band, colours it. Above 9999 mm, or for NaN, all
    // ten limits are passed and the min falls back to the last row.
    return kThicknessBands[std::min(passed, kThicknessBands.size() - 1)].colour;
}

std::span<const ThicknessBand> thickness_bands() {
    return kThicknessBands;
}

Colour premultiply_in_linear_light(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 255) return Colour{r, g, b, a};
    if (a == 0) return Colour{0, 0, 0, 0};
    const auto& row = linear_premultiply_table().values[a];
    return Colour{row[r], row[g], row[b], a};
}

// ---- Camera ----

MeshFrame mesh_frame(const ShipArmor& mesh) {
    MeshFrame frame;
    for (int i = 0; i < 3; ++i) {
        frame.half[i] = (mesh.bbox_max[i] - mesh.bbox_min[i]) * 0.5f;
        frame.centre[i] = (mesh.bbox_min[i] + mesh.bbox_max[i]) * 0.5f;
    }
    // The floor keeps the eye off the centre for an empty box: at distance 0 the camera would have
    // no direction to look in.
    frame.radius = std::max({frame.half[0], frame.half[1], frame.half[2], 0.001f});
    return frame;
}

bool frame_new_mesh(Orbit& orbit, std::optional<std::string>& last_mesh, const ShipArmor& mesh,
                    const MeshFrame& frame) {
    if (last_mesh && *last_mesh == mesh.index) return false;
    orbit.distance = 2.05f * frame.radius;
    last_mesh = mesh.index;
    return true;
}

void drag_orbit(Orbit& orbit, float dx, float dy) {
    constexpr float kRadiansPerPoint = 0.0075f;
    orbit.yaw -= dx * kRadiansPerPoint;
    // 100 points turn the camera by 0.75 radians. Pitch stops short of π/2, where forward would be
    // vertical and orbit_camera could get no right vector from its x and z.
    orbit.pitch = std::clamp(orbit.pitch + dy * kRadiansPerPoint, -1.5f, 1.5f);
}

void zoom_orbit(Orbit& orbit, float scroll, float radius) {
    // std::clamp would let a NaN through into the distance.
    if (std::isnan(scroll) || scroll == 0.0f) return;
    // A scroll of 100 gives a factor of 0.85. Past about 667 the factor turns negative, and the
    // clamp makes that the nearest distance.
    orbit.distance =
        std::clamp((1.0f - 0.0015f * scroll) * orbit.distance, 0.6f * radius, 9.0f * radius);
}

Camera orbit_camera(const MeshFrame& frame, const Orbit& orbit, float panel_width,
                    float panel_height) {
    Camera camera;
    const float d = orbit.distance;
    const Vec3f& c = frame.centre;
    camera.eye = {c[0] + d * std::sin(orbit.yaw) * std::cos(orbit.pitch),
                  c[1] + d * std::sin(orbit.pitch),
                  c[2] + d * std::cos(orbit.yaw) * std::cos(orbit.pitch)};
    camera.forward = normalized(c - camera.eye);
    // Level and at right angles to forward, so the view never rolls; up is then a unit vector
    // without normalising.
    camera.right = normalized(Vec3f{-camera.forward[2], 0.0f, camera.forward[0]});
    camera.up = cross(camera.right, camera.forward);
    camera.light = normalized(camera.forward + Vec3f{0.15f, 0.5f, 0.1f});
    camera.aspect = std::max(panel_width / panel_height, 0.01f);
    // std::max hands back its first argument when that is NaN, as for a 0 by 0 panel, so the floor
    // above does not catch it.
    if (std::isnan(camera.aspect)) camera.aspect = 0.01f;
    return camera;
}

// ---- Image size and key ----

ImageSize armor_image_size(float width_points, float height_points, float pixels_per_point,
                           bool dragged) {
    const float scale = dragged ? 0.6f : 1.0f;
    // Each side is capped by itself: 2400 by 900 pixels become 1800 by 900.
    auto pixels = [&](float points, float most) {
        const float rounded = std::round(points * pixels_per_point * scale);
        if (!(rounded >= 16.0f)) return 16;  // also a NaN size
        return static_cast<int>(std::min(rounded, most));
    };
    return ImageSize{pixels(width_points, 1800.0f), pixels(height_points, 1100.0f)};
}

std::uint64_t render_key(const ShipArmor& mesh, const Orbit& orbit, const ArmorViewOptions& options,
                         ImageSize size) {
    // Whatever else the image comes to depend on has to be hashed here too, or a stale image would
    // count as current. The index stands for the whole mesh.
    KeyHasher key;
    key.bytes(mesh.index.data(), mesh.index.size());
    // 0xFF does not occur in UTF-8, so it marks the end of the index.
    key.integer(std::uint8_t{0xFF});
    key.f32(orbit.yaw);
    key.f32(orbit.pitch);
    key.f32(orbit.distance);
    key.integer(static_cast<std::uint8_t>(options.pen_view));
    const std::vector<bool> hidden = hidden_zone_mask(mesh, options.hidden_zones);
    for (std::size_t i = 0; i < hidden.size(); ++i) {
        if (hidden[i]) key.integer(static_cast<std::uint32_t>(i));
    }
    key.f64(options.shell.calibre);
    key.integer(static_cast<std::uint8_t>(options.shell.kind));
    key.f64(options.shell.penetration);
    key.integer(static_cast<std::uint8_t>(options.shell.ifhe));
    key.f64(options.shell.he_divisor);
    key.integer(static_cast<std::uint64_t>(size.width));
    key.integer(static_cast<std::uint64_t>(size.height));
    return key.hash;
}

// ---- Background ----

BackgroundSplit background_split(const Camera& camera, float top, float height) {
    // A fraction of the height, from the top. Forward y over up y is the tangent of the view's
    // tilt: looking down by 0.2 radians gives 0.5 − 1.15 × 0.203 ≈ 0.27. With the eye at or below
    // height 0 it stays at 0.62.
    const float horizon =
        camera.eye[1] > 0.0f
            ? std::clamp(0.5f + 0.5f * kFocal * camera.forward[1] / std::max(camera.up[1], 0.001f),
                         -0.5f, 1.5f)
            : 0.62f;
    const float bottom = top + height;
    // Clamped in this order, top ≤ q ≤ p ≤ bottom holds: for top 0, height 100 and horizon 0.1, p
    // is 10 and q goes from −16 to 0, leaving the first band empty.
    const float p = std::clamp(top + horizon * height, top, bottom);
    const float q = std::clamp(p - 0.26f * height, top, p);
    return BackgroundSplit{q, p};
}

std::array<BackgroundBand, 3> background_bands(const Camera& camera, float top, float height) {
    const BackgroundSplit split = background_split(camera, top, height);
    const float bottom = top + height;
    return {{
        {top, split.glow_top, rgb(0x05080e), rgb(0x0a111c)},
        {split.glow_top, split.horizon, rgb(0x0a111c), rgb(0x18263a)},
        {split.horizon, bottom, rgb(0x162538), rgb(0x0b1624)},
    }};
}

// ---- Pick ----

namespace {

struct Hit {
    float t;
    std::size_t triangle;
};

// The ray's distance to the triangle, when it passes through it in front of the origin.
std::optional<float> ray_hits(const Vec3f& origin, const Vec3f& dir,
                              const std::array<Vec3f, 3>& v) {
    const Vec3f e1 = v[1] - v[0];
    const Vec3f e2 = v[2] - v[0];
    const Vec3f p = cross(dir, e2);
    const float det = dot(e1, p);
    // det nears 0 when the ray runs along the plate or the triangle has almost no area. Its sign
    // is not tested, so plates are hit from either side.
    if (std::abs(det) < 1e-7f) return std::nullopt;
    const float inverse = 1.0f / det;
    const Vec3f s = origin - v[0];
    // u and w are the hit's weights for v[1] and v[2]; inside the triangle neither is negative and
    // their sum is at most 1.
    const float u = dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f) return std::nullopt;
    const Vec3f q = cross(s, e1);
    const float w = dot(dir, q) * inverse;
    if (w < 0.0f || u + w > 1.0f) return std::nullopt;
    const float t = dot(e2, q) * inverse;
    // Written so that NaN is refused as well as hits behind or at the eye.
    if (!(t > 0.0001f)) return std::nullopt;
    return t;
}

std::string name_at(const std::vector<std::string>& names, std::uint16_t i) {
    return i < names.size() ? names[i] : std::string();
}

}  // namespace

std::optional<ArmorPick> pick_armor(const ShipArmor& mesh, const Camera& camera,
                                    const ArmorViewOptions& options, const PanelArea& panel,
                                    std::array<float, 2> pointer) {
    const auto [px, py] = pointer;
    if (!(px >= panel.left && px <= panel.left + panel.width && py >= panel.top &&
          py <= panel.top + panel.height))
        return std::nullopt;
    const float nx = (px - (panel.left + panel.width * 0.5f)) / (panel.width * 0.5f);
    const float ny = -(py - (panel.top + panel.height * 0.5f)) / (panel.height * 0.5f);
    // Undoes project at depth 1, where x_ndc is x × kFocal / aspect and y_ndc is y × kFocal.
    const Vec3f dir = normalized(camera.forward + camera.right * (nx * camera.aspect / kFocal) +
                                 camera.up * (ny / kFocal));

    const std::vector<bool> hidden = hidden_zone_mask(mesh, options.hidden_zones);
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < mesh.tris.size(); ++i) {
        const Tri& tri = mesh.tris[i];
        if (is_hidden(hidden, tri)) continue;
        const auto v = corners(mesh, tri);
        // Triangles without corners never enter hits, which is what lets the code below
        // dereference corners without a check.
        if (!v) continue;
        if (const auto t = ray_hits(camera.eye, dir, *v)) hits.push_back(Hit{*t, i});
    }
    if (hits.empty()) return std::nullopt;
    // Stable, so plates at the same distance keep the mesh's order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& x, const Hit& y) { return x.t < y.t; });

    auto angle_of = [&](std::size_t triangle) {
        return impact_angle(face_normal(*corners(mesh, mesh.tris[triangle])), camera);
    };
    auto outcome = [&](const Tri& tri, float angle) -> std::optional<PenResult> {
        if (!options.pen_view) return std::nullopt;
        return classify_impact(options.shell, tri.thickness, angle);
    };

    ArmorPick pick;
    pick.triangle = hits.front().triangle;
    const Tri& front = mesh.tris[pick.triangle];
    ArmorHover& hover = pick.hover;
    hover.zone = name_at(mesh.zones, front.zone);
    hover.material = name_at(mesh.materials, front.material);
    hover.thickness = front.thickness;
    hover.angle = angle_of(pick.triangle);
    hover.result = outcome(front, hover.angle);

    const Hit* thickest = nullptr;
    // Starts behind the front plate. With 20 mm in front and 21, 50, 30 and 50 mm behind, 21 is
    // not over 1 mm thicker, and the last 50 is taken.
    for (std::size_t k = 1; k < hits.size(); ++k) {
        const float thickness = mesh.tris[hits[k].triangle].thickness;
        if (!(thickness > front.thickness + 1.0f)) continue;
        // On equal thickness the farther plate wins.
        if (thickest == nullptr || thickness >= mesh.tris[thickest->triangle].thickness)
            thickest = &hits[k];
    }
    if (thickest != nullptr) {
        const Tri& back = mesh.tris[thickest->triangle];
        BehindPlate behind{name_at(mesh.zones, back.zone), back.thickness, std::nullopt};
        // A ricochet risk does not count as getting through; the plate behind is then reported
        // without an outcome. When judged, it meets the shell at full penetration.
        const bool through =
            hover.result == PenResult::Overmatch || hover.result == PenResult::Penetrates;
        if (options.pen_view && through)
            behind.result =
                classify_impact(options.shell, back.thickness, angle_of(thickest->triangle));
        hover.behind = std::move(behind);
    }

    const Projected hit_point = project(camera, camera.eye + dir * hits.front().t);
    // project divides by depth, so a hit too near the eye has no usable position and the pointer
    // stands in.
    hover.anchor = hit_point.depth > kNearDepth ? to_points(hit_point, panel) : pointer;

    const auto v = *corners(mesh, front);
    std::array<std::array<float, 2>, 3> outline{};
    bool in_front = true;
    // A corner behind the eye would be projected mirrored, so one such corner drops the whole
    // outline.
    for (std::size_t i = 0; i < 3; ++i) {
        const Projected p = project(camera, v[i]);
        in_front = in_front && p.depth > kNearDepth;
        outline[i] = to_points(p, panel);
    }
    if (in_front) pick.outline = outline;
    return pick;
}

}  // namespace tidebell
