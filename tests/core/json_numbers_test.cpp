/*
 * Checks four ways of reading a number out of a JSON value, by running one table through each
 * reader. They differ in how they treat fractions and in whether a floating value is accepted at
 * all, and each gives nothing for a value that is not a number.
 */
#include "core/json_numbers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace tidebell {
namespace {

using nlohmann::json;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// "Any JSON number": unsigned, signed and floating all count, texts and booleans never; counts
// are truncated toward zero or rounded half away from zero, and held to the signed range.
TEST(JsonNumbers, AnyNumberTruncatedRoundedOrWholeOnly) {
    struct Case {
        json value;
        std::optional<double> any;
        std::optional<std::int64_t> truncated;
        std::optional<std::int64_t> rounded;
        std::optional<std::int64_t> whole;
    };
    // The whole reader goes by the stored type, so 20.0 gives nothing although it has no fraction.
    // The largest unsigned value does not fit the signed range and is held to kMax, while 1e300 is
    // held there only by the truncating and rounding readers.
    const std::vector<Case> cases = {
        {json(20), 20.0, 20, 20, 20},
        {json(20.0), 20.0, 20, 20, std::nullopt},
        {json(10.6), 10.6, 10, 11, std::nullopt},
        {json(-2.5), -2.5, -2, -3, std::nullopt},
        {json(2.5), 2.5, 2, 3, std::nullopt},
        {json(-7), -7.0, -7, -7, -7},
        {json(18446744073709551615ULL), 18446744073709551615.0, kMax, kMax, kMax},
        {json(1e300), 1e300, kMax, kMax, std::nullopt},
        {json(-1e300), -1e300, kMin, kMin, std::nullopt},
        {json("20"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {json(true), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {json(nullptr), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {json::array({1}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(json_any_number(c.value), c.any);
        EXPECT_EQ(json_truncated(c.value), c.truncated);
        EXPECT_EQ(json_rounded(c.value), c.rounded);
        EXPECT_EQ(json_whole(c.value), c.whole);
    }
}

}  // namespace
}  // namespace tidebell
