// The build column of the player detail window: the player's ship build in this battle (captain
// skills as a grid by tier with the points spent, then upgrades, consumables and signals as
// icon rows) and the community's most-run build of the ship ("META BUILD"). The column's model
// is made from the decoded answers when they change; drawing reads only the model.
//
// Sections: records · model · drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/detail_cards.hpp"
#include "ui/roster/commander_skills.hpp"
#include "ui/status/replay_builds.hpp"
#include "ui/status/ship_builds.hpp"
#include "ui/textures.hpp"

namespace tidebell::ui {

class WindowRequests;

// --- Records ----------------------------------------------------------------------------------

// What the build column shows of the battle's builds.
enum class BattleBuildShow : std::uint8_t { Nothing, Loading, Card };

// A build icon as the icon rows draw it: the file name asked for (empty for a name chip) and
// the hover name.
struct BuildIcon {
    std::string file_name;
    std::string name;
    friend bool operator==(const BuildIcon&, const BuildIcon&) = default;
};
struct BuildIconSection {
    std::string title;
    std::string kind;
    std::vector<BuildIcon> icons;
};
// One cell of the skill grid: the skill, its icon's file name and display name (empty when the
// skill table lacks the id), and its badge number when the player chose it.
struct SkillCell {
    std::uint32_t id = 0;
    std::string file_name;
    std::string name;
    bool known = false;
    std::optional<std::uint64_t> order;
};
// The player's build in this battle as the card draws it.
struct BattleBuild {
    std::string species;
    // (skill id, badge number) of the chosen skills, in list order.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> chosen;
    std::uint64_t points = 0;
    // The grid by tier; empty for a species without a layout (no header, no grid).
    std::vector<std::vector<SkillCell>> grid;
    std::size_t columns = 0;  // the widest tier row
    std::vector<BuildIconSection> sections;
};
// The community build of the ship: shown as a card when `total` is above 0 and one of the lists
// holds something, else the placeholder.
struct MetaBuild {
    std::uint64_t total = 0;
    std::vector<BuildEntry> skills;    // the five most-run
    std::vector<BuildEntry> upgrades;  // the four most-run
};
struct BuildColumn {
    BattleBuildShow show = BattleBuildShow::Nothing;
    BattleBuild build;
    std::optional<MetaBuild> meta;
    bool meta_loading = false;
};

// A build icon's texture by kind and file name, or none while it is not there yet. The window
// uses `request_build_icon`; tests and the picture tool hand in their own.
using BuildIconSource = std::optional<Texture> (*)(WindowRequests& window, std::string_view kind,
                                                   std::string_view file_name);

// --- Model ------------------------------------------------------------------------------------

// The species a build's skill grid is looked up by: its species when that is not empty, else
// the ship class (ASCII upper-cased) mapped: BB Battleship, CV AirCarrier, DD Destroyer,
// SS Submarine, anything else Cruiser.
std::string build_species(const RecordedBuild& build, std::string_view ship_class);

// The points the chosen skills cost: each adds the 1-based number of the first tier row that
// holds it, 0 when none does; a skill listed twice counts twice.
std::uint64_t skill_points(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& chosen,
                           const SkillGrid& grid);
// "12/21 pts".
std::string points_text(std::uint64_t points);
// The number of columns of a grid: its longest row.
std::size_t grid_columns(const SkillGrid& grid);

// The file name an icon is asked for: the name after its last "/", without a final ".png";
// "consumable_" in front for consumables and "icon_modernization_" for upgrades unless already
// there; then ".png".
std::string build_icon_file_name(std::string_view kind, std::string_view icon);

// The icons of one list of a build: each item gives its file name from its icon (when not
// empty) or else its index, with its name as hover text; an item with neither but a name gives
// a name chip (empty file name); other items give nothing.
std::vector<BuildIcon> build_icons_of(const std::vector<BuildItem>& items, std::string_view kind);

// The player's entry in the battle's builds and what the column shows of it: nothing without
// builds (`battle_builds` null), for ready builds without the player, or for an entry without
// lists; the loading line for builds not ready without the player's entry; the card of the
// player's build otherwise. The player is matched by exact name.
BuildColumn build_column_of(const ReplayBuilds* battle_builds, std::string_view player_name,
                            std::string_view ship_class, const CommunityBuild* meta_build,
                            bool meta_loading);

// The community build when it counts games and one of its lists holds an entry (the five and
// four most-run); none otherwise (the placeholder shows).
std::optional<MetaBuild> meta_build_of(const CommunityBuild* meta_build);

// --- Drawing ----------------------------------------------------------------------------------

// The build column: the battle build card or its loading line, then the META BUILD card or
// its placeholder.
void build_column(const BuildColumn& column, BuildIconSource icons, WindowRequests& window);

// The body of the "Build · this battle" card.
void build_panel(std::string_view title, const BattleBuild& build, BuildIconSource icons,
                 WindowRequests& window);

// One icon row of the build card; nothing for an empty list.
void build_icon_section(const BuildIconSection& section, BuildIconSource icons,
                        WindowRequests& window);

// The filled META BUILD card's body.
void meta_build_body(const MetaBuild& meta);

// The two columns of an ally's window: the statistics column (drawn by `statistics`) on the left,
// the build column on the right.
void build_viewer(const std::function<void()>& statistics, const BuildColumn& column,
                  BuildIconSource icons, WindowRequests& window);

}  // namespace tidebell::ui
