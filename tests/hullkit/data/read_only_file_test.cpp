#include "data/wrappers/read_only_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/env_guard.hpp"

namespace hullkit {
namespace {

// The buffer is as large as the file, whatever the limit: the catalogue reader asks for up to
// 256 MiB and used to hold that much (zero-filled) for a file of a few kilobytes.
TEST(ReadOnlyFileRead, TheBufferFollowsTheFileNotTheLimit) {
    tidebell::testing::TempDir dir;
    const std::string text(200'000, 'x');
    const auto path = dir.write("catalogue.mo", text);
    auto file = ReadOnlyFile::open(path);
    ASSERT_TRUE(file.ok());
    auto bytes = file->read_up_to(std::size_t{1} << 40);  // a limit no machine could allocate
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->size(), text.size());
    EXPECT_LE(bytes->capacity(), text.size() + 1);

    auto again = ReadOnlyFile::open(path);
    auto cut = again->read_up_to(1000);
    ASSERT_TRUE(cut.ok());
    EXPECT_EQ(std::string(cut->begin(), cut->end()), text.substr(0, 1000));
}

TEST(ReadOnlyFileRead, AFileWithoutASizeIsReadUpToTheLimit) {
    auto file = ReadOnlyFile::open("/dev/zero");
    ASSERT_TRUE(file.ok());
    auto bytes = file->read_up_to(300'000);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->size(), 300'000u);
}

}  // namespace
}  // namespace hullkit
