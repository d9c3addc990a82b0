/*
 * Holds two fixed tables, one from skill id to icon and display name, the other from ship species
 * to a grid of skill ids. Each is built on the first call that needs it and is never changed
 * afterwards, so lookups hand out references and pointers into it instead of copies. A caller
 * drawing a build takes the grid of a species and then looks up each id in it. Both lookups accept
 * unknown input: a species without a grid gives a default-constructed one, and an unknown id gives
 * null.
 */
#include "ui/roster/commander_skills.hpp"

#include <array>
#include <utility>

namespace tidebell::ui {

namespace {

// The views point at string literals, which lets the whole table be constexpr; commander_skills()
// copies them into owned strings. A new skill needs the array size raised with it: with too small
// a size the table does not compile, and with too large a size the spare entries have id 0 and
// empty names, which would add a skill 0 to the map.
struct SkillEntry {
    // The id is the only unique field. Icon and name repeat across ids, as with 13 and 79
    // (Consumable Specialist) or 23 and 82 (Adrenaline Rush), so a skill can't be identified by
    // its name.
    std::uint32_t id;
    // Every capital counts as a word start, so abbreviations split into letters: "Main Battery and
    // AA Specialist" becomes MainBatteryAndAASpecialist and then main_battery_and_a_a_specialist.
    std::string_view icon;
    std::string_view name;
};

// Each skill's icon name and display name. The icon name is the display name's words run
// together in CamelCase ("Grease the Gears" gives "GreaseTheGears"; a hyphen separates words
// like a blank), then put in lower case with an underscore before each inner capital, which is
// how the statistics service names the skill pictures it serves.
constexpr std::array<SkillEntry, 82> kSkills = {{
    {1, "main_battery_and_a_a_specialist", "Main Battery and AA Specialist"},
    {2, "basics_of_survivability", "Basics of Survivability"},
    {3, "grease_the_gears", "Grease the Gears"},
    {4, "fill_the_tubes", "Fill the Tubes"},
    {5, "emergency_repair_specialist", "Emergency Repair Specialist"},
    {6, "consumable_enhancements", "Consumable Enhancements"},
    {7, "vigilance", "Vigilance"},
    {8, "demolition_expert", "Demolition Expert"},
    {9, "main_battery_and_a_a_expert", "Main Battery and AA Expert"},
    {10, "aircraft_armor", "Aircraft Armor"},
    {11, "improved_engine_boost", "Improved Engine Boost"},
    {12, "concealment_expert", "Concealment Expert"},
    {13, "consumable_specialist", "Consumable Specialist"},
    {14, "fire_prevention_expert", "Fire Prevention Expert"},
    {15, "sight_stabilization", "Sight Stabilization"},
    {16, "improved_engines", "Improved Engines"},
    {17, "superintendent", "Superintendent"},
    {18, "preventive_maintenance", "Preventive Maintenance"},
    {19, "incoming_fire_alert", "Incoming Fire Alert"},
    {20, "last_stand", "Last Stand"},
    {21, "gun_feeder", "Gun Feeder"},
    {22, "interceptor", "Interceptor"},
    {23, "adrenaline_rush", "Adrenaline Rush"},
    {24, "swift_fish", "Swift Fish"},
    {25, "survivability_expert", "Survivability Expert"},
    {26, "manual_secondary_battery_aiming", "Manual Secondary Battery Aiming"},
    {27, "focus_fire_training", "Focus Fire Training"},
    {28, "priority_target", "Priority Target"},
    {29, "air_supremacy", "Air Supremacy"},
    {30, "pack_a_punch", "Pack a Punch"},
    {31, "direction_center_for_fighters", "Direction Center for Fighters"},
    {32, "engine_techie", "Engine Techie"},
    {33, "inertia_fuse_for_h_e_shells", "Inertia Fuse for HE Shells"},
    {34, "radio_location", "Radio Location"},
    {35, "a_a_defense_and_a_s_w_expert", "AA Defense and ASW Expert"},
    {36, "secondary_armament_expert", "Secondary Armament Expert"},
    {37, "super_heavy_a_p_shells", "Super-Heavy AP Shells"},
    {38, "heavy_a_p_shells", "Heavy AP Shells"},
    {39, "extra_heavy_ammunition", "Extra-Heavy Ammunition"},
    {40, "long_range_secondary_battery_shells", "Long-Range Secondary Battery Shells"},
    {41, "defensive_fire_expert", "Defensive Fire Expert"},
    {42, "emergency_repair_expert", "Emergency Repair Expert"},
    {43, "eye_in_the_sky", "Eye in the Sky"},
    {44, "improved_repair_party_readiness", "Improved Repair Party Readiness"},
    {45, "hidden_menace", "Hidden Menace"},
    {46, "pyrotechnician", "Pyrotechnician"},
    {47, "heavy_h_e_and_s_a_p_shells", "Heavy HE and SAP Shells"},
    {48, "enhanced_armor_piercing_ammunition", "Enhanced Armor-Piercing Ammunition"},
    {49, "patrol_group_leader", "Patrol Group Leader"},
    {50, "enhanced_reactions", "Enhanced Reactions"},
    {51, "search_and_destroy", "Search and Destroy"},
    {52, "repair_specialist", "Repair Specialist"},
    {53, "enhanced_aircraft_armor", "Enhanced Aircraft Armor"},
    {54, "bomber_flight_control", "Bomber Flight Control"},
    {55, "last_gasp", "Last Gasp"},
    {56, "survivability_expert", "Survivability Expert"},
    {57, "torpedo_bomber", "Torpedo Bomber"},
    {58, "swift_flying_fish", "Swift Flying Fish"},
    {59, "proximity_fuze", "Proximity Fuze"},
    {60, "liquidator", "Liquidator"},
    {61, "brisk", "Brisk"},
    {62, "close_quarters_combat", "Close Quarters Combat"},
    {63, "top_grade_gunner", "Top Grade Gunner"},
    {64, "fearless_brawler", "Fearless Brawler"},
    {65, "swift_in_silence", "Swift in Silence"},
    {66, "outnumbered", "Outnumbered"},
    {67, "dazzle", "Dazzle"},
    {68, "enhanced_sonar", "Enhanced Sonar"},
    {69, "enhanced_impulse_generator", "Enhanced Impulse Generator"},
    {70, "sonarman", "Sonarman"},
    {71, "sonarman_expert", "Sonarman Expert"},
    {72, "torpedo_crew_training", "Torpedo Crew Training"},
    {73, "torpedo_aiming_master", "Torpedo Aiming Master"},
    {74, "helmsman", "Helmsman"},
    {75, "improved_battery_capacity", "Improved Battery Capacity"},
    {76, "watchful", "Watchful"},
    {77, "improved_battery_efficiency", "Improved Battery Efficiency"},
    {78, "enlarged_propeller_shaft", "Enlarged Propeller Shaft"},
    {79, "consumable_specialist", "Consumable Specialist"},
    {80, "consumable_enhancements", "Consumable Enhancements"},
    {81, "furious", "Furious"},
    {82, "adrenaline_rush", "Adrenaline Rush"},
}};

// Species that take another species' grid: "Auxiliary" ships take the cruiser grid.
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kSharedGrids = {{
    {"Auxiliary", "Cruiser"},
}};

// The skill grid of each species, four tier rows, lowest first. The carrier grid names skill 83,
// which the skill table does not have; its cell stays an empty frame.
std::map<std::string, SkillGrid, std::less<>> built_in_layout() {
    // A skill's tier comes from its row in a grid, not from the skill itself: 20 is in the lowest
    // row for Cruiser but in the second for Destroyer. Rows hold six ids, except Submarine's,
    // which hold five, so code reading a grid can't assume a fixed width.
    std::map<std::string, SkillGrid, std::less<>> layout = {
        {"Cruiser",
         {{3, 24, 13, 21, 19, 20},
          {8, 4, 6, 43, 28, 27},
          {47, 30, 23, 38, 17, 25},
          {63, 66, 34, 33, 12, 35}}},
        {"Destroyer",
         {{3, 60, 13, 21, 19, 18},
          {8, 24, 6, 39, 28, 20},
          {1, 4, 23, 33, 17, 25},
          {9, 65, 34, 64, 12, 67}}},
        {"AirCarrier",
         {{55, 11, 32, 29, 31, 51},
          {57, 58, 16, 83, 36, 49},
          {15, 48, 46, 10, 56, 22},
          {54, 59, 41, 53, 45, 50}}},
        {"Submarine",
         {{68, 60, 74, 28, 19}, {75, 72, 80, 18, 20}, {69, 70, 79, 76, 17}, {82, 73, 71, 77, 78}}},
        {"Battleship",
         {{21, 8, 13, 5, 19, 18},
          {3, 33, 61, 7, 28, 35},
          {37, 40, 23, 2, 44, 27},
          {81, 26, 62, 42, 12, 14}}},
    };
    // Copies the grid, so "Auxiliary" is later found like any other key. Each source must already
    // be a key above, because the result of find is dereferenced directly. emplace leaves an
    // existing entry alone, so a species with its own grid would keep it.
    for (const auto& [species, source] : kSharedGrids)
        layout.emplace(species, layout.find(source)->second);
    return layout;
}

}  // namespace

const std::map<std::string, SkillGrid, std::less<>>& commander_skill_layout() {
    // A function-local static is initialized once, on the first call, even if several threads
    // arrive together.
    static const auto table = built_in_layout();
    return table;
}

const std::map<std::uint32_t, CommanderSkill>& commander_skills() {
    static const auto table = [] {
        std::map<std::uint32_t, CommanderSkill> skills;
        // A repeated id would silently replace the earlier skill, so ids in kSkills must stay
        // distinct.
        for (const SkillEntry& entry : kSkills)
            skills[entry.id] = CommanderSkill{std::string(entry.icon), std::string(entry.name)};
        return skills;
    }();
    return table;
}

const SkillGrid& commander_skill_layout_for(std::string_view species) {
    // Static because the function returns a reference, which must outlive the call.
    static const SkillGrid kNone;
    const auto& table = commander_skill_layout();
    // The map's std::less<> comparator lets find take the string_view without building a string.
    // The match is exact, so "cruiser" in lower case finds nothing.
    const auto it = table.find(species);
    return it != table.end() ? it->second : kNone;
}

// The result points into the static table, so callers neither free it nor need to copy it. They
// must check for null even with ids taken from the built-in grids: 83 in the AirCarrier grid has
// no entry here.
const CommanderSkill* commander_skill(std::uint32_t id) {
    const auto& table = commander_skills();
    const auto it = table.find(id);
    return it != table.end() ? &it->second : nullptr;
}

}  // namespace tidebell::ui
