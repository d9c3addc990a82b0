// Sections: decoding · drawing.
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

using nlohmann::json;

constexpr Colour kCellFill = rgb(0x1e2a3a);
constexpr Colour kCellStroke = rgb(0x1b2532);
constexpr Colour kChosenFill = premultiplied(45, 12, 15, 51);
constexpr Colour kPlainIconTint = premultiplied(145, 145, 145, 72);
constexpr Colour kWhite = rgb(0xffffff);

constexpr float kSkillCell = 40.0f;
constexpr float kIconCell = 32.0f;
constexpr float kCellGap = 4.0f;

constexpr std::array<const char*, 5> kBuildLists = {"skills", "upgrades", "consumables", "signals",
                                                    "modules"};

struct SectionKind {
    const char* title;
    const char* key;
    const char* kind;
};
constexpr std::array<SectionKind, 3> kSections = {{
    {"UPGRADES", "upgrades", "modernization_icons"},
    {"CONSUMABLES", "consumables", "consumables"},
    {"SIGNALS", "signals", "signal_icons"},
}};

// A JSON integer that is not negative, as the skill ids and badge numbers are written.
std::optional<std::uint64_t> unsigned_of(const json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto signed_value = value.get<std::int64_t>();
        if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
    }
    return std::nullopt;
}

const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it != object.end() ? &*it : nullptr;
}

bool non_empty_list(const json& object, std::string_view key) {
    const json* list = member(object, key);
    return list != nullptr && list->is_array() && !list->empty();
}

// The name an element of "builds" is matched by: its text "name", else "".
std::string_view entry_name(const json& element) {
    const json* name = member(element, "name");
    return name != nullptr && name->is_string()
               ? std::string_view(name->get_ref<const std::string&>())
               : std::string_view();
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

BattleBuild decode_battle_build(const json& build, std::string_view ship_class) {
    BattleBuild decoded;
    decoded.species = build_species(build, ship_class);
    decoded.chosen = chosen_skills(build);
    const SkillGrid& grid = commander_skill_layout_for(decoded.species);
    decoded.points = skill_points(decoded.chosen, grid);
    decoded.columns = grid_columns(grid);
    // A skill chosen twice shows the later badge.
    std::map<std::uint32_t, std::uint64_t> order_of;
    for (const auto& [id, order] : decoded.chosen)
        order_of[id] = order;
    for (const SkillRow& row : grid) {
        std::vector<SkillCell> cells;
        for (std::uint32_t id : row) {
            SkillCell cell;
            cell.id = id;
            if (const CommanderSkill* skill = commander_skill(id)) {
                cell.known = true;
                cell.file_name = skill->icon + ".png";
                cell.name = skill->name;
            }
            if (const auto it = order_of.find(id); it != order_of.end()) cell.order = it->second;
            cells.push_back(std::move(cell));
        }
        decoded.grid.push_back(std::move(cells));
    }
    for (const SectionKind& section : kSections)
        decoded.sections.push_back(
            {section.title, section.kind, build_icons_of(build, section.key, section.kind)});
    return decoded;
}

}  // namespace

// --- Decoding ---------------------------------------------------------------------------------

std::string build_species(const json& build, std::string_view ship_class) {
    const json* species = member(build, "species");
    if (species != nullptr && species->is_string() &&
        !species->get_ref<const std::string&>().empty())
        return species->get<std::string>();
    const std::string code = ascii_upper(ship_class);
    if (code == "BB") return "Battleship";
    if (code == "CV") return "AirCarrier";
    if (code == "DD") return "Destroyer";
    if (code == "SS") return "Submarine";
    return "Cruiser";
}

std::vector<std::pair<std::uint32_t, std::uint64_t>> chosen_skills(const json& build) {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> chosen;
    const json* skills = member(build, "skills");
    if (skills == nullptr || !skills->is_array()) return chosen;
    std::uint64_t position = 0;
    for (const json& element : *skills) {
        ++position;
        const json* id = member(element, "id");
        const auto id_value = id != nullptr ? unsigned_of(*id) : std::nullopt;
        if (!id_value) continue;
        const json* order = member(element, "order");
        const auto order_value = order != nullptr ? unsigned_of(*order) : std::nullopt;
        // Only the low 32 bits name a skill.
        chosen.emplace_back(static_cast<std::uint32_t>(*id_value), order_value.value_or(position));
    }
    return chosen;
}

std::uint64_t skill_points(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& chosen,
                           const SkillGrid& grid) {
    std::uint64_t points = 0;
    for (const auto& [id, order] : chosen)
        for (std::size_t tier = 0; tier < grid.size(); ++tier)
            if (std::find(grid[tier].begin(), grid[tier].end(), id) != grid[tier].end()) {
                points += tier + 1;
                break;
            }
    return points;
}

std::string points_text(std::uint64_t points) {
    return fmt::format("{}/21 pts", points);
}

std::size_t grid_columns(const SkillGrid& grid) {
    std::size_t columns = 0;
    for (const SkillRow& row : grid)
        columns = std::max(columns, row.size());
    return columns;
}

std::string build_icon_file_name(std::string_view kind, std::string_view icon) {
    std::string_view name = icon;
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name = name.substr(slash + 1);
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

std::vector<BuildIcon> build_icons_of(const json& build, std::string_view list_key,
                                      std::string_view kind) {
    std::vector<BuildIcon> icons;
    const json* list = member(build, list_key);
    if (list == nullptr || !list->is_array()) return icons;
    for (const json& element : *list) {
        if (!element.is_object()) continue;
        const json* name = member(element, "name");
        std::string hover = name != nullptr && name->is_string() ? name->get<std::string>() : "";
        const json* icon = member(element, "icon");
        const json* index = member(element, "index");
        if (icon != nullptr && icon->is_string() && !icon->get_ref<const std::string&>().empty())
            icons.push_back({build_icon_file_name(kind, icon->get_ref<const std::string&>()),
                             std::move(hover)});
        else if (index != nullptr && index->is_string())
            icons.push_back({build_icon_file_name(kind, index->get_ref<const std::string&>()),
                             std::move(hover)});
        else if (!hover.empty())
            icons.push_back({std::string(), std::move(hover)});
    }
    return icons;
}

std::optional<MetaBuild> meta_build_from_json(const json& meta_build) {
    const json* total = member(meta_build, "total");
    if (total == nullptr || !total->is_number_integer()) return std::nullopt;
    MetaBuild meta;
    if (total->is_number_unsigned())
        meta.total = total->get<std::uint64_t>();
    else if (const auto value = total->get<std::int64_t>(); value > 0)
        meta.total = static_cast<std::uint64_t>(value);
    if (meta.total == 0) return std::nullopt;
    meta.skills = top_entries(meta_build, "skills", 5);
    meta.upgrades = top_entries(meta_build, "upgrades", 4);
    if (meta.skills.empty() && meta.upgrades.empty()) return std::nullopt;
    return meta;
}

BuildColumn decode_build_column(const json& battle_builds, std::string_view player_name,
                                std::string_view ship_class, const json& meta_build,
                                bool meta_loading) {
    BuildColumn column;
    column.meta = meta_build_from_json(meta_build);
    column.meta_loading = meta_loading;
    if (battle_builds.is_null()) return column;
    if (!battle_builds.is_object() || battle_builds.empty()) {
        column.show = BattleBuildShow::Loading;
        return column;
    }
    const json* found = nullptr;
    if (const json* builds = member(battle_builds, "builds");
        builds != nullptr && builds->is_array())
        for (const json& element : *builds)
            if (entry_name(element) == player_name) {
                found = &element;
                break;
            }
    if (found == nullptr) {
        const json* ready = member(battle_builds, "ready");
        const bool is_ready = ready != nullptr && ready->is_boolean() && ready->get<bool>();
        column.show = is_ready ? BattleBuildShow::Nothing : BattleBuildShow::Loading;
        return column;
    }
    const bool has_content =
        std::any_of(kBuildLists.begin(), kBuildLists.end(),
                    [found](const char* key) { return non_empty_list(*found, key); });
    if (!has_content) return column;
    column.show = BattleBuildShow::Card;
    column.build = decode_battle_build(*found, ship_class);
    return column;
}

// --- Drawing ----------------------------------------------------------------------------------

namespace {

void draw_texture(const std::optional<Texture>& texture, const Rect& rect, Colour tint) {
    if (!texture || texture->id == nullptr) return;
    paint_textured_quad(Painter::window(), static_cast<ImTextureID>(texture->id), rect, false,
                        false, tint, tint);
}

void skill_cell(const SkillCell& cell, BuildIconSource icons, WindowRequests& window) {
    const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(kSkillCell, kSkillCell));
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
    if (cell.known && icons != nullptr)
        draw_texture(icons(window, "skill_icons", cell.file_name), rect.expanded(-4.0f),
                     chosen ? kWhite : kPlainIconTint);
    if (chosen) {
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
    const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(kIconCell, kIconCell));
    ImGui::Dummy(rect.size());
    const Response response = interact(rect, fmt::format("{}/{}", kind, icon.file_name), false);
    const Painter painter = Painter::window();
    painter.rect_filled(rect, kCellFill, 5.0f);
    painter.rect_stroke(rect, kCellStroke, 1.0f, 5.0f);
    if (icons != nullptr)
        draw_texture(icons(window, kind, icon.file_name), rect.expanded(-3.0f), kWhite);
    hover_text(response, icon.name);
}

void loading_line(WindowRequests& window) {
    const TextStyle style{FontFamily::Proportional, 11.5f, palette::kMutedText};
    const std::string_view text = "Loading this battle's build…";
    const ImVec2 text_box = text_size(text, style);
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
    if (section.icons.empty()) return;
    vertical_space(9.0f);
    label(section.title, TextStyle{FontFamily::Semibold, 9.5f, palette::kMutedText});
    vertical_space(3.0f);
    WrappedRow row(kCellGap, kCellGap);
    for (const BuildIcon& icon : section.icons) {
        if (icon.file_name.empty()) {
            row.place(tinted_chip_size(icon.name));
            tinted_chip(icon.name, palette::kBodyText);
        } else {
            row.place(ImVec2(kIconCell, kIconCell));
            icon_cell(icon, section.kind, icons, window);
        }
    }
    row.finish();
}

void build_panel(std::string_view title, const BattleBuild& build, BuildIconSource icons,
                 WindowRequests& window) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    card_heading(title);
    if (!build.grid.empty()) {
        const RichText caption{"CAPTAIN SKILLS",
                               TextStyle{FontFamily::Semibold, 9.5f, palette::kMutedText}};
        const RichText points{points_text(build.points),
                              TextStyle{FontFamily::Semibold, 11.0f, palette::kAccent}};
        const ImVec2 caption_box = text_size(caption.text, caption.style);
        const ImVec2 points_box = text_size(points.text, points.style);
        Row header(6.0f, std::max(caption_box.y, points_box.y));
        header.place(caption_box);
        label(caption);
        header.place(points_box);
        label(points);
        header.finish();
        vertical_space(5.0f);
        for (const std::vector<SkillCell>& tier : build.grid) {
            Row row(kCellGap, kSkillCell);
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
            vertical_space(kCellGap);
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
    if (column.meta)
        detail_card([&] { meta_build_body(*column.meta); }, false);
    else
        meta_build_card(column.meta_loading, window);
}

void build_viewer(const std::function<void()>& statistics, const BuildColumn& column,
                  BuildIconSource icons, WindowRequests& window) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    equal_columns("##detail_split", 2, [&](int index) {
        if (index == 0)
            statistics();
        else
            build_column(column, icons, window);
    });
}

}  // namespace tidebell::ui
