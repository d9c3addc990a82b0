#include "core/lenient_json.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/json.hpp"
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
    exponent = first_digit == std::string::npos ? "0" : exponent.substr(first_digit);
    return mantissa + "e" + (negative ? "-" : "") + exponent;
}

std::string float_text(double value) {
    if (!std::isfinite(value)) return {};
    return tidy_exponent(json(value).dump());
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// Grammar check of a decimal number: digits with at most one ".", at least one digit, then an
// optional exponent with at least one digit. The sign has been taken off already.
bool is_plain_decimal(std::string_view text) {
    std::size_t i = 0;
    std::size_t digits = 0;
    bool dot = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i == text.size()) return true;
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        ++exponent_digits;
    }
    return exponent_digits > 0;
}

// A number that from_chars reports out of range (such as "1e400" or "1e-400"): strtod in the
// "C" locale gives the infinity or the zero it rounds to, whatever the process locale is.
double out_of_range_value(const std::string& text) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c_locale == static_cast<locale_t>(nullptr)) return std::strtod(text.c_str(), nullptr);
    return strtod_l(text.c_str(), nullptr, c_locale);
}

std::int64_t f64_to_i64(double value) {
    if (std::isnan(value)) return 0;
    double t = std::trunc(value);
    // 2^63 is exactly representable; anything at or above it saturates.
    if (t >= 9223372036854775808.0) return kI64Max;
    if (t <= -9223372036854775808.0) return kI64Min;
    return static_cast<std::int64_t>(t);
}

}  // namespace

std::optional<double> parse_decimal_f64(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    std::string_view body = text;
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    if (!is_plain_decimal(body)) return std::nullopt;

    double value = 0.0;
    auto [end, ec] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        value = out_of_range_value(std::string(body));
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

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

std::string pick_field(const json& value, KeyNames keys) {
    if (!value.is_object()) return {};
    for (std::string_view key : keys) {
        auto it = value.find(key);
        if (it == value.end() || it->is_null()) continue;
        std::string text = value_text(*it);
        std::string_view trimmed = trim_unicode(text);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return {};
}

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
            return f64_to_i64(value.get<double>());
        case json::value_t::string: {
            std::string_view text = trim_unicode(value.get_ref<const std::string&>());
            if (text.empty()) return 0;
            auto number = parse_decimal_f64(text);
            return number ? f64_to_i64(*number) : 0;
        }
        default:
            return 0;
    }
}

double one_decimal(double value) {
    return std::round(value * 10.0) / 10.0;
}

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

}  // namespace tidebell
