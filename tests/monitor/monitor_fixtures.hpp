// Fixture data shared by the monitor tests: the real roster file and a ship database filled from
// the ship-database fixture without touching the settings folder or the network.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "refdata/ship_db.hpp"
#include "support/env_guard.hpp"

namespace tidebell::testing {

inline const std::filesystem::path kMonitorFixtures = TIDEBELL_TEST_FIXTURES;

inline std::string arena_fixture_text() {
    return read_file(kMonitorFixtures / "arena" / "tempArenaInfo.json");
}

inline nlohmann::json arena_fixture() {
    return nlohmann::json::parse(arena_fixture_text());
}

// A database holding the fixture's ships; it never fetches.
inline ShipDb fixture_ship_db() {
    ShipDbOptions options;
    options.spawn = [](const std::string&, std::function<void()>) { return true; };
    options.now = [] { return std::chrono::system_clock::now(); };
    options.sleep = [](std::chrono::seconds) {};
    ShipDb db = new_ship_db(std::move(options));
    replace_ships(db, ships_from_cache(nlohmann::json::parse(
                          read_file(kMonitorFixtures / "ship_db" / "ships.v4.json"))));
    return db;
}

}  // namespace tidebell::testing
