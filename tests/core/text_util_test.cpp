/*
 * Checks that the first and last characters of a UTF-8 text are decoded whole, and that empty or
 * broken ends give nothing.
 */
#include "core/text_util.hpp"

#include <gtest/gtest.h>

namespace tidebell {
namespace {

TEST(TextUtil, FirstAndLastCharacterOfUtf8Text) {
    EXPECT_EQ(first_utf8_char("\u00e9t\u00e9"), U'\u00e9');
    EXPECT_EQ(last_utf8_char("\u00e9t\u00e9"), U'\u00e9');
    EXPECT_EQ(first_utf8_char("a\u4e2d"), U'a');
    EXPECT_EQ(last_utf8_char("a\u4e2d"), U'\u4e2d');
    EXPECT_EQ(last_utf8_char("x\U0001F600"), U'\U0001F600');
    EXPECT_EQ(first_utf8_char(""), std::nullopt);
    EXPECT_EQ(last_utf8_char(""), std::nullopt);
    // A cut-off sequence at either end is no character.
    EXPECT_EQ(first_utf8_char("\xC3"), std::nullopt);
    // E4 B8 starts a three-byte character; the intact "b" before it must not be returned instead.
    EXPECT_EQ(last_utf8_char("ab\xE4\xB8"), std::nullopt);
    EXPECT_EQ(first_utf8_char("\x80z"), std::nullopt);
}

}  // namespace
}  // namespace tidebell
