// Ship parameters: level and group, upgrades, ability slots, hull upgrades with the components
// and mounts they fit, ammunition and ranges of the batteries, and from the chosen hull
// component the model, the armour map and the hit locations.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "game_params/pickle_value.hpp"
#include "game_params/ship_records.hpp"

namespace hullkit {

enum class ComponentKind : std::uint8_t {
    Hull,
    Artillery,
    Atba,
    AirDefense,
    Directors,
    Finders,
    Radars,
    Torpedoes,
};

// The key under which a hull upgrade's "components" lists each kind, in kind order.
inline constexpr std::array<std::string_view, 8> kComponentKeys = {
    "hull", "artillery", "atba", "airDefense", "directors", "finders", "radars", "torpedoes"};

using MountedComponent = std::pair<std::string, std::vector<HardpointMount>>;

struct HullUpgrade {
    std::map<ComponentKind, std::string> component_names;
    std::map<ComponentKind, std::vector<std::string>> component_alternatives;
    std::map<ComponentKind, MountedComponent> components;
    // The second and later names of every alternatives list, with their mounts.
    std::unordered_map<std::string, MountedComponent> alternative_components;
    std::optional<std::string> model;
    std::optional<float> draft;
    std::optional<float> dock_y_offset;
    float visibility_factor = 0;
    float visibility_factor_by_plane = 0;
};

struct ShipConfigData {
    std::unordered_map<std::string, HullUpgrade> hull_upgrades;
    std::unordered_set<std::string> main_battery_ammo;
    std::unordered_set<std::string> secondary_ammo;
    std::unordered_set<std::string> torpedo_ammo;
    std::vector<std::string> secondary_ammo_by_mount;
    std::optional<float> main_battery_range;
    std::optional<float> secondary_range;
};

struct HitLocation {
    std::string hl_type;
    float max_hp = 0;
    float regenerated_hp_part = 0;
    float thickness = 0;
    std::vector<std::string> splash_boxes;
};

struct Vehicle {
    std::string group;
    std::uint32_t level = 0;  // the low 32 bits of the stored integer
    std::vector<std::string> upgrades;
    std::optional<std::vector<std::vector<std::pair<std::string, std::string>>>> abilities;
    std::optional<ShipConfigData> config;
    std::optional<std::string> model;
    std::optional<ArmorMap> armor;
    std::optional<std::unordered_map<std::string, HitLocation>> hit_locations;
    std::vector<std::string> permoflages;
    std::vector<ShipCamera> cameras;
};

ReadResult<Vehicle> parse_vehicle(const PickleDict& ship);

}  // namespace hullkit
