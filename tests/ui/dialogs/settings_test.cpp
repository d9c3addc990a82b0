/*
 * Draws the settings panel off screen with ImGui, clicks its widgets and compares what follows
 * with the expected result. A click looks up the widget's painted rectangle by label, sends the
 * mouse to its centre and redraws, so checks can read the state, the settings file, the fake shell
 * and the new painting. Background jobs are counted or dropped but not run, so a test that needs
 * an update answer puts it into the shared cell itself. A few plain tests check the text-building
 * functions without a window, and the last fixture runs the panel inside the real modal frame.
 */
#include "ui/dialogs/settings.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/api_state.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"
#include "support/settings_fixture.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui::settings_test {
namespace {

using nlohmann::json;
using tidebell::testing::HeadlessImGui;
using tidebell::testing::RecordingWindow;

// The two colours double as search keys: texts() tells muted hints and amber warnings apart by
// colour and size, so a change of either in the panel makes these tests find nothing.
constexpr Colour kMuted = rgb(0x7e8c9a);
constexpr Colour kAmber = rgb(0xd6b05c);

// The settings panel over the program's own commands: the real settings file in a temporary
// folder, the fake shell, and a job queue that keeps count and can refuse.
struct SettingsWindowTest : tidebell::testing::SettingsFolderTest {
    // Read by the queue below at the moment a job is sent, so a test can change it between two
    // clicks. Giving it a text makes the next send fail with that reason.
    std::string refusal;
    int queued = 0;
    // The job is dropped after counting, so a check that was started stays unanswered until the
    // test fills its cell. Members are initialised in order of declaration: the commands are built
    // from this object and have to come after it.
    std::shared_ptr<ApiState> api = api_state_new(nullptr, [this](BackgroundJob) {
        ++queued;
        return refusal;
    });
    AppCommands commands = program_app_commands(api);
    AppState state;
    HeadlessImGui gui{800, 1600};
    PaintRecorder recorder;
    RecordingWindow window;

    SettingsWindowTest() {
        // A key in the environment outranks the stored one, and the address there decides where
        // feedback goes. Both are unset so that the tests start from the same point on every
        // machine.
        settings.env().unset("BRINEDEX_API_KEY");
        settings.env().unset("BRINEDEX_API_URL");
        fake.paths.executable = settings.dir() / "tidebell-agent";
        state.dialogs.settings_open = true;
        // Starts off, so the first click on the sharing chip is the one that turns it on.
        state.prefs.share_battle_data = false;
    }

    // Draws the panel without looking at settings_open, so widgets can still be found after a
    // button has closed the window in the state. The window is as tall as the 1600-point screen,
    // which leaves the long panel room to be clicked without scrolling.
    void frame() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(430, 1600));
        ImGui::Begin("settings", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        settings_panel(state, commands, window);
        ImGui::End();
    }
    // The recorder is emptied first; otherwise a text from an earlier frame could still be found
    // and a check for its absence would fail.
    void draw() {
        recorder.clear();
        gui.frames(1, [this] { frame(); });
    }
    // The first draw finds where the widget is now, since earlier steps may have moved it, and the
    // last one lets the recorder show the effect of the click. A widget that isn't found ends this
    // helper but not the calling test, because ASSERT_TRUE returns from the function it stands in.
    void click(const std::string& widget) {
        draw();
        const auto rect = recorder.widget_rect(widget);
        ASSERT_TRUE(rect) << widget;
        gui.click(rect->centre().x, rect->centre().y, [this] { frame(); });
        draw();
    }
    // Parsing is told not to throw, so a missing or broken file gives a discarded value. That
    // becomes an empty object here, because value() throws on anything that is not an object.
    json stored() const {
        const json file = json::parse(tidebell::testing::read_file(config()), nullptr, false);
        return file.is_object() ? file : json::object();
    }
    // The lines of the texts drawn in `colour` at `size`, joined with spaces.
    std::string texts(Colour colour, float size) const {
        // Colour and size must match exactly, and the pieces keep their drawing order, so a
        // wrapped sentence comes back whole. An empty result means nothing was drawn in that
        // style, which is how tests check that a warning has gone.
        std::string joined;
        for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
            if (r.colour == colour && r.size == size)
                joined += (joined.empty() ? "" : " ") + r.text;
        return joined;
    }
};

TEST_F(SettingsWindowTest, EachChipFlipsItsCopyAndStoresTheSetting) {
    // The pointer to member lets one loop check four different flags. Every chip is clicked twice
    // from off, so both directions are covered and the flags end where they began.
    const struct {
        const char* chip;
        bool SettingsMirror::*copy;
        const char* key;
    } cases[] = {
        {"Share battle data", &SettingsMirror::share_battle_data, "share_battle_data"},
        {"Streamer mode (hide player names)", &SettingsMirror::streamer_mode, "streamer_mode"},
        {"Minimize to tray on close", &SettingsMirror::minimize_to_tray, "minimize_to_tray"},
        {"Start at login", &SettingsMirror::start_with_windows, "start_with_windows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip);
        click(c.chip);
        EXPECT_TRUE(state.prefs.*c.copy);
        // A missing key reads as null, which equals neither true nor false. The second comparison
        // therefore proves that false was written, not that the key is absent.
        EXPECT_EQ(stored().value(c.key, json()), json(true));
        click(c.chip);
        EXPECT_FALSE(state.prefs.*c.copy);
        EXPECT_EQ(stored().value(c.key, json()), json(false));
    }
    // The sharing chip also answers the one-time question; the autostart chip went through the
    // login entry both ways.
    EXPECT_EQ(stored().value("share_prompt_done", json()), json(true));
    EXPECT_FALSE(fake.shell.autostart);
}

TEST_F(SettingsWindowTest, SharingChipKeepsTheStoredChoiceWhenTheSaveFails) {
    // A directory in place of the lock file makes the save fail. Whatever is there has to be
    // removed first, since create_directories cannot turn an existing file into a directory.
    std::filesystem::remove(settings.file("config.json.lock"));
    std::filesystem::create_directories(settings.file("config.json.lock"));
    click("Share battle data");
    // The chip's flag follows what was stored rather than what was clicked: with nothing saved it
    // stays off.
    EXPECT_FALSE(state.prefs.share_battle_data);
    EXPECT_FALSE(stored().contains("share_battle_data"));
}

TEST_F(SettingsWindowTest, AutostartFailureKeepsChipAndSettingUntilALaterSuccess) {
    // The shell refuses the login entry, and then neither the flag nor the file may change.
    // Otherwise the chip would claim an autostart that the system doesn't have.
    fake.shell.fail_with = "permission denied";
    click("Start at login");
    EXPECT_FALSE(state.prefs.start_with_windows);
    EXPECT_FALSE(stored().contains("start_with_windows"));
    // The message is a fixed opening, the shell's own reason and a closing full stop. The painted
    // text is compared as a whole, so the error must also be the sole amber text of that size in
    // the panel.
    EXPECT_TRUE(
        state.prefs.autostart_error.starts_with("Couldn't update the login autostart entry: "));
    EXPECT_NE(state.prefs.autostart_error.find("permission denied"), std::string::npos);
    EXPECT_TRUE(state.prefs.autostart_error.ends_with("."));
    EXPECT_EQ(texts(kAmber, 11.0f), state.prefs.autostart_error);

    // The error of the first attempt is still in the state here, so the second click shows that a
    // success removes it from both the state and the screen.
    fake.shell.fail_with.clear();
    click("Start at login");
    EXPECT_TRUE(state.prefs.start_with_windows);
    EXPECT_TRUE(fake.shell.autostart);
    EXPECT_EQ(stored().value("start_with_windows", json()), json(true));
    EXPECT_TRUE(state.prefs.autostart_error.empty());
    EXPECT_EQ(texts(kAmber, 11.0f), "");
}

TEST_F(SettingsWindowTest, SystemHintsFollowTheTrayAndNameTheLoginEntry) {
    for (const bool tray : {true, false}) {
        state.prefs.tray_available = tray;
        draw();
        // This gathers the hints of the whole panel into one string, hence the searches instead of
        // an equality. Looking for the other tray hint as well proves that the two exclude each
        // other.
        const std::string hints = texts(kMuted, 11.0f);
        EXPECT_NE(hints.find(tray_hint(tray)), std::string::npos) << tray;
        EXPECT_EQ(hints.find(tray_hint(!tray)), std::string::npos) << tray;
        EXPECT_NE(hints.find(kStartAtLoginHint), std::string::npos);
        // The stored key is called start_with_windows, but the hints on screen must not name that
        // system.
        EXPECT_EQ(hints.find("Windows"), std::string::npos);
    }
    EXPECT_NE(texts(kMuted, 11.0f).find("samples to brinedex.app. Applies immediately"),
              std::string::npos);
}

TEST_F(SettingsWindowTest, SavingTheKeyStoresItTrimmedAndTheHintFollowsTheAnswer) {
    // Clicking the field gives it the focus, and the extra draw lets the widget hand the typed
    // text to the draft. The draft keeps its blanks; trimming happens on saving, so "  k3y-42  "
    // is stored as "k3y-42". The save also empties the draft.
    const auto type_and_save = [&](const std::string& key) {
        click("stats_key");
        gui.type_text(key);
        draw();
        EXPECT_EQ(state.prefs.stats_key_draft, key);
        click("Save");
        EXPECT_TRUE(state.prefs.stats_key_draft.empty());
    };
    type_and_save("  k3y-42  ");
    EXPECT_EQ(stats_service_settings().api_key, "k3y-42");
    EXPECT_TRUE(state.prefs.stats_key_saved);
    EXPECT_EQ(stats_key_hint(state.prefs.stats_key_saved), "API key ✓ saved — type to replace");

    // An empty field removes the stored key.
    click("Save");
    // Nothing had to be typed for this: the save before had left the draft empty, so the second
    // click on Save sent an empty key.
    EXPECT_EQ(stats_service_settings().api_key, "");
    EXPECT_FALSE(state.prefs.stats_key_saved);
    EXPECT_EQ(stats_key_hint(state.prefs.stats_key_saved), "brinedex API key (optional)");

    // A key from the environment stays in force whatever is stored.
    settings.env().set("BRINEDEX_API_KEY", "from-env");
    click("Save");
    // The stored key was removed just above, so a true answer here can come from the environment
    // alone. The command is asked as well, to show that the panel's flag agrees with it.
    EXPECT_TRUE(state.prefs.stats_key_saved);
    EXPECT_TRUE(commands.settings.stats_key_saved());
}

TEST_F(SettingsWindowTest, RefusedFolderWarnsUntilTheNextPick) {
    // The folder exists, so the refusal cannot come from a missing path.
    const std::filesystem::path not_a_game = settings.dir() / "documents";
    std::filesystem::create_directories(not_a_game);
    const struct {
        std::optional<std::filesystem::path> picked;  // none: the dialog was cancelled
        bool rejected;
    } cases[] = {{not_a_game, true}, {std::nullopt, false}, {not_a_game, true}};
    // The order matters: a cancelled dialog between two refusals shows that it clears the warning,
    // and the third round that the warning can come back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked ? c.picked->string() : "cancelled");
        fake.shell.next_picked_folder = c.picked;
        // Any value but 0 would do. It is set in every round so that the reset to 0 is seen each
        // time, even when the dialog was cancelled.
        state.timers.last_poll_at = 50;
        click("Change replays folder");
        EXPECT_EQ(state.dialogs.folder_rejected, c.rejected);
        EXPECT_EQ(state.timers.last_poll_at, 0);
        EXPECT_EQ(texts(kAmber, 11.0f), c.rejected ? std::string(kFolderRejectedText) : "");
    }
}

TEST(SettingsDecisions, ReplaysFolderLineShowsTheFolderInUseElseAutoDetect) {
    // The result's configured flag means that there is a folder to show, not that the user chose
    // one: in the last row no path is configured, yet the watched folder sets it. "Auto-detect" is
    // left for the case where both paths are empty.
    const struct {
        std::string configured_path;
        std::string watched_path;
        std::string text;
        bool configured;
    } cases[] = {
        {"", "", "Auto-detect", false},
        {"/games/wows/replays", "/games/wows/replays", "/games/wows/replays", true},
        {"", "/home/ann/wows/replays", "/home/ann/wows/replays", true},  // found by itself
    };
    for (const auto& c : cases) {
        BattleStatus status;
        status.replays_path_configured = c.configured_path;
        status.replays_path_watched = c.watched_path;
        const ReplaysFolderLine line = replays_folder_line(status);
        EXPECT_EQ(line.text, c.text) << c.configured_path;
        EXPECT_EQ(line.configured, c.configured) << c.configured_path;
    }
}

TEST(SettingsDecisions, AccountLineNamesTheSignedInAccountAndItsRegion) {
    // The region line needs both a signed-in account and a region: "eu" is dropped while signed
    // out, and an empty region gives no line at all. Otherwise the code is put in capitals, so
    // "asia" becomes "Region · ASIA".
    const struct {
        bool signed_in;
        std::string region;
        std::string region_line;
    } cases[] = {
        {false, "eu", ""},
        {true, "", ""},
        {true, "asia", "Region · ASIA"},
    };
    for (const auto& c : cases) {
        SignInStatus status;
        status.signed_in = c.signed_in;
        status.display = "Brine";
        status.region = c.region;
        const AccountLine line = account_line(status);
        EXPECT_EQ(line.signed_in, c.signed_in) << c.region;
        EXPECT_EQ(line.region, c.region_line) << c.region;
        EXPECT_EQ(line.signed_in_as, c.signed_in ? "Signed in as Brine" : "");
    }
}

TEST_F(SettingsWindowTest, AccountButtonsRefreshTheStatusAndSwapToTheSignInDialog) {
    int asked = 0;
    // Replaces the real command with one that counts its calls. The extra "fresh" entry marks the
    // answer, so the test can tell that this very reply reached the cache.
    commands.settings.get_wg_auth_status = [&] {
        ++asked;
        return json{{"signed_in", false}, {"fresh", true}};
    };
    const struct {
        bool signed_in;
        const char* button;
    } cases[] = {
        {false, "Sign in with Wargaming"},
        {true, "Manage account"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The cache and both dialog flags are set back in each round, because the first click
        // fills the cache and swaps the dialogs; the second round would otherwise pass on
        // leftovers.
        state.sign_in.auth_status = SignInStatusCache{};
        state.sign_in.auth_status.status.signed_in = c.signed_in;
        state.sign_in.auth_status.status.display = "Brine";
        state.dialogs.settings_open = true;
        state.dialogs.auth_open = false;
        draw();
        EXPECT_EQ(recorder.widget_rect("settings_region").has_value(), !c.signed_in);
        click(c.button);
        EXPECT_TRUE(state.dialogs.auth_open);
        EXPECT_FALSE(state.dialogs.settings_open);
        // The parentheses keep the commas inside the braces from being read as separate macro
        // arguments.
        EXPECT_EQ(state.sign_in.auth_status.answer, (json{{"signed_in", false}, {"fresh", true}}));
    }
    // Two rounds, two requests: drawing the panel does not ask for the status, only the buttons
    // do.
    EXPECT_EQ(asked, 2);
}

TEST_F(SettingsWindowTest, RegionPickerSetsTheSharedRegion) {
    click("settings_region");
    // This entry can be clicked once the first click has opened the picker. Its label is in
    // capitals while the shared state holds the code in small letters.
    click("region NA");
    EXPECT_EQ(state.sign_in.region, "na");
}

TEST_F(SettingsWindowTest, UpdatesSectionShowsEachStateOfTheCheck) {
    UpdateManifest manifest;
    manifest.version = "1.9.0";
    const struct {
        const char* name;
        // Two levels of optional keep three situations apart: no outer value means no cell, an
        // outer value without an inner one means a cell still waiting for its answer, and both
        // together mean a finished check.
        std::optional<std::optional<UpdateCheckOutcome>> cell;  // none: no check yet
        const char* line;
        Colour colour;
        float size;
    } cases[] = {
        {"no check", std::nullopt, nullptr, kMuted, 0},
        {"checking", std::optional<UpdateCheckOutcome>(), nullptr, kMuted, 0},
        {"latest", UpdateCheckOutcome(UpToDate{}), "You're on the latest version (v1.8.26).",
         rgb(0x5cb892), 11.5f},
        // The reason stays in the log: no status code or transport error on screen.
        {"failed", UpdateCheckOutcome(UpdateCheckFailed{"server answered HTTP 404"}),
         "Could not check for updates: the update service did not answer. Try again later.", kAmber,
         11.0f},
        {"available", UpdateCheckOutcome(manifest), "Version 1.9.0 is available.", rgb(0xe23d4d),
         11.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.update.update_check.reset();
        if (c.cell) {
            // The cell is left empty for the "checking" row, since an unfilled cell is exactly
            // what the panel takes for a running check.
            UpdateCheckSlot cell = make_slot<UpdateCheckOutcome>();
            if (*c.cell) cell->put(**c.cell);
            state.update.update_check = cell;
        }
        const bool checking = c.cell && !*c.cell;
        draw();
        EXPECT_EQ(recorder.widget_rect("Check for updates").has_value(), !checking);
        EXPECT_EQ(recorder.find_text("Checking…") != nullptr, checking);
        EXPECT_EQ(recorder.widget_rect("Show update").has_value(),
                  std::string(c.name) == "available");
        // Rows without a line check the buttons alone; their colour and size are not read.
        if (c.line) {
            const PaintRecord* line = recorder.find_text(c.line);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->colour, c.colour);
            EXPECT_EQ(line->size, c.size);
        }
    }
}

TEST_F(SettingsWindowTest, ShowUpdateHandsTheReleaseToThePopupAndCloses) {
    UpdateManifest manifest;
    manifest.version = "1.9.0";
    UpdateCheckSlot cell = make_slot<UpdateCheckOutcome>();
    cell->put(manifest);
    state.update.update_check = cell;
    // The offer counts as put off beforehand, so the checks below show that the button takes that
    // back and doesn't merely leave the flag alone.
    state.dialogs.update_dismissed = true;
    click("Show update");
    ASSERT_TRUE(state.update.available_update);
    EXPECT_EQ(state.update.available_update->version, "1.9.0");
    EXPECT_FALSE(state.dialogs.update_dismissed);
    EXPECT_FALSE(state.dialogs.settings_open);
    EXPECT_TRUE(update_popup_open(state));
}

TEST_F(SettingsWindowTest, ANewCheckReplacesTheCellSoALateAnswerIsNotShown) {
    click("Check for updates");
    EXPECT_EQ(queued, 1);
    ASSERT_TRUE(state.update.update_check);
    // This copy of the shared pointer keeps the first cell alive after the state has moved on to
    // another, just as a slow job would.
    const UpdateCheckSlot first = *state.update.update_check;
    first->put(UpToDate{});
    draw();
    EXPECT_NE(recorder.find_text("You're on the latest version (v1.8.26)."), nullptr);

    click("Check for updates");
    EXPECT_EQ(queued, 2);
    EXPECT_NE(*state.update.update_check, first);
    UpdateManifest late;
    late.version = "1.9.0";
    // The late answer goes into the old cell, which the state no longer points to. The panel reads
    // the new, still empty cell and keeps showing the running check.
    first->put(late);
    draw();
    EXPECT_NE(recorder.find_text("Checking…"), nullptr);
    EXPECT_EQ(recorder.find_text("Version 1.9.0 is available."), nullptr);

    // A check that cannot be queued says so and offers the button again.
    refusal = "the pool is shut down";
    // The second check is still running, so the panel has no button to click. Putting back the old
    // cell with a finished answer brings the button back.
    first->put(UpToDate{});
    state.update.update_check = first;
    click("Check for updates");
    EXPECT_NE(recorder.find_text(kUpdateCheckFailedText), nullptr);
    EXPECT_TRUE(recorder.widget_rect("Check for updates"));
}

TEST_F(SettingsWindowTest, CommunityButtonsOpenTheInviteAndTheContactPage) {
    settings.env().set("BRINEDEX_API_URL", "http://127.0.0.1:8080//");
    click("Join Discord");
    click("Send feedback");
    // The address set above ends in two slashes, and both are dropped before "/about" is added.
    // The list is in the order of the clicks, with the invite first.
    EXPECT_EQ(fake.shell.opened_urls, (std::vector<std::string>{std::string(kCommunityInviteUrl),
                                                                "http://127.0.0.1:8080/about"}));
    EXPECT_EQ(feedback_url("https://api.brinedex.app"), "https://api.brinedex.app/about");
}

// The whole window on a small screen: 500 × 700.
struct SettingsBodyTest : tidebell::testing::SettingsFolderTest {
    std::shared_ptr<ApiState> api =
        api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
    AppCommands commands = program_app_commands(api);
    MainApp app;
    HeadlessImGui gui{500, 700};
    PaintRecorder recorder;
    RecordingWindow window;
    ModalBodies bodies;

    SettingsBodyTest() {
        app.state.dialogs.settings_open = true;
        // Only this dialog gets a body, and it is drawn through draw_modal_dialogs(), so the
        // frame, the title and the close button are the real ones.
        bodies.settings = [this](AppState& state, DialogFrame& frame) {
            settings_body(state, frame, commands, window);
        };
    }
    void frame(FrameInput& input) { draw_modal_dialogs(app, commands, input, bodies); }
};

TEST_F(SettingsBodyTest, BodyNarrowsAndScrollsOnASmallScreen) {
    // ImGui sizes automatic windows and scroll areas from the content measured in the frame
    // before, so the layout needs a few frames to settle before positions are compared.
    gui.frames(3, [this](FrameInput& input) { frame(input); });
    const PaintRecord* title = recorder.find_text("Settings");
    const auto close = recorder.widget_rect("close_button");
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(close);
    EXPECT_EQ(title->size, 18.0f);
    // The title starts at the left edge of the content and the close button ends at its right
    // edge, so their distance is the content width: 420 of the 500 points of the screen.
    EXPECT_NEAR(close->right() - title->rect.left(), 420.0f, 0.5f);

    // The scroll area is an ImGui child window whose full name also contains its parent's, so it
    // is searched for by a part of the name in ImGui's internal window list.
    const ImGuiWindow* area = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find("##body") != std::string::npos) area = w;
    ASSERT_NE(area, nullptr);
    EXPECT_LE(area->Size.y, 500.0f);
    EXPECT_GT(area->ContentSize.y, area->Size.y);  // the sections scroll beyond it

    // The close button only sets the flag; the frame cycle closes the window.
    gui.click(close->centre().x, close->centre().y, [this](FrameInput& input) { frame(input); });
    EXPECT_FALSE(app.state.dialogs.settings_open);
}

}  // namespace
}  // namespace tidebell::ui::settings_test
