/*
 * Reads numbers, text and flags out of JSON whose types vary, such as a number sent as text. The
 * readers go by the value's stored type and give zero, empty text, false or none when nothing
 * usable is found, instead of an error. The pick functions choose a member by trying keys in
 * order, and the value functions convert it. Floats bound for 64-bit integers pass through
 * saturating_i64. The readers differ over booleans, percent signs, fractions in text and numbers
 * beyond the range, so they cannot be swapped freely.
 */
#include "core/lenient_json.hpp"

#include <cmath>
#include <limits>

#include "core/decimal.hpp"
#include "core/json.hpp"
#include "core/saturating.hpp"
#include "core/text_util.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// The JSON writer prints exponents as "e+21" or "e-07"; the program's text form is "e21", "e-7".
std::string tidy_exponent(std::string text) {
    auto e = text.find_first_of("eE");
    if (e == std::string::npos) return text;
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    bool negative = false;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        negative = exponent[0] == '-';
        exponent.erase(0, 1);
    }
    auto first_digit = exponent.find_first_not_of('0');
    // Leading zeros go, and an exponent of only zeros becomes "0": "1e-07" gives "1e-7".
    exponent = first_digit == std::string::npos ? "0" : exponent.substr(first_digit);
    return mantissa + "e" + (negative ? "-" : "") + exponent;
}

std::string float_text(double value) {
    if (!std::isfinite(value)) return {};
    return tidy_exponent(json(value).dump());
}

}  // namespace

// Drops the fraction toward zero and holds the result to the 64-bit range: -2.9 gives -2, 1e30 the
// largest value, negative infinity the smallest and NaN 0.
std::int64_t saturating_i64(double value) {
    if (std::isnan(value)) return 0;
    double t = std::trunc(value);
    // 2^63 is exactly representable; anything at or above it saturates.
    if (t >= 9223372036854775808.0) return kI64Max;
    if (t <= -9223372036854775808.0) return kI64Min;
    // Casting a double outside the integer's range is undefined behaviour, so both bounds must be
    // checked before this line.
    return static_cast<std::int64_t>(t);
}

// Booleans come out capitalised, and false and 0 give "False" and "0", which pick_field therefore
// accepts as found text. json_value_text returns empty text for both.
std::string value_text(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
        case json::value_t::discarded:
            return {};
        case json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case json::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        case json::value_t::number_unsigned:
            return std::to_string(value.get<std::uint64_t>());
        case json::value_t::number_float:
            return float_text(value.get<double>());
        case json::value_t::string:
            return value.get_ref<const std::string&>();
        default:
            return compact_json(value);
    }
}

// Key order is priority: with keys a then b, {"a": "  ", "b": 7} gives "7", as a blank or null
// member falls through to the next key.
std::string pick_field(const json& value, KeyNames keys) {
    if (!value.is_object()) return {};
    for (std::string_view key : keys) {
        auto it = value.find(key);
        if (it == value.end() || it->is_null()) continue;
        std::string text = value_text(*it);
        std::string_view trimmed = trim_unicode(text);
        // trimmed views into text, which ends with this pass of the loop, so the result is copied.
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return {};
}

// Skips only absent and null members, so an empty string is returned where pick_field would move
// on. The pointer refers into value and lasts only as long as that member does.
const json* pick_value(const json& value, KeyNames keys) {
    if (!value.is_object()) return nullptr;
    for (std::string_view key : keys) {
        auto it = value.find(key);
        if (it != value.end() && !it->is_null()) return &*it;
    }
    return nullptr;
}

std::optional<double> value_as_f64(const json& value) {
    switch (value.type()) {
        case json::value_t::boolean:
            return value.get<bool>() ? 1.0 : 0.0;
        case json::value_t::number_integer:
            return static_cast<double>(value.get<std::int64_t>());
        case json::value_t::number_unsigned:
            return static_cast<double>(value.get<std::uint64_t>());
        case json::value_t::number_float:
            return value.get<double>();
        case json::value_t::string: {
            const auto& raw = value.get_ref<const std::string&>();
            if (raw.empty()) return std::nullopt;
            std::string text;
            for (char c : trim_unicode(raw)) {
                // Percent signs are dropped wherever they stand, so " 12.5% " is parsed as "12.5";
                // a lone "%" leaves nothing and gives none.
                if (c != '%') text.push_back(c);
            }
            if (text.empty()) return std::nullopt;
            return parse_decimal_f64(text);
        }
        default:
            return std::nullopt;
    }
}

std::optional<double> value_as_f64(const json* value) {
    return value ? value_as_f64(*value) : std::nullopt;
}

std::int64_t value_as_i64(const json* value) {
    return value ? value_as_i64(*value) : 0;
}

std::optional<double> value_as_rate(const json* value) {
    // 12.34 becomes 12.3; a missing or unreadable value stays none instead of turning into 0.
    if (auto number = value_as_f64(value)) return one_decimal(*number);
    return std::nullopt;
}

// Text is parsed as a double, so a fraction in it is cut and whole numbers above 2^53 can lose
// their last digits. Unreadable text, null, arrays and objects give 0, the same as a real zero.
std::int64_t value_as_i64(const json& value) {
    switch (value.type()) {
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case json::value_t::number_integer:
            return value.get<std::int64_t>();
        case json::value_t::number_unsigned: {
            auto u = value.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(kI64Max) ? kI64Max : static_cast<std::int64_t>(u);
        }
        case json::value_t::number_float:
            return saturating_i64(value.get<double>());
        case json::value_t::string: {
            std::string_view text = trim_unicode(value.get_ref<const std::string&>());
            if (text.empty()) return 0;
            auto number = parse_decimal_f64(text);
            return number ? saturating_i64(*number) : 0;
        }
        default:
            return 0;
    }
}

// A boolean member gives 0 even when true, unlike in value_as_i64, and text goes through
// parse_decimal_i64 with no detour through a double.
std::int64_t json_i64_field(const json& value, std::string_view key) {
    if (!value.is_object()) return 0;
    auto member = value.find(key);
    if (member == value.end()) return 0;
    switch (member->type()) {
        case json::value_t::number_integer:
            return member->get<std::int64_t>();
        case json::value_t::number_unsigned: {
            const auto number = member->get<std::uint64_t>();
            return number > static_cast<std::uint64_t>(kI64Max) ? kI64Max
                                                                : static_cast<std::int64_t>(number);
        }
        case json::value_t::number_float:
            return saturating_i64(member->get<double>());
        case json::value_t::string:
            return parse_decimal_i64(trim_unicode(member->get_ref<const std::string&>()))
                .value_or(0);
        default:
            return 0;
    }
}

// None marks a value that holds no number, where value_as_i64 would give 0. Numbers and booleans
// share its conversion; text is left to parse_decimal_i64 alone.
std::optional<std::int64_t> json_as_i64_opt(const json& value) {
    switch (value.type()) {
        case json::value_t::boolean:
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return value_as_i64(value);
        case json::value_t::string:
            return parse_decimal_i64(trim_unicode(value.get_ref<const std::string&>()));
        default:
            return std::nullopt;
    }
}

double one_decimal(double value) {
    // std::round takes halves away from zero: 0.25 becomes 2.5, then 3, then 0.3, and -0.25 gives
    // -0.3.
    return std::round(value * 10.0) / 10.0;
}

double round_to(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Text counts by length alone, so "0" and "false" are true; arrays and objects are true once they
// hold an element.
bool is_truthy(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
        case json::value_t::discarded:
            return false;
        case json::value_t::boolean:
            return value.get<bool>();
        case json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case json::value_t::number_float:
            return value.get<double>() != 0.0;  // NaN compares unequal, so it counts as true
        case json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        default:
            return !value.empty();
    }
}

// --- The sign-in code's readers -----------------------------------------------------------------

std::optional<std::int64_t> json_number_i64(const json& value) {
    switch (value.type()) {
        case json::value_t::boolean:
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return value_as_i64(value);
        case json::value_t::string: {
            const std::string_view text = trim_unicode(value.get_ref<const std::string&>());
            // The whole-number reading comes first to keep digits a double would lose, as in
            // 9007199254740993; the second reading takes what the first refuses and cuts its
            // fraction.
            if (auto whole = parse_decimal_i64(text)) return whole;
            if (auto number = parse_decimal_f64(text)) return saturating_i64(*number);
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::int64_t json_i64_or_zero(const json& value) {
    return json_number_i64(value).value_or(0);
}

// Unlike value_as_f64, this leaves percent signs in the text given to the parser.
std::optional<double> json_number_f64(const json& value) {
    switch (value.type()) {
        case json::value_t::boolean:
            return value.get<bool>() ? 1.0 : 0.0;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return value.get<double>();
        case json::value_t::string:
            return parse_decimal_f64(trim_unicode(value.get_ref<const std::string&>()));
        default:
            return std::nullopt;
    }
}

// Refuses instead of converting: booleans and floats, even 3.0, give none, and so do unsigned
// values above the signed range, which value_as_i64 holds at the largest.
std::optional<std::int64_t> json_integer_or_text(const json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(kI64Max)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_string()) {
        return parse_decimal_i64(trim_unicode(value.get_ref<const std::string&>()));
    }
    return std::nullopt;
}

std::string json_value_text(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
        case json::value_t::discarded:
            return {};
        case json::value_t::boolean:
            return value.get<bool>() ? "true" : "";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            // Zero in each number form, -0.0 included, counts as no text, as false does above; an
            // empty array still gives "[]".
            if (value.get<double>() == 0.0) return {};
            return std::string(trim_unicode(compact_json(value)));
        case json::value_t::string:
            return std::string(trim_unicode(value.get_ref<const std::string&>()));
        default:
            return std::string(trim_unicode(compact_json(value)));
    }
}

json json_field_or_null(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    // The result is a copy, independent of object; an absent key and a null member look the same
    // to the caller.
    return it == object.end() ? json(nullptr) : *it;
}

// Tells a span from a point in time by size: with now_unix 1700000000, 3600 gives 1700003600,
// while 1700003600 comes back unchanged. Missing, unreadable and negative values are caught first
// and give 0, so they are not added to now_unix.
std::int64_t expires_at_from_json(const json& value, std::int64_t now_unix) {
    const std::int64_t raw = json_i64_or_zero(value);
    if (raw < 1) return 0;
    if (raw < 1'000'000'000) return now_unix + raw;
    return raw;
}

}  // namespace tidebell
