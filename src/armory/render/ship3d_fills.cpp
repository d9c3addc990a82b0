// The render's fills: the triangle fill every image and the reflection share, which walks a
// triangle's box line by line across its shorter side and tests each pixel's centre against the
// edges and the depth; the reflection's fill of the small mirrored triangles, which tests their
// few centres four at a time on the SSE path and one at a time on the scalar path beside it; and a
// strip's fill of its own triangles.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "armory/render/ship3d_plan.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tidebell {

using namespace ship3d_geometry;

void raster_triangle(std::span<std::uint32_t> colour, std::span<float> depth, int width, int height,
                     const std::array<ScreenVertex, 3>& vertices,
                     const std::array<float, 3>& heights, std::uint32_t colour_value) {
    raster_triangle_within(colour, depth, width, height, PixelRect{0, 0, width - 1, height - 1},
                           vertices, heights, colour_value);
}

void raster_triangle_within(std::span<std::uint32_t> colour, std::span<float> depth, int width,
                            int height, const PixelRect& clip,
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
    const float left = static_cast<float>(clip.first_col);
    const float right = static_cast<float>(clip.last_col);
    const float top = static_cast<float>(clip.first_row);
    const float bottom = static_cast<float>(clip.last_row);
    if (max_x < left || max_y < top || min_x > right || min_y > bottom) return;
    const int col_begin = static_cast<int>(std::max(min_x, left));
    const int col_end = static_cast<int>(std::min(max_x, right));
    const int row_begin = static_cast<int>(std::max(min_y, top));
    const int row_end = static_cast<int>(std::min(max_y, bottom));

    // Below the waterline the colour leans toward deep water, more so the deeper it lies.
    const Colour base = unpacked(colour_value);
    auto underwater = [&](float h) { return underwater_colour(base, h); };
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
    // The walk's direction is chosen on the box within the whole image, so that a part of the
    // image walks a triangle as the whole image does.
    const float whole_rows =
        std::min(max_y, static_cast<float>(height - 1)) - std::max(min_y, 0.0f);
    const float whole_cols = std::min(max_x, static_cast<float>(width - 1)) - std::max(min_x, 0.0f);
    const bool rows_outer = whole_rows <= whole_cols;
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

}  // namespace tidebell

namespace tidebell::ship3d_steps {

namespace {

// A box whose centres make at most this many groups of four along its longer side, counted over
// its lines, is filled by testing every centre.
constexpr int kSmallGroups = 6;

}  // namespace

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

}  // namespace tidebell::ship3d_steps
