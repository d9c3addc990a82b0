// The window's number texts, rating scales and small lookup tables: pure functions the views
// call while they build a frame. No drawing here. The em dash "—" is the one missing-value mark.
//
// Sections: number texts · rating scales · class colours · badges and stat tooltips.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/number_text.hpp"
#include "ui/colour.hpp"

namespace tidebell::ui {

inline constexpr std::string_view kMissingValue = "—";

// --- Number texts -----------------------------------------------------------------------------

// Grouped decimal digits ("1,234,567"); the analyses share it, so it lives in core.
using tidebell::format_thousands;

// `x` with exactly `decimals` decimals (correctly rounded), trailing zeros and a trailing "."
// removed, then `suffix`: (1.50, 'M', 2) → "1.5M". A value that is not finite gives "—".
std::string format_trimmed(double x, char suffix, std::uint16_t decimals);

// "12.35M" from a million up, "12.3K" from ten thousand up, else the rounded whole number with
// groups ("9,999"). The thresholds apply before dividing, so 999,950 reads "1000K". A value that
// is not a number gives "0"; an infinite one "—".
std::string format_compact(double x);

// The value with `decimals` decimals and "%"; "—" when it is not finite.
std::string percent_text(double v, int decimals);

// format_compact of the value, or "—" when there is none.
std::string format_compact_opt(std::optional<double> value);

// format_compact of the value, or "—" when there is none, it is not a number, or it rounds to 0
// (magnitude under 0.5).
std::string format_compact_or_dash(std::optional<double> value);

// The value as a whole number without groups, "~" in front when it is an estimate; "—" when there
// is none or it is not finite. Used for personal ratings.
std::string format_opt(std::optional<double> value, bool estimated);

// --- Rating scales ----------------------------------------------------------------------------

// The steps shared by the three rating scales, best first.
enum class RatingTier : std::uint8_t { Super, Unicum, Great, VeryGood, Good, Avg, Below, Bad };

// The step a value reaches on each scale; a value that is not a number is Bad.
RatingTier pr_tier(double personal_rating);
RatingTier wr_tier(double win_rate_percent);
// Average damage against the tier's baseline: tier × 5,500, or 55,000 for a tier below 1.
RatingTier damage_tier(double average_damage, std::int64_t ship_tier);

// "SUPER", "UNICUM", "GREAT", "V.GOOD", "GOOD", "AVG", "BELOW", "BAD".
std::string_view tier_word(RatingTier tier);

std::string_view pr_tier_name(double personal_rating);
std::string_view wr_tier_name(double win_rate_percent);
std::string_view damage_tier_name(double average_damage, std::int64_t ship_tier);
Colour damage_tier_color(double average_damage, std::int64_t ship_tier);

// The step a ratio reaches on the ratio scale (2.0, 1.7, 1.45, 1.25, 1.1, 1.0, 0.7).
RatingTier ratio_tier(double ratio);

// The palette of the rating scales: #9333ea, #c084fc, #22d3ee, the fourth step's green (it differs
// by place: #047857 for PR and ratios, #15803d for win rates in the roster), #4ade80, #facc15,
// #fb923c, #f87171.
Colour rating_tier_colour(RatingTier tier, Colour fourth_step);
// The two greens of the fourth step.
inline constexpr Colour kPrScaleGreen = rgb(0x047857);
inline constexpr Colour kWrScaleGreen = rgb(0x15803d);

// The colour of a win rate in percent on its scale (fourth step #15803d), and of a personal
// rating on its scale (fourth step #047857); the matchmaking, what-if and clan views use these.
Colour wr_scale_colour(double win_rate_percent);
Colour pr_scale_colour(double personal_rating);

// --- Class colours ----------------------------------------------------------------------------

// The colour of a ship class code (CV, BB, CA, CL, DD, SS; ASCII letter case ignored); muted grey
// for anything else.
Colour class_color(std::string_view class_code);

// --- Badges and stat tooltips -----------------------------------------------------------------

// A small tinted label beside a player's name.
struct Badge {
    std::string text;
    Colour colour;

    friend bool operator==(const Badge&, const Badge&) = default;
};

// A ranked-battles entry: the rank and, when known, the stars reached in it.
struct RankedEntry {
    std::int64_t rank = 0;
    std::optional<std::int64_t> stars;
};

// The leaderboard badge ("LB #3", for a rank above 0), then the ranked badge ("R1 ***", at most
// six stars) coloured by league: gold, silver, bronze, else the accent.
std::vector<Badge> player_badges(std::optional<std::int64_t> leaderboard_rank,
                                 std::optional<std::int64_t> league_index,
                                 std::optional<RankedEntry> ranked);

// The hover text explaining a stat column's code ("PR", "DMG", …); none for an unknown code.
// Codes are compared exactly.
std::optional<std::string_view> stat_code_tooltip(std::string_view code);

}  // namespace tidebell::ui
