/*
 * Maps league key words to names, colours and division labels, and estimates how many battles
 * separate a clan from its next move up or down. The position of a key in kLeagueKeys ties the
 * tables together: names, colours and neighbouring leagues are read by that index. For the
 * outlook, clan_rating_deltas collects past swings, project_cb_promotion averages the gains or the
 * losses into a battle count, and cb_projection_text words the result for the pill.
 */
#include "ui/clan/cb_leagues.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "ui/clan/cb_texts.hpp"
#include "ui/layout.hpp"

namespace tidebell::ui {

namespace {

// This table and kLeagueNames run parallel to kLeagueKeys and are read with its index unchecked,
// so a league added there needs an entry at the same place in each.
constexpr Colour kLeagueColours[] = {rgb(0xc296ff), rgb(0x5b9dff), rgb(0x4fc7c7), rgb(0x84a2c8),
                                     rgb(0x9aa6b2)};
constexpr std::string_view kLeagueNames[] = {"Hurricane", "Typhoon", "Storm", "Gale", "Squall"};
constexpr std::string_view kNumerals[] = {"I", "II", "III"};
constexpr std::size_t kSquall = 4;
constexpr double kDefaultSwing = 20.0;

// The divisor made from the mean of the selected swings (20 when none is selected).
double swing_divisor(const std::vector<double>& selected) {
    if (selected.empty()) return kDefaultSwing;
    double sum = 0.0;
    for (double v : selected)
        sum += v;
    const double mean = sum / static_cast<double>(selected.size());
    // A mean under 1 would blow up the battle count and one that is not finite means nothing, so
    // both fall back to 20, while a larger mean counts as at most 100. Losses of 24 and 18 give
    // 21.
    if (mean >= 1.0 && mean < 100.0) return mean;
    if (std::isfinite(mean) && mean >= 100.0) return 100.0;
    return kDefaultSwing;
}

std::uint32_t clamp_battles(double battles) {
    // Clamping comes before the cast, as converting a double outside the 32-bit range would be
    // undefined.
    return static_cast<std::uint32_t>(std::clamp(battles, 1.0, 99.0));
}

void pill(std::string_view text, Colour colour, std::uint8_t fill_alpha, std::uint8_t stroke_alpha,
          float text_size, Margins margins, std::string_view hover = {}) {
    FrameStyle style;
    style.fill = with_alpha(colour, fill_alpha);
    style.stroke = with_alpha(colour, stroke_alpha);
    style.stroke_width = 1.0f;
    style.radius = 4.0f;
    style.margins = margins;
    const Rect rect = framed(style, [&] {
        label(text, TextStyle{FontFamily::Semibold, text_size, colour});
    });
    if (!hover.empty()) hover_text(interact(rect, "cb_points_projection", false), hover);
}

}  // namespace

std::optional<std::string_view> league_from_str(std::string_view primary,
                                                std::string_view secondary) {
    const std::string a = unicode_lower(primary);
    const std::string b = unicode_lower(secondary);
    // Keys are the outer loop, so the higher league wins even over the primary text: storm in the
    // primary and typhoon in the secondary gives typhoon. The result views the constant key, not
    // the local strings.
    for (std::string_view key : kLeagueKeys)
        if (a.find(key) != std::string::npos || b.find(key) != std::string::npos) return key;
    return std::nullopt;
}

std::optional<std::size_t> league_index(std::string_view league) {
    for (std::size_t i = 0; i < std::size(kLeagueKeys); ++i)
        if (league == kLeagueKeys[i]) return i;
    return std::nullopt;
}

std::optional<std::string_view> league_key(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(std::size(kLeagueKeys)))
        return std::nullopt;
    return kLeagueKeys[index];
}

std::string league_name(std::string_view league) {
    if (auto i = league_index(league)) return std::string(kLeagueNames[*i]);
    return std::string(league);
}

Colour league_color(std::string_view league) {
    if (auto i = league_index(league)) return kLeagueColours[*i];
    return kLeagueNeutral;
}

std::string league_division_label(std::string_view league, std::uint64_t division) {
    std::string label = league_name(league);
    if (league != "hurricane" && division >= 1 && division <= 3)
        label += " " + std::string(kNumerals[division - 1]);
    return label;
}

void league_badge(std::string_view league, std::optional<std::uint64_t> division) {
    if (league.empty()) return;
    pill(league_division_label(league, division.value_or(0)), league_color(league), 28, 120, 9.5f,
         Margins::symmetric(7.0f, 2.0f));
}

// --- Points swing and promotion ---------------------------------------------------------------

std::vector<double> clan_rating_deltas(std::span<const CbGame> games, std::string_view clan_tag,
                                       std::size_t limit) {
    std::vector<double> out;
    const std::string_view tag = trim_unicode(clan_tag);
    if (limit == 0 || tag.empty()) return out;
    for (const CbGame& game : games) {
        if (out.size() >= limit) break;
        for (const CbGameSide* side : {&game.a, &game.b}) {
            if (!ascii_iequal(trim_unicode(side->tag), tag)) continue;
            if (std::isfinite(side->delta) && std::fabs(side->delta) >= 0.5)
                out.push_back(side->delta);
        }
    }
    // The limit is tested once per game, and a game whose two sides both carry the tag adds two
    // swings, so the list can be one too long here.
    if (out.size() > limit) out.resize(limit);
    return out;
}

CbProjection project_cb_promotion(std::string_view league, std::uint64_t division,
                                  std::int64_t points, const std::vector<double>& swings) {
    CbProjection projection;
    const auto index = league_index(league);
    if (!index || *index == 0 || division < 1 || division > 3) return projection;

    // Squall III has no place to drop to, so it is projected upwards even under 20 points. This
    // also keeps *index + 1 further down within kLeagueKeys.
    const bool lowest = *index == kSquall && division == 3;
    if (points < 20 && !lowest) {
        std::vector<double> losses;
        for (double v : swings)
            if (std::isfinite(v) && v < 0.0) losses.push_back(-v);
        const double d = swing_divisor(losses);
        projection.direction = CbDirection::Down;
        // Counts the losses that take the points below 0, hence floor plus one: 15 points at 5 a
        // loss reach 0 after three, so the answer is four. Negative points count as 0 and give one
        // loss.
        projection.battles = clamp_battles(
            std::floor(static_cast<double>(std::max<std::int64_t>(points, 0)) / d) + 1.0);
        if (division < 3) {
            projection.target_league = kLeagueKeys[*index];
            projection.target_division = division + 1;
        } else {
            projection.target_league = kLeagueKeys[*index + 1];
            projection.target_division = 1;
        }
        return projection;
    }

    std::vector<double> gains;
    for (double v : swings)
        if (std::isfinite(v) && v > 0.0) gains.push_back(v);
    const double d = swing_divisor(gains);
    std::int64_t need = 0;
    // Strongly negative points would overflow the subtraction, so need then takes the largest
    // value and the clamp makes it 99 battles.
    if (__builtin_sub_overflow(std::int64_t{100}, points, &need))
        need = std::numeric_limits<std::int64_t>::max();
    // At 100 points or more one win is still asked for, so the count does not fall to 0. At 62
    // points with gains averaging 23, need is 38 and the result two wins.
    need = std::max<std::int64_t>(need, 1);
    projection.direction = CbDirection::Up;
    projection.battles = clamp_battles(std::ceil(static_cast<double>(need) / d));
    if (division > 1) {
        projection.target_league = kLeagueKeys[*index];
        projection.target_division = division - 1;
    } else {
        projection.target_league = kLeagueKeys[*index - 1];
        projection.target_division = *index - 1 == 0 ? 0 : 3;
    }
    return projection;
}

std::string cb_projection_text(const CbProjection& p) {
    if (p.direction == CbDirection::None) return {};
    const bool up = p.direction == CbDirection::Up;
    const bool one = p.battles == 1;
    const char* word = up ? (one ? "WIN" : "WINS") : (one ? "LOSS" : "LOSSES");
    return std::string(up ? "▲" : "▼") + " ~" + std::to_string(p.battles) + " " + word + " TO " +
           league_division_label(p.target_league, p.target_division);
}

void cb_points_projection(const CbProjection& projection) {
    if (projection.direction == CbDirection::None) return;
    const Colour c = projection.direction == CbDirection::Up ? rgb(0x5cb892) : rgb(0xe06b63);
    pill(cb_projection_text(projection), c, 26, 110, 9.0f, Margins::symmetric(7.0f, 2.0f),
         kCbProjectionHover);
}

}  // namespace tidebell::ui
