/*
 * Checks the choices made while the agent starts: what the startup steps leave on disk, whether
 * the demo runs, and whether the window begins hidden. run_startup_steps() returns true on a fresh
 * install and false once the config file exists. apply_start_demo() combines a config_missing flag
 * with the demo switch and the saved first_run_done value, then sets the reader's flags. Saved
 * values come from config.json in a temporary settings folder, so a test that needs one writes the
 * file before the call.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/window_options.hpp"
#include "platform/fake/fake_platform.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

// Only the exact text "0" or an absent value turns the demo off. Nothing is trimmed or parsed as a
// number or a boolean, so " 0", "00" and even "false" turn it on.
TEST(Demo, SwitchRules) {
    EXPECT_TRUE(demo_enabled(std::string("")));
    EXPECT_TRUE(demo_enabled(std::string("1")));
    EXPECT_TRUE(demo_enabled(std::string("00")));
    EXPECT_TRUE(demo_enabled(std::string(" 0")));
    EXPECT_TRUE(demo_enabled(std::string("false")));
    EXPECT_FALSE(demo_enabled(std::string("0")));
    EXPECT_FALSE(demo_enabled(std::nullopt));
}

// The whole argument must match, including case. Its position and repeats make no difference.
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
    // Declared after the fake, so it is destroyed first and the fake outlives the scope in which
    // it is in use.
    platform::ScopedPlatform use(fake.view());
    testing::TempDir install;
    fake.paths.executable = install.write("tidebell_agent", "ELF");
    // The leftovers lie beside the file named by fake.paths.executable, the one value that tells
    // the steps where this temporary install folder is.
    install.write("tidebell_agent.old", "old");
    install.write("tidebell_agent.new", "new");

    EXPECT_TRUE(run_startup_steps());

    EXPECT_FALSE(std::filesystem::exists(install.path() / "tidebell_agent.old"));
    EXPECT_FALSE(std::filesystem::exists(install.path() / "tidebell_agent.new"));
    EXPECT_TRUE(std::filesystem::exists(install.path() / "tidebell_agent"));
    auto config = nlohmann::json::parse(testing::read_file(settings.file("config.json")));
    EXPECT_EQ(config["share_battle_data"], false);  // a fresh install gives no consent
    // On a non-const json object, operator[] adds a null for a missing key, so an absent id fails
    // this check instead of crashing the test.
    EXPECT_TRUE(config["wg_application_id"].is_string());

    // The next start finds the file.
    EXPECT_FALSE(run_startup_steps());
}

// A switch that is on wins and gives a demo that is not the first-run one. Otherwise the first-run
// demo needs a missing config and no first_run_done: the last row's "0" counts as off, so it ends
// like the fresh install in the first row, with both flags true.
TEST(StartupSteps, DemoOrFirstRunDemo) {
    const struct {
        bool config_missing;
        bool first_run_done;
        std::optional<std::string> demo;
        bool shows_demo;
        bool first_run;
    } cases[] = {
        {true, false, std::nullopt, true, true},  // a fresh install
        {false, false, std::nullopt, false, false},
        {true, true, std::nullopt, false, false},
        {true, false, "1", true, false},  // never ends by itself
        {false, false, "", true, false},
        {true, false, "0", true, true},
    };
    for (const auto& c : cases) {
        testing::TempSettings settings;
        if (c.first_run_done) {
            std::filesystem::create_directories(settings.dir());
            // config_missing is passed as an argument and not looked up on disk, so the third row
            // can pass true while this file exists; first_run_done alone then stops the demo.
            std::ofstream(settings.file("config.json")) << R"({"first_run_done": true})";
        }
        auto reader = new_battle_reader({}, std::make_shared<StatsProvider>());
        apply_start_demo(*reader, c.config_missing, c.demo);
        const std::string label = std::to_string(c.config_missing) + c.demo.value_or("<unset>");
        EXPECT_EQ(reader->demo.load(), c.shows_demo) << label;
        EXPECT_EQ(reader->first_run_demo.load(), c.first_run) << label;
        EXPECT_EQ(status_snapshot(*reader)["active"], c.shows_demo) << label;
    }
}

}  // namespace
}  // namespace tidebell

namespace tidebell {
namespace {

// Hiding needs both the exact argument and minimize_to_tray saved as true. A setting that is
// absent counts as false, and "--minimized=1" is a different argument.
TEST(StartHidden, MinimizedArgumentAndTraySetting) {
    const struct {
        std::vector<std::string> args;
        std::optional<bool> setting;
        bool hidden;
    } cases[] = {
        {{"tidebell_agent", "--minimized"}, true, true},
        {{"tidebell_agent", "--minimized"}, false, false},
        {{"tidebell_agent", "--minimized"}, std::nullopt, false},
        {{"tidebell_agent", "-x", "--minimized", "--minimized"}, true, true},
        {{"tidebell_agent", "--MINIMIZED"}, true, false},
        {{"tidebell_agent", "--minimized=1"}, true, false},
        {{"tidebell_agent"}, true, false},
    };
    for (const auto& c : cases) {
        testing::TempSettings settings;
        std::filesystem::create_directories(settings.dir());
        nlohmann::json config = nlohmann::json::object();
        // With nullopt the key is left out and the file holds {}, which tests the default
        // separately from a saved false.
        if (c.setting) config["minimize_to_tray"] = *c.setting;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // start_hidden() reads it.
        std::ofstream(settings.file("config.json")) << config.dump();
        EXPECT_EQ(start_hidden(c.args), c.hidden) << c.args.back() << config.dump();
        // A window started hidden is created invisible.
        EXPECT_EQ(make_window_options(std::nullopt, c.hidden, std::nullopt).visible, !c.hidden);
    }
}

}  // namespace
}  // namespace tidebell
