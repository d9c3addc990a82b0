// The player detail window drawn inside the modal frame from the named states of
// tests/fixtures/ui/player_detail.json, with a fake build-icon source and a recording profile
// command.
#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/player_detail_state.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/dialogs/player_detail.hpp"
#include "ui/paint.hpp"
#include "ui/report/history_records.hpp"
#include "ui/textures.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using tidebell::testing::HeadlessImGui;
using tidebell::testing::RecordingWindow;

json fixture_states() {
    std::ifstream in(std::string(TIDEBELL_TEST_FIXTURES) + "/ui/player_detail.json");
    // The last argument turns parse exceptions off, so a missing or broken file yields a discarded
    // value that is not an object. The result is then an empty object, and the tests fail on their
    // own assertions instead of throwing here.
    const json fixture = json::parse(in, nullptr, false);
    return fixture.is_object() ? fixture.value("states", json::object()) : json::object();
}

// The fake icon source: counts every request per frame and answers a texture for skill icons
// only, so the other cells stay empty frames.
struct FakeIcons {
    // Static because source is passed as a plain function pointer and has no object to write to.
    // The counts therefore outlive a test, and draw() has to clear them.
    static inline std::map<std::string, int> requests;
    // Only the address matters: a test searches the draw commands for it, and nothing here reads
    // through it.
    static inline void* texture = reinterpret_cast<void*>(std::uintptr_t{0x7e57});
    static std::optional<Texture> source(WindowRequests&, std::string_view kind,
                                         std::string_view file_name) {
        // Counted before the kind is checked, so refused requests are recorded too.
        ++requests[std::string(kind) + "/" + std::string(file_name)];
        if (kind != "skill_icons") return std::nullopt;
        return Texture{texture, 48, 48};
    }
};

// Holds its own copies of the strings, since the callback receives them by reference and the tests
// read them after the frame is over.
struct ProfileCall {
    std::int64_t account_id;
    std::string name;
    std::string region;
};

struct PlayerDetailWindowTest : ::testing::Test {
    // Tall enough that the whole ally window fits without scrolling.
    HeadlessImGui gui{1600, 2400};
    RecordingWindow window;
    PaintRecorder recorder;
    MainApp app;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    // Lives across frames, which is what lets a test count how often the model was really decoded.
    PlayerDetailCache cache;
    std::vector<ProfileCall> profile_calls;
    json states = fixture_states();

    // A failed ASSERT returns from this function only; the calling test carries on with whatever
    // state was there before.
    void load(const std::string& name) {
        ASSERT_TRUE(states.contains(name)) << name;
        EXPECT_EQ(tidebell::testing::load_player_detail_state(app.state, states[name]), "");
    }

    // Runs one frame through the real modal code and replaces only the player detail body, so
    // opening, closing and framing behave as in the application. The body takes its model from the
    // cache and sends profile requests to the recorded list.
    void frame(FrameInput& input) {
        ModalBodies bodies;
        bodies.player_detail = [this](const Dialogs& dialogs, DialogFrame& frame,
                                      const PlayerDetailInputs& inputs) {
            // Dereferencing the dialog's row requires an open player detail dialog, so this body
            // may only run while one is set.
            const PlayerDetailModel& model =
                cached_player_detail(cache, inputs, *dialogs.player_detail);
            player_detail_body(
                frame, inputs, model,
                [this](std::int64_t id, const std::string& name, const std::string& region) {
                    profile_calls.push_back({id, name, region});
                },
                &FakeIcons::source, window);
        };
        draw_modal_dialogs(app, commands, input, bodies);
    }
    // Clears the paint records and icon counts first, so afterwards they describe just the frames
    // of this call. With draw(1) the counts are therefore counts per frame.
    void draw(int frames = 1) {
        recorder.clear();
        FakeIcons::requests.clear();
        gui.frames(frames, [this](FrameInput& input) { frame(input); });
    }
    // The window and its scroll areas settle their sizes over the first frames.
    void settle() { draw(6); }
    // The layout has to be stable before the position is read, or the click could land beside the
    // widget. The extra single frame leaves only final rectangles in the recorder.
    void click(const std::string& widget) {
        settle();
        draw(1);
        const auto rect = recorder.widget_rect(widget);
        ASSERT_TRUE(rect) << widget;
        gui.click(rect->centre().x, rect->centre().y, [this](FrameInput& input) { frame(input); });
    }
    bool drew_text(std::string_view text) const { return recorder.find_text(text) != nullptr; }
};

TEST_F(PlayerDetailWindowTest, EveryFixtureStateDraws) {
    // Without this an empty or unreadable fixture would skip the loop and the test would pass
    // without drawing anything.
    ASSERT_GE(states.size(), 6u);
    for (auto it = states.begin(); it != states.end(); ++it) {
        SCOPED_TRACE(it.key());
        // The states are loaded one after another into the same app and cache, so the window also
        // has to cope with switching from one state to the next.
        load(it.key());
        EXPECT_NO_THROW(draw(3));
        EXPECT_TRUE(app.state.dialogs.player_detail.has_value());
    }
}

TEST_F(PlayerDetailWindowTest, ARowWithOnlyANameDraws) {
    // Filled by hand instead of from the fixture: no statistics, report or build, just the name
    // set below.
    app.state.dialogs.player_detail = ResultRow{};
    app.state.dialogs.player_detail->player.name = "Bob";
    EXPECT_NO_THROW(draw(3));
    EXPECT_TRUE(drew_text("Bob"));
    EXPECT_TRUE(drew_text("No stats available for this player"));
}

TEST_F(PlayerDetailWindowTest, AnAllyShowsEverySectionAndBothColumns) {
    load("ally");
    draw(3);
    for (const char* text : {"Ship", "Account", "Recent form", "This battle", "Damage by type",
                             "Ribbons", "Build · this battle", "CAPTAIN SKILLS", "UPGRADES",
                             "CONSUMABLES", "SIGNALS", "META BUILD", "Captain skills"})
        EXPECT_TRUE(drew_text(text)) << text;
    // The decoded model is kept while the inputs stay the same.
    EXPECT_EQ(cache.decode_count, 1u);
    // The battle's builds asked for again (another battle's, from an empty slot).
    app.state.report.replay_builds = {};
    store_report_answer(app.state.report, app.state.report.replay_builds, json{{"loading", true}},
                        decode_replay_builds);
    draw(1);
    // The changed build answer must invalidate the cached model, even though the player row stayed
    // the same.
    EXPECT_EQ(cache.decode_count, 2u);
    EXPECT_TRUE(drew_text("Loading this battle's build…"));
}

TEST_F(PlayerDetailWindowTest, AnEnemyHasNoBuildColumn) {
    load("enemy");
    draw(3);
    EXPECT_TRUE(drew_text("Ship"));
    EXPECT_FALSE(drew_text("META BUILD"));
    EXPECT_FALSE(drew_text("Build · this battle"));
    // Absent texts alone could mean an untitled column; no icon requests in these frames shows
    // that the build cells were not drawn either.
    EXPECT_TRUE(FakeIcons::requests.empty());
}

TEST_F(PlayerDetailWindowTest, WithoutStatisticsTheNoticeAndTheReportStillShow) {
    load("hidden");
    draw(3);
    // A hidden profile has its own notice, which replaces the general one, while the battle report
    // below it does not depend on the profile.
    EXPECT_TRUE(drew_text("This player has a hidden Wargaming profile"));
    EXPECT_FALSE(drew_text("No stats available for this player"));
    EXPECT_FALSE(drew_text("Account"));
    EXPECT_TRUE(drew_text("This battle"));
    load("no-stats");
    draw(3);
    EXPECT_TRUE(drew_text("No stats available for this player"));
}

TEST_F(PlayerDetailWindowTest, TheProfileButtonOpensThePlayersPage) {
    load("ally");
    // A copy, so the expected values stay valid whatever the click does to the dialog state. The
    // button's widget name is its own label, so it is looked up by the same text function the
    // window uses.
    const PlayerRow row = app.state.dialogs.player_detail->player;
    const std::string button = profile_button_text(row.name);
    click(button);
    ASSERT_EQ(profile_calls.size(), 1u);
    EXPECT_EQ(profile_calls[0].account_id, row.account_id);
    EXPECT_EQ(profile_calls[0].name, row.name);
    EXPECT_EQ(profile_calls[0].region, row.brinedex_region.value_or(""));
    EXPECT_TRUE(app.state.dialogs.player_detail.has_value());
}

TEST_F(PlayerDetailWindowTest, InStreamerModeAnotherPlayersButtonIsHidden) {
    load("ally");
    app.state.prefs.streamer_mode = true;
    draw(2);
    // Looks for the shared part of the label instead of the whole text, so the button would be
    // found whichever name it carried.
    for (const PaintRecord& record : recorder.of_kind(PaintKind::Widget))
        EXPECT_EQ(record.text.find("profile on brinedex"), std::string::npos) << record.text;
    // The user's own row keeps it.
    load("self-streamer");
    draw(2);
    const PlayerRow row = app.state.dialogs.player_detail->player;
    EXPECT_TRUE(recorder.widget_rect(profile_button_text(row.name)));
}

TEST_F(PlayerDetailWindowTest, TheCloseButtonOnlyClosesTheWindow) {
    load("ally");
    click("close_button");
    EXPECT_FALSE(app.state.dialogs.player_detail.has_value());
    // The close button and the profile button must not trigger each other; the test before this
    // one checks the opposite direction.
    EXPECT_TRUE(profile_calls.empty());
}

TEST_F(PlayerDetailWindowTest, HoveringASkillCellShowsItsName) {
    load("ally");
    // Skill 3 of the fixture's build is "Grease the Gears".
    click("skill/3");
    // The click leaves the pointer on the cell. This draw empties the recorder first, so the name
    // must come from a frame in which the cell is merely hovered.
    draw(1);
    EXPECT_TRUE(drew_text("Grease the Gears"));
}

TEST_F(PlayerDetailWindowTest, TheIconSourceSeesEachIconOnceAndAReadyIconIsDrawn) {
    load("ally");
    settle();
    // The counts of the settling frames would add up to more than 1 per icon, so a single fresh
    // frame is measured.
    draw(1);
    ASSERT_FALSE(FakeIcons::requests.empty());
    std::set<std::string> kinds;
    for (const auto& [key, count] : FakeIcons::requests) {
        EXPECT_EQ(count, 1) << key;
        // Keys have the form kind/file, so the part before the slash gives the kind, as in
        // "skill_icons".
        kinds.insert(key.substr(0, key.find('/')));
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"skill_icons", "modernization_icons", "consumables",
                                            "signal_icons"}));
    EXPECT_EQ(FakeIcons::requests.count("consumables/consumable_PCY001_CrashCrew.png"), 1u);
    EXPECT_EQ(FakeIcons::requests.count("skill_icons/grease_the_gears.png"), 1u);
    bool textured = false;
    // Draw data stays valid from the end of a rendered frame until the next one begins, so it has
    // to be read before anything else is drawn.
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawCmd& command : data->CmdLists[i]->CmdBuffer)
            textured = textured || command.TextureId == FakeIcons::texture;
    // One command with the fake texture proves that a returned icon reaches the draw list and is
    // not just requested.
    EXPECT_TRUE(textured);
}

}  // namespace
}  // namespace tidebell::ui
