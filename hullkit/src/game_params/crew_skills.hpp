// The skills of a crew parameter: tiers per ship class, flags, modifiers and, for skills that
// act through a trigger, the trigger's logic. Optional fields follow one rule: missing or none
// gives the default, a value of another kind fails the crew.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game_params/modifiers.hpp"
#include "game_params/pickle_value.hpp"

namespace hullkit {

struct SkillTiers {
    std::uint8_t air_carrier = 0;
    std::uint8_t auxiliary = 0;
    std::uint8_t battleship = 0;
    std::uint8_t cruiser = 0;
    std::uint8_t destroyer = 0;
    std::uint8_t submarine = 0;

    bool operator==(const SkillTiers&) const = default;
};

struct LogicTrigger {
    std::optional<std::int64_t> burn_count;
    std::optional<float> change_priority_target_penalty;
    std::string consumable_type;
    float cooling_delay = 0;
    std::optional<std::string> divider_type;
    std::optional<float> divider_value;
    float duration = 0;
    float energy_coeff = 0;
    std::optional<std::int64_t> flood_count;
    std::optional<float> health_factor;
    std::optional<std::vector<Modifier>> modifiers;
    std::string trigger_desc_ids;
    std::string trigger_type;
};

struct CrewSkill {
    std::string name;
    std::optional<LogicTrigger> logic_trigger;
    std::optional<std::vector<Modifier>> modifiers;
    SkillTiers tier;
    bool can_be_learned = false;
    bool is_epic = false;
    std::uint32_t skill_type = 0;  // the low 32 bits of the stored integer
    bool ui_treat_as_trigger = false;
};

// The skills in key order; entries holding none are left out.
ReadResult<std::vector<CrewSkill>> parse_crew_skills(const PickleDict& skills);
// Nothing for a none value.
ReadResult<std::optional<CrewSkill>> parse_crew_skill(const PickleValue& key,
                                                      const PickleValue& value);
ReadResult<LogicTrigger> parse_logic_trigger(const PickleDict& trigger);

}  // namespace hullkit
