/*
 * Reads JSON values of an expected type into out parameters and reports a mismatch as text. Each
 * reader checks the type first and writes out only on success, returning empty text; otherwise
 * type_error words the failure with the help of describe_found. The optional readers take null as
 * absent and hand the rest to the plain ones. optional_float and optional_int go the other way,
 * writing absent values as null.
 */
#include "core/json_strict.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "core/json.hpp"

namespace tidebell {

using nlohmann::json;

namespace strict_json {

namespace {

constexpr std::string_view kExpectFloat = "a float";
constexpr std::string_view kExpectInteger = "an integer";
constexpr std::string_view kExpectBool = "a boolean";
constexpr std::string_view kExpectText = "a string";

}  // namespace

std::string describe_found(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case json::value_t::number_float:
            // dump keeps the fraction of a whole float, so 3.0 is shown as `3.0` and not mistaken
            // for an integer.
            return fmt::format("floating point `{}`", value.dump());
        case json::value_t::string:
            return fmt::format("string {}", compact_json(value));
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "unknown value";
    }
}

std::string type_error(const json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_found(found), expected);
}

std::string read_text(const json& value, std::string& out) {
    if (!value.is_string()) return type_error(value, kExpectText);
    out = value.get_ref<const std::string&>();
    return {};
}

std::string read_bool(const json& value, bool& out) {
    if (!value.is_boolean()) return type_error(value, kExpectBool);
    out = value.get<bool>();
    return {};
}

std::string read_i64(const json& value, std::int64_t& out) {
    // is_number_integer is also true for unsigned values, so those are excluded here and
    // range-checked below.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        out = value.get<std::int64_t>();
        return {};
    }
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        // 9223372036854775808 is one past the largest signed value: it is refused with an error,
        // not held at the limit.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return fmt::format("invalid value: integer `{}`, expected a signed 64-bit integer", u);
        }
        out = static_cast<std::int64_t>(u);
        return {};
    }
    return type_error(value, kExpectInteger);
}

std::string read_f64(const json& value, double& out) {
    // Integers pass too, so 3 reads as 3.0; above 2^53 the double may round them.
    if (!value.is_number()) return type_error(value, kExpectFloat);
    out = value.get<double>();
    return {};
}

std::string read_optional_i64(const json& value, std::optional<std::int64_t>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    std::int64_t v = 0;
    std::string error = read_i64(value, v);
    // On an error out keeps what it held before; only null clears it.
    if (error.empty()) out = v;
    return error;
}

std::string read_optional_f64(const json& value, std::optional<double>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    double v = 0.0;
    std::string error = read_f64(value, v);
    if (error.empty()) out = v;
    return error;
}

std::string read_optional_text(const json& value, std::optional<std::string>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    std::string v;
    std::string error = read_text(value, v);
    if (error.empty()) out = std::move(v);
    return error;
}

// Call it only with a real error: empty text means success, and a prefix would make it non-empty.
// Calls nest from the inside out, giving "[3]: tier: ...".
std::string at_field(std::string_view field, const std::string& error) {
    return fmt::format("{}: {}", field, error);
}

json optional_float(const std::optional<double>& value) {
    // JSON has no NaN or infinity; as null they read back through read_optional_f64 as absent.
    if (!value || !std::isfinite(*value)) return json(nullptr);
    return json(*value);
}

json optional_int(const std::optional<std::int64_t>& value) {
    if (!value) return json(nullptr);
    return json(*value);
}

}  // namespace strict_json

}  // namespace tidebell
