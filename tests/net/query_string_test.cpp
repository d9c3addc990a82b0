/*
 * Pins down percent-encoding byte by byte: reserved, control and non-ASCII bytes become % and two
 * upper-case hex digits, and a blank becomes + in a query but %20 in a path segment.
 */
#include "net/query_string.hpp"

#include <gtest/gtest.h>

namespace tidebell {
namespace {

TEST(QueryString, EncodesEveryByteButTheUnreservedOnes) {
    EXPECT_EQ(encode_query_component("a b&c"), "a+b%26c");
    EXPECT_EQ(encode_query_component("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(encode_query_component("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(encode_query_component("1,2=3?#/+%"), "1%2C2%3D3%3F%23%2F%2B%25");
    // The explicit length keeps the NUL and the b after it; a plain literal would end at the a.
    EXPECT_EQ(encode_query_component(std::string("a\0b", 3)), "a%00b");
    EXPECT_EQ(encode_query_component(""), "");
}

TEST(QueryString, PathSegmentsWriteBlanksAsPercent20) {
    EXPECT_EQ(encode_path_segment("A B/C"), "A%20B%2FC");
    EXPECT_EQ(encode_path_segment("eu"), "eu");
    EXPECT_EQ(encode_path_segment("a?b#c+"), "a%3Fb%23c%2B");
}

TEST(QueryString, PairsKeepTheirOrderAndOutsideTextCannotAddAParameter) {
    EXPECT_EQ(build_query_string({{"tags", "abc,abc"}, {"region", "eu"}}),
              "tags=abc%2Cabc&region=eu");
    EXPECT_EQ(build_query_string({{"q", "x&admin=1"}}), "q=x%26admin%3D1");
    EXPECT_EQ(build_query_string({{"a b", ""}}), "a+b=");
}

}  // namespace
}  // namespace tidebell
