// The texts the report tables draw in their cells and badges, and the prepared form the report's
// rows keep them in, measured once per change of the rows.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ui/colour.hpp"
#include "ui/format.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {

struct CellText {
    std::string text;
    Colour colour;

    friend bool operator==(const CellText&, const CellText&) = default;
};

// The rating badge of a team table's player cell.
struct RatingBadge {
    std::string text;
    std::optional<std::string> tier_word;
    Colour colour;

    friend bool operator==(const RatingBadge&, const RatingBadge&) = default;
};

// A cell's text as its row prepared it, with the measure its frames share.
struct PreparedCell {
    CellText cell;
    mutable KeptMeasure measure;
};

// What one results row draws, prepared with the rows (`result_row_texts`).
struct ResultRowTexts {
    std::string row_id;                  // the row's widget id
    PreparedCell pr;                     // the PR cell
    std::array<PreparedCell, 9> values;  // XP, DMG, SPOT, POT, RECV, HITS, K, DIST, TIME
    std::vector<Badge> badges;           // the name line's badges
};

// What one team table row draws, prepared with the rows (`team_row_texts`).
struct TeamRowTexts {
    std::string row_id;                 // the row's widget id
    RatingBadge badge;                  // the player cell's rating badge
    std::array<PreparedCell, 4> stats;  // PR, WR, DMG, BTL
    std::vector<Badge> pills;           // the name line's pills
};

}  // namespace tidebell::ui
