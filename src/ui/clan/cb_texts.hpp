// Texts, readers and small pills the clan-battle views share: the RFC 3339 reader behind the
// ages and clock times of games, the number texts (decimals rounded ties-to-even, integers half
// away from zero), the clan-tag comparison, the rating change label, the rank-change and "YOUR
// CLAN" pills.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/colour.hpp"

namespace tidebell::ui {

// --- Time texts -------------------------------------------------------------------------------

// Seconds since 1970 UTC of an RFC 3339 date-and-time with its offset ("Z" or ±hh:mm; "t" or a
// blank may stand for the "T"; fractional seconds allowed, dropped). None for anything else.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

// The current UTC time in whole seconds since 1970; tests inject their own.
using UtcClock = std::function<std::int64_t()>;
std::int64_t system_utc_seconds();

// "just now", "{n} min ago", "{n} h ago", "{n} d ago"; none when the text is not RFC 3339.
std::optional<std::string> relative_age_text(std::string_view text,
                                             const UtcClock& now = system_utc_seconds);
// "21:04": the instant in the local time zone; for a text without a readable offset, the five
// characters after its first "T". None for a blank text or nothing usable.
std::optional<std::string> local_clock_text(std::string_view text);

// RFC 3339 in UTC ("2024-05-01T19:04:00Z") of seconds since 1970.
std::string rfc3339_utc(std::int64_t seconds);

// --- Number texts -----------------------------------------------------------------------------

// `x` with `decimals` decimals, ties to even, the sign of a negative zero kept ("-0").
std::string fixed_text(double x, int decimals);
// `x` rounded half away from zero, held to the signed 64-bit range; not-a-number gives 0.
std::int64_t round_i64(double x);
// "+24", "-22", "-0": a rating change with no decimals; "—" when |x| < 0.5.
std::string rating_change_text(double x);

// --- Comparison and colour ------------------------------------------------------------------

// Equal texts when ASCII letters are compared without case (other bytes exactly).
bool ascii_iequal(std::string_view a, std::string_view b);

// `colour` with its alpha set to `alpha` (an unmultiplied colour), in the premultiplied form.
Colour with_alpha(Colour colour, std::uint8_t alpha);

// --- Drawn pieces -----------------------------------------------------------------------------

inline constexpr std::string_view kRatingChangeUnknown =
    "Rating change not known (yet) for this battle.";

// A clan's rating change of one game: green with "+", red, or a muted dash with its hover text.
void rating_change_label(double change);
// "UPRANK" (green) for exactly "up", "DOWNRANK" (red) for exactly "down", else nothing.
void rank_change_pill(std::string_view change);
void your_clan_pill();

}  // namespace tidebell::ui
