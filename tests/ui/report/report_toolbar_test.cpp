#include "ui/report/report_toolbar.hpp"

#include <gtest/gtest.h>

#include "commands/api_state.hpp"
#include "monitor/battle_reader.hpp"
#include "stats/stats_provider.hpp"
#include "support/settings_fixture.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using P = ToolbarPart;

const std::string kFile = "20250307_210409_PASD021.wowsreplay";

json results_report(std::string file = kFile) {
    return {{"file", std::move(file)}, {"has_results", true}, {"intel", true}};
}

TEST(ReportToolbar, WhatShows) {
    const json results = results_report();
    const json loading = {{"loading", true}, {"kind", "battle_intel"}, {"file", kFile}};
    const json other = results_report("other.wowsreplay");
    const json header_only = {{"file", kFile}, {"intel", false}};
    const json text_flag = {{"file", kFile}, {"has_results", "true"}};
    struct Case {
        const char* what;
        std::string_view file;
        bool demo;
        const json* report;
        std::uint64_t renders, publishes;
        bool card_busy;
        ReportToolbarModel expected;
    };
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
        const ReportToolbarModel m =
            report_toolbar_model({c.file, c.demo, c.report, c.renders, c.publishes, c.card_busy});
        EXPECT_EQ(m.visible, c.expected.visible) << c.what;
        EXPECT_EQ(m.chat, c.expected.chat) << c.what;
        EXPECT_EQ(m.render, c.expected.render) << c.what;
        EXPECT_EQ(m.share, c.expected.share) << c.what;
        EXPECT_EQ(m.card, c.expected.card) << c.what;
    }
}

TEST(ReportToolbar, PendingShare) {
    const json results = results_report();
    const json loading = {{"loading", true}, {"kind", "battle_intel"}, {"file", kFile}};
    const json without = {{"file", kFile}, {"has_results", false}, {"intel", true}};
    const json error = {{"available", true}, {"error", "Could not read replay header"}};
    const json other = results_report("other.wowsreplay");
    using S = PendingShareStep;
    struct Case {
        const char* what;
        std::optional<std::string> pending;
        std::string_view file;
        bool demo;
        const json* report;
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
    for (const Case& c : cases)
        EXPECT_EQ(pending_share_step(c.pending, {c.file, c.demo, c.report, 0, c.publishes, false}),
                  c.expected)
            << c.what;
}

std::vector<PlayerRow> side(std::initializer_list<double> prs, bool bots = false) {
    std::vector<PlayerRow> rows;
    for (double pr : prs) {
        PlayerRow row;
        row.is_bot = bots;
        row.stats = PlayerStats{};
        row.stats->pr = pr;
        rows.push_back(row);
    }
    return rows;
}

TEST(ReportToolbar, TeamStrengthPill) {
    const auto even = team_pr_verdict(side({1500}), side({1461}));
    ASSERT_TRUE(even);
    EXPECT_EQ(even->first, "EVEN MATCHUP");
    EXPECT_EQ(even->second, rgb(0xb4c0cc));

    const auto allies = team_pr_verdict(side({1520, 1560}), side({1500}));
    ASSERT_TRUE(allies);
    EXPECT_EQ(allies->first, "ALLIES +40 PR");
    EXPECT_EQ(allies->second, rgb(0x52bf9f));

    const auto enemies = team_pr_verdict(side({1500}), side({1625.4}));
    ASSERT_TRUE(enemies);
    EXPECT_EQ(enemies->first, "ENEMIES +125 PR");
    EXPECT_EQ(enemies->second, rgb(0xe06b63));

    EXPECT_FALSE(team_pr_verdict(side({1500}), side({1500, 1700}, true)));
    // Test ships, unrated rows and non-positive ratings do not count; the account PR stands in.
    std::vector<PlayerRow> mixed = side({0, 1800});
    mixed[0].stats->account_pr = 1200;
    mixed[1].ship_is_test = true;
    mixed.push_back(PlayerRow{});
    EXPECT_EQ(average_effective_pr(mixed), 1200.0);
    EXPECT_FALSE(average_effective_pr({}));
}

TEST(ReportToolbar, ShareCardSource) {
    const json allies = json::array({{{"name", "Me"}, {"is_self", true}, {"clan_tag", "KRKN"}},
                                     {{"name", "Mate"}, {"clan_tag", "NAVY"}}});
    const json entry = {{"file", kFile},       {"mode", "Random Battle"},
                        {"map_name", "Ocean"}, {"date_time", "07.03.2025 21:04:09"},
                        {"allies", allies},    {"enemies", json::array({{{"name", "Foe"}}})}};
    json report = results_report();
    report.update({{"outcome", "Victory"},
                   {"mode", "Ranked Battle"},
                   {"allies", allies},
                   {"enemies", "not a list"}});

    int merged = 0;
    const MergeRatings merge = [&](std::vector<PlayerRow>&, std::vector<PlayerRow>&) { ++merged; };
    ShareCard card = report_share_card(report, entry, false, RatingMetric::AccWr, merge);
    EXPECT_EQ(merged, 1);
    EXPECT_EQ(card.mode, "Ranked Battle");
    EXPECT_EQ(card.pill_text, "VICTORY");
    EXPECT_EQ(card.pill_colour, card_rgb(0x5cb892));
    EXPECT_EQ(card.metric_label, "ACC WR");
    EXPECT_EQ(card.allies.size(), 2u);
    EXPECT_TRUE(card.enemies.empty());

    // An unknown outcome falls back to the team strength, none here (no ratings).
    report["outcome"] = "unknown";
    EXPECT_FALSE(report_share_card(report, entry, false, RatingMetric::Pr, merge).pill_text);

    // A report of another file: the entry's rosters, no merge, streamer aliases.
    report["file"] = "other.wowsreplay";
    card = report_share_card(report, entry, true, RatingMetric::Pr, merge);
    EXPECT_EQ(merged, 2);
    EXPECT_EQ(card.mode, "Random Battle");
    ASSERT_EQ(card.allies.size(), 2u);
    EXPECT_EQ(card.allies[0].name, "Me");
    EXPECT_EQ(card.allies[0].clan_tag, "KRKN");
    EXPECT_NE(card.allies[1].name, "Mate");
    EXPECT_EQ(card.allies[1].clan_tag, "");
    EXPECT_EQ(card.enemies.size(), 1u);
}

struct NoStats : StatsProvider {};

struct ToolbarDrawTest : tidebell::testing::SettingsFolderTest {
    testing::HeadlessImGui gui;
    std::shared_ptr<BattleReader> reader = new_battle_reader({}, std::make_shared<NoStats>());
    std::shared_ptr<ApiState> api =
        api_state_new(reader, [](BackgroundJob) { return std::string(); });
    AppState state;
    testing::RecordingWindow window;

    void draw(const std::string& file, const json& report, const json& entry, int frames = 2) {
        gui.frames(frames, [&] {
            testing::in_window([&] { report_toolbar(file, state, *api, report, entry, window); });
        });
    }
    std::vector<std::string> toasts() {
        std::vector<std::string> texts;
        for (const Toast& toast : current_toasts(api->toasts))
            texts.push_back(toast.text);
        return texts;
    }
};

TEST_F(ToolbarDrawTest, PendingShareOfAReportWithoutResultsEnds) {
    const json entry = {{"file", kFile}};
    state.pending_report = kFile;
    draw(kFile, json{{"loading", true}, {"file", kFile}}, entry);
    EXPECT_EQ(state.pending_report, kFile) << "waits while the report loads";

    reader->demo.store(true);
    draw(kFile, json{{"file", kFile}, {"has_results", false}}, entry);
    EXPECT_EQ(state.pending_report, kFile) << "demo mode still waits";

    reader->demo.store(false);
    draw(kFile, json{{"file", kFile}, {"has_results", false}}, entry);
    EXPECT_FALSE(state.pending_report);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Share failed: no battle results in this replay"});
    EXPECT_EQ(current_toasts(api->toasts)[0].kind, ToastKind::Failure);

    // A pending share for another battle, or with no battle file, is dropped at once.
    state.pending_report = "other.wowsreplay";
    draw(kFile, json(), entry, 1);
    EXPECT_FALSE(state.pending_report);
    state.pending_report = kFile;
    draw("", json(), json::object(), 1);
    EXPECT_FALSE(state.pending_report);
    EXPECT_EQ(toasts().size(), 1u);
}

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
