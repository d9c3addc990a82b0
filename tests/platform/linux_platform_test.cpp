/*
 * Runs the Linux platform code against made-up surroundings: temporary folders stand in for /proc,
 * a Wine prefix, the home folder and PATH, and environment variables steer the rest. The process
 * tests write entries, take a snapshot or describe one process, and check its name and path. The
 * shell tests write desktop files and read them back. Failure shows as an empty optional or a
 * non-empty error string, so an empty string from a write means success. Two checks depend on the
 * machine: the real /proc and the fonts installed under /usr/share/fonts.
 */
#include "platform/linux/linux_platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "support/env_guard.hpp"

namespace tidebell::platform::linux_impl {
namespace {

namespace fs = std::filesystem;
using tidebell::testing::EnvGuard;
using tidebell::testing::read_file;
using tidebell::testing::TempDir;
using tidebell::testing::TempSettings;

// The executable link does not exist, so the name has to come from the first argument. A backslash
// is no separator for std::filesystem on Linux, where the whole Windows path would count as one
// file name; the last part must be split off by other means.
TEST(Processes, WineProgramIsNamedByItsWindowsExecutable) {
    TempDir dir;
    auto info = describe_process(
        4242, dir.path() / "missing-exe",
        {"Z:\\games\\World_of_Warships\\bin\\8801234\\bin64\\WorldOfWarships64.exe", "-x"});
    EXPECT_EQ(info.pid, 4242u);
    EXPECT_EQ(info.exe_name, "WorldOfWarships64.exe");
    EXPECT_EQ(info.arguments.size(), 2u);
}

// One entry of a fake /proc: its command line, its executable link and its environment, each
// left out when not given.
void fake_process(const TempDir& proc, const std::string& pid, const std::string& cmdline,
                  const char* exe, const char* environment) {
    proc.write(pid + "/cmdline", cmdline);
    if (exe) fs::create_symlink(exe, proc.path() / pid / "exe");
    if (environment) proc.write(pid + "/environ", environment);
}

// The entry named self has a command line too, but its name is not a number, so two of the three
// folders are counted.
TEST(Processes, SnapshotReadsNumericEntriesOnly) {
    TempDir proc;
    // The explicit lengths keep the NUL bytes that separate arguments; a plain C string would stop
    // at the first. Here 15 characters, one NUL and 33 characters make 49, which leaves the last
    // argument without a closing NUL. The bash entry's 14 is 13 characters plus its NUL, so both
    // endings are read.
    fake_process(proc, "123",
                 std::string("/usr/bin/wine64\0C:\\Games\\WoWS\\WorldOfWarships.exe\0", 49),
                 "/usr/bin/wine64", "");
    fake_process(proc, "456", std::string("/usr/bin/bash\0", 14), "/usr/bin/bash", "");
    proc.write("self/cmdline", "ignored");
    ProcFsProcessList list(proc.path());
    auto processes = list.snapshot();
    ASSERT_EQ(processes.size(), 2u);
    // A folder is listed in no fixed order, so the processes are looked up by pid, not by
    // position.
    std::map<std::uint32_t, ProcessInfo> by_pid;
    for (auto& p : processes)
        by_pid[p.pid] = p;
    // The loader wine64 gives way to the Windows program in its arguments, while bash keeps the
    // name of its own executable.
    EXPECT_EQ(by_pid[123].exe_name, "WorldOfWarships.exe");
    EXPECT_EQ(by_pid[456].exe_name, "bash");
    EXPECT_EQ(by_pid[456].image_path, fs::path("/usr/bin/bash"));
}

TEST(Processes, ProcessesThatCannotBeOpenedOrBelongToAnotherUserAreSkipped) {
    const std::string game_cmdline = "C:\\Games\\WoWS\\WorldOfWarships64.exe";
    struct Case {
        const char* name;
        const char* exe;
        const char* environment;
        bool own_user;
        bool listed;
    };
    // A null pointer leaves the file or link out, which stands for one that cannot be read. Each
    // rejected case breaks a single condition, so dropping one check in the snapshot fails exactly
    // one row.
    const Case cases[] = {
        {"readable and the user's own", "/usr/bin/wine64", "HOME=/home/ada", true, true},
        {"executable link unreadable", nullptr, "HOME=/home/ada", true, false},
        {"environment unreadable", "/usr/bin/wine64", nullptr, true, false},
        {"another user's", "/usr/bin/wine64", "HOME=/home/eve", false, false},
    };
    for (const auto& c : cases) {
        TempDir proc;
        fake_process(proc, "77", game_cmdline, c.exe, c.environment);
        // The entries of a fake /proc belong to whoever runs the test.
        ProcFsProcessList list(proc.path(), c.own_user ? ::geteuid() : ::geteuid() + 1);
        EXPECT_EQ(list.snapshot().size(), c.listed ? 1u : 0u) << c.name;
    }

    // In the real /proc this test's own process passes every check.
    auto own = ProcFsProcessList().snapshot();
    EXPECT_TRUE(std::any_of(own.begin(), own.end(), [](const ProcessInfo& p) {
        return p.pid == static_cast<std::uint32_t>(::getpid());
    }));
}

// A non-empty string is the refusal. The last input has no scheme at all and would look like an
// option on a command line.
TEST(Shell, OpensOnlyWebAddresses) {
    XdgShell shell;
    EXPECT_NE(shell.open_url("file:///etc/passwd"), "");
    EXPECT_NE(shell.open_url("javascript:alert(1)"), "");
    EXPECT_NE(shell.open_url("--help"), "");
}

TEST(Shell, FolderDialogNeedsAPickerProgramOnThePath) {
    TempDir bin;
    EnvGuard env;
    // PATH holds nothing but the empty folder, so a picker installed on the machine cannot be
    // found.
    env.set("PATH", bin.path().string());
    XdgShell shell;
    EXPECT_FALSE(shell.folder_dialog_available());
    EXPECT_FALSE(shell.pick_folder("Replays").has_value());

    const fs::path zenity = bin.write("zenity", "#!/bin/sh\necho /tmp\n");
    // The script is written as plain data; the owner's execute permission makes it count as a
    // program. The same shell object now answers differently, so the search has to be made on each
    // call and not kept from the first. The picker itself is not run after this.
    fs::permissions(zenity, fs::perms::owner_all);
    EXPECT_TRUE(shell.folder_dialog_available());
}

TEST(Shell, AutostartEntryRoundTrip) {
    TempSettings settings;
    XdgShell shell;
    EXPECT_FALSE(shell.read_autostart().has_value());
    // The path has a space, so it must be quoted to stay one argument, while the option stays
    // outside the quotes. The whole command has to come back from the file character for
    // character.
    std::string command =
        quote_exec_argument("/opt/tidebell agent/tidebell_agent") + " --minimized";
    EXPECT_EQ(shell.write_autostart(command), "");
    EXPECT_EQ(shell.read_autostart(), command);
    EXPECT_EQ(shell.remove_autostart(), "");
    EXPECT_FALSE(shell.read_autostart().has_value());
}

TEST(Shell, DesktopFolderFromUserDirsAndShortcut) {
    TempSettings settings;
    auto home = settings.dir().parent_path();
    fs::create_directories(home / "xdg");
    // The first line must be skipped as a comment, and $HOME in the value must be replaced by the
    // home folder of the test.
    std::ofstream(home / "xdg" / "user-dirs.dirs")
        << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    XdgShell shell;
    EXPECT_EQ(shell.desktop_folder(), home / "Schreibtisch");

    // The test does not create this folder itself, yet writing the shortcut into it has to
    // succeed.
    fs::path link = home / "Schreibtisch" / "Tidebell Agent.desktop";
    EXPECT_EQ(shell.write_shortcut(link, "/opt/tidebell/tidebell_agent", "Battle companion"), "");
    std::string text = read_file(link);
    // The program path is quoted even without a space in it. The newline in the searched text
    // proves that nothing follows the closing quote.
    EXPECT_NE(text.find("Exec=\"/opt/tidebell/tidebell_agent\"\n"), std::string::npos);
    EXPECT_NE(text.find("Name=Tidebell Agent\n"), std::string::npos);
}

// One shell object is asked again after each change, so the variables must be read at the time of
// the call. With neither XDG_DATA_HOME nor HOME there is nothing to build a path from, and the
// answer is empty.
TEST(Shell, ApplicationsFolderFollowsXdgDataHome) {
    TempSettings settings;
    auto home = settings.dir().parent_path();
    XdgShell shell;
    EXPECT_EQ(shell.applications_folder(), home / ".local/share/applications");
    settings.env().set("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(shell.applications_folder(), fs::path("/srv/data/applications"));
    settings.env().set("XDG_DATA_HOME", "relative/data");  // not absolute: ignored, as XDG says
    EXPECT_EQ(shell.applications_folder(), home / ".local/share/applications");
    settings.env().unset("XDG_DATA_HOME");
    settings.env().unset("HOME");
    EXPECT_FALSE(shell.applications_folder().has_value());
}

TEST(Shell, ExecQuotingEscapesSpecialCharacters) {
    EXPECT_EQ(quote_exec_argument("/a b/c"), "\"/a b/c\"");
    // The input is the seven characters /x"$`\y. Four of them, the double quote, dollar sign,
    // backtick and backslash, each gain a backslash, and the surrounding quotes bring the result
    // to 13 characters.
    EXPECT_EQ(quote_exec_argument("/x\"$`\\y"), "\"/x\\\"\\$\\`\\\\y\"");
}

// A rejected name gives no path at all, not a path cleaned of its dots. The empty name is rejected
// too, since it would stand for the folder itself.
TEST(SystemPaths, FontNamesNeverLeaveTheFontsFolder) {
    LinuxSystemPaths paths;
    EXPECT_FALSE(paths.font_path("../../etc/passwd").has_value());
    EXPECT_FALSE(paths.font_path("..").has_value());
    EXPECT_FALSE(paths.font_path("").has_value());
    EXPECT_TRUE(paths.executable_path().has_value());
}

// The order of the roots is the order of preference. For a program in /opt/tidebell/bin the first
// root lies beside it and the second beside its parent folder, which suits both a flat and a bin
// layout.
TEST(SystemPaths, FacesAreFoundBesideTheProgramFirstThenInTheSystemFontFolders) {
    const auto roots = font_search_roots(fs::path("/opt/tidebell/bin/tidebell_agent"));
    ASSERT_GE(roots.size(), 3u);
    EXPECT_EQ(roots.front(), fs::path("/opt/tidebell/bin/assets/fonts"));
    EXPECT_EQ(roots[1], fs::path("/opt/tidebell/assets/fonts"));
    // A build outside the source tree still draws with the program's faces and CJK fallback.
    for (const char* face : {"Inter-Regular.otf", "Inter-SemiBold.otf", "DejaVuSansMono.ttf",
                             "DroidSansFallbackFull.ttf"}) {
        // The trailing slash demands a subfolder of /usr/share/fonts, so finding a face beside the
        // program does not satisfy this check. The faces must be installed on the machine that
        // runs the test.
        const bool found = std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
            return root.string().starts_with("/usr/share/fonts/") &&
                   fs::is_regular_file(root / face);
        });
        EXPECT_TRUE(found) << face;
    }
}

// Reading gives an empty optional and writing gives an error text, so a caller can tell that
// nothing was stored.
TEST(Registry, AnswersNothingOnLinux) {
    NoRegistry registry;
    EXPECT_FALSE(registry.read_string(Hive::CurrentUser, "Software\\Microsoft", "x").has_value());
    EXPECT_NE(registry.write_string(Hive::CurrentUser, "k", "v", "d"), "");
}

}  // namespace
}  // namespace tidebell::platform::linux_impl

namespace tidebell::platform::linux_impl {
namespace {

TEST(Processes, WindowsPathsMapIntoTheWinePrefix) {
    TempDir dir;
    fs::create_directories(dir.path() / "pfx" / "drive_c" / "Games");
    fs::create_directories(dir.path() / "pfx" / "dosdevices");
    // The link target is relative to dosdevices, so it leads to pfx/drive_c. The drive letter is
    // lower case here while the argument says C:, so the letter has to be lowered before the
    // look-up.
    fs::create_directory_symlink("../drive_c", dir.path() / "pfx" / "dosdevices" / "c:");
    std::vector<std::string> env = {"WINEPREFIX=" + (dir.path() / "pfx").string()};
    auto info = describe_process(7, dir.path() / "none",
                                 {"C:\\Games\\WoWS\\bin\\1\\bin64\\WorldOfWarships64.exe"}, env);
    // The expected path still goes through the c: link and is not resolved to drive_c. The paths
    // are compared as text, so the executable need not exist.
    EXPECT_EQ(info.image_path, dir.path() / "pfx" / "dosdevices" / "c:" /
                                   "Games/WoWS/bin/1/bin64/WorldOfWarships64.exe");
    // Proton gives the Linux path directly.
    auto proton = describe_process(8, dir.path() / "none",
                                   {"/steam/common/World of Warships/WorldOfWarships64.exe"}, {});
    EXPECT_EQ(proton.image_path, fs::path("/steam/common/World of Warships/WorldOfWarships64.exe"));
    // Without WINEPREFIX the prefix is .wine under HOME. Drive C: still maps to its drive_c folder
    // when no drive link exists, but D: has no such fallback and gives nothing.
    EXPECT_FALSE(map_wine_path("D:\\x.exe", {"HOME=/nonexistent"}).has_value());
    EXPECT_EQ(map_wine_path("C:\\x.exe", {"HOME=/h"}), fs::path("/h/.wine/drive_c/x.exe"));
}

}  // namespace
}  // namespace tidebell::platform::linux_impl
