#include "armory/render/pen_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tidebell {

namespace {

constexpr double kIfheFactor = 1.25;
constexpr double kNormalizationCap = 89.0;
// How far from the angle a cosine stands for the by-cosine outcome holds, in degrees: well
// beyond the float angle's rounding.
constexpr double kAngleReach = 1e-3;
constexpr double kRadians = std::numbers::pi / 180.0;

struct RicochetAngles {
    double start;   // from here on the shell may bounce
    double always;  // from here on it always bounces
};

RicochetAngles ricochet_angles(ShellKind kind) {
    return kind == ShellKind::SAP ? RicochetAngles{65.0, 75.0} : RicochetAngles{45.0, 60.0};
}

AngleFreeLimits angle_free_limits(const ShellSpec& shell) {
    return AngleFreeLimits{shell.kind, shell.kind == ShellKind::HE ? he_penetration(shell) : 0.0,
                           shell.calibre / kOvermatchDivisor};
}

// The outcomes the angle has no part in: HE, and AP overmatching a thin plate.
std::optional<PenResult> outcome_at_any_angle(const AngleFreeLimits& limits, float thickness) {
    const double t = thickness;
    if (limits.kind == ShellKind::HE)
        return limits.he_penetration >= t ? PenResult::Penetrates : PenResult::NoPenetration;
    if (limits.kind != ShellKind::SAP && t > 0.0 && t <= limits.overmatch)
        return PenResult::Overmatch;
    return std::nullopt;
}

// Which side of a limit every angle within kAngleReach of the cosine's lies: 1 at or beyond it,
// −1 short of it, 0 either.
int side_of(double cosine, double beyond_cosine, double short_cosine) {
    return cosine <= beyond_cosine ? 1 : (cosine > short_cosine ? -1 : 0);
}

// The cosine of the angle after normalisation, clamped as classify_impact clamps it, for the
// angle whose cosine and sine are given, less the normalisation whose are `by_cosine` and
// `by_sine`.
double normalised_cosine(double cosine, double sine, double by_cosine, double by_sine) {
    const double turned = cosine * by_cosine + sine * by_sine;
    const double clamped =
        std::max(std::max(turned, std::cos(kNormalizationCap * kRadians)), 0.001);
    return cosine >= by_cosine ? 1.0 : clamped;  // 1 where turned to head-on
}

std::string fixed(double x, int decimals) {
    // Negative zero would print as "-0"; the card never shows a sign there.
    if (x == 0.0) x = 0.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
    return buffer;
}

}  // namespace

double he_penetration(const ShellSpec& shell) {
    const double base = std::floor(shell.calibre / shell.he_divisor);
    return shell.ifhe ? std::floor(kIfheFactor * base) : base;
}

double normalization_angle(double calibre) {
    if (calibre >= 283.0) return 6.0;
    if (calibre >= 203.0) return 7.0;
    if (calibre >= 140.0) return 8.5;
    return 10.0;
}

PenResult classify_impact(const ShellSpec& shell, float thickness, float angle) {
    if (const auto outcome = outcome_at_any_angle(angle_free_limits(shell), thickness))
        return *outcome;
    const double t = thickness;
    const double a = angle;
    const double e = std::clamp(a - normalization_angle(shell.calibre), 0.0, kNormalizationCap);
    const double c = std::max(std::cos(e * kRadians), 0.001);
    const RicochetAngles ricochet = ricochet_angles(shell.kind);
    if (a >= ricochet.always) return PenResult::Ricochet;
    if (shell.penetration >= t / c)
        return a >= ricochet.start ? PenResult::RicochetRisk : PenResult::Penetrates;
    return PenResult::NoPenetration;
}

ImpactLimits impact_limits(const ShellSpec& shell) {
    const RicochetAngles ricochet = ricochet_angles(shell.kind);
    const double normalization = normalization_angle(shell.calibre);
    auto cosine_of = [](double degrees) { return std::cos(degrees * kRadians); };
    auto sine_of = [](double degrees) { return std::sin(degrees * kRadians); };
    // The normalised cosine falls as the angle grows: the least of it within reach is that of
    // the angle a thousandth of a degree steeper, the same as normalising by that much less.
    return ImpactLimits{shell,
                        angle_free_limits(shell),
                        cosine_of(ricochet.always + kAngleReach),
                        cosine_of(ricochet.always - kAngleReach),
                        cosine_of(ricochet.start + kAngleReach),
                        cosine_of(ricochet.start - kAngleReach),
                        cosine_of(normalization - kAngleReach),
                        sine_of(normalization - kAngleReach),
                        cosine_of(normalization + kAngleReach),
                        sine_of(normalization + kAngleReach)};
}

std::optional<PenResult> classify_impact_by_cosine(const ImpactLimits& limits, float thickness,
                                                   float cosine) {
    if (const auto outcome = outcome_at_any_angle(limits.angle_free, thickness)) return outcome;
    if (!(cosine > 0.0f && cosine <= 1.0f)) return std::nullopt;
    const double t = thickness;
    const double c = cosine;
    // Each test is worked out for every plate and the outcome looked up from the three: the
    // plates of a render come in no order, so a branch on each would often be guessed wrong.
    const int always = side_of(c, limits.always_cosine, limits.short_of_always_cosine);
    const int start = side_of(c, limits.start_cosine, limits.short_of_start_cosine);
    // The shell defeats the plate where P ≥ t / cos, that is P · cos ≥ t, for the normalised
    // cosines over the reach: it does for all of them or none where it does at both ends. With
    // room for the rounding of classify_impact's own division.
    const double s = std::sqrt(1.0 - c * c);
    const double p = limits.shell.penetration;
    const double at_steeper =
        p * normalised_cosine(c, s, limits.steeper_cosine, limits.steeper_sine);
    const double at_flatter =
        p * normalised_cosine(c, s, limits.flatter_cosine, limits.flatter_sine);
    const double room = std::abs(t) * 1e-9;
    const int defeats = at_steeper >= t + room && at_flatter >= t + room
                            ? 1
                            : (at_steeper < t - room && at_flatter < t - room ? -1 : 0);
    // By always ricocheting (short, unsure, beyond), then defeating, then the start of ricochets.
    constexpr std::uint8_t kUnsure = 255;
    constexpr auto R = static_cast<std::uint8_t>(PenResult::Ricochet);
    constexpr auto K = static_cast<std::uint8_t>(PenResult::RicochetRisk);
    constexpr auto P = static_cast<std::uint8_t>(PenResult::Penetrates);
    constexpr auto N = static_cast<std::uint8_t>(PenResult::NoPenetration);
    constexpr std::uint8_t U = kUnsure;
    static constexpr std::uint8_t kOutcomes[3][3][3] = {
        // short of always ricocheting: defeats short, unsure, beyond
        {{N, N, N}, {U, U, U}, {P, U, K}},
        // unsure of always ricocheting
        {{U, U, U}, {U, U, U}, {U, U, U}},
        // always ricochets
        {{R, R, R}, {R, R, R}, {R, R, R}},
    };
    const std::uint8_t outcome = kOutcomes[always + 1][defeats + 1][start + 1];
    if (outcome == kUnsure) return std::nullopt;
    return static_cast<PenResult>(outcome);
}

Colour result_color(std::optional<PenResult> result) {
    if (!result) return rgb(0xb4c0cc);
    switch (*result) {
        case PenResult::Overmatch:
            return rgb(0xf5c451);
        case PenResult::Penetrates:
            return rgb(0x5cb892);
        case PenResult::Ricochet:
            return rgb(0x5aa6e6);
        case PenResult::RicochetRisk:
            return rgb(0xd6b05c);
        case PenResult::NoPenetration:
            return rgb(0xe06b63);
    }
    return rgb(0xb4c0cc);
}

std::string penetration_summary(const ShellSpec& shell) {
    const std::string calibre = fixed(shell.calibre, 0);
    switch (shell.kind) {
        case ShellKind::HE:
            return calibre + " mm HE penetrates ≤ " + fixed(he_penetration(shell), 0) +
                   " mm flat, at any angle.";
        case ShellKind::SAP:
            return calibre +
                   " mm SAP — no overmatch, but IMPROVED ricochet angles (65–75°) bite far "
                   "steeper plates than AP. Normalizes " +
                   fixed(normalization_angle(shell.calibre), 1) + "°.";
        case ShellKind::AP:
            break;
    }
    return calibre + " mm AP overmatches ≤ " + fixed(shell.calibre / kOvermatchDivisor, 1) +
           " mm, normalizes " + fixed(normalization_angle(shell.calibre), 1) + "°.";
}

}  // namespace tidebell
