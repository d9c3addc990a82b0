/*
 * Converts between times, numbers and display texts, and draws the small clan-battle labels.
 * parse_rfc3339 carries the time half: relative_age_text gives up when it fails, while
 * local_clock_text falls back to cutting the clock out of the raw text. Two roundings live side by
 * side, so 2.5 becomes "2" in fixed_text but 3 in round_i64. The rating change text and its drawn
 * label test the same 0.5 limit and must keep doing so, or the dash would lose its hover text.
 */
#include "ui/clan/cb_texts.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/calendar_time.hpp"
#include "core/saturating.hpp"
#include "core/text_util.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

// Reads `count` decimal digits at `pos`; none when any is missing.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    // This bounds check also lets parse_rfc3339 index separators that lie before digits it has
    // already read.
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

// --- Time texts -------------------------------------------------------------------------------

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
    // 2024-05-01T19:04:00[.fff](Z|±hh:mm)
    if (text.size() < 20) return std::nullopt;
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // The length check above makes these fixed positions readable.
    if (text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') return std::nullopt;
    if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
    std::size_t pos = 19;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t start = ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
        // A point must be followed by at least one digit; the digits themselves are skipped, so
        // 19:04:00.9 counts as 19:04:00.
        if (pos == start) return std::nullopt;
    }
    // The offset is mandatory: a text that ends after its fraction names no definite instant.
    if (pos >= text.size()) return std::nullopt;
    std::int64_t offset = 0;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const auto oh = digits(text, pos + 1, 2);
        const auto om = digits(text, pos + 4, 2);
        // Finding the minute digits at pos + 4 proves that pos + 3 exists, so om must be tested
        // before the colon is read.
        if (!oh || !om || text[pos + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
        offset = (text[pos] == '+' ? 1 : -1) * (*oh * 3600 + *om * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // Anything left after the offset rejects the whole text.
    if (pos != text.size()) return std::nullopt;
    const auto seconds = utc_seconds(CalendarTime{*year, *month, *day, *hour, *minute, *second});
    if (!seconds) return std::nullopt;
    // Local time is UTC plus the offset, hence the subtraction: 19:04:00+02:00 has offset 7200 and
    // means 17:04:00 UTC.
    return *seconds - offset;
}

std::int64_t system_utc_seconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::optional<std::string> relative_age_text(std::string_view text, const UtcClock& now) {
    const auto at = parse_rfc3339(text);
    if (!at) return std::nullopt;
    // A time in the future gives a negative age and reads "just now". Divisions drop the
    // remainder, so 7199 seconds show as "1 h ago".
    const std::int64_t s = now() - *at;
    if (s < 60) return "just now";
    if (s < 3600) return std::to_string(s / 60) + " min ago";
    if (s < 86400) return std::to_string(s / 3600) + " h ago";
    return std::to_string(s / 86400) + " d ago";
}

std::optional<std::string> local_clock_text(std::string_view text) {
    if (trim_unicode(text).empty()) return std::nullopt;
    if (const auto at = parse_rfc3339(text)) {
        const auto t = static_cast<std::time_t>(*at);
        std::tm local{};
        if (localtime_r(&t, &local) != nullptr) {
            char buffer[8];
            // strftime returns the number of characters written, so 5 confirms a complete "HH:MM".
            if (std::strftime(buffer, sizeof buffer, "%H:%M", &local) == 5) return buffer;
        }
        return std::nullopt;
    }
    // Reached when the full reader refuses the text, for example "2024-05-01T21:04", which has no
    // seconds or offset and yields "21:04". Only a capital T is looked for here.
    const std::size_t t = text.find('T');
    if (t == std::string_view::npos) return std::nullopt;
    std::string_view part = text.substr(t + 1);
    part = part.substr(0, part.find('T'));
    if (part.size() < 5) return std::nullopt;
    // The first five characters must be five bytes: no multi-byte character among them.
    for (std::size_t i = 0; i < 5; ++i)
        if (static_cast<unsigned char>(part[i]) >= 0x80) return std::nullopt;
    return std::string(part.substr(0, 5));
}

std::string rfc3339_utc(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

// --- Number texts -----------------------------------------------------------------------------

std::string fixed_text(double x, int decimals) {
    // The largest double has 309 digits before the point, which fits with room for decimals;
    // snprintf cuts off anything longer.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
    return buffer;
}

std::int64_t round_i64(double x) {
    // std::round takes halves away from zero, so -2.5 gives -3. Saturating matters because a plain
    // cast of an out-of-range double is undefined.
    return saturating_i64(std::round(x));
}

std::string rating_change_text(double x) {
    // Written as a negated comparison so that not-a-number also gives the dash.
    if (!(std::fabs(x) >= 0.5)) return "—";
    // Only the plus has to be added, as negative numbers bring their own sign. Exactly 0.5 passes
    // the limit and prints "+0", since the tie goes to even.
    return x > 0.0 ? "+" + fixed_text(x, 0) : fixed_text(x, 0);
}

// --- Comparison and colour ------------------------------------------------------------------

bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

Colour with_alpha(Colour colour, std::uint8_t alpha) {
    // The incoming alpha is discarded first, so the result depends on the colour's r, g and b and
    // the new alpha alone. An alpha of 30 scales by 30/255, about 0.12.
    const Colour opaque{colour.r, colour.g, colour.b, 255};
    return opaque * (static_cast<float>(alpha) / 255.0f);
}

// --- Drawn pieces -----------------------------------------------------------------------------

void rating_change_label(double change) {
    // The dash is drawn here and not through rating_change_text, because its rectangle is needed
    // for the hover text.
    if (!(std::fabs(change) >= 0.5)) {
        const Rect rect = label("—", TextStyle{FontFamily::Semibold, 13.0f, palette::kMutedText});
        hover_text(interact(rect, "rating_change_unknown", false), kRatingChangeUnknown);
        return;
    }
    label(rating_change_text(change),
          TextStyle{FontFamily::Semibold, 14.0f,
                    change > 0.0 ? palette::kVictory : palette::kDefeat});
}

void rank_change_pill(std::string_view change) {
    // The match is exact: "UP" or an empty text draws nothing.
    const bool up = change == "up";
    if (!up && change != "down") return;
    const Colour c = up ? palette::kVictory : palette::kDefeat;
    FrameStyle style;
    style.fill = with_alpha(c, 30);
    style.stroke = with_alpha(c, 130);
    style.stroke_width = 1.0f;
    style.radius = 4.0f;
    style.margins = Margins::symmetric(6.0f, 1.0f);
    framed(style, [&] {
        label(up ? "UPRANK" : "DOWNRANK", TextStyle{FontFamily::Semibold, 8.0f, c});
    });
}

void your_clan_pill() {
    FrameStyle style;
    style.fill = palette::kAccent * 0.16f;
    style.stroke = palette::kAccent * 0.5f;
    style.stroke_width = 1.0f;
    style.radius = 4.0f;
    style.margins = Margins::symmetric(5.0f, 1.0f);
    framed(style, [] {
        label("YOUR CLAN", TextStyle{FontFamily::Semibold, 8.0f, palette::kAccent});
    });
}

}  // namespace tidebell::ui
