#include "app/autostart.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/linux/linux_platform.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using testing::SettingsFolderTest;

const fs::path kExe = "/opt/tidebell agent/tidebell_agent";

TEST(AutostartCommand, QuotesThePathAndAsksForAMinimisedStart) {
    EXPECT_EQ(autostart_command(kExe), "\"/opt/tidebell agent/tidebell_agent\" --minimized");
    // "%" would otherwise be read as a field code of the entry.
    EXPECT_EQ(autostart_command("/home/a%b/t"), "\"/home/a%%b/t\" --minimized");
}

TEST(AutostartCommand, UnquotingGivesBackThePath) {
    for (const std::string path : {"/a b/c", "/x\"$`\\y", "/50%/off", "/plain"}) {
        const std::string command = autostart_command(path);
        EXPECT_EQ(platform::unquote_exec_argument(command), path) << command;
    }
}

TEST(AutostartRepairDecision, FollowsTheEntryItFinds) {
    testing::TempDir dir;
    const fs::path other = dir.write("other/program", "#!/bin/sh\n");
    struct Case {
        std::optional<std::string> current;
        AutostartRepair expected;
    };
    const Case cases[] = {
        {std::nullopt, AutostartRepair::Rewrite},
        {autostart_command(kExe), AutostartRepair::Keep},
        {"", AutostartRepair::Rewrite},
        {"   ", AutostartRepair::Rewrite},
        // This program with other arguments or without quotes.
        {"\"/opt/tidebell agent/tidebell_agent\" --minimized --debug", AutostartRepair::Rewrite},
        {"\"/opt/tidebell agent/tidebell_agent\"", AutostartRepair::Rewrite},
        // Names compare byte for byte: another letter case is another file, here one that
        // does not exist.
        {"\"/OPT/tidebell agent/tidebell_agent\" --minimized", AutostartRepair::Rewrite},
        // Another program that exists is the user's choice; one that is gone is replaced.
        {"\"" + other.string() + "\" --minimized", AutostartRepair::Keep},
        {other.string() + " --minimized", AutostartRepair::Keep},
        {"\"/nowhere/old_build\" --minimized", AutostartRepair::Rewrite},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decide_autostart_repair(c.current, kExe), c.expected)
            << (c.current ? *c.current : "(no entry)");
    }
}

struct AutostartTest : SettingsFolderTest {
    void SetUp() override { fake.paths.executable = kExe; }
};

TEST_F(AutostartTest, SetAndRemoveTheEntry) {
    EXPECT_EQ(set_autostart(true), "");
    EXPECT_EQ(fake.shell.autostart, autostart_command(kExe));
    EXPECT_EQ(set_autostart(false), "");
    EXPECT_FALSE(fake.shell.autostart);
    EXPECT_EQ(set_autostart(false), "");  // nothing to remove is no failure
}

TEST_F(AutostartTest, FailuresNameWhatCouldNotBeDone) {
    fake.shell.fail_with = "disk full";
    EXPECT_EQ(set_autostart(true), "can't write the autostart entry (disk full)");
    EXPECT_EQ(set_autostart(false), "can't remove the autostart entry (disk full)");
    fake.paths.executable.reset();
    EXPECT_EQ(set_autostart(true).rfind("can't resolve exe path (", 0), 0u);
}

TEST_F(AutostartTest, StartUpRepairsOnlyWhileTheOptionIsOn) {
    fake.shell.autostart = "\"/nowhere/old_build\" --minimized";
    for (const char* config :
         {"{}", R"({"start_with_windows": false})", R"({"start_with_windows": "true"})"}) {
        write_config(config);
        apply_autostart_setting();
        EXPECT_EQ(fake.shell.autostart, "\"/nowhere/old_build\" --minimized") << config;
    }
    write_config(R"({"start_with_windows": true})");
    apply_autostart_setting();
    EXPECT_EQ(fake.shell.autostart, autostart_command(kExe));

    fake.shell.autostart.reset();
    apply_autostart_setting();
    EXPECT_EQ(fake.shell.autostart, autostart_command(kExe));
}

TEST(AutostartOnLinux, WritesAnEntryTheRepairKeeps) {
    testing::TempSettings settings;
    platform::linux_impl::XdgShell shell;
    platform::fake::FakeSystemPaths paths;
    paths.executable = kExe;
    platform::Platform view = platform::current();
    view.shell = &shell;
    view.paths = &paths;
    platform::ScopedPlatform use(view);

    EXPECT_EQ(set_autostart(true), "");
    EXPECT_EQ(shell.read_autostart(), autostart_command(kExe));
    EXPECT_EQ(decide_autostart_repair(shell.read_autostart(), kExe), AutostartRepair::Keep);
    EXPECT_EQ(set_autostart(false), "");
    EXPECT_FALSE(shell.read_autostart());
}

}  // namespace
}  // namespace tidebell
