/*
 * Flattens a modifier dictionary into a list in which each modifier carries six class values,
 * whether the data held one number or a dict per class.
 */
#include "game_params/modifiers.hpp"

namespace hullkit {

Modifier uniform_modifier(std::string_view name, const std::vector<std::string>& excluded,
                          float value) {
    return {std::string(name), excluded, {value, value, value, value, value, value}};
}

float species_value(const PickleDict& per_class, std::string_view class_key) {
    const PickleValue* found = per_class.find(class_key);
    if (found == nullptr) return 1.0f;
    return found->to_f32().value_or(1.0f);
}

ReadResult<std::vector<Modifier>> parse_modifiers(const PickleDict& dict) {
    // Collected before the loop because each modifier gets its own copy, including those whose key
    // sorts ahead of "excludedConsumables".
    std::vector<std::string> excluded;
    if (const PickleValue* list = dict.find("excludedConsumables")) {
        if (auto items = list->as_list()) excluded = collect_texts(*items);
    }
    std::vector<Modifier> modifiers;
    modifiers.reserve(4);
    for (const auto& [key, value] : dict.entries()) {
        const auto name = key.as_text();
        if (!name) return fail(std::string("modifier name is not a string"));
        if (*name == "excludedConsumables") continue;
        if (auto number = value.to_f32()) {
            modifiers.push_back(uniform_modifier(*name, excluded, *number));
            continue;
        }
        const auto per_class = as_dict(value);
        // "AirCarrier" marks a dict as per-class. Other dicts, texts and the like are passed over
        // without a failure.
        if (!per_class || !per_class->contains("AirCarrier")) continue;
        // Values are placed by position, so this order must match the fields of SpeciesValues.
        modifiers.push_back(
            {std::string(*name),
             excluded,
             {species_value(*per_class, "AirCarrier"), species_value(*per_class, "Auxiliary"),
              species_value(*per_class, "Battleship"), species_value(*per_class, "Cruiser"),
              species_value(*per_class, "Destroyer"), species_value(*per_class, "Submarine")}});
    }
    return modifiers;
}

}  // namespace hullkit
