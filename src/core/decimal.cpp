/*
 * Parses whole texts into integers and floating-point numbers, giving nothing for malformed input.
 * The integer readers accumulate digit by digit and test for overflow before each step. Both
 * floating-point readers share parse_float_text, which takes off the sign, recognises the special
 * words, checks the grammar and then converts with from_chars. Only values that from_chars finds
 * out of range go on to the C library.
 */
#include "core/decimal.hpp"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <string>

namespace tidebell {

namespace {

// Only `a` is folded to lower case, so `b` must be given in lower case.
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
    // "5." and ".5" pass, while "." alone has no digit and fails.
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
    // Refuses "1e" and "1e+", whose exponent has no digits.
    return exponent_digits > 0;
}

locale_t c_locale() {
    // Created once, on first use, and kept for the life of the process. newlocale gives null on
    // failure, which is why out_of_range_value tests for it.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// A number that from_chars reports out of range (such as "1e400" or "1e-400"): strtod in the
// "C" locale gives the infinity or the zero it rounds to, whatever the process locale is.
template <typename Float>
Float out_of_range_value(const std::string& text) {
    locale_t locale = c_locale();
    if constexpr (std::is_same_v<Float, float>) {
        if (locale == static_cast<locale_t>(nullptr)) return std::strtof(text.c_str(), nullptr);
        return strtof_l(text.c_str(), nullptr, locale);
    } else {
        if (locale == static_cast<locale_t>(nullptr)) return std::strtod(text.c_str(), nullptr);
        return strtod_l(text.c_str(), nullptr, locale);
    }
}

template <typename Float>
std::optional<Float> parse_float_text(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    std::string_view body = text;
    // The sign is taken off by hand because from_chars does not accept "+". A second sign, as in
    // "+-5", then fails the grammar check.
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
        return negative ? -std::numeric_limits<Float>::infinity()
                        : std::numeric_limits<Float>::infinity();
    }
    // The sign of a NaN is ignored: "-nan" reads like "nan".
    if (equals_ignoring_ascii_case(body, "nan")) return std::numeric_limits<Float>::quiet_NaN();
    // Checked before the conversion because from_chars alone would also accept forms such as
    // "nan(x)" or stop quietly at trailing characters.
    if (!is_plain_decimal(body)) return std::nullopt;

    Float value = 0;
    auto [end, ec] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value unchanged on a range error, so it is computed anew; the copy
        // supplies the terminating zero that strtod needs.
        value = out_of_range_value<Float>(std::string(body));
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    // Negating at the end keeps the sign of zero: "-0" gives negative zero.
    return negative ? -value : value;
}

}  // namespace

std::optional<std::int64_t> parse_decimal_i64(std::string_view text) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches both an empty text and a lone sign.
    if (text.empty()) return std::nullopt;
    // Accumulated toward the sign so that the smallest value parses too.
    std::int64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (negative) {
            // The bound is tested before multiplying, as signed overflow is undefined. With number
            // at -922337203685477580, digit 8 gives a bound of -922337203685477580 and passes,
            // reaching the smallest value; digit 9 gives -922337203685477579 and is refused.
            if (number < (kMin + digit) / 10) return std::nullopt;
            number = number * 10 - digit;
        } else {
            // The mirror case: after 922337203685477580 the digit 7 still fits and 8 is refused.
            if (number > (kMax - digit) / 10) return std::nullopt;
            number = number * 10 + digit;
        }
    }
    return number;
}

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
    // A "-" is not taken off, so it fails the digit test below, and even "-0" gives nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // After 1844674407370955161 the digit 5 reaches the largest value and 6 is refused.
        if (number > (kMax - digit) / 10) return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

std::optional<double> parse_decimal_f64(std::string_view text) {
    return parse_float_text<double>(text);
}

std::optional<float> parse_decimal_f32(std::string_view text) {
    return parse_float_text<float>(text);
}

}  // namespace tidebell
