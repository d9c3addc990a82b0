#include "app/shortcut.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;

struct ShortcutTest : testing::SettingsFolderTest {
    testing::TempDir desktop;
    void SetUp() override {
        fake.paths.executable = "/opt/tidebell/tidebell_agent";
        fake.shell.desktop = desktop.path();
    }
    fs::path marker() const { return settings.file(".desktop_shortcut"); }
};

TEST_F(ShortcutTest, MadeOnceAndRememberedByTheMarker) {
    ensure_desktop_shortcut();
    ASSERT_EQ(fake.shell.shortcuts_written.size(), 1u);
    EXPECT_EQ(fake.shell.shortcuts_written[0], desktop.path() / "Tidebell Agent.desktop");
    EXPECT_TRUE(fs::exists(marker()));
    EXPECT_EQ(fs::file_size(marker()), 0u);

    ensure_desktop_shortcut();  // the marker holds, though the fake wrote no file
    EXPECT_EQ(fake.shell.shortcuts_written.size(), 1u);
}

TEST_F(ShortcutTest, MarkerIsWrittenEvenWhenNoLauncherCanBeMade) {
    fake.shell.desktop = desktop.path() / "missing";
    ensure_desktop_shortcut();
    EXPECT_TRUE(fake.shell.shortcuts_written.empty());
    EXPECT_TRUE(fs::exists(marker()));

    fs::remove(marker());
    fake.shell.desktop = desktop.path();
    fake.shell.fail_with = "read-only";
    ensure_desktop_shortcut();  // the failure is swallowed and not tried again
    EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(ShortcutTest, AnExistingLauncherIsNeverReplaced) {
    desktop.write("Tidebell Agent.desktop", "user's own launcher");
    ensure_desktop_shortcut();
    EXPECT_TRUE(fake.shell.shortcuts_written.empty());

    fs::remove(marker());
    fs::remove(desktop.path() / "Tidebell Agent.desktop");
    fs::create_symlink("/nowhere", desktop.path() / "Tidebell Agent.desktop");
    ensure_desktop_shortcut();  // a dangling link is the user's too
    EXPECT_TRUE(fake.shell.shortcuts_written.empty());
}

TEST_F(ShortcutTest, MarkerPresentMeansNoAttempt) {
    fs::create_directories(settings.dir());
    std::ofstream(marker()).put('\n');
    ensure_desktop_shortcut();
    EXPECT_TRUE(fake.shell.shortcuts_written.empty());
}

}  // namespace
}  // namespace tidebell
