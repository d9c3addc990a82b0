// Exporting a ship and its interactive armour from a writer-made installation: an asset
// database of 300,000 path entries, a ship of 100,000 or 200,000 armour triangles and 12 mounts
// of 3 turret models. `export_ship` + `build_interactive_armor` may cost at most 1.5 times the
// parts no export can avoid (two asset-database parses, every geometry parse and armour mesh),
// timed alone here; doubling the triangles may cost at most 2.3 times as much.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "export/gltf_export.hpp"
#include "export/ship.hpp"
#include "models/geometry.hpp"
#include "support/game_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace hullkit;
namespace kit = hullkit::testing;

constexpr std::size_t kPathEntries = 300'000;

struct Installation {
    fs::path dir;
    std::unique_ptr<ShipAssets> assets;
    std::unique_ptr<ShipScene> scene;  // for the baseline's inputs
};

// One installation per triangle count, written on first use and kept for the run.
Installation& installation(std::size_t triangles) {
    static std::map<std::size_t, Installation> made;
    auto found = made.find(triangles);
    if (found != made.end()) return found->second;
    std::string pattern = (fs::temp_directory_path() / "ship_export_bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Installation& inst = made[triangles];
    inst.dir = pattern;

    kit::ShipInstallSpec spec;
    spec.ship.main_mounts = 11;  // and the AA gun on the first: 12 mounts
    spec.ship.main_models = 2;   // and the AA gun: 3 turret models
    spec.hull_triangles = triangles;
    spec.turret_triangles = 600;
    spec.filler_entries = kPathEntries - kit::ship_assets_spec(spec).entries.size();
    spec.packing = kit::Packing::Stored;
    kit::write_build(inst.dir, kit::ship_build(12, spec));

    auto assets = open_ship_assets(inst.dir);
    if (!assets) throw std::runtime_error(assets.error().full_text());
    inst.assets = std::make_unique<ShipAssets>(std::move(assets).value());
    auto scene = export_ship(*inst.assets, kit::kArmoryShipDir, {});
    if (!scene) throw std::runtime_error(scene.error().full_text());
    inst.scene = std::make_unique<ShipScene>(std::move(scene).value());
    return inst;
}

void BM_ExportShipWithArmour(benchmark::State& state) {
    const Installation& inst = installation(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto scene = export_ship(*inst.assets, kit::kArmoryShipDir, {});
        if (!scene) state.SkipWithError("export failed");
        auto meshes = build_interactive_armor(*scene);
        benchmark::DoNotOptimize(meshes);
    }
}

// The parts any export must do: the database parsed twice (the lookup and the scene), every
// geometry parsed and every armour block made a mesh.
void BM_UnavoidableParts(benchmark::State& state) {
    const Installation& inst = installation(static_cast<std::size_t>(state.range(0)));
    const ShipScene& scene = *inst.scene;
    const ByteSpan database(inst.assets->assets_bin->data(), inst.assets->assets_bin->size());
    const ArmorMap* ship_armor = scene.armor ? &*scene.armor : nullptr;
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            auto db = parse_assets_bin(database);
            benchmark::DoNotOptimize(db);
        }
        std::size_t triangles = 0;
        for (const SceneModel& hull : scene.hull_models) {
            auto geometry = parse_geometry({hull.geometry.data(), hull.geometry.size()});
            for (const ArmorBlock& block : geometry->armor)
                triangles += build_armor_mesh(block, ship_armor, nullptr).triangles.size();
        }
        std::vector<ParsedGeometry> turrets;
        for (const SceneModel& turret : scene.turret_models)
            turrets.push_back(
                parse_geometry({turret.geometry.data(), turret.geometry.size()}).value());
        for (const HardpointPlacement& placement : scene.placements) {
            const ArmorMap* mount_armor = placement.armor ? &*placement.armor : nullptr;
            for (const ArmorBlock& block : turrets[placement.turret].armor)
                triangles += build_armor_mesh(block, ship_armor, mount_armor).triangles.size();
        }
        benchmark::DoNotOptimize(triangles);
    }
}

BENCHMARK(BM_ExportShipWithArmour)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnavoidableParts)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace
