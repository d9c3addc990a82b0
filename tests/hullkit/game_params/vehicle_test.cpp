/*
 * Runs parse_vehicle over ships built in memory and checks the Vehicle or error text that comes
 * back. Tests start from one minimal ship, layer further keys on it with with(), and pass it to
 * vehicle_of, which builds a tree and parses its root dict. Several inputs carry a wrong element,
 * such as an integer among names, to show whether it is skipped, drops its owner or fails the
 * whole read.
 */
#include "game_params/vehicle.hpp"

#include <gtest/gtest.h>

#include "support/game_params.hpp"

namespace hullkit {
namespace {

using testing::dict;
using testing::list;
using testing::none;
using testing::Pv;
using testing::tuple;
using testing::with;

// The tree is a local and is gone on return, so the Vehicle has to hold its own data, which the
// tests read afterwards. The root is dereferenced unchecked: ship must be a dict.
ReadResult<Vehicle> vehicle_of(const Pv& ship) {
    auto tree = testing::tree_of(ship);
    return parse_vehicle(*as_dict(tree.root()));
}

// Level and ShipUpgradeInfo have to be present, and an empty upgrade dict is accepted. There is no
// hull key; tests that need one add it.
const Pv kBareShip = dict({{"ShipUpgradeInfo", dict({})}, {"level", 8}, {"group", "start"}});

Pv hull_upgrade(std::vector<std::pair<Pv, Pv>> components) {
    return dict({{"ucType", "_Hull"}, {"components", dict(std::move(components))}});
}

TEST(VehicleTest, ABareShipTakesItsHullFromAHull) {
    // With no upgrades the hull comes from the ship's own A_Hull key. Bow has a hlType and becomes
    // a hit location, its missing maxHP reading as 0; the empty dict X has no hlType and is left
    // out.
    auto ship = vehicle_of(with(kBareShip, "A_Hull",
                                dict({{"model", "ship.model"},
                                      {"armor", dict({{1, 10}})},
                                      {"Bow", dict({{"hlType", "Bow"}})},
                                      {"X", dict({})}})));
    ASSERT_TRUE(ship.ok()) << ship.error();
    EXPECT_TRUE(ship->upgrades.empty());
    EXPECT_EQ(ship->level, 8u);
    EXPECT_EQ(ship->group, "start");
    EXPECT_FALSE(ship->config.has_value());
    EXPECT_FALSE(ship->abilities.has_value());
    EXPECT_EQ(ship->model, "ship.model");
    EXPECT_EQ(ship->armor->at(1).at(0), 10.0f);
    ASSERT_EQ(ship->hit_locations->size(), 1u);
    EXPECT_EQ(ship->hit_locations->at("Bow").max_hp, 0.0f);

    // Having no hull is not an error: model, armour and hit locations just stay unset.
    auto hullless = vehicle_of(kBareShip);
    EXPECT_FALSE(hullless->model.has_value() || hullless->armor.has_value() ||
                 hullless->hit_locations.has_value());
}

TEST(VehicleTest, LevelGroupAndUpgradeFailuresInReadingOrder) {
    // Level ends up unsigned, so -1 wraps to 2^32 - 1 = 4294967295 and is not rejected.
    EXPECT_EQ(vehicle_of(with(kBareShip, "level", -1))->level, 4294967295u);
    struct Case {
        const char* what;
        Pv ship;
        const char* text;
    };
    // Two cases hold two faults each to pin the reading order. With ShipUpgradeInfo and level both
    // missing, the upgrade error is reported; with a float level and a list for ShipAbilities, the
    // abilities error is. Level is therefore read after both.
    const std::vector<Case> cases = {
        {"level float", with(kBareShip, "level", 8.0), "level is not an i64"},
        {"no level", testing::without(kBareShip, "level"), "could not get level"},
        {"group integer", with(kBareShip, "group", 1), "group is not a String"},
        {"no upgrades, no level",
         testing::without(testing::without(kBareShip, "ShipUpgradeInfo"), "level"),
         "could not get ShipUpgradeInfo"},
        {"upgrades none", with(kBareShip, "ShipUpgradeInfo", none()),
         "ShipUpgradeInfo is not a HashMap < (), ()>"},
        {"upgrade key integer", with(kBareShip, "ShipUpgradeInfo", dict({{1, dict({})}})),
         "upgrade name is not a string"},
        {"abilities list before everything",
         with(with(kBareShip, "level", 8.0), "ShipAbilities", list({})),
         "ShipAbilities is not a HashMap < (), ()>"},
    };
    for (const auto& c : cases) {
        auto ship = vehicle_of(c.ship);
        ASSERT_FALSE(ship.ok()) << c.what;
        EXPECT_EQ(ship.error(), c.text) << c.what;
    }
}

TEST(VehicleTest, AbilitySlotsInUnsignedSlotOrder) {
    // None leaves abilities unset, while an empty dict gives a present but empty collection.
    EXPECT_FALSE(vehicle_of(with(kBareShip, "ShipAbilities", none()))->abilities.has_value());
    EXPECT_TRUE(vehicle_of(with(kBareShip, "ShipAbilities", dict({})))->abilities->empty());
    auto slot = [](int number, const char* name) {
        return dict({{"slot", number}, {"abils", list({list({name, ""})})}});
    };
    // Key order a, b, c would give three, negative, one. Compared as unsigned, slot -1 is the
    // largest number and goes last, after 1 and 3.
    auto ship = vehicle_of(
        with(kBareShip, "ShipAbilities",
             dict({{"a", slot(3, "three")}, {"b", slot(-1, "negative")}, {"c", slot(1, "one")}})));
    ASSERT_TRUE(ship.ok());
    std::vector<std::string> order;
    for (const auto& abils : *ship->abilities)
        order.push_back(abils[0].first);
    EXPECT_EQ(order, (std::vector<std::string>{"one", "three", "negative"}));
}

TEST(VehicleTest, HullUpgradesNameTheirComponentsAndMounts) {
    const Pv mounts = dict({{"HP_1", dict({{"model", "t.model"}})}});
    // H2 starts its list with an integer, which is passed over to reach B_Hull. H4 names a hull
    // whose visibilityFactor is 0.0, and that counts the same as having none. H1 and H4 still
    // appear in the plain list of upgrade names.
    const Pv ship = with(
        with(with(with(kBareShip, "ShipUpgradeInfo",
                       dict({{"H1", hull_upgrade({{"hull", tuple({"B_Hull"})}})},
                             {"H2", hull_upgrade({{"hull", list({1, "B_Hull"})}})},
                             {"H3", hull_upgrade({{"artillery", list({"Art1", "Art2", "Art3"})}})},
                             {"H4", hull_upgrade({{"hull", list({"C_Hull"})}})}})),
                  "B_Hull", dict({{"visibilityFactor", 0.8}, {"model", "b.model"}, {"draft", 3}})),
             "C_Hull", dict({{"visibilityFactor", 0.0}})),
        "Art1", mounts);
    const Pv full = with(with(ship, "Art2", mounts), "Art3", dict({}));
    auto read = vehicle_of(full);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->upgrades, (std::vector<std::string>{"H1", "H2", "H3", "H4"}));
    const auto& upgrades = read->config->hull_upgrades;
    EXPECT_EQ(upgrades.count("H1"), 0u);  // a tuple names no hull
    EXPECT_EQ(upgrades.count("H4"), 0u);  // no mounts, no visibility
    ASSERT_EQ(upgrades.count("H2"), 1u);
    EXPECT_EQ(upgrades.at("H2").component_names.at(ComponentKind::Hull), "B_Hull");
    EXPECT_EQ(upgrades.at("H2").model, "b.model");
    EXPECT_EQ(upgrades.at("H2").draft, 3.0f);
    const HullUpgrade& artillery = upgrades.at("H3");
    // The first name is the main component. component_alternatives keeps the whole list, main name
    // included, while alternative_components holds the further names that have mounts.
    EXPECT_EQ(artillery.components.at(ComponentKind::Artillery).first, "Art1");
    EXPECT_EQ(artillery.component_alternatives.at(ComponentKind::Artillery),
              (std::vector<std::string>{"Art1", "Art2", "Art3"}));
    EXPECT_EQ(artillery.alternative_components.size(), 1u);  // Art3 has no mounts
    EXPECT_EQ(artillery.alternative_components.at("Art2").second.size(), 1u);
    // The smallest stored upgrade is H2, which names B_Hull.
    EXPECT_EQ(read->model, "b.model");
}

TEST(VehicleTest, TheSmallestStoredHullUpgradeDecidesTheHull) {
    const Pv mounts = dict({{"HP_1", dict({{"model", "t.model"}})}});
    // A is stored because its artillery has mounts, and it sorts before B. It names no hull, so
    // the model comes from A_Hull; searching on to the first upgrade with a hull would give b.
    const Pv ship = with(with(with(with(kBareShip, "ShipUpgradeInfo",
                                        dict({{"A", hull_upgrade({{"artillery", list({"Art"})}})},
                                              {"B", hull_upgrade({{"hull", list({"B_Hull"})}})}})),
                                   "Art", mounts),
                              "B_Hull", dict({{"visibilityFactor", 1.0}, {"model", "b"}})),
                         "A_Hull", dict({{"model", "a"}}));
    EXPECT_EQ(vehicle_of(ship)->model, "a");
}

TEST(VehicleTest, BatteriesGiveAmmunitionAndRanges) {
    auto gun = [](const char* ammo) { return dict({{"ammoList", list({ammo})}}); };
    // A3 begins its list with an integer. Here that drops the battery, where a hull list skips the
    // integer, so Art3's range of 20000 and its ammunition X reach no result.
    const Pv upgrades = dict({
        {"A1",
         dict({{"ucType", "_Artillery"}, {"components", dict({{"artillery", list({"Art1"})}})}})},
        {"A2",
         dict({{"ucType", "_Artillery"}, {"components", dict({{"artillery", list({"Art2"})}})}})},
        {"A3", dict({{"ucType", "_Artillery"},
                     {"components", dict({{"artillery", list({1, "Art3"})}})}})},
        {"H1", hull_upgrade({{"atba", list({"Atba1"})}})},
        {"H2", hull_upgrade({{"atba", list({"Atba2"})}})},
        {"T1",
         dict({{"ucType", "_Torpedoes"}, {"components", dict({{"torpedoes", list({"Torp"})}})}})},
    });
    Pv ship = with(kBareShip, "ShipUpgradeInfo", upgrades);
    ship = with(ship, "Art1", dict({{"maxDist", 17000}, {"HP_1", gun("AP1")}}));
    ship = with(ship, "Art2", dict({{"maxDist", 15000}, {"HP_1", gun("HE1")}}));
    ship = with(ship, "Art3", dict({{"maxDist", 20000}, {"HP_1", gun("X")}}));
    ship = with(ship, "Atba1",
                dict({{"maxDist", 5000},
                      {"HP_S_1", gun("x")},
                      {"HP_S_10", gun("y")},
                      {"HP_S_2", gun("z")},
                      {"HP_S", gun("w")}}));
    ship = with(ship, "Atba2", dict({{"HP_S_1", gun("v")}}));
    ship = with(ship, "Torp", dict({{"HP_T_1", dict({{"ammoList", tuple({"T", 3})}})}}));
    auto read = vehicle_of(ship);
    ASSERT_TRUE(read.ok());
    const ShipConfigData& config = *read->config;
    EXPECT_EQ(config.main_battery_range, 17000.0f);
    EXPECT_EQ(config.main_battery_ammo, (std::unordered_set<std::string>{"AP1", "HE1"}));
    EXPECT_EQ(config.secondary_range, 5000.0f);
    EXPECT_EQ(config.secondary_ammo, (std::unordered_set<std::string>{"x", "y", "z", "w", "v"}));
    // Mounts sort by number, 1, 2, 10, and HP_S without a number goes last; text order would put
    // 10 before 2. The v of Atba2 is in the set above but not in this list.
    EXPECT_EQ(config.secondary_ammo_by_mount, (std::vector<std::string>{"x", "z", "y", "w"}));
    EXPECT_EQ(config.torpedo_ammo, std::unordered_set<std::string>{"T"});
    EXPECT_TRUE(config.hull_upgrades.empty());
}

TEST(VehicleTest, HitLocationsAndPermoflages) {
    // Bad has an integer hlType and loses its whole hit location, while a wrong element inside
    // splashBoxes or permoflages is dropped alone.
    auto read = vehicle_of(with(with(kBareShip, "A_Hull",
                                     dict({{"Cit", dict({{"hlType", "Citadel"},
                                                         {"maxHP", 100},
                                                         {"splashBoxes", tuple({"a", 1, "b"})}})},
                                           {"Bad", dict({{"hlType", 3}})}})),
                                "permoflages", tuple({"p1", "p2", 3})));
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read->hit_locations->size(), 1u);
    const HitLocation& citadel = read->hit_locations->at("Cit");
    EXPECT_EQ(citadel.max_hp, 100.0f);
    EXPECT_EQ(citadel.splash_boxes, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read->permoflages, (std::vector<std::string>{"p1", "p2"}));
}

}  // namespace
}  // namespace hullkit
