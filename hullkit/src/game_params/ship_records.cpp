/*
 * Turns the nested dictionaries of a ship parameter into typed records. The small readers for
 * vectors, pairs, species names and dead zones return an empty result on data they can't use, and
 * the mount and camera readers build on them, dropping an entry when a required part is missing.
 * The ability readers instead stop at the first malformed piece and return a failure. They work
 * through a cursor that the caller owns and passes back in until an empty slot signals the end.
 */
#include "game_params/ship_records.hpp"

#include <algorithm>

#include "data/parser_utils.hpp"

namespace hullkit {

// Splits each packed key into material and layer: 131077 is 0x00020005, so its thickness lands at
// out[5][2]. Keys may be integers or decimal texts, and two keys that spell the same number write
// the same cell, where the later entry wins. Entries with an unusable key or thickness are
// skipped.
ArmorMap parse_armor_map(const PickleDict& armor) {
    ArmorMap out;
    for (const auto& [key, value] : armor.entries()) {
        std::optional<std::uint32_t> packed;
        if (const auto number = key.as_int()) {
            // The cast keeps the low 32 bits of an integer key, while a text key above 32 bits is
            // rejected below rather than cut down.
            packed = static_cast<std::uint32_t>(*number);
        } else if (const auto text = key.as_text()) {
            const auto value = parse_unsigned_decimal(*text);
            if (value && *value <= UINT32_MAX) packed = static_cast<std::uint32_t>(*value);
        }
        if (!packed) continue;
        const auto thickness = value.to_f32();
        if (!thickness) continue;
        out[static_cast<std::uint16_t>(*packed & 0xFFFF)][*packed >> 16] = *thickness;
    }
    return out;
}

// Matches the whole text, case included, so "main" gives nothing. An unknown species is not an
// error: the mount is kept with its species left empty.
std::optional<MountSpecies> parse_mount_species(std::string_view text) {
    static constexpr std::pair<std::string_view, MountSpecies> kNames[] = {
        {"Main", MountSpecies::Main},
        {"Secondary", MountSpecies::Secondary},
        {"AAircraft", MountSpecies::AAircraft},
        {"Torpedo", MountSpecies::Torpedo},
        {"DCharge", MountSpecies::DCharge},
        {"Fire control", MountSpecies::FireControl},
        {"Search", MountSpecies::Search},
        {"MissileGun", MountSpecies::MissileGun},
        {"Decoration", MountSpecies::Decoration},
    };
    for (const auto& [name, species] : kNames) {
        if (name == text) return species;
    }
    return std::nullopt;
}

// Needs exactly three numeric elements. One bad element rejects the whole vector, so a partly
// filled result never gets out.
std::optional<Vec3> read_vec3(const PickleValue& value) {
    const auto items = value.as_sequence();
    if (!items || items->size() != 3) return std::nullopt;
    Vec3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto number = (*items)[i].to_f32();
        if (!number) return std::nullopt;
        out[i] = *number;
    }
    return out;
}

std::optional<Vec3> vec3_at(const PickleValue& value, std::size_t index) {
    const auto items = value.as_sequence();
    if (!items || index >= items->size()) return std::nullopt;
    return read_vec3((*items)[index]);
}

// Unlike read_vec3, accepts longer sequences and ignores everything after the second element.
std::optional<std::pair<float, float>> read_pair(const PickleValue& value) {
    const auto items = value.as_sequence();
    if (!items || items->size() < 2) return std::nullopt;
    const auto first = (*items)[0].to_f32();
    const auto second = (*items)[1].to_f32();
    if (!first || !second) return std::nullopt;
    return std::pair{*first, *second};
}

std::vector<std::array<float, 4>> parse_pitch_dead_zones(std::span<const PickleValue> values) {
    std::vector<std::array<float, 4>> out;
    for (const auto& value : values) {
        const auto items = value.as_sequence();
        if (!items) continue;
        const auto numbers = collect_numbers(*items);
        // The count is taken after collect_numbers has run, so the test is on the numbers it
        // returned and not on the raw length. Zones with any other count are dropped, so a
        // position in the result need not match the position in the input.
        if (numbers.size() == 4) out.push_back({numbers[0], numbers[1], numbers[2], numbers[3]});
    }
    return out;
}

// A mount needs a text key starting with "HP_", a dictionary value and a text "model"; without one
// of these the entry is skipped. Armour, species and dead zones are extras whose absence doesn't
// cost the mount. A missing component gives an empty list, which callers can't tell from a
// component without mounts.
std::vector<HardpointMount> parse_mounts(const PickleDict& ship, std::string_view component) {
    std::vector<HardpointMount> out;
    const auto parts = get_dict(ship, component);
    if (!parts) return out;
    for (const auto& [key, value] : parts->entries()) {
        const auto name = key.as_text();
        if (!name || !name->starts_with("HP_")) continue;
        const auto mount = as_dict(value);
        if (!mount) continue;
        auto model = get_text(*mount, "model");
        if (!model) continue;
        HardpointMount entry;
        entry.model = std::move(*model);
        if (const auto armor = get_dict(*mount, "armor")) entry.armor = parse_armor_map(*armor);
        if (const auto typeinfo = get_dict(*mount, "typeinfo")) {
            if (const auto species = get_text(*typeinfo, "species"))
                entry.species = parse_mount_species(*species);
        }
        if (const PickleValue* zones = mount->find("pitchDeadZones")) {
            if (const auto items = zones->as_sequence())
                entry.pitch_dead_zones = parse_pitch_dead_zones(*items);
        }
        entry.name = std::string(*name);
        out.push_back(std::move(entry));
    }
    return out;
}

// All or nothing for the geometry: two centre points and both axis pairs must be readable,
// otherwise there is no trajectory. Only the height flag has a fallback, false.
std::optional<CameraTrajectory> parse_trajectory(const PickleValue& value) {
    const auto dict = as_dict(value);
    if (!dict) return std::nullopt;
    const PickleValue* center = dict->find("posCenter");
    if (center == nullptr) return std::nullopt;
    const auto first = vec3_at(*center, 0);
    const auto second = vec3_at(*center, 1);
    if (!first || !second) return std::nullopt;
    const PickleValue* h = dict->find("semiAxisH");
    const auto horizontal = h ? read_pair(*h) : std::nullopt;
    if (!horizontal) return std::nullopt;
    const PickleValue* v = dict->find("semiAxisV");
    const auto vertical = v ? read_pair(*v) : std::nullopt;
    if (!vertical) return std::nullopt;

    CameraTrajectory out;
    out.pos_center = {*first, *second};
    // The source groups the numbers by axis, the record groups them by position. With semiAxisH
    // (10, 20) and semiAxisV (3, 4) the pairs become (10, 3) and (20, 4).
    out.semi_axes = {std::pair{horizontal->first, vertical->first},
                     std::pair{horizontal->second, vertical->second}};
    if (const PickleValue* ignore = dict->find("ignoreHeightMultiplier")) {
        // The flag may be stored as a boolean or as an integer, where anything but 0 counts as
        // true. Other kinds leave it false.
        if (const auto flag = ignore->as_bool()) {
            out.ignore_height_multiplier = *flag;
        } else if (const auto number = ignore->as_int()) {
            out.ignore_height_multiplier = *number != 0;
        }
    }
    return out;
}

std::vector<ShipCamera> parse_cameras(const PickleDict& ship) {
    std::vector<ShipCamera> out;
    const auto cameras = get_dict(ship, "Cameras");
    if (!cameras) return out;
    for (const auto& [key, value] : cameras->entries()) {
        const auto name = key.as_text();
        if (!name) continue;
        const auto camera = as_dict(value);
        if (!camera) continue;
        const PickleValue* inner_value = camera->find("InnerTrajectory");
        auto inner = inner_value ? parse_trajectory(*inner_value) : std::nullopt;
        // The inner trajectory is required, so a camera without a readable one is dropped. An
        // unreadable outer trajectory just stays empty.
        if (!inner) continue;
        ShipCamera entry;
        entry.name = std::string(*name);
        entry.tags = get_text(*camera, "tags").value_or(std::string());
        entry.inner_trajectory = *inner;
        if (const PickleValue* outer = camera->find("OuterTrajectory"))
            entry.outer_trajectory = parse_trajectory(*outer);
        out.push_back(std::move(entry));
    }
    // The stable sort keeps cameras with equal names in their dictionary order.
    std::stable_sort(out.begin(), out.end(),
                     [](const ShipCamera& a, const ShipCamera& b) { return a.name < b.name; });
    return out;
}

// Takes the first two elements as texts and ignores further ones. The size is checked before each
// access, so short entries end in the same failure as elements of the wrong kind.
ReadResult<std::pair<std::string, std::string>> parse_ability_entry(
    std::span<const PickleValue> entry) {
    const auto first = entry.empty() ? std::nullopt : entry[0].as_text();
    if (!first) return fail(std::string("abil[0] is not a string"));
    // A one-element entry has no second text either.
    const auto second = entry.size() < 2 ? std::nullopt : entry[1].as_text();
    if (!second) return fail(std::string("abil[1] is not a string"));
    return std::pair{std::string(*first), std::string(*second)};
}

// Has three outcomes: a failure, the next slot, or an empty optional once the entries run out. A
// caller must test for the failure first and then stop at the empty optional.
ReadResult<std::optional<AbilitySlot>> parse_ability_slot(AbilitySlotWalk& walk) {
    while (walk.next < walk.entries.size()) {
        // The cursor moves on before the entry is examined, so skipped and failed entries are used
        // up too and the loop can't stall on one.
        const PickleEntry& entry = walk.entries[walk.next++];
        // The key is checked before the value, so a non-text key fails even when its value is none
        // and would have been skipped.
        if (!entry.key.as_text())
            return fail(std::string("ship ability slot name is not a string"));
        if (entry.value.is_none()) continue;
        const auto slot_data = as_dict(entry.value);
        if (!slot_data) return fail(std::string("slot data is not a dictionary"));
        AbilitySlot slot;
        HULLKIT_READ(slot.slot, require_i64(*slot_data, "slot"));
        const PickleValue* abils = slot_data->find("abils");
        if (abils == nullptr) return fail(could_not_get("abils"));
        // The outer container must pass as_list, while each item goes through as_sequence, which
        // also takes a tuple.
        const auto list = abils->as_list();
        if (!list) return fail(std::string("abils is not a & [()]"));
        for (const auto& item : *list) {
            const auto entry_items = item.as_sequence();
            if (!entry_items) return fail(std::string("abil is not a list/tuple"));
            std::pair<std::string, std::string> pair;
            HULLKIT_READ(pair, parse_ability_entry(*entry_items));
            slot.abils.push_back(std::move(pair));
        }
        return std::optional<AbilitySlot>(std::move(slot));
    }
    return std::optional<AbilitySlot>();
}

// Serves as a sort key: "HP_12" gives 12 and "HP_007" gives 7. A text without trailing digits gets
// the largest value and so sorts last.
std::uint32_t trailing_number(std::string_view text) {
    std::size_t begin = text.size();
    while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9')
        --begin;
    if (begin == text.size()) return UINT32_MAX;
    std::uint64_t value = 0;
    for (char c : text.substr(begin)) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps the 64-bit value from wrapping on long digit runs: it is
        // at most 4294967295 before the next multiplication by ten.
        if (value > UINT32_MAX) return UINT32_MAX;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace hullkit
