// The "PENETRATION MODEL" card body: the rules of the selected shell kind in a few rows and a
// one-line summary with the shell's own numbers. The caller draws the card's frame around it.
#pragma once

#include <span>
#include <string_view>

#include "armory/render/pen_rules.hpp"

namespace tidebell::ui {

struct PenCardRow {
    std::string_view label;
    std::string_view value;
};

// The fixed rows the card shows for a shell kind.
std::span<const PenCardRow> penetration_card_rows(ShellKind kind);

// Draws the card's content at the cursor, across the available width.
void penetration_card(const ShellSpec& shell);

}  // namespace tidebell::ui
