// What the steps of one armour render share: the plan every piece of work reads (mesh, camera,
// options, projection, water rows, buffers), the reflection's size and sampling taps, and each
// step's entry points. The steps, in the order a render runs them:
//   ship3d_setup.cpp   projects and shades the triangles, stretch by stretch (or, in one piece,
//                      fills each as soon as it is ready);
//   ship3d_strips.cpp  cuts the image into strips, sorts the triangles by strip and shares the
//                      pieces of work between the calling thread and the workers;
//   ship3d_fills.cpp   fills a strip's triangles, and the reflection's;
//   ship3d_water.cpp   draws a strip's share of the reflection and waters its pixels.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "armory/render/pen_rules.hpp"
#include "armory/render/ship3d_core.hpp"
#include "armory/render/ship3d_lanes.hpp"
#include "armory/render/ship3d_render.hpp"

namespace tidebell::ship3d_steps {

// Triangles projected and shaded as one piece of work.
inline constexpr std::size_t kStretchTriangles = 8192;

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

// The reflection is drawn at half the image's width and height, rounded up: its pixel (k, j)
// has its centre where the image's pixels 2k and 2k + 1 meet. Pixel i of the image samples the
// two nearest along each axis, held to the reflection's edge: the nearer weighs 3, the other 1.
inline ImageSize reflection_size(ImageSize size) {
    return ImageSize{(size.width + 1) / 2, (size.height + 1) / 2};
}

struct Taps {
    int before;  // the nearest reflection pixel at or before the image pixel's centre
    int after;
    int before_weight;  // in quarters
};

inline Taps taps_of(int line, int lines) {
    return Taps{line == 0 ? 0 : (line - 1) / 2, std::min((line + 1) / 2, lines - 1),
                (line & 1) != 0 ? 3 : 1};
}

// The places of the triangles of `bins` that reach strip `strip`.
inline std::span<const std::uint32_t> in_strip(const StripBins& bins, std::size_t strip) {
    return std::span<const std::uint32_t>(bins.places)
        .subspan(bins.offsets[strip], bins.offsets[strip + 1] - bins.offsets[strip]);
}

inline PixelRect intersection(const PixelRect& part, const TriangleBox& box) {
    return PixelRect{
        std::max<int>(part.first_col, box.first_col), std::max<int>(part.first_row, box.first_row),
        std::min<int>(part.last_col, box.last_col), std::min<int>(part.last_row, box.last_row)};
}

// ---- Set-up (ship3d_setup.cpp) ----

// Projects and shades stretch `index` of the mesh's triangles, in the mesh's order, keeping each
// one's colour and box and counting it in the stretch's tallies.
void set_up_stretch(const RenderPlan& plan, std::size_t index);
// The whole image on the calling thread, each triangle filled as soon as it is set up.
void draw_whole(const RenderPlan& plan);

// ---- Fills (ship3d_fills.cpp) ----

// Fills a mirrored triangle into the reflection, within `clip` (inside the triangle's box of
// centres, `box`).
void fill_reflection(RasterScratch& scratch, ImageSize small, const PixelRect& clip,
                     const TriangleBox& box, const std::array<ScreenVertex, 3>& v,
                     const std::array<float, 3>& heights, std::uint32_t colour_value);
// Clears strip `index` and fills its own triangles into it; writes nothing outside it.
void draw_strip(const RenderPlan& plan, std::size_t index);

// ---- Water and reflection (ship3d_water.cpp) ----

// The first row whose view ray can come down to the water.
int first_water_row(const Camera& camera, ImageSize size);
// Makes the reflection's pixels of `part` ready for its triangles; returns the rows of `part`
// that water pixels sample.
PixelRect clear_reflection(const RenderPlan& plan, const PixelRect& part);
// Keeps each reflection pixel of `seen` only where it shows on the water.
void resolve_reflection(const RenderPlan& plan, const PixelRect& seen);
// The sea under the sky over the pixels of `part`, the reflection mixed in; `straight` holds one
// row of the part and `sums` four.
void fill_water(std::uint32_t* colour, const float* depth, const RasterScratch& scratch,
                const WaterScene& scene, ImageSize size, const PixelRect& part,
                std::uint32_t* straight, float* sums);
// Strip `index`'s share of the reflection, once the strips it reads are drawn.
void reflect_strip(const RenderPlan& plan, std::size_t index);
// Waters strip `index`, once the reflection it samples is drawn.
void water_strip(const RenderPlan& plan, std::size_t index);

}  // namespace tidebell::ship3d_steps
