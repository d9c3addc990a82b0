/*
 * Pins the fixed commander skill data: a grid of skill ids for each ship species, and a table from
 * id to name and icon. An unknown species gives an empty grid and an unknown id a null pointer, so
 * callers must check before they index or dereference.
 */
#include "ui/roster/commander_skills.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tidebell::ui {
namespace {

TEST(CommanderSkills, EverySpeciesHasFourTiersOfItsWidth) {
    const std::pair<std::string, std::size_t> widths[] = {
        {"Cruiser", 6},    {"Auxiliary", 6}, {"Destroyer", 6},
        {"AirCarrier", 6}, {"Submarine", 5}, {"Battleship", 6},
    };
    for (const auto& [species, width] : widths) {
        const SkillGrid& grid = commander_skill_layout_for(species);
        ASSERT_EQ(grid.size(), 4u) << species;
        for (const SkillRow& row : grid)
            EXPECT_EQ(row.size(), width) << species;
    }
    // Auxiliary ships use the cruisers' grid cell for cell, so neither may change alone.
    EXPECT_EQ(commander_skill_layout_for("Auxiliary"), commander_skill_layout_for("Cruiser"));
    EXPECT_EQ(commander_skill_layout_for("Cruiser")[1], (SkillRow{8, 4, 6, 43, 28, 27}));
    EXPECT_EQ(commander_skill_layout_for("AirCarrier")[0], (SkillRow{55, 11, 32, 29, 31, 51}));
    // The species name is matched with its exact case, and a mismatch does not fall back to a
    // default grid.
    EXPECT_TRUE(commander_skill_layout_for("cruiser").empty());
    EXPECT_TRUE(commander_skill_layout_for("").empty());
}

TEST(CommanderSkills, SkillsOneTo82HaveANameAndAnIconAnd83IsAbsent) {
    for (std::uint32_t id = 1; id <= 82; ++id) {
        const CommanderSkill* skill = commander_skill(id);
        // Must stop the test, as the lines below dereference the pointer.
        ASSERT_NE(skill, nullptr) << id;
        EXPECT_FALSE(skill->name.empty()) << id;
        ASSERT_FALSE(skill->icon.empty()) << id;
        // Icon names are lower case words joined by underscores.
        for (char c : skill->icon)
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || c == '_') << skill->icon;
    }
    EXPECT_EQ(commander_skill(83), nullptr);
    EXPECT_EQ(commander_skill(0), nullptr);
    EXPECT_EQ(commander_skill(3)->name, "Grease the Gears");
    EXPECT_EQ(commander_skill(3)->icon, "grease_the_gears");
    EXPECT_EQ(commander_skill(37)->icon, "super_heavy_a_p_shells");
}

}  // namespace
}  // namespace tidebell::ui
