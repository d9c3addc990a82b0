/*
 * Checks a file read with a size cap and the choice of a free name beside a file, both against
 * real entries in a temporary directory. The first test runs a table of good and bad paths with a
 * cap of 16 bytes, and the second occupies names and asks again.
 */
#include "core/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/env_guard.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(ReadFileCapped, StatesByWhatIsAtThePath) {
    TempDir dir;
    // Sixteen bytes equal the cap and are read, while seventeen are refused, so the pair pins the
    // limit as inclusive.
    const fs::path at_cap = dir.write("at_cap", std::string(16, 'a'));
    const fs::path over = dir.write("over", std::string(17, 'a'));
    const fs::path empty = dir.write("empty", "");
    fs::create_directories(dir.path() / "folder");
    fs::create_symlink("loop", dir.path() / "loop");  // a link to itself cannot be opened
    ::mkfifo((dir.path() / "pipe").c_str(), 0600);    // no writer: must not block

    struct Case {
        fs::path path;
        FileReadState state;
        std::size_t bytes;
    };
    const Case cases[] = {
        {dir.path() / "missing", FileReadState::Missing, 0},
        {at_cap / "below_a_file", FileReadState::Missing, 0},
        {dir.path() / "folder", FileReadState::Unreadable, 0},
        {dir.path() / "loop", FileReadState::Unreadable, 0},
        {dir.path() / "pipe", FileReadState::Unreadable, 0},
        {empty, FileReadState::Read, 0},
        {at_cap, FileReadState::Read, 16},
        {over, FileReadState::TooLarge, 0},
    };
    for (const auto& c : cases) {
        FileRead read = read_file_capped(c.path, 16);
        EXPECT_EQ(read.state, c.state) << c.path;
        EXPECT_EQ(read.bytes.size(), c.bytes) << c.path;
        EXPECT_EQ(read.ok(), c.state == FileReadState::Read) << c.path;
        // A missing file is an ordinary outcome without a problem text, whereas Unreadable and
        // TooLarge must explain themselves.
        EXPECT_EQ(read.problem.empty(),
                  c.state == FileReadState::Read || c.state == FileReadState::Missing)
            << c.path << ": " << read.problem;
    }
    EXPECT_EQ(read_file_capped(over, 16).problem, "it is larger than 16 bytes");
    EXPECT_EQ(read_file_capped(dir.path() / "folder", 16).problem, "it is a folder");
}

TEST(FreeAsideName, TakesTheFirstFreeNumber) {
    TempDir dir;
    const fs::path target = dir.path() / "records.json";
    EXPECT_EQ(free_aside_name(target), dir.path() / "records.json.bad");
    // The first name has no number. With it and ".bad.1" taken, the next is ".bad.2".
    dir.write("records.json.bad", "x");
    dir.write("records.json.bad.1", "x");
    EXPECT_EQ(free_aside_name(target), dir.path() / "records.json.bad.2");
}

}  // namespace
}  // namespace tidebell
