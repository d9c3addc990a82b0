// The render's water and reflection: the ship's reflection drawn at half the image's width and
// height and kept where it lies on the water, and the sea under the sky, translucent, darker and
// fading with distance, with a darker patch around the hull and the reflection sampled smoothly
// between its pixels. Each strip draws its share of both; the water's rows go four pixels at a
// time on the SSE path, beside the scalar pixel that gives the same bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "armory/render/ship3d_plan.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tidebell::ship3d_steps {

namespace {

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

bool overlaps(const TriangleBox& box, const PixelRect& part) {
    return box.last_col >= part.first_col && box.first_col <= part.last_col &&
           box.last_row >= part.first_row && box.first_row <= part.last_row;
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

}  // namespace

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

}  // namespace tidebell::ship3d_steps
