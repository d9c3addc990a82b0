// The armour image: the mesh drawn through the orbit camera into a premultiplied RGBA image, with
// the water plane and the ship's reflection while the eye is above the waterline.
//
// A render works in steps, each shared between the calling thread and the background workers.
// First the triangles are projected and shaded, stretch by stretch of the mesh, keeping each
// one's colour and box; then the image is cut into strips of about equal work and each
// stretch's triangles are listed by the strips their boxes reach; then each strip clears its own
// pixels and fills its own triangles into them (projecting each again). Above the waterline two
// more steps follow: each strip draws its share of the reflection, at half the image's width and
// height, where the water shows around it; then each strip waters its pixels, sampling the
// reflection smoothly between its pixels. A strip writes only its own pixels and meets its
// triangles in the mesh's order, so the picture is the same however it is cut and however many
// threads draw it. Each step has its file: ship3d_setup.cpp, ship3d_strips.cpp (the cuts, the
// threads and this header's functions), ship3d_fills.cpp and ship3d_water.cpp, sharing the plan
// of ship3d_plan.hpp and the projection and lane helpers of ship3d_lanes.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "armory/render/ship3d_core.hpp"
#include "armory/render/ship_armor.hpp"

namespace tidebell {

// A premultiplied RGBA image, one packed word per pixel (red in the low byte), rows from the top.
struct ArmorImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// The pixels a triangle's fill may touch, within the image; last column and row included.
struct TriangleBox {
    std::int16_t first_col = 0;
    std::int16_t first_row = 0;
    std::int16_t last_col = 0;
    std::int16_t last_row = 0;
};

// One of the mesh's triangles made ready to fill: its index, shaded colour and box (for a
// mirrored one, the pixels of the reflection whose centres its box holds). The strips that fill
// it project its corners again: sixteen bytes a triangle instead of sixty, which the
// Armory holds for every triangle and its reflection while a ship loads, and a strip projects
// only the triangles its list names.
struct PreparedTriangle {
    std::uint32_t triangle = 0;
    std::uint32_t colour = 0;
    TriangleBox box;
};

// The places of a stretch's prepared triangles sorted by the strip of the image their box
// reaches, in the mesh's order within each strip; one that crosses a cut is listed in each strip
// it reaches. Strip s's lie from `offsets[s]` up to `offsets[s + 1]`.
struct StripBins {
    std::vector<std::uint32_t> places;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> cursor;  // where the next of each strip goes while sorting
};

// One stretch of the mesh's triangles made ready to fill, in the mesh's order: those drawn into
// the image and those mirrored into the reflection; the tallies that decide where the image
// is cut: per row and per column, how many boxes start there and the change in how many cross
// it; and, once the image is cut, the same triangles sorted by strip, so that a strip meets only
// its own.
// Threads set up neighbouring stretches at once, and each writes its stretch's list ends for
// every triangle: a cache line of its own each (64 bytes on the processors this runs on) keeps
// one thread's writes from evicting the line its neighbour is writing.
struct alignas(64) TriangleStretch {
    std::vector<PreparedTriangle> direct;
    std::vector<PreparedTriangle> mirrored;
    StripBins direct_bins;
    StripBins mirrored_bins;
    std::vector<std::int32_t> row_starts;
    std::vector<std::int32_t> row_crossings;
    std::vector<std::int32_t> col_starts;
    std::vector<std::int32_t> col_crossings;
};

// The depth buffer, the reflection's buffers and the prepared triangles of a render. A caller
// that renders often keeps one between renders, so that each render reuses memory instead of
// faulting in megabytes anew.
struct RasterScratch {
    std::vector<float> depth;
    // The reflection at half the image's width and height, rounded up: its depth and, once drawn,
    // its colour where it shows on the water (opaque) and nothing elsewhere (all zero).
    std::vector<std::uint32_t> reflection_colour;
    std::vector<float> reflection_depth;
    std::vector<TriangleStretch> stretches;
    std::vector<PixelRect> strips;            // the parts of the image drawn apart
    std::vector<std::int32_t> strip_of_line;  // per row or column across the cuts: its strip
    bool strips_of_rows = true;               // whether the cuts run between rows
    std::vector<float> ray_offsets;           // the view ray's sideways offset of each column
    std::vector<std::uint32_t> water_rows;    // one row of water colours per strip
    std::vector<float> reflection_rows;       // per strip, one row of sampled reflection sums
    std::vector<std::vector<std::uint8_t>> open_tiles;  // per strip: where the water shows
};

// Whether the image is cut into strips of rows or of columns.
enum class StripAxis : std::uint8_t {
    Either,  // across the triangles' shorter side on screen, so that fewer cross a cut
    Rows,
    Columns,
};

// How a render shares its work: up to `helpers` background workers besides the calling thread,
// and the image cut into at most `strips` strips of about equal work.
struct RenderSplit {
    unsigned helpers = 0;
    int strips = 1;
    StripAxis axis = StripAxis::Either;
};

// The split the armour view renders with: the calling thread and as many background workers as
// the processors this process may use can run, on twice as many strips.
RenderSplit shared_render_split();

// The mesh drawn through `camera` into `image`; above the waterline with the water plane and
// the ship's reflection.
void render_armor_image(const ShipArmor& mesh, const MeshFrame& frame, const Camera& camera,
                        const ArmorViewOptions& options, ImageSize size, ArmorImage& image,
                        RasterScratch& scratch, const RenderSplit& split = shared_render_split());
// The same with buffers of its own.
ArmorImage render_armor_image(const ShipArmor& mesh, const MeshFrame& frame, const Camera& camera,
                              const ArmorViewOptions& options, ImageSize size,
                              const RenderSplit& split = shared_render_split());

// The image's pixels as RGBA bytes.
std::vector<std::uint8_t> image_bytes(const ArmorImage& image);
// The same bytes without a copy where the packed words already lie in memory as red, green,
// blue, alpha (a little-endian machine); elsewhere written into `spare`. Valid while both live
// unchanged.
std::span<const std::uint8_t> image_byte_view(const ArmorImage& image,
                                              std::vector<std::uint8_t>& spare);

}  // namespace tidebell
