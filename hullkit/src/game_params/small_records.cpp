/*
 * Reads the smaller parameter kinds, one function for each, from a parameter's dictionary into a
 * plain record. Lenient keys go through small helpers that turn missing or unusable values into an
 * empty text, an empty optional or an empty list. Strict keys go through HULLKIT_READ, which ends
 * the function with a failure, so the order of those lines decides which failure is reported when
 * several keys are bad. Readers with only lenient keys return the record directly and can't fail.
 * Aircraft are the one kind that also looks into another parameter, to find the ammunition type of
 * their bomb.
 */
#include "game_params/small_records.hpp"

#include <algorithm>

namespace hullkit {

namespace {

// A lenient key: the value when present and not none, else nothing.
const PickleValue* present(const PickleDict& dict, std::string_view key) {
    const PickleValue* found = dict.find(key);
    return found == nullptr || found->is_none() ? nullptr : found;
}

// Folds a missing text and an empty one into the same result, for fields where the difference
// doesn't matter.
std::string lenient_text(const PickleDict& dict, std::string_view key) {
    return get_text(dict, key).value_or(std::string());
}

// Keeps "not given" apart from false, so the caller can still tell whether the key held a boolean.
std::optional<bool> lenient_bool(const PickleDict& dict, std::string_view key) {
    const PickleValue* found = dict.find(key);
    return found ? found->as_bool() : std::nullopt;
}

// Treats an empty text like a missing one, so a filled optional always holds at least one
// character.
std::optional<std::string> non_empty_text(const PickleDict& dict, std::string_view key) {
    auto text = get_text(dict, key);
    if (text && text->empty()) return std::nullopt;
    return text;
}

// Without a usable "modifiers" dictionary the result is an empty list and not a failure. A failure
// can come only from parse_modifiers, on the contents of the dictionary.
ReadResult<std::vector<Modifier>> modifiers_under(const PickleDict& param) {
    const auto dict = get_dict(param, "modifiers");
    if (!dict) return std::vector<Modifier>();
    return parse_modifiers(*dict);
}

}  // namespace

std::vector<std::string> get_text_list(const PickleDict& dict, std::string_view key) {
    const PickleValue* found = dict.find(key);
    if (found == nullptr) return {};
    if (auto items = found->as_list()) return collect_texts(*items);
    return {};
}

// Follows the name to another parameter and reads its type there. A broken step on the way, such
// as an unknown name, gives nothing.
std::optional<std::string> resolve_ammo_type(const PickleDict& all_params, std::string_view name) {
    const auto param = get_dict(all_params, name);
    if (!param) return std::nullopt;
    return get_text(*param, "ammoType");
}

// Compares whole elements, case included: a longer text that merely contains the word doesn't
// match. An empty list gives false.
bool any_is_airsupport(const std::vector<std::string>& texts) {
    return std::find(texts.begin(), texts.end(), "airsupport") != texts.end();
}

bool any_is_consumable(const std::vector<std::string>& texts) {
    return std::find(texts.begin(), texts.end(), "consumable") != texts.end();
}

ReadResult<AchievementData> read_achievement_data(const PickleDict& param) {
    AchievementData out;
    HULLKIT_READ(out.group, or_default(optional_bool(param, "group"), false));
    HULLKIT_READ(out.one_per_battle, or_default(optional_bool(param, "onePerBattle"), false));
    HULLKIT_READ(out.ui_type, or_default(optional_text(param, "uiType"), std::string()));
    HULLKIT_READ(out.ui_name, or_default(optional_text(param, "uiName"), std::string()));
    return out;
}

AircraftData read_aircraft_data(const PickleDict& param, const PickleDict& all_params) {
    AircraftData out;
    const auto subtypes = get_text_list(param, "planeSubtype");
    // The order of the tests sets the priority: a plane whose subtypes list both words becomes
    // Airsupport. With neither, the category stays Other.
    if (any_is_airsupport(subtypes)) {
        out.category = PlaneCategory::Airsupport;
    } else if (any_is_consumable(subtypes)) {
        out.category = PlaneCategory::Consumable;
    }
    // An empty bomb name means no lookup at all, so it can't match a parameter stored under an
    // empty key.
    if (const auto bomb = get_text(param, "bombName"); bomb && !bomb->empty())
        out.bomb_ammo_type = resolve_ammo_type(all_params, *bomb);
    return out;
}

ReadResult<BuildingData> read_building_data(const PickleDict& param) {
    BuildingData out;
    std::int64_t level = 0;
    HULLKIT_READ(level, require_i64(param, "level"));
    // Going through the unsigned type keeps the low 32 bits: 4294967298 becomes 2 and 4294967295
    // becomes -1. A large level is cut down, not rejected.
    out.level = static_cast<std::int32_t>(static_cast<std::uint32_t>(level));
    // A missing hull or health leaves 0, so a health of 0 can also mean that none was stored.
    if (const auto hull = get_dict(param, "hull"))
        out.health = get_f32(*hull, "health").value_or(0);
    return out;
}

// Mixes strict and lenient keys. The "ships" dictionary must be there, and the costs, the free
// reset flag and the person name have defaults but can still fail the read. The remaining flags,
// texts and lists never fail and stay empty when unusable.
ReadResult<CrewPersonality> parse_crew_personality(const PickleDict& personality) {
    CrewPersonality out;
    // PickleDict is given an empty span here only so that there is a variable for HULLKIT_READ to
    // assign to.
    PickleDict ships(std::span<const PickleEntry>{});
    HULLKIT_READ(ships, require_dict(personality, "ships"));
    // Filled by position, so this order must match the fields of PersonalityShips. All four are
    // lists of texts, and the compiler would accept a swapped pair without a word.
    out.ships = {get_text_list(ships, "groups"), get_text_list(ships, "nation"),
                 get_text_list(ships, "peculiarity"), get_text_list(ships, "ships")};
    HULLKIT_READ(out.can_reset_skills_for_free,
                 or_default(optional_bool(personality, "canResetSkillsForFree"), false));
    HULLKIT_READ(out.cost_cr, or_default(optional_i64(personality, "costCR"), std::int64_t{0}));
    HULLKIT_READ(out.cost_elxp, or_default(optional_i64(personality, "costELXP"), std::int64_t{0}));
    HULLKIT_READ(out.cost_gold, or_default(optional_i64(personality, "costGold"), std::int64_t{0}));
    HULLKIT_READ(out.cost_xp, or_default(optional_i64(personality, "costXP"), std::int64_t{0}));
    out.has_custom_background = lenient_bool(personality, "hasCustomBackground");
    out.has_overlay = lenient_bool(personality, "hasOverlay");
    out.has_rank = lenient_bool(personality, "hasRank");
    out.has_sample_vo = lenient_bool(personality, "hasSampleVO");
    out.is_animated = lenient_bool(personality, "isAnimated");
    out.is_person = lenient_bool(personality, "isPerson");
    out.is_retrainable = lenient_bool(personality, "isRetrainable");
    out.is_unique = lenient_bool(personality, "isUnique");
    out.peculiarity = get_text(personality, "peculiarity");
    if (const PickleValue* permissions = personality.find("permissions")) {
        // Stores the low 32 bits, so -1 becomes 4294967295. Without an integer the optional stays
        // empty, which keeps "no permissions given" apart from 0.
        if (auto value = permissions->as_int())
            out.permissions = static_cast<std::uint32_t>(*value);
    }
    HULLKIT_READ(out.person_name,
                 or_default(optional_text(personality, "personName"), std::string()));
    out.subnation = get_text(personality, "subnation");
    out.tags = get_text_list(personality, "tags");
    return out;
}

ReadResult<CrewData> read_crew_data(const PickleDict& param) {
    CrewData out;
    HULLKIT_READ(out.money_training_level, require_i64(param, "moneyTrainingLevel"));
    PickleDict personality(std::span<const PickleEntry>{});
    HULLKIT_READ(personality, require_dict(param, "CrewPersonality"));
    HULLKIT_READ(out.personality, parse_crew_personality(personality));
    // A missing or none "Skills" leaves the optional empty. A value of another kind that is not a
    // dictionary fails the crew, so bad data is not mistaken for a crew without skills.
    if (const PickleValue* skills = present(param, "Skills")) {
        const auto dict = as_dict(*skills);
        if (!dict) return fail(not_dict("Skills"));
        HULLKIT_READ(out.skills, parse_crew_skills(*dict));
    }
    return out;
}

DropData read_drop_data(const PickleDict& param) {
    DropData out;
    out.marker_name_active = lenient_text(param, "markerNameActive");
    out.marker_name_inactive = lenient_text(param, "markerNameInactive");
    if (const PickleValue* sorting = param.find("sorting"))
        out.sorting = sorting->as_int().value_or(0);
    return out;
}

// Only the modifiers can fail here. Camouflage and title are empty optionals when the stored text
// is empty.
ReadResult<ExteriorData> read_exterior_data(const PickleDict& param) {
    ExteriorData out;
    out.camouflage = non_empty_text(param, "camouflage");
    out.title = non_empty_text(param, "title");
    HULLKIT_READ(out.modifiers, modifiers_under(param));
    return out;
}

ReadResult<ModernizationData> read_modernization_data(const PickleDict& param) {
    ModernizationData out;
    HULLKIT_READ(out.modifiers, modifiers_under(param));
    if (const PickleValue* slot = param.find("slot")) {
        // A negative slot is treated as no slot. Without the test, -1 would turn into
        // 18446744073709551615 in the unsigned field.
        if (auto value = slot->as_int(); value && *value >= 0)
            out.slot = static_cast<std::uint64_t>(*value);
    }
    if (const PickleValue* levels = param.find("shiplevel")) {
        if (auto items = levels->as_list()) {
            for (const auto& item : *items) {
                // Elements that are not integers are passed over, so the list may be shorter than
                // the stored one and positions don't carry across.
                if (auto level = item.as_int())
                    out.shiplevel.push_back(static_cast<std::uint32_t>(*level));
            }
        }
    }
    out.shiptype = get_text_list(param, "shiptype");
    out.nation = get_text_list(param, "nation");
    out.group = get_text_list(param, "group");
    out.ships = get_text_list(param, "ships");
    out.excludes = get_text_list(param, "excludes");
    return out;
}

// Absent numbers stay empty instead of becoming 0, so later code can tell a stored zero from a
// missing figure. The ammunition type is the exception: missing reads as an empty text.
ProjectileData read_projectile_data(const PickleDict& param) {
    ProjectileData out;
    out.ammo_type = lenient_text(param, "ammoType");
    out.max_dist = get_f32(param, "maxDist");
    out.bullet_diametr = get_f32(param, "bulletDiametr");
    out.bullet_mass = get_f32(param, "bulletMass");
    out.bullet_speed = get_f32(param, "bulletSpeed");
    out.bullet_krupp = get_f32(param, "bulletKrupp");
    out.bullet_cap = lenient_bool(param, "bulletCap");
    out.bullet_cap_normalize_max_angle = get_f32(param, "bulletCapNormalizeMaxAngle");
    out.bullet_detonator = get_f32(param, "bulletDetonator");
    out.bullet_detonator_threshold = get_f32(param, "bulletDetonatorThreshold");
    out.bullet_ricochet_at = get_f32(param, "bulletRicochetAt");
    out.bullet_always_ricochet_at = get_f32(param, "bulletAlwaysRicochetAt");
    out.alpha_piercing_he = get_f32(param, "alphaPiercingHE");
    out.alpha_piercing_cs = get_f32(param, "alphaPiercingCS");
    out.alpha_damage = get_f32(param, "alphaDamage");
    out.burn_prob = get_f32(param, "burnProb");
    out.bullet_air_drag = get_f32(param, "bulletAirDrag");
    return out;
}

}  // namespace hullkit
