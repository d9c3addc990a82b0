#include "analysis/win_scale_calibration.hpp"

#include <cmath>
#include <limits>

#include "analysis/win_chance.hpp"

namespace tidebell {

namespace {

constexpr double kFirstCandidate = 200.0;
constexpr double kCandidateGrowth = 1.08;
constexpr double kLastCandidateAtMost = 2500.0;
constexpr double kStartingBestScale = 400.0;
constexpr double kExponentBound = 300.0;
constexpr double kProbabilityFloor = 0.000001;
constexpr double kProbabilityCeiling = 0.999999;

// Log-likelihood of the outcomes under one scale. The clamps keep every term finite, also for
// huge rating differences.
double log_likelihood(const std::vector<PrSample>& samples, double scale) {
    const double s = std::fmax(scale, 1.0);
    double total = 0.0;
    for (const auto& sample : samples) {
        double e = -sample.difference / s;
        if (e > kExponentBound || std::isnan(e)) e = kExponentBound;
        if (e < -kExponentBound) e = -kExponentBound;
        double p = (100.0 / (1.0 + std::pow(10.0, e))) / 100.0;
        if (p < kProbabilityFloor) p = kProbabilityFloor;
        if (p > kProbabilityCeiling) p = kProbabilityCeiling;
        total += sample.won ? std::log(p) : std::log(1.0 - p);
    }
    return total;
}

}  // namespace

std::vector<double> win_scale_candidates() {
    std::vector<double> candidates;
    // Repeated multiplication, as the stored scales have always been formed.
    for (double s = kFirstCandidate; s <= kLastCandidateAtMost; s *= kCandidateGrowth)
        candidates.push_back(s);
    return candidates;
}

std::optional<double> fit_win_scale(const std::vector<PrSample>& samples) {
    if (samples.size() < kMinCalibrationSamples) return std::nullopt;
    std::size_t wins = 0;
    for (const auto& sample : samples) {
        if (sample.won) ++wins;
    }
    if (wins == 0 || wins == samples.size()) return std::nullopt;

    double best_scale = kStartingBestScale;
    double best = -std::numeric_limits<double>::infinity();
    for (double scale : win_scale_candidates()) {
        double likelihood = log_likelihood(samples, scale);
        // Only a strictly greater likelihood wins, so of equals the smallest scale stays.
        if (likelihood > best) {
            best_scale = scale;
            best = likelihood;
        }
    }
    return best_scale;
}

void calibrate_win_scale() {
    set_win_chance_scale(fit_win_scale(match_log_pr_samples()));
}

}  // namespace tidebell
