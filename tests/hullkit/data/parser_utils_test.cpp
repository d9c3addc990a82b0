/*
 * Feeds hand-made byte strings to readers of numbers and text, and compares values, cursor
 * positions and error texts. Number readers work on a cursor that they move; string readers take
 * the whole buffer with an offset, because a packed string's bytes lie elsewhere than its field.
 * The two string readers treat bad UTF-8 differently: one replaces it, the other fails.
 */
#include "data/parser_utils.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/utf8.hpp"

namespace hullkit {
namespace {

using namespace std::string_literals;

TEST(ByteReaders, NumbersAreLittleEndianAndAShortReadLeavesTheCursor) {
    const std::string data = "\x01\x02\x03\x04\x05\x06\x07\x08\x09"s;
    ByteCursor cursor(as_bytes(data));
    auto u32 = read_u32_le(cursor);
    ASSERT_TRUE(u32.ok());
    EXPECT_EQ(*u32, 0x04030201u);
    EXPECT_EQ(cursor.position, 4u);
    EXPECT_EQ(cursor.remaining(), 5u);

    auto u64 = read_u64_le(cursor);  // 5 bytes left: fails, nothing moves
    ASSERT_FALSE(u64.ok());
    EXPECT_EQ(render(u64.error()), "Parsing Error: (no context)");
    EXPECT_EQ(cursor.position, 4u);

    // Three remaining bytes show that the literal's closing zero is not counted, so a four-byte
    // read falls one short.
    ByteCursor three(as_bytes("\x01\x02\x03"));
    EXPECT_FALSE(read_u32_le(three).ok());
    EXPECT_EQ(three.remaining(), 3u);
    EXPECT_EQ(three.position, 0u);

    // The last byte ends up highest, and 0x88 has its top bit set, so a sign slip while combining
    // bytes would change the result.
    ByteCursor eight(as_bytes("\x01\x02\x03\x04\x05\x06\x07\x88"));
    EXPECT_EQ(*read_u64_le(eight), 0x8807060504030201u);
    EXPECT_EQ(eight.remaining(), 0u);
}

TEST(ByteReaders, ReadFailuresRenderInFourForms) {
    ReadFailure incomplete{ReadFailure::Kind::Incomplete, {}, {}};
    EXPECT_EQ(render(incomplete), "Parsing requires more data");
    incomplete.needed = 12;
    EXPECT_EQ(render(incomplete), "Parsing requires 12 more data");
    EXPECT_EQ(render(recoverable_failure()), "Parsing Error: (no context)");
    EXPECT_EQ(render(fatal_failure()), "Parsing Failure: (no context)");
    ReadFailure labelled = fatal_failure();
    labelled.context = {{"header", "magic"}, "wrong bytes"};
    EXPECT_EQ(render(labelled), "Parsing Failure: header > magic (cause: wrong bytes)");
}

// A 16-byte packed-string field at `at` in a buffer: length, 4 unread bytes, relative position.
std::string field(std::uint32_t length, std::uint64_t relative) {
    std::string out(16, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(length >> (8 * i));
    for (int i = 0; i < 8; ++i)
        out[8 + i] = static_cast<char>(relative >> (8 * i));
    return out;
}

TEST(ByteReaders, PackedStringsFollowTheirFieldsPointer) {
    struct Case {
        std::string data;
        std::uint64_t offset;
        std::string expected;
    };
    // A text starts at field offset plus relative position: in the fourth case 3 + 16 = 19, where
    // "hi" begins. A byte that is not UTF-8 becomes U+FFFD, three bytes long, so the result can
    // outgrow the stored length.
    const std::vector<Case> cases = {
        // A zero length never looks at the position.
        {field(0, 0xFFFF'FFFF'FFFF'0000), 0, ""},
        {field(4, 16) + "abc\0"s, 0, "abc"},
        // Only one trailing zero byte is dropped.
        {field(4, 16) + "ab\0\0"s, 0, "ab\0"s},
        // The position counts from the field, which need not start the buffer.
        {"xyz" + field(2, 16) + "hi", 3, "hi"},
        {field(3, 16) + "a\xFFz", 0, "a\xEF\xBF\xBDz"},
    };
    for (const auto& c : cases) {
        auto text = read_packed_string(as_bytes(c.data), c.offset);
        ASSERT_TRUE(text.ok()) << display(text.error());
        EXPECT_EQ(*text, c.expected);
    }
}

TEST(ByteReaders, PackedStringsFailOnShortFieldsAndTextsPastTheEnd) {
    // Field 15 bytes before the end: Malformed at the field's offset.
    const std::string data = std::string(20, 'x') + field(1, 0).substr(0, 15);
    // The buffer holds 20 + 15 = 35 bytes, and a field at 20 needs 16.
    auto short_field = read_packed_string(as_bytes(data), 20);
    ASSERT_FALSE(short_field.ok());
    EXPECT_EQ(display(short_field.error()),
              "byte reader parse error at 0x14: Parsing Error: (no context)");
    EXPECT_FALSE(read_packed_string(as_bytes(data), 1000).ok());

    // The buffer is 16 + 3 = 19 bytes, or 0x13; the text would run from 0x10 to 0x10 + 8 = 0x18.
    auto past_end = read_packed_string(as_bytes(field(8, 16) + "abc"), 0);
    ASSERT_FALSE(past_end.ok());
    EXPECT_EQ(display(past_end.error()),
              "packed string at 0x10 extends beyond file (need 0x18, have 0x13)");

    // A position that overflows 64 bits lies beyond the end as well.
    auto overflow = read_packed_string(as_bytes(field(4, 0xFFFF'FFFF'FFFF'FFF0) + "abcd"), 0);
    ASSERT_FALSE(overflow.ok());
    EXPECT_TRUE(
        std::holds_alternative<ParseError::PackedStringOutOfBounds>(overflow.error().value));
}

TEST(ByteReaders, NullTerminatedNamesStopAtZeroOrTheEndAndMustBeUtf8) {
    EXPECT_EQ(*read_null_terminated(as_bytes("ab\0cd"s), 0), "ab");
    EXPECT_EQ(*read_null_terminated(as_bytes("ab\0cd"s), 3), "cd");
    // An offset equal to the length is accepted and gives an empty name.
    EXPECT_EQ(*read_null_terminated(as_bytes("ab"), 2), "");
    // 0xC3 opens a two-byte character, but '(' cannot continue it.
    auto bad = read_null_terminated(as_bytes("a\xC3("), 0);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "invalid UTF-8 in null-terminated string");
}

TEST(ByteReaders, Utf8DecodingReplacesEachMaximalInvalidSubsequence) {
    const std::string fffd = "\xEF\xBF\xBD";
    // A sequence is given up at the first byte that cannot continue it. 0xED allows no 0xA0 after
    // it, so the surrogate becomes three marks; 0xF0 0x9F 0x98 is a good start merely cut off, so
    // it becomes one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\xC0\x80", fffd + fffd},                        // overlong: two lone bytes
        {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
        {"\xF0\x9F\x98", fffd},                           // cut 4-byte character: one subsequence
        {"a\xE2\x82z", "a" + fffd + "z"},                 // cut 3-byte character mid-text
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
        {"\xFF", fffd},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(utf8_lossy(bytes), text);
        // A replacement changes the text in these cases, so unchanged output and validity must go
        // together.
        EXPECT_EQ(is_valid_utf8(bytes), bytes == text);
    }
}

}  // namespace
}  // namespace hullkit
