/*
 * Checks how a battle's JSON description is turned into a map name and a battle type, along with
 * the text helpers underneath. A map name comes from the numeric id if a table row exists, then
 * from the name texts looked up by an exact and a loose key, and last from tidying up the text
 * itself. The helper tests pin the steps of that path one by one, so a failure there usually
 * explains one in the full lookup. The last tests cover reading JSON fields as text, battle types
 * with their roster category, and Unicode case changes.
 */
#include "refdata/map_db.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "analysis/roster_readiness.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

// Holds the whole arena object, so that one row can set several competing fields or pass something
// that is no object.
struct MapCase {
    json arena;
    std::string expected;
};

TEST(MapDisplayName, NamesTheMapFromItsIdThenItsSpaceNameThenItsText) {
    // Id 0 is a real map, so it must not be taken for a missing id. Ids are read leniently: " +9 "
    // is trimmed to 9, 9.7 is cut to 9, and true and false count as 1 and 0. In tidied texts a
    // two-letter tag after the number goes only in upper case: "99_ZZ_new_place" becomes "New
    // Place", "99_zz_new_place" keeps "Zz". If nothing is left after the prefixes, as with
    // "spaces/99_", the result is "Unknown Map".
    const std::vector<MapCase> cases = {
        // The numeric id wins over the names.
        {{{"mapId", 0}, {"mapDisplayName", "16_OC_bees_to_honey"}}, "Ocean"},
        {{{"mapId", "9"}}, "Hotspot"},
        {{{"mapId", " +9 "}}, "Hotspot"},
        {{{"mapId", 9.7}}, "Hotspot"},
        {{{"mapId", true}}, "Solomon Islands"},
        {{{"mapId", false}}, "Ocean"},
        // Ids with no row, and values that are no number, fall through to the names.
        {{{"mapId", 99}, {"mapName", "spaces/01_solomon_islands"}}, "Solomon Islands"},
        {{{"mapId", 2}, {"mapDisplayName", "Sunset Isles"}}, "Sunset Isles"},
        {{{"mapId", "9x"}, {"mapDisplayName", "Sunset Isles"}}, "Sunset Isles"},
        {{{"mapId", "+"}, {"mapDisplayName", "Sunset Isles"}}, "Sunset Isles"},
        {{{"mapId", "99999999999999999999"}, {"mapDisplayName", "Sunset Isles"}}, "Sunset Isles"},
        {{{"mapId", nullptr}, {"mapDisplayName", "Sunset Isles"}}, "Sunset Isles"},
        {{{"mapId", json::array({9})}, {"mapDisplayName", "Sunset Isles"}}, "Sunset Isles"},
        // Exact match of the space name, in any case and with either slash.
        {{{"mapName", "spaces/16_OC_bees_to_honey"}}, "Hotspot"},
        {{{"mapName", "SPACES\\16_oc_bees_to_honey"}}, "Hotspot"},
        {{{"mapName", "  spaces/56_angelwings "}}, "Sunset Isles"},
        // The name text is tried before the display text.
        {{{"mapName", "spaces/45_zigzag"}, {"mapDisplayName", "46_estuary"}}, "Loop"},
        // Loose match without the number prefix.
        {{{"mapDisplayName", "co ocean"}}, "Ocean"},
        // Mixed case with underscores reads as a display name already.
        {{{"mapDisplayName", "Bees_To_Honey"}}, "Bees_To_Honey"},
        {{{"mapDisplayName", "Angel Wings"}}, "Angel Wings"},
        // Texts no table knows.
        {{{"mapDisplayName", "Sunset Isles"}}, "Sunset Isles"},
        {{{"mapDisplayName", "My Custom Map"}}, "My Custom Map"},
        {{{"mapDisplayName", "99_zz_new_place"}}, "Zz New Place"},
        {{{"mapDisplayName", "99_ZZ_new_place"}}, "New Place"},
        {{{"mapDisplayName", "12_C3_45_AB_name"}}, "Name"},
        {{{"mapName", "spaces/99_XX_some_place"}}, "Some Place"},
        {{{"mapDisplayName", "new_map_name"}}, "New Map Name"},
        {{{"mapDisplayName", "99_2nd_run"}}, "2Nd Run"},
        {{{"mapDisplayName", "spaces/o'brien_reach"}}, "O'Brien Reach"},
        {{{"mapDisplayName", 16}}, "16"},
        // Nothing usable.
        {{{"mapDisplayName", "   "}, {"mapName", ""}}, "Unknown Map"},
        {json::object(), "Unknown Map"},
        {json::array(), "Unknown Map"},
        {{{"mapDisplayName", "spaces/"}}, "Unknown Map"},
        {{{"mapDisplayName", "spaces/99_"}}, "Unknown Map"},
    };
    for (const auto& [arena, expected] : cases) {
        EXPECT_EQ(map_display_name(arena), expected) << arena.dump();
    }
}

TEST(MapDisplayName, EveryKnownSpaceNameAndMapIdResolves) {
    // Every row of both tables is reachable, by the space name as the game writes it and by
    // the id; a typo in a table key would fall through to a tidied-up text instead.
    const std::vector<std::pair<std::string, std::string>> spaces = {
        {"00_CO_ocean", "Ocean"},
        {"37_ridge", "Mountain Range"},
        {"58_ridgenew", "Mountain Range"},
        {"44_path_warrior", "Warrior's Path"},
        {"e02_halloween_2017", "Halloween 2017"},
        {"s10_uss_cl", "Cherry Blossom"},
        {"i01_tutorial", "Tutorial"},
        {"r01_military_navigation", "Riposte"},
    };
    // Each space name is tried in both fields, with the "spaces/" prefix and without it, and has
    // to reach the same row.
    for (const auto& [space, name] : spaces) {
        EXPECT_EQ(map_display_name(json{{"mapName", "spaces/" + space}}), name) << space;
        EXPECT_EQ(map_display_name(json{{"mapDisplayName", space}}), name) << space;
    }
    // These ids have no row, and with no name to fall back on the result is "Unknown Map". Giving
    // one of them a row means taking it out of this list.
    for (int id : {2, 3, 6, 18, 19, 21, 25, 38}) {
        EXPECT_EQ(map_display_name(json{{"mapId", id}}), "Unknown Map") << id;
    }
    // The id is not the number in the space name: id 16 is "Sea of Fortune", while the space
    // 16_OC_bees_to_honey is "Hotspot", which has id 9. The two tables must not be keyed from each
    // other.
    EXPECT_EQ(map_display_name(json{{"mapId", 16}}), "Sea of Fortune");
    EXPECT_EQ(map_display_name(json{{"mapId", 37}}), "Mountain Range");
    EXPECT_EQ(map_display_name(json{{"mapId", 26}}), "Warrior's Path");
}

TEST(MapDisplayName, TitleCasesUnicodeNamesByLetterRuns) {
    // Letters of any script count; a mapping to several characters inserts them all.
    EXPECT_EQ(map_display_name(json{{"mapDisplayName", "99_élan_vital"}}), "Élan Vital");
    // The letter ß inside a run stays as it is; only at the start of a run, as in the next line,
    // is it raised, and there it becomes two capitals.
    EXPECT_EQ(map_display_name(json{{"mapDisplayName", "99_straße_süd"}}), "Straße Süd");
    EXPECT_EQ(map_display_name(json{{"mapDisplayName", "99_ßeta"}}), "SSeta");
    // The first letter stays a capital and the rest of the run is lowered. The word is too long to
    // be taken for a two-letter tag, so it is not stripped.
    EXPECT_EQ(map_display_name(json{{"mapDisplayName", "99_ΣΟΦΙΑ_bay"}}), "Σοφια Bay");
    // Unicode digits count as digits of the prefix.
    EXPECT_EQ(map_display_name(json{{"mapDisplayName", "٠٧_dune_sea"}}), "Dune Sea");
}

TEST(MapNameHelpers, KeysPrefixesAndIdentifierForms) {
    // The exact key is trimmed, lower-cased and given forward slashes, and loses a leading
    // "spaces/" but keeps its number. In the next line the prefix is not at the start and stays.
    EXPECT_EQ(exact_map_key(" Spaces\\16_OC_Bees "), "16_oc_bees");
    EXPECT_EQ(exact_map_key("map/spaces/x"), "map/spaces/x");
    EXPECT_EQ(exact_map_key("ÉLAN"), "élan");

    EXPECT_EQ(strip_map_prefixes("spaces/16_OC_bees_to_honey"), "bees_to_honey");
    // A tag of two lower-case letters stays, so stripping has to happen before the text is
    // lower-cased. A tag of a letter and a digit goes in either case, as "12_c3_name" shows.
    EXPECT_EQ(strip_map_prefixes("16_oc_bees_to_honey"), "oc_bees_to_honey");
    // Prefixes are removed repeatedly: 12_, C3_, 45_ and AB_ all go.
    EXPECT_EQ(strip_map_prefixes("12_C3_45_AB_name"), "name");
    EXPECT_EQ(strip_map_prefixes("12_c3_name"), "name");
    EXPECT_EQ(strip_map_prefixes("a/spaces/spaces/x"), "a/x");
    // A single digit is not taken for a number prefix.
    EXPECT_EQ(strip_map_prefixes("1_x"), "1_x");

    // The loose key drops the number and turns blanks into underscores, so "00_co_ocean" and " Co
    // Ocean " meet at "co_ocean". "e02_" starts with a letter and is kept.
    EXPECT_EQ(loose_map_key("00_co_ocean"), "co_ocean");
    EXPECT_EQ(loose_map_key(" Co Ocean "), "co_ocean");
    EXPECT_EQ(loose_map_key("e02_halloween_2017"), "e02_halloween_2017");

    EXPECT_TRUE(looks_like_map_id("spaces/Anything"));
    EXPECT_TRUE(looks_like_map_id("Co_Ocean"));         // in the loose index
    EXPECT_TRUE(looks_like_map_id("99_Custom"));        // number prefix
    EXPECT_TRUE(looks_like_map_id("lower_case_name"));  // underscores, all lower case
    EXPECT_TRUE(looks_like_map_id("Angel Wings"));      // "angelwings" without blanks
    EXPECT_FALSE(looks_like_map_id("Bees To Honey"));
    EXPECT_FALSE(looks_like_map_id("Mixed_Case"));
    EXPECT_FALSE(looks_like_map_id("My Custom Map"));
    // A bare number has no underscore and is not an id form, which fits the display text 16 being
    // shown as "16" above.
    EXPECT_FALSE(looks_like_map_id("16"));

    EXPECT_EQ(map_display_form("spaces/"), "Unknown Map");
    EXPECT_EQ(map_display_form("__"), "Unknown Map");
    // Each underscore becomes its own blank, so two in a row leave two blanks.
    EXPECT_EQ(map_display_form("a__b"), "A  B");
}

TEST(JsonTextField, ReadsEveryKindAsTrimmedText) {
    // Zero, false, null and empty containers all read as "", the same as a missing key, so a
    // caller cannot tell them apart. True is written "True" with a capital, unlike in
    // json_value_text, and filled containers become compact JSON.
    const json value = {
        {"text", "  Hotspot \n"},
        {"yes", true},
        {"no", false},
        {"null", nullptr},
        {"int", 16},
        {"float", 1.5},
        {"zero", 0},
        {"zero_f", 0.0},
        {"array", json::array({1, "a"})},
        {"empty", json::array()},
        {"obj", json{{"k", 1}}},
        {"empty_obj", json::object()},
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"text", "Hotspot"},    {"yes", "True"},  {"no", ""},           {"null", ""},
        {"int", "16"},          {"float", "1.5"}, {"zero", ""},         {"zero_f", ""},
        {"array", "[1,\"a\"]"}, {"empty", ""},    {"obj", "{\"k\":1}"}, {"empty_obj", ""},
        {"missing", ""},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(json_text_field(value, key), expected) << key;
    }
    // Only objects have fields: an array is not indexed by "0", and neither call throws.
    EXPECT_EQ(json_text_field(json::array({"x"}), "0"), "");
    EXPECT_EQ(json_text_field(json("text"), "text"), "");
}

TEST(BattleTypeName, NamesEveryMatchGroupAndFitsTheRosterCategories) {
    // The match group is compared exactly, without trimming or case folding, so "PVP" and " pvp"
    // get the general name "Battle", as do values that are no text.
    const std::vector<std::tuple<json, std::string, BattleModeCategory>> cases = {
        {"pvp", "Random Battle", BattleModeCategory::random},
        {"pvp_premade", "Division", BattleModeCategory::random},
        {"ranked", "Ranked Battle", BattleModeCategory::ranked},
        {"clan", "Clan Battle", BattleModeCategory::clan},
        {"cooperative", "Co-op Battle", BattleModeCategory::pve},
        {"pve", "Operation", BattleModeCategory::pve},
        {"pve_premade", "Operation", BattleModeCategory::pve},
        {"training", "Training", BattleModeCategory::training},
        {"brawl", "Brawl", BattleModeCategory::brawl},
        {"PVP", "Battle", BattleModeCategory::other},
        {" pvp", "Battle", BattleModeCategory::other},
        {"event", "Battle", BattleModeCategory::other},
        {7, "Battle", BattleModeCategory::other},
        {nullptr, "Battle", BattleModeCategory::other},
    };
    for (const auto& [group, name, category] : cases) {
        const std::string type = battle_type_name(json{{"matchGroup", group}});
        EXPECT_EQ(type, name) << group.dump();
        // The category is derived from the display name, not from the match group. Changing a name
        // in battle_type_name without battle_mode_category would therefore move its battles to
        // another category.
        EXPECT_EQ(battle_mode_category(type), category) << group.dump();
    }
    EXPECT_EQ(battle_type_name(json::object()), "Battle");
    EXPECT_EQ(battle_type_name(json("pvp")), "Battle");
}

TEST(UnicodeCase, LowerAndTitleCaseUseFullMappings) {
    EXPECT_EQ(unicode_lower("İSTANBUL"), "i\u0307stanbul");
    EXPECT_EQ(unicode_lower("ΟΔΟΣ"), "οδος");  // final sigma in context
    EXPECT_EQ(title_case_letter_runs("ROME_empire"), "Rome_Empire");
    EXPECT_EQ(title_case_letter_runs("ßa"), "SSa");
    EXPECT_EQ(title_case_letter_runs("ǆemal"), "Ǆemal");  // full upper mapping, not title form
    // Any character that is no letter ends a run, digits and hyphens included, so the letter after
    // the 1 is raised again.
    EXPECT_EQ(title_case_letter_runs("ab1cd e-f"), "Ab1Cd E-F");
    EXPECT_EQ(title_case_letter_runs(""), "");
}

}  // namespace
}  // namespace tidebell
