/*
 * Checks the battle view in two layers: functions that choose a screen, count players, word a
 * warning or compute sizes, then the drawing built on them. The first layer gets hand-built
 * BattleStatus values and an explicit clock, so no test waits for real time. The second feeds JSON
 * fixtures through store_battle_status, draws frames in a headless ImGui and looks up texts,
 * widgets and shapes in a PaintRecorder. What has to last between polls sits in LiveBattle, so
 * tests of the fifteen-second gate or of a dismissed battle pass one object through several calls
 * in order. After a click, a new frame must be drawn before the changed screen is checked.
 */
#include "ui/battle/battle.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/neutral_commands.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::HeadlessImGui;
using testing::RecordingWindow;

// A missing file leaves the text empty, and json::parse throws on that, so a wrong fixture name
// fails the test at once.
json fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "ui" / name);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
}

// A human player named "P" without statistics, changed by `edit`.
PlayerRow player(const std::function<void(PlayerRow&)>& edit = {}) {
    PlayerRow p;
    p.name = "P";
    // Calling an empty std::function throws, so the default argument has to be skipped here.
    if (edit) edit(p);
    return p;
}

// Takes the row by value and returns the changed copy. The engaged `stats` is what makes the row
// count as loaded; the rating of 1200 is just a positive number.
PlayerRow with_stats(PlayerRow p) {
    p.stats = PlayerStats{};
    p.stats->pr = 1200;
    return p;
}

// A running battle of the given players, all allies.
BattleStatus running(std::vector<PlayerRow> allies, bool enriching = true) {
    BattleStatus s;
    s.active = true;
    // Enriching defaults to true because the preload gate appears only while the roster is being
    // enriched; tests of the open roster pass false.
    s.roster_enriching = enriching;
    // These three fields form the battle's key, here "d1|Random Battle|Shards". Changing one of
    // them makes it a different battle for LiveBattle.
    s.date_time = "d1";
    s.mode = "Random Battle";
    s.map_name = "Shards";
    s.allies = std::move(allies);
    return s;
}

// The rows are copies of one player, so they all share the name "P". That suits tests of counts
// and screens, not a lookup by name.
std::vector<PlayerRow> loaded_players(int n) {
    return std::vector<PlayerRow>(static_cast<std::size_t>(n), with_stats(player()));
}

// Starts from a default status, so a test spells out just the fields its outcome depends on.
BattleStatus status_with(const std::function<void(BattleStatus&)>& edit) {
    BattleStatus s;
    edit(s);
    return s;
}

// ---- Decisions ----

TEST(BattleKeyText, JoinsDateModeAndMapWithBars) {
    EXPECT_EQ(battle_key_text(status_with([](BattleStatus& s) {
                  s.date_time = "d";
                  s.mode = "m";
                  s.map_name = "x";
              })),
              "d|m|x");
    // Empty fields keep their bars, so a status without a battle still has a well-formed key.
    EXPECT_EQ(battle_key_text(BattleStatus{}), "||");
}

// A row is settled when its statistics have arrived or when none are to be expected: hidden, no
// PvP record, a test ship or a timed-out lookup. Pending rows raise the total alone.
TEST(PreloadCounts, SettledRowsCountAndBotsNever) {
    BattleStatus status;
    // The allies give 4 countable players, 3 of them settled: the bot is left out and the second
    // row is still pending.
    status.allies = {with_stats(player()), player(), player([](PlayerRow& p) { p.is_bot = true; }),
                     player([](PlayerRow& p) { p.stats_hidden = true; }),
                     player([](PlayerRow& p) { p.no_pvp_stats = true; })};
    // The enemies give 3 countable players, 2 of them settled. The bot's time-out adds nothing, so
    // the sums are 4 + 3 = 7 in total, 3 + 2 = 5 loaded and 1 timed out.
    status.enemies = {player([](PlayerRow& p) { p.ship_is_test = true; }),
                      player([](PlayerRow& p) { p.stats_preload_timeout = true; }),
                      player([](PlayerRow& p) {
                          p.is_bot = true;
                          p.stats_preload_timeout = true;
                      }),
                      player()};
    const PreloadCounts counts = preload_counts(status);
    EXPECT_EQ(counts.total, 7u);
    EXPECT_EQ(counts.loaded, 5u);
    EXPECT_EQ(counts.timed_out, 1u);
}

// Several cases set two conditions at once to fix which one wins: a missing folder beats an active
// battle, and an ended battle beats loading.
TEST(ChooseBattleScreen, ScreenOrder) {
    struct Case {
        const char* what;
        BattleStatus status;
        BattleScreen screen;
    };
    // The gate needs at least one countable player, so a team of bots or an empty roster goes
    // straight to Running. Having 12 of 12 loaded does not open it while enriching is still on.
    const Case cases[] = {
        {"nothing polled", BattleStatus{}, BattleScreen::Idle},
        {"folder missing wins", status_with([](BattleStatus& s) {
             s.replays_path_missing = true;
             s.active = true;
         }),
         BattleScreen::FolderPrompt},
        {"loading", status_with([](BattleStatus& s) { s.loading = true; }), BattleScreen::Loading},
        {"ended", status_with([](BattleStatus& s) {
             s.ended = true;
             s.loading = true;
         }),
         BattleScreen::Ended},
        {"enriching without countable players",
         running({player([](PlayerRow& p) { p.is_bot = true; })}), BattleScreen::Running},
        {"enriching with empty teams", running({}), BattleScreen::Running},
        {"12 of 12 loaded while enriching", running(loaded_players(12)), BattleScreen::PreloadGate},
        {"not enriching", running({player()}, false), BattleScreen::Running},
    };
    for (const Case& c : cases) {
        // A new LiveBattle for each case makes 100.0 the first sighting of its battle, so the
        // gate's time has not begun to run out and no earlier key interferes.
        LiveBattle live;
        EXPECT_EQ(choose_battle_screen(c.status, live, 100.0, false).screen, c.screen) << c.what;
    }
}

// A status the window cannot read is the standby page, as no status at all; so is one whose
// "active" is not a boolean (it reads as not active).
TEST(ChooseBattleScreen, AnUnreadableAnswerIsTheStandbyPage) {
    for (const json& answer : {json::array({1, 2}), json(), json{{"active", "yes"}}}) {
        // Cache and LiveBattle are new for each answer, so the standby page comes from that answer
        // and not from what the one before left behind.
        BattleStatusCache cache;
        LiveBattle live;
        EXPECT_EQ(choose_battle_screen(store_battle_status(cache, answer), live, 1.0, false).screen,
                  BattleScreen::Idle)
            << answer.dump();
    }
}

// The gate compares the clock with the moment the key was first seen, which choose_battle_screen
// itself writes into LiveBattle. The calls below therefore depend on their order.
TEST(ChooseBattleScreen, GateHoldsFifteenSecondsFromTheKeysFirstSighting) {
    LiveBattle live;
    const BattleStatus status = running({player()});
    EXPECT_EQ(choose_battle_screen(status, live, 50.0, false).screen, BattleScreen::PreloadGate);
    EXPECT_EQ(live.seen_battle_key, "d1|Random Battle|Shards");
    EXPECT_EQ(live.battle_first_seen, 50.0);
    // 64.99 - 50 is 14.99 seconds, still inside the window; at 65.0 the full 15 are reached and
    // the roster opens, so the upper bound is exclusive.
    EXPECT_EQ(choose_battle_screen(status, live, 64.99, false).screen, BattleScreen::PreloadGate);
    EXPECT_EQ(choose_battle_screen(status, live, 65.0, false).screen, BattleScreen::Running);

    // An idle phase in between does not restart the window for the same battle.
    EXPECT_EQ(choose_battle_screen(BattleStatus{}, live, 70.0, false).screen, BattleScreen::Idle);
    // 21 seconds have passed since the first sighting at 50. Had the idle poll cleared the key,
    // this call would count as a new sighting and show the gate again.
    EXPECT_EQ(choose_battle_screen(status, live, 71.0, false).screen, BattleScreen::Running);
    EXPECT_EQ(live.battle_first_seen, 50.0);

    // A new date and time re-arms it.
    BattleStatus next = status;
    next.date_time = "d2";
    // The key is now "d2|Random Battle|Shards", so first-seen moves to 80 and a new fifteen
    // seconds begin.
    EXPECT_EQ(choose_battle_screen(next, live, 80.0, false).screen, BattleScreen::PreloadGate);
    EXPECT_EQ(live.battle_first_seen, 80.0);
}

TEST(ChooseBattleScreen, ShowRosterNowLastsForItsBattleOnly) {
    LiveBattle live;
    const BattleStatus status =
        running({player([](PlayerRow& p) { p.stats_preload_timeout = true; })});
    EXPECT_EQ(choose_battle_screen(status, live, 1.0, false).screen, BattleScreen::PreloadGate);
    // Set directly, as the "Show roster now" button does. Only one second has passed at the next
    // call, so the flag and not the clock opens the roster.
    live.roster_shown_early = true;
    EXPECT_EQ(choose_battle_screen(status, live, 2.0, false).screen, BattleScreen::Running);
    BattleStatus next = status;
    next.map_name = "Islands of Ice";
    // A different map alone changes the key. Seeing a new key clears the early-roster flag, or one
    // click would skip the gate for later battles too.
    EXPECT_EQ(choose_battle_screen(next, live, 3.0, false).screen, BattleScreen::PreloadGate);
    EXPECT_FALSE(live.roster_shown_early);
}

TEST(ChooseBattleScreen, BackToStandbyFallsThroughWhileEndedStays) {
    LiveBattle live;
    BattleStatus ended = status_with([](BattleStatus& s) {
        s.ended = true;
        s.date_time = "d";
        s.mode = "m";
        s.map_name = "x";
    });
    // The dismissal is stored as the battle's key, not as a yes or no, so it stops applying by
    // itself when another battle ends.
    live.dismissed_ended_key = "d|m|x";
    EXPECT_EQ(choose_battle_screen(ended, live, 0, false).screen, BattleScreen::Idle);
    ended.loading = true;
    // A dismissed ended battle is passed over and the later checks still run, so loading shows
    // here although `ended` is also set.
    EXPECT_EQ(choose_battle_screen(ended, live, 0, false).screen, BattleScreen::Loading);
    ended.date_time = "other";
    // The key is now "other|m|x" and no longer matches the dismissed one, so Ended wins over
    // loading again.
    EXPECT_EQ(choose_battle_screen(ended, live, 0, false).screen, BattleScreen::Ended);
}

TEST(ChooseBattleScreen, DemoNoticeStandsAboveEveryScreenButTheFolderPrompt) {
    // One status for each remaining screen: standby, loading, the preload gate, the running roster
    // and the ended battle.
    const BattleStatus statuses[] = {BattleStatus{},
                                     status_with([](BattleStatus& s) { s.loading = true; }),
                                     running(loaded_players(2)), running(loaded_players(2), false),
                                     status_with([](BattleStatus& s) { s.ended = true; })};
    for (const BattleStatus& status : statuses) {
        LiveBattle live;
        // The last argument is the demo flag. The notice is reported beside the chosen screen and
        // does not replace it.
        EXPECT_TRUE(choose_battle_screen(status, live, 0, true).demo_notice);
        EXPECT_FALSE(choose_battle_screen(status, live, 0, false).demo_notice);
    }
    LiveBattle live;
    EXPECT_FALSE(
        choose_battle_screen(status_with([](BattleStatus& s) { s.replays_path_missing = true; }),
                             live, 0, true)
            .demo_notice);
}

TEST(StatsWarningText, ErrorBeatsTimeOutsAndFlagsSuppressBoth) {
    // Builds n timed-out human players plus one timed-out bot. The bot makes a wrong count
    // visible: the case with 4 must say "4 players", not 5.
    auto with_timeouts = [](int n, const std::function<void(BattleStatus&)>& extra) {
        BattleStatus status;
        for (int i = 0; i < n; ++i)
            status.allies.push_back(player([](PlayerRow& p) { p.stats_preload_timeout = true; }));
        status.allies.push_back(player([](PlayerRow& p) {
            p.is_bot = true;
            p.stats_preload_timeout = true;
        }));
        if (extra) extra(status);
        return status;
    };
    const auto error = [](std::string text, bool mock = false, bool enriching = false) {
        // Captures by value because the returned lambda outlives the parameters of the call that
        // made it.
        return [=](BattleStatus& s) {
            s.stats_error = text;
            s.stats_mock = mock;
            s.roster_enriching = enriching;
        };
    };
    struct Case {
        const char* what;
        BattleStatus status;
        bool analysis_open;
        bool demo;
        std::optional<std::string> text;
    };
    // Three time-outs stay silent and four give the warning, so the limit lies between them. An
    // error made of blanks counts as none. The last four cases have both an error and 5 time-outs,
    // so a null result proves that the flag hides both messages.
    const Case cases[] = {
        {"blank error, 3 time-outs", with_timeouts(3, error("  \t ")), false, false, std::nullopt},
        {"4 time-outs", with_timeouts(4, {}), false, false,
         "Stats lookups timed out for 4 players — their ratings may be missing."},
        {"error trimmed", with_timeouts(5, error("  HTTP 503\n")), false, false,
         "Player stats are unavailable — HTTP 503"},
        {"mocked", with_timeouts(5, error("x", true)), false, false, std::nullopt},
        {"enriching", with_timeouts(5, error("x", false, true)), false, false, std::nullopt},
        {"demo", with_timeouts(5, error("x")), false, true, std::nullopt},
        {"analysis pane", with_timeouts(5, error("x")), true, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stats_warning_text(c.status, c.analysis_open, c.demo), c.text) << c.what;
}

TEST(RosterSizes, RowHeightAndWideFlag) {
    struct Case {
        float width, height;
        std::size_t allies, enemies;
        float row_height;
        bool wide;
    };
    // The height is shared by the longer team, less 98 for what surrounds the rows and 3 for each
    // row's gap: (700 - 98) / 12 - 3 = 47.17. The result is held between 44 and 84: a height of
    // 2000 would give 155.5 and becomes 84, while 300 would give 13.8 and becomes 44. The wide
    // layout starts at a width of exactly 980.
    const Case cases[] = {
        {980, 700, 12, 9, (700.0f - 98.0f) / 12.0f - 3.0f, true},  // 47.17
        {979, 2000, 12, 9, 84.0f, false},
        {1600, 300, 12, 12, 44.0f, true},
        {1600, 700, 0, 0, 84.0f, true},  // no rows count as one
    };
    for (const Case& c : cases) {
        const RosterSizes sizes = roster_sizes(c.width, c.height, c.allies, c.enemies);
        EXPECT_FLOAT_EQ(sizes.row_height, c.row_height) << c.width << "×" << c.height;
        EXPECT_EQ(sizes.wide, c.wide) << c.width;
    }
}

TEST(BalanceBar, NeedsTwoPositiveAveragesAndClampsTheShare) {
    const TeamSummary a3000{.avg_ship_pr = 3000}, e100{.avg_ship_pr = 100.0};
    const auto bar = balance_bar(a3000, e100, 100.0f, 600.0f);
    ASSERT_TRUE(bar);
    // The plain share is 3000 / 3100 = 0.968, cut to 0.88 so that the weaker team keeps a visible
    // part. The reverse match gives 0.032 and is raised to 0.12.
    EXPECT_DOUBLE_EQ(bar->ally_share, 0.88);
    // The bar is 320 tall and centred on 350, the middle of 100 to 600. The split lies 320 × 0.88
    // = 281.6 below its top, at 471.6.
    EXPECT_FLOAT_EQ(bar->y0, 190.0f);
    EXPECT_FLOAT_EQ(bar->y1, 510.0f);
    EXPECT_FLOAT_EQ(bar->split, 190.0f + 320.0f * 0.88f);
    EXPECT_DOUBLE_EQ(balance_bar(e100, a3000, 0, 100)->ally_share, 0.12);
    EXPECT_DOUBLE_EQ(balance_bar(a3000, a3000, 0, 100)->ally_share, 0.5);

    // An absent, zero or negative average gives no bar at all, so a share is never worked out from
    // a meaningless figure.
    for (const std::optional<double> missing :
         {std::optional<double>(), std::optional<double>(0), std::optional<double>(-5)})
        EXPECT_FALSE(balance_bar(a3000, TeamSummary{.avg_ship_pr = missing}, 0, 500));

    // A divider needs a height of at least 80: 179 - 100 falls one short and 180 - 100 just fits.
    EXPECT_FALSE(divider_shown(100.0f, 179.0f));
    EXPECT_TRUE(divider_shown(100.0f, 180.0f));
}

// ---- Drawing ----

// Draws the Battle tab as the central panel does, over a 1600 × 1000 window.
struct BattleFrame {
    // Declared first, so it is constructed before the other members and destroyed after them.
    HeadlessImGui gui;
    RecordingWindow window;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    AppState state;
    PaintRecorder recorder;
    int auth_calls = 0;

    explicit BattleFrame(float width = 1600) : gui(width, 1000) {
        // The lambda holds `this`, so a BattleFrame has to stay where it was built. The "probe"
        // entry marks the answer, letting a test recognise it where the view stored it.
        commands.settings.get_wg_auth_status = [this] {
            ++auth_calls;
            return json{{"signed_in", false}, {"probe", true}};
        };
    }

    // Stores a polled answer as the window does.
    void set_status(json answer) { store_battle_status(state.live.status, std::move(answer)); }
    // Refers into the cached state, so the rows it shows are those of the latest set_status.
    const BattleStatus& status() const { return state.live.status.status; }

    void draw_once() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("battle", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        show_battle_view(state, commands, window);
        ImGui::End();
    }
    void frames(int n) {
        // Clearing first means that a text found afterwards was drawn by these frames and not left
        // from an earlier screen.
        recorder.clear();
        gui.frames(n, [this] { draw_once(); });
    }
    // Clicks the middle of the widget recorded under `id` in the last frames.
    void click(const std::string& id) {
        // Draws once more to get the widget's present position, since the layout may have changed
        // since the last look.
        frames(1);
        const auto rect = recorder.widget_rect(id);
        // A failed ASSERT leaves only this helper; the calling test goes on, so its next
        // expectations may fail as well.
        ASSERT_TRUE(rect) << id;
        gui.click(rect->centre().x, rect->centre().y, [this] { draw_once(); });
    }
    bool drew(std::string_view text) const { return recorder.find_text(text) != nullptr; }
};

TEST(SharePromptRoom, FromAboveThePromptToTheAreasBottom) {
    EXPECT_FLOAT_EQ(share_prompt_room(900.0f, std::nullopt), 0.0f);
    // The room is 900 - 800 plus a margin of 8. With no prompt, or with one starting below the
    // area (700 - 800 + 8 = -92), it is zero and not negative.
    EXPECT_FLOAT_EQ(share_prompt_room(900.0f, 800.0f), 108.0f);
    EXPECT_FLOAT_EQ(share_prompt_room(700.0f, 800.0f), 0.0f);  // the prompt is below the area
}

TEST(ShowBattleView, TheRosterKeepsAboveTheDataSharingPrompt) {
    BattleFrame f;
    f.set_status(fixture("battle_live.json"));
    // Gives the bottom edge of the lowest player name drawn. Names not found are skipped, and the
    // result is 0 when none was drawn.
    const auto lowest_name = [&f] {
        float bottom = 0.0f;
        for (const auto* team : {&f.status().allies, &f.status().enemies})
            for (const PlayerRow& row : *team)
                if (const PaintRecord* name = f.recorder.find_text(row.name))
                    bottom = std::max(bottom, name->rect.bottom());
        return bottom;
    };
    f.frames(2);
    const float free_bottom = lowest_name();
    // Proves that the fixture's roster is long enough to be covered; without this the check below
    // could pass with the prompt ignored.
    ASSERT_GT(free_bottom, 760.0f);  // without the prompt the last rows reach below its top

    f.state.dialogs.share_prompt_open = true;
    f.state.dialogs.share_prompt_top = 760.0f;  // where the prompt drew itself last frame
    f.frames(2);
    // Guards against the empty result: a roster that drew no names would give 0 and pass the upper
    // limit too.
    EXPECT_GT(lowest_name(), 0.0f);
    EXPECT_LT(lowest_name(), 760.0f);
}

TEST(ShowBattleView, ShowRosterNowOpensTheRosterForThisBattle) {
    BattleFrame f;
    f.set_status(fixture("battle_enriching.json"));
    f.frames(2);
    EXPECT_TRUE(f.drew("Loading player profiles…"));
    EXPECT_TRUE(f.drew("Random Battle · Mountain Range"));
    // Counts the fixture's own players, so the expected text stays right when the fixture's roster
    // changes.
    const PreloadCounts counts = preload_counts(f.status());
    EXPECT_TRUE(f.drew(std::to_string(counts.loaded) + " / " + std::to_string(counts.total) +
                       " profiles ready"));
    // The ASSERT has to come first because back() on an empty list is undefined. The gate asks for
    // a repaint after 0.12 seconds, which keeps it moving without input.
    ASSERT_FALSE(f.window.repaint_delays().empty());
    EXPECT_DOUBLE_EQ(f.window.repaint_delays().back(), 0.12);

    f.click("Show roster now");
    EXPECT_TRUE(f.state.live.roster_shown_early);
    // The click set the flag, but frames drawn during it may have recorded the gate. A cleared new
    // frame shows what the flag leads to.
    f.frames(1);
    EXPECT_FALSE(f.drew("Loading player profiles…"));
    EXPECT_TRUE(f.drew("Random Battle"));
}

TEST(ShowBattleView, BackToStandbyDismissesTheEndedBattle) {
    BattleFrame f;
    f.set_status(fixture("battle_ended.json"));
    f.frames(2);
    EXPECT_TRUE(f.drew("Battle ended — showing last roster"));
    f.click("Back to Standby");
    // The status itself still says ended; the stored key alone makes the next frame fall back to
    // standby.
    EXPECT_EQ(f.state.live.dismissed_ended_key, battle_key_text(f.status()));
    f.frames(1);
    EXPECT_FALSE(f.drew("Battle ended — showing last roster"));
    EXPECT_FALSE(f.drew("Random Battle"));
}

TEST(ShowBattleView, TestConnectionFetchesTheSignInStatusAndOpensTheDialog) {
    BattleFrame f;
    f.set_status(fixture("battle_ended.json"));  // its statistics service failed
    f.frames(2);
    // The record belongs to the recorder, which click() clears, so its colour and size are checked
    // before the button is pressed.
    const PaintRecord* text =
        f.recorder.find_text("Player stats are unavailable — statistics service answered HTTP 503");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->colour, rgb(0xd6b05c));
    EXPECT_EQ(text->size, 12.0f);
    f.click("Test connection");
    // Exactly one request is made for the click, although the view is drawn in other frames as
    // well.
    EXPECT_EQ(f.auth_calls, 1);
    EXPECT_TRUE(f.state.dialogs.auth_open);
    // The marked answer arrives unchanged in the sign-in state, where the opened dialog can use
    // it.
    EXPECT_EQ(f.state.sign_in.auth_status.answer, (json{{"signed_in", false}, {"probe", true}}));

    // In demo mode the banner stays away.
    f.commands.shell.demo_mode = [] { return true; };
    f.frames(1);
    EXPECT_FALSE(f.recorder.widget_rect("Test connection"));
}

TEST(ShowBattleView, BadgeClickOpensTheAnalysisPane) {
    BattleFrame f;
    f.set_status(fixture("battle_live.json"));
    f.frames(2);
    if (!f.recorder.widget_rect("match_quality_badge"))
        GTEST_SKIP() << "the badge is drawn by the analysis module, not built in this branch";
    f.click("match_quality_badge");
    EXPECT_TRUE(f.state.nav.analysis_open);
}

TEST(PaintTeamDivider, LineThenTrackTeamPartsAndMarker) {
    HeadlessImGui gui;
    PaintRecorder recorder;
    const TeamSummary ally{.avg_ship_pr = 3000}, enemy{.avg_ship_pr = 100};
    gui.frames(1, [&] {
        ImGui::Begin("divider");
        const Painter painter = Painter::window();
        // The height is 79, below the divider's minimum of 80. The second call has one average
        // missing and draws its line without a bar; the third draws everything.
        paint_team_divider(painter, 500, 100, 179, ally, enemy);  // too short: nothing
        paint_team_divider(painter, 500, 100, 600, ally, TeamSummary{});
        paint_team_divider(painter, 500, 100, 600, ally, enemy);
        ImGui::End();
    });
    const auto lines = recorder.of_kind(PaintKind::Line);
    const auto rects = recorder.of_kind(PaintKind::FilledRect);
    // Later checks index into these lists, so a wrong size must end the test here. Entries 0 and 1
    // are the divider lines of the second and third call, entry 2 is the marker.
    ASSERT_EQ(lines.size(), 3u);  // two dividers, one marker
    EXPECT_EQ(lines[0].colour, rgb(0x273545));
    // The line keeps 10 free at either end: 100 to 600 becomes 110 to 590.
    EXPECT_FLOAT_EQ(lines[0].points[0].y, 110.0f);
    EXPECT_FLOAT_EQ(lines[0].points[1].y, 590.0f);
    // All three rectangles come from the third call, in drawing order: the track, the allies' part
    // above and the enemies' part below. Each team's part rounds just its outer corners.
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].colour, rgb(0x1e2a3a));
    EXPECT_EQ(rects[1].colour, rgb(0x52bf9f));
    EXPECT_EQ(rects[1].corners, kCornersTop);
    EXPECT_FLOAT_EQ(rects[1].rect.height(), 320.0f * 0.88f);
    EXPECT_EQ(rects[2].colour, rgb(0xe06b63));
    EXPECT_EQ(rects[2].corners, kCornersBottom);
    EXPECT_EQ(lines[2].colour, rgb(0xeef2f6));
    EXPECT_FLOAT_EQ(lines[2].width, 2.0f);
    // The marker starts 4.5 to the left of the divider's centre at 500.
    EXPECT_FLOAT_EQ(lines[2].points[0].x, 495.5f);
}

TEST(ShowBattleView, StreamerModeKeepsOtherPlayersNamesOffTheScreen) {
    BattleFrame f;
    f.set_status(fixture("battle_live.json"));
    f.state.prefs.streamer_mode = true;
    f.frames(2);
    // The user's own row keeps its name and tag; a clan mate's tag may equal it.
    std::string own_tag;
    // The own tag is collected first because it may rightly appear on screen, and the loop below
    // has to know it before judging other players' tags.
    for (const PlayerRow& p : f.status().allies)
        if (p.is_self) own_tag = p.clan_tag;
    for (const std::vector<PlayerRow>* side : {&f.status().allies, &f.status().enemies})
        for (const PlayerRow& p : *side) {
            if (p.is_self) continue;
            const std::string& name = p.name;
            std::string tag = p.clan_tag;
            // A clan mate's tag cannot be told apart from the user's own in the drawn text, so it
            // is emptied and the length check below skips it.
            if (tag == own_tag) tag.clear();
            for (const PaintRecord& r : f.recorder.of_kind(PaintKind::Text)) {
                // Searches inside each text, so a name within a longer line is caught. An empty
                // name would be found everywhere, so the fixture's other players need names.
                EXPECT_EQ(r.text.find(name), std::string::npos) << r.text;
                if (tag.size() >= 2) {
                    // The brackets keep a short tag from matching letters inside ordinary words.
                    EXPECT_EQ(r.text.find("[" + tag + "]"), std::string::npos);
                }
            }
        }
}

TEST(ShowBattleView, EveryScreenDrawsWithoutAnAssertion) {
    const char* files[] = {"battle_folder.json",    "battle_idle.json", "battle_loading.json",
                           "battle_enriching.json", "battle_live.json", "battle_ended.json",
                           "battle_arena.json"};
    // Seven fixtures with both values of two flags make 28 runs, each on a new BattleFrame. The
    // analysis flag also picks the table or fleet view and whether the demo banner was dismissed,
    // so these change together.
    for (const char* name : files)
        for (const bool analysis : {false, true})
            for (const bool demo : {false, true}) {
                BattleFrame f;
                f.set_status(fixture(name));
                // A fixture that fails to decode would show the standby page and draw without
                // trouble, so its decoding is checked separately.
                EXPECT_TRUE(f.state.live.status.error.empty()) << name;
                f.state.nav.analysis_open = analysis;
                f.state.roster.battle_view_mode =
                    analysis ? BattleViewMode::Table : BattleViewMode::Fleet;
                f.commands.shell.first_run_demo_mode = [demo] { return demo; };
                f.state.prefs.demo_banner_dismissed = analysis;
                // A throw is reported with the fixture's name and the loops go on to the other
                // combinations.
                EXPECT_NO_THROW(f.frames(3)) << name;
            }
}

TEST(ShowBattleView, LoadingScreenAndDemoChip) {
    BattleFrame f;
    json loading = fixture("battle_loading.json");
    // An empty message makes the screen fall back to its own "Loading battle…" text, expected
    // below.
    loading["message"] = "";
    f.set_status(loading);
    f.commands.shell.first_run_demo_mode = [] { return true; };
    // With the demo banner dismissed, the notice still has to appear in its short form.
    f.state.prefs.demo_banner_dismissed = true;
    f.frames(2);
    EXPECT_TRUE(f.drew("Loading battle…"));
    EXPECT_TRUE(f.drew("Demo data — sample battle"));
    EXPECT_TRUE(f.window.requests().size() > 0);  // the spinner keeps turning
}

TEST(CentralPanel, DrawsTheBattleTabWhenItHasCommandsAndAWindow) {
    HeadlessImGui gui(1600, 1000);
    RecordingWindow window;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    AppState state;
    json status = fixture("battle_loading.json");
    store_battle_status(state.live.status, status);
    PaintRecorder recorder;
    const Rect panel{ImVec2(0, 46), ImVec2(1600, 976)};
    gui.frames(2, [&] { draw_central_panel(panel, state, {false, {}, &window, &commands}); });
    EXPECT_TRUE(recorder.find_text("Loading battle…"));
    // Without this, the text recorded by the first two frames would still be found below.
    recorder.clear();
    // The commands are left out of the braces and keep their default. The panel then draws no
    // battle view but still shows the "Battle" text.
    gui.frames(1, [&] { draw_central_panel(panel, state, {false, {}, &window}); });
    EXPECT_FALSE(recorder.find_text("Loading battle…"));
    EXPECT_TRUE(recorder.find_text("Battle"));
}

}  // namespace
}  // namespace tidebell::ui
