// The nested structures of a ship parameter: hardpoint mounts with their armour maps and mount
// species, pitch dead zones, cameras and their trajectories, ability slots, and the
// trailing-number sort key of mount names. Only the ability readers fail; every other reader
// passes over what it cannot use.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game_params/pickle_value.hpp"

namespace hullkit {

// Plate thickness in millimetres by material id (the collision material of the armour
// geometry), then by layer. The game stores both in one key: material in the low 16 bits,
// layer in the high 16 bits.
using ArmorMap = std::unordered_map<std::uint16_t, std::map<std::uint32_t, float>>;

enum class MountSpecies : std::uint8_t {
    Main,
    Secondary,
    AAircraft,
    Torpedo,
    DCharge,
    FireControl,  // the text "Fire control"
    Search,
    MissileGun,
    Decoration,
};

using Vec3 = std::array<float, 3>;

struct HardpointMount {
    std::string name;
    std::string model;
    std::vector<std::array<float, 4>> pitch_dead_zones;
    std::optional<ArmorMap> armor;
    std::optional<MountSpecies> species;
};

struct CameraTrajectory {
    std::array<Vec3, 2> pos_center{};
    // Pair i is (element i of "semiAxisH", element i of "semiAxisV").
    std::array<std::pair<float, float>, 2> semi_axes{};
    bool ignore_height_multiplier = false;
};

struct ShipCamera {
    std::string name;
    std::string tags;
    CameraTrajectory inner_trajectory;
    std::optional<CameraTrajectory> outer_trajectory;
};

struct AbilitySlot {
    std::int64_t slot = 0;
    std::vector<std::pair<std::string, std::string>> abils;
};

ArmorMap parse_armor_map(const PickleDict& armor);
std::optional<MountSpecies> parse_mount_species(std::string_view text);

std::optional<Vec3> read_vec3(const PickleValue& value);
std::optional<Vec3> vec3_at(const PickleValue& value, std::size_t index);
std::optional<std::pair<float, float>> read_pair(const PickleValue& value);

// The "HP_" entries of the component dictionary named `component`, in key order.
std::vector<HardpointMount> parse_mounts(const PickleDict& ship, std::string_view component);
std::vector<std::array<float, 4>> parse_pitch_dead_zones(std::span<const PickleValue> values);
// Sorted by name, byte by byte.
std::vector<ShipCamera> parse_cameras(const PickleDict& ship);
std::optional<CameraTrajectory> parse_trajectory(const PickleValue& value);

// The walk over the entries of "ShipAbilities": each call reads the next slot, passing over
// entries that hold none; nothing once the entries are used up.
struct AbilitySlotWalk {
    std::span<const PickleEntry> entries;
    std::size_t next = 0;
};
ReadResult<std::optional<AbilitySlot>> parse_ability_slot(AbilitySlotWalk& walk);
ReadResult<std::pair<std::string, std::string>> parse_ability_entry(
    std::span<const PickleValue> entry);

// The number the text's trailing ASCII digits spell; 4294967295 without digits or above it.
std::uint32_t trailing_number(std::string_view text);

}  // namespace hullkit
