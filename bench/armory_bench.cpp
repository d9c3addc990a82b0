// Armour view benchmarks on a synthetic ship of 200,000 triangles in a 1280 × 800-pixel panel,
// the eye above the water: the full render in both colourings, as the view runs it (the calling
// thread and the background workers) and on the calling thread alone, against a plain
// depth-buffer fill of the same projected triangles on one thread; the reduced frame drawn while
// dragging; the pick under the pointer and the render key a still frame computes; and the whole
// of a still frame's own work (game folder, ship list copies, card models and key), which should
// stay under 3 ms. The render should take at most twice the plain fill on one core (the two
// taken in turns give the fairest ratio on a shared machine), and at most 33 ms on four. Run on
// one core and on four, with repetitions for medians:
//   taskset -c 0 build/bench/bench/armory_bench --benchmark_repetitions=7
//   taskset -c 0-3 build/bench/bench/armory_bench --benchmark_repetitions=7
// (add --benchmark_report_aggregates_only=true for the medians alone).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "armory/render/ship3d_core.hpp"
#include "armory/render/ship3d_render.hpp"
#include "armory/ship_list.hpp"
#include "support/env_guard.hpp"
#include "support/synthetic_armor.hpp"
#include "ui/armory/armor_cards.hpp"

namespace {

using namespace tidebell;
using namespace tidebell::ui;

constexpr std::size_t kTriangles = 200'000;
constexpr float kPanelWidth = 1280.0f;
constexpr float kPanelHeight = 800.0f;

struct Scene {
    ShipArmor ship = tidebell::testing::synthetic_ship_armor(kTriangles);
    MeshFrame frame = mesh_frame(ship);
    Orbit orbit{1.46f, 0.2f, 2.05f * frame.radius};
    Camera camera = orbit_camera(frame, orbit, kPanelWidth, kPanelHeight);
    std::set<std::string> hidden;
    ImageSize size = armor_image_size(kPanelWidth, kPanelHeight, 1.0f, false);

    ArmorViewOptions options(bool pen_view) const {
        return ArmorViewOptions{&hidden, pen_view, ShellSpec{406, 600, 6, ShellKind::AP, false}};
    }
};

const Scene& scene() {
    static const Scene s;
    return s;
}

void full_render(benchmark::State& state, bool pen_view, const RenderSplit& split) {
    const Scene& s = scene();
    if (!(s.camera.eye[1] > 0.0f)) state.SkipWithError("eye not above the water");
    // The view keeps its buffers between renders; so does the benchmark, which then measures
    // drawing rather than the kernel handing out fresh pages.
    ArmorImage image;
    RasterScratch scratch;
    render_armor_image(s.ship, s.frame, s.camera, s.options(pen_view), s.size, image, scratch,
                       split);
    for (auto _ : state) {
        render_armor_image(s.ship, s.frame, s.camera, s.options(pen_view), s.size, image, scratch,
                           split);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["helpers"] = split.helpers;
    state.counters["strips"] = split.strips;
}

// As the view renders: the calling thread and the background workers.
void BM_FullRender(benchmark::State& state, bool pen_view) {
    full_render(state, pen_view, shared_render_split());
}
BENCHMARK_CAPTURE(BM_FullRender, thickness, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FullRender, penetration, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The calling thread alone, the image in one piece.
void BM_FullRenderOneThread(benchmark::State& state, bool pen_view) {
    full_render(state, pen_view, RenderSplit{0, 1, StripAxis::Either});
}
BENCHMARK_CAPTURE(BM_FullRenderOneThread, thickness, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullRenderOneThread, penetration, true)->Unit(benchmark::kMillisecond);

// The floor a render is held against: the same triangles projected and filled into one colour
// and depth buffer in one colour, with no shading, reflection or water.
void plain_fill(const Scene& s, std::vector<std::uint32_t>& colour, std::vector<float>& depth) {
    const std::size_t pixels = static_cast<std::size_t>(s.size.width) * s.size.height;
    colour.assign(pixels, 0u);
    depth.assign(pixels, std::numeric_limits<float>::infinity());
    for (const Tri& tri : s.ship.tris) {
        std::array<ScreenVertex, 3> screen;
        bool visible = true;
        const std::uint32_t corners[3] = {tri.a, tri.b, tri.c};
        for (std::size_t k = 0; k < 3; ++k) {
            const Projected p = project(s.camera, s.ship.positions[corners[k]]);
            visible = visible && p.depth > 0.02f;
            screen[k] = {(0.5f + 0.5f * p.x_ndc) * s.size.width,
                         (0.5f - 0.5f * p.y_ndc) * s.size.height, p.depth};
        }
        if (visible)
            raster_triangle(colour, depth, s.size.width, s.size.height, screen, {1, 1, 1},
                            0xff808080u);
    }
}

void BM_ZBufferFill(benchmark::State& state) {
    const Scene& s = scene();
    std::vector<std::uint32_t> colour;
    std::vector<float> depth;
    for (auto _ : state) {
        plain_fill(s, colour, depth);
        benchmark::DoNotOptimize(colour.data());
    }
}
BENCHMARK(BM_ZBufferFill)->Unit(benchmark::kMillisecond);

// The one-thread render and the plain fill taken in turns, each timed alone: a machine shared
// with other work slows both alike within a pair, where separate benchmarks a minute apart may
// meet different loads. "render_over_fill" is the median of the pairs' ratios; the target is 2.
void BM_RenderOverFill(benchmark::State& state) {
    const Scene& s = scene();
    const RenderSplit one_thread{0, 1, StripAxis::Either};
    ArmorImage image;
    RasterScratch scratch;
    std::vector<std::uint32_t> colour;
    std::vector<float> depth;
    render_armor_image(s.ship, s.frame, s.camera, s.options(false), s.size, image, scratch,
                       one_thread);
    plain_fill(s, colour, depth);
    std::vector<double> ratios;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        render_armor_image(s.ship, s.frame, s.camera, s.options(false), s.size, image, scratch,
                           one_thread);
        benchmark::DoNotOptimize(image.pixels.data());
        const Clock::time_point rendered = Clock::now();
        plain_fill(s, colour, depth);
        benchmark::DoNotOptimize(colour.data());
        const Clock::time_point filled = Clock::now();
        ratios.push_back(std::chrono::duration<double>(rendered - start).count() /
                         std::chrono::duration<double>(filled - rendered).count());
        state.SetIterationTime(std::chrono::duration<double>(filled - start).count());
    }
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["render_over_fill"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_RenderOverFill)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

// A frame while dragging: the camera turned a little, the key taken and the 0.6-scale image drawn.
void BM_DragFrame(benchmark::State& state) {
    const Scene& s = scene();
    Orbit orbit = s.orbit;
    const ImageSize size = armor_image_size(kPanelWidth, kPanelHeight, 1.0f, true);
    ArmorImage image;
    RasterScratch scratch;
    render_armor_image(s.ship, s.frame, s.camera, s.options(false), size, image, scratch);
    for (auto _ : state) {
        drag_orbit(orbit, 3.0f, 0.0f);
        const Camera camera = orbit_camera(s.frame, orbit, kPanelWidth, kPanelHeight);
        benchmark::DoNotOptimize(render_key(s.ship, orbit, s.options(false), size));
        render_armor_image(s.ship, s.frame, camera, s.options(false), size, image, scratch);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pick(benchmark::State& state) {
    const Scene& s = scene();
    const PanelArea panel{0, 0, kPanelWidth, kPanelHeight};
    for (auto _ : state) {
        auto pick = pick_armor(s.ship, s.camera, s.options(true), panel,
                               {kPanelWidth * 0.5f, kPanelHeight * 0.55f});
        benchmark::DoNotOptimize(pick);
    }
}
BENCHMARK(BM_Pick)->Unit(benchmark::kMillisecond);

void BM_RenderKey(benchmark::State& state) {
    const Scene& s = scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(render_key(s.ship, s.orbit, s.options(true), s.size));
}
BENCHMARK(BM_RenderKey);

// ---- A still frame ----

// What the Armory does in a frame whose image is already made: it looks up the game folder
// (reading the settings file and checking the folders), copies the ship list twice (picker and
// side column), builds the armour profile and sections cards from every triangle, and takes the
// render key. Here the settings name a replays folder beside "res_packages", the list holds 600
// ships and one zone is hidden.
constexpr std::size_t kListedShips = 600;

struct StillFrame {
    tidebell::testing::TempSettings settings;
    tidebell::testing::TempDir game;
    std::shared_ptr<SharedArmorState> shared = std::make_shared<SharedArmorState>();
    ArmorService service{shared, std::make_shared<ArmorRequestChannel>()};
    std::set<std::string> hidden = {"Superstructure"};
    ShellSpec shell{406, 600, 6, ShellKind::AP, false};

    StillFrame() {
        std::filesystem::create_directories(game.path() / "replays");
        std::filesystem::create_directories(game.path() / "res_packages");
        std::filesystem::create_directories(settings.dir());
        const nlohmann::json config = {{"replays_path", (game.path() / "replays").string()}};
        std::ofstream(settings.file("config.json")) << config.dump();
        std::vector<ShipMeta> ships;
        for (std::size_t i = 0; i < kListedShips; ++i) {
            const std::string n = std::to_string(i);
            ships.push_back({"PX" + n, "Ship " + n, i % 2 ? "Japan" : "U.K.",
                             i % 3 ? "Cruiser" : "BB", static_cast<std::uint32_t>(1 + i % 11)});
        }
        publish_ship_list(*shared, std::move(ships));
    }
};

StillFrame& still_frame() {
    static StillFrame s;
    return s;
}

void BM_FindGameFolder(benchmark::State& state) {
    still_frame();
    if (!find_game_folder()) state.SkipWithError("no game folder");
    for (auto _ : state)
        benchmark::DoNotOptimize(find_game_folder());
}
BENCHMARK(BM_FindGameFolder)->Unit(benchmark::kMicrosecond);

void BM_ShipListSnapshots(benchmark::State& state) {
    const StillFrame& still = still_frame();
    if (ship_list_snapshot(still.service).size() != kListedShips) state.SkipWithError("no list");
    for (auto _ : state) {
        benchmark::DoNotOptimize(ship_list_snapshot(still.service));
        benchmark::DoNotOptimize(ship_list_snapshot(still.service));
    }
}
BENCHMARK(BM_ShipListSnapshots)->Unit(benchmark::kMicrosecond);

void BM_CardModels(benchmark::State& state) {
    const Scene& s = scene();
    const StillFrame& still = still_frame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(armor_profile(s.ship, still.shell));
        benchmark::DoNotOptimize(any_section_hidden(s.ship, still.hidden));
        benchmark::DoNotOptimize(armor_sections(s.ship, still.hidden));
    }
}
BENCHMARK(BM_CardModels)->Unit(benchmark::kMicrosecond);

void BM_StillFrameWork(benchmark::State& state) {
    const Scene& s = scene();
    const StillFrame& still = still_frame();
    if (!find_game_folder()) state.SkipWithError("no game folder");
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_game_folder());
        benchmark::DoNotOptimize(ship_list_snapshot(still.service));
        const MeshFrame frame = mesh_frame(s.ship);
        const Camera camera = orbit_camera(frame, s.orbit, kPanelWidth, kPanelHeight);
        benchmark::DoNotOptimize(camera);
        const ArmorViewOptions options{&still.hidden, false, still.shell};
        benchmark::DoNotOptimize(render_key(s.ship, s.orbit, options, s.size));
        benchmark::DoNotOptimize(ship_list_snapshot(still.service));
        benchmark::DoNotOptimize(armor_profile(s.ship, still.shell));
        benchmark::DoNotOptimize(any_section_hidden(s.ship, still.hidden));
        benchmark::DoNotOptimize(armor_sections(s.ship, still.hidden));
    }
}
BENCHMARK(BM_StillFrameWork)->Unit(benchmark::kMicrosecond);

}  // namespace
