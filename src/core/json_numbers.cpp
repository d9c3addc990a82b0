/*
 * Converts JSON numbers to doubles or signed 64-bit integers, holding out-of-range integers at the
 * nearest end and giving none for other types.
 */
#include "core/json_numbers.hpp"

#include <cmath>
#include <limits>

#include "core/saturating.hpp"

namespace tidebell {

using nlohmann::json;

std::optional<double> json_any_number(const json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

std::optional<std::int64_t> json_whole(const json& value) {
    // Tested first because is_number_integer is true for unsigned values as well.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
        return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::int64_t> json_truncated(const json& value) {
    if (value.is_number_float()) return saturating_i64(value.get<double>());
    return json_whole(value);
}

std::optional<std::int64_t> json_rounded(const json& value) {
    // 2.5 gives 3 and -2.5 gives -3, where json_truncated gives 2 and -2.
    if (value.is_number_float()) return saturating_i64(std::round(value.get<double>()));
    return json_whole(value);
}

}  // namespace tidebell
