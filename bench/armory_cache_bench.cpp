// The Armory's armour cache on the ship-assets benchmark's installation (300,000 path entries,
// 12 mounts of 3 turret models) with a hull of 200,000 or 400,000 armour triangles:
// `load_ship_armor` cold (no cache file: export, join, write; the game data already open, as in
// a running service) and warm (the cache file read and parsed); and the cache file's text alone,
// read through the SAX reader against nlohmann's DOM parse of the same bytes, and written
// against the DOM's dump. Reading may cost at most the DOM parse, writing at most the dump, and
// doubling the triangles at most 2.3 times as much.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "armory/armor_cache.hpp"
#include "armory/game_assets.hpp"
#include "armory/ship_list.hpp"
#include "support/game_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tidebell;
namespace kit = hullkit::testing;

constexpr std::size_t kPathEntries = 300'000;

fs::path make_temp_dir(const char* name) {
    std::string pattern = (fs::temp_directory_path() / name).string() + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

struct Installation {
    fs::path root;
    GameAssetsSlot slot;  // opened once, as the service thread keeps it
    std::string cache_text;
    std::shared_ptr<const ShipArmor> armor;
};

void use_installation(const Installation& inst);

// One installation per triangle count, each with its own settings folder, made on first use.
Installation& installation(std::size_t triangles) {
    static std::map<std::size_t, Installation> made;
    auto found = made.find(triangles);
    if (found != made.end()) return found->second;
    Installation& inst = made[triangles];
    inst.root = make_temp_dir("armory_cache_bench");
    const fs::path game = inst.root / "game";

    kit::ShipInstallSpec spec;
    spec.ship.main_mounts = 11;  // and the AA gun on the first: 12 mounts
    spec.ship.main_models = 2;   // and the AA gun: 3 turret models
    spec.hull_triangles = triangles;
    spec.turret_triangles = 600;
    spec.filler_entries = kPathEntries - kit::ship_assets_spec(spec).entries.size();
    spec.packing = kit::Packing::Stored;
    kit::write_build(game, kit::ship_build(12, spec));
    use_installation(inst);
    fs::create_directories(inst.root / "TidebellMonitor");
    std::ofstream(inst.root / "TidebellMonitor" / "config.json")
        << R"({"replays_path": ")" << (game / "replays").string() << R"("})";

    SharedArmorState shared;
    load_ship_armor(inst.slot, shared, kit::kTestShipIndex);
    if (!shared.state.meshes.contains(kit::kTestShipIndex))
        throw std::runtime_error(shared.state.error_text.value_or("no mesh"));
    inst.armor = shared.state.meshes.at(kit::kTestShipIndex);
    inst.cache_text = armor_cache_json(*inst.armor);
    return inst;
}

// The settings folder (and so the cache folder and game folder) of the installation.
void use_installation(const Installation& inst) {
    setenv("APPDATA", inst.root.c_str(), 1);
}

void report(benchmark::State& state, const Installation& inst) {
    state.counters["triangles"] = static_cast<double>(inst.armor->tris.size());
    state.counters["MiB"] = static_cast<double>(inst.cache_text.size()) / (1024.0 * 1024.0);
}

void BM_LoadShipArmorCold(benchmark::State& state) {
    Installation& inst = installation(static_cast<std::size_t>(state.range(0)));
    use_installation(inst);
    const fs::path file = *armor_cache_file(kit::kTestShipIndex);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(file);
        SharedArmorState shared;
        state.ResumeTiming();
        load_ship_armor(inst.slot, shared, kit::kTestShipIndex);
        benchmark::DoNotOptimize(shared.state.meshes);
    }
    report(state, inst);
}

void BM_LoadShipArmorWarm(benchmark::State& state) {
    Installation& inst = installation(static_cast<std::size_t>(state.range(0)));
    use_installation(inst);
    GameAssetsSlot unopened;
    for (auto _ : state) {
        SharedArmorState shared;
        load_ship_armor(unopened, shared, kit::kTestShipIndex);
        if (shared.state.meshes.empty()) state.SkipWithError("not served from the cache");
        benchmark::DoNotOptimize(shared.state.meshes);
    }
    report(state, inst);
}

void BM_ReadCacheSax(benchmark::State& state) {
    const Installation& inst = installation(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto armor = read_armor_cache_json(inst.cache_text);
        if (!armor) state.SkipWithError("unusable");
        benchmark::DoNotOptimize(armor);
    }
    report(state, inst);
}

void BM_ReadCacheDomParse(benchmark::State& state) {
    const Installation& inst = installation(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto dom = nlohmann::json::parse(inst.cache_text);
        benchmark::DoNotOptimize(dom);
    }
    report(state, inst);
}

void BM_WriteCache(benchmark::State& state) {
    const Installation& inst = installation(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string text = armor_cache_json(*inst.armor);
        benchmark::DoNotOptimize(text);
    }
    report(state, inst);
}

void BM_WriteCacheDomDump(benchmark::State& state) {
    const Installation& inst = installation(static_cast<std::size_t>(state.range(0)));
    const nlohmann::json dom = nlohmann::json::parse(inst.cache_text);
    for (auto _ : state) {
        std::string text = dom.dump();
        benchmark::DoNotOptimize(text);
    }
    report(state, inst);
}

BENCHMARK(BM_LoadShipArmorCold)->Arg(200'000)->Arg(400'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadShipArmorWarm)->Arg(200'000)->Arg(400'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCacheSax)->Arg(200'000)->Arg(400'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCacheDomParse)->Arg(200'000)->Arg(400'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCache)->Arg(200'000)->Arg(400'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCacheDomDump)->Arg(200'000)->Arg(400'000)->Unit(benchmark::kMillisecond);

}  // namespace
