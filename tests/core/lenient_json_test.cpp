/*
 * Pins how loosely typed JSON is read: as text, as a floating number, as an integer, as a rate or
 * as a truth value. Lookups by a list of candidate keys come first and hand their result to the
 * converters, which accept a null pointer for a key that was not found. The converters differ on
 * purpose in what they do with bad input, some giving nothing and others zero, so each has its own
 * table.
 */
#include "core/lenient_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tidebell {
namespace {

using nlohmann::json;

TEST(ValueText, Forms) {
    struct Case {
        json value;
        const char* text;
    };
    // Null becomes an empty text and booleans are capitalised. A text comes back untrimmed and
    // without quotes, arrays and objects in compact JSON. Exponents have neither a plus sign nor a
    // leading zero, and 1.0 keeps its fraction so that it stays distinct from the integer.
    const std::vector<Case> cases = {
        {json(nullptr), ""},
        {json(true), "True"},
        {json(false), "False"},
        {json(12), "12"},
        {json(-4), "-4"},
        {json(18446744073709551615ull), "18446744073709551615"},
        {json(1.0), "1.0"},
        {json(55.5), "55.5"},
        {json(1e21), "1e21"},
        {json(1.5e-7), "1.5e-7"},
        {json("  as is "), "  as is "},
        {json::parse("[1,2]"), "[1,2]"},
        {json::parse(R"({"a": [1, "b"]})"), R"({"a":[1,"b"]})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value_text(c.value), c.text) << c.value.dump();
}

TEST(PickField, FirstNonBlankTextTrimmed) {
    // A blank or null field does not end the search; the next key is tried.
    json blank_name = json::parse(R"({"name": "   ", "clanName": "Iron Tide"})");
    EXPECT_EQ(pick_field(blank_name, {"name", "clanName"}), "Iron Tide");
    json null_name = json::parse(R"({"name": null, "clanName": "Iron Tide"})");
    EXPECT_EQ(pick_field(null_name, {"name", "clanName"}), "Iron Tide");
    // The doubled backslashes leave the escapes to the JSON parser. They stand for a no-break
    // space and an em space, so trimming has to go beyond ASCII blanks.
    json padded = json::parse("{\"name\": \"\\u00a0 Iron Tide \\u2003\"}");
    EXPECT_EQ(pick_field(padded, {"name"}), "Iron Tide");

    json typed = json::parse(R"({"n": 12, "t": true, "f": 1.0, "a": [1, 2]})");
    EXPECT_EQ(pick_field(typed, {"n"}), "12");
    EXPECT_EQ(pick_field(typed, {"t"}), "True");
    EXPECT_EQ(pick_field(typed, {"f"}), "1.0");
    EXPECT_EQ(pick_field(typed, {"a"}), "[1,2]");

    // A value that is not an object has no fields and yields an empty text, the same as an object
    // without the keys.
    for (const json& v : {json::array({"x"}), json("text"), json(nullptr), json::object()}) {
        EXPECT_EQ(pick_field(v, {"name", "clanName"}), "") << v.dump();
    }
}

TEST(PickValue, FirstPresentNonNullWinsEvenWhenUseless) {
    // Only null or absence moves the search on. "n/a" is therefore chosen although win_rate holds
    // a usable 55, and the conversion then fails. pick_field, by contrast, also skips blank texts.
    json answer = json::parse(R"({"winRate": "n/a", "win_rate": 55})");
    const json* v = pick_value(answer, {"winRate", "win_rate"});
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(value_as_f64(*v));

    json null_first = json::parse(R"({"winRate": null, "win_rate": "48.24%"})");
    // The pointer from pick_value goes straight into the converter: null is skipped, "48.24%"
    // becomes 48.24, and one decimal of that is 48.2.
    auto rate = value_as_f64(pick_value(null_first, {"winRate", "win_rate"}));
    ASSERT_TRUE(rate);
    EXPECT_DOUBLE_EQ(one_decimal(*rate), 48.2);

    EXPECT_EQ(pick_value(json::array(), {"a"}), nullptr);
    EXPECT_EQ(pick_value(json::parse(R"({"a": null})"), {"a", "b"}), nullptr);
}

TEST(ValueAsF64, Cases) {
    struct Case {
        json value;
        std::optional<double> expected;
    };
    // The results fit an order of trimming first and dropping percent signs second: " 55.3% "
    // reads, but "55.3 %" is left with a trailing blank and gives nothing. Signs are dropped
    // wherever they stand, so "%5%5%" reads as 55. The whole remaining text must be a number,
    // which rules out "12abc" and "1,234".
    const std::vector<Case> cases = {
        {json("55.3%"), 55.3},
        {json(" 55.3% "), 55.3},
        {json("%"), std::nullopt},
        {json(""), std::nullopt},
        {json("55.3 %"), std::nullopt},
        {json("1,234"), std::nullopt},
        {json("1 234"), std::nullopt},
        {json("0x10"), std::nullopt},
        {json("12abc"), std::nullopt},
        {json("."), std::nullopt},
        {json("5."), 5.0},
        {json(".5"), 0.5},
        {json("+7"), 7.0},
        {json("-0.5e2"), -50.0},
        {json("1E3"), 1000.0},
        {json("1e"), std::nullopt},
        {json(true), 1.0},
        {json(false), 0.0},
        {json(nullptr), std::nullopt},
        {json::array(), std::nullopt},
        {json::object(), std::nullopt},
        {json(42), 42.0},
        {json(-3), -3.0},
        {json(2.5), 2.5},
        {json("%5%5%"), 55.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_as_f64(c.value), c.expected) << c.value.dump();
    }
    EXPECT_EQ(value_as_f64(json("Infinity")), std::numeric_limits<double>::infinity());
    EXPECT_EQ(value_as_f64(json("-INF")), -std::numeric_limits<double>::infinity());
    // NaN is not equal to itself, so it needs its own check outside the table.
    EXPECT_TRUE(std::isnan(*value_as_f64(json("NaN"))));
    // A magnitude too large for a double gives infinity and one too small gives zero; neither
    // counts as unreadable.
    EXPECT_EQ(value_as_f64(json("1e400")), std::numeric_limits<double>::infinity());
    EXPECT_EQ(value_as_f64(json("1e-400")), 0.0);
}

TEST(ValueAsI64, Cases) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        json value;
        std::int64_t expected;
    };
    // This reader has no failure result: unreadable text, null and NaN all give 0, so a caller
    // cannot tell them from a real zero. Percent signs are not dropped here, which is why "12%" is
    // 0. Fractions are cut toward zero and values beyond the signed range are held to its ends.
    const std::vector<Case> cases = {
        {json("12%"), 0},
        {json(" 42 "), 42},
        {json(2.99), 2},
        {json(-2.99), -2},
        {json(18446744073709551615ull), kMax},
        {json("55.9"), 55},
        {json("-3.7"), -3},
        {json("1e30"), kMax},
        {json("-1e30"), kMin},
        {json("nan"), 0},
        {json(""), 0},
        {json("abc"), 0},
        {json(true), 1},
        {json(nullptr), 0},
        {json::array({1}), 0},
        {json(1e300), kMax},
        {json(std::nan("")), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_as_i64(c.value), c.expected) << c.value.dump();
    }
}

TEST(OneDecimal, HalvesAwayFromZero) {
    // 48.25 is exact in binary, so this is a true half and not a rounding accident.
    EXPECT_DOUBLE_EQ(one_decimal(48.25), 48.3);
    EXPECT_DOUBLE_EQ(one_decimal(-48.25), -48.3);
    EXPECT_DOUBLE_EQ(one_decimal(48.24), 48.2);
}

TEST(IsTruthy, Cases) {
    for (const json& v : {json(0), json(0.0), json(""), json::array(), json::object(), json(false),
                          json(nullptr)}) {
        EXPECT_FALSE(is_truthy(v)) << v.dump();
    }
    // Emptiness and zero decide, not meaning: the text "0" and an array holding only null are not
    // empty, and NaN is not zero.
    for (const json& v :
         {json("0"), json(" "), json::array({nullptr}), json(-1), json(true), json(std::nan(""))}) {
        EXPECT_TRUE(is_truthy(v)) << v.dump();
    }
}

TEST(JsonAsI64Opt, ReadsWholeNumbersLenientlyOrNothing) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        json value;
        std::optional<std::int64_t> expected;
    };
    // Numbers and texts follow different rules. The number 4.9 is cut to 4, but the text "4.5"
    // gives nothing. An unsigned number above the range is held to kMax, while the text
    // 9223372036854775808, one past the maximum, is refused.
    const std::vector<Case> cases = {
        {json(true), 1},
        {json(false), 0},
        {json(42), 42},
        {json(-7), -7},
        {json(18446744073709551615ull), kMax},
        {json(4.9), 4},
        {json(-4.9), -4},
        {json(1e300), kMax},
        {json(-1e300), kMin},
        {json(std::nan("")), 0},
        {json("+42"), 42},
        {json(" -7 "), -7},
        {json("9223372036854775807"), kMax},
        {json("9223372036854775808"), std::nullopt},
        {json("-9223372036854775808"), kMin},
        {json("4.5"), std::nullopt},
        {json("+"), std::nullopt},
        {json("-"), std::nullopt},
        {json(""), std::nullopt},
        {json("12x"), std::nullopt},
        {json(nullptr), std::nullopt},
        {json::array({1}), std::nullopt},
        {json::object({{"a", 1}}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json_as_i64_opt(c.value), c.expected) << c.value.dump();
}

TEST(LenientJson, LookedUpValuesAndRates) {
    const nlohmann::json item = nlohmann::json::parse(R"({"wr":"48.25%","n":"7"})");
    // "48.25%" is read as 48.25 and rounded to one decimal, 48.3.
    EXPECT_EQ(value_as_rate(pick_value(item, {"winRate", "wr"})), 48.3);
    EXPECT_EQ(value_as_rate(pick_value(item, {"missing"})), std::nullopt);
    EXPECT_EQ(value_as_i64(pick_value(item, {"n"})), 7);
    // For a missing key the integer reader falls back to 0, where the rate reader above gives
    // nothing.
    EXPECT_EQ(value_as_i64(pick_value(item, {"missing"})), 0);
}

}  // namespace
}  // namespace tidebell
