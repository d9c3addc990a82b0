/*
 * Checks strict decimal parsing, where the whole text must be a number or the result is empty.
 * Each table row goes through both widths of its kind, which accept the same syntax but differ in
 * range. Out of range, whole numbers give nothing, while floating-point numbers become infinity or
 * zero.
 */
#include "core/decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tidebell {
namespace {

TEST(Decimal, WholeNumbers) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> i64;
        std::optional<std::uint64_t> u64;
    };
    // 9223372036854775808 is 2^63, one above INT64_MAX, so it fits only the unsigned type; its
    // negative is exactly INT64_MIN and fits only the signed one. 18446744073709551616 is 2^64 and
    // fits neither. A negative text gives no unsigned value instead of wrapping, and "007" is
    // decimal 7.
    const Case cases[] = {
        {"0", 0, 0u},
        {"+42", 42, 42u},
        {"-42", -42, std::nullopt},
        {"9223372036854775807", INT64_MAX, 9223372036854775807u},
        {"9223372036854775808", std::nullopt, 9223372036854775808u},
        {"-9223372036854775808", INT64_MIN, std::nullopt},
        {"-9223372036854775809", std::nullopt, std::nullopt},
        {"18446744073709551615", std::nullopt, UINT64_MAX},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"007", 7, 7u},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt},
        {"\xd9\xa1", std::nullopt, std::nullopt},  // an Arabic-Indic one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_decimal_i64(c.text), c.i64) << c.text;
        EXPECT_EQ(parse_decimal_u64(c.text), c.u64) << c.text;
    }
}

TEST(Decimal, FloatingPointNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> f64;
        std::optional<float> f32;
    };
    // Digits may be missing on one side of the point but not on both, and an exponent needs
    // digits. The largest float is about 3.4e38, so 1e30 fits and 1e40 becomes infinity only in
    // the narrower type.
    const Case cases[] = {
        {"1.5", 1.5, 1.5f},
        {"-2", -2.0, -2.0f},
        {"+.5", 0.5, 0.5f},
        {"5.", 5.0, 5.0f},
        {"1e3", 1000.0, 1000.0f},
        {"1E-2", 0.01, 0.01f},
        {"INF", inf, std::numeric_limits<float>::infinity()},
        {"-Infinity", -inf, -std::numeric_limits<float>::infinity()},
        {"1e30", 1e30, 1e30f},
        {"1e40", 1e40, std::numeric_limits<float>::infinity()},  // beyond a float
        {"1e400", inf, std::numeric_limits<float>::infinity()},
        {"1e-400", 0.0, 0.0f},
        {"", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"1e", std::nullopt, std::nullopt},
        {"1.2.3", std::nullopt, std::nullopt},
        {"0x1p3", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1,5", std::nullopt, std::nullopt},
        {"infinit", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_decimal_f64(c.text), c.f64) << c.text;
        EXPECT_EQ(parse_decimal_f32(c.text), c.f32) << c.text;
    }
    // NaN is unequal to itself, so EXPECT_EQ in the table above could not check it.
    auto nan = parse_decimal_f64("NaN");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

}  // namespace
}  // namespace tidebell
