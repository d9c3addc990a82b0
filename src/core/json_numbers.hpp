// Figures of outside answers read by the rule "any JSON number": unsigned, signed or floating,
// never a boolean or a number written as text. Each reader gives none for any other value.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace tidebell {

// Any JSON number as a 64-bit float.
std::optional<double> json_any_number(const nlohmann::json& value);

// Any JSON number truncated toward zero to a signed 64-bit integer: integers as they are
// (unsigned ones above the range held at the largest), floats cut and held to the range.
std::optional<std::int64_t> json_truncated(const nlohmann::json& value);

// Any JSON number rounded half away from zero to a signed 64-bit integer, held to the range.
std::optional<std::int64_t> json_rounded(const nlohmann::json& value);

// A JSON integer only (a float such as 3.0 does not count); unsigned ones above the signed range
// held at the largest.
std::optional<std::int64_t> json_whole(const nlohmann::json& value);

}  // namespace tidebell
