// Fits the scale of the win-chance curve to the user's own decided battles in the match log:
// the candidate of greatest likelihood on a fixed grid, stored for the analyses.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "battlelog/match_log.hpp"

namespace tidebell {

// Fewer decided battles than this say too little to move the scale off its default.
inline constexpr std::size_t kMinCalibrationSamples = 60;

// The candidate scales: 200, then each 1.08 times the one before, up to 2,500 (33 values).
std::vector<double> win_scale_candidates();

// The candidate under which the samples are most likely (the smallest of equally likely ones);
// none with fewer than 60 samples or with only wins or only losses.
std::optional<double> fit_win_scale(const std::vector<PrSample>& samples);

// The calibration job: reads the match log's samples once, fits the scale and stores it for
// the win chance (clearing any stored scale when the samples are unusable).
void calibrate_win_scale();

}  // namespace tidebell
