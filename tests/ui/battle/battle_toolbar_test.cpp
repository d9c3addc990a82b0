/*
 * Checks the battle toolbar from its parts to the whole: the column chooser, the data behind the
 * share card, then the toolbar with its settings popup. The first tests call plain functions on
 * small inputs or on the demo battle. ToolbarTest draws the toolbar over the program's own
 * commands and a settings file in a temporary folder, so one click can be followed into AppState
 * and on into the stored JSON. Its helpers draw a fresh frame, find a widget by the id it was
 * recorded under and click its centre. Where nothing should be saved, the tests check that the
 * settings file does not exist.
 */
#include "ui/battle/battle_toolbar.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/api_state.hpp"
#include "monitor/battle_reader.hpp"
#include "monitor/demo.hpp"
#include "support/settings_fixture.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui::battle_toolbar_test {
namespace {

using nlohmann::json;
using testing::HeadlessImGui;
using testing::RecordingWindow;
using C = BattleColumn;

// The monitor's demo battle, as the window polls and decodes it.
BattleStatus demo_status() {
    JsonRead<BattleStatus> read = decode_battle_status(build_status_json(demo_clan_battle()));
    // A failed decode gives an empty status, which then fails the tests that expect 12 rows for a
    // team.
    return read.value ? std::move(*read.value) : BattleStatus{};
}

// Only the score varies between tests; it ends up in the pill's text, as 72 does in "QUALITY 72".
MatchQuality applicable_quality(std::int64_t score) {
    MatchQuality q;
    q.applicable = true;
    q.tier = "full";
    q.overall_score = score;
    return q;
}

// Gives a fixed figure whatever the metric, so the row tests do not depend on how ratings are
// computed or formatted. Its colour is one of the two dark greens, which lets the lightening show
// up in finished rows.
ShareCardStat fixed_stat(const PlayerRow& row, RatingMetric) {
    return ShareCardStat{row.name.empty() ? "—" : "1,234", rgb(0x047857)};
}

TEST(StatsShownChooser, TogglesKeepDeclaredOrderAndStopAtEight) {
    // Choosing XP after WR and DMG saves them in declared order.
    auto next = toggle_battle_column({C::ShipWr, C::Dmg}, C::Xp);
    // The result is optional and is read below, so an empty one has to end the test here.
    ASSERT_TRUE(next);
    EXPECT_EQ(battle_column_keys(*next), (std::vector<std::string>{"ship_wr", "dmg", "xp"}));
    // The list is given out of order. The result puts all three columns in declared order, not
    // just the new one in its place.
    next = toggle_battle_column({C::Xp, C::ShipWr}, C::AccWr);
    EXPECT_EQ(*next, (std::vector<C>{C::ShipWr, C::AccWr, C::Xp}));

    // A chosen column is removed, also from a full list.
    const std::vector<C> all(all_battle_columns().begin(), all_battle_columns().end());
    next = toggle_battle_column(all, C::Dmg);
    ASSERT_TRUE(next);
    // There are eight columns in all, so removing one leaves seven. The limit applies to adding
    // and does not block this.
    EXPECT_EQ(next->size(), 7u);
    EXPECT_EQ(std::count(next->begin(), next->end(), C::Dmg), 0);

    // A full list takes nothing more.
    const std::vector<C> full = {C::ShipWr,  C::AccWr,  C::Dmg,    C::Frags,
                                 C::ShipBtl, C::AccBtl, C::AccBtl, C::Xp};
    // With eight columns in all, a full list without repeats would have nothing left to add. ACC
    // BTL therefore stands twice, which gives eight entries while WINS is still unchosen.
    EXPECT_FALSE(toggle_battle_column(full, C::Wins));

    // These keys are what the settings file stores, so both their spelling and their order matter
    // to saved choices.
    EXPECT_EQ(battle_column_keys(all),
              (std::vector<std::string>{"ship_wr", "acc_wr", "dmg", "frags", "ship_btl", "acc_btl",
                                        "xp", "wins"}));
}

TEST(ShareCard, RowsCopyTheRosterAndLightenTheTwoDarkGreens) {
    // Just these two greens are replaced for the card; another colour, such as 0x4ade80, passes
    // through unchanged.
    EXPECT_EQ(share_card_colour(rgb(0x15803d)), rgb(0x22a04f));
    EXPECT_EQ(share_card_colour(rgb(0x047857)), rgb(0x10a56b));
    EXPECT_EQ(share_card_colour(rgb(0x4ade80)), rgb(0x4ade80));

    PlayerRow row;
    row.name = "Kraken_07";
    row.clan_tag = "KRKN";
    row.ship_name = "Shimakaze";
    row.tier_roman = "X";
    row.ship_class = "DD";
    row.is_self = true;
    row.ship_is_test = true;
    const auto rows = share_card_rows({row}, RatingMetric::Pr, fixed_stat);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Kraken_07");
    EXPECT_EQ(rows[0].clan_tag, "KRKN");
    EXPECT_EQ(rows[0].ship_name, "Shimakaze");
    EXPECT_EQ(rows[0].tier_roman, "X");
    EXPECT_EQ(rows[0].ship_class, "DD");
    EXPECT_EQ(rows[0].stat_text, "1,234");
    // The colour passes two steps: fixed_stat gives 0x047857, and the lightening turns it into
    // 0x10a56b before it becomes a card colour.
    EXPECT_EQ(rows[0].stat_colour, card_rgb(0x10a56b));
    EXPECT_TRUE(rows[0].is_self);
    EXPECT_TRUE(rows[0].ship_is_test);
}

TEST(ShareCard, RequestInStreamerModeNamesNoOtherPlayer) {
    const BattleStatus status = demo_status();
    // The same battle is requested twice, and the plain request supplies the real names that must
    // be absent from the masked one.
    const ShareCardRequest plain =
        share_card_request(status, RatingMetric::AccWr, false, fixed_stat);
    const ShareCardRequest masked =
        share_card_request(status, RatingMetric::AccWr, true, fixed_stat);
    ASSERT_EQ(plain.ally_rows.size(), 12u);
    ASSERT_EQ(masked.enemy_rows.size(), 12u);
    EXPECT_EQ(masked.metric_label, "ACC WR");
    EXPECT_EQ(masked.mode, "Random Battle");
    EXPECT_EQ(masked.map_name, "Mountain Range");

    // Gathers the names in the masked card rows, to be compared with the real names further down.
    std::vector<std::string> shown;
    for (const auto* rows : {&masked.ally_rows, &masked.enemy_rows})
        for (const ShareCardRow& r : *rows) {
            shown.push_back(r.name);
            if (!r.is_self) {
                EXPECT_EQ(r.clan_tag, "") << r.name;
            }
        }
    // The request also carries full PlayerRow lists beside the card rows, and these have to lose
    // the clan tags as well.
    for (const auto* rows : {&masked.allies, &masked.enemies})
        for (const PlayerRow& r : *rows) {
            if (!r.is_self) {
                EXPECT_EQ(r.clan_tag, "") << r.name;
            }
        }
    for (const auto* rows : {&plain.ally_rows, &plain.enemy_rows})
        for (const ShareCardRow& r : *rows) {
            const bool kept = std::find(shown.begin(), shown.end(), r.name) != shown.end();
            // The comparison works both ways: the user's own name must still be there, and another
            // player's must be gone.
            EXPECT_EQ(kept, r.is_self) << r.name;
        }
    // Masked players get a placeholder name and not an empty one, so the rows of the card stay
    // distinguishable.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Ally 2"), shown.end());
}

TEST(ShareCard, QualityPillOnlyWhenTheMatchQualityApplies) {
    BattleStatus status = demo_status();
    status.match_quality = applicable_quality(72);
    const auto with = share_card_request(status, RatingMetric::Pr, false, fixed_stat);
    ASSERT_TRUE(with.quality_text);
    EXPECT_EQ(*with.quality_text, "QUALITY 72");
    EXPECT_EQ(with.quality_colour, rgb(0x5cb892));

    // The score of 72 is still present, so this shows that the applicable flag decides about the
    // pill and not the score.
    status.match_quality->applicable = false;
    EXPECT_FALSE(share_card_request(status, RatingMetric::Pr, false, fixed_stat).quality_text);
    status.match_quality.reset();
    EXPECT_FALSE(share_card_request(status, RatingMetric::Pr, false, fixed_stat).quality_text);
    // A status without a battle is accepted and gives a request with no rows.
    EXPECT_TRUE(
        share_card_request(BattleStatus{}, RatingMetric::Pr, false, fixed_stat).ally_rows.empty());
}

// The toolbar over the program's own commands: the real settings file in a temporary folder.
struct ToolbarTest : tidebell::testing::SettingsFolderTest {
    // The job runner takes a background job and returns an empty string without running it, so no
    // work goes on behind a test.
    std::shared_ptr<ApiState> api =
        api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
    // Uses `api`, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    AppCommands commands = program_app_commands(api);
    AppState state;
    BattleStatus status = demo_status();
    RecordingWindow window;
    HeadlessImGui gui{1200, 800};
    PaintRecorder recorder;
    float content_right = 0.0f;

    void frame() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("battle", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        // Measured before the toolbar draws, because drawing widgets moves the cursor and changes
        // the width left over.
        content_right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
        battle_toolbar(state, status, commands, window);
        ImGui::End();
    }
    void draw() {
        // Drops older records, so a lookup after draw() concerns this one frame.
        recorder.clear();
        gui.frames(1, [this] { frame(); });
    }
    // Clicks the `nth` widget recorded under `id` (0 the first drawn).
    void click(const std::string& id, std::size_t nth = 0) {
        draw();
        std::vector<Rect> rects;
        // The same label can belong to several widgets, such as "DMG" as a rating choice and as a
        // column. They are collected in drawing order, so `nth` picks among them.
        for (const PaintRecord& r : recorder.of_kind(PaintKind::Widget))
            if (r.text == id) rects.push_back(r.rect);
        // Stops before the index below could run past the end. Only the helper is left, and the
        // test itself goes on.
        ASSERT_GT(rects.size(), nth) << id;
        gui.click(rects[nth].centre().x, rects[nth].centre().y, [this] { frame(); });
    }
    bool popup_open() {
        bool open = false;
        gui.frames(1, [&] {
            // Asks from inside a window of the same name, since ImGui ids depend on the window
            // they are made in. The question costs one frame in which the toolbar is not drawn.
            ImGui::Begin("battle");
            open = battle_display_settings_open();
            ImGui::End();
        });
        return open;
    }
    json stored() const {
        // Text that does not parse gives a discarded value and no exception here, so a caller can
        // check is_object() before reading keys.
        return json::parse(tidebell::testing::read_file(config()), nullptr, false);
    }
};

TEST_F(ToolbarTest, RosterAndAnalysisSwitchThePane) {
    draw();
    const auto share = recorder.widget_rect(
        "Share card — save a branded PNG of this matchup and copy it to the clipboard");
    ASSERT_TRUE(share);
    EXPECT_NEAR(share->right(), content_right, 0.5f) << "the toolbar ends at the row's right end";

    // The popup is opened first to show that leaving the roster also closes it, and does not leave
    // it floating over the analysis.
    click("Display settings");
    ASSERT_TRUE(popup_open());
    click("Analysis");
    EXPECT_TRUE(state.nav.analysis_open);
    EXPECT_FALSE(popup_open()) << "the popup goes with the roster";
    draw();
    EXPECT_FALSE(recorder.widget_rect("Display settings")) << "nothing else while analysing";
    ASSERT_TRUE(recorder.widget_rect("Analysis"));
    // The switch has 3 units of padding around its buttons, so the button's edge plus 3 meets the
    // right end of the row.
    EXPECT_NEAR(recorder.widget_rect("Analysis")->right() + 3.0f, content_right, 0.5f);
    click("Roster");
    EXPECT_FALSE(state.nav.analysis_open);
    draw();
    EXPECT_TRUE(recorder.widget_rect("Display settings"));
    EXPECT_FALSE(std::filesystem::exists(config())) << "the pane switch is not a setting";
}

TEST_F(ToolbarTest, EachPopupControlChangesTheViewThenStoresItsKey) {
    // The two column cases start from the default choice of ship_wr, acc_wr, dmg and ship_btl:
    // clicking XP makes five, clicking DMG leaves three. "DMG" needs index 1 because the rating
    // choice of that name is drawn before the column chip.
    const struct {
        const char* control;
        std::size_t nth;
        const char* key;
        json value;
        std::function<bool(const AppState&)> view;
    } cases[] = {
        {"Table", 0, "battle_view", "table",
         [](const AppState& s) { return s.roster.battle_view_mode == BattleViewMode::Table; }},
        // "WR" is the second "COLOR BY" entry and a STATS SHOWN chip: the first drawn.
        {"ACC WR", 0, "battle_rating_metric", "acc_wr",
         [](const AppState& s) { return s.roster.rating_metric == RatingMetric::AccWr; }},
        {"XP", 0, "battle_columns", json::array({"ship_wr", "acc_wr", "dmg", "ship_btl", "xp"}),
         [](const AppState& s) { return s.roster.battle_columns.size() == 5; }},
        {"DMG", 1, "battle_columns", json::array({"ship_wr", "acc_wr", "ship_btl"}),
         [](const AppState& s) { return s.roster.battle_columns.size() == 3; }},
        {"Share battle data", 0, "share_battle_data", false,
         [](const AppState& s) { return !s.prefs.share_battle_data; }},
        {"Streamer mode", 0, "streamer_mode", true,
         [](const AppState& s) { return s.prefs.streamer_mode; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        // Emptying the folder and resetting the state lets every case start from the defaults, so
        // a key found in the file was written by this case's click.
        std::filesystem::remove_all(settings.dir());
        std::filesystem::create_directories(settings.dir());
        state = AppState{};
        // The case before leaves the popup open, and clicking the button then would close it.
        if (!popup_open()) click("Display settings");
        ASSERT_TRUE(popup_open());

        click(c.control, c.nth);

        EXPECT_TRUE(c.view(state));
        const json file = stored();
        ASSERT_TRUE(file.is_object());
        // A missing key reads as null, which equals none of the expected values.
        EXPECT_EQ(file.value(c.key, json()), c.value);
        // Counts how many of the five display settings were written. It must be exactly one: a
        // click saves its own key and does not write the others' defaults along with it.
        std::size_t display_keys = 0;
        for (const char* key : {"battle_view", "battle_rating_metric", "battle_columns",
                                "share_battle_data", "streamer_mode"})
            display_keys += file.contains(key) ? 1 : 0;
        EXPECT_EQ(display_keys, 1u) << file.dump();
        EXPECT_TRUE(popup_open()) << "a click inside keeps the popup open";
    }
}

TEST_F(ToolbarTest, SharingChipKeepsTheStoredChoiceWhenTheSaveFails) {
    // A folder where the settings' lock file goes: no save can take the lock.
    std::filesystem::remove(settings.file("config.json.lock"));
    // create_directories cannot make a folder where a file of that name exists, so a lock file is
    // removed first.
    std::filesystem::create_directories(settings.file("config.json.lock"));
    state.prefs.share_battle_data = true;
    click("Display settings");
    click("Share battle data");
    // For this chip the view follows the save: when the save fails, the value in memory stays as
    // it was.
    EXPECT_TRUE(state.prefs.share_battle_data) << "the chip still shows what the settings hold";
    EXPECT_FALSE(std::filesystem::exists(config()));

    // With the folder gone the lock can be taken again. The popup is still open, so the second
    // click goes straight to the chip and now changes both the view and the file.
    std::filesystem::remove_all(settings.file("config.json.lock"));
    click("Share battle data");
    EXPECT_FALSE(state.prefs.share_battle_data);
    EXPECT_EQ(stored().value("share_battle_data", json()), json(false));
}

TEST_F(ToolbarTest, ColorByShowsOneSelectionAcrossItsTwoRows) {
    click("Display settings");
    click("ACC WR");
    draw();
    // The selected entry is the only "COLOR BY" text drawn on the accent.
    std::vector<std::string> selected;
    // A selected entry is recognised by its text colour and its size of 13. In drawing order these
    // are the pane, the view mode and the one rating choice; a second selected rating would
    // lengthen the list.
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
        if (r.colour == rgb(0xfff1f2) && r.size == 13.0f) selected.push_back(r.text);
    EXPECT_EQ(selected, (std::vector<std::string>{"Roster", "Fleet", "ACC WR"}));
}

TEST_F(ToolbarTest, EscapeOrAClickOutsideClosesWithoutWriting) {
    click("Display settings");
    ASSERT_TRUE(popup_open());
    gui.press_key(Key::Escape);
    // The key press takes effect when a frame is drawn, so the popup is asked about after that.
    draw();
    EXPECT_FALSE(popup_open());

    click("Display settings");
    ASSERT_TRUE(popup_open());
    // This point lies outside the popup, well below the toolbar.
    gui.click(600, 700, [this] { frame(); });
    EXPECT_FALSE(popup_open());

    click("Display settings");
    // A press on the button is also a press outside the popup. It must end up closed, not be
    // closed and opened again by the same click.
    click("Display settings");  // the button toggles
    EXPECT_FALSE(popup_open());

    // The button's hover text shows while the panel is shut, never over the open panel.
    const auto button = recorder.widget_rect("Display settings");
    ASSERT_TRUE(button);
    // The mouse is placed without a click. Each draw() clears the recorder, so the text is looked
    // for in the second frame, after the first has registered the hover.
    ImGui::GetIO().MousePos = button->centre();
    draw();
    draw();
    EXPECT_TRUE(recorder.find_text("Display settings"));
    click("Display settings");
    ASSERT_TRUE(popup_open());
    draw();
    draw();
    // The mouse is still over the button after the click, so the open panel alone accounts for the
    // missing text.
    EXPECT_FALSE(recorder.find_text("Display settings"));
    gui.press_key(Key::Escape);
    draw();
    EXPECT_FALSE(popup_open()) << "one Escape closes it";
    // Opening and closing the popup several times has written no settings file.
    EXPECT_FALSE(std::filesystem::exists(config()));
    EXPECT_EQ(state.roster.battle_view_mode, BattleViewMode::Fleet);
}

TEST_F(ToolbarTest, FullChooserIgnoresNewColumnsButDropsChosenOnes) {
    // The repeated ACC BTL fills the list to eight while leaving WINS unchosen, so there is a
    // column to refuse.
    state.roster.battle_columns = {C::ShipWr,  C::AccWr,  C::Dmg,    C::Frags,
                                   C::ShipBtl, C::AccBtl, C::AccBtl, C::Xp};
    click("Display settings");
    click("WINS");
    // The refused click changes neither the list nor the disk: with nothing new to store, no file
    // is created.
    EXPECT_EQ(state.roster.battle_columns.size(), 8u);
    EXPECT_FALSE(std::filesystem::exists(config()));
    click("FRAGS");
    EXPECT_EQ(std::count(state.roster.battle_columns.begin(), state.roster.battle_columns.end(),
                         C::Frags),
              0);
    // 8 - 1 = 7 entries are stored, the repeated one included.
    EXPECT_EQ(stored().value("battle_columns", json()).size(), 7u);
}

TEST_F(ToolbarTest, ShareButtonGivesWayToProgressWhileACardRenders) {
    // A card rendering (from this view or the History report): the progress text, no button.
    share_card_busy().store(true);
    draw();
    EXPECT_TRUE(recorder.find_text("Rendering share card…"));
    EXPECT_FALSE(recorder.widget_rect(
        "Share card — save a branded PNG of this matchup and copy it to the clipboard"));
    // The flag is shared beyond this fixture, so it must be lowered again, or later toolbars would
    // show the progress text too.
    share_card_busy().store(false);
    draw();
    EXPECT_TRUE(recorder.widget_rect(
        "Share card — save a branded PNG of this matchup and copy it to the clipboard"));
    EXPECT_FALSE(recorder.find_text("Rendering share card…"));
}

TEST(ShareCard, CardOfTheLiveBattle) {
    BattleStatus status = demo_status();
    status.match_quality = applicable_quality(72);
    // Follows the whole path from the battle status through the request to the finished card,
    // without drawing an image.
    const ShareCard card =
        share_card_of(share_card_request(status, RatingMetric::Dmg, false, fixed_stat));
    // The request's quality text and colour become the card's pill, with the colour turned into
    // the card's own form.
    EXPECT_EQ(card.pill_text, "QUALITY 72");
    EXPECT_EQ(card.pill_colour, card_rgb(0x5cb892));
    EXPECT_EQ(card.metric_label, "DMG");
    EXPECT_EQ(card.mode, "Random Battle");
    EXPECT_EQ(card.allies.size(), 12u);
    EXPECT_EQ(card.enemies.size(), 12u);
}

}  // namespace
}  // namespace tidebell::ui::battle_toolbar_test
