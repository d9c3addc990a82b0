#include "armory/render/ship3d_render.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#if defined(__linux__)
#include <sched.h>
#endif

#include "armory/render/ship3d_geometry.hpp"
#include "core/worker_pool.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tidebell {

using namespace ship3d_geometry;

namespace {

constexpr Colour kBackFace = rgb(0x2c3744);

// Triangles projected and shaded as one piece of work.
constexpr std::size_t kStretchTriangles = 8192;

// The camera and image size a render projects through: a corner at view depth z lies at
// (centre_x + scale_x · x / z, centre_y − scale_y · y / z) pixels, x and y its offsets along the
// camera's right and up. The SSE path's lanes are filled once a render instead of once a
// triangle.
struct Projector {
    const Camera* camera;
    float centre_x;
    float centre_y;
    float scale_x;
    float scale_y;
#if defined(__SSE2__)
    __m128 eye[3];
    __m128 forward[3];
    __m128 right[3];
    __m128 up[3];
    __m128 near;
    __m128 lane_centre_x;
    __m128 lane_centre_y;
    __m128 lane_scale_x;
    __m128 lane_scale_y;
#endif
};

Projector projector_of(const Camera& camera, ImageSize size) {
    const float half_width = 0.5f * static_cast<float>(size.width);
    const float half_height = 0.5f * static_cast<float>(size.height);
    Projector p{&camera, half_width, half_height, half_width * kFocal / camera.aspect,
                half_height * kFocal};
#if defined(__SSE2__)
    for (std::size_t k = 0; k < 3; ++k) {
        p.eye[k] = _mm_set1_ps(camera.eye[k]);
        p.forward[k] = _mm_set1_ps(camera.forward[k]);
        p.right[k] = _mm_set1_ps(camera.right[k]);
        p.up[k] = _mm_set1_ps(camera.up[k]);
    }
    p.near = _mm_set1_ps(kNearDepth);
    p.lane_centre_x = _mm_set1_ps(p.centre_x);
    p.lane_centre_y = _mm_set1_ps(p.centre_y);
    p.lane_scale_x = _mm_set1_ps(p.scale_x);
    p.lane_scale_y = _mm_set1_ps(p.scale_y);
#endif
    return p;
}

#if defined(__SSE2__)
// Four points projected, a point a lane: their pixels' x and y and their view depth, where the
// depth is not above the near depth as well (the caller drops those). project_corners and
// project_four both go through here, so that a corner comes out the same either way: the strips'
// fills recompute what the set-up projected.
struct LanePoints {
    __m128 x;
    __m128 y;
    __m128 depth;
};

LanePoints project_lanes(const Projector& p, __m128 x, __m128 height, __m128 z) {
    const __m128 d0 = _mm_sub_ps(x, p.eye[0]);
    const __m128 d1 = _mm_sub_ps(height, p.eye[1]);
    const __m128 d2 = _mm_sub_ps(z, p.eye[2]);
    auto along = [&](const __m128* axis) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(axis[0], d0), _mm_mul_ps(axis[1], d1)),
                          _mm_mul_ps(axis[2], d2));
    };
    const __m128 depth = along(p.forward);
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), depth);
    return LanePoints{
        _mm_add_ps(p.lane_centre_x,
                   _mm_mul_ps(_mm_mul_ps(along(p.right), p.lane_scale_x), inverse)),
        _mm_sub_ps(p.lane_centre_y, _mm_mul_ps(_mm_mul_ps(along(p.up), p.lane_scale_y), inverse)),
        depth};
}

// Each lane of `yes` where `mask` is set, else of `no`.
__m128 choose(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
__m128i choose(__m128 mask, __m128i yes, __m128i no) {
    const __m128i m = _mm_castps_si128(mask);
    return _mm_or_si128(_mm_and_si128(m, yes), _mm_andnot_si128(m, no));
}
#endif

// Projects three corners into pixels, into `out`, mirrored in the water plane first when
// `Mirrored`; false, with `out` unspecified, when any lies at or behind the near depth. One
// division a corner, by its depth; the SSE and scalar paths give the same numbers.
template <bool Mirrored>
bool project_corners(const Projector& projector, const std::array<Vec3f, 3>& v,
                     std::array<ScreenVertex, 3>& out) {
#if defined(__SSE2__)
    // The three corners side by side, one to a lane.
    __m128 height = _mm_setr_ps(v[0][1], v[1][1], v[2][1], 0.0f);
    if constexpr (Mirrored) height = _mm_xor_ps(height, _mm_set1_ps(-0.0f));
    const LanePoints points = project_lanes(projector, _mm_setr_ps(v[0][0], v[1][0], v[2][0], 0.0f),
                                            height, _mm_setr_ps(v[0][2], v[1][2], v[2][2], 0.0f));
    const __m128 z = points.depth;
    // The fourth lane is a copy of the first, so that it passes the near test with it.
    const __m128 near = _mm_cmpgt_ps(_mm_shuffle_ps(z, z, _MM_SHUFFLE(0, 2, 1, 0)), projector.near);
    if (_mm_movemask_ps(near) != 0xf) return false;
    // Turned into one corner a lane, x, y and depth side by side as the corners lie in memory.
    __m128 first = points.x;
    __m128 second = points.y;
    __m128 third = z;
    __m128 fourth = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(first, second, third, fourth);
    // Written straight into `out`, each corner's spare lane overwritten by the next corner and the
    // last corner stored without it: a copy through a buffer would read back across two of the
    // stores, which the processor cannot forward and waits on.
    static_assert(sizeof(out) == 9 * sizeof(float) && std::is_standard_layout_v<ScreenVertex>);
    auto* const bytes = reinterpret_cast<unsigned char*>(out.data());
    _mm_storeu_ps(reinterpret_cast<float*>(bytes), first);
    _mm_storeu_ps(reinterpret_cast<float*>(bytes + 3 * sizeof(float)), second);
    _mm_storel_pi(reinterpret_cast<__m64*>(bytes + 6 * sizeof(float)), third);
    _mm_store_ss(reinterpret_cast<float*>(bytes + 8 * sizeof(float)), _mm_movehl_ps(third, third));
    return true;
#else
    const Camera& camera = *projector.camera;
    for (std::size_t i = 0; i < 3; ++i) {
        const float d0 = v[i][0] - camera.eye[0];
        const float d1 = (Mirrored ? -v[i][1] : v[i][1]) - camera.eye[1];
        const float d2 = v[i][2] - camera.eye[2];
        auto along = [&](const Vec3f& axis) { return axis[0] * d0 + axis[1] * d1 + axis[2] * d2; };
        const float z = along(camera.forward);
        if (!(z > kNearDepth)) return false;
        const float inverse = 1.0f / z;
        out[i] =
            ScreenVertex{projector.centre_x + along(camera.right) * projector.scale_x * inverse,
                         projector.centre_y - along(camera.up) * projector.scale_y * inverse, z};
    }
    return true;
#endif
}

bool screen_corners(const Projector& projector, const std::array<Vec3f, 3>& v,
                    std::array<ScreenVertex, 3>& out) {
    return project_corners<false>(projector, v, out);
}

// The corners' reflection in the water plane, projected.
bool mirrored_screen_corners(const Projector& projector, const std::array<Vec3f, 3>& v,
                             std::array<ScreenVertex, 3>& out) {
    return project_corners<true>(projector, v, out);
}

// The corners' heights above the water plane, by which the fills tint what lies below it.
std::array<float, 3> heights_of(const std::array<Vec3f, 3>& v) {
    return {v[0][1], v[1][1], v[2][1]};
}

// The same of the corners' reflection in the water plane.
std::array<float, 3> mirrored_heights_of(const std::array<Vec3f, 3>& v) {
    return {-v[0][1], -v[1][1], -v[2][1]};
}

// Whether the triangle may have a reflection to draw: not every corner at or below the water
// plane. A height without a number rules nothing out; the projection then decides.
[[maybe_unused]] bool reaches_above_water(const std::array<Vec3f, 3>& v) {
    return !(std::max({v[0][1], v[1][1], v[2][1]}) <= 0.0f);
}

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

[[maybe_unused]] Shading shading_of(const std::array<Vec3f, 3>& v, const Camera& camera) {
    Vec3f n = face_normal(v);
    // Turned toward the eye: every corner lies in the face's plane, so any one tells the side.
    if (dot(n, camera.eye - v[0]) < 0.0f) n = n * -1.0f;
    const float brightness = 0.72f + 0.28f * std::max(0.0f, dot(n, camera.light));
    return Shading{std::clamp(brightness, 0.0f, 1.3f),
                   std::clamp(-dot(n, camera.forward), -1.0f, 1.0f)};
}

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

// What the water pass needs besides the pixel: the camera, the mesh's frame and the darker
// patch's half extents.
struct WaterScene {
    const Camera& camera;
    const MeshFrame& frame;
    float sx;
    float sz;
    // Their reciprocals and that of the distance at which the water has faded to its far
    // colour, so that a pixel multiplies instead of dividing.
    float inverse_sx = 1.0f / sx;
    float inverse_sz = 1.0f / sz;
    float inverse_far = 1.0f / (22.0f * frame.radius);
};

// The reflection as sampled under each pixel of a row: per channel, the weighted sum of the four
// nearest pixels of the reflection with weights of sixteenths, 0 … 16 × 255, where the alpha sum
// says how much of the reflection shows (0 none, 4080 all). Rows of `count` floats, one a
// channel, one after the other, all zero but from `first` to `last`.
struct ReflectionSums {
    float* red;
    float* green;
    float* blue;
    float* cover;
    std::size_t first = 0;
    std::size_t last = 0;  // none when below `first`

    // Puts the rows back to all zero.
    void clear() const {
        for (float* channel : {red, green, blue, cover})
            std::fill(channel + first, channel + last + 1, 0.0f);
    }
};

constexpr float kSixteenth = 1.0f / 16.0f;
constexpr float kFullCover = 1.0f / 4080.0f;

// The water's colour under one pixel, straight (not premultiplied) with its alpha, red in the
// low byte; alpha 0 where no water shows (sky, or a ray that never comes down to it).
std::uint32_t water_pixel(const WaterScene& scene, const Vec3f& row_dir, float kx, float red,
                          float green, float blue, float cover_sum) {
    const Camera& camera = scene.camera;
    const Vec3f dir = row_dir + camera.right * kx;
    if (dir[1] >= -0.0001f) return 0u;  // sky
    // The ray meets the water after `reach` times its own length: the hit point and the distance
    // along it follow without normalising the ray first.
    const float length = std::sqrt(dot(dir, dir));
    const float reach = -camera.eye[1] / dir[1];
    const float t = reach * length;
    if (!(t > 0.0f)) return 0u;
    const float q = std::min(t * scene.inverse_far, 1.0f);
    float r = 20.0f + 10.0f * q;
    float g = 46.0f + 14.0f * q;
    float b = 68.0f + 18.0f * q;
    const float down = dir[1] * (1.0f / length);  // the ray's slope, −1 … 0
    float a = (1.0f - q) * 112.0f * std::min(1.0f, std::max(0.0f, down * -20.0f));

    const float gx = (camera.eye[0] + dir[0] * reach - scene.frame.centre[0]) * scene.inverse_sx;
    const float gz = (camera.eye[2] + dir[2] * reach - scene.frame.centre[2]) * scene.inverse_sz;
    const float near = gx * gx + gz * gz;
    if (near < 1.0f) {
        const float darken = 1.0f - 0.5f * (1.0f - near);
        r *= darken;
        g *= darken;
        b *= darken;
        a = std::min(a + 110.0f * (1.0f - near), 215.0f);
    }

    // Each channel moves toward the reflection by as much as it covers the pixel; where it
    // covers none, nothing changes.
    const float m = (1.0f - q) * 0.35f;
    const float cover = cover_sum * kFullCover;
    r += m * (red * kSixteenth - cover * r);
    g += m * (green * kSixteenth - cover * g);
    b += m * (blue * kSixteenth - cover * b);
    a = std::min(a + 70.0f * m * cover, 215.0f);
    return packed(Colour{byte_of(r), byte_of(g), byte_of(b), byte_of(a)});
}

// The straight water colours of `width` pixels of one row (see water_pixel) into `out`; `kx` and
// `seen` start at the same column.
void water_row(std::uint32_t* out, const WaterScene& scene, const Vec3f& row_dir, const float* kx,
               const ReflectionSums& seen, int width) {
    int col = 0;
#if defined(__SSE2__)
    // Four pixels at a time. The SSE operations round as the scalar ones do, and each min, max
    // and choice picks the operand the scalar code picks, so the bytes come out the same.
    const Camera& camera = scene.camera;
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 most = _mm_set1_ps(215.0f);
    const __m128 full = _mm_set1_ps(255.0f);
    const __m128 rx = _mm_set1_ps(row_dir[0]);
    const __m128 ry = _mm_set1_ps(row_dir[1]);
    const __m128 rz = _mm_set1_ps(row_dir[2]);
    const __m128 right_x = _mm_set1_ps(camera.right[0]);
    const __m128 right_y = _mm_set1_ps(camera.right[1]);
    const __m128 right_z = _mm_set1_ps(camera.right[2]);
    const __m128 sixteenth = _mm_set1_ps(kSixteenth);
    const __m128 full_cover = _mm_set1_ps(kFullCover);
    auto to_byte = [&](__m128 v) {
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, zero), full));
    };
    const int mixed_from = static_cast<int>(seen.first);
    const int mixed_to = static_cast<int>(seen.last);
    for (; col + 4 <= width; col += 4) {
        const __m128 k = _mm_loadu_ps(&kx[static_cast<std::size_t>(col)]);
        const __m128 d0 = _mm_add_ps(rx, _mm_mul_ps(right_x, k));
        const __m128 d1 = _mm_add_ps(ry, _mm_mul_ps(right_y, k));
        const __m128 d2 = _mm_add_ps(rz, _mm_mul_ps(right_z, k));
        const __m128 length = _mm_sqrt_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(d0, d0), _mm_mul_ps(d1, d1)), _mm_mul_ps(d2, d2)));
        const __m128 reach = _mm_div_ps(_mm_set1_ps(-camera.eye[1]), d1);
        const __m128 t = _mm_mul_ps(reach, length);
        // Lanes of sky come out as anything, even not a number; they are cleared at the end.
        const __m128 water =
            _mm_and_ps(_mm_cmpnge_ps(d1, _mm_set1_ps(-0.0001f)), _mm_cmpgt_ps(t, zero));
        const __m128 q = _mm_min_ps(_mm_mul_ps(t, _mm_set1_ps(scene.inverse_far)), one);
        __m128 r = _mm_add_ps(_mm_set1_ps(20.0f), _mm_mul_ps(_mm_set1_ps(10.0f), q));
        __m128 g = _mm_add_ps(_mm_set1_ps(46.0f), _mm_mul_ps(_mm_set1_ps(14.0f), q));
        __m128 b = _mm_add_ps(_mm_set1_ps(68.0f), _mm_mul_ps(_mm_set1_ps(18.0f), q));
        const __m128 down = _mm_mul_ps(d1, _mm_div_ps(one, length));
        const __m128 fade =
            _mm_min_ps(_mm_max_ps(_mm_mul_ps(down, _mm_set1_ps(-20.0f)), zero), one);
        const __m128 fresh = _mm_sub_ps(one, q);
        __m128 a = _mm_mul_ps(_mm_mul_ps(fresh, _mm_set1_ps(112.0f)), fade);

        const __m128 hx = _mm_add_ps(_mm_set1_ps(camera.eye[0]), _mm_mul_ps(d0, reach));
        const __m128 hz = _mm_add_ps(_mm_set1_ps(camera.eye[2]), _mm_mul_ps(d2, reach));
        const __m128 gx = _mm_mul_ps(_mm_sub_ps(hx, _mm_set1_ps(scene.frame.centre[0])),
                                     _mm_set1_ps(scene.inverse_sx));
        const __m128 gz = _mm_mul_ps(_mm_sub_ps(hz, _mm_set1_ps(scene.frame.centre[2])),
                                     _mm_set1_ps(scene.inverse_sz));
        const __m128 near = _mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gz, gz));
        const __m128 in_patch = _mm_cmplt_ps(near, one);
        const __m128 outside = _mm_sub_ps(one, near);
        const __m128 darken = _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(0.5f), outside));
        r = choose(in_patch, _mm_mul_ps(r, darken), r);
        g = choose(in_patch, _mm_mul_ps(g, darken), g);
        b = choose(in_patch, _mm_mul_ps(b, darken), b);
        a = choose(in_patch,
                   _mm_min_ps(most, _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(110.0f), outside))), a);

        // Where the sums are all zero the mix changes nothing (the alpha is already at most
        // 215), so it is left out there: most of the sea mirrors nothing.
        if (col + 3 >= mixed_from && col <= mixed_to) {
            const __m128 m = _mm_mul_ps(fresh, _mm_set1_ps(0.35f));
            const __m128 cover = _mm_mul_ps(_mm_loadu_ps(&seen.cover[col]), full_cover);
            auto toward = [&](__m128 channel, const float* sum) {
                const __m128 target = _mm_mul_ps(_mm_loadu_ps(&sum[col]), sixteenth);
                return _mm_add_ps(channel,
                                  _mm_mul_ps(m, _mm_sub_ps(target, _mm_mul_ps(cover, channel))));
            };
            r = toward(r, seen.red);
            g = toward(g, seen.green);
            b = toward(b, seen.blue);
            a = _mm_min_ps(most,
                           _mm_add_ps(a, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(70.0f), m), cover)));
        }

        __m128i word = _mm_or_si128(
            _mm_or_si128(to_byte(r), _mm_slli_epi32(to_byte(g), 8)),
            _mm_or_si128(_mm_slli_epi32(to_byte(b), 16), _mm_slli_epi32(to_byte(a), 24)));
        word = _mm_and_si128(_mm_castps_si128(water), word);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[col]), word);
    }
#endif
    for (; col < width; ++col)
        out[col] = water_pixel(scene, row_dir, kx[static_cast<std::size_t>(col)], seen.red[col],
                               seen.green[col], seen.blue[col], seen.cover[col]);
}

// The reflection is drawn at half the image's width and height, rounded up: its pixel (k, j)
// has its centre where the image's pixels 2k and 2k + 1 meet. Pixel i of the image samples the
// two nearest along each axis, held to the reflection's edge: the nearer weighs 3, the other 1.
ImageSize reflection_size(ImageSize size) {
    return ImageSize{(size.width + 1) / 2, (size.height + 1) / 2};
}

struct Taps {
    int before;  // the nearest reflection pixel at or before the image pixel's centre
    int after;
    int before_weight;  // in quarters
};

Taps taps_of(int line, int lines) {
    return Taps{line == 0 ? 0 : (line - 1) / 2, std::min((line + 1) / 2, lines - 1),
                (line & 1) != 0 ? 3 : 1};
}

// The reflection sampled under the pixels of `part` on `row`: the sums of ReflectionSums into
// four rows of `count` floats from `sums`, which are all zero before and are put back so.
ReflectionSums sample_reflection(const RasterScratch& scratch, ImageSize size,
                                 const PixelRect& part, int row, float* sums) {
    const ImageSize small = reflection_size(size);
    const std::size_t count = static_cast<std::size_t>(part.last_col - part.first_col + 1);
    ReflectionSums out{sums, sums + count, sums + 2 * count, sums + 3 * count, 1, 0};
    const Taps rows = taps_of(row, small.height);
    const std::size_t stride = static_cast<std::size_t>(small.width);
    const std::uint32_t* top =
        scratch.reflection_colour.data() + static_cast<std::size_t>(rows.before) * stride;
    const std::uint32_t* bottom =
        scratch.reflection_colour.data() + static_cast<std::size_t>(rows.after) * stride;
    const std::uint32_t top_weight = static_cast<std::uint32_t>(rows.before_weight);
    const std::uint32_t bottom_weight = 4u - top_weight;
    float* red = sums;
    float* green = sums + count;
    float* blue = sums + 2 * count;
    float* cover = sums + 3 * count;
    // Most of the water mirrors nothing: only the columns between the first and the last of the
    // two rows' shown pixels are summed.
    const int first_tap = taps_of(part.first_col, small.width).before;
    const int last_tap = taps_of(part.last_col, small.width).after;
    int first_shown = first_tap;
#if defined(__SSE2__)
    // Four at a time over the empty start.
    while (first_shown + 4 <= last_tap + 1) {
        const __m128i both =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + first_shown)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + first_shown)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(both, _mm_setzero_si128())) != 0xffff) break;
        first_shown += 4;
    }
#endif
    while (first_shown <= last_tap && (top[first_shown] | bottom[first_shown]) == 0u)
        ++first_shown;
    if (first_shown > last_tap) return out;
    int last_shown = last_tap;
#if defined(__SSE2__)
    while (last_shown - 3 > first_shown) {
        const __m128i both = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + last_shown - 3)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + last_shown - 3)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(both, _mm_setzero_si128())) != 0xffff) break;
        last_shown -= 4;
    }
#endif
    while ((top[last_shown] | bottom[last_shown]) == 0u)
        --last_shown;
    const int from = std::max(part.first_col, 2 * first_shown - 1);
    const int to = std::min(part.last_col, 2 * last_shown + 2);
    out.first = static_cast<std::size_t>(from - part.first_col);
    out.last = static_cast<std::size_t>(to - part.first_col);
    for (int col = from; col <= to; ++col) {
        const std::size_t k = static_cast<std::size_t>(col - part.first_col);
        const Taps cols = taps_of(col, small.width);
        const std::uint32_t top_before = top[cols.before];
        const std::uint32_t top_after = top[cols.after];
        const std::uint32_t bottom_before = bottom[cols.before];
        const std::uint32_t bottom_after = bottom[cols.after];
        if ((top_before | top_after | bottom_before | bottom_after) == 0u) continue;
        const std::uint32_t before_weight = static_cast<std::uint32_t>(cols.before_weight);
        const std::uint32_t after_weight = 4u - before_weight;
        auto sum = [&](int shift) {
            auto at = [shift](std::uint32_t word) { return (word >> shift) & 0xffu; };
            return static_cast<float>(
                top_weight * (before_weight * at(top_before) + after_weight * at(top_after)) +
                bottom_weight *
                    (before_weight * at(bottom_before) + after_weight * at(bottom_after)));
        };
        red[k] = sum(0);
        green[k] = sum(8);
        blue[k] = sum(16);
        cover[k] = sum(24);
    }
    return out;
}

// The sea under the sky over the pixels of `part`: translucent water that darkens and fades with
// distance, a darker patch around the hull and the ship's reflection mixed in where it lies on
// the water. Every pixel the ship left empty is written, transparent where no water shows.
// `straight` holds one row of the part and `sums` four.
void fill_water(std::uint32_t* colour, const float* depth, const RasterScratch& scratch,
                const WaterScene& scene, ImageSize size, const PixelRect& part,
                std::uint32_t* straight, float* sums) {
    const Camera& camera = scene.camera;
    const float h = static_cast<float>(size.height);
    const bool level_right = camera.right[1] == 0.0f;
    const std::size_t from = static_cast<std::size_t>(part.first_col);
    const int count = part.last_col - part.first_col + 1;
    const std::size_t cols = static_cast<std::size_t>(count);
    for (int row = part.first_row; row <= part.last_row; ++row) {
        const float ky = (1.0f - (static_cast<float>(row) + 0.5f) / h * 2.0f) / kFocal;
        const Vec3f row_dir = camera.forward + camera.up * ky;
        const std::size_t line =
            static_cast<std::size_t>(row) * static_cast<std::size_t>(size.width) + from;
        // The camera's right is level, so the ray's height, and with it the sky, is the same
        // along a row.
        if (level_right && row_dir[1] >= -0.0001f) {
            for (std::size_t at = line; at < line + cols; ++at) {
                if (depth[at] == kInfinity) colour[at] = 0u;
            }
            continue;
        }
        const ReflectionSums seen = sample_reflection(scratch, size, part, row, sums);
        water_row(straight, scene, row_dir, scratch.ray_offsets.data() + from, seen, count);
        seen.clear();
        // Neighbouring pixels of the sea mostly share their straight colour: the last one's
        // premultiplied colour is kept for the next.
        std::uint32_t last_straight = 0u;
        std::uint32_t last_premultiplied = 0u;
        for (std::size_t k = 0; k < cols; ++k) {
            const std::size_t at = line + k;
            if (depth[at] != kInfinity) continue;
            if (straight[k] != last_straight) {
                const Colour c = unpacked(straight[k]);
                last_straight = straight[k];
                last_premultiplied =
                    c.a == 0 ? 0u : packed(premultiply_in_linear_light(c.r, c.g, c.b, c.a));
            }
            colour[at] = last_premultiplied;
        }
    }
}

// The first row whose view ray can come down to the water; the rows above it are sky, where the
// reflection is never looked at. The ray turns down row by row, as the camera's up never points
// below the horizon.
int first_water_row(const Camera& camera, ImageSize size) {
    if (camera.right[1] != 0.0f) return 0;
    const float h = static_cast<float>(size.height);
    for (int row = 0; row < size.height; ++row) {
        const float ky = (1.0f - (static_cast<float>(row) + 0.5f) / h * 2.0f) / kFocal;
        const Vec3f row_dir = camera.forward + camera.up * ky;
        if (!(row_dir[1] >= -0.0001f)) return row;
    }
    return size.height;
}

// Everything one render's pieces of work share.
struct RenderPlan {
    const ShipArmor& mesh;
    const Camera& camera;
    const ArmorViewOptions& options;
    ImageSize size;
    Projector projector;
    const std::vector<bool>& hidden;
    bool any_hidden;
    bool above_water;
    int water_from;       // the first row that is not sky
    int reflection_from;  // the first row of the reflection that water pixels sample
    WaterScene scene;
    ImpactLimits limits;  // of the selected shell, for the penetration view
    ArmorImage& image;
    RasterScratch& scratch;
};

// The ceiling of x, for −1 < x within the range of an int: truncation rounds toward zero, so
// it is the floor from 0 on and the ceiling above −1, and one more makes it the ceiling where x
// is not whole. A fraction of the cost of std::ceil.
[[maybe_unused]] int ceiling_above_minus_one(float x) {
    const int whole = static_cast<int>(x);
    return whole + (static_cast<float>(whole) < x ? 1 : 0);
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

// A triangle's corners on the reflection, which has half the image's width and height: halving
// is exact, so every strip finds the same corners.
std::array<ScreenVertex, 3> halved(const std::array<ScreenVertex, 3>& v) {
    std::array<ScreenVertex, 3> out = v;
    for (ScreenVertex& p : out) {
        p.x *= 0.5f;
        p.y *= 0.5f;
    }
    return out;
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

#if defined(__SSE2__)
// One value of each of a triangle's three corners, for four triangles side by side.
struct CornerLanes {
    __m128 corner[3];

    __m128& operator[](std::size_t k) { return corner[k]; }
    const __m128& operator[](std::size_t k) const { return corner[k]; }
};

// std::min and std::max of two lanes, each as the standard one picks where a lane has no number.
__m128 lane_min(__m128 a, __m128 b) {
    return _mm_min_ps(b, a);  // b < a ? b : a
}
__m128 lane_max(__m128 a, __m128 b) {
    return _mm_max_ps(b, a);  // a < b ? b : a
}
__m128 min_of(const CornerLanes& v) {
    return lane_min(lane_min(v[0], v[1]), v[2]);
}
__m128 max_of(const CornerLanes& v) {
    return lane_max(lane_max(v[0], v[1]), v[2]);
}

// ceiling_above_minus_one a lane.
__m128i lane_ceiling_above_minus_one(__m128 x) {
    const __m128i whole = _mm_cvttps_epi32(x);
    const __m128i below = _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(whole), x));
    return _mm_sub_epi32(whole, below);  // a true lane is −1
}

struct FourScreen {
    CornerLanes x;
    CornerLanes y;
    CornerLanes z;
    int in_front;  // a bit a lane
};

template <bool Mirrored>
FourScreen project_four(const Projector& p, const CornerLanes& x, const CornerLanes& y,
                        const CornerLanes& z) {
    FourScreen s{};
    __m128 front = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (std::size_t k = 0; k < 3; ++k) {
        __m128 height = y[k];
        if constexpr (Mirrored) height = _mm_xor_ps(height, _mm_set1_ps(-0.0f));
        const LanePoints points = project_lanes(p, x[k], height, z[k]);
        front = _mm_and_ps(front, _mm_cmpgt_ps(points.depth, p.near));
        s.x[k] = points.x;
        s.y[k] = points.y;
        s.z[k] = points.depth;
    }
    s.in_front = _mm_movemask_ps(front);
    return s;
}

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

bool overlaps(const TriangleBox& box, const PixelRect& part) {
    return box.last_col >= part.first_col && box.first_col <= part.last_col &&
           box.last_row >= part.first_row && box.first_row <= part.last_row;
}

// Cuts the image into at most `count` strips across the chosen axis, each with about the same
// work: a triangle's setup where its box starts, a little per line it crosses, and the clearing
// and water per pixel. A triangle that crosses a cut is filled once on each side, so the strips
// run across the triangles' shorter side on screen unless the split says otherwise.
void cut_into_strips(RasterScratch& scratch, ImageSize size, const RenderSplit& split) {
    // The boxes' summed heights and widths: the count of boxes over each line, summed over the
    // lines. Whole numbers, which a double adds exactly.
    auto crossed_lines = [](const std::vector<std::int32_t>& crossings) {
        double total = 0;
        std::int32_t crossing = 0;
        for (const std::int32_t change : crossings) {
            crossing += change;
            total += crossing;
        }
        return total;
    };
    double heights = 0;
    double widths = 0;
    for (const TriangleStretch& stretch : scratch.stretches) {
        heights += crossed_lines(stretch.row_crossings);
        widths += crossed_lines(stretch.col_crossings);
    }
    bool rows = split.axis == StripAxis::Rows;
    if (split.axis == StripAxis::Either)
        rows =
            heights * static_cast<double>(size.width) <= widths * static_cast<double>(size.height);
    const int lines = rows ? size.height : size.width;
    const double per_pixel = rows ? size.width : size.height;
    std::vector<double> weight(static_cast<std::size_t>(lines), per_pixel);
    for (const TriangleStretch& stretch : scratch.stretches) {
        const auto& starts = rows ? stretch.row_starts : stretch.col_starts;
        const auto& crossings = rows ? stretch.row_crossings : stretch.col_crossings;
        std::int32_t crossing = 0;
        for (std::size_t line = 0; line < weight.size(); ++line) {
            crossing += crossings[line];
            weight[line] += 40.0 * starts[line] + 4.0 * crossing;
        }
    }
    double total = 0;
    for (double w : weight)
        total += w;
    const int count = std::clamp(split.strips, 1, lines);
    scratch.strips.clear();
    double done = 0;
    int begin = 0;
    for (int line = 0; line < lines; ++line) {
        done += weight[static_cast<std::size_t>(line)];
        const bool cut = line + 1 == lines ||
                         (done >= total * static_cast<double>(scratch.strips.size() + 1) / count &&
                          static_cast<int>(scratch.strips.size()) + 1 < count);
        if (!cut) continue;
        scratch.strips.push_back(rows ? PixelRect{0, begin, size.width - 1, line}
                                      : PixelRect{begin, 0, line, size.height - 1});
        begin = line + 1;
    }
    scratch.strips_of_rows = rows;
    scratch.strip_of_line.resize(static_cast<std::size_t>(lines));
    for (std::size_t s = 0; s < scratch.strips.size(); ++s) {
        const PixelRect& strip = scratch.strips[s];
        const int first = rows ? strip.first_row : strip.first_col;
        const int last = rows ? strip.last_row : strip.last_col;
        for (int line = first; line <= last; ++line)
            scratch.strip_of_line[static_cast<std::size_t>(line)] = static_cast<std::int32_t>(s);
    }
}

// Lists the places in `kept` by the strips their boxes reach, keeping the mesh's order within
// each strip: a count per strip, then each place written into the list of every strip it
// reaches. A line k of the reflection (`scale` 2) belongs to the strip of the image's line 2k.
void sort_into_strips(const RasterScratch& scratch, const std::vector<PreparedTriangle>& kept,
                      int scale, StripBins& bins) {
    const std::size_t strips = scratch.strips.size();
    const bool rows = scratch.strips_of_rows;
    const std::vector<std::int32_t>& strip_of = scratch.strip_of_line;
    auto first_strip = [&](const TriangleBox& box) {
        return strip_of[static_cast<std::size_t>((rows ? box.first_row : box.first_col) * scale)];
    };
    auto last_strip = [&](const TriangleBox& box) {
        return strip_of[static_cast<std::size_t>((rows ? box.last_row : box.last_col) * scale)];
    };
    bins.offsets.assign(strips + 1, 0);
    for (const PreparedTriangle& t : kept) {
        const std::int32_t last = last_strip(t.box);
        for (std::int32_t s = first_strip(t.box); s <= last; ++s)
            ++bins.offsets[static_cast<std::size_t>(s) + 1];
    }
    for (std::size_t s = 0; s < strips; ++s)
        bins.offsets[s + 1] += bins.offsets[s];
    bins.places.resize(bins.offsets[strips]);
    bins.cursor.assign(bins.offsets.begin(), bins.offsets.end() - 1);
    for (std::size_t place = 0; place < kept.size(); ++place) {
        const TriangleBox& box = kept[place].box;
        const std::int32_t last = last_strip(box);
        for (std::int32_t s = first_strip(box); s <= last; ++s)
            bins.places[bins.cursor[static_cast<std::size_t>(s)]++] =
                static_cast<std::uint32_t>(place);
    }
}

void sort_stretch_into_strips(RasterScratch& scratch, std::size_t index) {
    TriangleStretch& stretch = scratch.stretches[index];
    sort_into_strips(scratch, stretch.direct, 1, stretch.direct_bins);
    sort_into_strips(scratch, stretch.mirrored, 2, stretch.mirrored_bins);
}

// The places of the triangles of `bins` that reach strip `strip`.
std::span<const std::uint32_t> in_strip(const StripBins& bins, std::size_t strip) {
    return std::span<const std::uint32_t>(bins.places)
        .subspan(bins.offsets[strip], bins.offsets[strip + 1] - bins.offsets[strip]);
}

// Which tiles of 8 × 8 pixels of a part of the reflection some water pixel samples (a pixel the
// ship left open at or below the first water row), counted from the part's top-left corner.
constexpr int kTile = 8;

struct OpenTiles {
    const std::vector<std::uint8_t>& open;
    int across;

    // Whether the box, within `part`, reaches an open tile.
    bool any_within(const TriangleBox& box, const PixelRect& part) const {
        const int first_col =
            (std::max<int>(box.first_col, part.first_col) - part.first_col) / kTile;
        const int last_col = (std::min<int>(box.last_col, part.last_col) - part.first_col) / kTile;
        const int first_row =
            (std::max<int>(box.first_row, part.first_row) - part.first_row) / kTile;
        const int last_row = (std::min<int>(box.last_row, part.last_row) - part.first_row) / kTile;
        for (int row = first_row; row <= last_row; ++row) {
            for (int col = first_col; col <= last_col; ++col) {
                if (open[static_cast<std::size_t>(row * across + col)] != 0) return true;
            }
        }
        return false;
    }
};

// The open tiles of `part` of the reflection. The image's pixel i samples the reflection's
// pixels (i − 1) / 2 and (i + 1) / 2 along each axis (see taps_of), so the image's lines 2k − 1
// to 2k + 2 are the ones that sample line k.
OpenTiles find_open_tiles(const RenderPlan& plan, std::vector<std::uint8_t>& open,
                          const PixelRect& part) {
    const int width = plan.size.width;
    const int across = (part.last_col - part.first_col + kTile) / kTile;
    const int down = (part.last_row - part.first_row + kTile) / kTile;
    open.assign(static_cast<std::size_t>(across * down), 0);
    const int first_row = std::max(plan.water_from, 2 * part.first_row - 1);
    const int last_row = std::min(plan.size.height - 1, 2 * part.last_row + 2);
    for (int row = first_row; row <= last_row; ++row) {
        const float* line =
            &plan.scratch.depth[static_cast<std::size_t>(row) * static_cast<std::size_t>(width)];
        const int above = (std::max(row == 0 ? 0 : (row - 1) / 2, part.first_row) - part.first_row);
        const int below = (std::min((row + 1) / 2, part.last_row) - part.first_row);
        std::uint8_t* upper = &open[static_cast<std::size_t>(above / kTile * across)];
        std::uint8_t* lower = &open[static_cast<std::size_t>(below / kTile * across)];
        for (int tile = 0; tile < across; ++tile) {
            if (upper[tile] != 0 && lower[tile] != 0) continue;
            const int start = part.first_col + tile * kTile;
            const int end = std::min(start + kTile - 1, part.last_col);
            const int from = std::max(0, 2 * start - 1);
            const int to = std::min(width - 1, 2 * end + 2);
            for (int col = from; col <= to; ++col) {
                if (line[col] != kInfinity) continue;
                upper[tile] = 1;
                lower[tile] = 1;
                break;
            }
        }
    }
    return OpenTiles{open, across};
}

PixelRect intersection(const PixelRect& part, const TriangleBox& box) {
    return PixelRect{
        std::max<int>(part.first_col, box.first_col), std::max<int>(part.first_row, box.first_row),
        std::min<int>(part.last_col, box.last_col), std::min<int>(part.last_row, box.last_row)};
}

// A box whose centres make at most this many groups of four along its longer side, counted over
// its lines, is filled by testing every centre.
constexpr int kSmallGroups = 6;

// Fills a mirrored triangle into the reflection, within `clip` (inside the triangle's box of
// centres, `box`). Most mirrored triangles hold a few centres of the reflection, if any: a small
// box is filled by testing each centre, four at a time along its longer side, with the edge and
// depth tests of the shared fill but without its walk's set-up; a larger one by the shared fill.
// The choice is the triangle's own, so every strip fills it alike.
void fill_reflection(RasterScratch& scratch, ImageSize small, const PixelRect& clip,
                     const TriangleBox& box, const std::array<ScreenVertex, 3>& v,
                     const std::array<float, 3>& heights, std::uint32_t colour_value) {
    const int box_cols = box.last_col - box.first_col + 1;
    const int box_rows = box.last_row - box.first_row + 1;
    const bool across = box_cols >= box_rows;  // four columns at a time, else four rows
    const int groups = across ? (box_cols + 3) / 4 * box_rows : (box_rows + 3) / 4 * box_cols;
    if (groups > kSmallGroups) {
        raster_triangle_within(scratch.reflection_colour, scratch.reflection_depth, small.width,
                               small.height, clip, v, heights, colour_value);
        return;
    }
    const auto& [x0, y0, z0] = v[0];
    const auto& [x1, y1, z1] = v[1];
    const auto& [x2, y2, z2] = v[2];
    const float area = (y2 - y0) * (x1 - x0) - (x2 - x0) * (y1 - y0);
    if (!(std::abs(area) >= 1e-6f)) return;
    const float inverse_area = 1.0f / area;
    const bool any_below = std::min({heights[0], heights[1], heights[2]}) < 0.0f;
    const std::size_t stride = static_cast<std::size_t>(small.width);
    // A centre inside the triangle, with its edge values: the depth test and the colour.
    auto put = [&](int row, int col, float w0, float w1, float w2) {
        const std::size_t at =
            static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(col);
        const float z = (z0 * w0 + z1 * w1 + z2 * w2) * inverse_area;
        if (!(scratch.reflection_depth[at] > z)) return;
        scratch.reflection_depth[at] = z;
        std::uint32_t shade = colour_value;
        if (any_below) {
            const float h = (heights[0] * w0 + heights[1] * w1 + heights[2] * w2) * inverse_area;
            if (h < 0.0f) shade = underwater_colour(unpacked(colour_value), h);
        }
        scratch.reflection_colour[at] = shade;
    };
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 steps = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const int lines_first = across ? clip.first_row : clip.first_col;
    const int lines_last = across ? clip.last_row : clip.last_col;
    const int along_first = across ? clip.first_col : clip.first_row;
    const int along_last = across ? clip.last_col : clip.last_row;
    auto edge = [](__m128 px, __m128 py, float ax, float ay, float bx, float by) {
        return _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(py, _mm_set1_ps(ay)), _mm_set1_ps(bx - ax)),
                          _mm_mul_ps(_mm_sub_ps(px, _mm_set1_ps(ax)), _mm_set1_ps(by - ay)));
    };
    for (int line = lines_first; line <= lines_last; ++line) {
        const __m128 fixed = _mm_add_ps(_mm_set1_ps(static_cast<float>(line)), half);
        for (int start = along_first; start <= along_last; start += 4) {
            const __m128 moving =
                _mm_add_ps(_mm_add_ps(_mm_set1_ps(static_cast<float>(start)), steps), half);
            const __m128 px = across ? moving : fixed;
            const __m128 py = across ? fixed : moving;
            const __m128 w0 = edge(px, py, x1, y1, x2, y2);
            const __m128 w1 = edge(px, py, x2, y2, x0, y0);
            const __m128 w2 = edge(px, py, x0, y0, x1, y1);
            const __m128 all_up = _mm_and_ps(
                _mm_and_ps(_mm_cmpge_ps(w0, zero), _mm_cmpge_ps(w1, zero)), _mm_cmpge_ps(w2, zero));
            const __m128 all_down = _mm_and_ps(
                _mm_and_ps(_mm_cmple_ps(w0, zero), _mm_cmple_ps(w1, zero)), _mm_cmple_ps(w2, zero));
            const __m128 within =
                _mm_cmple_ps(steps, _mm_set1_ps(static_cast<float>(along_last - start)));
            int inside = _mm_movemask_ps(_mm_and_ps(_mm_or_ps(all_up, all_down), within));
            if (inside == 0) continue;
            alignas(16) float e0[4];
            alignas(16) float e1[4];
            alignas(16) float e2[4];
            _mm_store_ps(e0, w0);
            _mm_store_ps(e1, w1);
            _mm_store_ps(e2, w2);
            for (; inside != 0; inside &= inside - 1) {
                const int lane = std::countr_zero(static_cast<unsigned>(inside));
                const std::size_t k = static_cast<std::size_t>(lane);
                if (across)
                    put(line, start + lane, e0[k], e1[k], e2[k]);
                else
                    put(start + lane, line, e0[k], e1[k], e2[k]);
            }
        }
    }
#else
    for (int row = clip.first_row; row <= clip.last_row; ++row) {
        const float py = static_cast<float>(row) + 0.5f;
        for (int col = clip.first_col; col <= clip.last_col; ++col) {
            const float px = static_cast<float>(col) + 0.5f;
            const float w0 = (py - y1) * (x2 - x1) - (px - x1) * (y2 - y1);
            const float w1 = (py - y2) * (x0 - x2) - (px - x2) * (y0 - y2);
            const float w2 = (py - y0) * (x1 - x0) - (px - x0) * (y1 - y0);
            if ((w0 >= 0 && w1 >= 0 && w2 >= 0) || (w0 <= 0 && w1 <= 0 && w2 <= 0))
                put(row, col, w0, w1, w2);
        }
    }
#endif
}

// Makes the reflection's pixels of `part` ready for its triangles: the rows that water pixels
// sample get no depth yet, the rows above them no colour. Returns the sampled rows of `part`.
PixelRect clear_reflection(const RenderPlan& plan, const PixelRect& part) {
    RasterScratch& scratch = plan.scratch;
    const ImageSize small = reflection_size(plan.size);
    const std::size_t stride = static_cast<std::size_t>(small.width);
    const std::size_t cols = static_cast<std::size_t>(part.last_col - part.first_col + 1);
    PixelRect seen = part;
    seen.first_row = std::max(part.first_row, plan.reflection_from);
    for (int row = part.first_row; row <= part.last_row; ++row) {
        const std::size_t begin =
            static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(part.first_col);
        if (row < seen.first_row)
            std::fill_n(scratch.reflection_colour.begin() + static_cast<std::ptrdiff_t>(begin),
                        cols, 0u);
        else
            std::fill_n(scratch.reflection_depth.begin() + static_cast<std::ptrdiff_t>(begin), cols,
                        kInfinity);
    }
    return seen;
}

// Keeps each reflection pixel of `seen` only where the reflection lies beyond the water surface
// seen through its centre, zero elsewhere; once its triangles are filled.
void resolve_reflection(const RenderPlan& plan, const PixelRect& seen) {
    RasterScratch& scratch = plan.scratch;
    const std::size_t stride = static_cast<std::size_t>(reflection_size(plan.size).width);
    // The view depth of the water point under a centre is −eye.y · (dir · forward) / dir.y for
    // the view ray dir through it; the reflection shows where it lies at least 0.98 of that deep.
    const Camera& camera = plan.camera;
    const float w = static_cast<float>(plan.size.width);
    const float h = static_cast<float>(plan.size.height);
    for (int row = seen.first_row; row <= seen.last_row; ++row) {
        const float ky = (1.0f - (2.0f * static_cast<float>(row) + 1.0f) / h * 2.0f) / kFocal;
        const float rise = camera.forward[1] + camera.up[1] * ky;
        const float along =
            dot(camera.forward, camera.forward) + ky * dot(camera.up, camera.forward);
        const std::size_t line = static_cast<std::size_t>(row) * stride;
        for (int col = seen.first_col; col <= seen.last_col; ++col) {
            const std::size_t at = line + static_cast<std::size_t>(col);
            const float depth = scratch.reflection_depth[at];
            if (depth == kInfinity) {
                scratch.reflection_colour[at] = 0u;
                continue;
            }
            const float kx = ((2.0f * static_cast<float>(col) + 1.0f) / w * 2.0f - 1.0f) *
                             camera.aspect / kFocal;
            const float down = rise + camera.right[1] * kx;
            const float ahead = along + kx * dot(camera.right, camera.forward);
            const bool shows = down < -0.0001f && depth >= 0.98f * -camera.eye[1] * ahead / down;
            if (!shows) scratch.reflection_colour[at] = 0u;
        }
    }
}

// Clears one strip and fills its own triangles into it; writes nothing outside it.
void draw_strip(const RenderPlan& plan, std::size_t index) {
    RasterScratch& scratch = plan.scratch;
    const PixelRect part = scratch.strips[index];
    const int width = plan.size.width;
    const int height = plan.size.height;
    std::vector<std::uint32_t>& pixels = plan.image.pixels;
    // Colours are not cleared where the water pass follows: it writes every pixel the ship
    // left empty.
    for (int row = part.first_row; row <= part.last_row; ++row) {
        const std::size_t begin = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(part.first_col);
        const std::size_t end =
            begin + static_cast<std::size_t>(part.last_col - part.first_col + 1);
        std::fill(scratch.depth.begin() + begin, scratch.depth.begin() + end, kInfinity);
        if (!plan.above_water) std::fill(pixels.begin() + begin, pixels.begin() + end, 0u);
    }

    const std::vector<Tri>& tris = plan.mesh.tris;
    for (const TriangleStretch& stretch : scratch.stretches) {
        for (const std::uint32_t place : in_strip(stretch.direct_bins, index)) {
            const PreparedTriangle& t = stretch.direct[place];
            // Kept only with corners that exist and project in front of the eye.
            const std::array<Vec3f, 3> v = *corners(plan.mesh, tris[t.triangle]);
            std::array<ScreenVertex, 3> screen;
            screen_corners(plan.projector, v, screen);
            raster_triangle_within(pixels, scratch.depth, width, height, part, screen,
                                   heights_of(v), t.colour);
        }
    }
}

// A strip's share of the reflection: the reflection's lines k whose image line 2k lies in the
// strip, cleared, filled with the strip's mirrored triangles in the mesh's order and resolved.
// Once the strips holding the image lines its open tiles are found on are drawn, as the water
// there decides what is sampled: a mirrored triangle whose box reaches no sampled tile is not
// filled, since what it would draw is never seen.
void reflect_strip(const RenderPlan& plan, std::size_t index) {
    RasterScratch& scratch = plan.scratch;
    const PixelRect strip = scratch.strips[index];
    const PixelRect part{(strip.first_col + 1) / 2, (strip.first_row + 1) / 2, strip.last_col / 2,
                         strip.last_row / 2};
    if (part.first_col > part.last_col || part.first_row > part.last_row) return;
    const PixelRect seen = clear_reflection(plan, part);
    if (seen.first_row > seen.last_row) return;
    const OpenTiles tiles = find_open_tiles(plan, scratch.open_tiles[index], seen);
    const ImageSize small = reflection_size(plan.size);
    const std::vector<Tri>& tris = plan.mesh.tris;
    for (const TriangleStretch& stretch : scratch.stretches) {
        for (const std::uint32_t place : in_strip(stretch.mirrored_bins, index)) {
            const PreparedTriangle& t = stretch.mirrored[place];
            if (!overlaps(t.box, seen) || !tiles.any_within(t.box, seen)) continue;
            // Kept only with corners that exist and project in front of the eye.
            const std::array<Vec3f, 3> v = *corners(plan.mesh, tris[t.triangle]);
            std::array<ScreenVertex, 3> screen;
            mirrored_screen_corners(plan.projector, v, screen);
            fill_reflection(scratch, small, intersection(seen, t.box), t.box, halved(screen),
                            mirrored_heights_of(v), t.colour);
        }
    }
    resolve_reflection(plan, seen);
}

// Waters one strip, once the reflection it samples is drawn.
void water_strip(const RenderPlan& plan, std::size_t index) {
    RasterScratch& scratch = plan.scratch;
    const std::size_t width = static_cast<std::size_t>(plan.size.width);
    fill_water(plan.image.pixels.data(), scratch.depth.data(), scratch, plan.scene, plan.size,
               scratch.strips[index], &scratch.water_rows[index * width],
               &scratch.reflection_rows[index * 4 * width]);
}

// The strips whose work one strip's reflection and water read, as ranges of strips: the
// strips are cut across one axis in order, so the lines a piece reads lie in a run of them.
struct StripNeeds {
    std::size_t drawn_first;  // the depth the reflection's open tiles are found from
    std::size_t drawn_last;
    std::size_t reflected_first;  // the reflection the water samples
    std::size_t reflected_last;
};

std::vector<StripNeeds> strip_needs(const RasterScratch& scratch, ImageSize size) {
    const bool rows = scratch.strips_of_rows;
    const int lines = rows ? size.height : size.width;
    const int small_lines = rows ? reflection_size(size).height : reflection_size(size).width;
    auto strip_of = [&](int line) {
        return static_cast<std::size_t>(
            scratch.strip_of_line[static_cast<std::size_t>(std::clamp(line, 0, lines - 1))]);
    };
    std::vector<StripNeeds> needs;
    needs.reserve(scratch.strips.size());
    for (const PixelRect& strip : scratch.strips) {
        const int first = rows ? strip.first_row : strip.first_col;
        const int last = rows ? strip.last_row : strip.last_col;
        // A strip's reflection holds the reflection's lines k with 2k in the strip, and finds
        // their open tiles on the image's lines 2k − 1 to 2k + 2 (see find_open_tiles). Its
        // water samples the reflection's lines (i − 1) / 2 to (i + 1) / 2 of its lines i (see
        // taps_of), each held by the strip holding the image's line 2k.
        const int first_sampled = taps_of(first, small_lines).before;
        const int last_sampled = taps_of(last, small_lines).after;
        needs.push_back({strip_of(first - 1), strip_of(last + 2), strip_of(2 * first_sampled),
                         strip_of(2 * last_sampled)});
    }
    return needs;
}

// Marks a piece of work finished when it ends, however it ends, and wakes whoever waits on it:
// no piece waits forever on a failed one, whose failure is thrown once all are done.
struct FinishedOnExit {
    explicit FinishedOnExit(std::atomic<int>& piece) : flag(piece) {}
    FinishedOnExit(const FinishedOnExit&) = delete;
    FinishedOnExit& operator=(const FinishedOnExit&) = delete;
    ~FinishedOnExit() {
        flag.store(1, std::memory_order_release);
        flag.notify_all();
    }

    std::atomic<int>& flag;
};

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

// Pieces of work that the calling thread and its helpers take in order from one counter; the
// caller returns once every piece is done. A helper that comes late finds the counter past the
// end and touches nothing else, so it may outlive the call.
struct SharedWork {
    std::function<void(std::size_t)> run;
    std::size_t total = 0;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;  // under the mutex, as is the failure
    std::exception_ptr failure;
};

void take_pieces(SharedWork& work) {
    for (;;) {
        const std::size_t piece = work.next.fetch_add(1);
        if (piece >= work.total) return;
        std::exception_ptr failure;
        try {
            work.run(piece);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(work.mutex);
        if (failure && !work.failure) work.failure = failure;
        if (++work.done == work.total) work.finished.notify_all();
    }
}

// Runs `run` for pieces 0 … total − 1 on this thread and up to `helpers` background workers; a
// failure in any piece is thrown here once all are done.
void share_work(std::function<void(std::size_t)> run, std::size_t total, unsigned helpers) {
    auto work = std::make_shared<SharedWork>();
    work->run = std::move(run);
    work->total = total;
    if (helpers > 0 && total > 1) {
        // A worker busy elsewhere, or a pool without workers, leaves its share to this thread.
        const std::shared_ptr<WorkerPool> pool = bg_worker_pool();
        const std::size_t asked = std::min<std::size_t>(helpers, total - 1);
        for (std::size_t i = 0; i < asked; ++i)
            (void)pool->send([work] { take_pieces(*work); });
    }
    take_pieces(*work);
    std::unique_lock lock(work->mutex);
    work->finished.wait(lock, [&] { return work->done == work->total; });
    if (work->failure) std::rethrow_exception(work->failure);
}

// Holds `pixels` values. Every pixel is written again, so a buffer that has to grow lets its old
// storage go first instead of copying it over: the old and the new side by side would add the
// old size to the peak.
template <typename T>
void size_for_pixels(std::vector<T>& buffer, std::size_t pixels) {
    if (buffer.capacity() < pixels) std::vector<T>().swap(buffer);
    buffer.resize(pixels);
}

// The processors this process may run on.
unsigned usable_processors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

}  // namespace

RenderSplit shared_render_split() {
    static const RenderSplit split = [] {
        // The calling thread and as many workers as the pool has and the processors can run.
        const unsigned processors = std::max(usable_processors(), 1u);
        const unsigned workers = bg_worker_thread_count(std::thread::hardware_concurrency());
        const unsigned helpers = std::min(processors - 1, workers);
        return RenderSplit{helpers, helpers == 0 ? 1 : 2 * static_cast<int>(helpers + 1),
                           StripAxis::Either};
    }();
    return split;
}

void render_armor_image(const ShipArmor& mesh, const MeshFrame& frame, const Camera& camera,
                        const ArmorViewOptions& options, ImageSize size, ArmorImage& image,
                        RasterScratch& scratch, const RenderSplit& split) {
    const std::size_t width = static_cast<std::size_t>(size.width);
    const std::size_t pixels = width * static_cast<std::size_t>(size.height);
    const bool above_water = camera.eye[1] > 0.0f;
    const std::size_t stretches = (mesh.tris.size() + kStretchTriangles - 1) / kStretchTriangles;

    // Every buffer is sized here, before the threads share it; each strip clears its own pixels.
    image.width = size.width;
    image.height = size.height;
    size_for_pixels(image.pixels, pixels);
    size_for_pixels(scratch.depth, pixels);
    if (above_water) {
        const ImageSize small = reflection_size(size);
        const std::size_t reflected =
            static_cast<std::size_t>(small.width) * static_cast<std::size_t>(small.height);
        size_for_pixels(scratch.reflection_colour, reflected);
        size_for_pixels(scratch.reflection_depth, reflected);
    }
    scratch.stretches.resize(stretches);
    // The horizontal ray offset of each column, the same on every row.
    scratch.ray_offsets.resize(width);
    for (std::size_t col = 0; col < width; ++col)
        scratch.ray_offsets[col] =
            ((static_cast<float>(col) + 0.5f) / static_cast<float>(size.width) * 2.0f - 1.0f) *
            camera.aspect / kFocal;

    const std::vector<bool> hidden = hidden_zone_mask(mesh, options.hidden_zones);
    const int water_from = first_water_row(camera, size);
    const RenderPlan plan{mesh, camera, options, size, projector_of(camera, size), hidden,
                          std::find(hidden.begin(), hidden.end(), true) != hidden.end(),
                          above_water, water_from,
                          // The first line of the reflection the first water row samples.
                          water_from >= size.height ? reflection_size(size).height
                                                    : taps_of(water_from, size.height).before,
                          WaterScene{camera, frame, std::max(1.18f * frame.half[0], 1.0f),
                                     std::max(1.18f * frame.half[2], 1.0f)},
                          impact_limits(options.shell), image, scratch};
    if (split.strips <= 1) {
        draw_whole(plan);
        return;
    }
    share_work([&plan](std::size_t piece) { set_up_stretch(plan, piece); }, stretches,
               split.helpers);
    cut_into_strips(scratch, size, split);
    share_work([&scratch](std::size_t piece) { sort_stretch_into_strips(scratch, piece); },
               stretches, split.helpers);
    scratch.water_rows.resize(scratch.strips.size() * width);
    scratch.reflection_rows.resize(scratch.strips.size() * 4 * width);
    scratch.open_tiles.resize(scratch.strips.size());
    const std::size_t strips = scratch.strips.size();
    if (!above_water) {
        share_work([&plan](std::size_t piece) { draw_strip(plan, piece); }, strips, split.helpers);
        return;
    }
    // Each strip's reflection and water go ahead as soon as the strips they read are done,
    // instead of after every strip's: a strip that is slow to draw holds up only its neighbours.
    // The pieces are taken in order, draws before reflections before waters, and a piece waits
    // only on pieces taken before it: a chain of waits ends at a piece that is running.
    const std::vector<StripNeeds> needs = strip_needs(scratch, size);
    std::vector<std::atomic<int>> finished(2 * strips);
    auto wait_for = [&finished](std::size_t first, std::size_t last) {
        for (std::size_t piece = first; piece <= last; ++piece)
            finished[piece].wait(0, std::memory_order_acquire);
    };
    share_work(
        [&](std::size_t piece) {
            const std::size_t strip = piece % strips;
            if (piece >= 2 * strips) {
                wait_for(strip, strip);  // its own depth
                wait_for(strips + needs[strip].reflected_first,
                         strips + needs[strip].reflected_last);
                water_strip(plan, strip);
                return;
            }
            const FinishedOnExit finish{finished[piece]};
            if (piece < strips) {
                draw_strip(plan, strip);
            } else {
                wait_for(needs[strip].drawn_first, needs[strip].drawn_last);
                reflect_strip(plan, strip);
            }
        },
        3 * strips, split.helpers);
}

ArmorImage render_armor_image(const ShipArmor& mesh, const MeshFrame& frame, const Camera& camera,
                              const ArmorViewOptions& options, ImageSize size,
                              const RenderSplit& split) {
    ArmorImage image;
    RasterScratch scratch;
    render_armor_image(mesh, frame, camera, options, size, image, scratch, split);
    return image;
}

std::span<const std::uint8_t> image_byte_view(const ArmorImage& image,
                                              std::vector<std::uint8_t>& spare) {
    if constexpr (std::endian::native == std::endian::little) {
        return {reinterpret_cast<const std::uint8_t*>(image.pixels.data()),
                image.pixels.size() * 4};
    } else {
        spare = image_bytes(image);
        return spare;
    }
}

std::vector<std::uint8_t> image_bytes(const ArmorImage& image) {
    std::vector<std::uint8_t> out(image.pixels.size() * 4);
    if constexpr (std::endian::native == std::endian::little) {
        // The packed words already lie in memory as red, green, blue, alpha.
        if (!out.empty()) std::memcpy(out.data(), image.pixels.data(), out.size());
    } else {
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const std::uint32_t word = image.pixels[i];
            for (std::size_t k = 0; k < 4; ++k)
                out[i * 4 + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
    return out;
}

}  // namespace tidebell
