/*
 * Checks the toolbar above a battle report: which buttons show, when a pending share goes ahead,
 * what the team-strength pill says and what a share card is built from. The first tests call the
 * deciding functions directly on records decoded from JSON, with no drawing. The ToolbarDrawTest
 * cases run the real toolbar in headless ImGui frames, on a fixture whose reader, API state and
 * application state carry over from one draw to the next. The PNG decoder is compiled into this
 * source with static linkage, so that a saved card can be read back and compared pixel by pixel.
 */
#include "ui/report/report_toolbar.hpp"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <chrono>
#include <thread>

#include "app/app_commands.hpp"
#include "commands/api_state.hpp"
#include "commands/report_sharing.hpp"
#include "monitor/battle_reader.hpp"
#include "share/share_card.hpp"
#include "stats/stats_provider.hpp"
#include "support/settings_fixture.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/paint.hpp"
#include "ui/report/history_records.hpp"
#include "ui/report/replay_ratings.hpp"
#include "ui/status/history_list.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using P = ToolbarPart;

// The battle the tests have open. A report counts as the shown battle's by carrying this same
// name, so a mismatch is made by passing a different one.
const std::string kFile = "20250307_210409_PASD021.wowsreplay";

// The smallest answer for which the Share button is expected: a file name to match on and
// has_results as a real boolean.
json results_report(std::string file = kFile) {
    return {{"file", std::move(file)}, {"has_results", true}, {"intel", true}};
}

// The record of a report answer (an answer that does not decode: the record of none).
ReplayReport report_of(const json& answer) {
    return decode_replay_report(answer).value.value_or(ReplayReport{});
}

// A History entry's record.
ReplayReport entry_of(const json& entry) {
    // The decoder takes a whole History answer and an index, so the entry is wrapped in a list of
    // one and read at 0. A failed decode marks the test as failed but does not stop it; it goes on
    // with an empty record.
    JsonRead<ReplayReport> read = decode_history_entry(json{{"battles", {entry}}}, 0);
    EXPECT_TRUE(read.ok()) << read.error;
    return read.value.value_or(ReplayReport{});
}

// Each case holds the toolbar's inputs and the model expected from them, in the order visible,
// chat, render, share, card. Share needs a report of the same file with results and no demo mode.
// Render is hidden in demo mode, while the card button stays and follows its own busy flag.
TEST(ReportToolbar, WhatShows) {
    const ReplayReport results = report_of(results_report());
    const ReplayReport loading =
        report_of({{"loading", true}, {"kind", "battle_intel"}, {"file", kFile}});
    const ReplayReport other = report_of(results_report("other.wowsreplay"));
    const ReplayReport header_only = report_of({{"file", kFile}, {"intel", false}});
    // The flag is the text "true", not a boolean. It must not count as results, so its case
    // expects Share to stay hidden.
    const ReplayReport text_flag = report_of({{"file", kFile}, {"has_results", "true"}});
    struct Case {
        const char* what;
        std::string_view file;
        bool demo;
        const ReplayReport* report;
        // These are counts of running jobs, not flags: two uploads and one publication both turn
        // their button Busy.
        std::uint64_t renders, publishes;
        bool card_busy;
        ReportToolbarModel expected;
    };
    // Hidden wins over Busy. The last case runs an upload and a publication in demo mode, yet
    // expects both buttons hidden and just the card Busy.
    const Case cases[] = {
        {"no file", "", false, &results, 0, 0, false, {}},
        {"results in",
         kFile,
         false,
         &results,
         0,
         0,
         false,
         {true, P::Button, P::Button, P::Button, P::Button}},
        {"demo",
         kFile,
         true,
         &results,
         0,
         0,
         false,
         {true, P::Button, P::Hidden, P::Hidden, P::Button}},
        {"no report yet",
         kFile,
         false,
         nullptr,
         0,
         0,
         false,
         {true, P::Button, P::Button, P::Hidden, P::Button}},
        {"loading",
         kFile,
         false,
         &loading,
         0,
         0,
         false,
         {true, P::Button, P::Button, P::Hidden, P::Button}},
        {"another file's report",
         kFile,
         false,
         &other,
         0,
         0,
         false,
         {true, P::Button, P::Button, P::Hidden, P::Button}},
        {"no results",
         kFile,
         false,
         &header_only,
         0,
         0,
         false,
         {true, P::Button, P::Button, P::Hidden, P::Button}},
        {"results flag as text",
         kFile,
         false,
         &text_flag,
         0,
         0,
         false,
         {true, P::Button, P::Button, P::Hidden, P::Button}},
        {"uploading",
         kFile,
         false,
         &results,
         2,
         0,
         false,
         {true, P::Button, P::Busy, P::Button, P::Button}},
        {"publishing",
         kFile,
         false,
         &results,
         0,
         1,
         false,
         {true, P::Button, P::Button, P::Busy, P::Button}},
        // A publication keeps its progress row on the toolbar of every battle with results.
        {"publishing, other battle",
         "b.wowsreplay",
         false,
         &other,
         0,
         1,
         false,
         {true, P::Button, P::Button, P::Hidden, P::Button}},
        {"rendering a card",
         kFile,
         false,
         &results,
         0,
         0,
         true,
         {true, P::Button, P::Button, P::Button, P::Busy}},
        {"demo, card busy",
         kFile,
         true,
         &results,
         1,
         1,
         true,
         {true, P::Button, P::Hidden, P::Hidden, P::Busy}},
    };
    for (const Case& c : cases) {
        // The inputs are passed by position. The two counts share a type, so swapping them would
        // compile and show up only in the uploading and publishing cases.
        const ReportToolbarModel m =
            report_toolbar_model({c.file, c.demo, c.report, c.renders, c.publishes, c.card_busy});
        EXPECT_EQ(m.visible, c.expected.visible) << c.what;
        EXPECT_EQ(m.chat, c.expected.chat) << c.what;
        EXPECT_EQ(m.render, c.expected.render) << c.what;
        EXPECT_EQ(m.share, c.expected.share) << c.what;
        EXPECT_EQ(m.card, c.expected.card) << c.what;
    }
}

// What becomes of a share asked for before its report is there. A change of battle drops it, a
// report that is missing, loading or for another file keeps it waiting, and a matching report
// settles it. Demo mode holds it back whether or not there are results.
TEST(ReportToolbar, PendingShare) {
    const ReplayReport results = report_of(results_report());
    const ReplayReport loading =
        report_of({{"loading", true}, {"kind", "battle_intel"}, {"file", kFile}});
    const ReplayReport without =
        report_of({{"file", kFile}, {"has_results", false}, {"intel", true}});
    // This answer names no file, so it cannot be tied to the pending battle. Its case expects
    // Wait, not NoResults, although it carries no results either.
    const ReplayReport error =
        report_of({{"available", true}, {"error", "Could not read replay header"}});
    const ReplayReport other = report_of(results_report("other.wowsreplay"));
    using S = PendingShareStep;
    struct Case {
        const char* what;
        // An empty optional means that no share was asked for, which differs from a request whose
        // battle is no longer the one shown.
        std::optional<std::string> pending;
        std::string_view file;
        bool demo;
        const ReplayReport* report;
        std::uint64_t publishes;
        S expected;
    };
    const Case cases[] = {
        {"nothing pending", std::nullopt, kFile, false, &results, 0, S::None},
        {"another battle", "x.wowsreplay", kFile, false, &results, 0, S::Drop},
        {"entry without a file", kFile, "", false, &results, 0, S::Drop},
        {"report not there", kFile, kFile, false, nullptr, 0, S::Wait},
        {"report loading", kFile, kFile, false, &loading, 0, S::Wait},
        {"report of another file", kFile, kFile, false, &other, 0, S::Wait},
        {"results in", kFile, kFile, false, &results, 0, S::Publish},
        {"a publication runs", kFile, kFile, false, &results, 1, S::Drop},
        {"demo waits", kFile, kFile, true, &results, 0, S::Wait},
        {"demo waits, no results", kFile, kFile, true, &without, 0, S::Wait},
        {"arrived without results", kFile, kFile, false, &without, 0, S::NoResults},
        {"an answer of no file", kFile, kFile, false, &error, 0, S::Wait},
    };
    // The upload count is fixed at 0 and the card flag at false, because no case varies them; the
    // publication count is the one that can drop a request.
    for (const Case& c : cases)
        EXPECT_EQ(pending_share_step(c.pending, {c.file, c.demo, c.report, 0, c.publishes, false}),
                  c.expected)
            << c.what;
}

// Builds one team with a player for each rating given; `bots` marks the entire team.
std::vector<PlayerRow> side(std::initializer_list<double> prs, bool bots = false) {
    std::vector<PlayerRow> rows;
    for (double pr : prs) {
        PlayerRow row;
        row.is_bot = bots;
        // A new row has no stats, so they are created before a rating is written through them.
        row.stats = PlayerStats{};
        row.stats->pr = pr;
        rows.push_back(row);
    }
    return rows;
}

TEST(ReportToolbar, TeamStrengthPill) {
    // The gap here is 1500 - 1461 = 39, which still counts as even; the next check has a gap of 40
    // and names a side.
    const auto even = team_pr_verdict(side({1500}), side({1461}));
    ASSERT_TRUE(even);
    EXPECT_EQ(even->first, "EVEN MATCHUP");
    EXPECT_EQ(even->second, rgb(0xb4c0cc));

    // Teams are compared by their averages: (1520 + 1560) / 2 = 1540, which is 40 above 1500.
    const auto allies = team_pr_verdict(side({1520, 1560}), side({1500}));
    ASSERT_TRUE(allies);
    EXPECT_EQ(allies->first, "ALLIES +40 PR");
    EXPECT_EQ(allies->second, rgb(0x52bf9f));

    // The gap of 125.4 is shown as a whole number, and without a minus sign, since the text
    // already names the stronger side.
    const auto enemies = team_pr_verdict(side({1500}), side({1625.4}));
    ASSERT_TRUE(enemies);
    EXPECT_EQ(enemies->first, "ENEMIES +125 PR");
    EXPECT_EQ(enemies->second, rgb(0xe06b63));

    // Bots are left out of the average, so the second team has none and there is no verdict to
    // give.
    EXPECT_FALSE(team_pr_verdict(side({1500}), side({1500, 1700}, true)));
    // Test ships, unrated rows and non-positive ratings do not count; the account PR stands in.
    std::vector<PlayerRow> mixed = side({0, 1800});
    // The first row's own rating is 0, so it counts with 1200. If the test ship's 1800 were
    // counted too, the average would be 1500 instead of 1200.
    mixed[0].stats->account_pr = 1200;
    mixed[1].ship_is_test = true;
    mixed.push_back(PlayerRow{});
    EXPECT_EQ(average_effective_pr(mixed), 1200.0);
    // An empty team has no average at all, which keeps it apart from a team that averages 0.
    EXPECT_FALSE(average_effective_pr({}));
}

// A card is built from the report when its file matches the entry's, otherwise from the entry. The
// two differ in mode and enemy list here, so the card shows which one was used.
TEST(ReportToolbar, ShareCardSource) {
    const json allies = json::array({{{"name", "Me"}, {"is_self", true}, {"clan_tag", "KRKN"}},
                                     {{"name", "Mate"}, {"clan_tag", "NAVY"}}});
    const ReplayReport entry = entry_of({{"file", kFile},
                                         {"mode", "Random Battle"},
                                         {"map_name", "Ocean"},
                                         {"date_time", "07.03.2025 21:04:09"},
                                         {"allies", allies},
                                         {"enemies", json::array({{{"name", "Foe"}}})}});
    json answer = results_report();
    answer.update({{"outcome", "Victory"},
                   {"mode", "Ranked Battle"},
                   {"allies", allies},
                   {"enemies", json::array()}});
    ReplayReport report = report_of(answer);

    int merged = 0;
    // Counts its calls and leaves the rows alone, so the test sees when ratings would be merged
    // without any being added.
    const MergeRatings merge = [&](std::vector<PlayerRow>&, std::vector<PlayerRow>&) { ++merged; };
    ShareCard card = report_share_card(report, entry, false, RatingMetric::AccWr, merge);
    EXPECT_EQ(merged, 1);
    EXPECT_EQ(card.mode, "Ranked Battle");
    EXPECT_EQ(card.pill_text, "VICTORY");
    EXPECT_EQ(card.pill_colour, card_rgb(0x5cb892));
    EXPECT_EQ(card.metric_label, "ACC WR");
    EXPECT_EQ(card.allies.size(), 2u);
    // The report's empty enemy list is kept as it is; the entry's one enemy is not used to fill
    // it.
    EXPECT_TRUE(card.enemies.empty());
    // The ratings say whose they are: never the bare "PR" of the report's battle column.
    for (const auto& [metric, label] :
         {std::pair{RatingMetric::Pr, "PLAYER PR"}, std::pair{RatingMetric::AccPr, "ACCOUNT PR"}})
        EXPECT_EQ(report_share_card(report, entry, false, metric, {}).metric_label, label);

    // An unknown outcome falls back to the team strength, none here (no ratings).
    report.outcome = "unknown";
    // The merge is called here too, but it adds no ratings, so neither team has an average to
    // build a pill from.
    EXPECT_FALSE(report_share_card(report, entry, false, RatingMetric::Pr, merge).pill_text);

    // A report of another file: the entry's rosters, no merge, streamer aliases.
    report.file = "other.wowsreplay";
    card = report_share_card(report, entry, true, RatingMetric::Pr, merge);
    // Still 2: one call came from the first card and one from the card with the unknown outcome.
    // The label checks passed no callback.
    EXPECT_EQ(merged, 2);
    EXPECT_EQ(card.mode, "Random Battle");
    ASSERT_EQ(card.allies.size(), 2u);
    // Streamer mode leaves the player's own name and clan tag readable, while the teammate gets
    // another name and loses the tag.
    EXPECT_EQ(card.allies[0].name, "Me");
    EXPECT_EQ(card.allies[0].clan_tag, "KRKN");
    EXPECT_NE(card.allies[1].name, "Mate");
    EXPECT_EQ(card.allies[1].clan_tag, "");
    EXPECT_EQ(card.enemies.size(), 1u);
}

// Overrides nothing of the base class. The ratings the card test looks for come from an answer it
// stores itself.
struct NoStats : StatsProvider {};

// Ties the toolbar to the program's own commands, while a recording window stands in for the real
// one. Tests change `state`, the reader's demo flag and the counters in `api`, then draw again to
// see the effect.
struct ToolbarDrawTest : tidebell::testing::SettingsFolderTest {
    testing::HeadlessImGui gui;
    // The order of these members matters: `api` is built from `reader` and `commands` from `api`,
    // and members are initialised in the order they are declared.
    std::shared_ptr<BattleReader> reader = new_battle_reader({}, std::make_shared<NoStats>());
    std::shared_ptr<ApiState> api =
        api_state_new(reader, [](BackgroundJob) { return std::string(); });
    // The program's own commands on that state.
    AppCommands commands = program_app_commands(api);
    AppState state;
    testing::RecordingWindow window;

    // The toolbar over the report answer `report` (held by the window) and the entry `entry`.
    void draw(const std::string& file, const json& report, const json& entry, int frames = 2) {
        gui.frames(frames, [&] { frame(file, report, entry); });
    }
    // Stores the answer in the state and also decodes it for the toolbar's argument, so both hold
    // the same report. The drawing lambda takes the local records by reference and must run before
    // this method returns.
    void frame(const std::string& file, const json& report, const json& entry) {
        store_report_answer(state.report, state.report.battle_intel, report, decode_replay_report);
        const ReplayReport record = report_of(report);
        const ReplayReport shown = entry_of(entry);
        testing::in_window(
            [&] { report_toolbar(file, state, commands.history, record, shown, window); });
    }
    // Reads the toasts from the API state the commands were built on, as texts in their listed
    // order.
    std::vector<std::string> toasts() {
        std::vector<std::string> texts;
        for (const Toast& toast : current_toasts(api->toasts))
            texts.push_back(toast.text);
        return texts;
    }
};

TEST_F(ToolbarDrawTest, PendingShareOfAReportWithoutResultsEnds) {
    const json entry = {{"file", kFile}};
    state.report.pending_report = kFile;
    draw(kFile, json{{"loading", true}, {"file", kFile}}, entry);
    EXPECT_EQ(state.report.pending_report, kFile) << "waits while the report loads";

    // Demo mode is set on the reader beneath the API state, so the toolbar learns of it through
    // its commands.
    reader->demo.store(true);
    draw(kFile, json{{"file", kFile}, {"has_results", false}}, entry);
    EXPECT_EQ(state.report.pending_report, kFile) << "demo mode still waits";

    reader->demo.store(false);
    // The answer is the same as in the draw before; just the demo flag has changed, so that alone
    // ends the wait.
    draw(kFile, json{{"file", kFile}, {"has_results", false}}, entry);
    EXPECT_FALSE(state.report.pending_report);
    // Two frames were drawn but there is one toast: the request is cleared as it fails, so the
    // second frame has nothing left to report.
    EXPECT_EQ(toasts(), std::vector<std::string>{"Share failed: no battle results in this replay"});
    EXPECT_EQ(current_toasts(api->toasts)[0].kind, ToastKind::Failure);

    // A pending share for another battle, or with no battle file, is dropped at once.
    state.report.pending_report = "other.wowsreplay";
    draw(kFile, json(), entry, 1);
    EXPECT_FALSE(state.report.pending_report);
    state.report.pending_report = kFile;
    draw("", json(), json::object(), 1);
    EXPECT_FALSE(state.report.pending_report);
    // The count is unchanged, so both dropped requests ended without a message.
    EXPECT_EQ(toasts().size(), 1u);
}

// The card saved by a click on "Share card" shows the ratings the report shows: read back from
// the PNG file, its pixels are those of the card with the ratings merged, and differ from the
// card without them (every stat "—", no team-strength pill for a battle without results).
TEST_F(ToolbarDrawTest, ShareCardFromTheToolbarCarriesTheReportsRatings) {
    const json allies = json::array(
        {{{"name", "Me"}, {"is_self", true}, {"ship_name", "Shimakaze"}, {"ship_class", "DD"}},
         {{"name", "Mate"}, {"ship_name", "Yamato"}, {"ship_class", "BB"}}});
    const json enemies =
        json::array({{{"name", "Foe"}, {"ship_name", "Des Moines"}, {"ship_class", "CA"}}});
    const json report = {{"file", kFile},        {"intel", true},
                         {"has_results", false}, {"mode", "Random Battle"},
                         {"map_name", "Ocean"},  {"date_time", "07.03.2025 21:04:09"},
                         {"allies", allies},     {"enemies", enemies}};
    const json entry = {{"file", kFile}};
    // Ratings arrive apart from the report and are matched by player name, so these keys must
    // equal the names in the rosters.
    store_report_answer(
        state.report, state.report.replay_pr,
        json{{"ready", true},
             {"by_name",
              {{"Me", {{"pr", 2100.0}}}, {"Mate", {{"pr", 1700.0}}}, {"Foe", {{"pr", 1100.0}}}}}},
        decode_replay_ratings);

    // The recorder has to exist before the draw, since the button's place is looked up afterwards
    // from what it recorded.
    PaintRecorder recorder;
    draw(kFile, report, entry);
    const auto button = recorder.widget_rect("Share card");
    ASSERT_TRUE(button);
    // The click runs the same frame body as the draw, so the button is still at the recorded place
    // when the mouse reaches it.
    gui.click(button->centre().x, button->centre().y, [&] { frame(kFile, report, entry); });
    std::optional<ShareCardOutcome> outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The card is finished outside this loop, so the outcome is polled. The deadline turns a card
    // that does not arrive into a failed assertion instead of an endless wait.
    while (!(outcome = take_share_card_outcome()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->ok()) << outcome->error;

    const std::string png = testing::read_file(outcome->path);
    int width = 0, height = 0, channels = 0;
    // The last argument asks for four channels whatever the file holds, to match the four bytes
    // per pixel of the canvas.
    stbi_uc* decoded =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                              static_cast<int>(png.size()), &width, &height, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    // The pixels are copied so that the decoder's buffer can be freed at once, before a later
    // assertion could leave the test early. The cast makes the size computation run in
    // std::size_t.
    const std::vector<std::uint8_t> pixels(decoded, decoded + std::size_t(width) * height * 4);
    stbi_image_free(decoded);

    const auto fonts = load_card_fonts();
    ASSERT_TRUE(std::holds_alternative<CardFonts>(fonts));
    const ReplayRatings ratings = state.report.replay_pr.record.value();
    // Repeats the merge on both teams from the stored record, to build the card the click should
    // have produced.
    const MergeRatings merge = [&](std::vector<PlayerRow>& a, std::vector<PlayerRow>& e) {
        merge_replay_ratings(a, ratings);
        merge_replay_ratings(e, ratings);
    };
    const ShareCard rated = report_share_card(report_of(report), entry_of(entry), false,
                                              state.roster.rating_metric, merge);
    // The allies average (2100 + 1700) / 2 = 1900 against the enemy's 1100, a gap of 800.
    EXPECT_EQ(rated.pill_text, "ALLIES +800 PR");
    const Canvas expected = render_share_card(rated, std::get<CardFonts>(fonts));
    // The sizes are checked first because std::equal below reads the expected pixels without
    // knowing where they end.
    ASSERT_EQ(std::uint32_t(width), expected.width);
    ASSERT_EQ(std::uint32_t(height), expected.height);
    const std::size_t row_bytes = std::size_t(width) * 4;
    // Comparing row by row makes a failure name the first differing row instead of printing two
    // whole images.
    for (int y = 0; y < height; ++y) {
        ASSERT_TRUE(std::equal(pixels.begin() + y * row_bytes, pixels.begin() + (y + 1) * row_bytes,
                               expected.pixels.begin() + y * row_bytes))
            << "PNG row " << y << " differs from the rated card";
    }
    const Canvas unrated =
        render_share_card(report_share_card(report_of(report), entry_of(entry), false,
                                            state.roster.rating_metric, {}),
                          std::get<CardFonts>(fonts));
    // Shows that the ratings change the picture at all; without this, the comparison above could
    // pass with the merge left out.
    EXPECT_NE(pixels, unrated.pixels);
}

// Passes when the drawing and the decoding checks in the helpers do not fail. Settings carry over:
// the third draw has demo mode on top of both running jobs, and the fourth adds an empty file
// name.
TEST_F(ToolbarDrawTest, DrawsEveryStateWithoutFailing) {
    const json report = results_report();
    draw(kFile, report, report);
    api->site_renders_running.store(1);
    api->report_publishes_running.store(1);
    draw(kFile, report, report);
    reader->demo.store(true);
    draw(kFile, report, report);
    draw("", json(), json());
    api->site_renders_running.store(0);
    api->report_publishes_running.store(0);
}

}  // namespace
}  // namespace tidebell::ui
