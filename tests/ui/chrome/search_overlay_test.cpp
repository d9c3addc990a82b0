/*
 * Runs the search overlay frame by frame in a headless ImGui window and checks what it leaves in
 * AppState and which widget rectangles the recorder saw. The overlay's state lives in
 * `state.dialogs`: an open flag, a flag asking for the keyboard focus, and the query. Tests set
 * these directly or through `open()`, queue keys, text or clicks on the harness, then draw frames
 * so the input takes effect. The last test needs no window and checks the row filter on its own.
 */
#include "ui/chrome/search_overlay.hpp"

#include <gtest/gtest.h>

#include "support_ui/imgui_harness.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using testing::HeadlessImGui;

// The global keys and the overlay, in the order the window runs them.
struct SearchOverlayTest : ::testing::Test {
    HeadlessImGui gui{1200, 800};
    AppState state;
    PaintRecorder recorder;

    // The key handler sees each key before the overlay does, so a digit meant for the text field
    // must be left alone by the first call.
    void draw(FrameInput& input) {
        handle_global_keys(state, input);
        draw_search_overlay(state, input);
    }
    void frames(int count) {
        gui.frames(count, [this](FrameInput& input) { draw(input); });
    }
    // Leaves the query untouched; tests that need one set it themselves. The focus flag is a
    // one-time request that the first drawn frame clears.
    void open() {
        state.dialogs.search_open = true;
        state.dialogs.search_focus_pending = true;
    }
};

TEST_F(SearchOverlayTest, FieldTakesTheFocusOnItsFirstFrameOnly) {
    open();
    frames(1);
    EXPECT_FALSE(state.dialogs.search_focus_pending);
    frames(1);
    // A digit typed into the field is text, not a tab switch.
    gui.type_text("ab3");
    // The key press accompanies the "3" already typed as text. If the global keys acted on it, the
    // view would leave Battle.
    gui.press_key(Key::Digit3);
    frames(2);
    EXPECT_EQ(state.dialogs.search_query, "ab3");
    EXPECT_EQ(state.nav.view, AppView::Battle);

    const auto field = recorder.widget_rect("search_players");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->width(), kOverlaySearchFieldWidth);

    // A click elsewhere takes the focus away for good.
    gui.click(20, 700, [this](FrameInput& input) { draw(input); });
    frames(2);
    gui.type_text("c");
    frames(2);
    // Losing the focus neither closes the overlay nor drops the query; the "c" simply goes
    // nowhere.
    EXPECT_EQ(state.dialogs.search_query, "ab3");
    EXPECT_TRUE(state.dialogs.search_open);
}

TEST_F(SearchOverlayTest, TheBarHangsUnderTheTopBar) {
    open();
    frames(2);
    const auto field = recorder.widget_rect("search_players");
    ASSERT_TRUE(field);
    const auto close = recorder.widget_rect("Close");
    ASSERT_TRUE(close);
    // Frame top at 54, inner margin 9; the row is as tall as the button.
    EXPECT_NEAR(close->top(), 54 + 9, 0.5f);
    // The middle of the whole row, from the field's left edge to the button's right edge, lies
    // near 600, half of the 1200 wide window.
    EXPECT_NEAR((field->left() + close->right()) / 2, 600, 13);
}

TEST_F(SearchOverlayTest, CloseButtonAndEscapeCloseAndEmptyTheQuery) {
    open();
    state.dialogs.search_query = "abc";
    frames(2);
    const auto close = recorder.widget_rect("Close");
    ASSERT_TRUE(close);
    gui.click(close->centre().x, close->centre().y, [this](FrameInput& input) { draw(input); });
    EXPECT_FALSE(state.dialogs.search_open);
    EXPECT_EQ(state.dialogs.search_query, "");

    open();
    state.dialogs.search_query = "abc";
    frames(1);
    // Escape with a modifier is not the overlay's.
    gui.press_key(Key::Escape, KeyModifiers{false, true, false, false});
    frames(1);
    EXPECT_TRUE(state.dialogs.search_open);
    bool consumed = false;
    gui.press_key(Key::Escape);
    gui.frames(1, [&](FrameInput& input) {
        draw(input);
        // Read after drawing and inside the callback, because the mark is on this frame's own
        // input. Exactly one key was queued, so `front()` is the Escape.
        consumed = input.keys.front().consumed;
    });
    EXPECT_TRUE(consumed);
    EXPECT_FALSE(state.dialogs.search_open);
    EXPECT_EQ(state.dialogs.search_query, "");
}

TEST_F(SearchOverlayTest, AnotherViewClosesTheOverlayAndClearsTheQuery) {
    for (AppView view : {AppView::Battle, AppView::History}) {
        open();
        state.nav.view = view;
        state.dialogs.search_query = "x";
        // No frame is drawn in this loop. It shows that the visibility check accepts both views
        // and leaves the query as it was.
        EXPECT_TRUE(search_overlay_visible(state));
        EXPECT_EQ(state.dialogs.search_query, "x");
    }
    // The overlay is still open here with the query "x" from the loop, so a single frame in the
    // Clan view has something to close and clear.
    state.nav.view = AppView::Clan;
    recorder.clear();
    frames(1);
    EXPECT_FALSE(state.dialogs.search_open);
    EXPECT_EQ(state.dialogs.search_query, "");
    EXPECT_FALSE(recorder.widget_rect("search_players"));
    // Returning to Battle does not bring the bar back: the other view closed it rather than hiding
    // it.
    state.nav.view = AppView::Battle;
    frames(1);
    EXPECT_FALSE(recorder.widget_rect("search_players"));
}

TEST(SearchKeepsRow, QueryMatchesTheJoinedFieldsInAnyCase) {
    PlayerRow row;
    row.name = "Kraken_Slayer";
    row.ship_name = "Yamato";
    row.ship_class = "BB";
    row.nation = "japan";
    row.clan_tag = "SEA";
    row.account_id = 500123;
    // With no texts, this row can match only through its id, which is why "0" keeps it while "zz"
    // does not.
    PlayerRow bare;  // no texts at all, a bot's id
    const struct {
        const char* query;
        bool keeps_row;
        bool keeps_bare;
    } cases[] = {
        {"", true, true},           {" ", true, true},     {"KRAKEN", true, false},
        {"yamato bb", true, false}, {"0123", true, false}, {"sea 500", true, false},
        {"zz", false, false},       {"0", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(search_keeps_row(row, c.query), c.keeps_row) << '"' << c.query << '"';
        EXPECT_EQ(search_keeps_row(bare, c.query), c.keeps_bare) << '"' << c.query << '"';
    }
}

}  // namespace
}  // namespace tidebell::ui
