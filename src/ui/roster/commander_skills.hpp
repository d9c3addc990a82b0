// The two built-in captain-skill tables the build viewer draws its skill grid from: the grid of
// skill ids per ship species (four tiers) and each skill's icon name and display name. Both are
// read once, on first use, from JSON compiled into the program, and shared read-only after that.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tidebell::ui {

// One tier row of a skill grid: skill ids in display order.
using SkillRow = std::vector<std::uint32_t>;
// The four tier rows of a species, lowest tier first.
using SkillGrid = std::vector<SkillRow>;

struct CommanderSkill {
    std::string icon;  // the icon's name, without ".png"
    std::string name;  // the display name
};

// Reads a layout document: an object keyed by species, each an array of tier objects whose
// numbered groups ("0", "1", "2") are joined in numeric key order (a key that is not a number
// counts as 0) into one row; only non-negative integers below 2^32 are kept. A tier that is not
// an object gives an empty row, a species that is not an array an empty grid; an unreadable
// document gives an empty table.
std::map<std::string, SkillGrid, std::less<>> parse_commander_skill_layout(std::string_view text);

// Reads a skill document: an object keyed by the skill id in decimal, each value an object with
// "icon" and "name" texts (a missing or non-text field reads as ""; a value that is not an object
// gives two empty texts). Keys that are not an unsigned 32-bit number are skipped.
std::map<std::uint32_t, CommanderSkill> parse_commander_skills(std::string_view text);

// The built-in tables, built once on first use.
const std::map<std::string, SkillGrid, std::less<>>& commander_skill_layout();
const std::map<std::uint32_t, CommanderSkill>& commander_skills();

// The grid of one species (exact name), or an empty grid for a species the table lacks.
const SkillGrid& commander_skill_layout_for(std::string_view species);

// The skill of `id`, or nullptr when the table has none.
const CommanderSkill* commander_skill(std::uint32_t id);

}  // namespace tidebell::ui
