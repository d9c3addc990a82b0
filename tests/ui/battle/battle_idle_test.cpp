/*
 * Checks the idle battle page on two levels. The first tests call the functions that turn paths,
 * flags, JSON answers and numbers into display text, and compare the results with expected values.
 * The later ones draw the real views in a headless ImGui, find widgets through a paint recorder,
 * click them, and then read the recorded text, the shared AppState and the settings file on disk.
 * The recorder is cleared only by the fixture's draw(), so a test has to draw again after a click
 * before it looks at the text that click caused.
 */
#include "ui/battle/battle_idle.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/api_state.hpp"
#include "support/env_guard.hpp"
#include "support/settings_fixture.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/paint.hpp"
#include "ui/status/folder_answer.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using tidebell::testing::HeadlessImGui;
using tidebell::testing::RecordingWindow;

// ---- Decisions ----

TEST(ShortenedFolder, KeepsShortPathsAndShowsTheLastTwoPartsOfLongOnes) {
    // A path is cut only when it has more than two non-empty parts. "D:\Games\replays" has three
    // (the drive counts), so it becomes "…\Games\replays", while "C:/replays" has two and stays as
    // typed. Doubled and trailing separators add no parts, which is why "/home//ann///replays" and
    // "/home/ann/replays/" give the same result.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"D:\\Games\\replays", "…\\Games\\replays"},
        {"C:/replays", "C:/replays"},
        {"\\/\\//", "\\/\\//"},  // only separators: no parts at all
        {"/home/ann/Games/World_of_Warships/replays", "…/World_of_Warships/replays"},
        {"/home/ann/replays/", "…/ann/replays"},
        {"/replays", "/replays"},
        // A path holding any "\" keeps the Windows joint.
        {"Z:/games\\wows/replays", "…\\wows\\replays"},
        {"/home//ann///replays", "…/ann/replays"},
    };
    for (const auto& [path, shown] : cases)
        EXPECT_EQ(shortened_folder(path), shown) << path;
}

TEST(ConnectionCardModel, RowsFollowTheConnectionAndTheStatus) {
    // Builds a status from the three fields the card depends on. The watched folder comes last and
    // defaults to empty, so a case names it only when configured and watched folders matter
    // together.
    const auto status = [](std::string configured, std::string warning, std::string watched = "") {
        BattleStatus s;
        s.replays_path_configured = std::move(configured);
        s.replays_path_watched = std::move(watched);
        s.watch_warning = std::move(warning);
        return s;
    };
    struct Case {
        bool connected;
        BattleStatus status;
        std::string client, folder, tooltip, warning;
    };
    // The cases cover the order of choice for the folder row: a configured path wins, then the
    // watched one, then "Auto-detect". The shown value is shortened, but the tooltip keeps the
    // whole path. The warning passes through unchanged whether or not the client is connected.
    const std::vector<Case> cases = {
        {false, BattleStatus{}, "Not detected", "Auto-detect", "", ""},
        {true, status("", ""), "Connected", "Auto-detect", "", ""},
        {true, status("D:\\Games\\replays", ""), "Connected", "…\\Games\\replays",
         "D:\\Games\\replays", ""},
        {false, status("/home/ann/wows/replays", "Replays folder is not readable"), "Not detected",
         "…/wows/replays", "/home/ann/wows/replays", "Replays folder is not readable"},
        // A folder found by itself is named too, and the tooltip says how it was found.
        {true, status("", "", "/home/ann/.steam/World_of_Warships/replays"), "Connected",
         "…/World_of_Warships/replays",
         "Found automatically: /home/ann/.steam/World_of_Warships/replays", ""},
        // A chosen folder is also the watched one: it keeps its own tooltip.
        {true, status("/srv/replays", "", "/srv/replays"), "Connected", "/srv/replays",
         "/srv/replays", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.replays_path_configured);
        const ConnectionCardModel model = connection_card_model(c.connected, c.status);
        EXPECT_EQ(model.rows[0].label, "Game client");
        EXPECT_EQ(model.rows[0].value, c.client);
        EXPECT_EQ(model.rows[0].colour, c.connected ? rgb(0x5cb892) : rgb(0xd6b05c));
        EXPECT_EQ(model.rows[1].label, "Replays folder");
        EXPECT_EQ(model.rows[1].value, c.folder);
        EXPECT_EQ(model.rows[1].tooltip, c.tooltip);
        // The third row does not depend on the case: its value is fixed and its tooltip stays
        // empty for every combination above.
        EXPECT_EQ(model.rows[2].value, "brinedex Monitor API");
        EXPECT_EQ(model.rows[2].tooltip, "");
        EXPECT_EQ(model.watch_warning, c.warning);
    }
}

TEST(IdleTexts, StandbyChipAndAccountCardFollowTheirFlags) {
    EXPECT_EQ(standby_chip(true).text, "Game client connected");
    EXPECT_EQ(standby_chip(true).colour, rgb(0x5cb892));
    EXPECT_EQ(standby_chip(false).text, "Waiting for game client");
    EXPECT_EQ(standby_chip(false).colour, rgb(0xd6b05c));

    // The record made here always says signed_in, so the tests below can tell whether the model
    // follows the record or the separate flag passed beside it.
    const auto account = [](std::string display, std::string region) {
        SignInStatus s;
        s.signed_in = true;
        s.display = std::move(display);
        s.region = std::move(region);
        return s;
    };
    // The flag argument decides. It is false here while the record says signed in and carries a
    // name, and the model still comes out signed out, with the sign-in button and no name.
    const AccountCardModel out = account_card_model(false, account("Kestrel", ""));
    EXPECT_FALSE(out.signed_in);
    EXPECT_EQ(out.button, "Sign in with Wargaming");
    EXPECT_EQ(out.display, "");

    const AccountCardModel eu = account_card_model(true, account("Kestrel_Sea", "eu"));
    EXPECT_EQ(eu.display, "Kestrel_Sea");
    EXPECT_EQ(eu.region_line, "Region · EU");
    EXPECT_EQ(eu.button, "Manage account");

    // No region: no region line.
    EXPECT_EQ(account_card_model(true, account("K", "")).region_line, "");
    // A signed-in flag with a default record gives an empty name, not a made-up one.
    EXPECT_EQ(account_card_model(true, SignInStatus{}).display, "");
}

// Covers both ends of a folder request: what is submitted from the typed text, and how the JSON
// answer is read afterwards.
TEST(FolderAnswers, TypedPathsAreTrimmedAndAnswersDecideTheMessages) {
    EXPECT_EQ(submitted_folder("  /home/ann/wows \t"), "/home/ann/wows");
    // Text that is blank after trimming yields nullopt rather than an empty path, so a caller can
    // tell that there is nothing to submit.
    EXPECT_EQ(submitted_folder(" \t "), std::nullopt);
    EXPECT_EQ(submitted_folder(""), std::nullopt);

    // A true "ok" silences the message even when an "error" text comes with it.
    EXPECT_EQ(folder_message_after({{"ok", true}, {"error", "ignored"}}), "");
    EXPECT_EQ(folder_message_after({{"ok", false}, {"error", "Could not use that folder."}}),
              "Could not use that folder.");
    // The string "true" is not the boolean true, so this answer counts as failed and its error
    // text is shown. A null answer has no text to offer and gives an empty message.
    EXPECT_EQ(folder_message_after({{"ok", "true"}, {"error", "text ok"}}), "text ok");
    EXPECT_EQ(folder_message_after(json()), "");

    // Only the JSON value false is a refusal.
    EXPECT_TRUE(folder_rejected_after(json(false)));
    // Missing, null, zero and the string "false" all count as not refused, so an odd answer does
    // not raise the refusal note.
    for (const json& answer :
         {json(true), json(), json::object(), json{{"error", "x"}}, json(0), json("false")})
        EXPECT_FALSE(folder_rejected_after(answer)) << answer.dump();
}

TEST(CapabilityTexts, CountsRangesAndTheSpottingOrderCap) {
    // The multiplier appears from two upwards; counts of 0 and 1 both give the bare name.
    EXPECT_EQ(capability_entry_text("Des Moines", 0), "Des Moines");
    EXPECT_EQ(capability_entry_text("Des Moines", 1), "Des Moines");
    EXPECT_EQ(capability_entry_text("Des Moines", 2), "Des Moines ×2");

    // Ranges are rounded to one decimal and a trailing ".0" is dropped: 7.96 rounds to 8.0 and
    // shows as "8", while 7.94 rounds to 7.9 and keeps its decimal.
    const std::vector<std::pair<float, std::string>> ranges = {
        {7.96f, "8"}, {7.94f, "7.9"}, {12.0f, "12"}, {5.86f, "5.9"}, {0.0f, "0"}};
    for (const auto& [km, text] : ranges)
        EXPECT_EQ(spot_range_text(km), text) << km;

    // Nine ships from S0 at 6.0 to S8 at 6.8. Six are shown, so the last visible one is S5 at 6.0
    // + 0.5 = 6.5, and 9 - 6 = 3 are left for the "more" count.
    std::vector<std::pair<std::string, float>> nine;
    for (int i = 0; i < 9; ++i)
        nine.emplace_back("S" + std::to_string(i), 6.0f + 0.1f * static_cast<float>(i));
    const SpotOrderTexts capped = spot_order_texts(nine);
    ASSERT_EQ(capped.shown.size(), 6u);
    EXPECT_EQ(capped.shown.front(), "S0 6");
    EXPECT_EQ(capped.shown.back(), "S5 6.5");
    EXPECT_EQ(capped.more, 3u);

    // The edge of the cap: exactly six entries leave nothing over, and the seventh is the first to
    // be counted instead of shown.
    EXPECT_EQ(spot_order_texts(std::span(nine).first(6)).more, 0u);
    EXPECT_EQ(spot_order_texts(std::span(nine).first(7)).more, 1u);
}

// ---- On screen ----

// The idle page, the folder picker and the demo banner over the program's own commands: the
// real settings file in a temporary folder and the fake platform's folder dialog.
struct IdlePageTest : tidebell::testing::SettingsFolderTest {
    // The job runner drops each job it is handed and returns an empty string, so background work
    // given to it does not run during these tests.
    std::shared_ptr<ApiState> api =
        api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
    // Built from api, so it must stay declared after it: members are initialised in declaration
    // order.
    AppCommands commands = program_app_commands(api);
    AppState state;
    RecordingWindow window;
    HeadlessImGui gui{1600, 1000};
    PaintRecorder recorder;

    // These four fields are the page's inputs. The body reads them again on each frame, so a test
    // changes a field and draws to see the effect.
    bool connected = false;
    BattleStatus status;
    bool signed_in = false;
    SignInStatus wg_auth;
    // What a frame draws. Tests of the picker, the banner or the capability rows replace it before
    // their first draw or click, and the helpers below then work on that view instead.
    std::function<void()> body = [this] {
        battle_idle_view(connected, status, state, signed_in, wg_auth, commands, window);
    };

    // Draws the body in one undecorated window that fills the display. NoSavedSettings keeps ImGui
    // from restoring or saving this window's place, so no layout carries over between runs.
    void frame() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("idle", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
    }
    // Clears the recorder once before the run, not between its frames. Checks that join or count
    // records should therefore follow a draw of a single frame.
    void draw(int frames = 1) {
        recorder.clear();
        gui.frames(frames, [this] { frame(); });
    }
    // Draws first, so the rectangle belongs to the current state and not to an earlier layout. A
    // missing widget is reported with ADD_FAILURE, since the fatal ASSERT macros cannot be used in
    // a function that returns a value; the caller then carries on with an empty rectangle.
    Rect rect_of(const std::string& id) {
        draw();
        const auto rect = recorder.widget_rect(id);
        if (!rect) ADD_FAILURE() << "no widget " << id;
        return rect.value_or(Rect{});
    }
    // Clicks the middle of the widget while the current body runs, so its handlers act on the
    // shared state. The record made before the click is not cleared here.
    void click(const std::string& id) {
        const Rect rect = rect_of(id);
        gui.click(rect.centre().x, rect.centre().y, [this] { frame(); });
    }
    // The two frames drawn after moving the mouse start from a cleared record, so text found
    // afterwards was drawn while hovering.
    void hover(const std::string& id) {
        const Rect rect = rect_of(id);
        ImGui::GetIO().MousePos = rect.centre();
        draw(2);
    }
    // Parses with exceptions turned off, so malformed text gives a discarded value here. Calling
    // value() on that still throws, because it is not an object, and the test fails there.
    json stored() const {
        return json::parse(tidebell::testing::read_file(config()), nullptr, false);
    }
    bool drawn(std::string_view text) const { return recorder.find_text(text) != nullptr; }
};

TEST_F(IdlePageTest, StandbyTextStaysWhileTheChipFollowsTheConnection) {
    for (bool on : {false, true}) {
        connected = on;
        draw();
        SCOPED_TRACE(on);
        EXPECT_TRUE(drawn("Standby"));
        EXPECT_TRUE(
            drawn("Connected and watching for your next battle. Both teams will populate "
                  "automatically the moment you load in."));
        EXPECT_EQ(drawn("Game client connected"), on);
        EXPECT_EQ(drawn("Waiting for game client"), !on);
        EXPECT_EQ(drawn("Not detected"), !on);
    }
    // These checks read the last frame of the loop, the one drawn with the connection on.
    EXPECT_TRUE(drawn("How it works"));
    for (std::string_view step :
         {"Launch World of Warships", "Enter any battle", "Both teams populate with live stats"})
        EXPECT_TRUE(drawn(step)) << step;
}

// An answer the window cannot read leaves the record of no answer: the page's defaults.
TEST_F(IdlePageTest, StatusesThatCannotBeReadDrawTheDefaults) {
    for (const json& odd : {json(), json("text"), json::array({1}), json(7)}) {
        // A new cache for each answer, so no status from the round before can stand in for the
        // unreadable one.
        BattleStatusCache cache;
        status = store_battle_status(cache, odd);
        EXPECT_NO_THROW(draw(3)) << odd.dump();
        EXPECT_TRUE(drawn("Auto-detect"));
        EXPECT_TRUE(drawn("Waiting for game client"));
        EXPECT_TRUE(drawn("Sign in with Wargaming"));
    }
}

TEST_F(IdlePageTest, EachShortcutSwitchesTheViewAndNothingElse) {
    const std::vector<std::pair<std::string, AppView>> cards = {
        {"Clan Dashboard", AppView::Clan},      {"Matchmaking", AppView::Matchmaking},
        {"What-if Simulator", AppView::WhatIf}, {"Battle History", AppView::History},
        {"Armor Viewer", AppView::Armory},
    };
    for (const auto& [title, view] : cards) {
        // Back to the battle view before each click, so the expected view can only come from the
        // card just clicked.
        state.nav.view = AppView::Battle;
        click(title);
        EXPECT_EQ(state.nav.view, view) << title;
    }
    // Checked once after all the cards: no dialog was opened, no sign-in answer was fetched and no
    // settings file was written.
    EXPECT_FALSE(state.dialogs.auth_open);
    EXPECT_TRUE(state.sign_in.auth_status.answer.is_null());
    EXPECT_FALSE(state.dialogs.folder_rejected);
    EXPECT_FALSE(std::filesystem::exists(config()));
}

TEST_F(IdlePageTest, AccountButtonsStoreTheSignInStatusAndOpenTheDialog) {
    click("Sign in with Wargaming");
    EXPECT_TRUE(state.dialogs.auth_open);
    // Stops here with the error's own text if the status could not be fetched, because the checks
    // below would mean little without it.
    ASSERT_TRUE(state.sign_in.auth_status.error.empty()) << state.sign_in.auth_status.error;
    EXPECT_FALSE(state.sign_in.auth_status.status.signed_in);
    EXPECT_FALSE(state.sign_in.auth_status.status.regions.empty());

    // Clears what the first click left behind, so the checks after "Manage account" cannot pass on
    // old results.
    state.dialogs.auth_open = false;
    state.sign_in.auth_status = SignInStatusCache{};
    // The page takes the signed-in flag apart from the record, so both are set to describe one
    // consistent state.
    signed_in = true;
    wg_auth.signed_in = true;
    wg_auth.display = "Kestrel_Sea";
    wg_auth.region = "eu";
    draw();
    EXPECT_TRUE(drawn("Kestrel_Sea"));
    EXPECT_TRUE(drawn("Region · EU"));
    EXPECT_FALSE(drawn("Sign in with Wargaming"));
    click("Manage account");
    EXPECT_TRUE(state.dialogs.auth_open);
    EXPECT_FALSE(state.sign_in.auth_status.status.regions.empty());

    // Signed in without a region: no region line.
    wg_auth.region.clear();
    draw();
    EXPECT_TRUE(drawn("Manage account"));
    // rfind with position 0 matches only at the start of the text, so this looks for any line
    // beginning with "Region".
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
        EXPECT_EQ(r.text.rfind("Region", 0), std::string::npos) << r.text;
}

TEST_F(IdlePageTest, ChangeReplaysFolderShowsTheNoteOnlyAfterARefusal) {
    const tidebell::testing::TempDir games;
    std::filesystem::create_directories(games.path() / "not_a_game");
    std::filesystem::create_directories(games.path() / "wows" / "replays");

    fake.shell.next_picked_folder = games.path() / "not_a_game";
    click("Change replays folder");
    EXPECT_TRUE(state.dialogs.folder_rejected);
    draw();
    // The note may be painted in several pieces when it wraps. The pieces are picked out by text
    // size and colour and joined with spaces to give back the whole sentence.
    std::string shown;
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
        if (r.size == 11.0f && r.colour == rgb(0xd6b05c))
            shown += (shown.empty() ? "" : " ") + r.text;
    EXPECT_EQ(shown,
              "That folder isn't a World of Warships install or replays folder — still watching "
              "the previous one.");
    EXPECT_FALSE(std::filesystem::exists(config()));

    // An accepted folder is stored and clears the note; so does a cancelled dialog.
    fake.shell.next_picked_folder = games.path() / "wows" / "replays";
    click("Change replays folder");
    EXPECT_FALSE(state.dialogs.folder_rejected);
    // The stored path is compared in canonical form, with links resolved, because the temporary
    // folder itself may be reached through a link.
    EXPECT_EQ(stored().value("replays_path", ""),
              std::filesystem::canonical(games.path() / "wows" / "replays").string());

    // The flag is raised by hand so that the cancelled dialog has something to clear; an empty
    // next_picked_folder stands for cancelling.
    state.dialogs.folder_rejected = true;
    fake.shell.next_picked_folder.reset();
    click("Change replays folder");
    EXPECT_FALSE(state.dialogs.folder_rejected);
}

TEST_F(IdlePageTest, ConfiguredFolderShowsShortWithTheWholePathOnHover) {
    status.replays_path_configured = "/home/ann/Games/World_of_Warships/replays";
    status.watch_warning = "Replays folder is not readable";
    connected = true;
    draw();
    EXPECT_TRUE(drawn("…/World_of_Warships/replays"));
    EXPECT_TRUE(drawn("Replays folder is not readable"));
    EXPECT_TRUE(drawn("Connected"));
    // The full path must be absent before hovering; otherwise finding it afterwards would not
    // prove that the tooltip appeared.
    EXPECT_FALSE(drawn("/home/ann/Games/World_of_Warships/replays"));
    hover("info_row/Replays folder");
    EXPECT_TRUE(drawn("/home/ann/Games/World_of_Warships/replays"));
}

TEST_F(IdlePageTest, TypedPathIsTrimmedRefusedWithTheCommandsErrorThenTaken) {
    const tidebell::testing::TempDir games;
    std::filesystem::create_directories(games.path() / "replays");
    body = [this] {
        game_folder_picker(state.live.folder_input, state.live.folder_message, status, commands);
    };

    // Enter in the field submits the trimmed path; the refusal's text shows under the row.
    click("folder_input");
    gui.type_text("  /nowhere/at/all  ");
    draw();
    gui.press_key(Key::Enter);
    draw(2);
    // Only the submitted copy is trimmed. The field keeps the text just as it was typed, spaces
    // included.
    EXPECT_EQ(state.live.folder_input, "  /nowhere/at/all  ");
    EXPECT_EQ(state.live.folder_message,
              "Could not use that folder. Select your World of Warships install folder or its "
              "replays subfolder.");
    // A fresh single frame before collecting: the loop below joins every matching record, so
    // pieces from an earlier frame would spoil the comparison.
    draw();
    std::string error;
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
        if (r.colour == rgb(0xe06b63) && r.size == 11.0f)
            error += (error.empty() ? "" : " ") + r.text;
    EXPECT_EQ(error, state.live.folder_message);

    // A blank field does nothing; an accepted path clears the message and is stored.
    state.live.folder_input = "   ";
    click("Use path");
    // The message from the earlier refusal is still there, which shows that the blank submission
    // ended before any answer could replace it.
    EXPECT_FALSE(state.live.folder_message.empty());
    state.live.folder_input = " " + games.path().string() + "/replays ";
    click("Use path");
    EXPECT_EQ(state.live.folder_message, "");
    EXPECT_EQ(stored().value("replays_path", ""),
              std::filesystem::canonical(games.path() / "replays").string());

    // The picker prints the configured path in full after "Current:", unlike the connection card,
    // which shortens long ones.
    status = BattleStatus{};
    status.replays_path_configured = "/home/ann/replays";
    draw();
    EXPECT_TRUE(drawn("Current: /home/ann/replays"));
    EXPECT_TRUE(drawn("Select your World of Warships folder"));
}

TEST_F(IdlePageTest, BrowseFolderRunsThePicker) {
    const tidebell::testing::TempDir games;
    std::filesystem::create_directories(games.path() / "replays");
    // The fake dialog will hand back this folder, so the click runs the whole way from the button
    // through the command to the settings file.
    fake.shell.next_picked_folder = games.path() / "replays";
    body = [this] {
        game_folder_picker(state.live.folder_input, state.live.folder_message, status, commands);
    };
    click("Browse folder…");
    EXPECT_EQ(stored().value("replays_path", ""),
              std::filesystem::canonical(games.path() / "replays").string());
    EXPECT_EQ(state.live.folder_message, "");
}

TEST_F(IdlePageTest, WithoutAFolderDialogTheCardSaysSoAndTheTypedPathStillWorks) {
    const tidebell::testing::TempDir games;
    std::filesystem::create_directories(games.path() / "replays");
    fake.shell.folder_dialog = false;
    fake.shell.next_picked_folder = games.path() / "replays";  // never asked for
    body = [this] {
        game_folder_picker(state.live.folder_input, state.live.folder_message, status, commands);
    };
    click("Browse folder…");
    // The reason goes into the same message field that refusals use, so it shows under the row in
    // the same size and colour, and nothing is stored.
    EXPECT_EQ(state.live.folder_message, kNoFolderDialogText);
    EXPECT_FALSE(std::filesystem::exists(config()));
    draw();
    std::string shown;
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
        if (r.size == 11.0f && r.colour == rgb(0xe06b63))
            shown += (shown.empty() ? "" : " ") + r.text;
    EXPECT_EQ(shown, kNoFolderDialogText);

    // The path field beside it takes the folder instead.
    click("folder_input");
    gui.type_text(games.path().string());
    draw();
    click("Use path");
    EXPECT_EQ(state.live.folder_message, "");
    // The typed path was the parent folder, yet its "replays" subfolder is what gets stored: the
    // command accepts either of the two.
    EXPECT_EQ(stored().value("replays_path", ""),
              std::filesystem::canonical(games.path() / "replays").string());
}

TEST_F(IdlePageTest, ChangeReplaysFolderWithoutADialogSaysSoUnderTheButton) {
    fake.shell.folder_dialog = false;
    // Draws one frame and joins the pieces of the missing-dialog note. Its text size is 11.5,
    // which keeps it apart from the refusal note of the same colour at 11.0.
    auto note = [this] {
        draw();
        std::string shown;
        for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
            if (r.size == 11.5f && r.colour == rgb(0xd6b05c))
                shown += (shown.empty() ? "" : " ") + r.text;
        return shown;
    };
    // A baseline: without a click there is no note, so the text found later must come from the
    // failed attempt to open a dialog.
    EXPECT_EQ(note(), "");
    click("Change replays folder");
    EXPECT_TRUE(state.dialogs.no_folder_dialog);
    // A dialog that cannot open is not a refused folder; the two flags are kept apart and lead to
    // different notes.
    EXPECT_FALSE(state.dialogs.folder_rejected);
    EXPECT_EQ(note(), kNoFolderDialogText);

    // Once a dialog opens again (here: cancelled), the note goes.
    fake.shell.folder_dialog = true;
    // No folder was set for the fake dialog in this test, so it opens and comes back without a
    // choice. That is enough to clear the note.
    click("Change replays folder");
    EXPECT_FALSE(state.dialogs.no_folder_dialog);
}

TEST_F(IdlePageTest, GotItDismissesTheBannerAndStoresBothFlags) {
    body = [this] { demo_banner(state, commands); };
    draw();
    EXPECT_TRUE(drawn("SAMPLE BATTLE"));
    EXPECT_TRUE(
        drawn("This is demo data. Start World of Warships and enter a battle to see your "
              "real lineup."));
    click("Got it");
    // One click changes both the preference in memory and the file. Reading the file with a
    // default of false makes a missing key fail the checks below, just as a stored false would.
    EXPECT_TRUE(state.prefs.demo_banner_dismissed);
    const json settings = stored();
    EXPECT_EQ(settings.value("demo_banner_dismissed", false), true);
    EXPECT_EQ(settings.value("first_run_done", false), true);
}

TEST_F(IdlePageTest, CapabilityRowsDrawTheirEntriesAndSeparators) {
    const std::vector<std::pair<std::string, std::uint32_t>> radar = {{"Des Moines", 2},
                                                                      {"Zao", 1}};
    // Ship0 at 5 up to Ship8 at 13. With six shown, "Ship5 10" is the last entry, "Ship6 11" is
    // left out and the row ends with "+3".
    std::vector<std::pair<std::string, float>> spots;
    for (int i = 0; i < 9; ++i)
        spots.emplace_back("Ship" + std::to_string(i), 5.0f + static_cast<float>(i));
    // Captures the local lists by reference, while body itself belongs to the fixture and outlives
    // them, so nothing may draw after this test's own code has ended.
    body = [&] {
        capability_range_row("RADAR", rgb(0xd6b05c), radar);
        spot_order_row("SPOT 1ST", rgb(0x7e8c9a), spots);
    };
    draw();
    EXPECT_TRUE(drawn("RADAR"));
    EXPECT_TRUE(drawn("Des Moines ×2"));
    EXPECT_TRUE(drawn("Zao"));
    EXPECT_TRUE(drawn("·"));
    EXPECT_TRUE(drawn("Ship5 10"));
    EXPECT_FALSE(drawn("Ship6 11"));
    EXPECT_TRUE(drawn("+3"));
    int arrows = 0;
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
        arrows += r.text == ">" ? 1 : 0;
    // Arrows stand only between neighbouring entries: six shown ships make five gaps, and the "+3"
    // adds no arrow of its own.
    EXPECT_EQ(arrows, 5);
}

}  // namespace
}  // namespace tidebell::ui
