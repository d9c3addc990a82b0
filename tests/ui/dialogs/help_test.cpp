/*
 * Draws the help window headlessly with fake commands and checks the recorded text, colours,
 * widgets and repaint requests. The fixture holds the self-test statuses as plain fields; its fake
 * commands turn them into JSON, and help_panel draws from that. A test therefore sets the fields,
 * calls draw or click, and then queries the recorder and the window, which hold the latest output.
 * The final test instead goes through draw_modal_dialogs to measure the whole dialog on a narrow
 * screen.
 */
#include "ui/dialogs/help.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui::help_test {
namespace {

using nlohmann::json;
using tidebell::testing::HeadlessImGui;
using tidebell::testing::RecordingWindow;

// The expected colours are spelled out here, so a changed colour in the interface fails these
// tests. Green marks success, amber a warning or a missing verdict, and the accent a failure.
constexpr Colour kGood = rgb(0x5cb892);
constexpr Colour kAmber = rgb(0xd6b05c);
constexpr Colour kAccent = rgb(0xe23d4d);
constexpr Colour kMuted = rgb(0x7e8c9a);

// A diagnostics slot's answer in the command's shape.
json diag_answer(const SelftestStatus& s) {
    return {{"running", s.running}, {"done", s.done}, {"ok", s.ok}, {"message", s.message}};
}

// The patch check's answer in the command's shape: "overall" and "summary" once it has them.
json patch_answer(const PatchSelftestStatus& s) {
    // An empty overall or an absent summary leaves its key out altogether, so the window has to
    // cope with missing keys as well as with values.
    json answer = {{"running", s.running}, {"done", s.done}};
    if (!s.overall.empty()) answer["overall"] = s.overall;
    if (s.summary) answer["summary"] = *s.summary;
    return answer;
}

// The help window's sections over fake self-test statuses.
struct HelpWindowTest : ::testing::Test {
    PatchSelftestStatus patch;
    SelftestStatus builds;
    SelftestStatus livestats;
    int patch_starts = 0;
    int builds_starts = 0;
    int livestats_starts = 0;
    // The neutral commands are the baseline; the constructor replaces just the self-test ones, and
    // single tests replace more.
    AppCommands commands = tidebell::testing::neutral_app_commands();
    AppState state;
    HeadlessImGui gui{800, 1600};
    PaintRecorder recorder;
    RecordingWindow window;

    HelpWindowTest() {
        // The status fakes capture this and read the fields when called, so changing patch, builds
        // or livestats affects the next frame without setting the commands up again.
        commands.settings.patch_selftest_status = [this] { return patch_answer(patch); };
        commands.settings.builds_selftest_status = [this] { return diag_answer(builds); };
        commands.settings.livestats_selftest_status = [this] { return diag_answer(livestats); };
        commands.settings.start_patch_selftest = [this] { ++patch_starts; };
        // Starting a test only counts the call. The status field stays as it was, so the button is
        // still there on the next frame.
        commands.settings.start_builds_selftest = [this] {
            ++builds_starts;
            return json{{"running", true}};
        };
        commands.settings.start_livestats_selftest = [this] {
            ++livestats_starts;
            return json{{"running", true}};
        };
    }

    void frame() {
        // The fixed position and the height of the full screen give the sections room, so that
        // buttons can be found and clicked without scrolling.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(366, 1600));
        ImGui::Begin("help", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        help_panel(state.prefs, commands, help_inputs(commands, "1.8.26"), window);
        ImGui::End();
    }
    void draw() {
        // Both logs are cleared first, so the queries below see this frame and not an earlier one.
        recorder.clear();
        window.clear();
        gui.frames(1, [this] { frame(); });
    }
    void click(const std::string& widget) {
        // A frame has to be drawn before the button's place is known. The window log is then
        // cleared again, so repainted reports only requests made during the click. A missing
        // button ends this helper but not the calling test.
        draw();
        const auto rect = recorder.widget_rect(widget);
        ASSERT_TRUE(rect) << widget;
        window.clear();
        gui.click(rect->centre().x, rect->centre().y, [this] { frame(); });
    }
    // The texts drawn at 11 pt (the result lines), with their colours.
    std::vector<std::pair<std::string, Colour>> results() const {
        std::vector<std::pair<std::string, Colour>> out;
        // Muted text is left out because it is not a test outcome. The running rows are excluded
        // twice over, being muted and 11.5 points in size.
        for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
            if (r.size == 11.0f && r.family == FontFamily::Proportional && r.colour != kMuted)
                out.emplace_back(r.text, r.colour);
        return out;
    }
    // The info glyphs: circles of the 12-point glyph, by colour.
    std::vector<Colour> glyphs() const {
        std::vector<Colour> out;
        // The radius limits keep out smaller dots and larger discs, since other circles may be
        // drawn in the same frame.
        for (const PaintRecord& r : recorder.of_kind(PaintKind::Circle))
            if (r.radius < 6.0f && r.radius > 2.0f) out.push_back(r.colour);
        return out;
    }
    bool repainted() const {
        for (const std::string& r : window.requests())
            if (r == "repaint") return true;
        return false;
    }
};

TEST_F(HelpWindowTest, PatchSelfTestOutcomeTakesTheColourOfOverall) {
    // Each status lists running, done, overall and summary. The summary decides whether a line
    // appears at all, while overall only picks its colour; an empty overall gives amber, the same
    // as warn.
    const struct {
        PatchSelftestStatus status;
        std::vector<std::pair<std::string, Colour>> shown;
    } cases[] = {
        {{false, true, "ok", "Ready."}, {{"Ready.", kGood}}},
        {{false, true, "warn", "Odd."}, {{"Odd.", kAmber}}},
        {{false, true, "fail", "Broken."}, {{"Broken.", kAccent}}},
        {{false, true, "", "No verdict."}, {{"No verdict.", kAmber}}},
        // No summary: nothing between the badge and the button.
        {{false, true, "ok", std::nullopt}, {}},
        {{false, false, "", std::nullopt}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(patch_answer(c.status).dump());
        patch = c.status;
        draw();
        EXPECT_EQ(results(), c.shown);
        // Each result line comes with one info glyph, so without a summary there must be no glyph
        // either.
        EXPECT_EQ(glyphs().size(), c.shown.size());
        EXPECT_TRUE(recorder.widget_rect("Re-run self-test"));
    }
}

TEST_F(HelpWindowTest, RunningTestsShowSpinnerRowsAndRepaintEveryFrame) {
    patch.running = true;
    builds.running = true;
    livestats.running = true;
    draw();
    for (const char* text : {"Running self-test…", "Testing endpoint…", "Checking live stats…"}) {
        const PaintRecord* row = recorder.find_text(text);
        ASSERT_NE(row, nullptr) << text;
        EXPECT_EQ(row->size, 11.5f);
        EXPECT_EQ(row->colour, kMuted);
    }
    EXPECT_FALSE(recorder.widget_rect("Test brinedex upload"));
    EXPECT_FALSE(recorder.widget_rect("Test live stats"));
    // The re-run button stays while the patch test runs.
    EXPECT_TRUE(recorder.widget_rect("Re-run self-test"));
    EXPECT_TRUE(repainted());

    // Back to idle statuses. The repaint requests must stop with the running tests, or the window
    // would keep redrawing for nothing.
    patch = {};
    builds = livestats = {};
    draw();
    EXPECT_FALSE(repainted());
}

TEST_F(HelpWindowTest, DiagnosticResultsShowUnderTheirButtons) {
    // The fields are running, done, ok and message. A failed diagnostic is amber, unlike a failed
    // patch check, which takes the accent colour.
    builds = {false, true, false, ""};
    livestats = {false, true, true, "Live stats OK."};
    draw();
    // A failed upload test without a message: the glyph and an empty label, amber.
    EXPECT_EQ(results(), (std::vector<std::pair<std::string, Colour>>{{"Live stats OK.", kGood}}));
    EXPECT_EQ(glyphs(), (std::vector<Colour>{kAmber, kGood}));
    EXPECT_TRUE(recorder.widget_rect("Test brinedex upload"));
    EXPECT_TRUE(recorder.widget_rect("Test live stats"));
}

TEST_F(HelpWindowTest, EachButtonStartsItsTestAndAsksForARepaint) {
    const struct {
        const char* button;
        int HelpWindowTest::*starts;
    } cases[] = {{"Re-run self-test", &HelpWindowTest::patch_starts},
                 {"Test brinedex upload", &HelpWindowTest::builds_starts},
                 {"Test live stats", &HelpWindowTest::livestats_starts}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The three clicks share one fixture, and each counter must reach exactly 1. As the fakes
        // never report a running test, the repaint request comes from the click itself.
        click(c.button);
        EXPECT_EQ(this->*c.starts, 1);
        EXPECT_TRUE(repainted());
    }
}

TEST_F(HelpWindowTest, GameVersionBadgeAndTooltip) {
    // A third number of zero is dropped, so 12.3.0 reads as 12.3 while 12.3.1 is shown in full.
    EXPECT_EQ(game_version_tooltip(std::array<std::uint32_t, 3>{12, 3, 0}),
              "Detected from your latest battle (game 12.3).");
    EXPECT_EQ(game_version_tooltip(std::array<std::uint32_t, 3>{12, 3, 1}),
              "Detected from your latest battle (game 12.3.1).");
    EXPECT_EQ(game_version_tooltip(std::nullopt),
              "Play or open a battle and the agent detects your game version.");

    // Without a version (nor a way to read one) the badge detects, in amber.
    draw();
    const PaintRecord* badge = recorder.find_text("Detecting game version…");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->colour, kAmber);

    commands.shell.last_seen_game_version = [] { return std::array<std::uint32_t, 3>{12, 3, 1}; };
    // The returned flag picks the badge's colour, amber when true. The check on v shows that the
    // detected version reaches this command, and drift arrives from replay_schema_drift.
    commands.settings.game_version_status_text = [](const SeenGameVersion& v, bool drift) {
        EXPECT_TRUE(v);
        return std::pair<std::string, bool>(
            drift ? "Game 12.3 — update may be needed" : "Game 12.3 supported", drift);
    };
    for (const bool drift : {false, true}) {
        commands.shell.replay_schema_drift = [drift] { return drift; };
        draw();
        const PaintRecord* line =
            recorder.find_text(drift ? "Game 12.3 — update may be needed" : "Game 12.3 supported");
        ASSERT_NE(line, nullptr) << drift;
        EXPECT_EQ(line->colour, drift ? kAmber : kGood);
    }
}

TEST_F(HelpWindowTest, ShortcutsAndAbout) {
    draw();
    // The version in the last text is the one the fixture's frame passes to help_inputs.
    for (const char* text : {"1 – 7", "Switch between the 7 views", "/", "F1", "Esc", "Click",
                             "Open a player's brinedex card", "Tidebell Agent · v1.8.26"})
        EXPECT_NE(recorder.find_text(text), nullptr) << text;
}

TEST(HelpBody, ShrinksOnANarrowScreen) {
    HeadlessImGui gui{420, 800};
    PaintRecorder recorder;
    RecordingWindow window;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    MainApp app;
    app.state.dialogs.help_open = true;
    ModalBodies bodies;
    // The dialog supplies its own frame to the body, so this test needs no window of its own. The
    // captures are references to locals that outlive the frames drawn below.
    bodies.help = [&](SettingsMirror& prefs, std::string_view app_version, DialogFrame& frame) {
        help_body(prefs, app_version, frame, commands, window);
    };
    gui.frames(2, [&](FrameInput& input) { draw_modal_dialogs(app, commands, input, bodies); });
    const PaintRecord* title = recorder.find_text("Help");
    const auto close = recorder.widget_rect("close_button");
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(close);
    // From the title's left edge to the close button's right edge the content spans 340, which is
    // 80 less than the 420 wide screen.
    EXPECT_NEAR(close->right() - title->rect.left(), 340.0f, 0.5f);
}

}  // namespace
}  // namespace tidebell::ui::help_test
