#include "ui/roster/commander_skills.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace tidebell::ui {

namespace {

using nlohmann::json;

// The skill grid of each species. "Auxiliary" ships take the cruiser grid. The carrier grid
// names skill 83, which the skill table does not have; its cell stays an empty frame.
constexpr std::string_view kLayoutJson = R"json(
{
  "Cruiser": [
    {"0": [3, 24, 13], "1": [21, 19, 20]},
    {"0": [8, 4, 6], "1": [43, 28, 27]},
    {"0": [47, 30, 23], "1": [38, 17, 25]},
    {"0": [63, 66, 34], "1": [33, 12, 35]}
  ],
  "Auxiliary": [
    {"0": [3, 24, 13], "1": [21, 19, 20]},
    {"0": [8, 4, 6], "1": [43, 28, 27]},
    {"0": [47, 30, 23], "1": [38, 17, 25]},
    {"0": [63, 66, 34], "1": [33, 12, 35]}
  ],
  "Destroyer": [
    {"0": [3, 60, 13], "1": [21, 19, 18]},
    {"0": [8, 24, 6], "1": [39, 28, 20]},
    {"0": [1, 4, 23], "1": [33, 17, 25]},
    {"0": [9, 65, 34], "1": [64, 12, 67]}
  ],
  "AirCarrier": [
    {"0": [55, 11], "1": [32, 29], "2": [31, 51]},
    {"0": [57, 58], "1": [16, 83], "2": [36, 49]},
    {"0": [15, 48], "1": [46, 10], "2": [56, 22]},
    {"0": [54, 59], "1": [41, 53], "2": [45, 50]}
  ],
  "Submarine": [
    {"0": [68, 60, 74], "1": [28, 19]},
    {"0": [75, 72, 80], "1": [18, 20]},
    {"0": [69, 70, 79], "1": [76, 17]},
    {"0": [82, 73, 71], "1": [77, 78]}
  ],
  "Battleship": [
    {"0": [21, 8, 13], "1": [5, 19, 18]},
    {"0": [3, 33, 61], "1": [7, 28, 35]},
    {"0": [37, 40, 23], "1": [2, 44, 27]},
    {"0": [81, 26, 62], "1": [42, 12, 14]}
  ]
}
)json";

// Each skill's display name, and its key: the display name's words run together in CamelCase
// ("Grease the Gears" gives "GreaseTheGears"; a hyphen separates words like a blank). The icon
// name is the key in lower case with an underscore before each inner capital, which is how the
// statistics service names the skill pictures it serves.
constexpr std::string_view kSkillsJson = R"json(
{
  "1": {"key": "MainBatteryAndAASpecialist", "icon": "main_battery_and_a_a_specialist", "name": "Main Battery and AA Specialist"},
  "2": {"key": "BasicsOfSurvivability", "icon": "basics_of_survivability", "name": "Basics of Survivability"},
  "3": {"key": "GreaseTheGears", "icon": "grease_the_gears", "name": "Grease the Gears"},
  "4": {"key": "FillTheTubes", "icon": "fill_the_tubes", "name": "Fill the Tubes"},
  "5": {"key": "EmergencyRepairSpecialist", "icon": "emergency_repair_specialist", "name": "Emergency Repair Specialist"},
  "6": {"key": "ConsumableEnhancements", "icon": "consumable_enhancements", "name": "Consumable Enhancements"},
  "7": {"key": "Vigilance", "icon": "vigilance", "name": "Vigilance"},
  "8": {"key": "DemolitionExpert", "icon": "demolition_expert", "name": "Demolition Expert"},
  "9": {"key": "MainBatteryAndAAExpert", "icon": "main_battery_and_a_a_expert", "name": "Main Battery and AA Expert"},
  "10": {"key": "AircraftArmor", "icon": "aircraft_armor", "name": "Aircraft Armor"},
  "11": {"key": "ImprovedEngineBoost", "icon": "improved_engine_boost", "name": "Improved Engine Boost"},
  "12": {"key": "ConcealmentExpert", "icon": "concealment_expert", "name": "Concealment Expert"},
  "13": {"key": "ConsumableSpecialist", "icon": "consumable_specialist", "name": "Consumable Specialist"},
  "14": {"key": "FirePreventionExpert", "icon": "fire_prevention_expert", "name": "Fire Prevention Expert"},
  "15": {"key": "SightStabilization", "icon": "sight_stabilization", "name": "Sight Stabilization"},
  "16": {"key": "ImprovedEngines", "icon": "improved_engines", "name": "Improved Engines"},
  "17": {"key": "Superintendent", "icon": "superintendent", "name": "Superintendent"},
  "18": {"key": "PreventiveMaintenance", "icon": "preventive_maintenance", "name": "Preventive Maintenance"},
  "19": {"key": "IncomingFireAlert", "icon": "incoming_fire_alert", "name": "Incoming Fire Alert"},
  "20": {"key": "LastStand", "icon": "last_stand", "name": "Last Stand"},
  "21": {"key": "GunFeeder", "icon": "gun_feeder", "name": "Gun Feeder"},
  "22": {"key": "Interceptor", "icon": "interceptor", "name": "Interceptor"},
  "23": {"key": "AdrenalineRush", "icon": "adrenaline_rush", "name": "Adrenaline Rush"},
  "24": {"key": "SwiftFish", "icon": "swift_fish", "name": "Swift Fish"},
  "25": {"key": "SurvivabilityExpert", "icon": "survivability_expert", "name": "Survivability Expert"},
  "26": {"key": "ManualSecondaryBatteryAiming", "icon": "manual_secondary_battery_aiming", "name": "Manual Secondary Battery Aiming"},
  "27": {"key": "FocusFireTraining", "icon": "focus_fire_training", "name": "Focus Fire Training"},
  "28": {"key": "PriorityTarget", "icon": "priority_target", "name": "Priority Target"},
  "29": {"key": "AirSupremacy", "icon": "air_supremacy", "name": "Air Supremacy"},
  "30": {"key": "PackAPunch", "icon": "pack_a_punch", "name": "Pack a Punch"},
  "31": {"key": "DirectionCenterForFighters", "icon": "direction_center_for_fighters", "name": "Direction Center for Fighters"},
  "32": {"key": "EngineTechie", "icon": "engine_techie", "name": "Engine Techie"},
  "33": {"key": "InertiaFuseForHEShells", "icon": "inertia_fuse_for_h_e_shells", "name": "Inertia Fuse for HE Shells"},
  "34": {"key": "RadioLocation", "icon": "radio_location", "name": "Radio Location"},
  "35": {"key": "AADefenseAndASWExpert", "icon": "a_a_defense_and_a_s_w_expert", "name": "AA Defense and ASW Expert"},
  "36": {"key": "SecondaryArmamentExpert", "icon": "secondary_armament_expert", "name": "Secondary Armament Expert"},
  "37": {"key": "SuperHeavyAPShells", "icon": "super_heavy_a_p_shells", "name": "Super-Heavy AP Shells"},
  "38": {"key": "HeavyAPShells", "icon": "heavy_a_p_shells", "name": "Heavy AP Shells"},
  "39": {"key": "ExtraHeavyAmmunition", "icon": "extra_heavy_ammunition", "name": "Extra-Heavy Ammunition"},
  "40": {"key": "LongRangeSecondaryBatteryShells", "icon": "long_range_secondary_battery_shells", "name": "Long-Range Secondary Battery Shells"},
  "41": {"key": "DefensiveFireExpert", "icon": "defensive_fire_expert", "name": "Defensive Fire Expert"},
  "42": {"key": "EmergencyRepairExpert", "icon": "emergency_repair_expert", "name": "Emergency Repair Expert"},
  "43": {"key": "EyeInTheSky", "icon": "eye_in_the_sky", "name": "Eye in the Sky"},
  "44": {"key": "ImprovedRepairPartyReadiness", "icon": "improved_repair_party_readiness", "name": "Improved Repair Party Readiness"},
  "45": {"key": "HiddenMenace", "icon": "hidden_menace", "name": "Hidden Menace"},
  "46": {"key": "Pyrotechnician", "icon": "pyrotechnician", "name": "Pyrotechnician"},
  "47": {"key": "HeavyHEAndSAPShells", "icon": "heavy_h_e_and_s_a_p_shells", "name": "Heavy HE and SAP Shells"},
  "48": {"key": "EnhancedArmorPiercingAmmunition", "icon": "enhanced_armor_piercing_ammunition", "name": "Enhanced Armor-Piercing Ammunition"},
  "49": {"key": "PatrolGroupLeader", "icon": "patrol_group_leader", "name": "Patrol Group Leader"},
  "50": {"key": "EnhancedReactions", "icon": "enhanced_reactions", "name": "Enhanced Reactions"},
  "51": {"key": "SearchAndDestroy", "icon": "search_and_destroy", "name": "Search and Destroy"},
  "52": {"key": "RepairSpecialist", "icon": "repair_specialist", "name": "Repair Specialist"},
  "53": {"key": "EnhancedAircraftArmor", "icon": "enhanced_aircraft_armor", "name": "Enhanced Aircraft Armor"},
  "54": {"key": "BomberFlightControl", "icon": "bomber_flight_control", "name": "Bomber Flight Control"},
  "55": {"key": "LastGasp", "icon": "last_gasp", "name": "Last Gasp"},
  "56": {"key": "SurvivabilityExpert", "icon": "survivability_expert", "name": "Survivability Expert"},
  "57": {"key": "TorpedoBomber", "icon": "torpedo_bomber", "name": "Torpedo Bomber"},
  "58": {"key": "SwiftFlyingFish", "icon": "swift_flying_fish", "name": "Swift Flying Fish"},
  "59": {"key": "ProximityFuze", "icon": "proximity_fuze", "name": "Proximity Fuze"},
  "60": {"key": "Liquidator", "icon": "liquidator", "name": "Liquidator"},
  "61": {"key": "Brisk", "icon": "brisk", "name": "Brisk"},
  "62": {"key": "CloseQuartersCombat", "icon": "close_quarters_combat", "name": "Close Quarters Combat"},
  "63": {"key": "TopGradeGunner", "icon": "top_grade_gunner", "name": "Top Grade Gunner"},
  "64": {"key": "FearlessBrawler", "icon": "fearless_brawler", "name": "Fearless Brawler"},
  "65": {"key": "SwiftInSilence", "icon": "swift_in_silence", "name": "Swift in Silence"},
  "66": {"key": "Outnumbered", "icon": "outnumbered", "name": "Outnumbered"},
  "67": {"key": "Dazzle", "icon": "dazzle", "name": "Dazzle"},
  "68": {"key": "EnhancedSonar", "icon": "enhanced_sonar", "name": "Enhanced Sonar"},
  "69": {"key": "EnhancedImpulseGenerator", "icon": "enhanced_impulse_generator", "name": "Enhanced Impulse Generator"},
  "70": {"key": "Sonarman", "icon": "sonarman", "name": "Sonarman"},
  "71": {"key": "SonarmanExpert", "icon": "sonarman_expert", "name": "Sonarman Expert"},
  "72": {"key": "TorpedoCrewTraining", "icon": "torpedo_crew_training", "name": "Torpedo Crew Training"},
  "73": {"key": "TorpedoAimingMaster", "icon": "torpedo_aiming_master", "name": "Torpedo Aiming Master"},
  "74": {"key": "Helmsman", "icon": "helmsman", "name": "Helmsman"},
  "75": {"key": "ImprovedBatteryCapacity", "icon": "improved_battery_capacity", "name": "Improved Battery Capacity"},
  "76": {"key": "Watchful", "icon": "watchful", "name": "Watchful"},
  "77": {"key": "ImprovedBatteryEfficiency", "icon": "improved_battery_efficiency", "name": "Improved Battery Efficiency"},
  "78": {"key": "EnlargedPropellerShaft", "icon": "enlarged_propeller_shaft", "name": "Enlarged Propeller Shaft"},
  "79": {"key": "ConsumableSpecialist", "icon": "consumable_specialist", "name": "Consumable Specialist"},
  "80": {"key": "ConsumableEnhancements", "icon": "consumable_enhancements", "name": "Consumable Enhancements"},
  "81": {"key": "Furious", "icon": "furious", "name": "Furious"},
  "82": {"key": "AdrenalineRush", "icon": "adrenaline_rush", "name": "Adrenaline Rush"}
}
)json";

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// A group key's place among the tier's groups: its number, 0 when it is not one.
std::uint64_t group_rank(const std::string& key) {
    std::uint64_t value = 0;
    const char* end = key.data() + key.size();
    const auto [ptr, ec] = std::from_chars(key.data(), end, value);
    return ec == std::errc() && ptr == end && !key.empty() ? value : 0;
}

SkillRow tier_row(const json& tier) {
    SkillRow row;
    if (!tier.is_object()) return row;
    std::vector<std::pair<std::uint64_t, const json*>> groups;
    for (auto it = tier.begin(); it != tier.end(); ++it)
        groups.emplace_back(group_rank(it.key()), &it.value());
    // Stable, so keys of equal rank keep the document's (byte) order.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rank, ids] : groups) {
        if (!ids->is_array()) continue;
        for (const json& id : *ids) {
            if (id.is_number_unsigned()) {
                const auto value = id.get<std::uint64_t>();
                if (value <= std::numeric_limits<std::uint32_t>::max())
                    row.push_back(static_cast<std::uint32_t>(value));
            } else if (id.is_number_integer()) {
                const auto value = id.get<std::int64_t>();
                if (value >= 0 && value <= std::numeric_limits<std::uint32_t>::max())
                    row.push_back(static_cast<std::uint32_t>(value));
            }
        }
    }
    return row;
}

std::string text_or_empty(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::map<std::string, SkillGrid, std::less<>> parse_commander_skill_layout(std::string_view text) {
    std::map<std::string, SkillGrid, std::less<>> table;
    const json document = json::parse(text, nullptr, false);
    if (!document.is_object()) return table;
    for (auto it = document.begin(); it != document.end(); ++it) {
        SkillGrid grid;
        if (it->is_array())
            for (const json& tier : *it)
                grid.push_back(tier_row(tier));
        table.emplace(it.key(), std::move(grid));
    }
    return table;
}

std::map<std::uint32_t, CommanderSkill> parse_commander_skills(std::string_view text) {
    std::map<std::uint32_t, CommanderSkill> table;
    const json document = json::parse(text, nullptr, false);
    if (!document.is_object()) return table;
    for (auto it = document.begin(); it != document.end(); ++it) {
        const auto id = parse_u32(it.key());
        if (!id) continue;
        CommanderSkill skill;
        if (it->is_object()) {
            skill.icon = text_or_empty(*it, "icon");
            skill.name = text_or_empty(*it, "name");
        }
        table[*id] = std::move(skill);
    }
    return table;
}

const std::map<std::string, SkillGrid, std::less<>>& commander_skill_layout() {
    static const auto table = parse_commander_skill_layout(kLayoutJson);
    return table;
}

const std::map<std::uint32_t, CommanderSkill>& commander_skills() {
    static const auto table = parse_commander_skills(kSkillsJson);
    return table;
}

const SkillGrid& commander_skill_layout_for(std::string_view species) {
    static const SkillGrid kNone;
    const auto& table = commander_skill_layout();
    const auto it = table.find(species);
    return it != table.end() ? it->second : kNone;
}

const CommanderSkill* commander_skill(std::uint32_t id) {
    const auto& table = commander_skills();
    const auto it = table.find(id);
    return it != table.end() ? &it->second : nullptr;
}

}  // namespace tidebell::ui
