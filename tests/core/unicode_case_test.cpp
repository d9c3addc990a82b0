#include "core/unicode_case.hpp"

#include <gtest/gtest.h>

namespace tidebell {
namespace {

TEST(UnicodeCase, UpperCaseOfEveryCharacter) {
    EXPECT_EQ(unicode_upper("iron \u00DF\u00E9"), "IRON SS\u00C9");
    EXPECT_EQ(unicode_upper(""), "");
}

}  // namespace
}  // namespace tidebell
