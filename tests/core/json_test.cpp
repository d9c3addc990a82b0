/*
 * Checks the guarded JSON parse and the three ways of writing JSON back as text. The parse tests
 * cover the depth limit, the reported failure kind and the position of a syntax error. The writing
 * tests compare whole strings, so a change in spacing, key order or escaping shows up.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tidebell {
namespace {

// The nesting depth equals levels: nested(2) is "[[]]".
std::string nested(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']');
}

TEST(GuardedParse, NestingUpToTheLimitParsesAndOneMoreIsRefused) {
    EXPECT_TRUE(parse_json_guarded(nested(kMaxJsonDepth)));
    JsonParse too_deep = parse_json_guarded(nested(kMaxJsonDepth + 1));
    EXPECT_FALSE(too_deep);
    EXPECT_EQ(too_deep.failure, JsonParseFailure::TooDeep);

    EXPECT_TRUE(parse_json_guarded(nested(kMaxSettingsJsonDepth), kMaxSettingsJsonDepth));
    EXPECT_FALSE(parse_json_guarded(nested(kMaxSettingsJsonDepth + 1), kMaxSettingsJsonDepth));
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(parse_json_guarded("[\"" + nested(600) + "\"]"));
}

TEST(GuardedParse, SyntaxErrorsSayWhereWithoutTheLibraryTag) {
    JsonParse broken = parse_json_guarded(R"({"a": 1,})");
    EXPECT_FALSE(broken);
    EXPECT_EQ(broken.failure, JsonParseFailure::Syntax);
    // The position counts from 1: the ninth character is the closing brace, where a key should
    // follow the comma.
    EXPECT_EQ(broken.byte, 9u);
    EXPECT_EQ(broken.message.find("[json.exception"), std::string::npos) << broken.message;
    EXPECT_NE(broken.message.find("syntax error"), std::string::npos) << broken.message;
    EXPECT_EQ(parse_json_guarded("").failure, JsonParseFailure::Syntax);
    // A second value after a complete one is an error, not ignored.
    EXPECT_EQ(parse_json_guarded("{} {}").failure, JsonParseFailure::Syntax);
}

TEST(JsonDumps, InvalidTextBecomesReplacementCharacters) {
    // The byte FF cannot occur in UTF-8. It is written as U+FFFD instead of making the dump throw.
    nlohmann::json value = {{"b", "x\xff"}, {"a", 1.0}};
    EXPECT_EQ(compact_json(value), "{\"a\":1.0,\"b\":\"x\xEF\xBF\xBD\"}");
    EXPECT_EQ(indented_json(nlohmann::json{{"a", 1}}), "{\n  \"a\": 1\n}");
}

TEST(CanonicalJsonText, KeysInByteOrderWithSpacedSeparators) {
    using nlohmann::json;
    // Capital B (0x42) sorts before small a (0x61), so the order is by byte and not alphabetical.
    EXPECT_EQ(canonical_json_text(json::parse(R"({"b": 1, "B": 2, "a": 3})")),
              R"({"B": 2, "a": 3, "b": 1})");
    EXPECT_EQ(canonical_json_text(json::parse(R"({"b": 1, "a": [true, "x"]})")),
              R"({"a": [true, "x"], "b": 1})");
    EXPECT_EQ(canonical_json_text(json::parse(R"([{"z": null, "y": {"q": 1.5}}, [], {}])")),
              R"([{"y": {"q": 1.5}, "z": null}, [], {}])");
    // Texts are quoted and escaped as JSON, keys included.
    EXPECT_EQ(canonical_json_text(json{{"k\"ey", "a\nb"}}), R"({"k\"ey": "a\nb"})");
    EXPECT_EQ(canonical_json_text(json(7)), "7");
}

}  // namespace
}  // namespace tidebell
