// Small text helpers shared by many modules: trimming and UTF-8 checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidebell {

// True for the ASCII white space characters (space, tab, line feed, vertical tab, form feed,
// carriage return).
constexpr bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// True when `part` occurs in `text` (byte for byte; the empty part occurs in every text).
constexpr bool has_substring(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Removes ASCII white space at both ends.
std::string_view trim_ascii(std::string_view text);

// Removes Unicode white space (White_Space property) at both ends of UTF-8 text.
std::string_view trim_unicode(std::string_view text);

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The first and the last character of UTF-8 text; none when the text is empty or begins (ends)
// with an invalid sequence.
std::optional<char32_t> first_utf8_char(std::string_view text);
std::optional<char32_t> last_utf8_char(std::string_view text);

// Decodes UTF-8, replacing every invalid sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text without any "/" at its end ("http://h//" gives "http://h"): a base URL to which a
// path starting with "/" is appended.
std::string_view without_trailing_slashes(std::string_view text);

// ASCII lower case.
std::string ascii_lower(std::string_view text);
// ASCII upper case.
std::string ascii_upper(std::string_view text);

}  // namespace tidebell
