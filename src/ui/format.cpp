/*
 * Turns numbers into short display texts, rates values on stepped scales, and picks the colours,
 * badge labels and hover texts that go with them. The number formatters weed out values they
 * cannot print before any digits are made. A rating goes from value to threshold table to
 * RatingTier, and from there to a word or a colour, so the enum's order ties thresholds, words and
 * palette together. Damage takes one step more: it is divided by a baseline and rated as a ratio.
 * Nothing is kept between calls; the tables are constants.
 */
#include "ui/format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "core/text_util.hpp"

namespace tidebell::ui {

// --- Number texts -----------------------------------------------------------------------------

namespace {

// `x` (finite) with exactly `decimals` decimals, correctly rounded, no groups.
std::string fixed_point(double x, std::uint16_t decimals) {
    // The largest double has 309 integer digits.
    std::string out(320 + static_cast<std::size_t>(decimals), '\0');
    // Sign, 309 digits, point and decimals need at most 311 + `decimals` characters, so the
    // conversion cannot run out of room and its error code needs no check.
    const auto result =
        std::to_chars(out.data(), out.data() + out.size(), x, std::chars_format::fixed, decimals);
    out.resize(static_cast<std::size_t>(result.ptr - out.data()));
    return out;
}

}  // namespace

std::string format_trimmed(double x, char suffix, std::uint16_t decimals) {
    if (!std::isfinite(x)) return std::string(kMissingValue);
    std::string out = fixed_point(x, decimals);
    // Zeros are stripped only behind a decimal point: with 0 decimals "100" must not shrink to
    // "1". The point also stops the loop, so 2.00 becomes "2." and then "2".
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    out += suffix;
    return out;
}

std::string format_compact(double x) {
    // NaN fails both threshold tests below and would reach the integer cast, which is undefined
    // for it. Infinity needs no test here, since it passes the million threshold and
    // format_trimmed turns it into the missing mark.
    if (std::isnan(x)) return "0";
    // The magnitude picks the unit while `x` itself is divided, so the sign survives: -25,000
    // gives "-25K".
    const double a = std::fabs(x);
    if (a >= 1'000'000.0) return format_trimmed(x / 1'000'000.0, 'M', 2);
    if (a >= 10'000.0) return format_trimmed(x / 1'000.0, 'K', 1);
    // Below ten thousand the rounded value always fits.
    return format_thousands(static_cast<std::int64_t>(std::round(x)));
}

std::string percent_text(double v, int decimals) {
    if (!std::isfinite(v)) return std::string(kMissingValue);
    // Trailing zeros stay, unlike in format_trimmed: 50 with one decimal reads "50.0%".
    return fmt::format("{:.{}f}%", v, decimals);
}

std::string format_compact_opt(std::optional<double> value) {
    if (!value) return std::string(kMissingValue);
    return format_compact(*value);
}

std::string format_compact_or_dash(std::optional<double> value) {
    // NaN has to be caught here because format_compact would print it as "0". A magnitude of
    // exactly 0.5 passes and rounds away from zero, to "1" or "-1".
    if (!value || std::isnan(*value) || std::fabs(*value) < 0.5) return std::string(kMissingValue);
    return format_compact(*value);
}

std::string format_opt(std::optional<double> value, bool estimated) {
    if (!value || !std::isfinite(*value)) return std::string(kMissingValue);
    // fixed_point requires a finite value, which the check above ensures. An estimated 1834.6
    // reads "~1835".
    return (estimated ? "~" : "") + fixed_point(*value, 0);
}

// --- Rating scales ----------------------------------------------------------------------------

namespace {

using Thresholds = std::array<double, 7>;

// Each table holds the inclusive lower bounds of the first seven tiers in falling order; a
// position in it is the RatingTier value. Reordering either the steps or the enum would shift
// every rating.
constexpr Thresholds kPrSteps = {2450, 2100, 1750, 1550, 1350, 1100, 750};
constexpr Thresholds kWrSteps = {65, 60, 56, 54, 52, 50, 46};
constexpr Thresholds kDamageRatioSteps = {2.0, 1.7, 1.45, 1.25, 1.1, 1.0, 0.7};

// The first step, from the top, that the value reaches; NaN reaches none.
RatingTier tier_on(double value, const Thresholds& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The first match wins, which is right only because the steps fall. A rating of 1,560
        // misses 2450, 2100 and 1750, then reaches 1550 at index 3, VeryGood.
        if (value >= steps[i]) return static_cast<RatingTier>(i);
    }
    return RatingTier::Bad;
}

constexpr double kDamageBaselinePerTier = 5'500.0;
constexpr double kTopTierBaseline = 55'000.0;

}  // namespace

RatingTier pr_tier(double personal_rating) {
    return tier_on(personal_rating, kPrSteps);
}

RatingTier wr_tier(double win_rate_percent) {
    return tier_on(win_rate_percent, kWrSteps);
}

RatingTier damage_tier(double average_damage, std::int64_t ship_tier) {
    // A tier below 1 takes the fixed baseline, which equals that of tier 10 and keeps the divisor
    // above zero. For 50,000 damage at tier 8 the baseline is 44,000 and the ratio about 1.14,
    // which reaches the 1.1 step: Good.
    const double baseline =
        ship_tier >= 1 ? static_cast<double>(ship_tier) * kDamageBaselinePerTier : kTopTierBaseline;
    return ratio_tier(average_damage / baseline);
}

std::string_view tier_word(RatingTier tier) {
    static constexpr std::array<std::string_view, 8> kWords = {"SUPER", "UNICUM", "GREAT", "V.GOOD",
                                                               "GOOD",  "AVG",    "BELOW", "BAD"};
    // The index is not checked, so the words must stay in enum order, one for each tier.
    return kWords[static_cast<std::size_t>(tier)];
}

std::string_view pr_tier_name(double personal_rating) {
    return tier_word(pr_tier(personal_rating));
}

std::string_view wr_tier_name(double win_rate_percent) {
    return tier_word(wr_tier(win_rate_percent));
}

std::string_view damage_tier_name(double average_damage, std::int64_t ship_tier) {
    return tier_word(damage_tier(average_damage, ship_tier));
}

Colour damage_tier_color(double average_damage, std::int64_t ship_tier) {
    return rating_tier_colour(damage_tier(average_damage, ship_tier), kPrScaleGreen);
}

RatingTier ratio_tier(double ratio) {
    return tier_on(ratio, kDamageRatioSteps);
}

Colour rating_tier_colour(RatingTier tier, Colour fourth_step) {
    // The caller's green replaces the fourth palette entry. That entry still has to be in the
    // array, so that the colours after it line up with their tiers.
    if (tier == RatingTier::VeryGood) return fourth_step;
    static constexpr std::array<Colour, 8> kColours = {rgb(0x9333ea), rgb(0xc084fc), rgb(0x22d3ee),
                                                       rgb(0x047857), rgb(0x4ade80), rgb(0xfacc15),
                                                       rgb(0xfb923c), rgb(0xf87171)};
    return kColours[static_cast<std::size_t>(tier)];
}

Colour wr_scale_colour(double win_rate_percent) {
    return rating_tier_colour(wr_tier(win_rate_percent), kWrScaleGreen);
}

Colour pr_scale_colour(double personal_rating) {
    return rating_tier_colour(pr_tier(personal_rating), kPrScaleGreen);
}

// --- Class colours ----------------------------------------------------------------------------

Colour class_color(std::string_view class_code) {
    // The codes below are upper case, so the input is folded once, into a copy, before comparing.
    const std::string code = ascii_upper(class_code);
    if (code == "CV") return rgb(0xb693d2);
    if (code == "BB") return rgb(0xd2a070);
    if (code == "CA" || code == "CL") return rgb(0x78b0d0);
    if (code == "DD") return rgb(0x6fbfa2);
    if (code == "SS") return rgb(0xa69b82);
    return rgb(0x7e8c9a);
}

// --- Badges and stat tooltips -----------------------------------------------------------------

namespace {

constexpr Colour kLeaderboardAmber = rgb(0xd6b05c);
// The ranked badge outside the gold, silver and bronze leagues: the window's accent red.
constexpr Colour kLeagueAccent = rgb(0xe23d4d);
constexpr std::int64_t kMaxBadgeStars = 6;

Colour league_colour(std::optional<std::int64_t> league_index) {
    // An empty optional must not be dereferenced by the switch, so an unknown league leaves here
    // with the same accent as an index outside 0 to 2.
    if (!league_index) return kLeagueAccent;
    switch (*league_index) {
        case 0:
            return rgb(0xe6c25a);  // gold
        case 1:
            return rgb(0xc4ccd4);  // silver
        case 2:
            return rgb(0xcd7f52);  // bronze
        default:
            return kLeagueAccent;
    }
}

}  // namespace

std::vector<Badge> player_badges(std::optional<std::int64_t> leaderboard_rank,
                                 std::optional<std::int64_t> league_index,
                                 std::optional<RankedEntry> ranked) {
    // The result holds zero to two badges, with the leaderboard one first. `league_index` matters
    // only when `ranked` is present, as it just colours that badge.
    std::vector<Badge> badges;
    if (leaderboard_rank && *leaderboard_rank > 0) {
        badges.push_back({"LB #" + std::to_string(*leaderboard_rank), kLeaderboardAmber});
    }
    if (ranked) {
        std::string text = "R" + std::to_string(ranked->rank);
        // Unknown stars count as 0. The cap comes first, so 9 stars draw six asterisks, and the
        // test for more than 0 keeps a negative count from turning into a huge length in the
        // unsigned cast.
        const std::int64_t stars = std::min(ranked->stars.value_or(0), kMaxBadgeStars);
        if (stars > 0) text += " " + std::string(static_cast<std::size_t>(stars), '*');
        badges.push_back({std::move(text), league_colour(league_index)});
    }
    return badges;
}

std::optional<std::string_view> stat_code_tooltip(std::string_view code) {
    // The views point at string literals in a static table, so a returned text stays valid after
    // the call.
    static constexpr std::pair<std::string_view, std::string_view> kTooltips[] = {
        {"K", "Kills in this battle"},
        {"PR",
         "Player PR — the player's Personal Rating from their statistics: overall skill vs. each "
         "ship's server average"},
        {"BATTLE PR",
         "Battle PR — the Personal Rating of this battle alone: its damage, kills and result vs. "
         "the ship's server average (~ marks an estimate)"},
        {"WR", "Win rate — share of battles won"},
        {"XP", "Experience earned"},
        {"DMG", "Damage dealt"},
        {"FRG", "Average frags (kills) per battle"},
        {"BTL", "Battles played"},
        {"POT", "Potential damage — enemy fire your armour and positioning absorbed"},
        {"SPOT", "Spotting damage — damage your team dealt to ships you spotted"},
        {"RECV", "Damage received"},
        {"HITS", "Shells and torpedoes that landed"},
        {"DIST", "Distance sailed (km)"},
        {"TIME", "Time alive in the battle"},
    };
    for (const auto& [known, text] : kTooltips) {
        // Whole codes are compared, so "PR" and "BATTLE PR" each find their own text whatever
        // their order in the table.
        if (known == code) return text;
    }
    return std::nullopt;
}

}  // namespace tidebell::ui
