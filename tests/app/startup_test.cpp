#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/window_options.hpp"
#include "platform/fake/fake_platform.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

TEST(Demo, SwitchRules) {
    EXPECT_TRUE(demo_enabled(std::string("")));
    EXPECT_TRUE(demo_enabled(std::string("1")));
    EXPECT_TRUE(demo_enabled(std::string("00")));
    EXPECT_TRUE(demo_enabled(std::string(" 0")));
    EXPECT_TRUE(demo_enabled(std::string("false")));
    EXPECT_FALSE(demo_enabled(std::string("0")));
    EXPECT_FALSE(demo_enabled(std::nullopt));
}

TEST(Minimized, ExactArgumentAnywhere) {
    EXPECT_TRUE(has_minimized_argument({"tidebell_agent", "--minimized"}));
    EXPECT_TRUE(has_minimized_argument({"tidebell_agent", "-v", "--minimized", "--minimized"}));
    EXPECT_FALSE(has_minimized_argument({"tidebell_agent", "--MINIMIZED"}));
    EXPECT_FALSE(has_minimized_argument({"tidebell_agent"}));
}

}  // namespace
}  // namespace tidebell

namespace tidebell {
namespace {

TEST(StartupSteps, FreshInstallSettlesSettingsAndRemovesLeftovers) {
    testing::TempSettings settings;
    platform::fake::FakePlatform fake;
    platform::ScopedPlatform use(fake.view());
    testing::TempDir install;
    fake.paths.executable = install.write("tidebell_agent", "ELF");
    install.write("tidebell_agent.old", "old");
    install.write("tidebell_agent.new", "new");

    EXPECT_TRUE(run_startup_steps());

    EXPECT_FALSE(std::filesystem::exists(install.path() / "tidebell_agent.old"));
    EXPECT_FALSE(std::filesystem::exists(install.path() / "tidebell_agent.new"));
    EXPECT_TRUE(std::filesystem::exists(install.path() / "tidebell_agent"));
    auto config = nlohmann::json::parse(testing::read_file(settings.file("config.json")));
    EXPECT_EQ(config["share_battle_data"], false);  // a fresh install gives no consent
    EXPECT_TRUE(config["wg_application_id"].is_string());
    EXPECT_NE(testing::read_file(settings.file("crash.log"))
                  .find(" | startup | Tidebell Agent 1.8.26 starting\n"),
              std::string::npos);

    // The next start finds the file.
    EXPECT_FALSE(run_startup_steps());
}

}  // namespace
}  // namespace tidebell
