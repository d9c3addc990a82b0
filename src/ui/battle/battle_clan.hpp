// The battle view's clan-battle panel: a card with one block per side, each showing the clan's
// tag in its league colour with the league pill, its rating or division rating, last season's
// league when nothing else is known, and how many battles lie between the clan and its next
// promotion or drop.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colour.hpp"
#include "ui/status/battle_status.hpp"
#include "ui/status/cb_live.hpp"

namespace tidebell::ui {

// What one side's block shows of the battle's clan-battle standing.
struct CbSideFigures {
    std::string tag;
    std::string league;
    std::optional<std::int64_t> rating;
    std::optional<std::int64_t> division;
    std::optional<std::int64_t> division_rating;
    std::string last_season_league;
};
CbSideFigures cb_side_figures(const ClanBattleSide& side);

// The tag's colour: the league's, else green for the ally side and red for the other.
Colour cb_side_colour(const CbSideFigures& figures, std::string_view side);

// Step of the battle body: for a clan battle the card (its sides empty while the standing is not
// known), then 12 points of space. The swings come from the games of the stored matchups answer
// (none while it is not there).
void clan_battle_panel(const BattleStatus& status, std::span<const CbGame> cb_matchups);

// The card's content: caption, rule, and the two sides in equal columns.
void clan_battle_card(std::string_view title, const ClanBattleStanding& clan_battle,
                      const std::vector<double>& ally_deltas,
                      const std::vector<double>& enemy_deltas);

// One side's block; the mirrored (enemy) block reads right to left.
void cb_team_rating_panel(const ClanBattleSide& clan_side, std::string_view side, bool mirrored,
                          const std::vector<double>& deltas);

// The "[TAG]" heading and the league pill; the pill first when mirrored.
void cb_rating_panel_row(std::string_view heading, Colour colour, bool mirrored,
                         std::string_view league, std::optional<std::int64_t> division);

// "74 / 100 · 2,184": the division rating, its scale and the rating when known.
void cb_rating_line(std::int64_t division_rating, std::optional<std::int64_t> rating,
                    bool mirrored);

}  // namespace tidebell::ui
