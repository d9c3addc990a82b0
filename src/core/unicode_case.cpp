/*
 * Changes letter case by passing UTF-8 through ICU's UTF-16 strings and back. The root locale
 * keeps results independent of the system's language, so "I" lowers to "i" even under Turkish
 * settings. The whole-text functions let ICU weigh neighbouring letters, while title-casing maps
 * each character separately and carries only one flag, whether a run of letters is open.
 */
#include "core/unicode_case.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tidebell {

std::string unicode_lower(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string unicode_upper(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toUpper(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string title_case_letter_runs(std::string_view text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString out;
    bool in_run = false;
    // Steps by code point, since a character above U+FFFF takes two UTF-16 units.
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
        const UChar32 c = unicode.char32At(i);
        // Digits lack the Alphabetic property and so end a run: "map_02ABC" gives "Map_02Abc".
        if (!u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) {
            out.append(c);
            in_run = false;
            continue;
        }
        // One character alone: the full mapping without context, as a character is cased.
        icu::UnicodeString mapped(c);
        if (in_run) {
            mapped.toLower(icu::Locale::getRoot());
        } else {
            mapped.toUpper(icu::Locale::getRoot());
        }
        out.append(mapped);
        in_run = true;
    }
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

bool is_letter_or_digit(char32_t c) {
    const auto code = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) return true;
    // Decimal digits are not Alphabetic, so their general category has to admit them.
    return (U_GET_GC_MASK(code) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

}  // namespace tidebell
