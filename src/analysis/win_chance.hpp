// The win-probability scale of the whole process and the logistic ally win chance built on it.
// The calibration job stores the scale; the team-balance factor of match quality reads it.
#pragma once

#include <optional>

namespace tidebell {

// Scale used while no calibrated value is stored.
inline constexpr double kDefaultWinChanceScale = 400.0;

// Stores a calibrated scale when `scale` holds a finite value above 0; anything else (none,
// zero, negative, infinite, NaN) clears it so that the default applies again. Thread-safe.
void set_win_chance_scale(std::optional<double> scale);

// The scale the win chance uses now: 400 while none is stored, otherwise the stored value but at
// least 1. Thread-safe; readers share the lock.
double win_chance_scale();

// Ally win chance in percent for a PR difference `delta` (allies minus enemies) and a scale:
// 100 / (1 + 10^x) with x = -delta / max(scale, 1) clamped to [-300, 300]. When 10^x is not
// finite (a NaN delta or scale), the answer is 100 for delta > 0 and 0 otherwise.
double win_chance_percent(double delta, double scale);

}  // namespace tidebell
