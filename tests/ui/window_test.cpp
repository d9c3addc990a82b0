#include "ui/window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/env_guard.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/fonts.hpp"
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
    // The program starts its services only once the window shows its first frame; should that
    // change, a fresh ship cache and a statistics address on loopback keep it from reaching for
    // any outside service meanwhile.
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

TEST(RepaintSchedule, TheEarliestRequestWinsAndIsTakenWhenDue) {
    RepaintSchedule schedule;
    EXPECT_FALSE(schedule.next().has_value());
    EXPECT_FALSE(schedule.take_due(100.0));
    // Only a request that moves the next frame earlier reports it, so that only such a request
    // needs to wake the sleeping loop.
    EXPECT_TRUE(schedule.request_at(12.0));
    EXPECT_TRUE(schedule.request_at(10.5));   // earlier: wins
    EXPECT_FALSE(schedule.request_at(11.0));  // later: changes nothing
    EXPECT_FALSE(schedule.request_at(10.5));  // the same time: nothing new
    EXPECT_EQ(schedule.next(), 10.5);
    EXPECT_FALSE(schedule.take_due(10.4));
    EXPECT_EQ(schedule.next(), 10.5);
    EXPECT_TRUE(schedule.take_due(10.5));
    EXPECT_FALSE(schedule.next().has_value());
    EXPECT_FALSE(schedule.take_due(20.0));
}

TEST(RepaintSchedule, RequestsFromOtherThreadsMeetInOneDeadline) {
    RepaintSchedule schedule;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&schedule, i] { schedule.request_at(5.0 + i); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(schedule.next(), 5.0);
}

TEST(IdleWait, SleepsUntilTheNextRepaintPacedToTheFrameRate) {
    struct Case {
        std::optional<double> next;
        double now;
        double earliest_frame;
        std::optional<double> wait;
    };
    for (const Case& c : {
             Case{std::nullopt, 10.0, 10.016, std::nullopt},  // nothing asked: wait for input
             Case{12.5, 10.0, 10.016, 2.5},                   // a repaint after 2.5 s
             Case{10.0, 10.0, 10.016, 0.016},                 // "now" from inside a frame: paced
             Case{9.0, 10.0, 9.5, 0.0},                       // overdue: at once
         }) {
        const auto wait = idle_wait(c.next, c.now, c.earliest_frame);
        ASSERT_EQ(wait.has_value(), c.wait.has_value());
        if (wait) {
            EXPECT_NEAR(*wait, *c.wait, 1e-9);
        }
    }
}

TEST(ShouldPresent, OnlyChangedFramesUnlessExposedOrResized) {
    EXPECT_TRUE(should_present(7, std::nullopt, false));  // the first frame
    EXPECT_TRUE(should_present(7, 6, false));
    EXPECT_FALSE(should_present(7, 7, false));
    EXPECT_TRUE(should_present(7, 7, true));
}

// A client that fails in its first frame and closes the window in its second.
class FailingOnceClient final : public FrameClient {
  public:
    explicit FailingOnceClient(int& frames) : frames_(frames) {}
    void frame(FrameContext& context) override {
        ++frames_;
        ImGui::Begin("failing");
        if (frames_ == 1) throw std::runtime_error("view exploded");
        ImGui::End();
        context.window.close();
    }

  private:
    int& frames_;
};

TEST(Window, AFailedFrameIsLoggedRepairedAndTheLoopGoesOn) {
    tidebell::testing::TempDir appdata;
    EnvGuard env;
    env.set("APPDATA", appdata.path().string());
    auto options = make_window_options(WindowSize{320, 240}, false, std::nullopt);
    options.visible = false;
    int frames = 0;
    std::string error =
        run_window(options, [&] { return std::make_unique<FailingOnceClient>(frames); });
    EXPECT_EQ(error, "");
    // The close asked for in the second frame ends the loop after the third, which saw it.
    EXPECT_EQ(frames, 3);
    std::ifstream log(appdata.path() / "TidebellMonitor" / "crash.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("frame"), std::string::npos) << text;
    EXPECT_NE(text.find("view exploded"), std::string::npos) << text;
}

// A client that asks to close in its first frame, turns the close down in the next (as hiding in
// the tray does), asks again in its third and lets the close stand in its fourth.
class CloseDecidingClient final : public FrameClient {
  public:
    explicit CloseDecidingClient(std::vector<bool>& seen) : seen_(seen) {}
    void frame(FrameContext& context) override {
        seen_.push_back(context.input.close_requested);
        ImGui::Begin("closing");
        ImGui::End();
        if (seen_.size() == 1 || seen_.size() == 3) context.window.close();
        if (seen_.size() == 2 && context.input.close_requested) context.window.cancel_close();
    }

  private:
    std::vector<bool>& seen_;
};

TEST(Window, ACloseAskedForInAFrameIsDecidedByTheNext) {
    tidebell::testing::TempDir appdata;
    EnvGuard env;
    env.set("APPDATA", appdata.path().string());
    auto options = make_window_options(WindowSize{320, 240}, false, std::nullopt);
    options.visible = false;
    std::vector<bool> seen;
    EXPECT_EQ(run_window(options, [&] { return std::make_unique<CloseDecidingClient>(seen); }), "");
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
}

// A client built the way the application object is: it installs the program's fonts.
class FontInstallingClient final : public FrameClient {
  public:
    explicit FontInstallingClient(std::vector<std::string>& events) : events_(events) {
        install_fonts();
    }
    void frame(FrameContext& context) override {
        events_.push_back("frame, " + std::to_string(ImGui::GetIO().Fonts->Fonts.Size) + " fonts");
        context.window.close();
    }

  private:
    std::vector<std::string>& events_;
};

TEST(Window, TheFirstFrameIsOnScreenBeforeTheClientIsBuilt) {
    tidebell::testing::TempDir appdata;
    EnvGuard env;
    env.set("APPDATA", appdata.path().string());
    auto options = make_window_options(WindowSize{320, 240}, false, std::nullopt);
    options.visible = false;
    std::vector<std::string> events;
    const std::string error = run_window(
        options,
        [&] {
            events.push_back("client");
            return std::make_unique<FontInstallingClient>(events);
        },
        [&] {
            // Only the toolkit's own face exists before the client: nothing of the program's
            // fonts is read or baked for the first frame.
            events.push_back("first frame, " + std::to_string(ImGui::GetIO().Fonts->Fonts.Size) +
                             " font");
        });
    EXPECT_EQ(error, "");
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "first frame, 1 font");
    EXPECT_EQ(events[1], "client");
    EXPECT_EQ(events[2].rfind("frame, ", 0), 0u);
    EXPECT_NE(events[2], "frame, 1 fonts") << "the client's fonts replace the toolkit's";
}

TEST(Headless, ANewAutoSizedWindowHoldsTheFrameBackForOneFrame) {
    // A dialog that sizes itself to its content is measured in its first frame and drawn from the
    // second: the loop must draw that second frame before it sleeps.
    HeadlessImGui gui(400, 300);
    bool dialog = false;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("base", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::BeginChild("scrolled", ImVec2(100, 100));
        ImGui::TextUnformatted("inside");
        ImGui::EndChild();
        ImGui::End();
        if (dialog) {
            ImGui::Begin("dialog", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
            ImGui::TextUnformatted("help");
            ImGui::End();
        }
    };
    gui.frames(2, draw);
    EXPECT_FALSE(toolkit_settling());
    dialog = true;
    gui.frames(1, draw);
    EXPECT_TRUE(toolkit_settling());
    gui.frames(1, draw);
    EXPECT_FALSE(toolkit_settling());
}

TEST(Headless, HarnessClicksSendsKeysAndTypesText) {
    HeadlessImGui gui(400, 300);
    int clicks = 0;
    std::string typed;
    std::vector<Key> keys;
    auto draw = [&](FrameInput& input) {
        for (const KeyEvent& key : input.keys)
            keys.push_back(key.key);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("harness", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorScreenPos(ImVec2(100, 100));
        if (ImGui::Button("press", ImVec2(80, 30))) ++clicks;
        ImGui::SetCursorScreenPos(ImVec2(100, 200));
        static char buffer[64] = "";
        ImGui::SetNextItemWidth(200);
        ImGui::InputText("##field", buffer, sizeof buffer);
        typed = buffer;
        ImGui::End();
    };
    gui.frames(1, draw);
    gui.click(20, 20, draw);  // beside the button
    EXPECT_EQ(clicks, 0);
    gui.click(140, 115, draw);
    EXPECT_EQ(clicks, 1);
    gui.click(150, 210, draw);  // focus the field
    gui.type_text("Вася 大");
    gui.frames(2, draw);
    EXPECT_EQ(typed, "Вася 大");
    gui.press_key(Key::Backspace);
    gui.press_key(Key::F5, KeyModifiers{true, false, false, false});
    gui.frames(2, draw);
    EXPECT_EQ(typed, "Вася ");
    EXPECT_EQ(keys, (std::vector<Key>{Key::Backspace, Key::F5}));
    gui.set_time(42.0);
    gui.frames(1, [](FrameInput& input) { EXPECT_DOUBLE_EQ(input.input_time, 42.0); });
}

TEST(Clipboard, PngGoesToXclipByArgumentVector) {
    // A stand-in xclip on PATH records its arguments and what it read.
    tidebell::testing::TempDir dir;
    const auto script = dir.path() / "xclip";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s|' \"$@\" > \"" << (dir.path() / "args").string()
            << "\"\n/bin/cat > \"" << (dir.path() / "stdin").string() << "\"\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    EnvGuard env;
    env.set("PATH", dir.path().string());
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    EXPECT_EQ(xclip_copy_png(png), "");
    std::ifstream args(dir.path() / "args");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(args), {}),
              "-selection|clipboard|-t|image/png|-i|");
    std::ifstream in(dir.path() / "stdin", std::ios::binary);
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), png);

    EXPECT_NE(xclip_copy_png({}), "");
    env.set("PATH", (dir.path() / "nothing").string());
    EXPECT_NE(xclip_copy_png(png).find("xclip"), std::string::npos);
}

}  // namespace
}  // namespace tidebell::ui
