#include "analysis/win_chance.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace tidebell::win_chance_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class WinChanceScaleTest : public ::testing::Test {
  protected:
    void TearDown() override { set_win_chance_scale(std::nullopt); }
};

TEST_F(WinChanceScaleTest, ReadsAsDefaultUntilAValidScaleIsStored) {
    EXPECT_EQ(win_chance_scale(), 400.0);
    set_win_chance_scale(250.0);
    EXPECT_EQ(win_chance_scale(), 250.0);
    set_win_chance_scale(std::nullopt);
    EXPECT_EQ(win_chance_scale(), 400.0);
}

TEST_F(WinChanceScaleTest, InvalidScalesClearTheStore) {
    for (double bad : {0.0, -5.0, kInf, -kInf, kNaN}) {
        set_win_chance_scale(320.0);
        set_win_chance_scale(bad);
        EXPECT_EQ(win_chance_scale(), 400.0) << bad;
    }
}

TEST_F(WinChanceScaleTest, SmallScalesAreStoredButReadAsOne) {
    set_win_chance_scale(0.5);
    EXPECT_EQ(win_chance_scale(), 1.0);
}

TEST_F(WinChanceScaleTest, ConcurrentReadersOnlySeeStoredOrDefaultScales) {
    std::atomic<bool> stop = false;
    std::atomic<int> odd = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                double s = win_chance_scale();
                if (s != 400.0 && s != 300.0) ++odd;
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        set_win_chance_scale(i % 2 ? std::optional(300.0) : std::nullopt);
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(odd, 0);
}

TEST(WinChancePercent, FollowsTheLogisticCurve) {
    struct Case {
        double delta, scale, expected;
    };
    const Case cases[] = {
        {0.0, 400.0, 50.0},
        {0.0, 1.0, 50.0},
        {0.0, 0.0, 50.0},
        {400.0, 400.0, 100.0 / 1.1},
        {-400.0, 400.0, 100.0 / 11.0},
        {1e6, 1.0, 100.0},     // x clamped at -300
        {-1e6, 1.0, 0.0},      // x clamped at +300: 100 / (1 + 1e300)
        {200.0, 0.25, 100.0},  // the scale reads as at least 1
    };
    for (const Case& c : cases)
        EXPECT_NEAR(win_chance_percent(c.delta, c.scale), c.expected, 1e-9)
            << c.delta << " / " << c.scale;
}

TEST(WinChancePercent, NonFiniteInputsGiveAFiniteAnswer) {
    EXPECT_EQ(win_chance_percent(kNaN, 400.0), 0.0);
    EXPECT_EQ(win_chance_percent(kInf, 400.0), 100.0);
    EXPECT_NEAR(win_chance_percent(-kInf, 400.0), 0.0, 1e-12);
    EXPECT_NEAR(win_chance_percent(400.0, kNaN), 100.0, 1e-9);  // a NaN scale reads as 1
    EXPECT_TRUE(std::isfinite(win_chance_percent(100.0, kInf)));
}

}  // namespace
}  // namespace tidebell::win_chance_test
