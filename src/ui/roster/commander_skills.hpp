// The two built-in captain-skill tables the build viewer draws its skill grid from: the grid of
// skill ids per ship species (four tiers) and each skill's icon name and display name. Both are
// plain tables of the program, built once on first use and shared read-only after that.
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

// The built-in tables, built once on first use.
const std::map<std::string, SkillGrid, std::less<>>& commander_skill_layout();
const std::map<std::uint32_t, CommanderSkill>& commander_skills();

// The grid of one species (exact name), or an empty grid for a species the table lacks.
const SkillGrid& commander_skill_layout_for(std::string_view species);

// The skill of `id`, or nullptr when the table has none.
const CommanderSkill* commander_skill(std::uint32_t id);

}  // namespace tidebell::ui
