// Sections: model · drawing.
#include "ui/dialogs/build_viewer.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "core/text_util.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kCellFill = rgb(0x1e2a3a);
constexpr Colour kCellStroke = rgb(0x1b2532);
constexpr Colour kChosenFill = premultiplied(45, 12, 15, 51);
// Dims the icons of skills the player did not choose; chosen ones are drawn with plain white
// instead.
constexpr Colour kPlainIconTint = premultiplied(145, 145, 145, 72);

constexpr float kSkillCell = 40.0f;
constexpr float kBuildIconCell = 32.0f;
constexpr float kBuildCellGap = 4.0f;

// The member pointer lets one loop read three different lists of a build. The kind serves twice:
// it selects the file name prefix in build_icon_file_name and is passed to the icon source when
// drawing.
struct SectionKind {
    const char* title;
    std::vector<BuildItem> RecordedBuild::*items;
    const char* kind;
};
// The order here is the order of the icon rows on the card.
const std::array<SectionKind, 3> kSections = {{
    {"UPGRADES", &RecordedBuild::upgrades, "modernization_icons"},
    {"CONSUMABLES", &RecordedBuild::consumables, "consumables"},
    {"SIGNALS", &RecordedBuild::signals, "signal_icons"},
}};

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Builds the card's whole model in one pass. The species has to be settled first, because it
// selects the grid, and the points, the column count and the cells are all derived from that grid.
BattleBuild battle_build_of(const RecordedBuild& build, std::string_view ship_class) {
    BattleBuild shown;
    shown.species = build_species(build, ship_class);
    shown.chosen = build.skills;
    const SkillGrid& grid = commander_skill_layout_for(shown.species);
    // Counts from the list rather than from the map below, so a third-tier skill listed twice adds
    // 6 points although the grid shows it in one cell.
    shown.points = skill_points(shown.chosen, grid);
    shown.columns = grid_columns(grid);
    // A skill chosen twice shows the later badge.
    std::map<std::uint32_t, std::uint64_t> order_of;
    for (const auto& [id, order] : shown.chosen)
        order_of[id] = order;
    for (const SkillRow& row : grid) {
        std::vector<SkillCell> cells;
        for (std::uint32_t id : row) {
            SkillCell cell;
            cell.id = id;
            // An id the skill table lacks still gets a cell, without icon or hover text, so the
            // cells after it keep their columns. It can still carry a badge.
            if (const CommanderSkill* skill = commander_skill(id)) {
                cell.known = true;
                cell.file_name = skill->icon + ".png";
                cell.name = skill->name;
            }
            if (const auto it = order_of.find(id); it != order_of.end()) cell.order = it->second;
            cells.push_back(std::move(cell));
        }
        shown.grid.push_back(std::move(cells));
    }
    // A section is added even when its list is empty; build_icon_section then draws nothing for
    // it, not even the title.
    for (const SectionKind& section : kSections)
        shown.sections.push_back(
            {section.title, section.kind, build_icons_of(build.*section.items, section.kind)});
    return shown;
}

}  // namespace

// --- Model ------------------------------------------------------------------------------------

std::string build_species(const RecordedBuild& build, std::string_view ship_class) {
    // A recorded species wins over the ship class, which is only a fallback: class "dd" gives
    // "Destroyer" only when the build names no species.
    if (!build.species.empty()) return build.species;
    const std::string code = ascii_upper(ship_class);
    if (code == "BB") return "Battleship";
    if (code == "CV") return "AirCarrier";
    if (code == "DD") return "Destroyer";
    if (code == "SS") return "Submarine";
    return "Cruiser";
}

// Looks each chosen id up row by row and charges the row's position. Skills found in the first,
// third and fourth rows cost 1 + 3 + 4 = 8 points; the badge number plays no part.
std::uint64_t skill_points(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& chosen,
                           const SkillGrid& grid) {
    std::uint64_t points = 0;
    for (const auto& [id, order] : chosen)
        for (std::size_t tier = 0; tier < grid.size(); ++tier)
            if (std::find(grid[tier].begin(), grid[tier].end(), id) != grid[tier].end()) {
                points += tier + 1;
                // Stops at the first row holding the id, so one listing is charged once even if a
                // later row repeats the id.
                break;
            }
    return points;
}

std::string points_text(std::uint64_t points) {
    // The 21 is fixed text and the count is not capped against it, so 24 points would read "24/21
    // pts".
    return fmt::format("{}/21 pts", points);
}

std::size_t grid_columns(const SkillGrid& grid) {
    std::size_t columns = 0;
    for (const SkillRow& row : grid)
        columns = std::max(columns, row.size());
    return columns;
}

// Reduces the name to its bare form before adding anything, so different spellings meet in one
// file name: for consumables, "icons/radar.png", "radar" and "consumable_radar" all give
// "consumable_radar.png". Kinds other than the two tested below get no prefix.
std::string build_icon_file_name(std::string_view kind, std::string_view icon) {
    std::string_view name = icon;
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name = name.substr(slash + 1);
    // The length test comes first because size() - 4 would wrap around for a shorter name. The
    // comparison is case-sensitive, so ".PNG" stays part of the name.
    if (name.size() >= 4 && name.substr(name.size() - 4) == ".png") name.remove_suffix(4);
    std::string file;
    if (kind == "consumables" && !starts_with(name, "consumable_"))
        file = "consumable_";
    else if (kind == "modernization_icons" && !starts_with(name, "icon_modernization_"))
        file = "icon_modernization_";
    file += name;
    file += ".png";
    return file;
}

std::vector<BuildIcon> build_icons_of(const std::vector<BuildItem>& items, std::string_view kind) {
    std::vector<BuildIcon> icons;
    for (const BuildItem& item : items) {
        // An icon that is present but empty is treated as absent, so the item falls through to its
        // index and then to its name.
        if (item.icon && !item.icon->empty())
            icons.push_back({build_icon_file_name(kind, *item.icon), item.name});
        else if (item.index)
            icons.push_back({build_icon_file_name(kind, *item.index), item.name});
        else if (!item.name.empty())
            icons.push_back({std::string(), item.name});
    }
    return icons;
}

std::optional<MetaBuild> meta_build_of(const CommunityBuild* meta_build) {
    // The null test must come first, as the total is read through the pointer. A build that counts
    // no games is dropped whatever its lists hold.
    if (meta_build == nullptr || meta_build->total == 0) return std::nullopt;
    MetaBuild meta;
    meta.total = meta_build->total;
    meta.skills = top_entries(meta_build->skills, 5);
    meta.upgrades = top_entries(meta_build->upgrades, 4);
    // Tested on the shortened lists, so a returned value has at least one row for meta_build_body
    // to draw.
    if (meta.skills.empty() && meta.upgrades.empty()) return std::nullopt;
    return meta;
}

BuildColumn build_column_of(const ReplayBuilds* battle_builds, std::string_view player_name,
                            std::string_view ship_class, const CommunityBuild* meta_build,
                            bool meta_loading) {
    BuildColumn column;
    // Filled in before the early returns below, so the community build shows whatever happens with
    // the battle's builds.
    column.meta = meta_build_of(meta_build);
    column.meta_loading = meta_loading;
    if (battle_builds == nullptr) return column;
    const RecordedBuild* found = battle_builds->build_of(player_name);
    if (found == nullptr) {
        // Readiness matters only when the player is missing: an entry already found is used even
        // while the builds are not marked ready. Once they are ready, a missing player means there
        // is nothing to wait for.
        column.show = battle_builds->ready ? BattleBuildShow::Nothing : BattleBuildShow::Loading;
        return column;
    }
    // The show state is still its default, Nothing, so an entry without lists leaves the battle
    // part of the column blank.
    if (!found->has_lists) return column;
    column.show = BattleBuildShow::Card;
    column.build = battle_build_of(*found, ship_class);
    return column;
}

// --- Drawing ----------------------------------------------------------------------------------

namespace {

void draw_texture(const std::optional<Texture>& texture, const Rect& rect, Colour tint) {
    // A texture without an id is treated like one that has not arrived, which leaves the cell's
    // background visible.
    if (!texture || texture->id == nullptr) return;
    paint_textured_quad(Painter::window(), static_cast<ImTextureID>(texture->id), rect, false,
                        false, tint, tint);
}

// Draws in layers: background and outline, then the icon, then the badge, so that the number ends
// up on top of the picture.
void skill_cell(const SkillCell& cell, BuildIconSource icons, WindowRequests& window) {
    const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(kSkillCell, kSkillCell));
    // The painter does not move the layout cursor, so this item reserves the cell's space. The
    // rectangle is taken beforehand, while the cursor still stands at the cell's corner.
    ImGui::Dummy(rect.size());
    const Response response = interact(rect, fmt::format("skill/{}", cell.id), false);
    const Painter painter = Painter::window();
    const bool chosen = cell.order.has_value();
    if (chosen) {
        painter.rect_filled(rect, kChosenFill, 6.0f);
        painter.rect_stroke(rect, palette::kAccent, 1.5f, 6.0f);
    } else {
        painter.rect_filled(rect, kCellFill, 6.0f);
        painter.rect_stroke(rect, kCellStroke, 1.0f, 6.0f);
    }
    // An unknown skill has no file name to ask for. The negative expansion insets the picture, so
    // the outline stays visible around it.
    if (cell.known && icons != nullptr)
        draw_texture(icons(window, "skill_icons", cell.file_name), rect.expanded(-4.0f),
                     chosen ? palette::kWhite : kPlainIconTint);
    if (chosen) {
        // Centred 7 in from the top right corner with a radius of 8, the badge sticks out of the
        // cell by 1 on two sides, which fits in the gap of 4 between cells.
        const ImVec2 centre(rect.right() - 7.0f, rect.top() + 7.0f);
        painter.disc(centre, 8.0f, palette::kAccent);
        painter.text(centre, fmt::format("{}", *cell.order),
                     TextStyle{FontFamily::Semibold, 9.5f, palette::kTextOnAccent},
                     ImVec2(0.5f, 0.5f));
    }
    if (cell.known) hover_text(response, cell.name);
}

void icon_cell(const BuildIcon& icon, std::string_view kind, BuildIconSource icons,
               WindowRequests& window) {
    const Rect rect =
        Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(kBuildIconCell, kBuildIconCell));
    ImGui::Dummy(rect.size());
    // The kind is part of the key, so equal file names in two different sections remain separate
    // hover targets.
    const Response response = interact(rect, fmt::format("{}/{}", kind, icon.file_name), false);
    const Painter painter = Painter::window();
    painter.rect_filled(rect, kCellFill, 5.0f);
    painter.rect_stroke(rect, kCellStroke, 1.0f, 5.0f);
    if (icons != nullptr)
        draw_texture(icons(window, kind, icon.file_name), rect.expanded(-3.0f), palette::kWhite);
    hover_text(response, icon.name);
}

void loading_line(WindowRequests& window) {
    const TextStyle style{FontFamily::Proportional, 11.5f, palette::kMutedText};
    const std::string_view text = "Loading this battle's build…";
    const ImVec2 text_box = text_size(text, style);
    // The row needs its height up front: the spinner's 14 or the text's height, whichever is
    // greater. Each place call then announces the size of the item drawn right after it.
    Row row(6.0f, std::max(14.0f, text_box.y));
    row.place(ImVec2(14.0f, 14.0f));
    spinner(14.0f, palette::kAccent, window);
    row.place(text_box);
    label(text, style);
    row.finish();
}

}  // namespace

void build_icon_section(const BuildIconSection& section, BuildIconSource icons,
                        WindowRequests& window) {
    // Returns before any spacing is added, so an empty section leaves no gap on the card.
    if (section.icons.empty()) return;
    vertical_space(9.0f);
    label(section.title, TextStyle{FontFamily::Semibold, 9.5f, palette::kMutedText});
    vertical_space(3.0f);
    WrappedRow row(kBuildCellGap, kBuildCellGap);
    for (const BuildIcon& icon : section.icons) {
        // An empty file name marks an item known by name only. Its chip is as wide as its text,
        // while icons take a fixed square, so the wrapped row is told the size of each item
        // separately.
        if (icon.file_name.empty()) {
            row.place(tinted_chip_size(icon.name));
            tinted_chip(icon.name, palette::kBodyText);
        } else {
            row.place(ImVec2(kBuildIconCell, kBuildIconCell));
            icon_cell(icon, section.kind, icons, window);
        }
    }
    row.finish();
}

void build_panel(std::string_view title, const BattleBuild& build, BuildIconSource icons,
                 WindowRequests& window) {
    // A zero-height item over the available width makes the content span the whole card even when
    // the rows below are narrower.
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    card_heading(title);
    // Without a grid the points are left out along with the caption, since they are worked out
    // from the grid's rows.
    if (!build.grid.empty()) {
        const RichText caption{"CAPTAIN SKILLS",
                               TextStyle{FontFamily::Semibold, 9.5f, palette::kMutedText}};
        const RichText points{points_text(build.points),
                              TextStyle{FontFamily::Semibold, 11.0f, palette::kAccent}};
        const ImVec2 caption_box = text_size(caption.text, caption.style);
        const ImVec2 points_box = text_size(points.text, points.style);
        // Both texts are measured before either is drawn, because the row takes its height when it
        // is created.
        Row header(6.0f, std::max(caption_box.y, points_box.y));
        header.place(caption_box);
        label(caption);
        header.place(points_box);
        label(points);
        header.finish();
        vertical_space(5.0f);
        for (const std::vector<SkillCell>& tier : build.grid) {
            Row row(kBuildCellGap, kSkillCell);
            for (const SkillCell& cell : tier) {
                row.place(ImVec2(kSkillCell, kSkillCell));
                skill_cell(cell, icons, window);
            }
            // Shorter rows end in empty cells, so the columns stay aligned.
            for (std::size_t column = tier.size(); column < build.columns; ++column) {
                row.place(ImVec2(kSkillCell, kSkillCell));
                ImGui::Dummy(ImVec2(kSkillCell, kSkillCell));
            }
            row.finish();
            vertical_space(kBuildCellGap);
        }
    }
    for (const BuildIconSection& section : build.sections)
        build_icon_section(section, icons, window);
}

void meta_build_body(const MetaBuild& meta) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    label(caption_text("META BUILD"));
    label(fmt::format("Most-run setup · {} games", meta.total),
          TextStyle{FontFamily::Proportional, 10.0f, palette::kFaint});
    vertical_space(8.0f);
    const TextStyle heading{FontFamily::Proportional, 10.0f, palette::kMutedText};
    if (!meta.skills.empty()) {
        label("Captain skills", heading);
        vertical_space(4.0f);
        for (const BuildEntry& entry : meta.skills)
            share_bar_row(entry.name, entry.pct);
    }
    if (!meta.upgrades.empty()) {
        vertical_space(6.0f);
        label("Upgrades", heading);
        vertical_space(4.0f);
        for (const BuildEntry& entry : meta.upgrades)
            share_bar_row(entry.name, entry.pct);
    }
}

// The two halves are independent: the switch deals with this battle's build, and the part after it
// draws exactly one community card in every state.
void build_column(const BuildColumn& column, BuildIconSource icons, WindowRequests& window) {
    switch (column.show) {
        case BattleBuildShow::Nothing:
            break;
        case BattleBuildShow::Loading:
            vertical_space(12.0f);
            loading_line(window);
            break;
        case BattleBuildShow::Card:
            vertical_space(12.0f);
            detail_card([&] { build_panel("Build · this battle", column.build, icons, window); },
                        true);
            break;
    }
    // The loading flag counts only while there is no community build; once one is present it is
    // drawn even if the flag is still set.
    if (column.meta)
        detail_card([&] { meta_build_body(*column.meta); }, false);
    else
        meta_build_card(column.meta_loading, window);
}

void build_viewer(const std::function<void()>& statistics, const BuildColumn& column,
                  BuildIconSource icons, WindowRequests& window) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    // The callback runs by column index, with 0 as the left side; the statistics content is
    // supplied by the caller and drawn without change.
    equal_columns("##detail_split", 2, [&](int index) {
        if (index == 0)
            statistics();
        else
            build_column(column, icons, window);
    });
}

}  // namespace tidebell::ui
