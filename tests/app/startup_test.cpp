#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/fake/fake_platform.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

TEST(WinSize, ParsesWidthAndHeight) {
    struct Case {
        std::optional<std::string> value;
        std::optional<std::pair<float, float>> expected;
    };
    const std::vector<Case> cases = {
        {"1280x720", std::pair{1280.0f, 720.0f}},
        {" 1280 x 720 ", std::pair{1280.0f, 720.0f}},
        {"1280.5x720", std::pair{1280.5f, 720.0f}},
        {"1280X720", std::nullopt},
        {"1280x", std::nullopt},
        {"x720", std::nullopt},
        {"1280x720x2", std::nullopt},
        {"wide", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto size = parse_win_size(c.value);
        ASSERT_EQ(size.has_value(), c.expected.has_value()) << c.value.value_or("<unset>");
        if (size) {
            EXPECT_EQ(size->width, c.expected->first);
            EXPECT_EQ(size->height, c.expected->second);
        }
    }
}

TEST(WindowOptions, ExplicitSizeTurnsOffMaximising) {
    auto defaults = make_window_options(std::nullopt, false, std::nullopt);
    EXPECT_EQ(defaults.title, "Tidebell Agent");
    EXPECT_EQ(defaults.app_id, "tidebell-agent");
    EXPECT_FALSE(defaults.decorated);
    EXPECT_TRUE(defaults.maximized);
    EXPECT_EQ(defaults.inner_size.width, 1600);
    EXPECT_EQ(defaults.inner_size.height, 1000);
    EXPECT_EQ(defaults.min_size.width, 960);
    EXPECT_EQ(defaults.min_size.height, 640);
    EXPECT_EQ(defaults.icon_size, 128);
    EXPECT_TRUE(defaults.visible);

    auto sized = make_window_options(WindowSize{1280, 720}, true, 2.0f);
    EXPECT_FALSE(sized.maximized);
    EXPECT_EQ(sized.inner_size.width, 1280);
    EXPECT_FALSE(sized.visible);
    EXPECT_EQ(sized.zoom, 2.0f);
}

TEST(Zoom, OnlyStrictlyInsideTheBounds) {
    EXPECT_EQ(parse_zoom("2"), 2.0f);
    EXPECT_EQ(parse_zoom(" 1.5 "), 1.5f);
    EXPECT_EQ(parse_zoom("0.31"), 0.31f);
    for (const char* rejected : {"0.3", "4", "4.0", "abc", "", "-1", "nan"}) {
        EXPECT_FALSE(parse_zoom(std::string(rejected)).has_value()) << rejected;
    }
    EXPECT_FALSE(parse_zoom(std::nullopt).has_value());
}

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
