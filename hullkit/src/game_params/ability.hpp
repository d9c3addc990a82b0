// Consumable parameters: named variants (every sub-dictionary holding "numConsumables") with
// their times and effect values, and the purchase terms of the parameter itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game_params/pickle_value.hpp"

namespace hullkit {

struct AbilityVariant {
    std::optional<std::string> special_sound_id;
    std::string consumable_type;
    std::string group;
    std::string icon_ids;
    std::int64_t num_consumables = 0;
    float preparation_time = 0;
    float reload_time = 0;
    float work_time = 0;
    std::optional<float> dist_ship;
    std::optional<float> dist_torpedo;
    std::optional<float> hydrophone_wave_radius;
    std::optional<float> radius;
    std::optional<float> regeneration_hp_speed;
    std::optional<float> regeneration_hp_speed_units;
};

struct Ability {
    std::unordered_map<std::string, AbilityVariant> variants;
    std::int64_t cost_cr = 0;
    std::int64_t cost_gold = 0;
    bool can_buy = false;
    bool free_of_charge = false;
};

ReadResult<Ability> parse_ability(const PickleDict& param);

// An effect value: a number in the logic dictionary wins; otherwise the variant's own number.
std::optional<float> variant_logic_f32(const std::optional<PickleDict>& logic,
                                       const PickleDict& variant, std::string_view key);

}  // namespace hullkit
