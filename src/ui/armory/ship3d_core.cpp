#include "ui/armory/ship3d_core.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

#include "core/fnv1a.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tidebell::ui {

namespace {

// ---- Vector helpers ----

Vec3f operator+(const Vec3f& a, const Vec3f& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3f operator-(const Vec3f& a, const Vec3f& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3f operator*(const Vec3f& a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
float dot(const Vec3f& a, const Vec3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3f cross(const Vec3f& a, const Vec3f& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Too short a vector has no direction: it becomes zero rather than blowing up.
Vec3f normalized(const Vec3f& v) {
    const float length = std::sqrt(dot(v, v));
    return length > 1e-9f ? v * (1.0f / length) : Vec3f{0, 0, 0};
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNearDepth = 0.02f;  // vertices this close to the eye or behind it are not drawn
constexpr float kDegrees = static_cast<float>(180.0 / std::numbers::pi);

constexpr Colour kBackFace = rgb(0x2c3744);
constexpr Colour kUnderwaterTint = rgb(0x164060);

std::uint8_t byte_of(float channel) {
    return static_cast<std::uint8_t>(std::clamp(channel, 0.0f, 255.0f));
}

Colour unpacked(std::uint32_t word) {
    return Colour{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                  static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

// Whether each zone index of the mesh is hidden; zones past the list are never hidden.
std::vector<bool> hidden_zone_mask(const ShipArmor& mesh, const ArmorViewOptions& options) {
    std::vector<bool> hidden(mesh.zones.size(), false);
    if (options.hidden_zones == nullptr || options.hidden_zones->empty()) return hidden;
    for (std::size_t i = 0; i < mesh.zones.size(); ++i)
        hidden[i] = options.hidden_zones->contains(mesh.zones[i]);
    return hidden;
}

bool is_hidden(const std::vector<bool>& hidden, const Tri& tri) {
    return tri.zone < hidden.size() && hidden[tri.zone];
}

// The triangle's corners, or none when it names a vertex the mesh does not have.
std::optional<std::array<Vec3f, 3>> corners(const ShipArmor& mesh, const Tri& tri) {
    const std::size_t n = mesh.positions.size();
    if (tri.a >= n || tri.b >= n || tri.c >= n) return std::nullopt;
    return std::array<Vec3f, 3>{mesh.positions[tri.a], mesh.positions[tri.b],
                                mesh.positions[tri.c]};
}

// A world point in normalised device coordinates; inline, as the render projects every corner
// of every triangle.
inline Projected projected(const Camera& camera, const Vec3f& p) {
    const Vec3f v = p - camera.eye;
    const float z = dot(camera.forward, v);
    return Projected{dot(camera.right, v) * kFocal / camera.aspect / z,
                     dot(camera.up, v) * kFocal / z, z};
}

ScreenVertex to_pixels(const Projected& p, int width, int height) {
    return ScreenVertex{(0.5f + 0.5f * p.x_ndc) * static_cast<float>(width),
                        (0.5f - 0.5f * p.y_ndc) * static_cast<float>(height), p.depth};
}

std::array<float, 2> to_points(const Projected& p, const PanelArea& panel) {
    return {panel.left + panel.width * 0.5f + p.x_ndc * panel.width * 0.5f,
            panel.top + panel.height * 0.5f - p.y_ndc * panel.height * 0.5f};
}

// The angle between the plate and the camera's view, the normal turned toward the viewer.
float impact_angle(const Vec3f& normal, const Camera& camera) {
    float facing = dot(normal, camera.forward);
    if (facing > 0.0f) facing = -facing;
    return std::acos(std::clamp(-facing, 0.0f, 1.0f)) * kDegrees;
}

Vec3f face_normal(const std::array<Vec3f, 3>& v) {
    return normalized(cross(v[1] - v[0], v[2] - v[0]));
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
    for (const ThicknessBand& band : kThicknessBands) {
        if (thickness <= band.limit) return band.colour;
    }
    return kThicknessBands.back().colour;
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
    orbit.pitch = std::clamp(orbit.pitch + dy * kRadiansPerPoint, -1.5f, 1.5f);
}

void zoom_orbit(Orbit& orbit, float scroll, float radius) {
    if (std::isnan(scroll) || scroll == 0.0f) return;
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
    camera.right = normalized(Vec3f{-camera.forward[2], 0.0f, camera.forward[0]});
    camera.up = cross(camera.right, camera.forward);
    camera.light = normalized(camera.forward + Vec3f{0.15f, 0.5f, 0.1f});
    camera.aspect = std::max(panel_width / panel_height, 0.01f);
    if (std::isnan(camera.aspect)) camera.aspect = 0.01f;
    return camera;
}

Projected project(const Camera& camera, const Vec3f& p) {
    return projected(camera, p);
}

// ---- Image size and key ----

ImageSize armor_image_size(float width_points, float height_points, float pixels_per_point,
                           bool dragged) {
    const float scale = dragged ? 0.6f : 1.0f;
    auto pixels = [&](float points, float most) {
        const float rounded = std::round(points * pixels_per_point * scale);
        if (!(rounded >= 16.0f)) return 16;  // also a NaN size
        return static_cast<int>(std::min(rounded, most));
    };
    return ImageSize{pixels(width_points, 1800.0f), pixels(height_points, 1100.0f)};
}

std::uint64_t render_key(const ShipArmor& mesh, const Orbit& orbit, const ArmorViewOptions& options,
                         ImageSize size) {
    KeyHasher key;
    key.bytes(mesh.index.data(), mesh.index.size());
    key.integer(std::uint8_t{0xFF});
    key.f32(orbit.yaw);
    key.f32(orbit.pitch);
    key.f32(orbit.distance);
    key.integer(static_cast<std::uint8_t>(options.pen_view));
    const std::vector<bool> hidden = hidden_zone_mask(mesh, options);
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

// ---- Triangle fill ----

void raster_triangle(std::span<std::uint32_t> colour, std::span<float> depth, int width, int height,
                     const std::array<ScreenVertex, 3>& vertices,
                     const std::array<float, 3>& heights, std::uint32_t colour_value) {
    const auto& [x0, y0, z0] = vertices[0];
    const auto& [x1, y1, z1] = vertices[1];
    const auto& [x2, y2, z2] = vertices[2];
    const float area = (y2 - y0) * (x1 - x0) - (x2 - x0) * (y1 - y0);
    if (!(std::abs(area) >= 1e-6f)) return;
    const float min_x = std::floor(std::min({x0, x1, x2}));
    const float max_x = std::ceil(std::max({x0, x1, x2}));
    const float min_y = std::floor(std::min({y0, y1, y2}));
    const float max_y = std::ceil(std::max({y0, y1, y2}));
    const float last_col = static_cast<float>(width - 1);
    const float last_row = static_cast<float>(height - 1);
    if (max_x < 0.0f || max_y < 0.0f || min_x > last_col || min_y > last_row) return;
    const int col_begin = static_cast<int>(std::max(min_x, 0.0f));
    const int col_end = static_cast<int>(std::min(max_x, last_col));
    const int row_begin = static_cast<int>(std::max(min_y, 0.0f));
    const int row_end = static_cast<int>(std::min(max_y, last_row));

    // Below the waterline the colour leans toward deep water, more so the deeper it lies.
    const Colour base = unpacked(colour_value);
    auto underwater = [&](float h) {
        const float k = std::clamp(0.4f - 0.45f * h, 0.4f, 0.7f);
        auto mix = [k](std::uint8_t tint, std::uint8_t channel) {
            return byte_of(k * tint + (1.0f - k) * channel);
        };
        return packed(Colour{mix(kUnderwaterTint.r, base.r), mix(kUnderwaterTint.g, base.g),
                             mix(kUnderwaterTint.b, base.b), 255});
    };
    const float inverse_area = 1.0f / area;
    const bool any_below = std::min({heights[0], heights[1], heights[2]}) < 0.0f;

    // Armour meshes are mostly slivers: a box many pixels long holds a pixel or two of the
    // triangle. So the loop runs across the box's short side and, on each line, narrows the long
    // side to where every edge function can have the area's sign (worked out in double, with a
    // margin to spare each way); the exact test below then decides each pixel as it would over
    // the whole box. A line parallel to an edge uses that edge's exact value instead.
    const double sign = area > 0.0f ? 1.0 : -1.0;
    struct Edge {
        float ex, ey, dx, dy;
        double a, b, c;  // sign × w = a·px + b·py + c
    };
    std::array<Edge, 3> edges = {{
        {x1, y1, x2 - x1, y2 - y1, 0, 0, 0},
        {x2, y2, x0 - x2, y0 - y2, 0, 0, 0},
        {x0, y0, x1 - x0, y1 - y0, 0, 0, 0},
    }};
    for (Edge& e : edges) {
        e.a = -static_cast<double>(e.dy) * sign;
        e.b = static_cast<double>(e.dx) * sign;
        e.c = (static_cast<double>(e.ex) * e.dy - static_cast<double>(e.ey) * e.dx) * sign;
    }
    const bool rows_outer = (row_end - row_begin) <= (col_end - col_begin);
    const int outer_begin = rows_outer ? row_begin : col_begin;
    const int outer_end = rows_outer ? row_end : col_end;
    const int inner_begin = rows_outer ? col_begin : row_begin;
    const int inner_end = rows_outer ? col_end : row_end;

    auto fill = [&](int row, int col) {
        const float px = static_cast<float>(col) + 0.5f;
        const float py = static_cast<float>(row) + 0.5f;
        const float w0 = (py - y1) * (x2 - x1) - (px - x1) * (y2 - y1);
        const float w1 = (py - y2) * (x0 - x2) - (px - x2) * (y0 - y2);
        const float w2 = (py - y0) * (x1 - x0) - (px - x0) * (y1 - y0);
        const bool inside = (w0 >= 0 && w1 >= 0 && w2 >= 0) || (w0 <= 0 && w1 <= 0 && w2 <= 0);
        if (!inside) return;
        const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(col);
        const float z = (z0 * w0 + z1 * w1 + z2 * w2) * inverse_area;
        if (!(depth[at] > z)) return;
        depth[at] = z;
        if (any_below) {
            const float h = (heights[0] * w0 + heights[1] * w1 + heights[2] * w2) * inverse_area;
            colour[at] = h < 0.0f ? underwater(h) : colour_value;
        } else {
            colour[at] = colour_value;
        }
    };

    // The crossing is held to a little beyond the box before rounding: outside it, the line's
    // span comes out the same (whole or empty) and the integer conversion stays in range.
    const double low_limit = static_cast<double>(inner_begin) - 2.0;
    const double high_limit = static_cast<double>(inner_end) + 2.0;
    // The margin covers the float test's rounding: its edge values are off by a few units in the
    // last place of products of coordinates, which moves where they change sign by about a
    // millionth of the largest coordinate. The margin is far wider than that, and a pixel it
    // lets in needlessly still has to pass the exact test.
    const double largest =
        std::max({std::abs(x0), std::abs(x1), std::abs(x2), std::abs(y0), std::abs(y1),
                  std::abs(y2), static_cast<float>(width), static_cast<float>(height)});
    const double spare = 0.01 + 1e-5 * largest;

    // Where each edge crosses a line, as a pixel index along it and widened by the margin:
    // slope · o + offset for the line's centre o. An edge with k > 0 bounds the line from below,
    // one with k < 0 from above; a line parallel to an edge (k = 0) is bounded by it as a whole.
    struct Bound {
        double slope, offset;
    };
    std::array<Bound, 3> lower{};
    std::array<Bound, 3> upper{};
    std::array<const Edge*, 3> parallel{};
    std::size_t lowers = 0;
    std::size_t uppers = 0;
    std::size_t parallels = 0;
    for (const Edge& e : edges) {
        const double k = rows_outer ? e.a : e.b;
        const double mb = rows_outer ? e.b : e.a;
        if (k == 0.0) {
            parallel[parallels++] = &e;
            continue;
        }
        const double inverse = 1.0 / k;
        const double offset = -e.c * inverse - 0.5;
        if (k > 0.0)
            lower[lowers++] = {-mb * inverse, offset - spare};
        else
            upper[uppers++] = {-mb * inverse, offset + spare};
    }

    for (int outer = outer_begin; outer <= outer_end; ++outer) {
        const double o = static_cast<double>(outer) + 0.5;
        bool empty = false;
        for (std::size_t i = 0; i < parallels; ++i) {
            // The edge's value is the same all along the line.
            const Edge& e = *parallel[i];
            const float p = static_cast<float>(o);
            const float w = rows_outer ? (p - e.ey) * e.dx : -((p - e.ex) * e.dy);
            empty = empty || static_cast<double>(w) * sign < 0.0;
        }
        // The latest lower and the earliest upper crossing; a crossing that is not a number
        // sets no bound.
        double from = low_limit;
        for (std::size_t i = 0; i < lowers; ++i) {
            const double at = lower[i].slope * o + lower[i].offset;
            from = at > from ? at : from;
        }
        double to = high_limit;
        for (std::size_t i = 0; i < uppers; ++i) {
            const double at = upper[i].slope * o + upper[i].offset;
            to = at < to ? at : to;
        }
        from = std::min(from, high_limit);
        to = std::max(to, low_limit);
        const int from_whole = static_cast<int>(from);
        const int to_whole = static_cast<int>(to);
        const int lo = std::max(inner_begin, from_whole + (from_whole < from ? 1 : 0));  // ceil
        const int hi = std::min(inner_end, to_whole - (to_whole > to ? 1 : 0));          // floor
        if (empty || lo > hi) continue;
        for (int inner = lo; inner <= hi; ++inner) {
            if (rows_outer)
                fill(outer, inner);
            else
                fill(inner, outer);
        }
    }
}

// ---- Render ----

namespace {

// Sizes a buffer pair for a render of `pixels` pixels, reusing its memory. Only the depth is
// cleared: a colour is read only where its depth says something was drawn, or is overwritten by
// the water pass, so clearing it as well would cost a second pass over megabytes for nothing.
void reset(std::vector<std::uint32_t>& colour, std::vector<float>& depth, std::size_t pixels) {
    colour.resize(pixels);
    depth.assign(pixels, kInfinity);
}

// Projects three corners into pixels; none when any lies at or behind the near depth.
std::optional<std::array<ScreenVertex, 3>> screen_corners(const Camera& camera,
                                                          const std::array<Vec3f, 3>& v,
                                                          ImageSize size) {
    std::array<ScreenVertex, 3> out;
    for (std::size_t i = 0; i < 3; ++i) {
        const Projected p = projected(camera, v[i]);
        if (!(p.depth > kNearDepth)) return std::nullopt;
        out[i] = to_pixels(p, size.width, size.height);
    }
    return out;
}

std::uint32_t shaded_colour(const Tri& tri, const std::array<Vec3f, 3>& v, const Camera& camera,
                            const ArmorViewOptions& options) {
    Vec3f n = face_normal(v);
    const Vec3f centroid = (v[0] + v[1] + v[2]) * (1.0f / 3.0f);
    if (dot(n, camera.eye - centroid) < 0.0f) n = n * -1.0f;
    const float brightness = 0.72f + 0.28f * std::max(0.0f, dot(n, camera.light));

    Colour base;
    if (!options.pen_view) {
        base = thickness_color(tri.thickness);
    } else {
        const float cosine = std::clamp(-dot(n, camera.forward), -1.0f, 1.0f);
        base = cosine <= 0.0f ? kBackFace
                              : result_color(classify_impact(options.shell, tri.thickness,
                                                             std::acos(cosine) * kDegrees));
    }
    const float b = std::clamp(brightness, 0.0f, 1.3f);
    return packed(Colour{byte_of(base.r * b), byte_of(base.g * b), byte_of(base.b * b), 255});
}

// What the water pass needs besides the pixel: the camera, the mesh's frame and the darker
// patch's half extents.
struct WaterScene {
    const Camera& camera;
    const MeshFrame& frame;
    float sx;
    float sz;
};

// The water's colour under one pixel, straight (not premultiplied) with its alpha, red in the
// low byte; alpha 0 where no water shows (sky, or a ray that never comes down to it).
std::uint32_t water_pixel(const WaterScene& scene, const Vec3f& row_dir, float kx, float mirrored,
                          std::uint32_t mirrored_colour) {
    const Camera& camera = scene.camera;
    const Vec3f dir = row_dir + camera.right * kx;
    if (dir[1] >= -0.0001f) return 0u;  // sky
    const Vec3f dirn = normalized(dir);
    const float t = -camera.eye[1] / dirn[1];
    if (!(t > 0.0f)) return 0u;
    const Vec3f hit = camera.eye + dirn * t;
    const float q = std::min(t / (22.0f * scene.frame.radius), 1.0f);
    float r = 20.0f + 10.0f * q;
    float g = 46.0f + 14.0f * q;
    float b = 68.0f + 18.0f * q;
    float a = (1.0f - q) * 112.0f * std::min(1.0f, std::max(0.0f, dirn[1] / -0.05f));

    const float gx = (hit[0] - scene.frame.centre[0]) / scene.sx;
    const float gz = (hit[2] - scene.frame.centre[2]) / scene.sz;
    const float near = gx * gx + gz * gz;
    if (near < 1.0f) {
        const float darken = 1.0f - 0.5f * (1.0f - near);
        r *= darken;
        g *= darken;
        b *= darken;
        a = std::min(a + 110.0f * (1.0f - near), 215.0f);
    }

    if (std::isfinite(mirrored) && mirrored >= 0.98f * t * dot(dirn, camera.forward)) {
        const float m = (1.0f - q) * 0.35f;
        const Colour seen = unpacked(mirrored_colour);
        r += m * (seen.r - r);
        g += m * (seen.g - g);
        b += m * (seen.b - b);
        a = std::min(a + 70.0f * m, 215.0f);
    }
    return packed(Colour{byte_of(r), byte_of(g), byte_of(b), byte_of(a)});
}

// The straight water colours of one row (see water_pixel) into `out`.
void water_row(std::uint32_t* out, const WaterScene& scene, const Vec3f& row_dir,
               const std::vector<float>& kx, const float* mirrored,
               const std::uint32_t* mirrored_colour, int width) {
    int col = 0;
#if defined(__SSE2__)
    // Four pixels at a time. The SSE operations round as the scalar ones do, and each min, max
    // and choice picks the operand the scalar code picks, so the bytes come out the same.
    const Camera& camera = scene.camera;
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 most = _mm_set1_ps(215.0f);
    const __m128 full = _mm_set1_ps(255.0f);
    const __m128 infinity = _mm_set1_ps(kInfinity);
    const __m128 rx = _mm_set1_ps(row_dir[0]);
    const __m128 ry = _mm_set1_ps(row_dir[1]);
    const __m128 rz = _mm_set1_ps(row_dir[2]);
    const __m128 right_x = _mm_set1_ps(camera.right[0]);
    const __m128 right_y = _mm_set1_ps(camera.right[1]);
    const __m128 right_z = _mm_set1_ps(camera.right[2]);
    const __m128i low_byte = _mm_set1_epi32(0xff);
    auto channel = [&](__m128i words, int shift) {
        return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, shift), low_byte));
    };
    auto to_byte = [&](__m128 v) {
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, zero), full));
    };
    for (; col + 4 <= width; col += 4) {
        const __m128 k = _mm_loadu_ps(&kx[static_cast<std::size_t>(col)]);
        const __m128 d0 = _mm_add_ps(rx, _mm_mul_ps(right_x, k));
        const __m128 d1 = _mm_add_ps(ry, _mm_mul_ps(right_y, k));
        const __m128 d2 = _mm_add_ps(rz, _mm_mul_ps(right_z, k));
        const __m128 length = _mm_sqrt_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(d0, d0), _mm_mul_ps(d1, d1)), _mm_mul_ps(d2, d2)));
        // Too short a ray has no direction: zero, as for any vector.
        const __m128 has_direction = _mm_cmpgt_ps(length, _mm_set1_ps(1e-9f));
        const __m128 inverse = _mm_div_ps(one, length);
        const __m128 n0 = _mm_and_ps(has_direction, _mm_mul_ps(d0, inverse));
        const __m128 n1 = _mm_and_ps(has_direction, _mm_mul_ps(d1, inverse));
        const __m128 n2 = _mm_and_ps(has_direction, _mm_mul_ps(d2, inverse));
        const __m128 t = _mm_div_ps(_mm_set1_ps(-camera.eye[1]), n1);
        const __m128 water =
            _mm_and_ps(_mm_cmpnge_ps(d1, _mm_set1_ps(-0.0001f)), _mm_cmpgt_ps(t, zero));
        const __m128 hx = _mm_add_ps(_mm_set1_ps(camera.eye[0]), _mm_mul_ps(n0, t));
        const __m128 hz = _mm_add_ps(_mm_set1_ps(camera.eye[2]), _mm_mul_ps(n2, t));
        const __m128 q = _mm_min_ps(one, _mm_div_ps(t, _mm_set1_ps(22.0f * scene.frame.radius)));
        __m128 r = _mm_add_ps(_mm_set1_ps(20.0f), _mm_mul_ps(_mm_set1_ps(10.0f), q));
        __m128 g = _mm_add_ps(_mm_set1_ps(46.0f), _mm_mul_ps(_mm_set1_ps(14.0f), q));
        __m128 b = _mm_add_ps(_mm_set1_ps(68.0f), _mm_mul_ps(_mm_set1_ps(18.0f), q));
        const __m128 fade = _mm_min_ps(_mm_max_ps(_mm_div_ps(n1, _mm_set1_ps(-0.05f)), zero), one);
        const __m128 fresh = _mm_sub_ps(one, q);
        __m128 a = _mm_mul_ps(_mm_mul_ps(fresh, _mm_set1_ps(112.0f)), fade);

        const __m128 gx =
            _mm_div_ps(_mm_sub_ps(hx, _mm_set1_ps(scene.frame.centre[0])), _mm_set1_ps(scene.sx));
        const __m128 gz =
            _mm_div_ps(_mm_sub_ps(hz, _mm_set1_ps(scene.frame.centre[2])), _mm_set1_ps(scene.sz));
        const __m128 near = _mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gz, gz));
        const __m128 in_patch = _mm_cmplt_ps(near, one);
        const __m128 outside = _mm_sub_ps(one, near);
        const __m128 darken = _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(0.5f), outside));
        auto choose = [](__m128 mask, __m128 yes, __m128 no) {
            return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
        };
        r = choose(in_patch, _mm_mul_ps(r, darken), r);
        g = choose(in_patch, _mm_mul_ps(g, darken), g);
        b = choose(in_patch, _mm_mul_ps(b, darken), b);
        a = choose(in_patch,
                   _mm_min_ps(most, _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(110.0f), outside))), a);

        const __m128 depth = _mm_loadu_ps(&mirrored[col]);
        const __m128 along = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n0, _mm_set1_ps(camera.forward[0])),
                                                   _mm_mul_ps(n1, _mm_set1_ps(camera.forward[1]))),
                                        _mm_mul_ps(n2, _mm_set1_ps(camera.forward[2])));
        const __m128 facing = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.98f), t), along);
        const __m128 finite = _mm_and_ps(_mm_cmpneq_ps(depth, infinity),
                                         _mm_cmpneq_ps(depth, _mm_sub_ps(zero, infinity)));
        const __m128 reflects = _mm_and_ps(finite, _mm_cmpge_ps(depth, facing));
        const __m128i seen =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(&mirrored_colour[col]));
        const __m128 m = _mm_mul_ps(fresh, _mm_set1_ps(0.35f));
        r = choose(reflects, _mm_add_ps(r, _mm_mul_ps(m, _mm_sub_ps(channel(seen, 0), r))), r);
        g = choose(reflects, _mm_add_ps(g, _mm_mul_ps(m, _mm_sub_ps(channel(seen, 8), g))), g);
        b = choose(reflects, _mm_add_ps(b, _mm_mul_ps(m, _mm_sub_ps(channel(seen, 16), b))), b);
        a = choose(reflects, _mm_min_ps(most, _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(70.0f), m))), a);

        __m128i word = _mm_or_si128(
            _mm_or_si128(to_byte(r), _mm_slli_epi32(to_byte(g), 8)),
            _mm_or_si128(_mm_slli_epi32(to_byte(b), 16), _mm_slli_epi32(to_byte(a), 24)));
        word = _mm_and_si128(_mm_castps_si128(water), word);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[col]), word);
    }
#endif
    for (; col < width; ++col)
        out[col] = water_pixel(scene, row_dir, kx[static_cast<std::size_t>(col)], mirrored[col],
                               mirrored_colour[col]);
}

// The sea under the sky: translucent water that darkens and fades with distance, a darker
// patch around the hull and the ship's reflection mixed in where it lies on the water. Every
// pixel the ship left empty is written, transparent where no water shows.
void fill_water(std::vector<std::uint32_t>& colour, const std::vector<float>& depth,
                const RasterScratch& reflection, const MeshFrame& frame, const Camera& camera,
                ImageSize size) {
    const WaterScene scene{camera, frame, std::max(1.18f * frame.half[0], 1.0f),
                           std::max(1.18f * frame.half[2], 1.0f)};
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
    const bool level_right = camera.right[1] == 0.0f;
    // The horizontal ray offset of each column, the same on every row.
    std::vector<float> kx(static_cast<std::size_t>(size.width));
    for (int col = 0; col < size.width; ++col)
        kx[static_cast<std::size_t>(col)] =
            ((static_cast<float>(col) + 0.5f) / w * 2.0f - 1.0f) * camera.aspect / kFocal;
    std::vector<std::uint32_t> straight(static_cast<std::size_t>(size.width));
    for (int row = 0; row < size.height; ++row) {
        const float ky = (1.0f - (static_cast<float>(row) + 0.5f) / h * 2.0f) / kFocal;
        const Vec3f row_dir = camera.forward + camera.up * ky;
        const std::size_t line =
            static_cast<std::size_t>(row) * static_cast<std::size_t>(size.width);
        // The camera's right is level, so the ray's height, and with it the sky, is the same
        // along a row.
        if (level_right && row_dir[1] >= -0.0001f) {
            for (std::size_t at = line; at < line + static_cast<std::size_t>(size.width); ++at) {
                if (depth[at] == kInfinity) colour[at] = 0u;
            }
            continue;
        }
        water_row(straight.data(), scene, row_dir, kx, &reflection.reflection_depth[line],
                  &reflection.reflection_colour[line], size.width);
        for (int col = 0; col < size.width; ++col) {
            const std::size_t at = line + static_cast<std::size_t>(col);
            if (depth[at] != kInfinity) continue;
            const Colour c = unpacked(straight[static_cast<std::size_t>(col)]);
            colour[at] = c.a == 0 ? 0u : packed(premultiply_in_linear_light(c.r, c.g, c.b, c.a));
        }
    }
}

}  // namespace

void render_armor_image(const ShipArmor& mesh, const MeshFrame& frame, const Camera& camera,
                        const ArmorViewOptions& options, ImageSize size, ArmorImage& image,
                        RasterScratch& scratch) {
    const std::size_t pixels =
        static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    image.width = size.width;
    image.height = size.height;
    reset(image.pixels, scratch.depth, pixels);
    const bool above_water = camera.eye[1] > 0.0f;
    if (above_water)
        reset(scratch.reflection_colour, scratch.reflection_depth, pixels);
    else
        std::fill(image.pixels.begin(), image.pixels.end(), 0u);  // no water pass to fill it
    const std::vector<bool> hidden = hidden_zone_mask(mesh, options);

    for (const Tri& tri : mesh.tris) {
        if (is_hidden(hidden, tri)) continue;
        const auto v = corners(mesh, tri);
        if (!v) continue;
        const auto screen = screen_corners(camera, *v, size);
        if (!screen) continue;
        const std::uint32_t colour = shaded_colour(tri, *v, camera, options);
        raster_triangle(image.pixels, scratch.depth, size.width, size.height, *screen,
                        {(*v)[0][1], (*v)[1][1], (*v)[2][1]}, colour);

        if (!above_water || std::max({(*v)[0][1], (*v)[1][1], (*v)[2][1]}) <= 0.0f) continue;
        std::array<Vec3f, 3> mirrored = *v;
        for (Vec3f& p : mirrored)
            p[1] = -p[1];
        const auto mirrored_screen = screen_corners(camera, mirrored, size);
        if (!mirrored_screen) continue;
        raster_triangle(scratch.reflection_colour, scratch.reflection_depth, size.width,
                        size.height, *mirrored_screen,
                        {mirrored[0][1], mirrored[1][1], mirrored[2][1]}, colour);
    }
    if (above_water) fill_water(image.pixels, scratch.depth, scratch, frame, camera, size);
}

ArmorImage render_armor_image(const ShipArmor& mesh, const MeshFrame& frame, const Camera& camera,
                              const ArmorViewOptions& options, ImageSize size) {
    ArmorImage image;
    RasterScratch scratch;
    render_armor_image(mesh, frame, camera, options, size, image, scratch);
    return image;
}

std::vector<std::uint8_t> image_bytes(const ArmorImage& image) {
    std::vector<std::uint8_t> out(image.pixels.size() * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint32_t word = image.pixels[i];
        for (std::size_t k = 0; k < 4; ++k)
            out[i * 4 + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    return out;
}

// ---- Background ----

BackgroundSplit background_split(const Camera& camera, float top, float height) {
    const float horizon =
        camera.eye[1] > 0.0f
            ? std::clamp(0.5f + 0.5f * kFocal * camera.forward[1] / std::max(camera.up[1], 0.001f),
                         -0.5f, 1.5f)
            : 0.62f;
    const float bottom = top + height;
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
    if (std::abs(det) < 1e-7f) return std::nullopt;
    const float inverse = 1.0f / det;
    const Vec3f s = origin - v[0];
    const float u = dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f) return std::nullopt;
    const Vec3f q = cross(s, e1);
    const float w = dot(dir, q) * inverse;
    if (w < 0.0f || u + w > 1.0f) return std::nullopt;
    const float t = dot(e2, q) * inverse;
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
    const Vec3f dir = normalized(camera.forward + camera.right * (nx * camera.aspect / kFocal) +
                                 camera.up * (ny / kFocal));

    const std::vector<bool> hidden = hidden_zone_mask(mesh, options);
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < mesh.tris.size(); ++i) {
        const Tri& tri = mesh.tris[i];
        if (is_hidden(hidden, tri)) continue;
        const auto v = corners(mesh, tri);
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
        const bool through =
            hover.result == PenResult::Overmatch || hover.result == PenResult::Penetrates;
        if (options.pen_view && through)
            behind.result =
                classify_impact(options.shell, back.thickness, angle_of(thickest->triangle));
        hover.behind = std::move(behind);
    }

    const Projected hit_point = project(camera, camera.eye + dir * hits.front().t);
    hover.anchor = hit_point.depth > kNearDepth ? to_points(hit_point, panel) : pointer;

    const auto v = *corners(mesh, front);
    std::array<std::array<float, 2>, 3> outline{};
    bool in_front = true;
    for (std::size_t i = 0; i < 3; ++i) {
        const Projected p = project(camera, v[i]);
        in_front = in_front && p.depth > kNearDepth;
        outline[i] = to_points(p, panel);
    }
    if (in_front) pick.outline = outline;
    return pick;
}

}  // namespace tidebell::ui
