// What a shell does to an armour plate: the shell record, the outcome of one impact and its
// colour, and the derived values the penetration card explains. Pure rules, no drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/colour.hpp"

namespace tidebell {

// A shell overmatches a plate up to its calibre / 14.3.
inline constexpr double kOvermatchDivisor = 14.3;

enum class ShellKind : std::uint8_t { AP = 0, HE = 1, SAP = 2 };

// The selected shell, copied from the view state once per frame.
struct ShellSpec {
    double calibre = 460.0;      // mm
    double penetration = 700.0;  // AP or SAP penetration, mm
    double he_divisor = 6.0;
    ShellKind kind = ShellKind::AP;
    bool ifhe = false;
};

enum class PenResult : std::uint8_t {
    Overmatch = 0,
    Penetrates = 1,
    Ricochet = 2,
    RicochetRisk = 3,
    NoPenetration = 4,
};

// floor(calibre / divisor), and with IFHE floor(1.25 × that).
double he_penetration(const ShellSpec& shell);

// Degrees the shell turns toward the plate normal, by calibre.
double normalization_angle(double calibre);

// The outcome of `shell` hitting a plate of `thickness` mm at `angle` degrees from its normal
// (0 head-on; callers pass 0 to 90).
PenResult classify_impact(const ShellSpec& shell, float thickness, float angle);

// What the outcomes the angle has no part in turn on: an HE shell's penetration and the
// thickest plate the shell overmatches.
struct AngleFreeLimits {
    ShellKind kind;
    double he_penetration;
    double overmatch;
};

// What classify_impact needs of one shell to judge a plate from the cosine of its angle, worked
// out once for the many plates of a render.
struct ImpactLimits {
    ShellSpec shell;
    AngleFreeLimits angle_free;
    double always_cosine;  // the cosines of the angles just either side of "always ricochets"
    double short_of_always_cosine;
    double start_cosine;  // and of "may ricochet"
    double short_of_start_cosine;
    double steeper_cosine;  // of the normalisation, one way and the other
    double steeper_sine;
    double flatter_cosine;
    double flatter_sine;
};

ImpactLimits impact_limits(const ShellSpec& shell);

// classify_impact's outcome for a plate whose angle lies within a thousandth of a degree of the
// one whose cosine is `cosine`, worked out without a trigonometric function; none when an outcome
// changes within that reach (or the cosine lies outside (0, 1]), and the angle itself decides.
std::optional<PenResult> classify_impact_by_cosine(const ImpactLimits& limits, float thickness,
                                                   float cosine);

// The colour of an outcome; none has its own neutral colour.
Colour result_color(std::optional<PenResult> result);

// The one-line summary under the penetration card's rows for the shell's kind.
std::string penetration_summary(const ShellSpec& shell);

}  // namespace tidebell
