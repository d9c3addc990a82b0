/*
 * Appends JSON strings and f32 numbers to a caller's string, which grows in place so that one
 * document can be built piece by piece.
 */
#include "armory/cache_json.hpp"

#include <charconv>
#include <cmath>

#include "data/text_escape.hpp"

namespace tidebell {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    hullkit::append_escaped(out, text, [](std::string& to, char c) {
        // Unsigned, or bytes from 0x80 up could be negative and pass for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\b') {
            to += "\\b";
        } else if (c == '\f') {
            to += "\\f";
        } else if (byte < 0x20) {
            to += "\\u00";
            to += kHex[byte >> 4];
            to += kHex[byte & 0xF];
        } else {
            to += c;
        }
    });
    out += '"';
}

void append_json_f32(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // "-0" would read back as the integer 0.
    if (value == 0 && std::signbit(value)) {
        out += "-0.0";
        return;
    }
    // An f32's shortest form needs fewer than 32 characters; to_chars ends it with no NUL.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace tidebell
