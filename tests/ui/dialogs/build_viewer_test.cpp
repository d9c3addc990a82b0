#include "ui/dialogs/build_viewer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidebell::ui {
namespace {

using nlohmann::json;

TEST(BuildViewerModel, SpeciesFromTheBuildElseTheShipClass) {
    const std::tuple<json, std::string, std::string> cases[] = {
        {{{"species", "Auxiliary"}}, "BB", "Auxiliary"},
        {json::object(), "CL", "Cruiser"},
        {{{"species", ""}}, "bb", "Battleship"},
        {{{"species", 4}}, "Cv", "AirCarrier"},
        {json::object(), "DD", "Destroyer"},
        {json::object(), "SS", "Submarine"},
        {json::object(), "", "Cruiser"},
        {json(nullptr), "XX", "Cruiser"},
    };
    for (const auto& [build, ship_class, species] : cases)
        EXPECT_EQ(build_species(build, ship_class), species) << build << ship_class;
    // The Auxiliary grid is the cruiser's.
    EXPECT_EQ(commander_skill_layout_for("Auxiliary"), commander_skill_layout_for("Cruiser"));
}

TEST(BuildViewerModel, ChosenSkillsAndPoints) {
    const json build = {{"skills",
                         {{{"id", 3}},  // position 0, no order: badge 1
                          json("x"),
                          {{"id", 8}, {"order", 5}},
                          {{"id", 999}},
                          {{"id", -4}},
                          {{"id", 4294967299ull}, {"order", 1.0}},
                          {{"id", 2.0}}}}};
    const auto chosen = chosen_skills(build);
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> expected = {
        {3, 1}, {8, 5}, {999, 4}, {3, 6}};
    EXPECT_EQ(chosen, expected);
    const SkillGrid& cruiser = commander_skill_layout_for("Cruiser");
    // 3 is in the first tier (twice), 8 in the second, 999 nowhere.
    EXPECT_EQ(skill_points(chosen, cruiser), 1u + 2u + 0u + 1u);
    EXPECT_EQ(points_text(skill_points({{3, 1}, {8, 2}}, cruiser)), "3/21 pts");
    EXPECT_EQ(grid_columns(cruiser), 6u);
    EXPECT_EQ(grid_columns(SkillGrid{{1, 2}, {3, 4, 5}, {}}), 3u);
    EXPECT_TRUE(chosen_skills(json{{"skills", {{"id", 3}}}}).empty());
}

TEST(BuildViewerModel, IconFileNames) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"consumables", "PCY001_CrashCrew", "consumable_PCY001_CrashCrew.png"},
        {"consumables", "consumable_PCY009_Fighter.png", "consumable_PCY009_Fighter.png"},
        {"modernization_icons", "gui/modernization_icons/PCM030_MainWeapon_Mod_I.png",
         "icon_modernization_PCM030_MainWeapon_Mod_I.png"},
        {"modernization_icons", "icon_modernization_PCM020.png", "icon_modernization_PCM020.png"},
        {"signal_icons", "PCEF001_SF_SignalFlag", "PCEF001_SF_SignalFlag.png"},
        {"signal_icons", "a/b/PCEF002.png", "PCEF002.png"},
        {"signal_icons", "dir/", ".png"},
        {"skill_icons", "x.png.png", "x.png.png"},
    };
    for (const auto& [kind, icon, file] : cases)
        EXPECT_EQ(build_icon_file_name(kind, icon), file) << kind << " " << icon;
}

TEST(BuildViewerModel, IconListsTakeIconThenIndexThenAChipName) {
    const json build = {{"consumables",
                         {{{"icon", "PCY001"}, {"name", "Damage Control"}},
                          {{"icon", ""}, {"index", "PCY002"}},
                          {{"index", ""}, {"name", "Blank"}},
                          {{"name", "Only a name"}},
                          {{"name", ""}},
                          json(5)}}};
    const std::vector<BuildIcon> expected = {
        {"consumable_PCY001.png", "Damage Control"},
        {"consumable_PCY002.png", ""},
        {"consumable_.png", "Blank"},
        {"", "Only a name"},
    };
    EXPECT_EQ(build_icons_of(build, "consumables", "consumables"), expected);
    EXPECT_TRUE(build_icons_of(build, "signals", "signal_icons").empty());
}

TEST(BuildViewerModel, WhatTheBattleBuildsShow) {
    const json entry = {{"name", "Kraken"}, {"skills", {{{"id", 3}}}}};
    struct Case {
        json builds;
        BattleBuildShow show;
    };
    const Case cases[] = {
        {json(nullptr), BattleBuildShow::Nothing},
        {json::object(), BattleBuildShow::Loading},
        {json::array(), BattleBuildShow::Loading},
        {json("text"), BattleBuildShow::Loading},
        {json(3), BattleBuildShow::Loading},
        {json(true), BattleBuildShow::Loading},
        {{{"ready", true}, {"builds", json::array()}}, BattleBuildShow::Nothing},
        {{{"ready", true}, {"builds", {{{"name", "kraken"}}}}}, BattleBuildShow::Nothing},
        {{{"ready", false}, {"builds", {{{"name", "Other"}}}}}, BattleBuildShow::Loading},
        {{{"loading", true}}, BattleBuildShow::Loading},
        {{{"ready", "true"}, {"builds", "x"}}, BattleBuildShow::Loading},
        {{{"ready", true}, {"builds", {json(1), entry}}}, BattleBuildShow::Card},
        {{{"builds", {entry}}}, BattleBuildShow::Card},
        {{{"ready", true}, {"builds", {{{"name", "Kraken"}, {"skills", json::array()}}, entry}}},
         BattleBuildShow::Nothing},
        {{{"ready", true}, {"builds", {{{"name", "Kraken"}, {"modules", {1}}}}}},
         BattleBuildShow::Card},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_build_column(c.builds, "Kraken", "CA", nullptr, false).show, c.show)
            << c.builds;
}

TEST(BuildViewerModel, ABuildWithOnlyModulesShowsAnEmptyGridAndNoSections) {
    const json builds = {{"ready", true},
                         {"builds", {{{"name", "Kraken"}, {"modules", {"hull_b"}}}}}};
    const BuildColumn column = decode_build_column(builds, "Kraken", "CA", nullptr, false);
    ASSERT_EQ(column.show, BattleBuildShow::Card);
    EXPECT_EQ(column.build.species, "Cruiser");
    EXPECT_EQ(column.build.points, 0u);
    ASSERT_EQ(column.build.grid.size(), 4u);
    for (const auto& tier : column.build.grid)
        for (const SkillCell& cell : tier)
            EXPECT_FALSE(cell.order);
    for (const BuildIconSection& section : column.build.sections)
        EXPECT_TRUE(section.icons.empty());
}

TEST(BuildViewerModel, AnUnknownSpeciesHasNoGridButItsIconSections) {
    const json builds = {{"builds",
                          {{{"name", "Kraken"},
                            {"species", "Zeppelin"},
                            {"skills", {{{"id", 3}}}},
                            {"signals", {{{"icon", "PCEF001"}}}}}}}};
    const BuildColumn column = decode_build_column(builds, "Kraken", "CA", nullptr, false);
    ASSERT_EQ(column.show, BattleBuildShow::Card);
    EXPECT_TRUE(column.build.grid.empty());
    ASSERT_EQ(column.build.sections.size(), 3u);
    EXPECT_EQ(column.build.sections[2].title, "SIGNALS");
    EXPECT_EQ(column.build.sections[2].icons, (std::vector<BuildIcon>{{"PCEF001.png", ""}}));
}

TEST(BuildViewerModel, TheGridMarksChosenSkillsWithTheirLaterBadge) {
    const json builds = {
        {"builds",
         {{{"name", "Kraken"},
           {"species", "Submarine"},
           {"skills", {{{"id", 68}, {"order", 2}}, {{"id", 68}, {"order", 7}}}}}}}};
    const BuildColumn column = decode_build_column(builds, "Kraken", "SS", nullptr, false);
    ASSERT_EQ(column.build.grid.size(), 4u);
    EXPECT_EQ(column.build.columns, 5u);
    const SkillCell& first = column.build.grid[0][0];
    EXPECT_EQ(first.id, 68u);
    EXPECT_EQ(first.order, 7u);
    EXPECT_TRUE(first.known);
    EXPECT_EQ(first.name, "Enhanced Sonar");
    EXPECT_EQ(first.file_name, "enhanced_sonar.png");
    EXPECT_FALSE(column.build.grid[0][1].order);
    EXPECT_EQ(column.build.points, 2u);
}

TEST(BuildViewerModel, TheCommunityBuildNeedsAPositiveIntegerTotalAndEntries) {
    const json skills = {{{"name", "A"}, {"pct", 10}}};
    struct Case {
        json meta;
        bool shown;
    };
    const Case cases[] = {
        {{{"total", 0}, {"skills", skills}}, false},
        {{{"total", 12.0}, {"skills", skills}}, false},
        {{{"total", -3}, {"skills", skills}}, false},
        {{{"total", "12"}, {"skills", skills}}, false},
        {{{"skills", skills}}, false},
        {{{"total", 12}, {"skills", json::array()}, {"upgrades", json::array()}}, false},
        {json(nullptr), false},
        {{{"total", 12}, {"skills", skills}}, true},
        {{{"total", 12}, {"upgrades", skills}}, true},
        {{{"total", 18446744073709551615ull}, {"upgrades", skills}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meta_build_from_json(c.meta).has_value(), c.shown) << c.meta;
}

TEST(BuildViewerModel, TheCommunityBuildKeepsTheFiveAndFourMostRun) {
    json meta = {{"total", 40}, {"skills", json::array()}, {"upgrades", json::array()}};
    const double shares[] = {10, 50, 50, 30, 5, 70, 1};
    for (int i = 0; i < 7; ++i) {
        meta["skills"].push_back({{"name", "S" + std::to_string(i)}, {"pct", shares[i]}});
        meta["upgrades"].push_back({{"name", "U" + std::to_string(i)}, {"pct", shares[i]}});
    }
    const auto decoded = meta_build_from_json(meta);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->total, 40u);
    std::vector<std::string> skill_names;
    for (const BuildEntry& entry : decoded->skills)
        skill_names.push_back(entry.name);
    EXPECT_EQ(skill_names, (std::vector<std::string>{"S5", "S1", "S2", "S3", "S0"}));
    ASSERT_EQ(decoded->upgrades.size(), 4u);
    EXPECT_EQ(decoded->upgrades[3].name, "U3");
}

}  // namespace
}  // namespace tidebell::ui
