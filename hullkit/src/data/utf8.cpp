/*
 * UTF-8 is checked, repaired and encoded here, one sequence at a time. next_sequence classifies
 * the bytes at a position and says how many to step over; validation stops at the first invalid
 * result, while the lossy decoder writes a replacement and goes on. The Latin-1 conversion
 * validates first and can then rely on well-formed sequences. No state is kept between calls.
 */
#include "data/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace hullkit {

namespace {

struct Sequence {
    std::size_t length;  // bytes taken: the whole character, or the invalid subsequence
    bool valid;
};

bool in(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
    return byte >= low && byte <= high;
}

// The character starting at p (n > 0 bytes left). An invalid sequence is as long as its
// lead byte plus the continuation bytes that were still acceptable, at least one byte.
Sequence next_sequence(const std::uint8_t* p, std::size_t n) {
    const std::uint8_t lead = p[0];
    if (lead < 0x80) return {1, true};
    std::size_t count = 0;
    // These bounds apply to the second byte only. Some leads narrow them, because that is where
    // overlong forms, surrogates and values above U+10FFFF show.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // Leads C0 and C1 are left out, as they could only encode ASCII in an overlong form.
    if (in(lead, 0xC2, 0xDF)) {
        count = 1;
    } else if (lead == 0xE0) {
        count = 2;
        // After E0, a second byte below A0 would be an overlong form of a value under U+0800.
        low = 0xA0;
    } else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) {
        count = 2;
    } else if (lead == 0xED) {
        count = 2;
        // After ED, a second byte above 9F would encode a surrogate.
        high = 0x9F;
    } else if (lead == 0xF0) {
        count = 3;
        // After F0, a second byte below 90 would encode a value under U+10000.
        low = 0x90;
    } else if (in(lead, 0xF1, 0xF3)) {
        count = 3;
    } else if (lead == 0xF4) {
        count = 3;
        // After F4, a second byte above 8F would pass U+10FFFF.
        high = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i <= count; ++i) {
        // The offending byte is not counted, so it is read again as a possible lead: E2 82 41
        // gives an invalid length of 2, and 41 survives as "A".
        if (i >= n || !in(p[i], low, high)) return {i, false};
        low = 0x80;
        high = 0xBF;
    }
    return {count + 1, true};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Eight ASCII bytes at a time: most texts of the game data are plain ASCII.
        if (bytes.size() - i >= 8) {
            std::uint64_t word;
            // memcpy allows a load from any alignment; the mask looks at the top bit of each byte,
            // so byte order does not matter.
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const Sequence s = next_sequence(p + i, bytes.size() - i);
        if (!s.valid) return false;
        i += s.length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::string out;
    // A replacement takes three bytes and may stand for a single one, so the result can outgrow
    // the input and this reserve.
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Sequence s = next_sequence(p + i, bytes.size() - i);
        if (s.valid) {
            out.append(bytes.substr(i, s.length));
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += s.length;
    }
    return out;
}

bool append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        // The lead takes the bits above the low six: U+00E9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        if (code_point >= 0xD800 && code_point <= 0xDFFF) return false;
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        return false;
    }
    return true;
}

std::optional<std::string> utf8_to_latin1(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < text.size()) {
            // Two-byte sequences with these leads are exactly U+0080 to U+00FF.
            out += static_cast<char>(((byte & 0x1F) << 6) | (text[++i] & 0x3F));
        } else {
            // Any other lead encodes a code point above U+00FF, which has no single-byte form.
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace hullkit
