// Canonical folder paths.
#include "paths.hpp"

#include <gtest/gtest.h>

#include "support/env_guard.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;

TEST(CanonicalPath, ResolvesLinksAndDotsOfExistingFolders) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "real" / "sub");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    // The expected path is resolved too, since the temporary folder may itself lie behind a link.
    fs::path expected = fs::canonical(dir.path() / "real" / "sub");
    EXPECT_EQ(canonical_path(dir.path() / "link" / "sub"), expected);
    EXPECT_EQ(canonical_path(dir.path() / "link" / "." / "sub" / ".." / "sub"), expected);
}

TEST(CanonicalPath, UnresolvablePathIsAnsweredUnchanged) {
    testing::TempDir dir;
    // None of these resolves: the first passes through a folder that does not exist, even though
    // .. leads back out, the second is missing, and the third is empty.
    for (const fs::path& path :
         {dir.path() / "missing" / "..", fs::path("relative/missing"), fs::path()}) {
        EXPECT_EQ(canonical_path(path), path) << path;
    }
}

}  // namespace
}  // namespace tidebell
