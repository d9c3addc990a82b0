#include "ui/clan/clan.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/api_state.hpp"
#include "platform/fake/fake_platform.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::HeadlessImGui;
using testing::RecordingWindow;

constexpr std::string_view kSampleNotice =
    "Sample data — brinedex Monitor API unavailable. Figures are illustrative, not your real "
    "stats.";
constexpr std::string_view kEstimatedNotice =
    "Estimated baseline — sign in with Wargaming for your real win-rate and stats.";
constexpr std::string_view kNoClan =
    "No clan detected — join a clan, sign in with Wargaming, or set clan_tag in config.json";

json fixture_answer() {
    std::ifstream in(std::string(TIDEBELL_TEST_FIXTURES) + "/ui/clan_dashboard.json");
    return json::parse(in);
}

std::vector<json> elements(const char* text) {
    return json::parse(text).get<std::vector<json>>();
}

// --- Header -----------------------------------------------------------------------------------

TEST(ClanHeader, TitleSubLineAndInitials) {
    struct Case {
        const char* answer;
        const char* title;
        const char* sub_line;
        const char* initials;
    };
    const Case cases[] = {
        {R"({"name": " Iron Gulls ", "tag": "IRGL", "region": " eu ",
             "activity": {"members_total": 37}})",
         "Iron Gulls", "[IRGL]  ·  EU  ·  37 members", "IRG"},
        {R"({"name": "", "tag": "IRGL", "region": "eu", "activity": {"members_total": 37}})",
         "[IRGL]", "EU  ·  37 members", "IRG"},
        // A floating member count is no integer: the sub line leaves it out.
        {R"({"name": "Iron Gulls", "tag": "IRGL", "activity": {"members_total": 37.0}})",
         "Iron Gulls", "[IRGL]", "IRG"},
        {R"({"name": "Iron Gulls", "tag": "IG", "activity": {"members_total": 0}})", "Iron Gulls",
         "[IG]", "IG"},
        // Three characters, not three bytes.
        {R"({"tag": "ÄÖÜX", "region": "straße"})", "[ÄÖÜX]", "STRASSE", "ÄÖÜ"},
        {R"(null)", "[]", "", ""},
        {R"({"name": 5, "tag": ["X"]})", "[]", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const ClanHeader header = clan_header(json::parse(c.answer));
        EXPECT_EQ(header.title, c.title);
        EXPECT_EQ(header.sub_line, c.sub_line);
        EXPECT_EQ(header.initials, c.initials);
    }
}

TEST(ClanHeader, LeagueComesFromTheFirstTeamThatNamesOne) {
    struct Case {
        const char* divisions;
        std::optional<std::string> pill;
        std::optional<std::string> rank_line;
        Colour colour;
    };
    const Case cases[] = {
        {R"([{"league": "gold"}, {"cw_league": "Typhoon II", "season_rank": 12}])", "TYPHOON",
         "CLAN BATTLES · RANK 12", rgb(0x5b9dff)},
        {R"([{"league": "gold"}, {"cw_league": "Typhoon II", "season_rank": 0}])", "TYPHOON",
         std::nullopt, rgb(0x5b9dff)},
        {R"([{"cw_league": "Typhoon II", "season_rank": 12.0}])", "TYPHOON", std::nullopt,
         rgb(0x5b9dff)},
        {R"([{"cw_league": "Typhoon II"}])", "TYPHOON", std::nullopt, rgb(0x5b9dff)},
        // The league order decides between the two texts, not which text holds it.
        {R"([{"cw_league": "Gale", "league": "hurricane", "season_rank": 3}])", "HURRICANE",
         "CLAN BATTLES · RANK 3", rgb(0xc296ff)},
        {R"(["storm", {"league": "  STORM "}])", "STORM", std::nullopt, rgb(0x4fc7c7)},
        {R"([{"league": "Bronze"}, {"cw_league": "Silver"}])", std::nullopt, std::nullopt,
         rgb(0xe23d4d)},
        {R"([])", std::nullopt, std::nullopt, rgb(0xe23d4d)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.divisions);
        const ClanHeader header =
            clan_header(json{{"tag", "IRGL"}, {"divisions", json::parse(c.divisions)}});
        EXPECT_EQ(header.pill, c.pill);
        EXPECT_EQ(header.rank_line, c.rank_line);
        EXPECT_EQ(header.league_colour, c.colour);
    }
}

TEST(EmblemRect, ScalesIntoTheBoxKeepingTheAspect) {
    const ImVec2 centre(100.0f, 50.0f);
    const Rect square = emblem_rect(centre, 195, 195);
    EXPECT_FLOAT_EQ(square.width(), 52.0f);
    EXPECT_FLOAT_EQ(square.height(), 52.0f);
    EXPECT_FLOAT_EQ(square.centre().x, 100.0f);
    const Rect wide = emblem_rect(centre, 256, 128);
    EXPECT_FLOAT_EQ(wide.width(), 52.0f);
    EXPECT_FLOAT_EQ(wide.height(), 26.0f);
    EXPECT_FLOAT_EQ(wide.centre().y, 50.0f);
    const Rect small = emblem_rect(centre, 13, 26);
    EXPECT_FLOAT_EQ(small.width(), 26.0f);
    EXPECT_FLOAT_EQ(small.height(), 52.0f);
}

// --- Activity ---------------------------------------------------------------------------------

TEST(ClanNotice, SampleBeatsEstimateAndDemoShowsNeither) {
    EXPECT_EQ(clan_notice(json{{"mock", true}, {"baselineReal", false}}, false), kSampleNotice);
    EXPECT_EQ(clan_notice(json{{"baselineReal", false}}, false), kEstimatedNotice);
    EXPECT_EQ(clan_notice(json{{"mock", true}}, true), std::nullopt);
    EXPECT_EQ(clan_notice(json::object(), false), std::nullopt);
    EXPECT_EQ(clan_notice(json{{"baselineReal", "false"}}, false), std::nullopt);
}

TEST(ActivityFigures, MembersParticipationBattlesAndRecentWinRate) {
    struct Case {
        const char* activity;
        std::vector<std::string> values;
        std::vector<Colour> colours;
    };
    const Colour bright = rgb(0xeef2f6);
    const Case cases[] = {
        {R"({"members_active": 31, "members_total": 40, "participation_pct": 74.96,
             "battles_last_7d": 9999})",
         {"31/40", "75.0%", "9,999"},
         {bright, rgb(0xd6b05c), bright}},
        {R"({"members_total": 40, "participation_pct": 75, "battles_7d": 12345})",
         {"—/40", "75.0%", "12.3K"},
         {bright, rgb(0x5cb892), bright}},
        {R"({"members_active": 31, "participation_pct": 49.9, "battles_last_7d": "5",
             "battles_7d": 1500000})",
         {"31", "49.9%", "1.5M"},
         {bright, rgb(0xe06b63), bright}},
        {R"({})", {"—", "—", "—"}, {bright, bright, bright}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        const std::vector<StatCard> figures = activity_figures(json::parse(c.activity), {});
        ASSERT_EQ(figures.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(figures[i].value, c.values[i]) << i;
            EXPECT_EQ(figures[i].colour, c.colours[i]) << i;
        }
    }
}

TEST(ActivityFigures, RecentWinRateIsWeightedByBattles) {
    const std::vector<json> trends =
        elements(R"([{"winRate": 50, "battles": 10}, {"win_rate": 60, "battles": 30}])");
    const std::vector<StatCard> figures = activity_figures(json::object(), trends);
    ASSERT_EQ(figures.size(), 4u);
    EXPECT_EQ(figures[3].caption, "AVG WR · RECENT");
    EXPECT_EQ(figures[3].value, "57.5%");
    EXPECT_EQ(figures[3].colour, rgb(0x22d3ee));

    struct Case {
        const char* trends;
        std::optional<double> mean;
    };
    const Case cases[] = {
        // Battles 0 or missing weigh 1; a text win rate is none and the next key is tried.
        {R"([{"wr": 40, "battles": 0}, {"winRate": "70", "win_rate": 60}])", 50.0},
        {R"([{"winRate": 52, "battles": -3}, "55", {"battles": 100}])", 52.0},
        {R"([{"winRate": "51"}, 3, {"battles": 8}])", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trends);
        EXPECT_EQ(weighted_trend_win_rate(elements(c.trends)), c.mean);
    }
    EXPECT_EQ(activity_figures(json::object(), elements(cases[2].trends)).size(), 3u);
}

// --- Win-rate trend ---------------------------------------------------------------------------

TEST(ClanTrendRows, CaptionsValuesAndColours) {
    const std::vector<ChartBar> rows = clan_trend_rows(elements(R"([
        {"period": "W12", "label": "Week 12", "winRate": 65},
        {"period": "", "label": "Week 12", "wr": 53.5},
        {"winRate": "55", "win_rate": 47},
        {"label": 12, "battles": 4},
        "W13"
    ])"));
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::tuple<std::string, double, Colour>> expected = {
        {"W12", 65.0, rgb(0x9333ea)}, {"Week 12", 53.5, rgb(0x4ade80)}, {"", 47.0, rgb(0xfb923c)},
        {"", 0.0, rgb(0xf87171)},     {"", 0.0, rgb(0xf87171)},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].label, std::get<0>(expected[i]));
        EXPECT_EQ(rows[i].value, std::get<1>(expected[i]));
        EXPECT_EQ(rows[i].colour, std::get<2>(expected[i]));
    }
}

// --- Clan wars table --------------------------------------------------------------------------

TEST(ClanBattleRow, CellsFromAnyRow) {
    struct Case {
        const char* row;
        const char* team;
        std::optional<std::string> league_key;
        const char* league_text;
        const char* battles;
        const char* win_rate;
        Colour win_rate_colour;
    };
    const Case cases[] = {
        {R"({"name": "Alpha", "cw_league": "", "league": "storm", "battles": 12,
             "win_rate": 54.0})",
         "Alpha", "storm", "", "12", "54.0%", rgb(0x15803d)},
        {R"({"name": "Bravo", "win_rate": null, "winRate": 61.3, "battles": 1234})", "Bravo",
         std::nullopt, "—", "1234", "61.3%", rgb(0xc084fc)},
        // Fractions are not scaled to percent.
        {R"({"win_rate": 0.55, "battles": 12.6})", "", std::nullopt, "—", "13", "0.6%",
         rgb(0xf87171)},
        {R"({"cw_league": "  Division 2 ", "league": "", "win_rate": "55"})", "", std::nullopt,
         "Division 2", "—", "—", rgb(0x7e8c9a)},
        {R"({"cw_league": "", "league": " Diamond "})", "", std::nullopt, "Diamond", "—", "—",
         rgb(0x7e8c9a)},
        {R"("Alpha")", "", std::nullopt, "—", "—", "—", rgb(0x7e8c9a)},
        {R"(7)", "", std::nullopt, "—", "—", "—", rgb(0x7e8c9a)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const ClanBattleRow row = clan_battle_row(json::parse(c.row));
        EXPECT_EQ(row.team, c.team);
        EXPECT_EQ(row.league_key, c.league_key);
        if (!c.league_key) {
            EXPECT_EQ(row.league_text, c.league_text);
            EXPECT_EQ(row.league_text_colour,
                      std::string_view(c.league_text) == "—" ? rgb(0x7e8c9a) : rgb(0xeef2f6));
        }
        EXPECT_EQ(row.battles, c.battles);
        EXPECT_EQ(row.win_rate, c.win_rate);
        EXPECT_EQ(row.win_rate_colour, c.win_rate_colour);
    }
}

TEST(ClanBattleRow, WinRateBoundsTakeTheirOwnColour) {
    const std::pair<double, Colour> cases[] = {
        {65, rgb(0x9333ea)}, {60, rgb(0xc084fc)}, {56, rgb(0x22d3ee)}, {54, rgb(0x15803d)},
        {52, rgb(0x4ade80)}, {50, rgb(0xfacc15)}, {46, rgb(0xfb923c)}, {45.99, rgb(0xf87171)},
    };
    for (const auto& [win_rate, colour] : cases)
        EXPECT_EQ(clan_battle_row(json{{"win_rate", win_rate}}).win_rate_colour, colour)
            << win_rate;
}

// --- Recruitment ------------------------------------------------------------------------------

TEST(RecruitmentFigures, ValuesAndColours) {
    struct Case {
        const char* recruitment;
        std::vector<std::string> values;
        Colour average_colour;
    };
    const Case cases[] = {
        {R"({"suggested_min_pr": 1500, "avg_recruit_wr": 46, "suggested_min_wr": 52.34})",
         {"1500", "46.0%", "52.3%"},
         rgb(0xfb923c)},
        {R"({"suggested_min_pr": 1523.6, "avg_recruit_wr": 45.99, "suggested_min_wr": 50})",
         {"1524", "46.0%", "50.0%"},
         rgb(0xf87171)},
        {R"({"avg_recruit_wr": 65})", {"—", "65.0%", "—"}, rgb(0x9333ea)},
        {R"({"suggested_min_pr": null, "avg_recruit_wr": "55"})", {"—", "—", "—"}, rgb(0xeef2f6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recruitment);
        const std::vector<StatCard> figures = recruitment_figures(json::parse(c.recruitment));
        ASSERT_EQ(figures.size(), 3u);
        EXPECT_EQ(figures[0].caption, "MIN PR");
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(figures[i].value, c.values[i]) << i;
        EXPECT_EQ(figures[0].colour, rgb(0xeef2f6));
        EXPECT_EQ(figures[1].colour, c.average_colour);
        EXPECT_EQ(figures[2].colour, rgb(0xeef2f6));
    }
}

TEST(RecruitRow, CellsColoursAndLinks) {
    struct Case {
        const char* candidate;
        const char* pr;
        Colour pr_colour;
        const char* win_rate;
        Colour win_rate_colour;
        const char* battles;
        std::optional<std::int64_t> account_id;
    };
    const Case cases[] = {
        {R"({"name": "A", "account_pr": null, "pr": 1800, "winRate": 54, "battles": 9999,
             "account_id": 42})",
         "1800", rgb(0x22d3ee), "54.0%", rgb(0x15803d), "9,999", 42},
        // The colour is chosen on the unrounded value.
        {R"({"account_pr": 1549.6, "win_rate": 52, "battles": 10000, "account_id": 0})", "1550",
         rgb(0x4ade80), "52.0%", rgb(0x4ade80), "10K", std::nullopt},
        {R"({"account_pr": 1550, "battles": 12345, "account_id": -5})", "1550", rgb(0x047857), "—",
         rgb(0x7e8c9a), "12.3K", std::nullopt},
        {R"({"battles": 1500000, "account_id": 12.0})", "—", rgb(0xeef2f6), "—", rgb(0x7e8c9a),
         "1.5M", std::nullopt},
        {R"({"battles": 2000000, "account_id": "123"})", "—", rgb(0xeef2f6), "—", rgb(0x7e8c9a),
         "2M", std::nullopt},
        {R"("Tidewarden")", "—", rgb(0xeef2f6), "—", rgb(0x7e8c9a), "—", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate);
        const RecruitRow row = recruit_row(json::parse(c.candidate));
        EXPECT_EQ(row.pr, c.pr);
        EXPECT_EQ(row.pr_colour, c.pr_colour);
        EXPECT_EQ(row.win_rate, c.win_rate);
        EXPECT_EQ(row.win_rate_colour, c.win_rate_colour);
        EXPECT_EQ(row.battles, c.battles);
        EXPECT_EQ(row.account_id, c.account_id);
    }
}

TEST(RecruitPlayerUrl, RegionIsOneEncodedPathSegment) {
    const std::pair<const char*, const char*> cases[] = {
        {"na", "https://brinedex.app/player/na/42"},
        {"eu", "https://brinedex.app/player/eu/42"},
        {"asia", "https://brinedex.app/player/asia/42"},
        {"", "https://brinedex.app/player/eu/42"},
        {"   ", "https://brinedex.app/player/eu/42"},
        {"eu/../admin?x=1#", "https://brinedex.app/player/eu%2F..%2Fadmin%3Fx%3D1%23/42"},
        {" NA ", "https://brinedex.app/player/na/42"},
    };
    for (const auto& [region, url] : cases)
        EXPECT_EQ(recruit_player_url(region, 42), url) << region;
}

// --- Drawing ----------------------------------------------------------------------------------

// The view drawn headless in a full-window area, as the central panel's scroll area holds it.
struct ClanViewTest : ::testing::Test {
    HeadlessImGui gui{1100, 1600};
    PaintRecorder recorder;
    RecordingWindow window;
    std::shared_ptr<ApiState> api =
        api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
    AppState state;
    json answer;
    bool demo = false;

    void body() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("view", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        show_clan_dashboard(state, *api, answer, demo, window);
        ImGui::End();
    }
    void frames(int count = 3) {
        gui.frames(count, [&] {
            recorder.clear();
            body();
        });
    }
    void click(const std::string& id) {
        frames(1);
        const auto rect = recorder.widget_rect(id);
        ASSERT_TRUE(rect) << id;
        gui.click(rect->centre().x, rect->centre().y, [&] {
            recorder.clear();
            body();
        });
    }
    // One text record, or consecutive records of a wrapped text (lines joined by a blank): where
    // a long line wraps depends on the glyphs the shared atlas has baked so far.
    bool shows(std::string_view text) const {
        if (recorder.find_text(text) != nullptr) return true;
        const std::vector<PaintRecord> texts = recorder.of_kind(PaintKind::Text);
        for (std::size_t first = 0; first < texts.size(); ++first) {
            std::string joined;
            for (std::size_t i = first; i < texts.size(); ++i) {
                joined += (i == first ? "" : " ") + texts[i].text;
                if (joined == text) return true;
                if (!text.starts_with(joined)) break;
            }
        }
        return false;
    }
    const PaintRecord* first_text(std::string_view text) const {
        for (const PaintRecord& record : recorder.records())
            if (record.kind == PaintKind::Text && record.text == text) return &record;
        return nullptr;
    }
};

TEST_F(ClanViewTest, StateBannerTakesOverWhileLoadingOrFailed) {
    struct Case {
        const char* name;
        json answer;
        json auth;
        std::vector<std::string_view> shown;
        std::vector<std::string_view> hidden;
    };
    const Case cases[] = {
        {"loading",
         {{"loading", true}, {"tag", "IRGL"}},
         json(),
         {"Loading…"},
         {"[IRGL]", "Sign in with Wargaming"}},
        {"error, signed out",
         {{"error", kNoClan}},
         json(),
         {kNoClan, "Sign in with Wargaming"},
         {"[]"}},
        {"error, signed in",
         {{"error", kNoClan}},
         {{"signed_in", true}},
         {kNoClan},
         {"Sign in with Wargaming", "[]"}},
        {"empty error", {{"error", ""}, {"tag", "IRGL"}}, json(), {"[IRGL]"}, {"Loading…"}},
        {"nothing stored", json(), json(), {"[]"}, {"ACTIVITY", "RECRUITMENT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        state.sign_in.auth_status = c.auth;
        EXPECT_NO_THROW(frames());
        for (std::string_view text : c.shown)
            EXPECT_TRUE(shows(text)) << text;
        for (std::string_view text : c.hidden)
            EXPECT_FALSE(shows(text)) << text;
    }
}

TEST_F(ClanViewTest, SignInButtonOpensTheDialog) {
    answer = {{"error", kNoClan}};
    click("Sign in with Wargaming");
    EXPECT_TRUE(state.dialogs.auth_open);
}

TEST_F(ClanViewTest, FixtureShowsEveryCardInOrder) {
    answer = fixture_answer();
    EXPECT_NO_THROW(frames());
    const std::vector<std::string_view> in_order = {
        "Reef Sentinels", "ACTIVITY",  "31/40",       "75.0%",         "12.3K",
        "WIN-RATE TREND", "CLAN WARS", "RECRUITMENT", "TOP CANDIDATES"};
    float last_y = -1.0f;
    for (std::string_view text : in_order) {
        const PaintRecord* record = recorder.find_text(text);
        ASSERT_NE(record, nullptr) << text;
        EXPECT_GE(record->rect.top(), last_y) << text;
        last_y = record->rect.top();
    }
    EXPECT_TRUE(shows("[REEFS]  ·  EU  ·  40 members"));
    EXPECT_TRUE(shows("TYPHOON"));
    EXPECT_TRUE(shows("CLAN BATTLES · RANK 12"));
    EXPECT_TRUE(shows("Division 2"));
    EXPECT_TRUE(shows("Tidewarden"));
    EXPECT_FALSE(shows(kSampleNotice));
    // The two cards of the trend row share one line.
    EXPECT_NEAR(recorder.find_text("WIN-RATE TREND")->rect.top(),
                recorder.find_text("CLAN WARS")->rect.top(), 0.5f);
}

TEST_F(ClanViewTest, HeaderPillSitsHigherOnlyWithARank) {
    answer = json::parse(
        R"({"tag": "IRGL", "divisions": [{"cw_league": "Typhoon II", "season_rank": 12}]})");
    frames();
    EXPECT_TRUE(shows("CLAN BATTLES · RANK 12"));
    // The header's pill is the first "TYPHOON"; the clan wars table shows the team's chip later.
    const PaintRecord* with_rank = first_text("TYPHOON");
    const PaintRecord* title = recorder.find_text("[IRGL]");
    ASSERT_TRUE(with_rank && title);
    EXPECT_EQ(with_rank->colour, rgb(0x5b9dff));
    const float raised = with_rank->rect.centre().y;

    answer["divisions"][0]["season_rank"] = 12.0;
    frames();
    const PaintRecord* without_rank = first_text("TYPHOON");
    ASSERT_NE(without_rank, nullptr);
    EXPECT_NEAR(without_rank->rect.centre().y - raised, 11.0f, 0.5f);
    EXPECT_FALSE(shows("CLAN BATTLES · RANK 12"));
}

TEST_F(ClanViewTest, LowerCardsFollowTheirKeys) {
    struct Case {
        const char* answer;
        bool activity;
        bool trend_row;
        bool recruitment;
    };
    const Case cases[] = {
        {R"({"tag": "X"})", false, false, false},
        {R"({"tag": "X", "activity": {}, "wrTrends": [], "divisions": []})", true, false, false},
        {R"({"tag": "X", "activity": [], "divisions": [{"name": "Alpha"}]})", false, true, false},
        {R"({"tag": "X", "wrTrends": [{"winRate": 50}], "recruitment": {}})", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer = json::parse(c.answer);
        frames();
        EXPECT_EQ(shows("ACTIVITY"), c.activity);
        EXPECT_EQ(shows("WIN-RATE TREND"), c.trend_row);
        EXPECT_EQ(shows("CLAN WARS"), c.trend_row);
        EXPECT_EQ(shows("RECRUITMENT"), c.recruitment);
    }
}

TEST_F(ClanViewTest, EmptyTrendAndTableShowTheirNotes) {
    answer = json::parse(R"({"tag": "X", "wrTrends": [], "divisions": [{"name": "Alpha"}]})");
    frames();
    EXPECT_TRUE(shows("Not enough rated battles for a trend yet."));
    EXPECT_FALSE(shows("No Clan Battles this season."));
    EXPECT_TRUE(shows("Alpha"));

    answer = json::parse(R"({"tag": "X", "wrTrends": [{"winRate": 52}], "divisions": []})");
    frames();
    EXPECT_TRUE(shows("No Clan Battles this season."));
    EXPECT_FALSE(shows("TEAM"));
}

TEST_F(ClanViewTest, RecruitmentWithoutCandidatesHasNoTable) {
    for (const char* candidates : {"[]", "{}", "\"Tidewarden\""}) {
        SCOPED_TRACE(candidates);
        answer = {{"recruitment", {{"top_candidates", json::parse(candidates)}}}};
        frames();
        EXPECT_TRUE(shows("MIN PR"));
        EXPECT_FALSE(shows("TOP CANDIDATES"));
        EXPECT_FALSE(shows("PLAYER"));
    }
}

TEST_F(ClanViewTest, CandidateWithAnAccountIdOpensItsPageEncoded) {
    platform::fake::FakePlatform fake;
    platform::ScopedPlatform use(fake.view());
    answer = {{"recruitment",
               {{"top_candidates",
                 {{{"name", "Inert"}, {"account_id", 12.0}},
                  {{"name", "Linked"}, {"account_id", 42}, {"region", "na/../x"}}}}}}};
    frames();
    // Only the row with an integer account id is a link.
    EXPECT_FALSE(recorder.widget_rect("candidate 0"));
    click("candidate 1");
    ASSERT_EQ(fake.shell.opened_urls.size(), 1u);
    EXPECT_EQ(fake.shell.opened_urls[0], "https://brinedex.app/player/na%2F..%2Fx/42");
}

TEST_F(ClanViewTest, TwentyCandidatesGiveTwentyRowsInOrder) {
    json candidates = json::array();
    for (int i = 0; i < 20; ++i)
        candidates.push_back({{"name", "Player" + std::to_string(i)}});
    answer = {{"recruitment", {{"top_candidates", candidates}}}};
    frames();
    float last_y = -1.0f;
    for (int i = 0; i < 20; ++i) {
        const PaintRecord* name = recorder.find_text("Player" + std::to_string(i));
        ASSERT_NE(name, nullptr) << i;
        EXPECT_GT(name->rect.top(), last_y) << i;
        last_y = name->rect.top();
    }
}

TEST_F(ClanViewTest, NoticesFollowTheDemoFlag) {
    answer = {{"mock", true}, {"baselineReal", false}, {"tag", "X"}};
    frames();
    EXPECT_TRUE(shows(kSampleNotice));
    EXPECT_FALSE(shows(kEstimatedNotice));
    demo = true;
    frames();
    EXPECT_FALSE(shows(kSampleNotice));
}

}  // namespace
}  // namespace tidebell::ui
