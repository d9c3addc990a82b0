// Every ship and the map of a real roster file resolve to names through a ship-database cache.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "refdata/map_db.hpp"
#include "refdata/ship_db.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::TempSettings;

const fs::path kFixtures = TIDEBELL_TEST_FIXTURES;

TEST(RosterNames, EveryShipAndTheMapOfARealRosterResolve) {
    TempSettings settings;
    fs::create_directories(settings.dir());
    const std::string cache = read_file(kFixtures / "ship_db" / "ships.v4.json");
    ASSERT_FALSE(cache.empty());
    // ShipDbOptions is given no cache path here, so the fixture must lie in the settings folder as
    // ships.v4.json before load_ship_db runs.
    fs::copy_file(kFixtures / "ship_db" / "ships.v4.json", settings.file("ships.v4.json"));

    auto refreshes = std::make_shared<std::atomic<int>>(0);
    ShipDbOptions options;
    options.now = [] { return std::chrono::system_clock::now(); };
    // The refresh body is dropped, so nothing is fetched. The counter is shared because the lambda
    // is moved into the database with its own copy of the pointer.
    options.spawn = [refreshes](const std::string&, std::function<void()>) {
        ++*refreshes;
        return true;
    };
    const ShipDb db = new_ship_db(std::move(options));
    load_ship_db(db);
    EXPECT_EQ(*refreshes, 0);  // a cache copied just now is fresh

    const json arena = json::parse(read_file(kFixtures / "arena" / "tempArenaInfo.json"));
    ASSERT_EQ(arena.at("vehicles").size(), 24u);
    ShipMap seen;
    for (const json& vehicle : arena.at("vehicles")) {
        const std::int64_t id = vehicle.at("shipId").get<std::int64_t>();
        const ShipInfo ship = lookup_ship(db, id);
        // An id the database lacks still gives a ship, named "Ship #" plus the id, so a missing
        // entry shows up in the name.
        EXPECT_FALSE(ship.name.starts_with("Ship #")) << id;
        EXPECT_FALSE(ship.ship_class.empty()) << id;
        EXPECT_FALSE(tier_roman(ship).empty()) << id;
        EXPECT_FALSE(nation_display_name(ship).empty()) << id;
        ASSERT_TRUE(ship_icon_url(db, id)) << id;
        // Keyed by id, so a ship that several players bring counts once and the size can be
        // compared with ship_count.
        seen.insert_or_assign(id, ship);
    }
    // The fixture holds exactly the roster's ships, in the form the program writes.
    EXPECT_EQ(seen.size(), ship_count(db));
    EXPECT_EQ(ship_cache_text(seen), cache);

    EXPECT_EQ(map_display_name(arena), "Solomon Islands");
    EXPECT_EQ(battle_type_name(arena), "Random Battle");
    // The copy loses first mapId and then mapName. The same name must still come out each time,
    // the last time from what else the arena record holds.
    json by_name = arena;
    by_name.erase("mapId");
    EXPECT_EQ(map_display_name(by_name), "Solomon Islands");
    by_name.erase("mapName");
    EXPECT_EQ(map_display_name(by_name), "Solomon Islands");
}

}  // namespace
}  // namespace tidebell
