// The scouting report's team strength card: per side the rated players and three averages, a
// bar splitting the width by the two sides' average PR, and a one-line verdict. The deciding
// functions come first (no drawing; tests call them), then the drawing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ui/colour.hpp"
#include "ui/report/report_rows.hpp"

namespace tidebell::ui {

// ---- Decisions ----

// What the card reads of one side summary.
struct SideStrength {
    std::optional<double> pr;  // the ship average, else the account average
    std::optional<double> wr;  // likewise, in percent
    std::optional<double> damage;
    double rated = 0;  // "players_with_stats"; 0 when absent
};
SideStrength side_strength(const SideSummary& summary);

// One of the three average cards of a side.
struct AverageCard {
    std::string title;
    std::string value;
    Colour colour;
};
// "Avg PR" (no decimals, PR tier colour), "Avg WR" (one decimal and "%", win-rate tier colour)
// and "Avg DMG" (compact number); an absent value shows "—" in #eef2f6.
std::array<AverageCard, 3> side_average_cards(const SideStrength& side);

// The rated count of the coverage line: "· 5 rated".
std::string side_coverage_text(const SideStrength& side);

// Where the bar splits, as a share of its width from the left: a / max(a + e, 1) of the two
// PRs (absent counts as 0).
double strength_split(const SideStrength& allies, const SideStrength& enemies);

struct Verdict {
    std::string text;
    Colour colour;
};
// Limited coverage (fewer than 3 rated on a side), an even matchup (|a − e| < 40), or the
// favoured side with the PR difference.
Verdict strength_verdict(const SideStrength& allies, const SideStrength& enemies);

// ---- Drawing ----

// The card's content: the title (left out when empty), both side blocks, the bar and the
// verdict. Draws into the current layout; changes nothing.
void team_strength_panel(std::string_view title, const SideSummary& ally_summary,
                         const SideSummary& enemy_summary);

}  // namespace tidebell::ui
