// The window's view settings: the enumerations the view state stores (with their fixed codes),
// the parsers that read them from settings and environment texts, and the rule by which a
// refreshed command answer replaces the one a view shows. No drawing here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tidebell::ui {

// The tabs of the window, in tab order (keys 1 to 7 select them).
enum class AppView : std::uint8_t {
    Battle = 0,
    History = 1,
    Clan = 2,
    CbLive = 3,
    Matchmaking = 4,
    WhatIf = 5,
    Armory = 6,
};

// The live battle view's layout.
enum class BattleViewMode : std::uint8_t { Fleet = 0, Table = 1 };

// The rating that colours the roster.
enum class RatingMetric : std::uint8_t {
    Pr = 0,
    Wr = 1,
    Dmg = 2,
    AccPr = 3,
    AccWr = 4,
    AccDmg = 5,
};

// The order of a team's rows; None keeps the roster order.
enum class RosterSort : std::uint8_t { None = 0, Pr = 1, Wr = 2, Dmg = 3, Frg = 4, Btl = 5 };

// A stat column of the battle view.
enum class BattleColumn : std::uint8_t {
    ShipWr = 0,
    AccWr = 1,
    Dmg = 2,
    Frags = 3,
    ShipBtl = 4,
    AccBtl = 5,
    Xp = 6,
    Wins = 7,
};

// The CB Live view's tab. The view state holds it as an optional: empty until a tab is chosen.
enum class CbView : std::uint8_t { Matches = 0, Ladder = 1 };

// Each parser trims white space at both ends, lower-cases ASCII letters and looks the text up;
// anything it does not know (the empty text included) gives nothing.
std::optional<BattleViewMode> parse_battle_view(std::string_view text);
std::optional<RatingMetric> parse_rating_metric(std::string_view text);
// "eu", "na" or "asia".
std::optional<std::string> parse_region(std::string_view text);
std::optional<CbView> parse_cb_view(std::string_view text);

// One entry of the sign-in region pickers: the label shown and the region code it selects.
struct RegionChoice {
    const char* label;
    const char* region;
};

// The regions the sign-in card and the settings window offer, in order: EU, NA, ASIA.
std::span<const RegionChoice> region_choice_items();
std::optional<BattleColumn> parse_battle_column(std::string_view text);

}  // namespace tidebell::ui
