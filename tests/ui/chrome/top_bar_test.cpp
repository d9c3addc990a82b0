/*
 * Drives the top bar in a headless window and checks what it asks of the window, the commands and
 * AppState. The `TopBar` fixture supplies fakes that count calls and return fixed answers, and
 * finds widgets by their recorded id so that clicks land on them. The pure decisions, such as
 * tooltips, chip colours and search layout, are tested without drawing. Only `draw_top_bar` runs
 * here, so the overlay and dialogs appear merely as flags in the state.
 */
#include "ui/chrome/top_bar.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <memory>

#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using tidebell::testing::HeadlessImGui;
using tidebell::testing::RecordingWindow;

// The bar's content is the window width less 16 on each side.
constexpr float kWideWindow = kWideSearchMinWidth + 2 * kBarMargin;

// A bar in a headless window, its commands answered by fakes that note what was asked.
struct TopBar {
    // Declared before the recorder, so the ImGui context is created first and outlives it.
    std::unique_ptr<HeadlessImGui> gui;
    PaintRecorder recorder;
    RecordingWindow window;
    MainApp app;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    bool demo = false;
    std::vector<bool> demo_switches;
    int state_fetches = 0;
    int refreshes = 0;
    json status_answer = {{"source_connected", true}, {"message", "fresh"}};
    json auth_answer = {{"signed_in", true}, {"account_id", 5012}};

    // The default 1600 leaves 1568 of content after the margins, above the 1400 where the wide
    // search layout begins. The fakes below capture `this`, so a TopBar must stay where it was
    // built.
    explicit TopBar(float width = 1600) : gui(std::make_unique<HeadlessImGui>(width, 900)) {
        app.version = "1.8.26";
        commands.shell.demo_mode = [this] { return demo; };
        // Notes the request and also flips the flag, so the next frame's `demo_mode` gives the new
        // value and a second click asks for the opposite.
        commands.shell.set_demo_battle = [this](bool on) {
            demo_switches.push_back(on);
            demo = on;
            return json();
        };
        commands.battle.get_state = [this](bool full) {
            // Checked on every fetch: the bar must ask for the short state, never the full one.
            EXPECT_FALSE(full);
            ++state_fetches;
            return status_answer;
        };
        commands.shell.refresh = [this] {
            ++refreshes;
            return json(true);
        };
        commands.settings.get_wg_auth_status = [this] { return auth_answer; };
    }

    // The returned function reads the state, commands and window anew on each frame, so a test may
    // change them between frames.
    std::function<void(FrameInput&)> draw() {
        return [this](FrameInput& input) {
            draw_top_bar(app.state, app.version, commands, window, input);
        };
    }
    void frames(int count) { gui->frames(count, draw()); }
    // Draws a frame first so the position is current. A missing widget fails the test but yields
    // an empty rectangle, so the caller carries on instead of crashing.
    Rect rect(std::string_view id) {
        frames(1);
        const auto rect = recorder.widget_rect(id);
        EXPECT_TRUE(rect.has_value()) << id;
        return rect.value_or(Rect{});
    }
    void click(std::string_view id) {
        const ImVec2 at = rect(id).centre();
        gui->click(at.x, at.y, draw());
    }
    // Both clicks come without idle frames between them, which lets them count as a pair.
    void double_click(ImVec2 at) {
        // Apart from earlier clicks, so the toolkit counts these two afresh.
        frames(30);
        gui->click(at.x, at.y, draw());
        gui->click(at.x, at.y, draw());
    }
    long count(const char* request) const {
        const auto requests = window.requests();
        return std::count(requests.begin(), requests.end(), request);
    }
};

// A point on the bar above every control and tab.
const ImVec2 kFreeBar(700, 3);

TEST(TopBarTitleArea, DoubleClickOnTheFreeBarTogglesMaximised) {
    TopBar bar;
    bar.double_click(kFreeBar);
    EXPECT_TRUE(bar.window.is_maximised());
    bar.double_click(kFreeBar);
    EXPECT_FALSE(bar.window.is_maximised());
    // One maximise and one restore for two double clicks also show that single clicks of a pair do
    // nothing, and that no click is taken for a drag.
    EXPECT_EQ(bar.count("maximise"), 1);
    EXPECT_EQ(bar.count("restore"), 1);
    EXPECT_EQ(bar.count("start_moving"), 0);
}

TEST(TopBarTitleArea, DoubleClickOnATabButtonOrChipLeavesTheWindowAlone) {
    for (const char* id : {"History", "Settings", "demo_chip", "connection_dot"}) {
        // A new bar for each id, so an action caused by one widget cannot be counted against the
        // next.
        TopBar bar;
        bar.double_click(bar.rect(id).centre());
        EXPECT_EQ(bar.count("maximise"), 0) << id;
        EXPECT_EQ(bar.count("start_moving"), 0) << id;
    }
}

TEST(TopBarTitleArea, ADragOnTheFreeBarStartsOneMove) {
    TopBar bar;
    ImGuiIO& io = ImGui::GetIO();
    // The harness's click would release at the same point, so the drag is played by hand through
    // ImGui's input: hover, press, move while held, release.
    io.MousePos = kFreeBar;
    bar.frames(1);
    io.MouseDown[0] = true;
    bar.frames(1);
    io.MousePos = ImVec2(kFreeBar.x + 40, kFreeBar.y + 20);
    // The button stays down for three frames after the move, yet only one request may come out of
    // them.
    bar.frames(3);
    io.MouseDown[0] = false;
    bar.frames(1);
    EXPECT_EQ(bar.count("start_moving"), 1);
    EXPECT_FALSE(bar.window.is_maximised());
}

TEST(TopBarButtons, WindowButtonsAskTheWindow) {
    TopBar bar;
    bar.click("window_control/0");
    bar.click("window_control/1");
    bar.click("window_control/2");
    EXPECT_EQ(bar.count("minimise"), 1);
    EXPECT_EQ(bar.count("maximise"), 1);
    // Closing is left to the frame cycle, which may hide the window in the tray instead.
    EXPECT_EQ(bar.count("close"), 1);
}

TEST(TopBarButtons, RefreshHighlightLastsFromTheLatestClick) {
    TopBar bar;
    bar.gui->set_time(10);
    bar.click("Refresh");
    bar.gui->set_time(10.5);
    bar.click("Refresh");
    EXPECT_EQ(bar.refreshes, 2);
    // Each refresh also fetches the state, and the answer is stored in the live status.
    EXPECT_EQ(bar.state_fetches, 2);
    EXPECT_EQ(bar.app.state.live.status.answer, bar.status_answer);

    // 0.9 s after the first click the second one still holds the highlight and its repaints.
    bar.gui->set_time(10.9);
    // Forgets the earlier repaint requests so that only the next frame's is counted.
    bar.window.clear();
    bar.frames(1);
    EXPECT_EQ(bar.count("repaint"), 1);
    // About 0.8 s after the second click the highlight is over, and the bar must stop asking for
    // repaints.
    bar.gui->set_time(11.3);
    bar.window.clear();
    bar.frames(1);
    EXPECT_EQ(bar.count("repaint"), 0);
}

TEST(TopBarButtons, DemoChipSwitchesToTheOppositeAndFetchesTheStatus) {
    TopBar bar;
    bar.click("demo_chip");
    EXPECT_EQ(bar.demo_switches, std::vector<bool>{true});
    // The status is fetched right after the switch instead of waiting for some later update.
    EXPECT_EQ(bar.state_fetches, 1);
    EXPECT_EQ(bar.app.state.live.status.answer, bar.status_answer);
    bar.click("demo_chip");
    EXPECT_EQ(bar.demo_switches, (std::vector<bool>{true, false}));
    EXPECT_EQ(bar.state_fetches, 2);
}

TEST(TopBarButtons, SignInFetchesTheStatusAndItsTooltipFollowsIt) {
    TopBar bar;
    bar.click("Sign in with Wargaming");
    EXPECT_TRUE(bar.app.state.dialogs.auth_open);
    EXPECT_EQ(bar.app.state.sign_in.auth_status.answer, bar.auth_answer);
    EXPECT_TRUE(bar.app.state.sign_in.auth_status.status.signed_in);
    // The button's recorded id is its tooltip, so the new status shows as a new widget name on the
    // next frame.
    bar.frames(1);
    EXPECT_TRUE(bar.recorder.widget_rect("Wargaming account (signed in)"));

    bar.click("Settings");
    EXPECT_TRUE(bar.app.state.dialogs.settings_open);
    bar.click("Keyboard shortcuts & about  (F1)");
    EXPECT_TRUE(bar.app.state.dialogs.help_open);
}

TEST(TopBarButtons, TabStripSetsTheView) {
    TopBar bar;
    bar.click("Matchmaking");
    EXPECT_EQ(bar.app.state.nav.view, AppView::Matchmaking);
}

TEST(TopBarDecisions, OnlyBooleanTrueCountsAsSignedInOrConnected) {
    // Values that a loose check might take for true, such as 1, "true" or an array holding true.
    // None may count as signed in.
    const json values[] = {json(),       json::object(), json::array({true}),
                           json("true"), json(1),        json(false)};
    for (const json& value : values) {
        // A new cache for each value, so no earlier answer can influence the result.
        SignInStatusCache cache;
        store_sign_in_status(cache, {{"signed_in", value}, {"account_id", 1}});
        EXPECT_EQ(sign_in_tooltip(cache.status), "Sign in with Wargaming") << value;
    }
    BattleStatus status;
    const ConnectionDot offline = connection_dot(status);
    EXPECT_EQ(offline.tooltip, "Offline");
    EXPECT_EQ(offline.colour, rgb(0xe06b63));
    SignInStatus signed_in;
    EXPECT_EQ(sign_in_tooltip(signed_in), "Sign in with Wargaming");
    signed_in.signed_in = true;
    EXPECT_EQ(sign_in_tooltip(signed_in), "Wargaming account (signed in)");
    status.source_connected = true;
    const ConnectionDot connected = connection_dot(status);
    EXPECT_EQ(connected.tooltip, "Game connected");
    EXPECT_EQ(connected.colour, rgb(0x5cb892));
}

TEST(TopBarDecisions, DemoChipColours) {
    const DemoChipLook on = demo_chip_look(true);
    EXPECT_EQ(on.dot, rgb(0xd6b05c));
    EXPECT_EQ(on.text, rgb(0xd6b05c));
    // The fill is the amber 214, 176, 92 premultiplied at alpha 36 of 255, which gives 30, 25, 13.
    EXPECT_EQ(on.fill, premultiplied(30, 25, 13, 36));
    EXPECT_EQ(on.stroke, premultiplied(118, 97, 51, 140));
    const DemoChipLook off = demo_chip_look(false);
    EXPECT_EQ(off.dot, rgb(0x7e8c9a));
    EXPECT_EQ(off.text, rgb(0xb4c0cc));
    EXPECT_EQ(off.fill, rgb(0x1e2a3a));
    EXPECT_EQ(off.stroke, rgb(0x273545));
}

// The width here is the bar's content, not the window. 1400 itself is already wide, and views
// other than Battle and History get no search at any width.
TEST(TopBarSearch, LayoutByViewAndContentWidth) {
    const struct {
        AppView view;
        float width;
        SearchLayout layout;
    } cases[] = {
        {AppView::Battle, 1399, SearchLayout::Narrow},
        {AppView::Battle, 1400, SearchLayout::Wide},
        {AppView::History, 1399, SearchLayout::Narrow},
        {AppView::History, 2400, SearchLayout::Wide},
        {AppView::Clan, 1600, SearchLayout::None},
        {AppView::CbLive, 900, SearchLayout::None},
        {AppView::Matchmaking, 1600, SearchLayout::None},
        {AppView::WhatIf, 1600, SearchLayout::None},
        {AppView::Armory, 1600, SearchLayout::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_layout(c.view, c.width), c.layout)
            << static_cast<int>(c.view) << " at " << c.width;
}

TEST(TopBarSearch, TheDrawnBarFollowsTheWindowWidth) {
    {
        TopBar bar(kWideWindow);
        bar.app.state.dialogs.search_open = true;
        bar.frames(1);
        EXPECT_TRUE(bar.recorder.widget_rect("player_search"));
        EXPECT_FALSE(bar.recorder.widget_rect("Search players  ( / )"));
        // Widening the window closes an open search overlay.
        EXPECT_FALSE(bar.app.state.dialogs.search_open);
    }
    {
        // One pixel under the limit replaces the inline field with a button that toggles the
        // overlay.
        TopBar bar(kWideWindow - 1);
        bar.click("Search players  ( / )");
        EXPECT_FALSE(bar.recorder.widget_rect("player_search"));
        EXPECT_TRUE(bar.app.state.dialogs.search_open);
        EXPECT_TRUE(bar.app.state.dialogs.search_focus_pending);
        // Gives the second click something to clear: closing by the button empties the query as
        // well.
        bar.app.state.dialogs.search_query = "abc";
        bar.click("Search players  ( / )");
        EXPECT_FALSE(bar.app.state.dialogs.search_open);
        EXPECT_EQ(bar.app.state.dialogs.search_query, "");
    }
    {
        TopBar bar(2000);
        bar.app.state.nav.view = AppView::Armory;
        bar.app.state.dialogs.search_open = true;
        bar.frames(1);
        EXPECT_FALSE(bar.recorder.widget_rect("player_search"));
        EXPECT_FALSE(bar.recorder.widget_rect("Search players  ( / )"));
        // In a view without search the bar leaves the flag alone. Closing the overlay there is the
        // work of `draw_search_overlay`, which does not run here.
        EXPECT_TRUE(bar.app.state.dialogs.search_open);
    }
}

// Presses "/" as the window delivers it: the key and its character in the same frame. Answers
// whether the bar consumed the key.
bool press_slash(TopBar& bar) {
    bar.gui->press_key(Key::Slash);
    bar.gui->type_text("/");
    bool consumed = false;
    bar.gui->frames(1, [&](FrameInput& input) {
        draw_top_bar(bar.app.state, bar.app.version, bar.commands, bar.window, input);
        // Taken after the bar has been drawn, since that is when it may claim the key. The slash
        // is the only key queued, hence index 0.
        consumed = input.keys.at(0).consumed;
    });
    return consumed;
}

TEST(TopBarSearch, SlashFocusesTheInlineFieldWithoutTypingIt) {
    TopBar bar(kWideWindow);
    bar.frames(1);
    EXPECT_TRUE(press_slash(bar));
    bar.frames(1);
    // Text typed on the next frame reaches the field, and the query holds just "ab" because the
    // slash that gave the focus was kept out.
    bar.gui->type_text("ab");
    bar.frames(1);
    EXPECT_EQ(bar.app.state.dialogs.search_query, "ab");
    EXPECT_FALSE(bar.app.state.dialogs.search_open);
}

TEST(TopBarSearch, EscapeClearsTheInlineFieldWhileTypingAndAfterEnter) {
    TopBar bar(kWideWindow);
    bar.click("player_search");
    bar.gui->type_text("kite");
    bar.frames(1);
    bar.gui->press_key(Key::Escape);
    bar.frames(2);
    EXPECT_EQ(bar.app.state.dialogs.search_query, "");

    // Enter leaves the field with the filter in force; Escape still clears it.
    bar.click("player_search");
    bar.gui->type_text("kite");
    bar.frames(1);
    bar.gui->press_key(Key::Enter);
    // Two frames are run so that the effect of the key is settled before more text is sent.
    bar.frames(2);
    bar.gui->type_text("x");  // the field no longer takes the keys
    bar.frames(1);
    EXPECT_EQ(bar.app.state.dialogs.search_query, "kite");
    bar.gui->press_key(Key::Escape);
    bar.frames(2);
    EXPECT_EQ(bar.app.state.dialogs.search_query, "");

    // With a dialog open, Escape is the dialog's.
    bar.app.state.dialogs.search_query = "kite";
    // Setting the flag is enough: the bar looks at the state, and the dialog itself is not drawn.
    bar.app.state.dialogs.help_open = true;
    bar.gui->press_key(Key::Escape);
    bar.frames(2);
    EXPECT_EQ(bar.app.state.dialogs.search_query, "kite");
}

TEST(TopBarSearch, TheClearButtonShowsWithAFilterAndClearsIt) {
    TopBar bar(kWideWindow);
    bar.frames(1);
    EXPECT_FALSE(bar.recorder.widget_rect("clear_search"));
    bar.app.state.dialogs.search_query = "kite";
    // The button depends on the query alone; the field has not been clicked and does not need the
    // focus.
    bar.frames(1);
    const auto clear = bar.recorder.widget_rect("clear_search");
    const auto field = bar.recorder.widget_rect("player_search");
    ASSERT_TRUE(clear && field);
    EXPECT_EQ(clear->right(), field->right());  // inside the field's width
    bar.click("clear_search");
    EXPECT_EQ(bar.app.state.dialogs.search_query, "");
}

TEST(TopBarSearch, SlashInsideTheFocusedFieldIsTyped) {
    TopBar bar(kWideWindow);
    bar.click("player_search");
    // With the field focused the bar must not claim the key, or the character could not be typed
    // into a query.
    EXPECT_FALSE(press_slash(bar));
    EXPECT_EQ(bar.app.state.dialogs.search_query, "/");
}

TEST(TopBarSearch, SlashOpensTheOverlayInTheNarrowLayoutOnly) {
    {
        TopBar bar(kWideWindow - 1);
        bar.frames(1);
        EXPECT_TRUE(press_slash(bar));
        EXPECT_TRUE(bar.app.state.dialogs.search_open);
        EXPECT_TRUE(bar.app.state.dialogs.search_focus_pending);
    }
    {
        TopBar bar(kWideWindow - 1);
        bar.frames(1);
        // Ctrl with the slash is not the shortcut, so the narrow layout leaves the overlay closed.
        bar.gui->press_key(Key::Slash, KeyModifiers{.ctrl = true});
        bar.frames(1);
        EXPECT_FALSE(bar.app.state.dialogs.search_open);
    }
    {
        // Wide enough for the inline field, but the Clan view has no search, so the key stays free
        // for others.
        TopBar bar;
        bar.app.state.nav.view = AppView::Clan;
        bar.frames(1);
        EXPECT_FALSE(press_slash(bar));
        EXPECT_FALSE(bar.app.state.dialogs.search_open);
    }
}

}  // namespace
}  // namespace tidebell::ui
