// The small parameter records: achievements, aircraft, buildings, crews with their
// personalities, drops, exteriors, modernizations and projectiles. Most keys are lenient (an
// unexpected kind reads as the default); the strict ones fail their parameter with the shared
// failure texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_params/crew_skills.hpp"
#include "game_params/modifiers.hpp"
#include "game_params/pickle_value.hpp"

namespace hullkit {

struct AchievementData {
    bool group = false;
    bool one_per_battle = false;
    std::string ui_type;
    std::string ui_name;
};

enum class PlaneCategory { Consumable, Airsupport, Other };

struct AircraftData {
    PlaneCategory category = PlaneCategory::Other;
    std::optional<std::string> bomb_ammo_type;
};

struct BuildingData {
    std::int32_t level = 0;  // the low 32 bits of the stored integer
    float health = 0;
};

struct PersonalityShips {
    std::vector<std::string> groups;
    std::vector<std::string> nation;
    std::vector<std::string> peculiarity;
    std::vector<std::string> ships;
};

struct CrewPersonality {
    PersonalityShips ships;
    bool can_reset_skills_for_free = false;
    std::int64_t cost_cr = 0;
    std::int64_t cost_elxp = 0;
    std::int64_t cost_gold = 0;
    std::int64_t cost_xp = 0;
    std::optional<bool> has_custom_background;
    std::optional<bool> has_overlay;
    std::optional<bool> has_rank;
    std::optional<bool> has_sample_vo;
    std::optional<bool> is_animated;
    std::optional<bool> is_person;
    std::optional<bool> is_retrainable;
    std::optional<bool> is_unique;
    std::optional<std::string> peculiarity;
    std::optional<std::uint32_t> permissions;
    std::string person_name;
    std::optional<std::string> subnation;
    std::vector<std::string> tags;
};

struct CrewData {
    std::int64_t money_training_level = 0;
    CrewPersonality personality;
    std::optional<std::vector<CrewSkill>> skills;
};

struct DropData {
    std::string marker_name_active;
    std::string marker_name_inactive;
    std::int64_t sorting = 0;
};

struct ExteriorData {
    std::optional<std::string> camouflage;
    std::optional<std::string> title;
    std::vector<Modifier> modifiers;
};

struct ModernizationData {
    std::vector<Modifier> modifiers;
    std::optional<std::uint64_t> slot;
    std::vector<std::uint32_t> shiplevel;  // the low 32 bits of each integer
    std::vector<std::string> shiptype;
    std::vector<std::string> nation;
    std::vector<std::string> group;
    std::vector<std::string> ships;
    std::vector<std::string> excludes;
};

struct ProjectileData {
    std::string ammo_type;
    std::optional<float> max_dist;
    std::optional<float> bullet_diametr;
    std::optional<float> bullet_mass;
    std::optional<float> bullet_speed;
    std::optional<float> bullet_krupp;
    std::optional<bool> bullet_cap;
    std::optional<float> bullet_cap_normalize_max_angle;
    std::optional<float> bullet_detonator;
    std::optional<float> bullet_detonator_threshold;
    std::optional<float> bullet_ricochet_at;
    std::optional<float> bullet_always_ricochet_at;
    std::optional<float> alpha_piercing_he;
    std::optional<float> alpha_piercing_cs;
    std::optional<float> alpha_damage;
    std::optional<float> burn_prob;
    std::optional<float> bullet_air_drag;
};

ReadResult<AchievementData> read_achievement_data(const PickleDict& param);
// `all_params` is the parameter dictionary, where "bombName" is looked up.
AircraftData read_aircraft_data(const PickleDict& param, const PickleDict& all_params);
ReadResult<BuildingData> read_building_data(const PickleDict& param);
ReadResult<CrewData> read_crew_data(const PickleDict& param);
ReadResult<CrewPersonality> parse_crew_personality(const PickleDict& personality);
DropData read_drop_data(const PickleDict& param);
ReadResult<ExteriorData> read_exterior_data(const PickleDict& param);
ReadResult<ModernizationData> read_modernization_data(const PickleDict& param);
ProjectileData read_projectile_data(const PickleDict& param);

// The text elements of a list under the key; a tuple, another kind or a missing key: empty.
std::vector<std::string> get_text_list(const PickleDict& dict, std::string_view key);
// "ammoType" of the parameter stored under the name, when it is a text.
std::optional<std::string> resolve_ammo_type(const PickleDict& all_params, std::string_view name);
bool any_is_airsupport(const std::vector<std::string>& texts);
bool any_is_consumable(const std::vector<std::string>& texts);

}  // namespace hullkit
