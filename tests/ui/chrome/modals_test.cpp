/*
 * Runs the dialogs, the search overlay and the global keys together on a headless window and
 * checks which of them a key or click reaches. The fixture draws the real surfaces on a default
 * MainApp, and the tests open dialogs by setting flags in its state, send input and read the flags
 * back. Dialogs form a fixed stack, so Escape or a backdrop click takes away one at a time from
 * the top. The tests without the fixture call the functions that prepare a dialog's data directly,
 * including the masking of names in streamer mode and the polling of an update installation.
 */
#include "ui/chrome/modals.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/chrome/search_overlay.hpp"
#include "ui/format.hpp"
#include "ui/paint.hpp"
#include "ui/report/history_records.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::HeadlessImGui;

constexpr float kWidth = 1600;
constexpr float kHeight = 1000;

// The frame's keys and surfaces in the order the window runs them, on a default application.
struct ModalsTest : ::testing::Test {
    HeadlessImGui gui{kWidth, kHeight};
    MainApp app;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    // Rises when closing a dialog resets the connection diagnosis, which leaves no trace in the
    // application's state.
    int conn_resets = 0;

    void SetUp() override {
        commands.settings.reset_conn_diag_status = [this] { ++conn_resets; };
    }
    // The same input goes through all three calls. The search overlay is drawn before the dialogs,
    // yet with both open Escape belongs to the dialog, so the order of these calls alone does not
    // decide who gets the key.
    void draw(FrameInput& input) {
        handle_global_keys(app.state, input);
        draw_search_overlay(app.state, input);
        draw_modal_dialogs(app, commands, input);
    }
    void frame() {
        gui.frames(1, [this](FrameInput& input) { draw(input); });
    }
    // The key is only queued by the harness; it takes effect in the frame that follows.
    void escape() {
        gui.press_key(Key::Escape);
        frame();
    }
    void click(ImVec2 at) {
        gui.click(at.x, at.y, [this](FrameInput& input) { draw(input); });
    }
};

// An enemy with both an account id and an arena id, so the real name can be looked up by either.
// Its ship id, 4001, is the key used for the ship builds in the player detail test.
ResultRow enemy_row() {
    ResultRow clicked;
    PlayerRow& row = clicked.player;
    row.name = "Enemy 2";
    row.account_id = 777;
    row.arena_id = 12;
    row.ship_id = 4001;
    row.ship_class = "DD";
    row.relation = 2;
    row.clan_tag = "TAG";
    return clicked;
}

// The tests pass 0 for an id the row does not have, so such a row can be matched only by the other
// id.
PlayerRow status_row(std::string name, std::int64_t account_id, std::int64_t arena_id) {
    PlayerRow row;
    row.name = std::move(name);
    row.account_id = account_id;
    row.arena_id = arena_id;
    return row;
}

TEST_F(ModalsTest, EscapeClosesOnlyTheTopMostDialog) {
    struct Case {
        const char* name;
        void (*open)(AppState&);
        // One inner list per Escape. The columns run from the lowest dialog to the topmost, so
        // each Escape turns the rightmost true into false and leaves the rest: with settings and
        // help open, the first closes settings and the second closes help.
        std::vector<std::vector<bool>> after_each_escape;  // sign-in, detail, chat, help, settings
    };
    const Case cases[] = {
        {"help under settings",
         [](AppState& s) { s.dialogs.help_open = s.dialogs.settings_open = true; },
         {{false, false, false, true, false}, {false, false, false, false, false}}},
        {"sign-in under player detail",
         [](AppState& s) {
             s.dialogs.auth_open = true;
             s.dialogs.player_detail = enemy_row();
         },
         {{true, false, false, false, false}, {false, false, false, false, false}}},
        {"all five",
         [](AppState& s) {
             s.dialogs.auth_open = s.dialogs.chat_open = s.dialogs.help_open =
                 s.dialogs.settings_open = true;
             s.dialogs.player_detail = enemy_row();
         },
         {{true, true, true, true, false},
          {true, true, true, false, false},
          {true, true, false, false, false},
          {true, false, false, false, false},
          {false, false, false, false, false}}},
    };
    for (const Case& c : cases) {
        // The state starts afresh for each case while the harness and its window carry on, so only
        // the flags set by open make a difference.
        app.state = AppState{};
        c.open(app.state);
        // One frame without a key draws the dialogs as open before the first Escape arrives.
        frame();
        for (std::size_t i = 0; i < c.after_each_escape.size(); ++i) {
            escape();
            std::vector<bool> open;
            // kDialogs has to keep the column order of the table above, or the comparison would
            // mix up the dialogs.
            for (Dialog dialog : kDialogs)
                open.push_back(dialog_open(app.state, dialog));
            EXPECT_EQ(open, c.after_each_escape[i]) << c.name << ", escape " << i + 1;
        }
    }
}

TEST_F(ModalsTest, ClosingTheSignInClearsItsAttemptOnlyWhenItIsOnTop) {
    app.state.dialogs.auth_open = true;
    app.state.dialogs.settings_open = true;
    app.state.sign_in.login_error = "Timed out";
    app.state.sign_in.login_pending = true;
    app.state.dialogs.folder_rejected = true;
    // Settings lies above the sign-in, so this Escape clears only what belongs to settings, the
    // rejected folder. The pending attempt and its error have to survive, and no reset may be
    // sent.
    escape();
    EXPECT_FALSE(app.state.dialogs.settings_open);
    EXPECT_FALSE(app.state.dialogs.folder_rejected);
    EXPECT_EQ(app.state.sign_in.login_error, "Timed out");
    EXPECT_EQ(conn_resets, 0);
    // Now the sign-in is on top. Closing it drops the error and the pending flag and resets the
    // connection diagnosis exactly once.
    escape();
    EXPECT_FALSE(app.state.dialogs.auth_open);
    EXPECT_EQ(app.state.sign_in.login_error, "");
    EXPECT_FALSE(app.state.sign_in.login_pending);
    EXPECT_EQ(conn_resets, 1);
}

TEST_F(ModalsTest, EscapeUnderAnOpenSearchClosesTheDialogFirst) {
    app.state.dialogs.search_open = true;
    app.state.dialogs.search_query = "kraken";
    app.state.dialogs.help_open = true;
    frame();
    // The first Escape goes to the help dialog and must leave the search open with its text; only
    // the second closes the search, which also empties the query.
    escape();
    EXPECT_FALSE(app.state.dialogs.help_open);
    EXPECT_TRUE(app.state.dialogs.search_open);
    EXPECT_EQ(app.state.dialogs.search_query, "kraken");
    escape();
    EXPECT_FALSE(app.state.dialogs.search_open);
    EXPECT_EQ(app.state.dialogs.search_query, "");
}

TEST_F(ModalsTest, BackdropsDarkenTheWindowAndTheirClicksCloseTheTopMostDialog) {
    app.state.dialogs.help_open = true;
    app.state.dialogs.settings_open = true;
    {
        PaintRecorder recorder;
        frame();
        frame();
        // The recorder gathers the records of each frame it sees. Without clearing, the two
        // earlier frames would add their backdrops to the count below.
        recorder.clear();
        frame();
        int backdrops = 0;
        for (const PaintRecord& record : recorder.of_kind(PaintKind::FilledRect))
            if (record.colour == kBackdropFill) {
                ++backdrops;
                EXPECT_EQ(record.rect.min.x, 0);
                EXPECT_EQ(record.rect.max.x, kWidth);
                EXPECT_EQ(record.rect.max.y, kHeight);
            }
        // Each open dialog paints its own backdrop over the window, so two open dialogs darken it
        // twice.
        EXPECT_EQ(backdrops, 2);
    }
    // Inside the settings dialog nothing closes.
    click(ImVec2(kWidth / 2, kHeight / 2));
    EXPECT_TRUE(app.state.dialogs.settings_open);
    // Outside it: the settings backdrop takes the click, then the help backdrop.
    click(ImVec2(20, 20));
    // One click closes one dialog: the click that hits the settings backdrop must not also reach
    // the help backdrop beneath it.
    EXPECT_FALSE(app.state.dialogs.settings_open);
    EXPECT_TRUE(app.state.dialogs.help_open);
    frame();
    click(ImVec2(20, 20));
    EXPECT_FALSE(app.state.dialogs.help_open);
}

TEST_F(ModalsTest, DefaultBodyShowsTheTitleAndItsCloseButtonCloses) {
    app.state.dialogs.help_open = true;
    PaintRecorder recorder;
    frame();
    frame();
    const PaintRecord* title = recorder.find_text("Help");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->family, FontFamily::Semibold);
    EXPECT_EQ(title->size, 18);
    // The button ends where the header ends, at 800 + 183 = 983 across the 1600 wide window. This
    // catches a header that is laid out wider or narrower than the body.
    const auto close = recorder.widget_rect("close_button");
    ASSERT_TRUE(close);
    // The header spans the body's width: 366 wide, centred.
    EXPECT_NEAR(close->right(), kWidth / 2 + 366 / 2.0f, 1);
    click(close->centre());
    EXPECT_FALSE(app.state.dialogs.help_open);
}

// F1 works even while a text field has the input, but digits typed there must stay text and not
// switch the view. Several keys in one frame are taken together: two presses of F1 open help once
// instead of opening and closing it, and of 5 and 2 the 5 wins, though it came first. Battle is
// the view of a new state, so expecting it means that nothing was picked.
TEST_F(ModalsTest, GlobalKeys) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        bool in_text_field;
        bool help_open;
        AppView view;
    };
    const Case cases[] = {
        {"F1 opens help", {Key::F1}, false, true, AppView::Battle},
        {"F1 in a text field", {Key::F1}, true, true, AppView::Battle},
        {"two F1 toggle once", {Key::F1, Key::F1}, false, true, AppView::Battle},
        {"3 typed into a field", {Key::Digit3}, true, false, AppView::Battle},
        {"3 picks Clan", {Key::Digit3}, false, false, AppView::Clan},
        {"the highest digit wins", {Key::Digit5, Key::Digit2}, false, false, AppView::Matchmaking},
        {"8 and 0 are no views", {Key::Digit8, Key::Digit0}, false, false, AppView::Battle},
    };
    for (const Case& c : cases) {
        AppState state;
        FrameInput input;
        // All keys of a case go into a single input, which makes them arrive in the same frame.
        for (Key key : c.keys)
            input.keys.push_back(KeyEvent{key});
        input.wants_text_input = c.in_text_field;
        handle_global_keys(state, input);
        EXPECT_EQ(state.dialogs.help_open, c.help_open) << c.name;
        EXPECT_EQ(state.nav.view, c.view) << c.name;
    }
}

TEST(PlayerDetailInputs, SizeBuildsAndTheStreamerSafeTitle) {
    AppState state;
    BattleStatus& status = state.live.status.status;
    status.allies = {status_row("RealAlly", 501, 0)};
    // The two entries split what is known of one enemy: the first matches account id 777 but has
    // no name, the second has the name but matches only by arena id 12. The lookup must go on past
    // the nameless match.
    status.enemies = {status_row("", 777, 0), status_row("RealEnemy", 0, 12)};
    // Builds are keyed by the ship id written as text, so 4001 finds a total of 3. The loading
    // flag may be set while builds are already there, and both have to be passed on.
    store_answer(state.live.ship_builds,
                 json{{"builds", {{"4001", {{"total", 3}}}}}, {"loading", true}},
                 decode_ship_builds);
    store_report_answer(state.report, state.report.replay_builds, json{{"ready", true}},
                        decode_replay_builds);

    state.dialogs.player_detail = enemy_row();
    auto enemy = player_detail_inputs(state, 1000);
    ASSERT_TRUE(enemy);
    EXPECT_EQ(enemy->title, "[TAG] Enemy 2");
    EXPECT_EQ(enemy->width, kEnemyDetailWidth);
    EXPECT_FALSE(enemy->show_build_column);
    EXPECT_EQ(enemy->inner_height, 780);
    ASSERT_NE(enemy->meta_build, nullptr);
    EXPECT_EQ(enemy->meta_build->total, 3u);
    EXPECT_TRUE(enemy->meta_loading);
    // Compares addresses: the inputs point into the state's own record and hold no copy. They must
    // not be used after the slot is stored anew, cleared or destroyed.
    EXPECT_EQ(enemy->battle_builds, &*state.report.replay_builds.record);
    EXPECT_EQ(enemy->class_colour, class_color("DD"));
    EXPECT_FALSE(enemy->hide_profile_button);

    // Streamer mode: the masked name titles the window, without a tag; the real name (found
    // by the arena id, the account id's entry having none) only keys the builds.
    state.prefs.streamer_mode = true;
    enemy = player_detail_inputs(state, 400);
    ASSERT_TRUE(enemy);
    EXPECT_EQ(enemy->title, "Enemy 2");
    EXPECT_EQ(enemy->shown_name, "Enemy 2");
    EXPECT_EQ(enemy->build_match_name, "RealEnemy");
    EXPECT_TRUE(enemy->hide_profile_button);
    // With a height of 400 the inner height stops at its lower limit, so a low window does not
    // squeeze the dialog further.
    EXPECT_EQ(enemy->inner_height, kDetailMinInnerHeight);

    // The player's own row, with streamer mode still on: the name and tag stay unmasked and the
    // profile button stays. Ship 9 has no entry in the builds, so the pointer to them is null,
    // which users of the inputs must allow for.
    ResultRow own = enemy_row();
    own.player.relation = 0;
    own.player.is_self = true;
    own.player.name = "Me";
    own.player.ship_id = 9;
    state.dialogs.player_detail = own;
    const auto self = player_detail_inputs(state, 1000);
    ASSERT_TRUE(self);
    EXPECT_EQ(self->title, "[TAG] Me");
    EXPECT_EQ(self->width, kDetailWidth);
    EXPECT_TRUE(self->show_build_column);
    EXPECT_FALSE(self->hide_profile_button);
    EXPECT_EQ(self->meta_build, nullptr);

    // Builds that did not decode count as not ready; without an answer there are none.
    store_report_answer(state.report, state.report.replay_builds, json::array(),
                        decode_replay_builds);
    ASSERT_NE(player_detail_inputs(state, 1000)->battle_builds, nullptr);
    EXPECT_FALSE(player_detail_inputs(state, 1000)->battle_builds->ready);
    // An empty slot gives a null pointer, unlike the undecodable answer above, which gives a
    // record that is not ready. Callers have to tell the two apart.
    state.report.replay_builds = {};
    EXPECT_EQ(player_detail_inputs(state, 1000)->battle_builds, nullptr);

    state.dialogs.player_detail.reset();
    // Without a selected player there is nothing to show, and the result is an empty optional.
    EXPECT_FALSE(player_detail_inputs(state, 1000));
}

TEST(ChatBattleMask, TheReportsPlayersAreMaskedInStreamerModeOnly) {
    AppState state;
    store_report_answer(state.report, state.report.battle_intel,
                        json{{"allies", {{{"name", "Mate"}, {"clan_tag", "TAG"}}}},
                             {"enemies", {{{"name", "Foe"}}}}},
                        decode_replay_report);
    ASSERT_TRUE(state.report.battle_intel.record) << state.report.battle_intel.error;
    // The report is already loaded here, so it is the preference and not the presence of players
    // that turns the mask on.
    EXPECT_FALSE(chat_battle_mask(state).enabled);
    state.prefs.streamer_mode = true;
    const StreamerMask mask = chat_battle_mask(state);
    EXPECT_TRUE(mask.enabled);
    // Aliases are numbered from 1 on each side separately, so the first ally and the first enemy
    // both get the number 1. Clan tags go into a set of their own.
    EXPECT_EQ(mask.aliases.at("Mate"), "Ally 1");
    EXPECT_EQ(mask.aliases.at("Foe"), "Enemy 1");
    EXPECT_TRUE(mask.hidden_clan_tags.count("TAG"));
    // The aliases are worked out from the report on each call, so none remain once the report is
    // gone.
    state.report.battle_intel = {};
    EXPECT_TRUE(chat_battle_mask(state).aliases.empty());
}

TEST_F(ModalsTest, PopupAndPromptShowTheirBodiesWithoutBackdrops) {
    ModalBodies bodies;
    std::optional<UpdateState> handed;
    // Acts as a body of known height that fills the width it is given, which lets the test read
    // the surface's width from the recorded rectangle. The cursor position has to be read before
    // the dummy item is placed, because placing it moves the cursor on.
    auto area = [](const char* id, float height) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        ImGui::Dummy(ImVec2(width, height));
        record_widget(id, Rect::from_size(at, ImVec2(width, height)));
    };
    bodies.update_popup = [&](Dialogs&, SelfUpdateState&,
                              const std::optional<UpdateState>& status) {
        handed = status;
        area("popup_body", 100);
    };
    bodies.share_prompt = [&](Dialogs&, SettingsMirror&) { area("prompt_body", 40); };
    app.state.update.available_update = UpdateManifest{"1.9.0"};
    app.state.dialogs.share_prompt_open = true;
    // progress and the state share one slot, so what is put here is what the popup polls and hands
    // to its body.
    auto progress = make_slot<UpdateState>();
    progress->put(UpdateVerifying{});
    app.state.update.update_install = progress;

    const std::function<void(FrameInput&)> draw_all = [&](FrameInput& input) {
        draw_update_popup(app.state, bodies);
        draw_share_prompt(app.state, bodies);
        draw_modal_dialogs(app, commands, input);
    };
    PaintRecorder recorder;
    gui.frames(3, draw_all);
    EXPECT_EQ(handed, UpdateState(UpdateVerifying{}));
    const auto popup = recorder.widget_rect("popup_body");
    ASSERT_TRUE(popup);
    EXPECT_NEAR(popup->width(), kUpdatePopupWidth, 1);
    EXPECT_NEAR(popup->centre().x, kWidth / 2, 1);
    EXPECT_NEAR(popup->centre().y, kHeight / 2, 1);
    const auto prompt = recorder.widget_rect("prompt_body");
    ASSERT_TRUE(prompt);
    EXPECT_NEAR(prompt->width(), kSharePromptWidth, 1);
    EXPECT_NEAR(prompt->bottom(), kHeight - kSharePromptBottomGap - 12, 1);
    // The recorder was not cleared between the three frames, so this finds a backdrop painted in
    // any of them.
    for (const PaintRecord& record : recorder.of_kind(PaintKind::FilledRect))
        EXPECT_NE(record.colour, kBackdropFill);

    // Escape is not theirs.
    gui.press_key(Key::Escape);
    // The modal dialogs are drawn in this frame as well, so their handling of Escape runs and has
    // to leave both the prompt and the installation alone.
    gui.frames(1, draw_all);
    EXPECT_TRUE(app.state.dialogs.share_prompt_open);
    EXPECT_TRUE(app.state.update.update_install);
}

TEST(UpdatePopup, AFailedInstallTurnsBackIntoTheOfferEvenWhileHidden) {
    AppState state;
    state.dialogs.update_dismissed = true;
    auto progress = make_slot<UpdateState>();
    state.update.update_install = progress;
    // An empty slot means that the installation has started but has not reported yet. Polling
    // returns nothing and must not take this for a failure; the next poll finds the slot still in
    // place.
    EXPECT_FALSE(poll_update_install(state));  // nothing written yet
    progress->put(UpdateDownloading{10, 100});
    EXPECT_EQ(poll_update_install(state), UpdateState(UpdateDownloading{10, 100}));
    EXPECT_TRUE(state.update.update_install);

    state.update.available_update = UpdateManifest{"1.9.0"};
    EXPECT_TRUE(update_popup_open(state));  // a running installation shows though dismissed
    // Written through the test's own handle to the shared slot, as a later report of the same
    // installation.
    progress->put(UpdateFailed{"Signature mismatch"});
    // A failure is not returned as a state. Polling moves its message to update_error and lets go
    // of the installation, so the popup can offer the update again.
    EXPECT_FALSE(poll_update_install(state));
    EXPECT_EQ(state.update.update_error, "Signature mismatch");
    EXPECT_FALSE(state.update.update_install);
    // With no installation running the earlier dismissal counts again, so the popup stays hidden
    // although an update is available and an error is stored.
    EXPECT_FALSE(update_popup_open(state));
}

}  // namespace
}  // namespace tidebell::ui
