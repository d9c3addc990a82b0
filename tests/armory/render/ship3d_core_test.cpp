/*
 * Checks the software renderer of the armour view and what surrounds it: image size, orbit camera,
 * render key, triangle fill, colours, water, drawing in strips, and picking. The picking and
 * hidden-zone tests build flat plates, look at them straight on, and read back a pick or single
 * pixels; the water and strip tests use a generated ship. The fill is held against a plain edge
 * test of every pixel, and the water against its formula written out pixel by pixel, both by exact
 * equality. A faster path in the renderer may therefore change how a pixel is reached, but not its
 * value.
 */
#include "armory/render/ship3d_core.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "armory/render/ship3d_render.hpp"
#include "support/synthetic_armor.hpp"

namespace tidebell {
namespace {

// One entry for plates(). The zone is an index into the list made there: 0 is "Citadel", 1 is
// "Bow", and a larger number names nothing, which one test uses on purpose.
struct Plate {
    float z;  // the plate faces the +z eye at this depth
    float thickness;
    std::uint16_t zone = 0;
};

// Big triangles around the z axis, one per plate, with the box the extraction would give.
ShipArmor plates(const std::vector<Plate>& list) {
    ShipArmor mesh;
    mesh.index = "PTEST01";
    mesh.zones = {"Citadel", "Bow"};
    mesh.materials = {"Cit_Belt"};
    for (const Plate& p : list) {
        // Taken before the three corners are added, so it is the index of the first of them: the
        // second plate gets base 3 and uses vertices 3, 4 and 5. Plates share no vertices, and
        // triangle i is plate i of the list.
        const auto base = static_cast<std::uint32_t>(mesh.positions.size());
        mesh.positions.push_back({-5, -5, p.z});
        mesh.positions.push_back({5, -5, p.z});
        mesh.positions.push_back({0, 5, p.z});
        mesh.tris.push_back(Tri{base, base + 1, base + 2, p.zone, 0, p.thickness});
    }
    mesh.normals.assign(mesh.positions.size(), Vec3f{0, 0, 1});
    // The box is fixed and does not follow the plates. Its centre is the origin and its half
    // extents are 5, 5 and 1, so plates are expected at depths from -1 to 1.
    mesh.bbox_min = {-5, -5, -1};
    mesh.bbox_max = {5, 5, 1};
    return mesh;
}

// Straight down the -z axis from (0, 0, 10) at the box's centre.
Camera head_on(const ShipArmor& mesh) {
    // With yaw and pitch at zero the eye has height 0, exactly on the waterline, so no water gets
    // into these pictures.
    return orbit_camera(mesh_frame(mesh), Orbit{0.0f, 0.0f, 10.0f}, 100, 100);
}

// As large as the view head_on() is made for, so panel points and view pixels agree and the point
// (50, 50) looks along the axis through every plate.
constexpr PanelArea kPickPanel{0, 0, 100, 100};
constexpr std::array<float, 2> kCentre{50, 50};

// A packed pixel keeps its alpha in the top byte.
std::uint8_t alpha_of(std::uint32_t pixel) {
    return static_cast<std::uint8_t>(pixel >> 24);
}

TEST(Ship3dCore, ImageSizeRoundsScalesAndClamps) {
    struct Case {
        float width, height, ppp;
        bool dragged;
        int w, h;
    };
    // Each side is held to its own range, 16 to 1800 and 16 to 1100, so a very large panel loses
    // its proportions. While dragging, the sides shrink to 0.6: 1280 becomes 768 and 800 becomes
    // 480. The 640.25 case gives 1280.5 at scale 2, which rounds to 1281.
    const Case cases[] = {
        {8, 8, 1, false, 16, 16},
        {4000, 3000, 1, false, 1800, 1100},
        {1280, 800, 1, false, 1280, 800},
        {1280, 800, 1, true, 768, 480},
        {640.25f, 400.5f, 2, false, 1281, 801},  // halves round away from zero
        {0, -5, 1, false, 16, 16},
    };
    for (const Case& c : cases) {
        const ImageSize size = armor_image_size(c.width, c.height, c.ppp, c.dragged);
        EXPECT_EQ(size.width, c.w) << c.width;
        EXPECT_EQ(size.height, c.h) << c.height;
    }
}

TEST(Ship3dCore, CameraControlsStayInTheirBounds) {
    Orbit orbit{1.0f, 0.2f, 20.0f};
    // Two hundred steps run far past the limit, so what remains is the limit itself: 6 when the
    // last argument is 10, and 90 in the other direction.
    for (int i = 0; i < 200; ++i)
        zoom_orbit(orbit, 500.0f, 10.0f);
    EXPECT_FLOAT_EQ(orbit.distance, 6.0f);
    for (int i = 0; i < 200; ++i)
        zoom_orbit(orbit, -500.0f, 10.0f);
    EXPECT_FLOAT_EQ(orbit.distance, 90.0f);
    // A scroll that is not a number must leave the distance alone; once stored, it would spoil
    // every later zoom.
    zoom_orbit(orbit, std::numeric_limits<float>::quiet_NaN(), 10.0f);
    EXPECT_FLOAT_EQ(orbit.distance, 90.0f);

    // Pitch stops at 1.5, a little short of the quarter turn at 1.571. Yaw goes against the drag
    // by 0.0075 per unit, so 100 units take 0.75 from it.
    drag_orbit(orbit, 100.0f, 1e6f);
    EXPECT_FLOAT_EQ(orbit.pitch, 1.5f);
    EXPECT_FLOAT_EQ(orbit.yaw, 1.0f - 0.75f);
    drag_orbit(orbit, 0.0f, -1e6f);
    EXPECT_FLOAT_EQ(orbit.pitch, -1.5f);
}

TEST(Ship3dCore, ANewShipIsFramedAndKeepsTheAngles) {
    const ShipArmor first = plates({{0, 20}});
    ShipArmor second = first;
    // Copied from the first mesh, so the new index is what marks it as another ship.
    second.index = "PSECOND";
    second.bbox_max = {5, 5, 40};  // half extents 5, 5, 20.5: radius 20.5
    Orbit orbit{0.3f, -0.4f, 3.0f};
    std::optional<std::string> last;
    // No ship has been framed yet, so the first one counts as new. The distance becomes 2.05 times
    // the radius, here 10.25, and the 3 it started with is dropped.
    EXPECT_TRUE(frame_new_mesh(orbit, last, first, mesh_frame(first)));
    EXPECT_FLOAT_EQ(orbit.distance, 2.05f * 5.0f);
    // Stands for the user's own zoom, which has to survive the following frames of the same ship.
    orbit.distance = 7.0f;
    EXPECT_FALSE(frame_new_mesh(orbit, last, first, mesh_frame(first)));
    EXPECT_FLOAT_EQ(orbit.distance, 7.0f);
    EXPECT_TRUE(frame_new_mesh(orbit, last, second, mesh_frame(second)));
    EXPECT_FLOAT_EQ(orbit.distance, 2.05f * 20.5f);
    EXPECT_FLOAT_EQ(orbit.yaw, 0.3f);
    EXPECT_FLOAT_EQ(orbit.pitch, -0.4f);
    EXPECT_EQ(last, "PSECOND");
}

// Each entry copies one input, changes one thing in it and makes the key again. The first table
// lists what must give another key, the second what must not.
TEST(Ship3dCore, RenderKeyChangesWithEachInputAndNothingElse) {
    const ShipArmor mesh = plates({{0, 20}});
    const std::set<std::string> none;
    const Orbit orbit;
    // The options hold a pointer to the set of hidden zones, so the sets in this test have to live
    // as long as the options that name them.
    const ArmorViewOptions options{&none, false, ShellSpec{}};
    const ImageSize size{640, 400};
    const std::uint64_t base = render_key(mesh, orbit, options, size);

    const std::set<std::string> citadel{"Citadel"};
    // The mesh has no zone of this name, so hiding it changes nothing in the picture and must not
    // change the key either.
    const std::set<std::string> absent{"Turret"};
    using Change = std::function<std::uint64_t()>;
    const std::pair<const char*, Change> changed[] = {
        {"index",
         [&] {
             ShipArmor m = mesh;
             m.index = "POTHER";
             return render_key(m, orbit, options, size);
         }},
        {"yaw",
         [&] {
             Orbit o = orbit;
             o.yaw += 0.01f;
             return render_key(mesh, o, options, size);
         }},
        {"pitch",
         [&] {
             Orbit o = orbit;
             o.pitch += 0.01f;
             return render_key(mesh, o, options, size);
         }},
        {"distance",
         [&] {
             Orbit o = orbit;
             o.distance += 0.01f;
             return render_key(mesh, o, options, size);
         }},
        {"pen view",
         [&] {
             ArmorViewOptions p = options;
             p.pen_view = true;
             return render_key(mesh, orbit, p, size);
         }},
        {"hidden zone",
         [&] {
             ArmorViewOptions p = options;
             p.hidden_zones = &citadel;
             return render_key(mesh, orbit, p, size);
         }},
        {"calibre",
         [&] {
             // The penetration view is off in these options, yet the shell still counts towards
             // the key.
             ArmorViewOptions p = options;
             p.shell.calibre = 406;
             return render_key(mesh, orbit, p, size);
         }},
        {"kind",
         [&] {
             ArmorViewOptions p = options;
             p.shell.kind = ShellKind::SAP;
             return render_key(mesh, orbit, p, size);
         }},
        {"penetration",
         [&] {
             ArmorViewOptions p = options;
             p.shell.penetration = 701;
             return render_key(mesh, orbit, p, size);
         }},
        {"IFHE",
         [&] {
             ArmorViewOptions p = options;
             p.shell.ifhe = true;
             return render_key(mesh, orbit, p, size);
         }},
        {"HE divisor",
         [&] {
             ArmorViewOptions p = options;
             p.shell.he_divisor = 4;
             return render_key(mesh, orbit, p, size);
         }},
        {"width",
         [&] {
             return render_key(mesh, orbit, options, ImageSize{641, 400});
         }},
        {"height",
         [&] {
             return render_key(mesh, orbit, options, ImageSize{640, 401});
         }},
    };
    for (const auto& [what, key] : changed)
        EXPECT_NE(key(), base) << what;

    const std::pair<const char*, Change> unchanged[] = {
        {"name",
         [&] {
             ShipArmor m = mesh;
             m.name = "Other";
             return render_key(m, orbit, options, size);
         }},
        {"positions",
         [&] {
             ShipArmor m = mesh;
             // The index stands for the whole mesh. Two meshes with the same index and different
             // vertices get the same key, so changed geometry needs a new index to be noticed.
             m.positions[0][0] = 3;
             return render_key(m, orbit, options, size);
         }},
        {"hidden zone the ship lacks",
         [&] {
             ArmorViewOptions p = options;
             p.hidden_zones = &absent;
             return render_key(mesh, orbit, p, size);
         }},
        {"again", [&] { return render_key(mesh, orbit, options, size); }},
    };
    for (const auto& [what, key] : unchanged)
        EXPECT_EQ(key(), base) << what;
}

// The three corners have the same height, so every pixel of the triangle does too. The values of k
// fit 0.4 + 0.45 × depth, held at 0.7: a depth of 0.3 gives 0.535, and from 0.667 down the colour
// no longer changes. A height of exactly 0 is not tinted.
TEST(Ship3dCore, RasterTriangleTintsWhatLiesBelowTheWaterline) {
    struct Case {
        float height;
        Colour expected;
    };
    // White plates: k = 0.4 just under the surface, 0.7 from 0.667 down.
    const Case cases[] = {
        {0.0f, rgb(0xffffff)},
        {-0.0001f, Colour{161, 178, 191, 255}},
        {-0.3f, Colour{130, 152, 169, 255}},  // k = 0.535
        {-0.667f, Colour{91, 121, 143, 255}},
        {-5.0f, Colour{91, 121, 143, 255}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> colour(16, 0);
        // Infinity lets the first triangle win at any depth.
        std::vector<float> depth(16, std::numeric_limits<float>::infinity());
        // The corners lie so far outside that the triangle covers the whole 4 × 4 image.
        raster_triangle(colour, depth, 4, 4, {{{-10, -10, 1}, {30, -10, 1}, {-10, 30, 1}}},
                        {c.height, c.height, c.height}, packed(rgb(0xffffff)));
        // Column 1, row 1; any other pixel would show the same colour.
        EXPECT_EQ(colour[5], packed(c.expected)) << c.height;
    }
}

TEST(Ship3dCore, RasterTriangleKeepsTheFirstOfTwoCoplanarTrianglesAndSkipsSlivers) {
    std::vector<std::uint32_t> colour(16, 0);
    std::vector<float> depth(16, std::numeric_limits<float>::infinity());
    const std::array<ScreenVertex, 3> big{{{-10, -10, 2}, {30, -10, 2}, {-10, 30, 2}}};
    // The same triangle with two corners swapped, so it lies at the same depth with the opposite
    // winding.
    const std::array<ScreenVertex, 3> mirrored{{{-10, -10, 2}, {-10, 30, 2}, {30, -10, 2}}};
    raster_triangle(colour, depth, 4, 4, big, {1, 1, 1}, packed(rgb(0xff0000)));
    raster_triangle(colour, depth, 4, 4, mirrored, {1, 1, 1}, packed(rgb(0x00ff00)));
    // An equal depth must not replace what is there, so the order of the triangles decides between
    // coplanar plates.
    for (std::uint32_t pixel : colour)
        EXPECT_EQ(pixel, packed(rgb(0xff0000)));
    EXPECT_FLOAT_EQ(depth[0], 2.0f);

    // Nearer wins; a degenerate triangle draws nothing.
    raster_triangle(colour, depth, 4, 4, {{{0, 0, 1}, {2, 0, 1}, {4, 0, 1}}}, {1, 1, 1},
                    packed(rgb(0x0000ff)));
    // Depth 1 is nearer than the stored 2, so green replaces red, checked at the last pixel of the
    // image.
    raster_triangle(colour, depth, 4, 4, {{{-10, -10, 1}, {30, -10, 1}, {-10, 30, 1}}}, {1, 1, 1},
                    packed(rgb(0x00ff00)));
    EXPECT_EQ(colour[15], packed(rgb(0x00ff00)));
}

// The pixels of a kW × kH image whose centres pass the edge test, over the triangle's whole
// pixel box.
template <int kW, int kH>
std::vector<bool> edge_test_coverage(const std::array<ScreenVertex, 3>& v) {
    std::vector<bool> covered(kW * kH, false);
    const auto& [x0, y0, z0] = v[0];
    const auto& [x1, y1, z1] = v[1];
    const auto& [x2, y2, z2] = v[2];
    for (int row = 0; row < kH; ++row) {
        for (int col = 0; col < kW; ++col) {
            // The box is part of the rule. Along the line through a triangle that is almost flat,
            // rounding can let centres pass the edge test far beyond its tips, and the box keeps
            // those out.
            const bool in_box = col >= std::floor(std::min({x0, x1, x2})) &&
                                col <= std::ceil(std::max({x0, x1, x2})) &&
                                row >= std::floor(std::min({y0, y1, y2})) &&
                                row <= std::ceil(std::max({y0, y1, y2}));
            // Kept in float on purpose: the comparison with the fill is exact, and wider
            // arithmetic could decide a centre close to an edge the other way.
            const float px = col + 0.5f;
            const float py = row + 0.5f;
            const float w0 = (py - y1) * (x2 - x1) - (px - x1) * (y2 - y1);
            const float w1 = (py - y2) * (x0 - x2) - (px - x2) * (y0 - y2);
            const float w2 = (py - y0) * (x1 - x0) - (px - x0) * (y1 - y0);
            // Values all of one sign mean inside, whichever way the corners wind, and zero counts
            // as inside. For the corners (5.5, 5.5), (30.5, 5.5) and (5.5, 25.5), the centre of
            // pixel (5, 5) is the first corner itself: w0 is 500, w1 and w2 are 0, and the pixel
            // is covered.
            covered[row * kW + col] =
                in_box && ((w0 >= 0 && w1 >= 0 && w2 >= 0) || (w0 <= 0 && w1 <= 0 && w2 <= 0));
        }
    }
    return covered;
}

// The fill walks only part of each triangle's box; it must cover exactly the pixels whose
// centres pass the edge test over the whole box.
TEST(Ship3dCore, RasterTriangleCoversExactlyThePixelsTheEdgeTestAccepts) {
    constexpr int kW = 40;
    constexpr int kH = 30;
    auto reference = edge_test_coverage<kW, kH>;
    const std::array<ScreenVertex, 3> triangles[] = {
        {{{3.2f, 2.1f, 1}, {35.7f, 5.5f, 1}, {12.4f, 27.9f, 1}}},    // wide
        {{{3.2f, 2.1f, 1}, {12.4f, 27.9f, 1}, {35.7f, 5.5f, 1}}},    // other winding
        {{{10.3f, 1.0f, 1}, {10.33f, 1.0f, 1}, {10.3f, 29.0f, 1}}},  // vertical sliver
        {{{10.5f, 1.5f, 1}, {11.5f, 1.5f, 1}, {10.5f, 28.5f, 1}}},   // edges through centres
        {{{1.0f, 7.3f, 1}, {39.0f, 7.31f, 1}, {1.0f, 7.9f, 1}}},     // horizontal sliver
        {{{-20, -5, 1}, {70, 12, 1}, {5, 60, 1}}},                   // past every side
        {{{5.5f, 5.5f, 1}, {30.5f, 5.5f, 1}, {5.5f, 25.5f, 1}}},     // axis edges on centres
    };
    for (std::size_t i = 0; i < std::size(triangles); ++i) {
        std::vector<std::uint32_t> colour(kW * kH, 0);
        std::vector<float> depth(kW * kH, std::numeric_limits<float>::infinity());
        // The heights are above the water, so there is no tint, and the colour is not zero, so a
        // pixel still at zero is one the fill did not touch.
        raster_triangle(colour, depth, kW, kH, triangles[i], {1, 1, 1}, 0xffffffffu);
        const std::vector<bool> expected = reference(triangles[i]);
        for (int p = 0; p < kW * kH; ++p)
            ASSERT_EQ(colour[p] != 0, expected[p]) << "triangle " << i << " pixel " << p;
    }
}

// Armour meshes are mostly slivers thinner than a pixel, where the narrowed walk and the edge
// test come closest to disagreeing: long thin ones in every direction, needle tips, and
// triangles reaching far off the image.
TEST(Ship3dCore, RasterTriangleCoversExactlyTheEdgeTestsPixelsOfSlivers) {
    constexpr int kW = 40;
    constexpr int kH = 30;
    // A fixed seed, so a failing triangle number means the same triangle on the next run with the
    // same standard library.
    std::mt19937 random(11);
    auto between = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    std::vector<std::uint32_t> colour(kW * kH);
    std::vector<float> depth(kW * kH);
    for (int i = 0; i < 1200; ++i) {
        // The first point may lie up to 4 pixels outside the image, so slivers also cross its
        // borders.
        const float x = between(-4, 44);
        const float y = between(-4, 34);
        std::array<ScreenVertex, 3> v;
        // The four shapes take turns, 300 triangles each.
        switch (i % 4) {
            case 0:  // flat
                v = {{{x, y, 1},
                      {x + between(-40, 40), y + between(-0.02f, 0.02f), 1},
                      {x + between(-40, 40), y + between(-0.02f, 0.02f), 1}}};
                break;
            case 1:  // upright needle
                v = {{{x, y, 1},
                      {x + between(-1, 1), y + between(-30, 30), 1},
                      {x + between(-1e-3f, 1e-3f), y + between(-30, 30), 1}}};
                break;
            case 2: {  // a third corner just off the line through the other two
                const float dx = between(-30, 30);
                const float dy = between(-30, 30);
                // s places the third corner between the other two, and e pushes it off their line
                // by at most a thousandth of a pixel in each direction.
                const float s = between(0, 1);
                const float e = between(-1e-3f, 1e-3f);
                v = {{{x, y, 1}, {x + dx, y + dy, 1}, {x + s * dx + e, y + s * dy - e, 1}}};
                break;
            }
            // Near 3e5 neighbouring floats are 1/32 apart, so the edge values carry large rounding
            // errors, and the narrowed walk has to make the same ones.
            default:  // one corner far away
                v = {{{between(-3e5f, 3e5f), between(-3e5f, 3e5f), 1},
                      {x, y, 1},
                      {x + between(-2, 2), y + between(-2, 2), 1}}};
        }
        // The buffers are shared by all rounds. Old depths would hide the next triangle, and old
        // colours would count as covered.
        std::fill(colour.begin(), colour.end(), 0u);
        std::fill(depth.begin(), depth.end(), std::numeric_limits<float>::infinity());
        raster_triangle(colour, depth, kW, kH, v, {1, 1, 1}, 0xffffffffu);
        const auto& [x0, y0, z0] = v[0];
        const auto& [x1, y1, z1] = v[1];
        const auto& [x2, y2, z2] = v[2];
        // Twice the signed area. Below 1e-6 the fill draws nothing, so nothing is expected there,
        // although the edge test alone could still accept centres lying on the line.
        const float area = (y2 - y0) * (x1 - x0) - (x2 - x0) * (y1 - y0);
        const std::vector<bool> expected = std::abs(area) < 1e-6f
                                               ? std::vector<bool>(kW * kH, false)
                                               : edge_test_coverage<kW, kH>(v);
        for (int p = 0; p < kW * kH; ++p)
            ASSERT_EQ(colour[p] != 0, expected[p]) << "triangle " << i << " pixel " << p;

        // Kept to a part of the image, the fill covers the same pixels inside that part.
        const int left = static_cast<int>(between(0, kW - 1));
        const int top = static_cast<int>(between(0, kH - 1));
        // Both ends belong to the rectangle, so the last column and row are held to kW - 1 and kH
        // - 1. The smallest clip is a single pixel.
        const PixelRect clip{left, top, std::min(left + static_cast<int>(between(0, 12)), kW - 1),
                             std::min(top + static_cast<int>(between(0, 12)), kH - 1)};
        std::fill(colour.begin(), colour.end(), 0u);
        std::fill(depth.begin(), depth.end(), std::numeric_limits<float>::infinity());
        raster_triangle_within(colour, depth, kW, kH, clip, v, {1, 1, 1}, 0xffffffffu);
        for (int p = 0; p < kW * kH; ++p) {
            const int col = p % kW;
            const int row = p / kW;
            const bool inside = col >= clip.first_col && col <= clip.last_col &&
                                row >= clip.first_row && row <= clip.last_row;
            // Fails both for a covered pixel missing inside the clip and for a pixel touched
            // outside it.
            ASSERT_EQ(colour[p] != 0, expected[p] && inside)
                << "triangle " << i << " pixel " << p << " clipped";
        }
    }
}

// Each limit belongs to its own colour: 14 mm still has the colour of 0.5 mm, and 14.01 mm takes
// the next. Negative values share the colour of 0, and anything past the last limit keeps the last
// colour.
TEST(Ship3dCore, ThicknessColourTakesTheFirstLimitNotExceeded) {
    const std::pair<float, std::uint32_t> cases[] = {
        {-1, 0xb49c66}, {0, 0xb49c66},   {0.5f, 0x6ed1b0}, {14, 0x6ed1b0},    {14.01f, 0x95d27f},
        {33, 0xe1ab36}, {399, 0xdc4e30}, {9999, 0xb92f30}, {20000, 0xb92f30},
    };
    for (const auto& [mm, hex] : cases)
        EXPECT_EQ(thickness_color(mm), rgb(hex)) << mm;
}

TEST(Ship3dCore, PremultipliesInLinearLight) {
    // At full alpha the bytes come back unchanged from linear light, and at zero alpha the colour
    // is cleared as well.
    EXPECT_EQ(premultiply_in_linear_light(20, 46, 68, 255), (Colour{20, 46, 68, 255}));
    EXPECT_EQ(premultiply_in_linear_light(20, 46, 68, 0), (Colour{0, 0, 0, 0}));
    // Half of full white in linear light is sRGB 188, not the 128 of plain rounding.
    EXPECT_EQ(premultiply_in_linear_light(255, 255, 0, 128), (Colour{188, 188, 0, 128}));
}

TEST(Ship3dCore, WaterSkyAndReflectionOnlyAboveTheWaterline) {
    const ShipArmor ship = tidebell::testing::synthetic_ship_armor(3000);
    const MeshFrame frame = mesh_frame(ship);
    const std::set<std::string> none;
    const ArmorViewOptions options{&none, false, ShellSpec{}};
    const ImageSize size{160, 100};

    const Camera above = orbit_camera(frame, Orbit{1.46f, 0.2f, 2.05f * frame.radius}, 160, 100);
    ASSERT_GT(above.eye[1], 0.0f);
    const ArmorImage image = render_armor_image(ship, frame, above, options, size);
    EXPECT_EQ(image.pixels.front(), 0u) << "sky";
    // Water is partly transparent while the ship is opaque, so the alpha tells the two apart in
    // the counts below.
    const std::uint32_t sea = image.pixels[99 * 160];  // bottom-left corner: open water
    EXPECT_GT(alpha_of(sea), 0);
    EXPECT_LT(alpha_of(sea), 255);

    // The reflection shows as water pixels that differ once the ship is there to mirror.
    std::set<std::string> everything(ship.zones.begin(), ship.zones.end());
    // Hiding every zone leaves the water alone, with the same frame and camera.
    const ArmorViewOptions empty{&everything, false, ShellSpec{}};
    const ArmorImage bare = render_armor_image(ship, frame, above, empty, size);
    int reflected = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // Not opaque means no plate is in front, and the sky is 0 in both pictures, so a
        // difference can only come from the reflection.
        if (alpha_of(image.pixels[i]) < 255 && image.pixels[i] != bare.pixels[i]) ++reflected;
    }
    EXPECT_GT(reflected, 50);

    const Camera below = orbit_camera(frame, Orbit{1.46f, -0.3f, 2.05f * frame.radius}, 160, 100);
    ASSERT_LE(below.eye[1], 0.0f);
    const ArmorImage under = render_armor_image(ship, frame, below, options, size);
    int drawn = 0;
    for (std::uint32_t pixel : under.pixels) {
        // With the eye under the surface no water is drawn: a pixel is either empty or part of the
        // ship.
        EXPECT_TRUE(alpha_of(pixel) == 0 || alpha_of(pixel) == 255);
        drawn += alpha_of(pixel) == 255;
    }
    EXPECT_GT(drawn, 100);
    const BackgroundSplit split = background_split(below, 100.0f, 400.0f);
    // For an area from 100 with a height of 400, the horizon is at 100 + 248 = 348 and the glow
    // begins 104 above it, at 244.
    EXPECT_FLOAT_EQ(split.horizon, 100.0f + 0.62f * 400.0f);
    EXPECT_FLOAT_EQ(split.glow_top, split.horizon - 0.26f * 400.0f);
}

// The water is worked out several pixels at a time with a per-pixel path for the end of a row;
// every pixel, in either, follows the one rule. A width of 162 leaves two pixels over.
TEST(Ship3dCore, WaterFollowsTheSameRuleAcrossEveryColumn) {
    const ShipArmor ship = tidebell::testing::synthetic_ship_armor(300);
    const MeshFrame frame = mesh_frame(ship);
    const std::set<std::string> everything(ship.zones.begin(), ship.zones.end());
    // With every zone hidden the ship only supplies the frame, and neither plates nor reflections
    // cover the water.
    const ArmorViewOptions nothing{&everything, false, ShellSpec{}};
    const ImageSize size{162, 100};
    const Camera camera = orbit_camera(frame, Orbit{0.9f, 0.3f, 1.2f * frame.radius}, 162, 100);
    const ArmorImage image = render_armor_image(ship, frame, camera, nothing, size);

    auto sum = [](const Vec3f& a, const Vec3f& b, float s) {
        return Vec3f{a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s};
    };
    // Half axes of the darker ellipse around the hull, a little wider than the ship. The lower
    // bound of 1 keeps the divisions below from blowing up on a very thin mesh.
    const float sx = std::max(1.18f * frame.half[0], 1.0f);
    const float sz = std::max(1.18f * frame.half[2], 1.0f);
    int near_hull = 0;
    for (int row = 0; row < size.height; ++row) {
        for (int col = 0; col < size.width; ++col) {
            // Turns the pixel centre into -1 to 1 across the image and scales it by the lens. ky
            // is flipped because rows count downwards while up is positive.
            const float kx = ((col + 0.5f) / size.width * 2 - 1) * camera.aspect / kFocal;
            const float ky = (1 - (row + 0.5f) / size.height * 2) / kFocal;
            const Vec3f dir = sum(sum(camera.forward, camera.up, ky), camera.right, kx);
            std::uint32_t expected = 0;
            const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
            const Vec3f n = sum(Vec3f{0, 0, 0}, dir, 1 / length);
            // Distance along the unit ray to the plane at height 0. A level ray divides by zero
            // here, but the condition below throws that result away.
            const float t = -camera.eye[1] / n[1];
            if (dir[1] < -0.0001f && t > 0) {
                const Vec3f hit = sum(camera.eye, n, t);
                // Reaches 1 at 22 radii, where the colour has moved from (20, 46, 68) to (30, 60,
                // 86) and the alpha has faded to nothing.
                const float q = std::min(t / (22 * frame.radius), 1.0f);
                float c[3] = {20 + 10 * q, 46 + 14 * q, 68 + 18 * q};
                // The last factor thins the water towards the horizon: a ray with n[1] at -0.025
                // gets half the alpha, and from -0.05 down it gets all of it.
                float a = (1 - q) * 112 * std::min(1.0f, std::max(0.0f, n[1] / -0.05f));
                const float gx = (hit[0] - frame.centre[0]) / sx;
                const float gz = (hit[2] - frame.centre[2]) / sz;
                // Below 1 inside the ellipse and 0 at its centre, where the colour is halved and
                // the alpha rises by 110, up to 215 at most.
                const float g = gx * gx + gz * gz;
                if (g < 1) {
                    for (float& channel : c)
                        channel *= 1 - 0.5f * (1 - g);
                    a = std::min(a + 110 * (1 - g), 215.0f);
                    ++near_hull;
                }
                // Cuts the fraction off instead of rounding. The clamp comes first because
                // converting a float outside the byte's range is undefined.
                auto byte = [](float v) { return std::uint8_t(std::clamp(v, 0.0f, 255.0f)); };
                expected = packed(
                    premultiply_in_linear_light(byte(c[0]), byte(c[1]), byte(c[2]), byte(a)));
            }
            ASSERT_EQ(image.pixels[row * size.width + col], expected) << col << ", " << row;
        }
    }
    EXPECT_GT(near_hull, 100);  // the darker patch is in the picture
}

// The render cuts the image into strips that several threads draw side by side. However it is
// cut, across rows or columns, and however many threads draw it, every pixel comes out as in one
// piece on one thread: from above and below the water, in both colourings, with a zone hidden,
// and in the scratch of an earlier render of another size.
TEST(Ship3dCore, StripsAndThreadsDrawTheSamePictureAsOnePiece) {
    const ShipArmor ship = tidebell::testing::synthetic_ship_armor(3000);
    const MeshFrame frame = mesh_frame(ship);
    const std::set<std::string> none;
    const std::set<std::string> superstructure{"Superstructure"};
    struct Case {
        Orbit orbit;
        ArmorViewOptions options;
        ImageSize size;
    };
    const float d = 2.05f * frame.radius;
    const Case cases[] = {
        {{1.46f, 0.2f, d}, {&none, false, ShellSpec{}}, {160, 100}},
        {{0.7f, 0.45f, 0.8f * d}, {&superstructure, false, ShellSpec{}}, {161, 97}},
        {{2.4f, 0.1f, d}, {&none, true, ShellSpec{406, 600, 6, ShellKind::AP, false}}, {96, 120}},
        {{1.46f, -0.3f, d}, {&none, false, ShellSpec{}}, {160, 100}},  // eye under the water
        // Larger than every image before: the reused buffers grow without their old pixels.
        {{1.1f, 0.3f, d}, {&none, false, ShellSpec{}}, {230, 140}},
    };
    // Helper threads, strips and the direction of the cut. A thousand strips are more than any of
    // these images has rows or columns, so that split has to cope with strips that get nothing.
    const RenderSplit splits[] = {
        {0, 7, StripAxis::Rows},       {0, 7, StripAxis::Columns},  {3, 5, StripAxis::Either},
        {3, 40, StripAxis::Rows},      {3, 40, StripAxis::Columns}, {2, 1000, StripAxis::Rows},
        {2, 1000, StripAxis::Columns}, shared_render_split(),
    };
    // Kept across all cases and splits, so each render starts with the pixels, depths and sizes
    // the one before it left behind.
    ArmorImage reused;
    RasterScratch scratch;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const Case& k = cases[c];
        const Camera camera = orbit_camera(frame, k.orbit, static_cast<float>(k.size.width),
                                           static_cast<float>(k.size.height));
        // The reference is drawn into a new image, with no helpers and a single strip.
        const ArmorImage whole = render_armor_image(ship, frame, camera, k.options, k.size,
                                                    RenderSplit{0, 1, StripAxis::Either});
        ASSERT_EQ(whole.pixels.size(), static_cast<std::size_t>(k.size.width * k.size.height));
        // Two empty pictures would agree as well, so the ship has to be seen before the comparison
        // means anything.
        int drawn = 0;
        for (std::uint32_t pixel : whole.pixels)
            drawn += alpha_of(pixel) == 255;
        EXPECT_GT(drawn, 200) << "case " << c << ": the ship is in the picture";
        for (const RenderSplit& split : splits) {
            render_armor_image(ship, frame, camera, k.options, k.size, reused, scratch, split);
            ASSERT_EQ(reused.width, k.size.width);
            ASSERT_EQ(reused.height, k.size.height);
            for (std::size_t p = 0; p < whole.pixels.size(); ++p)
                ASSERT_EQ(reused.pixels[p], whole.pixels[p])
                    << "case " << c << ", " << split.strips << " strips, " << split.helpers
                    << " helpers, pixel " << p;
        }
    }
}

TEST(Ship3dCore, PickReportsTheThickestPlateMoreThanAMillimetreBehind) {
    const std::set<std::string> none;
    const ArmorViewOptions thickness{&none, false, ShellSpec{}};

    // Listed out of depth order: the eye is at z = 10, so the 20 mm plate at z = 1 is hit first,
    // then the 19 mm plate, then the 300 mm one.
    const ShipArmor stack = plates({{-1, 300}, {1, 20}, {0, 19}});
    const auto pick = pick_armor(stack, head_on(stack), thickness, kPickPanel, kCentre);
    ASSERT_TRUE(pick);
    // The position in the mesh's list of triangles, not the order along the ray.
    EXPECT_EQ(pick->triangle, 1u);
    EXPECT_EQ(pick->hover.zone, "Citadel");
    EXPECT_EQ(pick->hover.material, "Cit_Belt");
    EXPECT_FLOAT_EQ(pick->hover.thickness, 20.0f);
    EXPECT_NEAR(pick->hover.angle, 0.0f, 0.01f);
    EXPECT_FALSE(pick->hover.result);
    EXPECT_NEAR(pick->hover.anchor[0], 50.0f, 0.01f);
    EXPECT_NEAR(pick->hover.anchor[1], 50.0f, 0.01f);
    ASSERT_TRUE(pick->hover.behind);
    // The search goes past the nearer 19 mm plate to the thickest one on the ray.
    EXPECT_FLOAT_EQ(pick->hover.behind->thickness, 300.0f);
    EXPECT_FALSE(pick->hover.behind->result);
    ASSERT_TRUE(pick->outline);

    // 21 mm behind 20 mm is thicker by exactly one millimetre, and that is not yet enough to be
    // reported.
    const ShipArmor thin_behind = plates({{1, 20}, {0, 21}});
    EXPECT_FALSE(pick_armor(thin_behind, head_on(thin_behind), thickness, kPickPanel, kCentre)
                     ->hover.behind);

    // In the penetration view both plates get outcomes while the front one is defeated.
    const ArmorViewOptions pen{&none, true, ShellSpec{406, 500, 6, ShellKind::AP, false}};
    const auto shot = pick_armor(stack, head_on(stack), pen, kPickPanel, kCentre);
    EXPECT_EQ(shot->hover.result, PenResult::Overmatch);
    EXPECT_EQ(shot->hover.behind->result, PenResult::Penetrates);
}

TEST(Ship3dCore, PickSkipsHiddenZonesAndBrokenTrianglesAndNamesMissingEntriesEmpty) {
    // Front to back: a plate in the hidden "Bow", one whose zone 7 is past the end of the list,
    // and one in "Citadel".
    ShipArmor mesh = plates({{1, 20, 1}, {0, 30, 7}, {-1, 40}});
    mesh.tris.push_back(Tri{0, 1, 99, 0, 0, 500});  // names a vertex the mesh lacks
    const std::set<std::string> bow{"Bow"};
    const ArmorViewOptions options{&bow, false, ShellSpec{}};
    const auto pick = pick_armor(mesh, head_on(mesh), options, kPickPanel, kCentre);
    ASSERT_TRUE(pick);
    EXPECT_FLOAT_EQ(pick->hover.thickness, 30.0f);  // zone 7 is past the list: never hidden
    EXPECT_EQ(pick->hover.zone, "");
    // 40 and not 500: the broken triangle would have been the thickest, had it been counted.
    EXPECT_FLOAT_EQ(pick->hover.behind->thickness, 40.0f);

    // A pointer outside the panel picks nothing, while one exactly on its border still counts as
    // inside.
    EXPECT_FALSE(pick_armor(mesh, head_on(mesh), options, kPickPanel, {100.5f, 50}));
    EXPECT_TRUE(pick_armor(mesh, head_on(mesh), options, kPickPanel, {50, 100}));  // edge
}

TEST(Ship3dCore, RenderSkipsHiddenZonesAndTrianglesNamingMissingVertices) {
    ShipArmor mesh = plates({{1, 20, 1}});
    // The mesh has three vertices, so index 3 is the first one past the end. The zone of this
    // triangle is shown, so only the vertex check can keep it out.
    mesh.tris.push_back(Tri{0, 1, 3, 0, 0, 500});
    const Camera camera = head_on(mesh);  // eye at the waterline: no water to draw
    const std::set<std::string> bow{"Bow"};
    const ArmorImage image =
        render_armor_image(mesh, mesh_frame(mesh), camera, {&bow, false, ShellSpec{}}, {64, 64});
    for (std::uint32_t pixel : image.pixels)
        EXPECT_EQ(pixel, 0u);

    const std::set<std::string> none;
    // The camera was made for 100 × 100 and the image is 64 × 64; both are square, so the view is
    // the same.
    const ArmorImage shown =
        render_armor_image(mesh, mesh_frame(mesh), camera, {&none, false, ShellSpec{}}, {64, 64});
    // Above the waterline, facing away from the light: the 20 mm colour at brightness 0.72.
    EXPECT_EQ(shown.pixels[20 * 64 + 32], packed(Colour{122, 144, 73, 255}));
    // Below it, the same plate leans toward deep water.
    EXPECT_NE(shown.pixels[44 * 64 + 32], packed(Colour{122, 144, 73, 255}));
    // Still opaque, so what was read is the tinted plate and not water in front of it.
    EXPECT_EQ(alpha_of(shown.pixels[44 * 64 + 32]), 255);
}

}  // namespace
}  // namespace tidebell
