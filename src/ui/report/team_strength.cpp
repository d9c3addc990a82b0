// Sections: decisions · drawing.
#include "ui/report/team_strength.hpp"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ui/format.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

// In PR points and compared with a strict less-than, so a gap of exactly 40 already names a
// favourite.
constexpr double kEvenMatchupPr = 40.0;
// Applied to the smaller of the two rated counts, so one thinly covered side is enough to withhold
// the comparison.
constexpr double kMinimumCoverage = 3.0;

// `x` with one decimal, rounded as fixed-point printing does (halves to even).
std::string one_decimal(double x) {
    // The largest double has 309 digits before the point, so with sign, point and one decimal the
    // result always fits and needs no error check. `to_chars` writes no terminator, hence the
    // explicit end pointer.
    char out[400];
    const auto result = std::to_chars(out, out + sizeof out, x, std::chars_format::fixed, 1);
    return std::string(out, result.ptr);
}

}  // namespace

// ---- Decisions ----

SideStrength side_strength(const SideSummary& summary) {
    SideStrength side;
    // The fallback is decided for each statistic on its own, so a side may show a ship PR next to
    // an account win rate.
    side.pr = summary.avg_ship_pr ? summary.avg_ship_pr : summary.avg_account_pr;
    side.wr = summary.avg_ship_wr ? summary.avg_ship_wr : summary.avg_account_wr;
    side.damage = summary.avg_damage;
    side.rated = static_cast<double>(summary.players_with_stats);
    return side;
}

std::array<AverageCard, 3> side_average_cards(const SideStrength& side) {
    const std::string dash(kMissingValue);
    return {
        AverageCard{"Avg PR", side.pr ? format_opt(side.pr, false) : dash,
                    side.pr ? pr_scale_colour(*side.pr) : palette::kBrightText},
        AverageCard{"Avg WR", side.wr ? one_decimal(*side.wr) + "%" : dash,
                    side.wr ? wr_scale_colour(*side.wr) : palette::kBrightText},
        AverageCard{"Avg DMG", format_compact_opt(side.damage), palette::kBrightText},
    };
}

std::string side_coverage_text(const SideStrength& side) {
    return "· " + format_opt(side.rated, false) + " rated";
}

double strength_split(const SideStrength& allies, const SideStrength& enemies) {
    const double a = allies.pr.value_or(0.0);
    const double e = enemies.pr.value_or(0.0);
    // 1500 against 1000 gives 0.6. The floor of 1 keeps the divisor above zero when both averages
    // are absent: 0 / 1 = 0.
    const double share = a / std::max(a + e, 1.0);
    // A negative or non-finite average must not push the split off the bar.
    return std::isfinite(share) ? std::clamp(share, 0.0, 1.0) : 0.0;
}

Verdict strength_verdict(const SideStrength& allies, const SideStrength& enemies) {
    // Coverage is tested before any PR is looked at: 12 rated players against 2 give this text
    // however far apart the averages are.
    if (std::min(allies.rated, enemies.rated) < kMinimumCoverage)
        return {"Limited stat coverage — comparison is indicative only", palette::kMutedText};
    // An absent PR becomes 0 exactly as in `strength_split`, so the bar and the verdict compare
    // the same two numbers.
    const double a = allies.pr.value_or(0.0);
    const double e = enemies.pr.value_or(0.0);
    if (std::abs(a - e) < kEvenMatchupPr) return {"Even matchup on paper", palette::kBodyText};
    if (a > e)
        return {"Your team favoured · +" + format_opt(a - e, false) + " avg PR", palette::kAlly};
    return {"Enemy team favoured · +" + format_opt(e - a, false) + " avg PR", palette::kEnemy};
}

// ---- Drawing ----

namespace {

void side_coverage_line(std::string_view label_text, Colour colour, const SideStrength& side) {
    const TextStyle label_style{FontFamily::Semibold, 13.0f, colour};
    const TextStyle count_style{FontFamily::Proportional, 11.0f, palette::kMutedText};
    const std::string count = side_coverage_text(side);
    const ImVec2 label_size = text_size(label_text, label_style);
    const ImVec2 count_size = text_size(count, count_style);
    // The row is given its height up front, so both texts are measured before anything is placed;
    // the tallest of swatch, label and count decides it.
    Row row(ImGui::GetStyle().ItemSpacing.x, std::max({16.0f, label_size.y, count_size.y}));
    row.place(ImVec2(4.0f, 16.0f));
    // The position has to be read before `Dummy`, which reserves the space and moves the cursor
    // on; the swatch is then painted at the remembered spot.
    const ImVec2 swatch = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(4.0f, 16.0f));
    Painter::window().rect_filled(Rect::from_size(swatch, ImVec2(4.0f, 16.0f)), colour, 2.0f);
    row.place(label_size);
    label(label_text, label_style);
    row.place(count_size);
    label(count, count_style);
    row.finish();
}

void side_average_cards_row(const SideStrength& side) {
    const auto cards = side_average_cards(side);
    // Only the horizontal gap changes; the vertical spacing is passed through as it was. Grouping
    // makes each card a single item, which is what lets `SameLine` put the next one beside it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, ImGui::GetStyle().ItemSpacing.y));
    for (std::size_t i = 0; i < cards.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        ImGui::BeginGroup();
        titled_card(cards[i].title, cards[i].value, cards[i].colour, false, 20.0f);
        ImGui::EndGroup();
    }
    ImGui::PopStyleVar();
}

void side_strength_block(std::string_view label_text, Colour colour, const SideStrength& side) {
    side_coverage_line(label_text, colour, side);
    vertical_space(8.0f);
    side_average_cards_row(side);
}

void strength_bar(double split) {
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const Rect bar = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(width, 8.0f));
    ImGui::Dummy(bar.size());
    // Both halves meet at this x, so there is neither gap nor overlap. A 400 wide bar with a split
    // of 0.6 changes colour 240 from its left edge.
    const float x = bar.left() + static_cast<float>(static_cast<double>(width) * split);
    const Painter painter = Painter::window();
    painter.rect_filled(Rect{bar.min, ImVec2(x, bar.bottom())}, palette::kAlly, 4.0f, kCornersLeft);
    painter.rect_filled(Rect{ImVec2(x, bar.top()), bar.max}, palette::kEnemy, 4.0f, kCornersRight);
}

}  // namespace

void team_strength_panel(std::string_view title, const SideSummary& ally_summary,
                         const SideSummary& enemy_summary) {
    card_heading(title);
    // Both strengths are worked out once, before the columns, so the cards, the bar and the
    // verdict all draw from the same values.
    const SideStrength allies = side_strength(ally_summary);
    const SideStrength enemies = side_strength(enemy_summary);
    equal_columns("##team_strength", 2, [&](int column) {
        if (column == 0)
            side_strength_block("ALLIES", palette::kAlly, allies);
        else
            side_strength_block("ENEMIES", palette::kEnemy, enemies);
    });
    vertical_space(12.0f);
    strength_bar(strength_split(allies, enemies));
    vertical_space(6.0f);
    const Verdict verdict = strength_verdict(allies, enemies);
    label(verdict.text, TextStyle{FontFamily::Semibold, 12.0f, verdict.colour});
}

}  // namespace tidebell::ui
