// Tolerant readers of outside services' JSON answers: one field under several key names,
// numbers also as numeric texts ("55.3%"), list items that may be empty. None of them fails.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tidebell {

// Alternative key names of one field, the preferred name first.
using KeyNames = std::initializer_list<std::string_view>;

// The text form of a value: "" for null, "True"/"False", numbers in JSON notation (whole floats
// with ".0", exponents without "+"), texts unchanged, arrays and objects as compact JSON.
std::string value_text(const nlohmann::json& value);

// The trimmed text of the first key whose value is not null and not blank; "" when none.
std::string pick_field(const nlohmann::json& value, KeyNames keys);

// The value of the first key that is present and not null; none when the value is not an
// object or no key qualifies. The search stops at that value even when it later proves useless.
const nlohmann::json* pick_value(const nlohmann::json& value, KeyNames keys);

// A number from a JSON number, a boolean (1.0 / 0.0) or a numeric text (trimmed, every "%"
// removed, then a plain decimal number, "inf", "infinity" or "nan"); none otherwise.
std::optional<double> value_as_f64(const nlohmann::json& value);
std::optional<double> value_as_f64(const nlohmann::json* value);

// A whole number, truncated toward zero and saturated to the signed 64-bit range; 0 when nothing
// usable is there. Texts are read like value_as_f64 but keep their "%" (so "12%" gives 0).
std::int64_t value_as_i64(const nlohmann::json& value);
// The same of a looked-up value; 0 when there is none.
std::int64_t value_as_i64(const nlohmann::json* value);

// value_as_f64 of a looked-up value, rounded with one_decimal: how win rates and percentages of
// outside answers are read.
std::optional<double> value_as_rate(const nlohmann::json* value);

// An integer member read leniently: integers (unsigned ones above the signed range held at the
// largest value), numbers with a fraction cut toward zero and held to the signed range (NaN
// gives 0), decimal texts trimmed of white space. 0 for anything else, a missing member or a
// value that is not an object.
std::int64_t json_i64_field(const nlohmann::json& value, std::string_view key);

// A whole number read leniently, or none: booleans give 1 and 0; integers themselves (unsigned
// ones above the signed range held at the largest value); numbers with a fraction cut toward zero
// and held to the signed range (NaN gives 0); texts trimmed of white space, then an optional sign
// and decimal digits within the signed range. Null, arrays, objects and any other text give none.
std::optional<std::int64_t> json_as_i64_opt(const nlohmann::json& value);

// Rounded to one decimal place, halves away from zero.
double one_decimal(double value);

// Rounded to `decimals` decimal places, halves away from zero.
double round_to(double value, int decimals);

// Whether a list item counts as an entry: null, false, 0, "" and empty arrays and objects do not.
bool is_truthy(const nlohmann::json& value);

// --- The sign-in code's readers -----------------------------------------------------------------
// Their rules differ on purpose from the readers above: each answers the publisher's and the
// settings' values the way the sign-in expects.

// A whole number, or none: booleans give 0 and 1; integers themselves (unsigned ones above the
// signed range held at the largest value); numbers with a fraction cut toward zero and held to
// the signed range (NaN gives 0); texts trimmed, then an optional sign and decimal digits, else a
// floating-point number cut and held as above ("80.9" gives 80, "1e3" gives 1000). An empty
// text, a lone sign, any other text, null, arrays and objects give none.
std::optional<std::int64_t> json_number_i64(const nlohmann::json& value);
// json_number_i64, with 0 in place of none.
std::int64_t json_i64_or_zero(const nlohmann::json& value);
// A number as a float, or none: booleans give 0.0 and 1.0; texts are trimmed and read as a
// floating-point number; null, arrays, objects and unreadable texts give none.
std::optional<double> json_number_f64(const nlohmann::json& value);
// Strictly an integer: a JSON integer within the signed range (2.0 does not count), or a text
// that, trimmed, is an optional sign and decimal digits within the signed range.
std::optional<std::int64_t> json_integer_or_text(const nlohmann::json& value);
// The lenient text of a value: null, false and numbers equal to zero give ""; texts are trimmed
// of white space; true, other numbers, arrays and objects give their compact JSON, trimmed.
std::string json_value_text(const nlohmann::json& value);
// A copy of the object's member, or null when it has none or is not an object.
nlohmann::json json_field_or_null(const nlohmann::json& object, std::string_view key);
// An expiry as Unix seconds: the value read with json_i64_or_zero; below 1 gives 0 (no expiry);
// up to 999,999,999 counts as seconds from `now_unix`; from 1,000,000,000 on it is a Unix time.
std::int64_t expires_at_from_json(const nlohmann::json& value, std::int64_t now_unix);

}  // namespace tidebell
