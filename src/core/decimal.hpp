// Decimal numbers in text: one reader per number type, independent of the process locale.
//
// Every reader takes the whole text: no blanks (callers trim first), no other characters, no
// hexadecimal forms. Integers are an optional sign and ASCII digits; a value outside the type's
// range gives nothing. Floating-point numbers are an optional sign, digits with at most one ".",
// at least one digit, then an optional exponent ("e" or "E", optional sign, digits); or "inf",
// "infinity" or "nan" in any letter case. A floating-point value too large for its type reads as
// an infinity and one too small as zero, as the C library rounds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tidebell {

// "+" or "-", then digits.
std::optional<std::int64_t> parse_decimal_i64(std::string_view text);
// "+", then digits (no "-").
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);
std::optional<double> parse_decimal_f64(std::string_view text);
std::optional<float> parse_decimal_f32(std::string_view text);

}  // namespace tidebell
