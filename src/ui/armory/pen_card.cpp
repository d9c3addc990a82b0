/*
 * Draws the body of a card: a caption, the rules of the shell's kind as label-and-value rows, then
 * a wrapped sentence. The rows are constant text chosen by kind alone, while the shell's own
 * numbers reach the card through penetration_summary.
 */
#include "ui/armory/pen_card.hpp"

#include <imgui.h>

#include <array>

#include "ui/armory/armor_cards.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

// Repeats by hand the angles of normalization_angle, which steps at 283, 203 and 140 mm; a change
// there has to be made here too.
constexpr std::string_view kNormalizeText = "BB 6° · CA 7° · CL 8.5° · DD 10°";

constexpr std::array<PenCardRow, 3> kApRows = {{
    {"Overmatch", "armor < cal ÷ 14.3"},
    {"Ricochet", "45–60° risk · 60°+ always"},
    {"Normalize", kNormalizeText},
}};
constexpr std::array<PenCardRow, 2> kHeRows = {{
    {"HE pen", "cal ÷ 6 · IFHE ×1.25"},
    {"Angle", "ignored — HE never ricochets"},
}};
constexpr std::array<PenCardRow, 3> kSapRows = {{
    {"Overmatch", "none — SAP never overmatches"},
    {"Ricochet", "65–75° risk · 75°+ always"},
    {"Normalize", kNormalizeText},
}};

const TextStyle kRowLabelStyle{FontFamily::Semibold, 11.0f, palette::kAccent};
const TextStyle kRowValueStyle{FontFamily::Proportional, 10.5f, palette::kBodyText};

// Label then value, centred in a row of the usual widget height, with 3 points below.
void card_row(const PenCardRow& row) {
    Row line(ImGui::GetStyle().ItemSpacing.x, ImGui::GetFrameHeight());
    line.place(text_size(row.label, kRowLabelStyle));
    label(row.label, kRowLabelStyle);
    line.place(text_size(row.value, kRowValueStyle));
    label(row.value, kRowValueStyle);
    line.finish();
    vertical_space(3.0f);
}

}  // namespace

// The span points into arrays that live as long as the program, so a caller may keep it. AP leaves
// the switch and shares the final return with any value outside the enum.
std::span<const PenCardRow> penetration_card_rows(ShellKind kind) {
    switch (kind) {
        case ShellKind::HE:
            return kHeRows;
        case ShellKind::SAP:
            return kSapRows;
        case ShellKind::AP:
            break;
    }
    return kApRows;
}

void penetration_card(const ShellSpec& shell) {
    const float width = ImGui::GetContentRegionAvail().x;
    card_hairline();
    label(caption_text("PENETRATION MODEL"));
    vertical_space(8.0f);
    for (const PenCardRow& row : penetration_card_rows(shell.kind))
        card_row(row);
    vertical_space(8.0f);
    wrapped_label(penetration_summary(shell), kRowValueStyle, width);
}

}  // namespace tidebell::ui
