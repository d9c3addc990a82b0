// The ship list and armour extraction end to end on the synthetic installation (the armoured
// test ship and its fleet): both cache files written, hull and mount thicknesses, and a second
// run served from the cache files without opening the game data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "armory/armor_cache.hpp"
#include "armory/game_assets.hpp"
#include "armory/ship_list.hpp"
#include "support/env_guard.hpp"
#include "support/game_files.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
namespace kit = hullkit::testing;

class ArmoryInstallTest : public ::testing::Test {
  protected:
    testing::TempSettings settings;
    testing::TempDir root;
    fs::path game = root.path() / "game";

    void SetUp() override {
        kit::ShipInstallSpec spec;
        spec.fleet = true;
        spec.hull_triangles = 300;
        kit::write_build(game, kit::ship_build(12, spec));
        fs::create_directories(settings.dir());
        std::ofstream(settings.file("config.json"))
            << R"({"replays_path": ")" << (game / "replays").string() << R"("})";
    }
};

bool has_thickness(const ShipArmor& armor, const std::string& zone, float mm) {
    return std::any_of(armor.tris.begin(), armor.tris.end(), [&](const Tri& tri) {
        return armor.zones.at(tri.zone) == zone && tri.thickness == mm;
    });
}

TEST_F(ArmoryInstallTest, ListsTheFleetAndExtractsTheTestShipThenServesBothFromTheCache) {
    GameAssetsSlot slot;
    SharedArmorState shared;
    const ShipListAnswer answer = load_ship_list(slot, shared);
    ASSERT_TRUE(std::holds_alternative<std::vector<ShipMeta>>(answer))
        << std::get<std::string>(answer);
    const auto& ships = std::get<std::vector<ShipMeta>>(answer);
    std::vector<std::string> listed;
    for (const auto& ship : ships)
        listed.push_back(std::to_string(ship.tier) + " " + ship.name + " · " + ship.nation + " · " +
                         ship.ship_class);
    // "Retired Kite" is disabled and PASB912 has no English name.
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "11 Lan Feng · Pan Asia · DD",
                          "10 Kirishio · Japan · BB",
                          "10 Seehund Nord · Germany · SS",
                          "9 Harbor Watch · USA · Cruiser",
                          "8 Tidebell Test Sloop · USA · DD",
                          "8 Vetreny · USSR · DD",
                          "7 Belle Rive · France · BB",
                          "6 Fenwick · U.K. · CV",
                          "5 Lago Scuro · Italy · Cruiser",
                          "3 Tasman Gull · Commonwealth · Cruiser",
                          "2 Nordvik · Europe · DD",
                      }));
    EXPECT_TRUE(slot.assets);
    EXPECT_FALSE(shared.state.reading_game_data);
    const fs::path cache = settings.dir() / "armor_cache";
    EXPECT_TRUE(fs::exists(cache / "ships_3_12.json"));

    shared.state.ships = ships;
    load_ship_armor(slot, shared, kit::kTestShipIndex);
    ASSERT_FALSE(shared.state.error_text) << *shared.state.error_text;
    ASSERT_TRUE(shared.state.meshes.contains(kit::kTestShipIndex));
    const ShipArmor& armor = *shared.state.meshes.at(kit::kTestShipIndex);
    EXPECT_EQ(armor.name, "Tidebell Test Sloop");
    EXPECT_TRUE(has_thickness(armor, "Citadel", kit::kCitadelBeltMm));
    EXPECT_TRUE(has_thickness(armor, "Turret", kit::kTurretFrontMm));
    EXPECT_EQ(armor.normals.size(), armor.positions.size());
    EXPECT_TRUE(fs::exists(cache / "PXSD108_3_12.json"));

    // A later run: nothing opened, the same list and mesh.
    GameAssetsSlot later_slot;
    SharedArmorState later;
    EXPECT_EQ(std::get<std::vector<ShipMeta>>(load_ship_list(later_slot, later)), ships);
    load_ship_armor(later_slot, later, kit::kTestShipIndex);
    ASSERT_TRUE(later.state.meshes.contains(kit::kTestShipIndex));
    EXPECT_EQ(*later.state.meshes.at(kit::kTestShipIndex), armor);
    EXPECT_FALSE(later_slot.assets);
}

TEST_F(ArmoryInstallTest, ExportFailuresSayWhatFailedInPlainWordsAndLogTheDetails) {
    GameAssetsSlot slot;
    SharedArmorState shared;
    load_ship_armor(slot, shared, "PNOPE01");
    ASSERT_TRUE(shared.state.error_text);
    // Not listed, so there is no name to give; the internal id and the step stay off screen.
    EXPECT_EQ(*shared.state.error_text,
              "Could not read the armor model of this ship from the game files. The details are "
              "in crash.log.");
    const std::string log = testing::read_file(settings.file("crash.log"));
    EXPECT_NE(log.find("armory"), std::string::npos) << log;
    EXPECT_NE(log.find("load_ship: "), std::string::npos) << log;
    EXPECT_NE(log.find("PNOPE01"), std::string::npos) << log;
    EXPECT_NE(log.find(".cpp:"), std::string::npos) << log;
    EXPECT_EQ(shared.state.failed_ships.at("PNOPE01"), *shared.state.error_text);

    // A listed ship whose model files are missing is named as the list names it.
    ASSERT_TRUE(std::holds_alternative<std::vector<ShipMeta>>(load_ship_list(slot, shared)));
    shared.state.ships = std::get<std::vector<ShipMeta>>(load_ship_list(slot, shared));
    load_ship_armor(slot, shared, "PJSB901");
    EXPECT_EQ(shared.state.failed_ships.at("PJSB901"),
              "Could not read the armor model of Kirishio from the game files. The details are in "
              "crash.log.");
    EXPECT_TRUE(slot.assets);  // the game data stays open for the next request
}

}  // namespace
}  // namespace tidebell
