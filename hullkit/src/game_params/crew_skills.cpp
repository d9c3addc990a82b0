/*
 * Turns a crew's skill dictionary into `CrewSkill` records. parse_crew_skills walks the entries
 * and hands each one to parse_crew_skill, which reads the trigger, the modifiers, the tiers and
 * the flags in that order. A trigger goes through parse_logic_trigger, and the modifiers of both
 * skill and trigger end in parse_modifiers. The first failure is passed straight up, so the caller
 * gets either the full list of skills or one error text, never a partial list.
 */
#include "game_params/crew_skills.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace hullkit {

namespace {

// Keys of a skill that are its own fields, never modifiers.
constexpr std::array<std::string_view, 9> kReservedSkillKeys = {
    "tier",         "column",       "isEpic",           "skillType",          "modifiers",
    "LogicTrigger", "canBeLearned", "uiTreatAsTrigger", "turnOffOnRetraining"};

// An absent number stays absent, so it can still be told from a stored 0.
std::optional<float> narrowed(const std::optional<double>& value) {
    if (!value) return std::nullopt;
    return static_cast<float>(*value);
}

// The tier is either a dict with one integer per ship class or a single integer for all classes. A
// missing tier, or one that is neither, gives zeros without a failure; an unreadable class value
// inside a dict does fail.
ReadResult<SkillTiers> read_tiers(const PickleValue* tier) {
    if (tier == nullptr) return SkillTiers{};
    if (const auto per_class = as_dict(*tier)) {
        // Filled in the order of kShipClassKeys and handed to SkillTiers by position: keys and
        // fields must keep the same order, or tiers land on the wrong class.
        std::array<std::uint8_t, 6> values{};
        for (std::size_t i = 0; i < kShipClassKeys.size(); ++i) {
            auto value = require_i64(*per_class, kShipClassKeys[i]);
            if (!value) return fail(std::move(value).error());
            values[i] = static_cast<std::uint8_t>(*value);
        }
        return SkillTiers{values[0], values[1], values[2], values[3], values[4], values[5]};
    }
    // A plain 3 becomes {3, 3, 3, 3, 3, 3}.
    if (const auto all = tier->as_int()) {
        const auto v = static_cast<std::uint8_t>(*all);
        return SkillTiers{v, v, v, v, v, v};
    }
    return SkillTiers{};
}

}  // namespace

ReadResult<LogicTrigger> parse_logic_trigger(const PickleDict& trigger) {
    LogicTrigger out;
    // Missing or none leaves the modifiers unset, while an empty dict gives a list that is set but
    // empty.
    if (const PickleValue* modifiers = trigger.find("modifiers");
        modifiers != nullptr && !modifiers->is_none()) {
        const auto dict = as_dict(*modifiers);
        if (!dict) return fail(not_dict("modifiers"));
        auto parsed = parse_modifiers(*dict);
        if (!parsed) return fail(std::move(parsed).error());
        out.modifiers = std::move(*parsed);
    }
    HULLKIT_READ(out.burn_count, optional_i64(trigger, "burnCount"));
    // `number` and, further down, `required` are reused for one field after another, so each value
    // has to be narrowed into its field before the next read overwrites it.
    std::optional<double> number;
    HULLKIT_READ(number, optional_f64(trigger, "changePriorityTargetPenalty"));
    out.change_priority_target_penalty = narrowed(number);
    HULLKIT_READ(out.consumable_type, require_text(trigger, "consumableType"));
    double required = 0;
    HULLKIT_READ(required, require_f64(trigger, "coolingDelay"));
    out.cooling_delay = static_cast<float>(required);
    HULLKIT_READ(out.divider_type, optional_text(trigger, "dividerType"));
    HULLKIT_READ(number, optional_f64(trigger, "dividerValue"));
    out.divider_value = narrowed(number);
    HULLKIT_READ(required, require_f64(trigger, "duration"));
    out.duration = static_cast<float>(required);
    HULLKIT_READ(required, require_f64(trigger, "energyCoeff"));
    out.energy_coeff = static_cast<float>(required);
    HULLKIT_READ(out.flood_count, optional_i64(trigger, "floodCount"));
    HULLKIT_READ(number, optional_f64(trigger, "healthFactor"));
    out.health_factor = narrowed(number);
    HULLKIT_READ(out.trigger_desc_ids, require_text(trigger, "triggerDescIds"));
    HULLKIT_READ(out.trigger_type, require_text(trigger, "triggerType"));
    return out;
}

// The key is checked before the value, so a key that is no text fails even when its value is none
// and would have been left out.
ReadResult<std::optional<CrewSkill>> parse_crew_skill(const PickleValue& key,
                                                      const PickleValue& value) {
    const auto name = key.as_text();
    if (!name) return fail(std::string("hashable_skill_name is not a String"));
    if (value.is_none()) return std::optional<CrewSkill>();
    const auto skill = as_dict(value);
    if (!skill) return fail(std::string("skill data is not dictionary"));

    CrewSkill out;
    if (const PickleValue* trigger = skill->find("LogicTrigger");
        trigger != nullptr && !trigger->is_none()) {
        const auto dict = as_dict(*trigger);
        if (!dict) return fail(not_dict("LogicTrigger"));
        HULLKIT_READ(out.logic_trigger, parse_logic_trigger(*dict));
    }

    const PickleValue* modifiers = skill->find("modifiers");
    // Only a dict counts here: "modifiers" holding none or a number falls through to the scan
    // below. An empty dict does count, and then the scan is not tried.
    if (const auto dict = modifiers != nullptr ? as_dict(*modifiers) : std::nullopt) {
        HULLKIT_READ(out.modifiers, parse_modifiers(*dict));
    } else {
        // The skill's other entries are its modifiers. A subset of sorted entries is still
        // sorted, so it can be read as a dict of its own.
        std::vector<PickleEntry> unreserved;
        for (const auto& entry : skill->entries()) {
            const auto entry_key = entry.key.as_text();
            // Skipped here because parse_modifiers would fail the whole skill on a key that is no
            // text.
            if (!entry_key) continue;
            if (std::find(kReservedSkillKeys.begin(), kReservedSkillKeys.end(), *entry_key) !=
                kReservedSkillKeys.end())
                continue;
            unreserved.push_back(entry);
        }
        // With nothing left over, the modifiers stay unset instead of becoming an empty list.
        if (!unreserved.empty())
            HULLKIT_READ(out.modifiers, parse_modifiers(PickleDict(unreserved)));
    }

    HULLKIT_READ(out.tier, read_tiers(skill->find("tier")));
    out.name = std::string(*name);
    std::optional<bool> flag;
    HULLKIT_READ(flag, optional_bool(*skill, "canBeLearned"));
    out.can_be_learned = flag.value_or(false);
    HULLKIT_READ(flag, optional_bool(*skill, "isEpic"));
    out.is_epic = flag.value_or(false);
    std::optional<std::int64_t> skill_type;
    HULLKIT_READ(skill_type, optional_i64(*skill, "skillType"));
    // A missing type becomes 0; a stored -1 becomes 4294967295.
    out.skill_type = static_cast<std::uint32_t>(skill_type.value_or(0));
    HULLKIT_READ(flag, optional_bool(*skill, "uiTreatAsTrigger"));
    out.ui_treat_as_trigger = flag.value_or(false);
    return std::optional<CrewSkill>(std::move(out));
}

ReadResult<std::vector<CrewSkill>> parse_crew_skills(const PickleDict& skills) {
    std::vector<CrewSkill> out;
    out.reserve(4);
    for (const auto& [key, value] : skills.entries()) {
        auto skill = parse_crew_skill(key, value);
        if (!skill) return fail(std::move(skill).error());
        // The outer result has been checked above; this tests the inner optional, which is empty
        // for a none entry.
        if (*skill) out.push_back(std::move(**skill));
    }
    return out;
}

}  // namespace hullkit
