/*
 * Checks how recorded and community builds become what the build viewer shows, without drawing
 * anything. The early tests cover the small conversions, such as species, skill points and icon
 * file names. Later ones pass a ReplayBuilds to build_column_of, which finds a player's build by
 * name, chooses between a card, a loading state and nothing, and fills the card's grid, points and
 * icon sections. The last two check when meta_build_of gives a community build and which entries
 * it keeps.
 */
#include "ui/dialogs/build_viewer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidebell::ui {
namespace {

// A recorded build of a player with lists.
RecordedBuild build_named(std::string name) {
    // Without has_lists, build_column_of shows no card even when the name matches.
    RecordedBuild build;
    build.name = std::move(name);
    build.has_lists = true;
    return build;
}

// When no build matches the player, ready decides the outcome: Loading while it is false, Nothing
// once it is true.
ReplayBuilds builds_of(bool ready, std::vector<RecordedBuild> builds) {
    ReplayBuilds out;
    out.ready = ready;
    out.builds = std::move(builds);
    return out;
}

// A recorded species wins, so Auxiliary stands even beside BB. Otherwise the class code decides in
// either letter case, and an empty or unknown code such as XX falls back to Cruiser.
TEST(BuildViewerModel, SpeciesFromTheBuildElseTheShipClass) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"Auxiliary", "BB", "Auxiliary"},
        {"", "CL", "Cruiser"},
        {"", "bb", "Battleship"},
        {"", "Cv", "AirCarrier"},
        {"", "DD", "Destroyer"},
        {"", "SS", "Submarine"},
        {"", "", "Cruiser"},
        {"", "XX", "Cruiser"},
    };
    for (const auto& [species, ship_class, shown] : cases) {
        RecordedBuild build;
        build.species = species;
        EXPECT_EQ(build_species(build, ship_class), shown) << species << ship_class;
    }
    // The Auxiliary grid is the cruiser's.
    EXPECT_EQ(commander_skill_layout_for("Auxiliary"), commander_skill_layout_for("Cruiser"));
}

TEST(BuildViewerModel, SkillPoints) {
    // Each entry is counted, repeats included, so the sum is 4. The second number of a pair, the
    // skill's order, plays no part in it.
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> chosen = {
        {3, 1}, {8, 5}, {999, 4}, {3, 6}};
    const SkillGrid& cruiser = commander_skill_layout_for("Cruiser");
    // 3 is in the first tier (twice), 8 in the second, 999 nowhere.
    EXPECT_EQ(skill_points(chosen, cruiser), 1u + 2u + 0u + 1u);
    EXPECT_EQ(points_text(skill_points({{3, 1}, {8, 2}}, cruiser)), "3/21 pts");
    EXPECT_EQ(grid_columns(cruiser), 6u);
    // The width is that of the longest tier, here the second with three ids; an empty tier is
    // allowed.
    EXPECT_EQ(grid_columns(SkillGrid{{1, 2}, {3, 4, 5}, {}}), 3u);
}

TEST(BuildViewerModel, IconFileNames) {
    // Directories are dropped, the kind's prefix is added unless it is already there, and .png is
    // added only when missing. An empty name, as in dir/, still gives .png.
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
    // An empty second field falls through to the third, but an empty third field is used as it
    // stands and gives consumable_.png. With neither, the name alone makes a chip without a file.
    // The last item has nothing to show and is dropped, so five items give four icons.
    const std::vector<BuildItem> consumables = {
        {"Damage Control", "PCY001", std::nullopt},
        {"", "", "PCY002"},
        {"Blank", std::nullopt, ""},
        {"Only a name", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    const std::vector<BuildIcon> expected = {
        {"consumable_PCY001.png", "Damage Control"},
        {"consumable_PCY002.png", ""},
        {"consumable_.png", "Blank"},
        {"", "Only a name"},
    };
    EXPECT_EQ(build_icons_of(consumables, "consumables"), expected);
    EXPECT_TRUE(build_icons_of({}, "signal_icons").empty());
}

TEST(BuildViewerModel, WhatTheBattleBuildsShow) {
    RecordedBuild entry = build_named("Kraken");
    entry.skills = {{3, 1}};
    RecordedBuild without_lists = build_named("Kraken");
    without_lists.has_lists = false;
    ReplayBuilds loading;
    loading.loading = true;
    struct Case {
        const char* name;
        std::optional<ReplayBuilds> builds;
        BattleBuildShow show;
    };
    // Names match exactly, and the search stops at the first match, so a first Kraken without
    // lists hides the complete one behind it. A matching build with lists shows its card even
    // before ready is set.
    const Case cases[] = {
        {"no answer", std::nullopt, BattleBuildShow::Nothing},
        {"not ready, none", ReplayBuilds{}, BattleBuildShow::Loading},
        {"loading", loading, BattleBuildShow::Loading},
        {"ready, none", builds_of(true, {}), BattleBuildShow::Nothing},
        {"ready, names differ in case", builds_of(true, {build_named("kraken")}),
         BattleBuildShow::Nothing},
        {"not ready, another player", builds_of(false, {build_named("Other")}),
         BattleBuildShow::Loading},
        {"ready, after a nameless entry", builds_of(true, {RecordedBuild{}, entry}),
         BattleBuildShow::Card},
        {"not ready, the player's", builds_of(false, {entry}), BattleBuildShow::Card},
        {"the first match has no lists", builds_of(true, {without_lists, entry}),
         BattleBuildShow::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            build_column_of(c.builds ? &*c.builds : nullptr, "Kraken", "CA", nullptr, false).show,
            c.show)
            << c.name;
}

TEST(BuildViewerModel, ABuildWithOnlyModulesShowsAnEmptyGridAndNoSections) {
    const ReplayBuilds builds = builds_of(true, {build_named("Kraken")});
    const BuildColumn column = build_column_of(&builds, "Kraken", "CA", nullptr, false);
    ASSERT_EQ(column.show, BattleBuildShow::Card);
    EXPECT_EQ(column.build.species, "Cruiser");
    EXPECT_EQ(column.build.points, 0u);
    ASSERT_EQ(column.build.grid.size(), 4u);
    // A cell whose order tests false is a skill that was not chosen, which here holds for the
    // whole grid.
    for (const auto& tier : column.build.grid)
        for (const SkillCell& cell : tier)
            EXPECT_FALSE(cell.order);
    for (const BuildIconSection& section : column.build.sections)
        EXPECT_TRUE(section.icons.empty());
}

TEST(BuildViewerModel, AnUnknownSpeciesHasNoGridButItsIconSections) {
    RecordedBuild build = build_named("Kraken");
    // A recorded species is kept even when it has no grid; the CA class does not replace it. The
    // icon sections do not depend on the grid.
    build.species = "Zeppelin";
    build.skills = {{3, 1}};
    build.signals = {{"", "PCEF001", std::nullopt}};
    const ReplayBuilds builds = builds_of(false, {build});
    const BuildColumn column = build_column_of(&builds, "Kraken", "CA", nullptr, false);
    ASSERT_EQ(column.show, BattleBuildShow::Card);
    EXPECT_TRUE(column.build.grid.empty());
    ASSERT_EQ(column.build.sections.size(), 3u);
    EXPECT_EQ(column.build.sections[2].title, "SIGNALS");
    EXPECT_EQ(column.build.sections[2].icons, (std::vector<BuildIcon>{{"PCEF001.png", ""}}));
}

TEST(BuildViewerModel, TheGridMarksChosenSkillsWithTheirLaterBadge) {
    RecordedBuild build = build_named("Kraken");
    build.species = "Submarine";
    // The later entry's order, 7, replaces 2 in the cell, yet both entries count towards the
    // points: 1 + 1 = 2.
    build.skills = {{68, 2}, {68, 7}};
    const ReplayBuilds builds = builds_of(false, {build});
    const BuildColumn column = build_column_of(&builds, "Kraken", "SS", nullptr, false);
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

TEST(BuildViewerModel, TheCommunityBuildNeedsGamesAndEntries) {
    const std::vector<BuildEntry> skills = {{"A", 10}};
    struct Case {
        std::uint64_t total;
        std::vector<BuildEntry> skills;
        std::vector<BuildEntry> upgrades;
        bool shown;
    };
    // The total must be above zero and at least one of the two lists filled. The last total is the
    // largest 64-bit value, which would become -1 if converted to a signed number and fail such a
    // check.
    const Case cases[] = {
        {0, skills, {}, false},
        {12, {}, {}, false},
        {12, skills, {}, true},
        {12, {}, skills, true},
        {18446744073709551615ull, {}, skills, true},
    };
    for (const Case& c : cases) {
        const CommunityBuild meta{c.total, c.skills, c.upgrades};
        EXPECT_EQ(meta_build_of(&meta).has_value(), c.shown) << c.total;
    }
    EXPECT_FALSE(meta_build_of(nullptr));
}

TEST(BuildViewerModel, TheCommunityBuildKeepsTheFiveAndFourMostRun) {
    CommunityBuild meta;
    meta.total = 40;
    // Sorted downwards the shares are 70, 50, 50, 30, 10, 5, 1. The tied 50s keep their input
    // order, so the skills are 5, 1, 2, 3, 0 and the upgrades stop after 3.
    const double shares[] = {10, 50, 50, 30, 5, 70, 1};
    for (int i = 0; i < 7; ++i) {
        meta.skills.push_back({"S" + std::to_string(i), shares[i]});
        meta.upgrades.push_back({"U" + std::to_string(i), shares[i]});
    }
    const auto shown = meta_build_of(&meta);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->total, 40u);
    std::vector<std::string> skill_names;
    for (const BuildEntry& entry : shown->skills)
        skill_names.push_back(entry.name);
    EXPECT_EQ(skill_names, (std::vector<std::string>{"S5", "S1", "S2", "S3", "S0"}));
    ASSERT_EQ(shown->upgrades.size(), 4u);
    EXPECT_EQ(shown->upgrades[3].name, "U3");
}

}  // namespace
}  // namespace tidebell::ui
