/*
 * Trims, checks, repairs and re-cases text held as bytes. The ASCII helpers compare single bytes
 * and leave multi-byte characters alone, whose bytes all lie above 0x7F. The UTF-8 helpers walk
 * with ICU's U8_NEXT and U8_PREV, which move an index by one sequence and report a malformed one
 * as a negative code point. The trimming functions return views into the caller's buffer, which
 * must outlive them.
 */
#include "core/text_util.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <limits>

namespace tidebell {

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view trim_unicode(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, length, c);
        // The index advances only once a whole character has proved blank (U+00A0 takes two
        // bytes); a malformed sequence ends the trim and is kept.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    int32_t end = length;
    // With begin as lower bound the backward steps stay out of the part already trimmed; an
    // all-blank text skips this loop and gives an empty view.
    while (end > begin) {
        int32_t prev = end;
        UChar32 c = 0;
        U8_PREV(s, begin, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = prev;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::optional<char32_t> first_utf8_char(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // U8_NEXT reads a byte before it checks the length, so an empty text must leave first.
    if (length == 0) return std::nullopt;
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return std::nullopt;
    return static_cast<char32_t>(c);
}

std::optional<char32_t> last_utf8_char(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto end = static_cast<int32_t>(text.size());
    if (end == 0) return std::nullopt;
    UChar32 c = 0;
    U8_PREV(s, 0, end, c);
    if (c < 0) return std::nullopt;
    return static_cast<char32_t>(c);
}

std::string utf8_lossy(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    auto length = static_cast<int32_t>(bytes.size());
    std::string out;
    out.reserve(bytes.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        // Even on failure U8_NEXT has moved i past the malformed bytes, so the loop ends: "a",
        // 0xFF, "b" becomes "a", U+FFFD, "b".
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(
                bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

std::string_view without_trailing_slashes(std::string_view text) {
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace tidebell
