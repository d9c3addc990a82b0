/*
 * Checks how error lines are formed, how they are appended to crash.log in the settings folder,
 * and how a log that has grown too long is cut. The logging tests run in a temporary settings
 * folder, most trimming tests on generated files. A line that cannot be written is dropped without
 * notice, whereas trimming returns a text that is empty unless something went wrong.
 */
#include "core/crash_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/env_guard.hpp"

namespace tidebell {
namespace {

using testing::read_file;
using testing::TempSettings;

struct LineCase {
    std::string context;
    std::string message;
    std::string expected;
};

TEST(LogLine, FieldsAndBlanks) {
    // A blank context becomes "unknown", and a blank message drops its separator as well. The
    // message is trimmed at both ends but the context keeps its padding. A line feed inside a
    // message stays, so one entry can span several lines.
    const std::vector<LineCase> cases = {
        {"startup", "Tidebell Agent 1.8.26 starting",
         "T | startup | Tidebell Agent 1.8.26 starting"},
        {"", "boom", "T | unknown | boom"},
        {"   ", "boom", "T | unknown | boom"},
        {"replays", "", "T | replays"},
        {"replays", " \n\t ", "T | replays"},
        {"  ctx ", "  padded message\n", "T |   ctx  | padded message"},
        {"api", "first\nsecond", "T | api | first\nsecond"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_log_line("T", c.context, c.message), c.expected)
            << "context '" << c.context << "' message '" << c.message << "'";
    }
}

TEST(LogError, AppendsOneLinePerCallWithLocalTime) {
    TempSettings settings;
    log_error("startup", "Tidebell Agent 1.8.26 starting");
    log_error("api", "second");
    std::string text = read_file(settings.file("crash.log"));
    auto first_end = text.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    std::string first = text.substr(0, first_end);
    // "YYYY-MM-DD HH:MM:SS | startup | ..."
    ASSERT_GE(first.size(), 19u);
    EXPECT_EQ(first[4], '-');
    EXPECT_EQ(first[10], ' ');
    EXPECT_EQ(first[13], ':');
    EXPECT_EQ(first.substr(19), " | startup | Tidebell Agent 1.8.26 starting");
    // Skips the line feed and the 19 characters of the second timestamp.
    EXPECT_EQ(text.substr(first_end + 1 + 19), " | api | second\n");
}

TEST(LogError, UiDefaultsForBlankArguments) {
    TempSettings settings;
    log_ui_error("", "");
    // The message comes first here and the context second, the reverse of log_error.
    log_ui_error("upload failed", "replay_upload");
    std::string text = read_file(settings.file("crash.log"));
    EXPECT_NE(text.find(" | js | client error\n"), std::string::npos);
    EXPECT_NE(text.find(" | replay_upload | upload failed\n"), std::string::npos);
}

TEST(LogError, UnwritableSettingsFolderDropsTheLineQuietly) {
    TempSettings settings;
    // APPDATA names a regular file, so the settings folder can never be created (this holds
    // for root too, unlike a read-only folder).
    testing::TempDir dir;
    auto blocker = dir.write("not-a-folder", "x");
    settings.env().set("APPDATA", blocker.string());
    log_error("a", "lost");
    EXPECT_EQ(read_file(blocker), "x");
    EXPECT_FALSE(std::filesystem::exists(blocker / "TidebellMonitor"));
}

// Returns exactly `total_bytes` bytes. The loop may overshoot and the resize then cuts the last
// line short, so the text need not end in a line feed. The running number makes the lines differ,
// so a kept tail can be matched to its place.
std::string numbered_lines(std::size_t total_bytes) {
    std::string text;
    int n = 0;
    while (text.size() < total_bytes) {
        text += "2025-03-01 14:05:09 | api | line " + std::to_string(n++) + "\n";
    }
    text.resize(total_bytes);
    return text;
}

// The limit is inclusive: a file of exactly kLogTrimLimit bytes stays as it is, and one byte more
// is enough to trim it.
TEST(TrimLog, LeavesFilesAtTheLimitAlone) {
    testing::TempDir dir;
    std::string text = numbered_lines(kLogTrimLimit);
    auto path = dir.write("crash.log", text);
    EXPECT_EQ(trim_log_file(path, kLogTrimLimit), "");
    EXPECT_EQ(read_file(path), text);
}

TEST(TrimLog, CutsToMarkerAndWholeLinesOfTheTail) {
    testing::TempDir dir;
    std::string text = numbered_lines(kLogTrimLimit + 1);
    auto path = dir.write("crash.log", text);
    EXPECT_EQ(trim_log_file(path, kLogTrimLimit), "");
    std::string trimmed = read_file(path);
    std::string marker = std::string(kTrimmedMarker) + "\n";
    ASSERT_EQ(trimmed.rfind(marker, 0), 0u);
    std::string tail = trimmed.substr(marker.size());
    // At most half the limit is kept, which leaves room for new lines before the next trim.
    EXPECT_LE(tail.size(), kLogTrimLimit / 2);
    // The tail is the end of the original and starts right after a line feed.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text[text.size() - tail.size() - 1], '\n');
}

TEST(TrimLog, TailWithoutLineFeedLeavesOnlyTheMarker) {
    testing::TempDir dir;
    // The last kLogTrimLimit bytes hold no line feed, so the kept half has no place where a whole
    // line starts and is dropped entirely.
    std::string text = numbered_lines(1000) + std::string(kLogTrimLimit, 'x');
    auto path = dir.write("wg_auth.log", text);
    EXPECT_EQ(trim_log_file(path, kLogTrimLimit), "");
    EXPECT_EQ(read_file(path), std::string(kTrimmedMarker) + "\n");
}

TEST(TrimLog, MissingFileIsNotCreatedAndInvalidUtf8IsKept) {
    TempSettings settings;
    EXPECT_NE(trim_crash_log(), "");
    EXPECT_FALSE(std::filesystem::exists(settings.file("crash.log")));

    testing::TempDir dir;
    // The bytes 0xff and 0xfe never occur in valid UTF-8. The file is over the limit, but trimming
    // reports an error and leaves every byte in place.
    std::string text = numbered_lines(kLogTrimLimit + 10) + "\xff\xfe";
    auto path = dir.write("crash.log", text);
    EXPECT_NE(trim_log_file(path, kLogTrimLimit), "");
    EXPECT_EQ(read_file(path), text);
}

}  // namespace
}  // namespace tidebell
