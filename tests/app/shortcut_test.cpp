/*
 * Checks ensure_desktop_shortcut() against a fake platform that supplies an executable path, a
 * desktop folder and a menu folder. Results are read back from the list of launcher paths the fake
 * recorded, not from launcher files, since the fake records a write without creating anything. Two
 * things hold a launcher back: a marker in the settings folder, which ends later attempts, and an
 * entry already present at the launcher's own path.
 */
#include "app/shortcut.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;

struct ShortcutTest : testing::SettingsFolderTest {
    testing::TempDir home;
    void SetUp() override {
        fake.paths.executable = "/opt/tidebell/tidebell_agent";
        fake.shell.desktop = home.path() / "Desktop";
        fake.shell.applications = home.path() / ".local/share/applications";
        // Only the desktop folder is created. The menu folder is left missing so that a test can
        // see it being made.
        fs::create_directories(*fake.shell.desktop);
    }
    fs::path marker() const { return settings.file(".desktop_shortcut"); }
    fs::path menu_link() const { return *fake.shell.applications / "tidebell-agent.desktop"; }
    fs::path desktop_link() const { return *fake.shell.desktop / "Tidebell Agent.desktop"; }
};

TEST_F(ShortcutTest, MenuAndDesktopLaunchersAreMadeOnceAndRememberedByTheMarker) {
    ensure_desktop_shortcut();
    EXPECT_EQ(fake.shell.shortcuts_written, (std::vector<fs::path>{menu_link(), desktop_link()}));
    EXPECT_TRUE(fs::is_directory(*fake.shell.applications));  // made on a fresh home
    EXPECT_TRUE(fs::exists(marker()));
    EXPECT_EQ(fs::file_size(marker()), 0u);

    ensure_desktop_shortcut();  // the marker holds, though the fake wrote no file
    EXPECT_EQ(fake.shell.shortcuts_written.size(), 2u);
}

TEST_F(ShortcutTest, WithoutADesktopFolderTheMenuLauncherIsStillMade) {
    // The desktop path stays set in the fake while its folder is gone, which is a different case
    // from having no path at all. fs::remove() deletes a directory only when it is empty, as this
    // one is.
    fs::remove(*fake.shell.desktop);
    ensure_desktop_shortcut();
    EXPECT_EQ(fake.shell.shortcuts_written, std::vector<fs::path>{menu_link()});
    EXPECT_FALSE(fs::exists(*fake.shell.desktop));  // never created
    EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(ShortcutTest, NoMarkerUntilALauncherWasWritten) {
    struct Case {
        const char* what;
        bool no_places;
        const char* failure;
    };
    for (const Case& c : {Case{"no menu folder and no desktop", true, ""},
                          Case{"every write fails", false, "read-only"}}) {
        fs::remove(marker());
        if (c.no_places) {
            fake.shell.applications.reset();
            fake.shell.desktop.reset();
        }
        fake.shell.fail_with = c.failure;
        ensure_desktop_shortcut();
        EXPECT_FALSE(fs::exists(marker())) << c.what;
    }
    // Once a place can be written, the next start makes the launcher and the marker.
    fake.shell.fail_with.clear();
    // The desktop is still unset after the loop, so the menu launcher is the one path expected.
    fake.shell.applications = home.path() / "apps";
    ensure_desktop_shortcut();
    EXPECT_EQ(fake.shell.shortcuts_written,
              std::vector<fs::path>{home.path() / "apps" / "tidebell-agent.desktop"});
    EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(ShortcutTest, AnExistingLauncherIsNeverReplaced) {
    home.write(".local/share/applications/tidebell-agent.desktop", "user's own launcher");
    // fs::exists() follows links and reports false for a dangling one, so the launcher check has
    // to look at the link itself to notice this entry.
    fs::create_symlink("/nowhere", desktop_link());  // a dangling link is the user's too
    ensure_desktop_shortcut();
    EXPECT_TRUE(fake.shell.shortcuts_written.empty());
}

TEST_F(ShortcutTest, MarkerPresentMeansNoAttempt) {
    fs::create_directories(settings.dir());
    // This marker holds a newline while the one made by the code is empty: its presence counts,
    // not its content. The folder is made first because std::ofstream creates no parent folders.
    std::ofstream(marker()).put('\n');
    ensure_desktop_shortcut();
    EXPECT_TRUE(fake.shell.shortcuts_written.empty());
}

}  // namespace
}  // namespace tidebell
