/*
 * Draws the clan-battle card: clan_battle_panel picks the standing and works out each clan's
 * recent rating swings, clan_battle_card splits the card in two, and cb_team_rating_panel fills
 * one half per side. The enemy half is mirrored, which means that each line is measured first, the
 * cursor is pushed right by the width left over, and only then is the line drawn. Measured widths
 * therefore have to agree with what is drawn, gaps included. The swings matter only for the
 * closing projection pill, which needs both a division and a division rating.
 */
#include "ui/battle/battle_clan.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "core/number_text.hpp"
#include "ui/clan/cb_leagues.hpp"
#include "ui/clan/cb_texts.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

// The colour here is a placeholder: cb_rating_panel_row replaces it with the side's colour in its
// own copy.
const TextStyle kTagStyle{FontFamily::Semibold, 16.0f, rgb(0xeef2f6)};
const TextStyle kRatingStyle{FontFamily::Semibold, 12.5f, rgb(0xb4c0cc)};
const TextStyle kDivisionStyle{FontFamily::Semibold, 13.5f, rgb(0xeef2f6)};
const TextStyle kScaleStyle{FontFamily::Proportional, 9.5f, rgb(0x687684)};
const TextStyle kRatingAfterStyle{FontFamily::Proportional, 9.5f, rgb(0x7e8c9a)};
const TextStyle kLastSeasonStyle{FontFamily::Proportional, 11.0f, rgb(0x7e8c9a)};

ImVec2 side_badge_size(std::string_view league, std::optional<std::int64_t> division) {
    if (league.empty()) return ImVec2(0, 0);
    // A missing, zero or negative division is measured as 0. The style and margins must match
    // those of the pill that league_badge draws, or the mirrored heading misses the right edge.
    const auto d = division && *division > 0 ? static_cast<std::uint64_t>(*division) : 0;
    return padded_text_size(league_division_label(league, d), {FontFamily::Semibold, 9.5f, {}},
                            Margins::symmetric(7.0f, 2.0f));
}

std::optional<std::uint64_t> badge_division(std::optional<std::int64_t> division) {
    // Unlike in the measurement above, zero passes through as a value here and only a negative
    // division becomes "none".
    if (!division || *division < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*division);
}

// Moves the cursor so that an item `width` wide ends at the right edge when mirrored.
void line_start(bool mirrored, float width) {
    if (!mirrored) return;
    const float available = ImGui::GetContentRegionAvail().x;
    // With 300 px available and an item 120 px wide the cursor moves 180 px. An item wider than
    // the space does not move, rather than being pushed out to the left.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, available - width));
}

void single_label(std::string_view text, const TextStyle& style, bool mirrored) {
    line_start(mirrored, text_size(text, style).x);
    label(text, style);
}

}  // namespace

CbSideFigures cb_side_figures(const ClanBattleSide& side) {
    // The values are matched by position. Three of the fields share one optional integer type, so
    // swapping them would still compile.
    return CbSideFigures{side.tag,      side.league,          side.rating,
                         side.division, side.division_rating, side.last_season_league};
}

Colour cb_side_colour(const CbSideFigures& figures, std::string_view side) {
    if (!figures.league.empty()) return league_color(figures.league);
    return side == "ally" ? palette::kAlly : palette::kEnemy;
}

void clan_battle_panel(const BattleStatus& status, std::span<const CbGame> cb_matchups) {
    if (!status.is_clan_battle) return;
    // The static empty standing gives the reference something that outlives this call. Its sides
    // have empty tags, so the card then shows its heading over two blank halves.
    static const ClanBattleStanding kNoStanding;
    const ClanBattleStanding& cb = status.clan_battle ? *status.clan_battle : kNoStanding;
    const auto ally = clan_rating_deltas(cb_matchups, cb.ally.tag, kRecentSwingCount);
    const auto enemy = clan_rating_deltas(cb_matchups, cb.enemy.tag, kRecentSwingCount);
    // The card's content keeps inside its margins, so the enemy block ends at the right one.
    const Rect outer = framed_full_width(card_frame_style(),
                                         [&] { clan_battle_card("Clan Battle", cb, ally, enemy); });
    // Painted after the content because the card's outer rectangle is known only once the content
    // has been laid out.
    paint_card_top_line(Painter::window(), outer);
    vertical_space(12.0f);
}

void clan_battle_card(std::string_view title, const ClanBattleStanding& clan_battle,
                      const std::vector<double>& ally_deltas,
                      const std::vector<double>& enemy_deltas) {
    card_heading(title);
    equal_columns("clan_battle_sides", 2, [&](int column) {
        ImGui::BeginGroup();
        if (column == 0)
            cb_team_rating_panel(clan_battle.ally, "ally", false, ally_deltas);
        else
            cb_team_rating_panel(clan_battle.enemy, "enemy", true, enemy_deltas);
        ImGui::EndGroup();
    });
}

void cb_team_rating_panel(const ClanBattleSide& clan_side, std::string_view side, bool mirrored,
                          const std::vector<double>& deltas) {
    const CbSideFigures f = cb_side_figures(clan_side);
    // No tag means no clan to show, and the half stays blank.
    if (f.tag.empty()) return;
    cb_rating_panel_row("[" + f.tag + "]", cb_side_colour(f, side), mirrored, f.league, f.division);
    vertical_space(2.0f);

    // In this league the overall rating comes first and the division rating only stands in for it.
    // The code then goes on to the projection, which still requires a division rating.
    if (f.league == "hurricane") {
        if (!f.division_rating && !f.rating) return;
        single_label(format_thousands(f.rating ? *f.rating : *f.division_rating), kRatingStyle,
                     mirrored);
    } else if (f.division_rating) {
        cb_rating_line(*f.division_rating, f.rating, mirrored);
    } else if (f.rating) {
        single_label(format_thousands(*f.rating), kRatingStyle, mirrored);
        // Without a division rating there is nothing to project from, so the block ends here.
        return;
    } else {
        if (!f.last_season_league.empty())
            single_label(f.last_season_league, kLastSeasonStyle, mirrored);
        return;
    }

    if (!f.division || !f.division_rating) return;
    const std::uint64_t division =
        *f.division < 0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(*f.division);
    const CbProjection projection =
        project_cb_promotion(f.league, division, *f.division_rating, deltas);
    if (projection.direction == CbDirection::None) return;
    vertical_space(3.0f);
    // The projection pill is measured with its own text style and margins before it is drawn, so
    // that it too can end at the right edge.
    line_start(mirrored,
               padded_text_size(cb_projection_text(projection), {FontFamily::Semibold, 9.0f, {}},
                                Margins::symmetric(7.0f, 2.0f))
                   .x);
    cb_points_projection(projection);
}

void cb_rating_panel_row(std::string_view heading, Colour colour, bool mirrored,
                         std::string_view league, std::optional<std::int64_t> division) {
    TextStyle tag_style = kTagStyle;
    tag_style.colour = colour;
    const ImVec2 tag = text_size(heading, tag_style);
    const ImVec2 badge = side_badge_size(league, division);
    // Must equal the row's own spacing of 7, and drop to 0 when there is no pill. A tag 60 px wide
    // with a pill of 50 px makes a line of 117 px.
    const float spacing = league.empty() ? 0.0f : 7.0f;
    line_start(mirrored, tag.x + spacing + badge.x);
    Row row(7.0f, std::max(tag.y, badge.y));
    const auto draw_tag = [&] {
        row.place(tag);
        label(heading, tag_style);
    };
    const auto draw_badge = [&] {
        if (league.empty()) return;
        row.place(badge);
        // The group makes whatever the badge draws count as one item in the row.
        ImGui::BeginGroup();
        league_badge(league, badge_division(division));
        ImGui::EndGroup();
    };
    if (mirrored) {
        draw_badge();
        draw_tag();
    } else {
        draw_tag();
        draw_badge();
    }
    row.finish();
}

void cb_rating_line(std::int64_t division_rating, std::optional<std::int64_t> rating,
                    bool mirrored) {
    const std::string value = std::to_string(division_rating);
    const std::string after = rating ? "· " + format_thousands(*rating) : std::string();
    const ImVec2 a = text_size(value, kDivisionStyle);
    const ImVec2 b = text_size("/ 100", kScaleStyle);
    const ImVec2 c = after.empty() ? ImVec2(0, 0) : text_size(after, kRatingAfterStyle);
    // Only the start of the line is mirrored; its pieces keep their left-to-right order. Widths of
    // 18, 26 and 40 px with two gaps of 5 px make 94 px, and without the last piece 49 px.
    line_start(mirrored, a.x + 5.0f + b.x + (after.empty() ? 0.0f : 5.0f + c.x));
    Row row(5.0f, std::max({a.y, b.y, c.y}));
    row.place(a);
    label(value, kDivisionStyle);
    row.place(b);
    label("/ 100", kScaleStyle);
    if (!after.empty()) {
        row.place(c);
        label(after, kRatingAfterStyle);
    }
    row.finish();
}

}  // namespace tidebell::ui
