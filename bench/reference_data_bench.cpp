// Names for one battle roster (24 ship look-ups, the map and the battle type), the work the
// monitor does for every new roster and every replay header it lists; and the mapping of a
// whole encyclopedia answer, the work of one ship-database refresh.
#include <benchmark/benchmark.h>

#include <string>

#include "refdata/map_db.hpp"
#include "refdata/ship_db.hpp"
#include "refdata/ships.hpp"

namespace {

using nlohmann::json;
using tidebell::ShipDb;

constexpr std::int64_t kFirstShip = 4'181'604'048;

ShipDb filled_db() {
    tidebell::ShipMap ships;
    for (std::int64_t i = 0; i < 800; ++i) {
        ships[kFirstShip + i] = {
            kFirstShip + i, "Ship " + std::to_string(i), 1 + i % 11, "DD", "pan_asia",
            false,          "vehicle/contour/x.png"};
    }
    ShipDb db = tidebell::new_ship_db();
    tidebell::replace_ships(db, std::move(ships));
    return db;
}

void BM_RosterNames(benchmark::State& state) {
    const ShipDb db = filled_db();
    // A replay header whose map is known only by its space name, the slower path.
    const json arena = {{"mapName", "spaces/16_OC_bees_to_honey"},
                        {"mapDisplayName", "16_OC_bees_to_honey"},
                        {"matchGroup", "pvp"}};
    for (auto _ : state) {
        for (std::int64_t i = 0; i < 24; ++i) {
            const auto ship = tidebell::lookup_ship(db, kFirstShip + i * 7);
            benchmark::DoNotOptimize(tidebell::tier_roman(ship));
            benchmark::DoNotOptimize(tidebell::nation_display_name(ship));
        }
        benchmark::DoNotOptimize(tidebell::map_display_name(arena));
        benchmark::DoNotOptimize(tidebell::battle_type_name(arena));
    }
}
BENCHMARK(BM_RosterNames);

void BM_UnknownMapName(benchmark::State& state) {
    const json arena = {{"mapDisplayName", "99_XX_some_new_place"}};
    for (auto _ : state)
        benchmark::DoNotOptimize(tidebell::map_display_name(arena));
}
BENCHMARK(BM_UnknownMapName);

void BM_ShipsFromEncyclopedia(benchmark::State& state) {
    json data = json::object();
    for (int i = 0; i < 800; ++i) {
        data[std::to_string(kFirstShip + i)] = {
            {"localization", {{"mark", {{"en", "Ship " + std::to_string(i)}}}}},
            {"name", "PASC" + std::to_string(i) + "_Some_Ship"},
            {"level", 1 + i % 11},
            {"tags", {"uiPremium", "Cruiser"}},
            {"nation", "usa"},
            {"group", "upgradeable"},
            {"icons", {{"contour", "vehicle/contour/x.png"}}},
        };
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tidebell::ships_from_encyclopedia(data));
}
BENCHMARK(BM_ShipsFromEncyclopedia);

}  // namespace
