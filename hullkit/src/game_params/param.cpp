/*
 * Builds a `Param` from one raw entry of the parameter dictionary. parse_param first uses
 * "typeinfo" to decide whether the entry is wanted, then has read_data pick the reader for its
 * type, and last reads id, index and name. Three outcomes are kept apart: a parameter, nothing for
 * an entry to leave out, and a failure text for one that is wanted but broken. Type and species
 * texts become enum values through two sorted tables whose positions are the enum numbers.
 */
#include "game_params/param.hpp"

#include <algorithm>
#include <array>

namespace hullkit {

namespace {

// A text's position is its ParamType number, and find_sorted needs ascending byte order. A new
// type therefore goes into the enum and this table at the same sorted place, with the size raised
// to match.
constexpr std::array<std::string_view, 34> kParamTypeTexts = {
    "Ability",
    "Achievement",
    "AdjustmentShotActivator",
    "Aircraft",
    "BattleScript",
    "Building",
    "Campaign",
    "Catapult",
    "ClanSupply",
    "Collection",
    "Component",
    "Crew",
    "Director",
    "DogTag",
    "Drop",
    "EventTrigger",
    "Exterior",
    "Finder",
    "Gun",
    "Modernization",
    "Other",
    "Projectile",
    "Radar",
    "RageModeProgressAction",
    "Reward",
    "RibbonActivator",
    "Sfx",
    "Ship",
    "SwitchTrigger",
    "SwitchVehicleVisualStateAction",
    "TimerActivator",
    "ToggleTriggerAction",
    "Unit",
    "VisibilityChangedActivator",
};

// The same contract with SpeciesKind. Byte order puts capitals before small letters, hence "MSkin"
// before "Main" and "null" at the very end. Unlisted has no text here: its number, 86, is one past
// the last position.
constexpr std::array<std::string_view, 86> kSpeciesTexts = {
    "AAircraft",
    "AbilitiesUnit",
    "AirBase",
    "AirCarrier",
    "Airship",
    "AntiAircraft",
    "Artillery",
    "ArtilleryUnit",
    "Auxiliary",
    "Battleship",
    "Bomb",
    "Bomber",
    "BuildingType",
    "Camoboost",
    "Camouflage",
    "Campaign",
    "CoastalArtillery",
    "CollectionAlbum",
    "CollectionCard",
    "Complex",
    "Cruiser",
    "DCharge",
    "DeathSettings",
    "DepthCharge",
    "Destroyer",
    "Dive",
    "DiveBomberTypeUnit",
    "DogTagDoll",
    "DogTagItem",
    "DogTagSlotsScheme",
    "DogTagUnique",
    "Drop",
    "DropVisual",
    "EngineUnit",
    "Ensign",
    "Event",
    "Fake",
    "Fighter",
    "FighterTypeUnit",
    "FireControl",
    "Flags",
    "FlightControlUnit",
    "Generator",
    "GlobalWeather",
    "Globalboost",
    "Hull",
    "HullUnit",
    "IndividualTask",
    "Laser",
    "LocalWeather",
    "MSkin",
    "Main",
    "MapBorder",
    "Military",
    "Mine",
    "Mission",
    "Modifier",
    "Multiboost",
    "NewbieQuest",
    "Operation",
    "Permoflage",
    "PlaneTracer",
    "PrimaryWeaponsUnit",
    "RayTower",
    "Rocket",
    "Scout",
    "Search",
    "Secondary",
    "SecondaryWeaponsUnit",
    "SensorTower",
    "Sinking",
    "Skin",
    "Skip",
    "SkipBomb",
    "SkipBomberTypeUnit",
    "SonarUnit",
    "SpaceStation",
    "Submarine",
    "SuoUnit",
    "Task",
    "Torpedo",
    "TorpedoBomberTypeUnit",
    "TorpedoesUnit",
    "Upgrade",
    "Wave",
    "null",
};

// The index of the text in a sorted table, by byte order.
template <std::size_t N>
std::optional<std::size_t> find_sorted(const std::array<std::string_view, N>& table,
                                       std::string_view text) {
    // lower_bound gives the first text not less than the one sought, which need not be equal:
    // "Cruise" lands on "Cruiser" and is turned down by the comparison below.
    const auto found = std::lower_bound(table.begin(), table.end(), text);
    if (found == table.end() || *found != text) return std::nullopt;
    return static_cast<std::size_t>(found - table.begin());
}

}  // namespace

std::optional<ParamType> parse_param_type(std::string_view text) {
    const auto index = find_sorted(kParamTypeTexts, text);
    if (!index) return std::nullopt;
    // The cast holds only while table and enum share one order.
    return static_cast<ParamType>(*index);
}

// A value outside the enum's range makes at() throw instead of reading past the table.
std::string_view param_type_text(ParamType type) {
    return kParamTypeTexts.at(static_cast<std::size_t>(type));
}

Species parse_species(std::string_view text) {
    // This spelling is not in the table, so it has to be caught before the search. It does not
    // survive a round trip: species_text gives "FireControl".
    if (text == "Fire control") return {SpeciesKind::FireControl, {}};
    if (const auto index = find_sorted(kSpeciesTexts, text))
        return {static_cast<SpeciesKind>(*index), {}};
    return {SpeciesKind::Unlisted, std::string(text)};
}

std::string_view species_text(const Species& species) {
    // Must come before the table access, where Unlisted would be out of range and throw. The view
    // returned here points into `species`, which has to outlive it.
    if (species.kind == SpeciesKind::Unlisted) return species.text;
    return kSpeciesTexts.at(static_cast<std::size_t>(species.kind));
}

namespace {

// Step 7: the typed data of the entry's type; nothing for a type without a record of its own
// whose entry has no "markerNameActive".
ReadResult<std::optional<ParamData>> read_data(ParamType type, const PickleDict& entry,
                                               const PickleDict& all_params) {
    using Out = std::optional<ParamData>;
    // For readers that can fail: passes their error on or puts their record into the variant.
    // Readers that return a plain record are put into `Out` directly.
    auto wrap = [](auto result) -> ReadResult<Out> {
        if (!result) return fail(std::move(result).error());
        return Out(ParamData(std::move(*result)));
    };
    switch (type) {
        case ParamType::Ship:
            return wrap(parse_vehicle(entry));
        case ParamType::Ability:
            return wrap(parse_ability(entry));
        case ParamType::Achievement:
            return wrap(read_achievement_data(entry));
        case ParamType::Aircraft:
            // Unlike the other readers, this one is also given the whole parameter dictionary.
            return Out(read_aircraft_data(entry, all_params));
        case ParamType::Building:
            return wrap(read_building_data(entry));
        case ParamType::Crew:
            return wrap(read_crew_data(entry));
        case ParamType::Drop:
            return Out(read_drop_data(entry));
        case ParamType::Exterior:
            return wrap(read_exterior_data(entry));
        case ParamType::Modernization:
            return wrap(read_modernization_data(entry));
        case ParamType::Projectile:
            return Out(read_projectile_data(entry));
        case ParamType::Unit: {
            UnitData unit;
            // A missing or empty "ucType" leaves the field unset, but the unit still becomes a
            // parameter.
            if (auto uc_type = get_text(entry, "ucType"); uc_type && !uc_type->empty())
                unit.uc_type = std::move(uc_type);
            return Out(std::move(unit));
        }
        default:
            // A type without its own reader, such as Gun, enters the result only with this key and
            // is then stored as DropData. `Param` keeps no type, so DropData in it does not prove
            // that the entry was a Drop.
            if (!entry.contains("markerNameActive")) return Out();
            return Out(read_drop_data(entry));
    }
}

}  // namespace

// Order matters here: the checks on "typeinfo" come first and give nothing, so an unwanted entry
// is left out quietly even if its id or name is broken. Once read_data has given a record, a
// missing or mistyped id, index or name is a failure.
ReadResult<std::optional<Param>> parse_param(const PickleValue& value,
                                             const PickleDict& all_params) {
    using Out = std::optional<Param>;
    if (value.is_none()) return Out();
    const auto entry = as_dict(value);
    if (!entry)
        return fail(std::string("Params root level dictionary values are not dictionaries"));

    const auto typeinfo = get_dict(*entry, "typeinfo");
    if (!typeinfo) return Out();
    const PickleValue* nation = typeinfo->find("nation");
    const PickleValue* species = typeinfo->find("species");
    const PickleValue* type_value = typeinfo->find("type");
    // All three keys must be present, though only nation and type must also be texts.
    if (nation == nullptr || species == nullptr || type_value == nullptr) return Out();
    const auto nation_text = nation->as_text();
    const auto type_text = type_value->as_text();
    if (!nation_text || !type_text) return Out();
    // A type text that is not in the table leaves the entry out; it is no error.
    const auto type = parse_param_type(*type_text);
    if (!type) return Out();

    Param param;
    param.nation = std::string(*nation_text);
    // A species that is no text, such as none, leaves the field unset. That differs from Unlisted,
    // which stands for a text the table lacks.
    if (const auto species_name = species->as_text()) param.species = parse_species(*species_name);

    std::optional<ParamData> data;
    // Read ahead of the id, so when both are broken the failure reported is the data's.
    HULLKIT_READ(data, read_data(*type, *entry, all_params));
    if (!data) return Out();
    param.data = std::move(*data);

    const PickleValue* id = entry->find("id");
    if (id == nullptr) return fail(std::string("param has no id field"));
    const auto id_number = id->as_int();
    if (!id_number) return fail("param id is not an i64, got: " + debug(*id));
    // The bits are kept and only the sign is reinterpreted: a stored -1 becomes
    // 18446744073709551615.
    param.id = static_cast<std::uint64_t>(*id_number);

    const PickleValue* index = entry->find("index");
    if (index == nullptr) return fail(std::string("param has no index field"));
    const auto index_text = index->as_text();
    if (!index_text) return fail(std::string("param index is not a string"));
    param.index = std::string(*index_text);

    const PickleValue* name = entry->find("name");
    if (name == nullptr) return fail(std::string("param has no name field"));
    const auto name_text = name->as_text();
    if (!name_text) return fail(std::string("param name is not a string"));
    param.name = std::string(*name_text);
    return Out(std::move(param));
}

}  // namespace hullkit
