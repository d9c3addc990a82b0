// The roster file's watch on a real folder: which changes of which file wake it, that a file
// being written wakes it once it is closed, that changes between waits are kept, and that a
// removed folder ends the watch. Every event is queued before the wait, so no wait blocks.
#include "platform/linux/inotify_watch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/env_guard.hpp"

namespace tidebell::platform::linux_impl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tidebell::testing::TempDir;

constexpr const char* kRoster = "tempArenaInfo.json";

TEST(InotifyWatch, WakesForTheFileOnlyAndEndsWithItsFolder) {
    TempDir dir;
    const fs::path folder = dir.path() / "replays";
    InotifyFileWatcher watcher;
    EXPECT_EQ(watcher.watch(folder, kRoster), nullptr);  // no folder yet: the caller polls
    fs::create_directories(folder);
    std::unique_ptr<FileWatch> watch = watcher.watch(folder, kRoster);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->wait(0ms), FileWake::TimedOut);

    // Other files of the folder never wake it: a replay written, a roster in another folder.
    dir.write("replays/20261227_battle.wowsreplay", "replay");
    dir.write("elsewhere/tempArenaInfo.json", "{}");
    EXPECT_EQ(watch->wait(0ms), FileWake::TimedOut);

    const fs::path roster = folder / kRoster;
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"created and written", [&] { dir.write("replays/tempArenaInfo.json", "{}"); }},
        {"written again", [&] { dir.write("replays/tempArenaInfo.json", "{\"a\": 1}"); }},
        {"renamed away", [&] { fs::rename(roster, folder / "old.json"); }},
        {"renamed into the folder", [&] { fs::rename(folder / "old.json", roster); }},
        {"removed", [&] { fs::remove(roster); }},
    };
    for (const auto& c : changes) {
        c.change();
        EXPECT_EQ(watch->wait(0ms), FileWake::Changed) << c.name;
        EXPECT_EQ(watch->wait(0ms), FileWake::TimedOut) << c.name;  // each change wakes once
    }

    fs::remove_all(folder);
    EXPECT_EQ(watch->wait(0ms), FileWake::Lost);
    EXPECT_EQ(watch->wait(0ms), FileWake::Lost);
}

TEST(InotifyWatch, FileBeingWrittenWakesOnceWhole) {
    TempDir dir;
    const fs::path roster = dir.write("tempArenaInfo.json", "{}");
    InotifyFileWatcher watcher;
    std::unique_ptr<FileWatch> watch = watcher.watch(dir.path(), kRoster);
    ASSERT_NE(watch, nullptr);

    const int fd = ::open(roster.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "{\"vehicles\"", 11), 11);
    EXPECT_EQ(watch->wait(0ms), FileWake::TimedOut);  // half written: nothing to read yet
    ASSERT_EQ(::write(fd, ": []}", 5), 5);
    ::close(fd);
    EXPECT_EQ(watch->wait(0ms), FileWake::Changed);
}

}  // namespace
}  // namespace tidebell::platform::linux_impl
