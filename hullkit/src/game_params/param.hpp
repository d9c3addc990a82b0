// One entry of the parameter dictionary as a `Param`: its identity, nation and species, and the
// typed data of its type. `parse_param` decides which entries enter the result, reads the common
// fields and hands the entry to the reader of its type; a failure costs that one parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "game_params/ability.hpp"
#include "game_params/pickle_value.hpp"
#include "game_params/small_records.hpp"
#include "game_params/vehicle.hpp"

namespace hullkit {

// The "typeinfo" type texts, numbered in ascending byte order of their texts.
enum class ParamType : std::uint8_t {
    Ability,
    Achievement,
    AdjustmentShotActivator,
    Aircraft,
    BattleScript,
    Building,
    Campaign,
    Catapult,
    ClanSupply,
    Collection,
    Component,
    Crew,
    Director,
    DogTag,
    Drop,
    EventTrigger,
    Exterior,
    Finder,
    Gun,
    Modernization,
    Other,
    Projectile,
    Radar,
    RageModeProgressAction,
    Reward,
    RibbonActivator,
    Sfx,
    Ship,
    SwitchTrigger,
    SwitchVehicleVisualStateAction,
    TimerActivator,
    ToggleTriggerAction,
    Unit,
    VisibilityChangedActivator,
};

// The "typeinfo" species texts, numbered in ascending byte order; `null` is the text "null".
enum class SpeciesKind : std::uint8_t {
    AAircraft,
    AbilitiesUnit,
    AirBase,
    AirCarrier,
    Airship,
    AntiAircraft,
    Artillery,
    ArtilleryUnit,
    Auxiliary,
    Battleship,
    Bomb,
    Bomber,
    BuildingType,
    Camoboost,
    Camouflage,
    Campaign,
    CoastalArtillery,
    CollectionAlbum,
    CollectionCard,
    Complex,
    Cruiser,
    DCharge,
    DeathSettings,
    DepthCharge,
    Destroyer,
    Dive,
    DiveBomberTypeUnit,
    DogTagDoll,
    DogTagItem,
    DogTagSlotsScheme,
    DogTagUnique,
    Drop,
    DropVisual,
    EngineUnit,
    Ensign,
    Event,
    Fake,
    Fighter,
    FighterTypeUnit,
    FireControl,
    Flags,
    FlightControlUnit,
    Generator,
    GlobalWeather,
    Globalboost,
    Hull,
    HullUnit,
    IndividualTask,
    Laser,
    LocalWeather,
    MSkin,
    Main,
    MapBorder,
    Military,
    Mine,
    Mission,
    Modifier,
    Multiboost,
    NewbieQuest,
    Operation,
    Permoflage,
    PlaneTracer,
    PrimaryWeaponsUnit,
    RayTower,
    Rocket,
    Scout,
    Search,
    Secondary,
    SecondaryWeaponsUnit,
    SensorTower,
    Sinking,
    Skin,
    Skip,
    SkipBomb,
    SkipBomberTypeUnit,
    SonarUnit,
    SpaceStation,
    Submarine,
    SuoUnit,
    Task,
    Torpedo,
    TorpedoBomberTypeUnit,
    TorpedoesUnit,
    Upgrade,
    Wave,
    null,
    Unlisted,  // any other text, kept in `Species::text`
};

struct Species {
    SpeciesKind kind = SpeciesKind::Unlisted;
    std::string text;  // Unlisted only

    bool operator==(const Species&) const = default;
};

struct UnitData {
    std::optional<std::string> uc_type;
};

using ParamData =
    std::variant<Vehicle, Ability, AchievementData, AircraftData, BuildingData, CrewData, DropData,
                 ExteriorData, ModernizationData, ProjectileData, UnitData>;

struct Param {
    std::uint64_t id = 0;  // the stored 64 bits read unsigned
    std::string index;
    std::string name;
    std::string nation;
    std::optional<Species> species;
    ParamData data;
};

std::optional<ParamType> parse_param_type(std::string_view text);
std::string_view param_type_text(ParamType type);
// Never fails: other texts are Unlisted. "Fire control" is FireControl too.
Species parse_species(std::string_view text);
// The member's text, or the unlisted text.
std::string_view species_text(const Species& species);

// Nothing for an entry that is no parameter of interest; a failure text for a broken one.
ReadResult<std::optional<Param>> parse_param(const PickleValue& value,
                                             const PickleDict& all_params);

}  // namespace hullkit
