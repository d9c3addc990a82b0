/*
 * Turns a ship's armour triangles into rows of text and numbers, then draws them as two ImGui
 * cards. Thicknesses are rounded to whole millimetres first, and the rounded values are then
 * counted per zone to find the usual plating or reduced to a maximum. The state that outlives a
 * call is the caller's set of hidden zone names: the sections card reads it to dim rows and
 * changes it on clicks. Rows are painted at computed positions and then reserved with a Dummy, so
 * that ImGui places what follows below them.
 */
#include "ui/armory/armor_cards.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "armory/render/pen_rules.hpp"
#include "armory/render/ship3d_core.hpp"
#include "ui/armory/armor_panel.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kLabel = rgb(0xb4c0cc);
constexpr Colour kValue = rgb(0xeef2f6);
constexpr Colour kSwatchOutline = rgb(0x05080d);

// Counts triangles, not area, so many small plates outweigh one large plate. The 0.5 mm cut keeps
// 0 out of the counts, since whatever passes it rounds to at least 1. Gives none when the zone has
// no plate above the cut.
std::optional<std::uint32_t> usual_thickness(const ShipArmor& mesh, std::size_t zone) {
    std::unordered_map<std::uint32_t, std::size_t> counts;
    for (const Tri& tri : mesh.tris)
        if (tri.zone == zone && tri.thickness > 0.5f) ++counts[rounded_thickness(tri.thickness)];
    std::optional<std::uint32_t> best;
    std::size_t best_count = 0;
    for (const auto& [mm, count] : counts) {
        // The map's iteration order is unspecified, so the tie rule is what makes the result
        // repeatable. With 40 plates of 25 mm and 40 of 32 mm, 25 wins whichever comes first.
        if (count > best_count || (count == best_count && best && mm < *best)) {
            best = mm;
            best_count = count;
        }
    }
    return best;
}

}  // namespace

// ---- Model ----

std::uint32_t rounded_thickness(float thickness) {
    // Written as a negated comparison because NaN fails every ordered comparison; `thickness <= 0`
    // would let it through to the cast.
    if (!(thickness > 0.0f)) return 0;
    const double r = std::round(static_cast<double>(thickness));
    // Infinity and huge values stop at the largest 32-bit number, because casting a double outside
    // the target's range is undefined behaviour.
    return r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}

std::uint32_t overmatch_calibre(std::uint32_t mm) {
    // Rounded up so that the whole-number calibre really reaches the threshold: 25 mm × 14.3 =
    // 357.5 gives 358. The clamp below keeps the cast in range for very thick input.
    const double need = std::ceil(static_cast<double>(mm) * kOvermatchDivisor);
    return static_cast<std::uint32_t>(std::clamp(need, 0.0, 4294967295.0));
}

ArmorProfile armor_profile(const ShipArmor& mesh, const ShellSpec& shell) {
    ArmorProfile profile;
    for (const Tri& tri : mesh.tris)
        profile.thickest = std::max(profile.thickest, rounded_thickness(tri.thickness));
    const bool ap = shell.kind == ShellKind::AP;
    constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kExtremities = {
        {{"Bow", "Bow plating"}, {"Stern", "Stern plating"}}};
    for (const auto& [zone, label] : kExtremities) {
        // A triangle names its zone by position in `mesh.zones`, so the position found here is the
        // index to count by. A ship without the zone, or with no countable plate in it, gets no
        // row.
        const auto found = std::find(mesh.zones.begin(), mesh.zones.end(), zone);
        if (found == mesh.zones.end()) continue;
        const auto n = usual_thickness(mesh, static_cast<std::size_t>(found - mesh.zones.begin()));
        if (!n) continue;
        const std::uint32_t need = overmatch_calibre(*n);
        // The comparison is inclusive. For 25 mm plating, which needs 358, a 406 mm AP shell sets
        // `overmatched` and a 356 mm one does not; other shell kinds leave both flags false. The
        // label views string literals, so it stays valid after this function returns.
        profile.rows.push_back(
            {label, *n, need, ap, ap && shell.calibre >= static_cast<double>(need)});
    }
    if (ap)
        profile.footer = fmt::format(
            "Your {:.0f} mm AP overmatches plating ≤ {:.0f} mm. The “mm+” value is the calibre "
            "needed to overmatch that plate; a green dot means your shell does.",
            shell.calibre, shell.calibre / kOvermatchDivisor);
    else
        profile.footer = fmt::format("{} doesn't overmatch — switch to AP to test the extremities.",
                                     shell.kind == ShellKind::HE ? "HE" : "SAP");
    return profile;
}

std::vector<SectionRow> armor_sections(const ShipArmor& mesh, const std::set<std::string>& hidden) {
    // Both vectors run parallel to `mesh.zones`. Presence is tracked apart from the maximum so
    // that a zone whose plates all round to 0 still gets a row.
    std::vector<std::uint32_t> max(mesh.zones.size(), 0);
    std::vector<bool> present(mesh.zones.size(), false);
    for (const Tri& tri : mesh.tris) {
        // A zone index beyond the name list would write past both vectors, so such a triangle is
        // left out here.
        if (tri.zone >= mesh.zones.size()) continue;
        present[tri.zone] = true;
        max[tri.zone] = std::max(max[tri.zone], rounded_thickness(tri.thickness));
    }
    std::vector<SectionRow> rows;
    for (std::size_t i = 0; i < mesh.zones.size(); ++i) {
        if (!present[i]) continue;
        const std::string& zone = mesh.zones[i];
        rows.push_back({zone, section_label(zone), max[i], !hidden.contains(zone)});
    }
    // Equal thicknesses are ordered by the raw zone name, not the label shown: "TorpedoProtection"
    // comes before "Turret", although their labels read "Torpedo bulkhead" and "Main turret".
    std::stable_sort(rows.begin(), rows.end(), [](const SectionRow& a, const SectionRow& b) {
        return a.max != b.max ? a.max > b.max : a.zone < b.zone;
    });
    return rows;
}

bool any_section_hidden(const ShipArmor& mesh, const std::set<std::string>& hidden) {
    // The set can hold zone names from other ships, so a non-empty set does not mean that
    // something on this mesh is hidden.
    return std::any_of(mesh.zones.begin(), mesh.zones.end(),
                       [&](const std::string& zone) { return hidden.contains(zone); });
}

void show_all_sections(const ShipArmor& mesh, std::set<std::string>& hidden) {
    for (const std::string& zone : mesh.zones)
        hidden.erase(zone);
}

void toggle_section(std::set<std::string>& hidden, const std::string& zone) {
    // `erase` returns how many names it removed; 0 means the zone was shown, so it is added.
    if (!hidden.erase(zone)) hidden.insert(zone);
}

std::string section_label(std::string_view zone) {
    if (zone == "Bow") return "Bow plating";
    if (zone == "Stern") return "Stern plating";
    if (zone == "Turret") return "Main turret";
    if (zone == "SteeringGear") return "Steering gear";
    if (zone == "TorpedoProtection") return "Torpedo bulkhead";
    return zone_label(zone);
}

// ---- Drawing ----

void card_hairline() {
    // On the card's top edge, in its margin: above the card's first row, never through it.
    const float margin = card_frame_style().margins.top;
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    // The cursor is only read, not moved, so the card's first row keeps its place.
    const ImVec2 top_left(cursor.x, cursor.y - margin);
    const float width = ImGui::GetContentRegionAvail().x;
    paint_card_top_line(Painter::window(),
                        Rect::from_size(top_left, ImVec2(width, ImGui::GetFrameHeight())));
}

namespace {

// A label on the left and texts placed from the right edge, in one row of `height`.
void extremity_row(const ExtremityRow& row) {
    const Painter painter = Painter::window();
    const TextStyle label_style{FontFamily::Proportional, 11.5f, kLabel};
    const TextStyle need_style{FontFamily::Proportional, 10.5f,
                               row.overmatched ? palette::kPositive : palette::kMutedText};
    const TextStyle value_style{FontFamily::Semibold, 12.5f, kValue};
    const std::string need = fmt::format("{} mm+", row.need);
    const std::string value = fmt::format("{} mm", row.thickness);
    // At least 10 px, the side of the colour swatch, so the swatch cannot stick out of the row.
    const float height =
        std::max({text_size(row.label, label_style).y, text_size(value, value_style).y, 10.0f});
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float cy = top_left.y + height * 0.5f;
    painter.rect_filled(Rect::from_size(ImVec2(top_left.x, cy - 5.0f), ImVec2(10.0f, 10.0f)),
                        thickness_color(static_cast<float>(row.thickness)), 2.0f);
    painter.text(ImVec2(top_left.x + 16.0f, cy), row.label, label_style, ImVec2(0.0f, 0.5f));
    // `right` is the free edge and moves left as texts are placed. In a row 200 px wide the dot
    // takes 9 px plus a 2 px gap, so the calibre text ends at 189; without a dot it ends at 200.
    float right = top_left.x + width;
    if (row.show_dot) {
        painter.disc(ImVec2(right - 4.5f, cy), 3.4f,
                     row.overmatched ? palette::kPositive : palette::kFaint);
        right -= 9.0f + 2.0f;
    }
    // Subtracts the width just drawn, so the thickness sits 5 px left of the calibre however many
    // digits that has.
    right -= painter.text(ImVec2(right, cy), need, need_style, ImVec2(1.0f, 0.5f)).width();
    right -= 5.0f;
    painter.text(ImVec2(right, cy), value, value_style, ImVec2(1.0f, 0.5f));
    ImGui::Dummy(ImVec2(width, height));
}

}  // namespace

void armor_profile_card(const ShipArmor& mesh, const ShellSpec& shell) {
    const ArmorProfile profile = armor_profile(mesh, shell);
    card_hairline();
    label(caption_text("ARMOR PROFILE"));
    vertical_space(8.0f);
    {
        const TextStyle label_style{FontFamily::Proportional, 11.5f, kLabel};
        const std::string value = fmt::format("{} mm", profile.thickest);
        const TextStyle value_style{FontFamily::Display, 15.0f,
                                    thickness_color(static_cast<float>(profile.thickest))};
        const ImVec2 value_size = text_size(value, value_style);
        const ImVec2 top_left = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        const Painter painter = Painter::window();
        const float cy = top_left.y + value_size.y * 0.5f;
        painter.text(ImVec2(top_left.x, cy), "Thickest plate", label_style, ImVec2(0.0f, 0.5f));
        painter.text(ImVec2(top_left.x + width, cy), value, value_style, ImVec2(1.0f, 0.5f));
        ImGui::Dummy(ImVec2(width, value_size.y));
    }
    vertical_space(6.0f);
    // Must be matched by the pop after the loop, or the tighter spacing would leak into later
    // widgets.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 6.0f));
    for (const ExtremityRow& row : profile.rows) {
        extremity_row(row);
        vertical_space(3.0f);
    }
    ImGui::PopStyleVar();
    vertical_space(2.0f);
    wrapped_label(profile.footer, {FontFamily::Proportional, 10.0f, palette::kMutedText}, 0.0f);
}

void armor_sections_card(const ShipArmor& mesh, std::set<std::string>& hidden) {
    card_hairline();
    const Painter painter = Painter::window();
    {
        const ImVec2 top_left = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        const RichText caption = caption_text("ARMOR SECTIONS");
        label(caption);
        // The same rectangle serves for the text and the click, right-aligned on the caption's
        // line.
        if (any_section_hidden(mesh, hidden)) {
            const TextStyle style{FontFamily::Proportional, 10.5f, palette::kAccent};
            const ImVec2 size = text_size("Show all", style);
            const Rect rect =
                Rect::from_size(ImVec2(top_left.x + width - size.x, top_left.y), size);
            painter.text(rect.min, "Show all", style);
            if (interact(rect, "Show all").clicked) show_all_sections(mesh, hidden);
        }
    }
    vertical_space(8.0f);
    // Built after the "Show all" click is handled, so the rows already appear as shown in that
    // same frame.
    const std::vector<SectionRow> rows = armor_sections(mesh, hidden);
    const TextStyle label_style{FontFamily::Proportional, 11.5f, kLabel};
    const TextStyle value_style{FontFamily::Semibold, 11.5f, kValue};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SectionRow& row = rows[i];
        const Colour colour = thickness_color(static_cast<float>(row.max));
        const std::string value = fmt::format("{} mm", row.max);
        const float width = ImGui::GetContentRegionAvail().x;
        // The 14 px minimum is the swatch's side; with 8 px of padding a row is at least 22 px
        // high.
        const float inner = std::max(14.0f, text_size(row.label, label_style).y);
        const Rect frame =
            Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(width, inner + 8.0f));
        if (i % 2 == 0) painter.rect_filled(frame, premultiplied(17, 23, 32, 140), 7.0f);
        const float cy = frame.centre().y;
        const Rect swatch = Rect::from_size(ImVec2(frame.left() + 7.0f, cy - 7.0f), ImVec2(14, 14));
        if (row.shown) {
            painter.rect_filled(swatch, colour, 3.0f);
            painter.rect_stroke(swatch, kSwatchOutline, 1.0f, 3.0f);
        } else {
            // A hidden zone keeps its row, dimmed but still clickable, since that click is how it
            // is shown again.
            painter.rect_filled(swatch, colour * 0.16f, 3.0f);
            painter.rect_stroke(swatch, colour * 0.55f, 1.2f, 3.0f);
        }
        painter.text(ImVec2(swatch.right() + ImGui::GetStyle().ItemSpacing.x + 8.0f, cy), row.label,
                     {label_style.family, label_style.size, row.shown ? kLabel : palette::kFaint},
                     ImVec2(0.0f, 0.5f));
        painter.text(ImVec2(frame.right() - 7.0f, cy), value,
                     {value_style.family, value_style.size, row.shown ? kValue : palette::kFaint},
                     ImVec2(1.0f, 0.5f));
        ImGui::PushID(row.zone.c_str());
        // Changing the set inside the loop is fine because `rows` holds its own copies of the
        // names and flags; this row's new look appears on the next frame.
        if (interact(frame, "section:" + row.zone).clicked) toggle_section(hidden, row.zone);
        ImGui::PopID();
        ImGui::Dummy(frame.size());
        vertical_space(1.0f);
    }
}

}  // namespace tidebell::ui
