#include "analysis/win_scale_calibration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/win_chance.hpp"
#include "support/battle_log_fixtures.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::log_line;
using testing::TempSettings;
using testing::write_lines;

// Decided battles whose outcomes follow the win chance of `scale` as closely as whole battles
// can: for each rating difference from -600 to 600, `per_difference` battles of which the
// expected share was won.
std::vector<PrSample> samples_from_scale(double scale, int per_difference = 50) {
    std::vector<PrSample> samples;
    for (int d = -600; d <= 600; d += 30) {
        double p = win_chance_percent(d, scale) / 100.0;
        int wins = static_cast<int>(std::lround(p * per_difference));
        for (int i = 0; i < per_difference; ++i)
            samples.push_back({static_cast<double>(d), i < wins});
    }
    return samples;
}

// A match log of the samples: four allies and four enemies each, the allies `difference` higher.
std::vector<json> log_of(const std::vector<PrSample>& samples) {
    std::vector<json> lines;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double a = 1500.0 + samples[i].difference;
        lines.push_back(log_line("battle-" + std::to_string(i), {a - 100, a + 100, a - 50, a + 50},
                                 {1400, 1600, 1450, 1550}, samples[i].won));
    }
    return lines;
}

class WinScaleCalibrationTest : public ::testing::Test {
  protected:
    void SetUp() override { set_win_chance_scale(999.0); }
    void TearDown() override { set_win_chance_scale(std::nullopt); }

    void calibrate_on(const std::vector<PrSample>& samples) {
        write_lines(settings.file("match_log.jsonl"), log_of(samples));
        calibrate_win_scale();
    }

    TempSettings settings;
};

TEST(WinScaleCandidates, AreThe33StepsFrom200To2500) {
    auto candidates = win_scale_candidates();
    ASSERT_EQ(candidates.size(), 33u);
    EXPECT_EQ(candidates[0], 200.0);
    EXPECT_DOUBLE_EQ(candidates[1], 216.0);
    EXPECT_DOUBLE_EQ(candidates[2], 233.28);
    EXPECT_DOUBLE_EQ(candidates[3], 251.9424);
    EXPECT_NEAR(candidates[32], 2347.42, 0.01);
    EXPECT_EQ(std::count(candidates.begin(), candidates.end(), 400.0), 0);
}

TEST_F(WinScaleCalibrationTest, RecoversTheScaleTheOutcomesWereDrawnFrom) {
    auto candidates = win_scale_candidates();
    for (double scale : {250.0, 600.0, 1000.0, 1800.0}) {
        auto fitted = fit_win_scale(samples_from_scale(scale));
        ASSERT_TRUE(fitted) << scale;
        EXPECT_LE(std::abs(std::log(*fitted / scale)), std::log(1.08) + 1e-9)
            << scale << " fitted as " << *fitted;
        EXPECT_NE(std::find(candidates.begin(), candidates.end(), *fitted), candidates.end());
    }
    calibrate_on(samples_from_scale(600.0));
    EXPECT_LE(std::abs(std::log(win_chance_scale() / 600.0)), std::log(1.08) + 1e-9);
}

TEST_F(WinScaleCalibrationTest, NeedsSixtySamplesOfBothOutcomes) {
    std::vector<PrSample> samples;
    for (int i = 0; i < 59; ++i)
        samples.push_back({(i % 7) * 40.0 - 120.0, i % 3 != 0});
    calibrate_on(samples);
    EXPECT_EQ(win_chance_scale(), kDefaultWinChanceScale);  // the earlier scale is cleared too

    samples.push_back({100.0, true});
    calibrate_on(samples);
    auto candidates = win_scale_candidates();
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), win_chance_scale()),
              candidates.end());

    std::vector<PrSample> all_wins(100, PrSample{50.0, true});
    calibrate_on(all_wins);
    EXPECT_EQ(win_chance_scale(), kDefaultWinChanceScale);
    std::vector<PrSample> all_losses(100, PrSample{50.0, false});
    EXPECT_EQ(fit_win_scale(all_losses), std::nullopt);
}

TEST_F(WinScaleCalibrationTest, OnlyUsableLogLinesCount) {
    // 60 decided battles, but one has only three enemy ratings: too few samples.
    auto lines = log_of(samples_from_scale(600.0, 2));
    lines.resize(60);
    lines[10]["enemy_pr"] = {1500, 1500, 1500};
    lines.push_back(json("{broken"));
    lines.push_back(log_line("open", {1, 2, 3, 4}, {1, 2, 3, 4}, std::nullopt));
    write_lines(settings.file("match_log.jsonl"), lines);
    calibrate_win_scale();
    EXPECT_EQ(win_chance_scale(), kDefaultWinChanceScale);
}

TEST_F(WinScaleCalibrationTest, EquallyLikelyScalesGiveTheSmallest) {
    std::vector<PrSample> even;
    for (int i = 0; i < 80; ++i)
        even.push_back({0.0, i % 2 == 0});
    EXPECT_EQ(fit_win_scale(even), 200.0);
}

TEST_F(WinScaleCalibrationTest, HugeDifferencesStillGiveAScale) {
    std::vector<PrSample> samples;
    for (int i = 0; i < 60; ++i)
        samples.push_back({i % 2 ? 1e308 : -1e308, i % 3 == 0});
    samples.push_back({std::nan(""), true});
    auto fitted = fit_win_scale(samples);
    ASSERT_TRUE(fitted);
    EXPECT_TRUE(std::isfinite(*fitted));
}

TEST_F(WinScaleCalibrationTest, AMissingLogLeavesTheDefault) {
    calibrate_win_scale();
    EXPECT_EQ(win_chance_scale(), kDefaultWinChanceScale);
}

}  // namespace
}  // namespace tidebell
