/*
 * Checks upper-casing and character classification beyond ASCII.
 */
#include "core/unicode_case.hpp"

#include <gtest/gtest.h>

namespace tidebell {
namespace {

TEST(UnicodeCase, UpperCaseOfEveryCharacter) {
    // The sharp s becomes two letters, so the result can have more characters than the input.
    EXPECT_EQ(unicode_upper("iron \u00DF\u00E9"), "IRON SS\u00C9");
    EXPECT_EQ(unicode_upper(""), "");
}

TEST(UnicodeCase, LettersAndDigitsOfEveryScript) {
    // Superscript two and the Roman numeral twelve count too, so the class is wider than decimal
    // digits.
    for (char32_t c : {U'a', U'Z', U'7', U'\u00e9', U'\u0416', U'\u4e2d', U'\u0663', U'\u00b2',
                       U'\u216b', U'\u3042'}) {
        EXPECT_TRUE(is_letter_or_digit(c)) << static_cast<std::uint32_t>(c);
    }
    for (char32_t c : {U'_', U' ', U',', U'-', U'[', U'\u2014', U'\u00a0', U'\U0001F600'}) {
        EXPECT_FALSE(is_letter_or_digit(c)) << static_cast<std::uint32_t>(c);
    }
}

}  // namespace
}  // namespace tidebell
