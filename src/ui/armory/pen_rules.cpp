/*
 * Decides what a shell does to an armour plate and turns the answer into colours and words.
 * classify_impact settles HE by he_penetration alone and takes the other kinds through
 * normalization, overmatch and ricochet. penetration_summary builds its sentence from the same
 * helpers and overmatch divisor, so its computed numbers follow the verdicts.
 */
#include "ui/armory/pen_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tidebell::ui {

namespace {

constexpr double kIfheFactor = 1.25;
constexpr double kNormalizationCap = 89.0;

struct RicochetAngles {
    double start;   // from here on the shell may bounce
    double always;  // from here on it always bounces
};

RicochetAngles ricochet_angles(ShellKind kind) {
    return kind == ShellKind::SAP ? RicochetAngles{65.0, 75.0} : RicochetAngles{45.0, 60.0};
}

std::string fixed(double x, int decimals) {
    // Negative zero would print as "-0"; the card never shows a sign there.
    if (x == 0.0) x = 0.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
    return buffer;
}

}  // namespace

// Both steps round down: 203 mm with a divisor of 6 gives 33.8, cut to 33, and IFHE raises that to
// 41.25, cut to 41.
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
    const double t = thickness;
    const double a = angle;
    if (shell.kind == ShellKind::HE)
        return he_penetration(shell) >= t ? PenResult::Penetrates : PenResult::NoPenetration;

    // The normalized angle serves the slant thickness; the ricochet tests below take the raw one.
    // For 406 mm at 50°, e is 44° and a 400 mm plate counts as about 556 mm.
    const double e = std::clamp(a - normalization_angle(shell.calibre), 0.0, kNormalizationCap);
    const double c = std::max(std::cos(e * std::numbers::pi / 180.0), 0.001);
    // Comes before the ricochet test, so a thin enough plate is overmatched at any angle. A
    // thickness of zero or less is left to the tests below.
    if (shell.kind != ShellKind::SAP && t > 0.0 && t <= shell.calibre / kOvermatchDivisor)
        return PenResult::Overmatch;
    const RicochetAngles ricochet = ricochet_angles(shell.kind);
    if (a >= ricochet.always) return PenResult::Ricochet;
    // A shell with too little penetration gets NoPenetration even inside the risk range;
    // RicochetRisk means it would go through if it does not bounce.
    if (shell.penetration >= t / c)
        return a >= ricochet.start ? PenResult::RicochetRisk : PenResult::Penetrates;
    return PenResult::NoPenetration;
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

}  // namespace tidebell::ui
