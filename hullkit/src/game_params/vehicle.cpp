/*
 * Builds the full record of one ship from its parameter dictionary. The upgrade list drives most
 * of the work: each upgrade names components, and those names are looked up as further
 * dictionaries on the ship itself. Hull upgrades are collected first, then weapon ranges and
 * ammunition, because the choice of the hull that supplies model, armour and hit locations depends
 * on the stored hull upgrades. Abilities, upgrade names, level and group are strict and fail the
 * ship; the weapon, hull and camera data is skipped where it can't be used.
 */
#include "game_params/vehicle.hpp"

#include <algorithm>

namespace hullkit {

namespace {

// The value under "ucType" when it is a text.
std::optional<std::string_view> upgrade_type(const PickleDict& upgrade) {
    const PickleValue* type = upgrade.find("ucType");
    return type ? type->as_text() : std::nullopt;
}

// Accepts a null list, so callers can pass the result of find directly. The set merges ammunition
// shared by several mounts.
void add_texts(std::unordered_set<std::string>& out, const PickleValue* list) {
    if (list == nullptr) return;
    if (const auto items = list->as_sequence()) {
        for (auto& text : collect_texts(*items))
            out.insert(std::move(text));
    }
}

// Step 5: one "_Hull" upgrade's components, mounts and hull figures.
HullUpgrade read_hull_upgrade(const PickleDict& ship, const PickleDict& components) {
    HullUpgrade upgrade;
    // The index doubles as the enum value in the cast below, so kComponentKeys must stay in the
    // order of ComponentKind.
    for (std::size_t k = 0; k < kComponentKeys.size(); ++k) {
        const PickleValue* listed = components.find(kComponentKeys[k]);
        const auto items = listed ? listed->as_list() : std::nullopt;
        if (!items) continue;
        auto names = collect_texts(*items);
        if (names.empty()) continue;
        const auto kind = static_cast<ComponentKind>(k);
        // The first name is the component in use. It has to be copied before the next line moves
        // the whole list away. The alternatives keep that first name too, and only exist when
        // there are at least two names.
        upgrade.component_names[kind] = names.front();
        if (names.size() >= 2) upgrade.component_alternatives[kind] = std::move(names);
    }
    // The hull figures come from the ship dictionary that the upgrade's hull component names.
    // Without it the visibility factors keep their defaults, which matters later when the upgrade
    // is tested for being worth storing.
    if (const auto hull_name = upgrade.component_names.find(ComponentKind::Hull);
        hull_name != upgrade.component_names.end()) {
        if (const auto hull = get_dict(ship, hull_name->second)) {
            upgrade.visibility_factor = get_f32(*hull, "visibilityFactor").value_or(0);
            upgrade.visibility_factor_by_plane =
                get_f32(*hull, "visibilityFactorByPlane").value_or(0);
            upgrade.model = get_text(*hull, "model");
            upgrade.draft = get_f32(*hull, "draft");
            upgrade.dock_y_offset = get_f32(*hull, "dockYOffset");
        }
    }
    for (const auto& [kind, name] : upgrade.component_names) {
        auto mounts = parse_mounts(ship, name);
        // Components without mounts are left out here, but their names remain in component_names,
        // where the hull lookup still needs them.
        if (!mounts.empty()) upgrade.components[kind] = {name, std::move(mounts)};
    }
    for (const auto& [kind, names] : upgrade.component_alternatives) {
        // Starts at 1 because element 0 is the component handled above. Results are keyed by name
        // alone, so a name listed under several kinds is stored once.
        for (std::size_t i = 1; i < names.size(); ++i) {
            if (upgrade.alternative_components.count(names[i]) != 0) continue;
            auto mounts = parse_mounts(ship, names[i]);
            if (!mounts.empty())
                upgrade.alternative_components[names[i]] = {names[i], std::move(mounts)};
        }
    }
    return upgrade;
}

// The component dictionary a battery upgrade names first under `key`, when it is one.
std::optional<PickleDict> first_component(const PickleDict& ship, const PickleDict& components,
                                          std::string_view key) {
    const PickleValue* listed = components.find(key);
    const auto items = listed ? listed->as_list() : std::nullopt;
    // Only the first element counts: if it is not a text or names no dictionary, later elements
    // are not tried.
    if (!items || items->empty()) return std::nullopt;
    const auto name = (*items)[0].as_text();
    if (!name) return std::nullopt;
    return get_dict(ship, *name);
}

// The larger of the range so far and the component's "maxDist".
void widen_range(std::optional<float>& range, const PickleDict& component) {
    const auto distance = get_f32(component, "maxDist");
    if (!distance) return;
    if (!range || *distance > *range) range = *distance;
}

}  // namespace

// Runs in numbered steps, with the strict ones first, so a failure comes before the costlier hull
// and weapon work. Steps 5 to 8 fill a local config that is attached only if it holds something.
ReadResult<Vehicle> parse_vehicle(const PickleDict& ship) {
    Vehicle out;

    // 1. Ability slots.
    if (const PickleValue* abilities = ship.find("ShipAbilities");
        abilities != nullptr && !abilities->is_none()) {
        const auto slots_dict = as_dict(*abilities);
        if (!slots_dict) return fail(not_dict("ShipAbilities"));
        AbilitySlotWalk walk{slots_dict->entries()};
        std::vector<AbilitySlot> slots;
        for (;;) {
            std::optional<AbilitySlot> slot;
            HULLKIT_READ(slot, parse_ability_slot(walk));
            if (!slot) break;
            slots.push_back(std::move(*slot));
        }
        // Unsigned order: a negative slot number sorts after every other.
        std::stable_sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) {
            return static_cast<std::uint64_t>(a.slot) < static_cast<std::uint64_t>(b.slot);
        });
        // Created even when no slot was read, so an empty list means the dictionary was there and
        // an empty optional means it was missing or none. Slot numbers serve only for sorting:
        // slots 5, 0 and 2 end up at positions 2, 0 and 1.
        out.abilities.emplace();
        for (auto& slot : slots)
            out.abilities->push_back(std::move(slot.abils));
    }

    // 2. Upgrade names.
    const PickleValue* upgrade_info = ship.find("ShipUpgradeInfo");
    if (upgrade_info == nullptr) return fail(could_not_get("ShipUpgradeInfo"));
    const auto upgrades = as_dict(*upgrade_info);
    if (!upgrades) return fail(not_dict("ShipUpgradeInfo"));
    for (const auto& entry : upgrades->entries()) {
        const auto name = entry.key.as_text();
        // This check covers every upgrade key, and step 5 depends on it when it dereferences the
        // key's text without testing it.
        if (!name) return fail(std::string("upgrade name is not a string"));
        out.upgrades.emplace_back(*name);
    }

    // 3. Level, 4. group.
    std::int64_t level = 0;
    HULLKIT_READ(level, require_i64(ship, "level"));
    // Keeps the low 32 bits, so a level of -1 is stored as 4294967295.
    out.level = static_cast<std::uint32_t>(level);
    HULLKIT_READ(out.group, require_text(ship, "group"));

    // 5. Hull upgrades.
    ShipConfigData config;
    for (const auto& [key, value] : upgrades->entries()) {
        const auto upgrade = as_dict(value);
        // An empty optional compares unequal to any text, so an upgrade without a text "ucType" is
        // skipped here and in step 6.
        if (!upgrade || upgrade_type(*upgrade) != "_Hull") continue;
        const auto components = get_dict(*upgrade, "components");
        if (!components) continue;
        HullUpgrade hull = read_hull_upgrade(ship, *components);
        // An upgrade is kept if it has mounts or a positive visibility factor. One with neither is
        // dropped and can't be chosen as the hull in step 7.
        if (!hull.components.empty() || hull.visibility_factor > 0)
            config.hull_upgrades[std::string(*key.as_text())] = std::move(hull);
    }

    // 6. Artillery, secondary and torpedo data.
    std::vector<std::pair<std::string, std::string>> secondary_pairs;
    for (const auto& [key, value] : upgrades->entries()) {
        const auto upgrade = as_dict(value);
        if (!upgrade) continue;
        const auto type = upgrade_type(*upgrade);
        if (type != "_Hull" && type != "_Artillery" && type != "_Torpedoes") continue;
        const auto components = get_dict(*upgrade, "components");
        if (!components) continue;
        if (type == "_Artillery") {
            const auto artillery = first_component(ship, *components, "artillery");
            if (!artillery) continue;
            // The range is taken over all artillery upgrades: with 14.5 and then 16.0 it ends at
            // 16.0, and a later 15.0 changes nothing. Their ammunition is likewise gathered into
            // one set.
            widen_range(config.main_battery_range, *artillery);
            for (const auto& part : artillery->entries()) {
                if (const auto mount = as_dict(part.value))
                    add_texts(config.main_battery_ammo, mount->find("ammoList"));
            }
        } else if (type == "_Hull") {
            const auto atba = first_component(ship, *components, "atba");
            if (!atba) continue;
            widen_range(config.secondary_range, *atba);
            // Decided once before the loop, because the first pair added would otherwise shut out
            // the remaining mounts of the same hull. Only the first hull upgrade that yields pairs
            // supplies them; later ones still add to the range and the ammunition set.
            const bool fill_pairs = secondary_pairs.empty();
            for (const auto& part : atba->entries()) {
                const auto mount = as_dict(part.value);
                if (!mount) continue;
                const PickleValue* ammo = mount->find("ammoList");
                add_texts(config.secondary_ammo, ammo);
                // The ammunition has already been counted above; a mount without a text key only
                // misses out on the pair, which needs a name to sort by.
                if (!fill_pairs || !part.key.as_text() || ammo == nullptr) continue;
                const auto items = ammo->as_sequence();
                if (!items) continue;
                const auto texts = collect_texts(*items);
                if (!texts.empty())
                    secondary_pairs.emplace_back(*part.key.as_text(), texts.front());
            }
        } else {
            const auto torpedoes = first_component(ship, *components, "torpedoes");
            if (!torpedoes) continue;
            for (const auto& part : torpedoes->entries()) {
                if (const auto mount = as_dict(part.value))
                    add_texts(config.torpedo_ammo, mount->find("ammoList"));
            }
        }
    }

    // 7. The hull component: that of the smallest-named stored hull upgrade, else "A_Hull".
    std::string hull_name = "A_Hull";
    // Names are compared as text, so "B10" comes before "B2". If the chosen upgrade lists no hull
    // component, "A_Hull" stays. This must come before step 8, which moves the config away.
    if (!config.hull_upgrades.empty()) {
        const auto smallest =
            std::min_element(config.hull_upgrades.begin(), config.hull_upgrades.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        if (const auto named = smallest->second.component_names.find(ComponentKind::Hull);
            named != smallest->second.component_names.end())
            hull_name = named->second;
    }

    // 8. Upgrade data.
    std::stable_sort(secondary_pairs.begin(), secondary_pairs.end(),
                     [](const auto& a, const auto& b) {
                         return trailing_number(a.first) < trailing_number(b.first);
                     });
    for (auto& pair : secondary_pairs)
        config.secondary_ammo_by_mount.push_back(std::move(pair.second));
    // The list by mount needs no test of its own: whatever text went into a pair was also put into
    // the secondary ammunition set.
    if (config.main_battery_range || config.secondary_range || !config.hull_upgrades.empty() ||
        !config.main_battery_ammo.empty() || !config.secondary_ammo.empty() ||
        !config.torpedo_ammo.empty())
        out.config = std::move(config);

    // 9. Hull data.
    if (const auto hull = get_dict(ship, hull_name)) {
        out.model = get_text(*hull, "model");
        if (const auto armor = get_dict(*hull, "armor")) out.armor = parse_armor_map(*armor);
        // Set as soon as the hull exists, so a hull without hit locations gives an empty map and
        // not an empty optional.
        out.hit_locations.emplace();
        for (const auto& [key, value] : hull->entries()) {
            const auto name = key.as_text();
            const auto location = name ? as_dict(value) : std::nullopt;
            if (!location) continue;
            // A text "hlType" is what marks an entry as a hit location. The hull dictionary holds
            // other entries as well, and those are passed over.
            auto type = get_text(*location, "hlType");
            if (!type) continue;
            HitLocation hit;
            hit.hl_type = std::move(*type);
            hit.max_hp = get_f32(*location, "maxHP").value_or(0);
            hit.regenerated_hp_part = get_f32(*location, "regeneratedHPPart").value_or(0);
            hit.thickness = get_f32(*location, "thickness").value_or(0);
            if (const PickleValue* boxes = location->find("splashBoxes")) {
                if (const auto items = boxes->as_sequence())
                    hit.splash_boxes = collect_texts(*items);
            }
            (*out.hit_locations)[std::string(*name)] = std::move(hit);
        }
    }

    // 10. Permoflages, 11. cameras.
    if (const PickleValue* permoflages = ship.find("permoflages")) {
        if (const auto items = permoflages->as_sequence()) out.permoflages = collect_texts(*items);
    }
    out.cameras = parse_cameras(ship);
    return out;
}

}  // namespace hullkit
