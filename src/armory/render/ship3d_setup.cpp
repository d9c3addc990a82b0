// The render's set-up: each of the mesh's triangles projected directly and, above the
// waterline, mirrored in the water plane, shaded by the light and coloured by its thickness or by
// what the selected shell does to it, with the pixel boxes its fills cover; four triangles at a
// time, a triangle a lane, on the SSE path, and one at a time on the scalar path beside it. A
// stretch's kept triangles are counted in tallies per row and column, from which the strips are
// cut. The one-piece render fills each triangle as soon as it is set up.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "armory/render/ship3d_plan.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tidebell::ship3d_steps {

namespace {

constexpr Colour kBackFace = rgb(0x2c3744);

// A plate's colour as the penetration view shows it, the cosine of its angle from the shell's
// path given: the angle is worked out only for a plate near the limit of an outcome.
Colour impact_colour(const ImpactLimits& limits, float thickness, float cosine) {
    if (const auto result = classify_impact_by_cosine(limits, thickness, cosine))
        return result_color(*result);
    return result_color(classify_impact(limits.shell, thickness, std::acos(cosine) * kDegrees));
}

// How a plate is lit, and how squarely the view meets it.
struct Shading {
    float brightness;  // 0 … 1.3
    float facing;      // the cosine of the angle between the view and the plate's normal
};

std::uint32_t shaded_colour(const Tri& tri, const Shading& shading, const ArmorViewOptions& options,
                            const ImpactLimits& limits) {
    Colour base;
    if (!options.pen_view)
        base = thickness_color(tri.thickness);
    else
        base = shading.facing <= 0.0f ? kBackFace
                                      : impact_colour(limits, tri.thickness, shading.facing);
    const float b = shading.brightness;
    return packed(Colour{byte_of(base.r * b), byte_of(base.g * b), byte_of(base.b * b), 255});
}

// Up to four of the mesh's triangles made ready at once, in the mesh's order: projected directly
// and mirrored, with the boxes their fills cover. Each lane gets the numbers project_corners,
// box_of, mirrored_box_of and reaches_above_water give its triangle alone, which the strips'
// fills recompute and rely on: the SSE path does their operations in the same order, a triangle
// a lane, and those functions are left for the path without SSE.
struct FourTriangles {
    std::array<std::size_t, 4> triangle{};  // its place in the mesh
    std::array<std::array<Vec3f, 3>, 4> corners{};
    std::size_t count = 0;
};

// What prepare_four finds, a bit a lane in the masks: the triangles that project in front of the
// eye, those with a box to fill directly and those with one to fill mirrored, the boxes, and the
// projected corners when asked for.
struct FourPrepared {
    std::array<std::array<ScreenVertex, 3>, 4> screen;
    std::array<std::array<ScreenVertex, 3>, 4> mirrored;
    std::array<TriangleBox, 4> box;
    std::array<TriangleBox, 4> mirrored_box;
    std::array<Shading, 4> shading;
    int in_front = 0;
    int direct = 0;
    int reflected = 0;
};

[[maybe_unused]] Shading shading_of(const std::array<Vec3f, 3>& v, const Camera& camera) {
    Vec3f n = face_normal(v);
    // Turned toward the eye: every corner lies in the face's plane, so any one tells the side.
    if (dot(n, camera.eye - v[0]) < 0.0f) n = n * -1.0f;
    const float brightness = 0.72f + 0.28f * std::max(0.0f, dot(n, camera.light));
    return Shading{std::clamp(brightness, 0.0f, 1.3f),
                   std::clamp(-dot(n, camera.forward), -1.0f, 1.0f)};
}

#if defined(__SSE2__)
// shading_of a lane.
void shade_four(const Camera& camera, const CornerLanes& x, const CornerLanes& y,
                const CornerLanes& z, std::array<Shading, 4>& out) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    auto dot3 = [](__m128 a0, __m128 a1, __m128 a2, __m128 b0, __m128 b1, __m128 b2) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, b0), _mm_mul_ps(a1, b1)), _mm_mul_ps(a2, b2));
    };
    auto broadcast = [](float f) { return _mm_set1_ps(f); };
    // std::clamp: below the low end the low end, above the high end the high end, else itself.
    auto clamp = [&](__m128 v, float low, float high) {
        const __m128 lo = broadcast(low);
        const __m128 hi = broadcast(high);
        return choose(_mm_cmplt_ps(v, lo), lo, choose(_mm_cmplt_ps(hi, v), hi, v));
    };
    const __m128 ax = _mm_sub_ps(x[1], x[0]);
    const __m128 ay = _mm_sub_ps(y[1], y[0]);
    const __m128 az = _mm_sub_ps(z[1], z[0]);
    const __m128 bx = _mm_sub_ps(x[2], x[0]);
    const __m128 by = _mm_sub_ps(y[2], y[0]);
    const __m128 bz = _mm_sub_ps(z[2], z[0]);
    __m128 nx = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
    __m128 ny = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
    __m128 nz = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
    // normalized: too short a normal has no direction and becomes zero.
    const __m128 length = _mm_sqrt_ps(dot3(nx, ny, nz, nx, ny, nz));
    const __m128 has = _mm_cmpgt_ps(length, broadcast(1e-9f));
    const __m128 inverse = _mm_div_ps(one, length);
    nx = _mm_and_ps(has, _mm_mul_ps(nx, inverse));
    ny = _mm_and_ps(has, _mm_mul_ps(ny, inverse));
    nz = _mm_and_ps(has, _mm_mul_ps(nz, inverse));
    const Vec3f& eye = camera.eye;
    const __m128 side =
        dot3(nx, ny, nz, _mm_sub_ps(broadcast(eye[0]), x[0]), _mm_sub_ps(broadcast(eye[1]), y[0]),
             _mm_sub_ps(broadcast(eye[2]), z[0]));
    const __m128 flip = _mm_cmplt_ps(side, zero);
    const __m128 minus_one = broadcast(-1.0f);
    nx = choose(flip, _mm_mul_ps(nx, minus_one), nx);
    ny = choose(flip, _mm_mul_ps(ny, minus_one), ny);
    nz = choose(flip, _mm_mul_ps(nz, minus_one), nz);
    const Vec3f& light = camera.light;
    const __m128 lit =
        dot3(nx, ny, nz, broadcast(light[0]), broadcast(light[1]), broadcast(light[2]));
    const __m128 brightness =
        _mm_add_ps(broadcast(0.72f), _mm_mul_ps(broadcast(0.28f), lane_max(zero, lit)));
    const Vec3f& forward = camera.forward;
    const __m128 facing = _mm_xor_ps(
        dot3(nx, ny, nz, broadcast(forward[0]), broadcast(forward[1]), broadcast(forward[2])),
        broadcast(-0.0f));
    alignas(16) float lit_lanes[4];
    alignas(16) float facing_lanes[4];
    _mm_store_ps(lit_lanes, clamp(brightness, 0.0f, 1.3f));
    _mm_store_ps(facing_lanes, clamp(facing, -1.0f, 1.0f));
    for (std::size_t lane = 0; lane < 4; ++lane)
        out[lane] = Shading{lit_lanes[lane], facing_lanes[lane]};
}
#endif

// Whether the triangle may have a reflection to draw: not every corner at or below the water
// plane. A height without a number rules nothing out; the projection then decides.
[[maybe_unused]] bool reaches_above_water(const std::array<Vec3f, 3>& v) {
    return !(std::max({v[0][1], v[1][1], v[2][1]}) <= 0.0f);
}

// The pixel box a triangle's fill may touch, within the image: from the floor of its corners'
// least coordinates to the ceiling of their greatest, as the fill's own box; none when the
// triangle lies wholly outside it or a corner has no number. Once the bounds are known to reach
// into the image, truncation rounds them as floor and ceil would.
[[maybe_unused]] std::optional<TriangleBox> box_of(const std::array<ScreenVertex, 3>& v,
                                                   ImageSize size) {
    const float min_x = std::min(std::min(v[0].x, v[1].x), v[2].x);
    const float max_x = std::max(std::max(v[0].x, v[1].x), v[2].x);
    const float min_y = std::min(std::min(v[0].y, v[1].y), v[2].y);
    const float max_y = std::max(std::max(v[0].y, v[1].y), v[2].y);
    const int last_col = size.width - 1;
    const int last_row = size.height - 1;
    // floor(min) ≤ last ⟺ min < last + 1, and ceil(max) ≥ 0 ⟺ max > −1.
    if (!(max_x > -1.0f && min_x < static_cast<float>(size.width) && max_y > -1.0f &&
          min_y < static_cast<float>(size.height)))
        return std::nullopt;
    return TriangleBox{
        static_cast<std::int16_t>(min_x <= 0.0f ? 0 : static_cast<int>(min_x)),
        static_cast<std::int16_t>(min_y <= 0.0f ? 0 : static_cast<int>(min_y)),
        static_cast<std::int16_t>(
            max_x >= static_cast<float>(last_col) ? last_col : ceiling_above_minus_one(max_x)),
        static_cast<std::int16_t>(
            max_y >= static_cast<float>(last_row) ? last_row : ceiling_above_minus_one(max_y))};
}

// The reflection's pixels, from `first_row` down, whose centres lie within the mirrored
// triangle's box (its corners given in the image's pixels): the only ones its fill is let write.
// None when it holds no centre: a triangle that small shows in no sample of the reflection, and is
// skipped without setting up its fill. The bounds are rounded by integer conversion once they are
// known to lie within the image, where truncation rounds down: a fraction of the cost of floor and
// ceil.
[[maybe_unused]] std::optional<TriangleBox> mirrored_box_of(const std::array<ScreenVertex, 3>& v,
                                                            ImageSize small, int first_row) {
    // Halved as the corners are (see halved): the same numbers.
    const float low_x = std::min(std::min(v[0].x, v[1].x), v[2].x) * 0.5f - 0.5f;
    const float high_x = std::max(std::max(v[0].x, v[1].x), v[2].x) * 0.5f - 0.5f;
    const float low_y = std::min(std::min(v[0].y, v[1].y), v[2].y) * 0.5f - 0.5f;
    const float high_y = std::max(std::max(v[0].y, v[1].y), v[2].y) * 0.5f - 0.5f;
    const int last_col = small.width - 1;
    const int last_row = small.height - 1;
    const float first = static_cast<float>(first_row);
    // Also false for a corner without a number.
    if (!(high_x >= 0.0f && low_x <= static_cast<float>(last_col) && high_y >= first &&
          low_y <= static_cast<float>(last_row)))
        return std::nullopt;
    const int left = low_x <= 0.0f ? 0 : ceiling_above_minus_one(low_x);
    const int right = high_x >= static_cast<float>(last_col) ? last_col : static_cast<int>(high_x);
    const int top = low_y <= first ? first_row : ceiling_above_minus_one(low_y);
    const int bottom = high_y >= static_cast<float>(last_row) ? last_row : static_cast<int>(high_y);
    if (left > right || top > bottom) return std::nullopt;
    return TriangleBox{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                       static_cast<std::int16_t>(right), static_cast<std::int16_t>(bottom)};
}

#if defined(__SSE2__)
// The lanes' corners as each triangle's own: each corner's x, y and depth turned into one
// triangle a lane, and written as the corner's three floats.
void store_corners(const FourScreen& s, std::array<std::array<ScreenVertex, 3>, 4>& out) {
    static_assert(sizeof(ScreenVertex) == 3 * sizeof(float) &&
                  std::is_standard_layout_v<ScreenVertex>);
    for (std::size_t k = 0; k < 3; ++k) {
        __m128 lane0 = s.x[k];
        __m128 lane1 = s.y[k];
        __m128 lane2 = s.z[k];
        __m128 lane3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(lane0, lane1, lane2, lane3);
        const __m128 lanes_of_corner[4] = {lane0, lane1, lane2, lane3};
        for (std::size_t lane = 0; lane < 4; ++lane) {
            float* to = &out[lane][k].x;
            _mm_storel_pi(reinterpret_cast<__m64*>(to), lanes_of_corner[lane]);
            _mm_store_ss(to + 2, _mm_movehl_ps(lanes_of_corner[lane], lanes_of_corner[lane]));
        }
    }
}

// Writes four lanes' bounds as the lanes' boxes; a lane's bounds lie within an int16 wherever
// its mask bit is set, and are not looked at elsewhere.
void store_boxes(__m128i left, __m128i top, __m128i right, __m128i bottom,
                 std::array<TriangleBox, 4>& out) {
    static_assert(sizeof(TriangleBox) == 4 * sizeof(std::int16_t) &&
                  std::is_standard_layout_v<TriangleBox>);
    const __m128i across = _mm_packs_epi32(left, right);      // l0 l1 l2 l3 r0 r1 r2 r3
    const __m128i down = _mm_packs_epi32(top, bottom);        // t0 t1 t2 t3 b0 b1 b2 b3
    const __m128i firsts = _mm_unpacklo_epi16(across, down);  // l0 t0 l1 t1 l2 t2 l3 t3
    const __m128i lasts = _mm_unpackhi_epi16(across, down);   // r0 b0 r1 b1 r2 b2 r3 b3
    auto* to = reinterpret_cast<__m128i*>(out.data());
    _mm_storeu_si128(to, _mm_unpacklo_epi32(firsts, lasts));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi32(firsts, lasts));
}

// box_of a lane: the boxes into `out`, and a bit for each lane that has one.
int four_boxes_of(const FourScreen& s, ImageSize size, std::array<TriangleBox, 4>& out) {
    const __m128 min_x = min_of(s.x);
    const __m128 max_x = max_of(s.x);
    const __m128 min_y = min_of(s.y);
    const __m128 max_y = max_of(s.y);
    const __m128 minus_one = _mm_set1_ps(-1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 last_col = _mm_set1_ps(static_cast<float>(size.width - 1));
    const __m128 last_row = _mm_set1_ps(static_cast<float>(size.height - 1));
    const __m128 has =
        _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(max_x, minus_one),
                              _mm_cmplt_ps(min_x, _mm_set1_ps(static_cast<float>(size.width)))),
                   _mm_and_ps(_mm_cmpgt_ps(max_y, minus_one),
                              _mm_cmplt_ps(min_y, _mm_set1_ps(static_cast<float>(size.height)))));
    store_boxes(choose(_mm_cmple_ps(min_x, zero), _mm_setzero_si128(), _mm_cvttps_epi32(min_x)),
                choose(_mm_cmple_ps(min_y, zero), _mm_setzero_si128(), _mm_cvttps_epi32(min_y)),
                choose(_mm_cmpge_ps(max_x, last_col), _mm_set1_epi32(size.width - 1),
                       lane_ceiling_above_minus_one(max_x)),
                choose(_mm_cmpge_ps(max_y, last_row), _mm_set1_epi32(size.height - 1),
                       lane_ceiling_above_minus_one(max_y)),
                out);
    return _mm_movemask_ps(has);
}

// mirrored_box_of a lane, as four_boxes_of.
int four_mirrored_boxes_of(const FourScreen& s, ImageSize small, int first_row,
                           std::array<TriangleBox, 4>& out) {
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 low_x = _mm_sub_ps(_mm_mul_ps(min_of(s.x), half), half);
    const __m128 high_x = _mm_sub_ps(_mm_mul_ps(max_of(s.x), half), half);
    const __m128 low_y = _mm_sub_ps(_mm_mul_ps(min_of(s.y), half), half);
    const __m128 high_y = _mm_sub_ps(_mm_mul_ps(max_of(s.y), half), half);
    const __m128 zero = _mm_setzero_ps();
    const __m128 last_col = _mm_set1_ps(static_cast<float>(small.width - 1));
    const __m128 last_row = _mm_set1_ps(static_cast<float>(small.height - 1));
    const __m128 first = _mm_set1_ps(static_cast<float>(first_row));
    const __m128 within =
        _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(high_x, zero), _mm_cmple_ps(low_x, last_col)),
                   _mm_and_ps(_mm_cmpge_ps(high_y, first), _mm_cmple_ps(low_y, last_row)));
    const __m128i left =
        choose(_mm_cmple_ps(low_x, zero), _mm_setzero_si128(), lane_ceiling_above_minus_one(low_x));
    const __m128i right = choose(_mm_cmpge_ps(high_x, last_col), _mm_set1_epi32(small.width - 1),
                                 _mm_cvttps_epi32(high_x));
    const __m128i top = choose(_mm_cmple_ps(low_y, first), _mm_set1_epi32(first_row),
                               lane_ceiling_above_minus_one(low_y));
    const __m128i bottom = choose(_mm_cmpge_ps(high_y, last_row), _mm_set1_epi32(small.height - 1),
                                  _mm_cvttps_epi32(high_y));
    const __m128 empty =
        _mm_castsi128_ps(_mm_or_si128(_mm_cmpgt_epi32(left, right), _mm_cmpgt_epi32(top, bottom)));
    store_boxes(left, top, right, bottom, out);
    return _mm_movemask_ps(_mm_andnot_ps(empty, within));
}
#endif

// Prepares the triangles of `four` into `out`, their projected corners too when `WithCorners`.
template <bool WithCorners>
void prepare_four(const RenderPlan& plan, const FourTriangles& four, FourPrepared& out) {
#if defined(__SSE2__)
    // Lanes past the count repeat the first triangle (see prepare_triangles).
    CornerLanes x;
    CornerLanes y;
    CornerLanes z;
    const auto& c = four.corners;
    for (std::size_t k = 0; k < 3; ++k) {
        x[k] = _mm_setr_ps(c[0][k][0], c[1][k][0], c[2][k][0], c[3][k][0]);
        y[k] = _mm_setr_ps(c[0][k][1], c[1][k][1], c[2][k][1], c[3][k][1]);
        z[k] = _mm_setr_ps(c[0][k][2], c[1][k][2], c[2][k][2], c[3][k][2]);
    }
    shade_four(plan.camera, x, y, z, out.shading);
    const FourScreen direct = project_four<false>(plan.projector, x, y, z);
    if constexpr (WithCorners) store_corners(direct, out.screen);
    out.in_front = direct.in_front;
    out.direct = four_boxes_of(direct, plan.size, out.box);
    out.reflected = 0;
    if (plan.above_water) {
        // Not every corner at or below the water plane (see reaches_above_water).
        const int above = _mm_movemask_ps(_mm_cmpnle_ps(max_of(y), _mm_setzero_ps()));
        const FourScreen mirrored = project_four<true>(plan.projector, x, y, z);
        if constexpr (WithCorners) store_corners(mirrored, out.mirrored);
        out.reflected = above & mirrored.in_front &
                        four_mirrored_boxes_of(mirrored, reflection_size(plan.size),
                                               plan.reflection_from, out.mirrored_box);
    }
#else
    out.in_front = 0;
    out.direct = 0;
    out.reflected = 0;
    for (std::size_t lane = 0; lane < four.count; ++lane) {
        const std::array<Vec3f, 3>& v = four.corners[lane];
        const int bit = 1 << lane;
        out.shading[lane] = shading_of(v, plan.camera);
        if (screen_corners(plan.projector, v, out.screen[lane])) out.in_front |= bit;
        if (const auto box = box_of(out.screen[lane], plan.size)) {
            out.box[lane] = *box;
            out.direct |= bit;
        }
        if (!plan.above_water || !reaches_above_water(v) ||
            !mirrored_screen_corners(plan.projector, v, out.mirrored[lane]))
            continue;
        if (const auto box = mirrored_box_of(out.mirrored[lane], reflection_size(plan.size),
                                             plan.reflection_from)) {
            out.mirrored_box[lane] = *box;
            out.reflected |= bit;
        }
    }
#endif
}

// Goes through the mesh's triangles from `first` to `end` that are shown and have corners, four
// at a time, and hands each that projects in front of the eye to `use` with its place, corners
// and preparation, in the mesh's order.
template <bool WithCorners, typename Use>
void prepare_triangles(const RenderPlan& plan, std::size_t first, std::size_t end, Use&& use) {
    const std::vector<Tri>& tris = plan.mesh.tris;
    FourTriangles four;
    FourPrepared prepared;
    auto flush = [&] {
        for (std::size_t lane = four.count; lane < 4; ++lane)
            four.corners[lane] = four.corners[0];
        prepare_four<WithCorners>(plan, four, prepared);
        for (std::size_t lane = 0; lane < four.count; ++lane) {
            if ((prepared.in_front >> lane & 1) == 0) continue;
            use(four.triangle[lane], four.corners[lane], prepared, lane);
        }
        four.count = 0;
    };
    for (std::size_t i = first; i < end; ++i) {
        const Tri& tri = tris[i];
        if (plan.any_hidden && is_hidden(plan.hidden, tri)) continue;
        const auto v = corners(plan.mesh, tri);
        if (!v) continue;
        four.triangle[four.count] = i;
        four.corners[four.count] = *v;
        if (++four.count == 4) flush();
    }
    if (four.count > 0) flush();
}

// Keeps a triangle with its box and counts it in the stretch's tallies, in the image's lines:
// a box on the reflection (`Scale` 2) stands for the image's lines it lies over.
template <int Scale>
void keep(const RenderPlan& plan, TriangleStretch& stretch, std::vector<PreparedTriangle>& kept,
          const TriangleBox& box, std::size_t triangle, std::uint32_t colour) {
    kept.push_back({static_cast<std::uint32_t>(triangle), colour, box});
    // A box in the image's own pixels lies within it already.
    auto last_line = [](int last, int lines) {
        return static_cast<std::size_t>(Scale == 1 ? last
                                                   : std::min(last * Scale + Scale - 1, lines - 1));
    };
    const std::size_t first_row = static_cast<std::size_t>(box.first_row * Scale);
    const std::size_t last_row = last_line(box.last_row, plan.size.height);
    const std::size_t first_col = static_cast<std::size_t>(box.first_col * Scale);
    const std::size_t last_col = last_line(box.last_col, plan.size.width);
    ++stretch.row_starts[first_row];
    ++stretch.row_crossings[first_row];
    --stretch.row_crossings[last_row + 1];
    ++stretch.col_starts[first_col];
    ++stretch.col_crossings[first_col];
    --stretch.col_crossings[last_col + 1];
}

}  // namespace

// Projects and shades one stretch of the mesh's triangles, in the mesh's order: the order in
// which every part of the image meets them, which keeps the first of two coplanar plates.
void set_up_stretch(const RenderPlan& plan, std::size_t index) {
    TriangleStretch& stretch = plan.scratch.stretches[index];
    stretch.direct.clear();
    stretch.mirrored.clear();
    stretch.row_starts.assign(static_cast<std::size_t>(plan.size.height) + 1, 0);
    stretch.row_crossings.assign(static_cast<std::size_t>(plan.size.height) + 1, 0);
    stretch.col_starts.assign(static_cast<std::size_t>(plan.size.width) + 1, 0);
    stretch.col_crossings.assign(static_cast<std::size_t>(plan.size.width) + 1, 0);
    const std::vector<Tri>& tris = plan.mesh.tris;
    const std::size_t first = index * kStretchTriangles;
    const std::size_t end = std::min(first + kStretchTriangles, tris.size());
    prepare_triangles<false>(
        plan, first, end,
        [&](std::size_t i, const std::array<Vec3f, 3>&, const FourPrepared& prepared,
            std::size_t lane) {
            const bool direct = (prepared.direct >> lane & 1) != 0;
            // A mirrored triangle wholly in the reflection's sky rows is never filled.
            const bool reflected = (prepared.reflected >> lane & 1) != 0;
            if (!direct && !reflected) return;
            const std::uint32_t colour =
                shaded_colour(tris[i], prepared.shading[lane], plan.options, plan.limits);
            if (direct) keep<1>(plan, stretch, stretch.direct, prepared.box[lane], i, colour);
            if (reflected)
                keep<2>(plan, stretch, stretch.mirrored, prepared.mirrored_box[lane], i, colour);
        });
}

// The whole image on the calling thread: each triangle, and above the waterline its
// reflection, is filled as soon as it is projected and shaded. Unlike a strip, it does not wait
// for the ship to learn where the water shows: in the views measured nearly every mirrored
// triangle lands where some water pixel samples it, so keeping them for later cost more than it
// saved; what is drawn where no pixel samples is never seen.
void draw_whole(const RenderPlan& plan) {
    RasterScratch& scratch = plan.scratch;
    const int width = plan.size.width;
    const int height = plan.size.height;
    const PixelRect whole{0, 0, width - 1, height - 1};
    const ImageSize small = reflection_size(plan.size);
    std::vector<std::uint32_t>& pixels = plan.image.pixels;
    std::fill(scratch.depth.begin(), scratch.depth.end(), kInfinity);
    if (!plan.above_water) std::fill(pixels.begin(), pixels.end(), 0u);
    // Every box mirrored_box_of gives lies within the rows the water samples.
    const PixelRect seen =
        plan.above_water
            ? clear_reflection(plan, PixelRect{0, 0, small.width - 1, small.height - 1})
            : PixelRect{};

    prepare_triangles<true>(
        plan, 0, plan.mesh.tris.size(),
        [&](std::size_t i, const std::array<Vec3f, 3>& v, const FourPrepared& prepared,
            std::size_t lane) {
            const bool direct = (prepared.direct >> lane & 1) != 0;
            const bool reflected = (prepared.reflected >> lane & 1) != 0;
            if (!direct && !reflected) return;
            const std::uint32_t colour =
                shaded_colour(plan.mesh.tris[i], prepared.shading[lane], plan.options, plan.limits);
            if (direct)
                raster_triangle_within(pixels, scratch.depth, width, height, whole,
                                       prepared.screen[lane], heights_of(v), colour);
            if (reflected) {
                const TriangleBox& box = prepared.mirrored_box[lane];
                fill_reflection(scratch, small, intersection(seen, box), box,
                                halved(prepared.mirrored[lane]), mirrored_heights_of(v), colour);
            }
        });
    if (!plan.above_water) return;
    if (seen.first_row <= seen.last_row) resolve_reflection(plan, seen);
    scratch.water_rows.resize(static_cast<std::size_t>(width));
    scratch.reflection_rows.resize(4 * static_cast<std::size_t>(width));
    fill_water(pixels.data(), scratch.depth.data(), scratch, plan.scene, plan.size, whole,
               scratch.water_rows.data(), scratch.reflection_rows.data());
}

}  // namespace tidebell::ship3d_steps
