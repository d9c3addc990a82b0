/*
 * Turns the dictionary of one ability into an Ability holding its variants and its purchase
 * fields. The variants are not listed under a key of their own: they sit among the ability's other
 * entries and are picked out by their content. Each one is read on its own, with some numbers
 * taken from a nested "logic" dictionary before the variant itself.
 */
#include "game_params/ability.hpp"

namespace hullkit {

namespace {

// A required time: an integer or a float; none is a value of the wrong kind.
ReadResult<float> required_time(const PickleDict& variant, std::string_view key) {
    const PickleValue* found = variant.find(key);
    // A missing key and a value of the wrong kind give different errors, so the message shows
    // which it was.
    if (found == nullptr) return fail(could_not_get(key));
    if (const auto number = found->to_f32()) return *number;
    return fail(not_f64(key));
}

ReadResult<AbilityVariant> read_variant(const PickleDict& variant) {
    AbilityVariant out;
    HULLKIT_READ(out.reload_time, required_time(variant, "reloadTime"));
    HULLKIT_READ(out.work_time, required_time(variant, "workTime"));
    const auto logic = get_dict(variant, "logic");
    // Unlike the two times above, these numbers may be absent or of the wrong kind; the field is
    // then left without a value and the variant is still read.
    out.dist_ship = variant_logic_f32(logic, variant, "distShip");
    out.dist_torpedo = variant_logic_f32(logic, variant, "distTorpedo");
    out.hydrophone_wave_radius = variant_logic_f32(logic, variant, "hydrophoneWaveRadius");
    out.radius = variant_logic_f32(logic, variant, "radius");
    HULLKIT_READ(out.special_sound_id, optional_text(variant, "SpecialSoundID"));
    HULLKIT_READ(out.consumable_type,
                 or_default(optional_text(variant, "consumableType"), std::string()));
    HULLKIT_READ(out.group, or_default(optional_text(variant, "group"), std::string()));
    HULLKIT_READ(out.icon_ids, or_default(optional_text(variant, "iconIDs"), std::string()));
    HULLKIT_READ(out.num_consumables,
                 or_default(optional_i64(variant, "numConsumables"), std::int64_t{0}));
    double preparation = 0;
    HULLKIT_READ(preparation, or_default(optional_f64(variant, "preparationTime"), 0.0));
    out.preparation_time = static_cast<float>(preparation);
    out.regeneration_hp_speed = variant_logic_f32(logic, variant, "regenerationHPSpeed");
    out.regeneration_hp_speed_units = variant_logic_f32(logic, variant, "regenerationHPSpeedUnits");
    return out;
}

}  // namespace

std::optional<float> variant_logic_f32(const std::optional<PickleDict>& logic,
                                       const PickleDict& variant, std::string_view key) {
    // A value in "logic" wins only if it is a number. With radius 5 there and 3 in the variant the
    // result is 5; if the one in "logic" is text, the result is 3.
    if (logic) {
        if (const PickleValue* found = logic->find(key)) {
            if (const auto number = found->to_f32()) return number;
        }
    }
    const PickleValue* own = variant.find(key);
    return own ? own->to_f32() : std::nullopt;
}

ReadResult<Ability> parse_ability(const PickleDict& param) {
    Ability out;
    for (const auto& [key, value] : param.entries()) {
        const auto variant = as_dict(value);
        // The presence of "numConsumables" marks a dictionary as a variant; plain values such as
        // "canBuy" and other dictionaries are skipped.
        if (!variant || !variant->contains("numConsumables")) continue;
        const auto name = key.as_text();
        // The key is checked only after that filter, so a key that is not text matters only on a
        // variant.
        if (!name) return fail(std::string("ability variant name is not a string"));
        AbilityVariant read;
        HULLKIT_READ(read, read_variant(*variant));
        out.variants[std::string(*name)] = std::move(read);
    }
    // These come from the ability's own dictionary and apply to all its variants.
    HULLKIT_READ(out.can_buy, require_bool(param, "canBuy"));
    HULLKIT_READ(out.cost_cr, require_i64(param, "costCR"));
    HULLKIT_READ(out.cost_gold, require_i64(param, "costGold"));
    HULLKIT_READ(out.free_of_charge, require_bool(param, "freeOfCharge"));
    return out;
}

}  // namespace hullkit
