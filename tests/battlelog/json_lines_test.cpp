#include "battlelog/json_lines.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/env_guard.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::TempDir;

TEST(JsonLines, AnOversizedFileIsReadFromItsNewestWholeLine) {
    TempDir dir;
    // Lines of 11 bytes each ({"n":1234} and a line feed).
    std::string text;
    for (int n = 1000; n < 1010; ++n)
        text += R"({"n":)" + std::to_string(n) + "}\n";
    auto path = dir.write("log.jsonl", text);

    JsonLinesRead whole = read_json_lines(path, text.size());
    EXPECT_TRUE(whole.whole_file);
    EXPECT_EQ(whole.values.size(), 10u);

    // 35 bytes: the cut falls inside the seventh line (bytes 66 to 76), which is dropped.
    JsonLinesRead tail = read_json_lines(path, 35);
    EXPECT_TRUE(tail.readable);
    EXPECT_FALSE(tail.whole_file);
    ASSERT_EQ(tail.values.size(), 3u);
    EXPECT_EQ(tail.values[0]["n"], 1007);

    // 33 bytes: the cut falls exactly on the eighth line's start, which is kept.
    JsonLinesRead aligned = read_json_lines(path, 33);
    ASSERT_EQ(aligned.values.size(), 3u);
    EXPECT_EQ(aligned.values[0]["n"], 1007);
}

TEST(JsonLines, MissingFilesAndFoldersAreNotReadable) {
    TempDir dir;
    EXPECT_FALSE(read_json_lines(dir.path() / "missing.jsonl").readable);
    EXPECT_FALSE(read_json_lines(dir.path()).readable);
}

TEST(JsonLines, LinesAreWrittenCompactWithInvalidTextRepaired) {
    TempDir dir;
    auto path = dir.path() / "log.jsonl";
    json value = {{"b", 1.5}, {"a", std::string("bad \xff byte")}};
    EXPECT_EQ(append_json_line(path, value), "");
    EXPECT_EQ(append_json_line(path, json::array()), "");
    EXPECT_EQ(testing::read_file(path), "{\"a\":\"bad \xEF\xBF\xBD byte\",\"b\":1.5}\n[]\n");
    EXPECT_NE(append_json_line(dir.path() / "no" / "folder.jsonl", value), "");
}

}  // namespace
}  // namespace tidebell
