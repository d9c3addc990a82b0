#include "ui/window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "support/env_guard.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/shell.hpp"

namespace tidebell::ui {
namespace {

using tidebell::testing::EnvGuard;
using tidebell::testing::HeadlessImGui;
using tidebell::testing::ImGuiAssertion;

TEST(Window, RendersTheShellFrameIntoPixels) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests run under Xvfb (scripts/test)";
    FrameCapture capture = render_offscreen(640, 400, 3, [] { draw_shell_frame(); });
    ASSERT_EQ(capture.error, "");
    ASSERT_EQ(capture.width, 640);
    ASSERT_EQ(capture.height, 400);
    // The shell window's background fills the frame; its text adds lighter pixels near the
    // top-left corner.
    int light = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 300; ++x) {
            const std::size_t i = 4 * (static_cast<std::size_t>(y) * capture.width + x);
            if (capture.rgba[i] > 150 && capture.rgba[i + 1] > 150) ++light;
        }
    }
    EXPECT_GT(light, 20);
    const std::size_t far = 4 * (static_cast<std::size_t>(390) * capture.width + 630);
    EXPECT_LT(capture.rgba[far], 80);
    EXPECT_EQ(capture.rgba[far + 3], 255);
}

TEST(Window, WithoutADisplayTheToolkitErrorIsReturned) {
    EnvGuard env;
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
    auto options = make_window_options(std::nullopt, false, std::nullopt);
    std::string error = run_window(options, [] { return std::make_unique<ShellClient>(); });
    EXPECT_NE(error, "");
}

TEST(Window, ProgramExitsWithStatusOneAndErrorLineWithoutDisplay) {
    // The program starts its battle monitor before the window: a fresh ship cache and a
    // statistics address on loopback keep it from reaching for any outside service meanwhile.
    tidebell::testing::TempDir appdata;
    std::filesystem::create_directories(appdata.path() / "TidebellMonitor");
    std::filesystem::copy_file(
        std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ship_db" / "ships.v4.json",
        appdata.path() / "TidebellMonitor" / "ships.v4.json");
    // Start-up also writes the desktop launcher and the autostart entry: a temporary home keeps
    // them out of the real user's folders.
    const std::string home = appdata.path().string();
    std::string command = std::string(
                              "env -u DISPLAY -u WAYLAND_DISPLAY -u TIDEBELL_REPLAYS_PATH "
                              "-u XDG_CONFIG_HOME BRINEDEX_API_URL=http://127.0.0.1:9 HOME=") +
                          home + " APPDATA=" + home + " " + TIDEBELL_AGENT_PATH + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        output += buffer.data();
    int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(output.rfind("Error: ", 0), 0u) << output;
}

TEST(Headless, ShellFrameDrawsWithoutAssertions) {
    HeadlessImGui gui;
    EXPECT_NO_THROW(gui.frames(3, [] { draw_shell_frame(); }));
}

TEST(Headless, BrokenImGuiCallsThrowInsteadOfAborting) {
    HeadlessImGui gui;
    EXPECT_THROW(gui.frames(1, [] { ImGui::PopStyleVar(); }), ImGuiAssertion);
    // The context stays usable after the failed frame.
    EXPECT_NO_THROW(gui.frames(1, [] { draw_shell_frame(); }));
}

TEST(Headless, ZoomScalesFontsAndSizes) {
    HeadlessImGui gui;
    float padding = ImGui::GetStyle().WindowPadding.x;
    apply_zoom(2.0f);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 2.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 2 * padding);
    apply_zoom(2.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 2 * padding);
}

}  // namespace
}  // namespace tidebell::ui
