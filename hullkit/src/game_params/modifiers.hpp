// Modifier dictionaries: named numbers, one for every ship class or one per class, with an
// optional list of consumables the whole dictionary excludes. Crew skills, their triggers,
// exteriors and modernizations all read theirs with `parse_modifiers`.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game_params/pickle_value.hpp"

namespace hullkit {

// The class keys of the game data, in the order of the fields below.
inline constexpr std::array<std::string_view, 6> kShipClassKeys = {
    "AirCarrier", "Auxiliary", "Battleship", "Cruiser", "Destroyer", "Submarine"};

struct SpeciesValues {
    float air_carrier = 0;
    float auxiliary = 0;
    float battleship = 0;
    float cruiser = 0;
    float destroyer = 0;
    float submarine = 0;

    bool operator==(const SpeciesValues&) const = default;
};

struct Modifier {
    std::string name;
    std::vector<std::string> excluded_consumables;
    SpeciesValues values;

    bool operator==(const Modifier&) const = default;
};

// One modifier per numeric entry and per entry holding a per-class dict with "AirCarrier", in
// key order. Fails only on a key that is no text: "modifier name is not a string".
ReadResult<std::vector<Modifier>> parse_modifiers(const PickleDict& dict);

Modifier uniform_modifier(std::string_view name, const std::vector<std::string>& excluded,
                          float value);

// The number under the class key as a 32-bit float; 1.0 when missing or not numeric.
float species_value(const PickleDict& per_class, std::string_view class_key);

}  // namespace hullkit
