/*
 * Tests the clan dashboard at two levels. The first half calls the functions that turn clan
 * records into header texts, figures, table cells and colours, and compares their results with
 * tables of cases. The second half stores JSON answers through the real decoder, draws the whole
 * view in a headless ImGui window and searches the recorded texts for what is shown, hidden or in
 * which order. Each drawn test stores its answer first and draws afterwards, since the recorder
 * holds only the latest frame.
 */
#include "ui/clan/clan.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clan/clan_records.hpp"
#include "commands/api_state.hpp"
#include "commands/core_commands.hpp"
#include "support/env_guard.hpp"
#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/paint.hpp"
#include "ui/state.hpp"
#include "ui/status/clan_dashboard.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::HeadlessImGui;
using testing::RecordingWindow;

constexpr std::string_view kSampleNotice =
    "Sample data — brinedex Monitor API unavailable. Figures are illustrative, not your real "
    "stats.";
// Serves both as the error put into an answer and as the text expected on screen, so the view has
// to pass it on unchanged.
constexpr std::string_view kNoClan =
    "No clan detected — join a clan, sign in with Wargaming, or set clan_tag in config.json";

// Parses the file anew on each call, so a test may change its copy without touching another's. A
// missing or broken file makes the parser throw and fails the test.
json fixture_answer() {
    std::ifstream in(std::string(TIDEBELL_TEST_FIXTURES) + "/ui/clan_dashboard.json");
    return json::parse(in);
}

// Sets only what the header reads from a team; win rate and battles keep their defaults.
DivisionRow team(std::string name, std::string cw_league, std::string league,
                 std::int64_t season_rank = 0) {
    DivisionRow row;
    row.name = std::move(name);
    row.cw_league = std::move(cw_league);
    row.league = std::move(league);
    row.season_rank = season_rank;
    return row;
}

// --- Header -----------------------------------------------------------------------------------

TEST(ClanHeader, TitleSubLineAndInitials) {
    struct Case {
        const char* name;
        const char* tag;
        const char* region;
        std::optional<std::int64_t> members;
        const char* title;
        const char* sub_line;
        const char* initials;
    };
    // Name and region are trimmed and the region is put in capitals, where "ß" grows to "SS".
    // Without a name the bracketed tag moves up into the title and leaves the sub-line. A member
    // count of 0 is left out just like an unknown one, and the initials are the first three
    // characters of the tag, or fewer if it is shorter.
    const Case cases[] = {
        {" Iron Gulls ", "IRGL", " eu ", 37, "Iron Gulls", "[IRGL]  ·  EU  ·  37 members", "IRG"},
        {"", "IRGL", "eu", 37, "[IRGL]", "EU  ·  37 members", "IRG"},
        {"Iron Gulls", "IG", "", 0, "Iron Gulls", "[IG]", "IG"},
        {"Iron Gulls", "IG", "", std::nullopt, "Iron Gulls", "[IG]", "IG"},
        // Three characters, not three bytes.
        {"", "ÄÖÜX", "straße", 0, "[ÄÖÜX]", "STRASSE", "ÄÖÜ"},
        {"", "", "", 0, "[]", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        ClanStats stats;
        stats.name = c.name;
        stats.tag = c.tag;
        stats.region = c.region;
        const ClanHeader header = clan_header(stats, c.members);
        EXPECT_EQ(header.title, c.title);
        EXPECT_EQ(header.sub_line, c.sub_line);
        EXPECT_EQ(header.initials, c.initials);
    }
}

TEST(ClanHeader, LeagueComesFromTheFirstTeamThatNamesOne) {
    struct Case {
        const char* name;
        std::vector<DivisionRow> divisions;
        std::optional<std::string> pill;
        std::optional<std::string> rank_line;
        Colour colour;
    };
    // Texts such as "gold" or "Bronze" name no league here, so the search goes on to the next
    // team. The rank comes from the team that supplied the league: in the first case B gives both
    // TYPHOON and 12. A rank of 0 means none and drops the rank line, but not the pill.
    const Case cases[] = {
        {"ranked",
         {team("A", "", "gold"), team("B", "Typhoon II", "", 12)},
         "TYPHOON",
         "CLAN BATTLES · RANK 12",
         rgb(0x5b9dff)},
        {"rank 0", {team("B", "Typhoon II", "", 0)}, "TYPHOON", std::nullopt, rgb(0x5b9dff)},
        // The league order decides between the two texts, not which text holds it.
        {"two texts",
         {team("A", "Gale", "hurricane", 3)},
         "HURRICANE",
         "CLAN BATTLES · RANK 3",
         rgb(0xc296ff)},
        {"trimmed", {team("A", "", "  STORM ")}, "STORM", std::nullopt, rgb(0x4fc7c7)},
        {"no league",
         {team("A", "", "Bronze"), team("B", "Silver", "")},
         std::nullopt,
         std::nullopt,
         rgb(0xe23d4d)},
        {"no teams", {}, std::nullopt, std::nullopt, rgb(0xe23d4d)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClanStats stats;
        stats.tag = "IRGL";
        stats.divisions = c.divisions;
        const ClanHeader header = clan_header(stats, 40);
        EXPECT_EQ(header.pill, c.pill);
        EXPECT_EQ(header.rank_line, c.rank_line);
        EXPECT_EQ(header.league_colour, c.colour);
    }
}

// The larger side is scaled to 52 and the other follows: 256 × 128 is scaled by 52/256, which
// gives 52 × 26. Small pictures are enlarged the same way, 13 × 26 doubling to 26 × 52, and the
// result stays centred on the given point.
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

TEST(ClanNotice, SampleFiguresOutsideDemoMode) {
    ClanStats sample;
    // The notice needs both conditions: figures marked as samples and demo mode switched off.
    sample.mock = true;
    EXPECT_EQ(clan_notice(sample, false), kSampleNotice);
    EXPECT_EQ(clan_notice(sample, true), std::nullopt);
    EXPECT_EQ(clan_notice(ClanStats{}, false), std::nullopt);
}

TEST(ActivityFigures, MembersParticipationBattlesAndRecentWinRate) {
    struct Case {
        ClanActivity activity;
        std::vector<std::string> values;
        std::vector<Colour> colours;
    };
    const Colour bright = rgb(0xeef2f6);
    // Participation is coloured by its exact value, not by the text: 74.96 is shown as "75.0%" but
    // takes the colour below the 75 bound. Battle counts are grouped up to 9,999 and shortened
    // from there, so 12345 becomes "12.3K". A default activity holds counts of 0, which differ
    // from missing counts shown as dashes.
    const Case cases[] = {
        {{31, 40, 9999, 0, 74.96}, {"31/40", "75.0%", "9,999"}, {bright, rgb(0xd6b05c), bright}},
        {{0, 40, 12345, 0, 75.0}, {"0/40", "75.0%", "12.3K"}, {bright, rgb(0x5cb892), bright}},
        {{31, 0, 1500000, 0, 49.9}, {"31/0", "49.9%", "1.5M"}, {bright, rgb(0xe06b63), bright}},
        {{}, {"0/0", "—", "0"}, {bright, bright, bright}},
        // Counts the answer lacks show as dashes.
        {{std::nullopt, 40, std::nullopt, 0, {}}, {"—/40", "—", "—"}, {bright, bright, bright}},
        {{31, std::nullopt, 7, 0, {}}, {"31", "—", "7"}, {bright, bright, bright}},
        {{std::nullopt, std::nullopt, std::nullopt, 0, {}},
         {"—", "—", "—"},
         {bright, bright, bright}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values[0]);
        // No trends are passed, so the recent win rate has no value and its fourth card is left
        // out.
        const std::vector<StatCard> figures = activity_figures(c.activity, {});
        ASSERT_EQ(figures.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(figures[i].value, c.values[i]) << i;
            EXPECT_EQ(figures[i].colour, c.colours[i]) << i;
        }
    }
}

TEST(ActivityFigures, RecentWinRateIsWeightedByBattles) {
    // The mean is (50 × 10 + 60 × 30) / 40 = 57.5; an unweighted mean would give 55.
    const std::vector<WrTrendRow> trends = {{"W1", 50.0, 10}, {"W2", 60.0, 30}};
    const std::vector<StatCard> figures = activity_figures(ClanActivity{}, trends);
    ASSERT_EQ(figures.size(), 4u);
    EXPECT_EQ(figures[3].caption, "AVG WR · RECENT");
    EXPECT_EQ(figures[3].value, "57.5%");
    EXPECT_EQ(figures[3].colour, rgb(0x22d3ee));

    struct Case {
        std::vector<WrTrendRow> trends;
        std::optional<double> mean;
    };
    // The weight of at least 1 keeps the divisor from becoming 0: two periods without battles
    // average to (40 + 60) / 2 = 50. In the second case 52 is the only rate that counts, and the
    // 100 battles of the unrated period add no weight.
    const Case cases[] = {
        // Battles of 0 or fewer weigh 1; a period without a win rate takes no part.
        {{{"W1", 40.0, 0}, {"W2", 60.0, 0}}, 50.0},
        {{{"W1", 52.0, -3}, {"W2", std::nullopt, 100}}, 52.0},
        {{{"W1", std::nullopt, 8}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(weighted_trend_win_rate(c.trends), c.mean);
    // A period is present but has no rate, so the card is missing here as well: its presence
    // depends on the mean, not on the number of periods.
    EXPECT_EQ(activity_figures(ClanActivity{}, cases[2].trends).size(), 3u);
}

// --- Win-rate trend ---------------------------------------------------------------------------

TEST(ClanTrendRows, CaptionsValuesAndColours) {
    // A period without a win rate keeps its place as a bar of height 0 in the lowest colour, so
    // the rows match the periods one to one. An empty caption is passed through as it is.
    const std::vector<ChartBar> rows = clan_trend_rows(std::vector<WrTrendRow>{
        {"W12", 65.0, 3}, {"", 53.5, 1}, {"W14", 47.0, 0}, {"W15", std::nullopt, 4}});
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::tuple<std::string, double, Colour>> expected = {
        {"W12", 65.0, rgb(0x9333ea)},
        {"", 53.5, rgb(0x4ade80)},
        {"W14", 47.0, rgb(0xfb923c)},
        {"W15", 0.0, rgb(0xf87171)},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].label, std::get<0>(expected[i]));
        EXPECT_EQ(rows[i].value, std::get<1>(expected[i]));
        EXPECT_EQ(rows[i].colour, std::get<2>(expected[i]));
    }
}

// --- Clan wars table --------------------------------------------------------------------------

TEST(ClanBattleRow, CellsOfATeam) {
    struct Case {
        DivisionRow division;
        // Empty when the league text is not one the view knows; the row then shows league_text
        // instead.
        std::optional<std::string> league_key;
        const char* league_text;
        const char* battles;
        const char* win_rate;
        Colour win_rate_colour;
    };
    // Battles are written without grouping here, 1234 and not 1,234. An unknown league text is
    // trimmed and keeps its spelling, and the dash appears only if the team has no league text at
    // all. A rate of 0.55 is taken as 0.55 percent, hence "0.6%" in the lowest colour.
    const Case cases[] = {
        {{"Alpha", 54.0, 12, "storm", 0, ""}, "storm", "", "12", "54.0%", rgb(0x15803d)},
        {{"Bravo", 61.3, 1234, "", 0, ""}, std::nullopt, "—", "1234", "61.3%", rgb(0xc084fc)},
        // Fractions are not scaled to percent.
        {{"", 0.55, 0, "", 0, ""}, std::nullopt, "—", "0", "0.6%", rgb(0xf87171)},
        {{"", std::nullopt, 3, "", 0, "  Division 2 "},
         std::nullopt,
         "Division 2",
         "3",
         "—",
         rgb(0x7e8c9a)},
        {{"", std::nullopt, 0, " Diamond ", 0, ""},
         std::nullopt,
         "Diamond",
         "0",
         "—",
         rgb(0x7e8c9a)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.league_text);
        const ClanBattleRow row = clan_battle_row(c.division);
        EXPECT_EQ(row.team, c.division.name);
        EXPECT_EQ(row.league_key, c.league_key);
        // The text and its colour matter only without a key, so the empty text in the first case
        // is a filler and is not compared.
        if (!c.league_key) {
            EXPECT_EQ(row.league_text, c.league_text);
            // The dash for a missing league is muted, while a real text is bright.
            EXPECT_EQ(row.league_text_colour,
                      std::string_view(c.league_text) == "—" ? rgb(0x7e8c9a) : rgb(0xeef2f6));
        }
        EXPECT_EQ(row.battles, c.battles);
        EXPECT_EQ(row.win_rate, c.win_rate);
        EXPECT_EQ(row.win_rate_colour, c.win_rate_colour);
    }
}

TEST(ClanBattleRow, WinRateBoundsTakeTheirOwnColour) {
    // Every bound belongs to the band above it: exactly 46 still takes its own colour and 45.99
    // drops to the lowest.
    const std::pair<double, Colour> cases[] = {
        {65, rgb(0x9333ea)}, {60, rgb(0xc084fc)}, {56, rgb(0x22d3ee)}, {54, rgb(0x15803d)},
        {52, rgb(0x4ade80)}, {50, rgb(0xfacc15)}, {46, rgb(0xfb923c)}, {45.99, rgb(0xf87171)},
    };
    for (const auto& [win_rate, colour] : cases) {
        DivisionRow division;
        division.win_rate = win_rate;
        EXPECT_EQ(clan_battle_row(division).win_rate_colour, colour) << win_rate;
    }
}

// --- Recruitment ------------------------------------------------------------------------------

TEST(RecruitmentFigures, ValuesAndColours) {
    struct Case {
        ClanRecruitment recruitment;
        std::vector<std::string> values;
        Colour average_colour;
    };
    // The average is coloured by its unrounded value: 46.0 and 45.99 both read "46.0%" but differ
    // in colour. The rating is rounded to a whole number without grouping, 1523.6 giving "1524".
    // Without an average the dash is bright, not muted as in the tables.
    const Case cases[] = {
        {{1500.0, 46.0, 52.34, {}}, {"1500", "46.0%", "52.3%"}, rgb(0xfb923c)},
        {{1523.6, 45.99, 50.0, {}}, {"1524", "46.0%", "50.0%"}, rgb(0xf87171)},
        {{std::nullopt, 65.0, std::nullopt, {}}, {"—", "65.0%", "—"}, rgb(0x9333ea)},
        {{}, {"—", "—", "—"}, rgb(0xeef2f6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values[1]);
        const std::vector<StatCard> figures = recruitment_figures(c.recruitment);
        ASSERT_EQ(figures.size(), 3u);
        EXPECT_EQ(figures[0].caption, "MIN PR");
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(figures[i].value, c.values[i]) << i;
        EXPECT_EQ(figures[0].colour, rgb(0xeef2f6));
        EXPECT_EQ(figures[1].colour, c.average_colour);
        EXPECT_EQ(figures[2].colour, rgb(0xeef2f6));
    }
}

TEST(RecruitRow, CellsAndColours) {
    struct Case {
        RecruitCandidate candidate;
        const char* pr;
        Colour pr_colour;
        const char* win_rate;
        Colour win_rate_colour;
        const char* battles;
    };
    // 1549.6 and 1550.0 both read "1550", yet only the second reaches the next colour. A missing
    // rating is a bright dash and a missing win rate a muted one. Battles shorten from 10000 on,
    // and a whole thousand has no decimal: "10K".
    const Case cases[] = {
        {{"A", 1800.0, 54.0, 9999, ""}, "1800", rgb(0x22d3ee), "54.0%", rgb(0x15803d), "9,999"},
        // The colour is chosen on the unrounded value.
        {{"B", 1549.6, 52.0, 10000, ""}, "1550", rgb(0x4ade80), "52.0%", rgb(0x4ade80), "10K"},
        {{"C", 1550.0, std::nullopt, 12345, ""},
         "1550",
         rgb(0x047857),
         "—",
         rgb(0x7e8c9a),
         "12.3K"},
        {{"D", std::nullopt, std::nullopt, 1500000, ""},
         "—",
         rgb(0xeef2f6),
         "—",
         rgb(0x7e8c9a),
         "1.5M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate.name);
        const RecruitRow row = recruit_row(c.candidate);
        EXPECT_EQ(row.name, c.candidate.name);
        EXPECT_EQ(row.pr, c.pr);
        EXPECT_EQ(row.pr_colour, c.pr_colour);
        EXPECT_EQ(row.win_rate, c.win_rate);
        EXPECT_EQ(row.win_rate_colour, c.win_rate_colour);
        EXPECT_EQ(row.battles, c.battles);
    }
}

// --- Drawing ----------------------------------------------------------------------------------

// The view drawn headless in a full-window area, as the central panel's scroll area holds it.
struct ClanViewTest : ::testing::Test {
    tidebell::testing::TempSettings settings;  // the error log of answers that do not decode
    HeadlessImGui gui{1100, 1600};
    PaintRecorder recorder;
    RecordingWindow window;
    // There is no battle reader behind this state, and the submit function accepts each job and
    // drops it, so nothing runs in the background during these tests.
    std::shared_ptr<ApiState> api =
        api_state_new(nullptr, [](BackgroundJob) { return std::string(); });
    std::function<nlohmann::json()> fetch_status = [this] { return get_wg_auth_status(*api); };
    AppState state;
    AnswerSlot<ClanDashboardAnswer> dashboard;
    // Handed to the view on each draw, so a test can change it between frames.
    bool demo = false;
    // Receives the addresses the view wants opened, in place of a browser.
    std::vector<std::string> opened;
    RecruitLinks links{"brinedex.app", [this](const std::string& url) { opened.push_back(url); }};

    // The answer stored as the window stores it: decoded through the real decoder.
    void answer(json value) {
        // The slot is emptied first, so neither a record nor an error of an earlier answer can
        // show through in the next case.
        dashboard = {};
        store_answer(dashboard, std::move(value), decode_clan_dashboard);
    }
    // Takes the long way through JSON, so a dashboard built in a test passes the same decoder as
    // one from the service.
    void answer(const ClanStats& stats) { answer(clan_dashboard_json(stats)); }

    void body() {
        // The window fills the display from its origin, so the recorded rectangles are display
        // positions and can be clicked directly.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("view", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        show_clan_dashboard({state.sign_in.auth_status, state.dialogs.auth_open, fetch_status},
                            dashboard, demo, links, window);
        ImGui::End();
    }
    void frames(int count = 3) {
        gui.frames(count, [&] {
            // Cleared at the start of each frame, so after several frames the records describe
            // only the last one and no text is counted twice.
            recorder.clear();
            body();
        });
    }
    void click(const std::string& id) {
        // One frame is drawn first, because the rectangle of the widget is known only after it has
        // been drawn.
        frames(1);
        const auto rect = recorder.widget_rect(id);
        // This ends only the helper, not the calling test; the failure is recorded all the same.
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
        // Each text is tried as a possible first line. Following records are added with a blank
        // between them until the result equals the wanted text: "No clan detected — join" and "a
        // clan" grow into "No clan detected — join a clan".
        for (std::size_t first = 0; first < texts.size(); ++first) {
            std::string joined;
            for (std::size_t i = first; i < texts.size(); ++i) {
                joined += (i == first ? "" : " ") + texts[i].text;
                if (joined == text) return true;
                // As soon as the joined text is no longer a beginning of the wanted one, further
                // lines cannot repair it, so the search moves on to the next start.
                if (!text.starts_with(joined)) break;
            }
        }
        return false;
    }
    // Walks the records in drawing order, which matters for a text that appears more than once,
    // such as a league shown in the header and again in the table.
    const PaintRecord* first_text(std::string_view text) const {
        for (const PaintRecord& record : recorder.records())
            if (record.kind == PaintKind::Text && record.text == text) return &record;
        return nullptr;
    }
};

// The least a dashboard needs to be recognised on screen: with no name, its header title is the
// bracketed tag.
ClanStats tagged(std::string tag) {
    ClanStats stats;
    stats.tag = std::move(tag);
    return stats;
}

// Each case lists texts that must appear and texts that must not, because the loading and error
// cards replace the dashboard instead of standing beside it. The sign-in button belongs to an
// error while signed out; with an account signed in, the same error appears without it.
TEST_F(ClanViewTest, StateBannerTakesOverWhileLoadingOrFailed) {
    ClanStats empty_error = tagged("IRGL");
    // An error that is present but empty is no failure, so the last but one case expects the
    // normal header.
    empty_error.error = "";
    struct Case {
        const char* name;
        std::optional<json> answer;
        json auth;
        std::vector<std::string_view> shown;
        std::vector<std::string_view> hidden;
    };
    const Case cases[] = {
        {"loading",
         json{{"loading", true}, {"kind", "clan_dashboard"}, {"tag", "IRGL"}},
         json(),
         {"Loading…"},
         {"[IRGL]", "Sign in with Wargaming"}},
        {"error, signed out",
         json{{"loading", false}, {"error", kNoClan}},
         json(),
         {kNoClan, "Sign in with Wargaming"},
         {"[]"}},
        {"the dashboard's own error, signed in",
         [] {
             // An error can also arrive inside a dashboard that decodes properly, and it must lead
             // to the same card as an error answer.
             ClanStats none;
             none.error = kNoClan;
             return clan_dashboard_json(none);
         }(),
         {{"signed_in", true}, {"account_id", 5012}},
         {kNoClan},
         {"Sign in with Wargaming", "[]"}},
        // One odd key costs its figure, never the dashboard.
        {"odd key",
         [] {
             json renamed = clan_dashboard_json(tagged("IRGL"));
             // A string where a number belongs; the decoder gives up this one figure and the
             // activity card still appears.
             renamed["activity"]["members_active"] = "31";
             return renamed;
         }(),
         json(),
         {"[IRGL]", "ACTIVITY"},
         {"Couldn't load"}},
        // An answer that is not a dashboard at all: the error card says why.
        {"undecodable",
         json::array({"IRGL"}),
         json(),
         {"Couldn't load the clan dashboard: invalid type: sequence, expected a map"},
         {"[IRGL]", "[]"}},
        {"empty error", clan_dashboard_json(empty_error), json(), {"[IRGL]"}, {"Loading…"}},
        {"nothing stored", std::nullopt, json(), {"[]"}, {"ACTIVITY", "RECRUITMENT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for the case that stores nothing, which would otherwise draw the answer of the
        // case before it.
        dashboard = {};
        if (c.answer) answer(*c.answer);
        // The fixture's state lasts through the whole loop, so the status is set for each case; a
        // null value stands for signed out.
        store_sign_in_status(state.sign_in.auth_status, c.auth);
        EXPECT_NO_THROW(frames());
        for (std::string_view text : c.shown)
            EXPECT_TRUE(shows(text)) << text;
        for (std::string_view text : c.hidden)
            EXPECT_FALSE(shows(text)) << text;
    }
}

TEST_F(ClanViewTest, SignInButtonOpensTheDialog) {
    // No sign-in status has been stored, so the error card offers the button, whose widget id is
    // the same as its label.
    answer(json{{"loading", false}, {"error", kNoClan}});
    click("Sign in with Wargaming");
    // The view was given the flag itself and not a copy, so the click is visible in the state.
    EXPECT_TRUE(state.dialogs.auth_open);
}

TEST_F(ClanViewTest, FixtureShowsEveryCardInOrder) {
    answer(fixture_answer());
    ASSERT_TRUE(dashboard.record) << dashboard.error;
    EXPECT_NO_THROW(frames());
    const std::vector<std::string_view> in_order = {
        "Reef Sentinels", "ACTIVITY",  "31/40",       "75.0%",         "12.3K",
        "WIN-RATE TREND", "CLAN WARS", "RECRUITMENT", "TOP CANDIDATES"};
    float last_y = -1.0f;
    for (std::string_view text : in_order) {
        const PaintRecord* record = recorder.find_text(text);
        ASSERT_NE(record, nullptr) << text;
        // Equal heights are allowed, since figures of one card stand side by side; only a text
        // above its predecessor breaks the order.
        EXPECT_GE(record->rect.top(), last_y) << text;
        last_y = record->rect.top();
    }
    EXPECT_TRUE(shows("[REEFS]  ·  EU  ·  40 members"));
    EXPECT_TRUE(shows("TYPHOON"));
    EXPECT_TRUE(shows("CLAN BATTLES · RANK 12"));
    EXPECT_TRUE(shows("Division 2"));
    EXPECT_TRUE(shows("Tidewarden"));
    // The fixture is not marked as sample data, so no notice may appear even with demo mode off.
    EXPECT_FALSE(shows(kSampleNotice));
    // The two cards of the trend row share one line.
    EXPECT_NEAR(recorder.find_text("WIN-RATE TREND")->rect.top(),
                recorder.find_text("CLAN WARS")->rect.top(), 0.5f);
}

TEST_F(ClanViewTest, HeaderPillSitsHigherOnlyWithARank) {
    ClanStats stats = tagged("IRGL");
    stats.divisions = {team("Alpha", "Typhoon II", "", 12)};
    answer(stats);
    frames();
    EXPECT_TRUE(shows("CLAN BATTLES · RANK 12"));
    // The header's pill is the first "TYPHOON"; the clan wars table shows the team's chip later.
    const PaintRecord* with_rank = first_text("TYPHOON");
    const PaintRecord* title = recorder.find_text("[IRGL]");
    ASSERT_TRUE(with_rank && title);
    EXPECT_EQ(with_rank->colour, rgb(0x5b9dff));
    // The height is kept as a number because the next frames clear the recorder, after which the
    // record pointers above must not be used.
    const float raised = with_rank->rect.centre().y;

    // Only the rank changes between the two drawings, so the shift of 11 pixels comes from the
    // missing rank line alone.
    stats.divisions[0].season_rank = 0;
    answer(stats);
    frames();
    const PaintRecord* without_rank = first_text("TYPHOON");
    ASSERT_NE(without_rank, nullptr);
    EXPECT_NEAR(without_rank->rect.centre().y - raised, 11.0f, 0.5f);
    EXPECT_FALSE(shows("CLAN BATTLES · RANK 12"));
}

TEST_F(ClanViewTest, TheTrendRowOnlyWithTrendsOrTeams) {
    struct Case {
        const char* name;
        std::vector<WrTrendRow> trends;
        std::vector<DivisionRow> divisions;
        bool trend_row;
    };
    // Either list is enough to bring up both cards of the row, the one without data included; only
    // when both are empty does the row disappear. The activity and recruitment cards do not depend
    // on it.
    const Case cases[] = {
        {"neither", {}, {}, false},
        {"teams", {}, {team("Alpha", "", "")}, true},
        {"trends", {{"W1", 50.0, 1}}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClanStats stats = tagged("X");
        stats.wr_trends = c.trends;
        stats.divisions = c.divisions;
        answer(stats);
        frames();
        EXPECT_TRUE(shows("ACTIVITY"));
        EXPECT_EQ(shows("WIN-RATE TREND"), c.trend_row);
        EXPECT_EQ(shows("CLAN WARS"), c.trend_row);
        EXPECT_TRUE(shows("RECRUITMENT"));
    }
}

// The "Activity" and "Recruitment" cards are drawn only for their objects, an empty one included;
// a count the answer lacks is a dash, and a total written as a float is no count in the header.
TEST_F(ClanViewTest, CardsAndFiguresFollowTheAnswersKeys) {
    struct Case {
        const char* name;
        // Edits one copy of the fixture's answer before it is decoded, so each case differs from a
        // complete answer in a single respect.
        std::function<void(json&)> change;
        std::vector<std::string_view> shown;
        std::vector<std::string_view> hidden;
    };
    // Without its activity object the card goes as a whole, the recent win rate included, although
    // the trends are still in the answer. An empty object keeps the card, and a null recruitment
    // is treated like a missing one.
    const std::vector<Case> cases = {
        {"well-formed",
         [](json&) {},
         {"ACTIVITY", "31/40", "[REEFS]  ·  EU  ·  40 members", "RECRUITMENT"},
         {}},
        {"no activity",
         [](json& a) { a.erase("activity"); },
         {"RECRUITMENT", "[REEFS]  ·  EU"},
         {"ACTIVITY", "MEMBERS · ACTIVE / TOTAL", "AVG WR · RECENT", "40 members"}},
        {"activity not an object",
         [](json& a) { a["activity"] = "n/a"; },
         {"RECRUITMENT"},
         {"ACTIVITY"}},
        {"an empty activity",
         [](json& a) { a["activity"] = json::object(); },
         {"ACTIVITY", "MEMBERS · ACTIVE / TOTAL", "AVG WR · RECENT"},
         {"31/40", "40 members"}},
        {"only a float total",
         [](json& a) {
             // The active count is missing and becomes a dash. The total 37.0 is shown as 37 on
             // the card, but the header accepts only an integer and leaves the members out.
             a["activity"] = {{"members_total", 37.0}, {"participation_pct", 75}};
         },
         {"—/37", "75.0%", "[REEFS]  ·  EU"},
         {"37 members"}},
        {"no recruitment",
         [](json& a) { a["recruitment"] = nullptr; },
         {"ACTIVITY"},
         {"RECRUITMENT", "MIN PR", "TOP CANDIDATES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json changed = fixture_answer();
        c.change(changed);
        answer(changed);
        // Damaged parts must not stop the decoding, so a record is expected in every case.
        ASSERT_TRUE(dashboard.record) << dashboard.error;
        frames();
        for (std::string_view text : c.shown)
            EXPECT_TRUE(shows(text)) << text;
        for (std::string_view text : c.hidden)
            EXPECT_FALSE(shows(text)) << text;
    }
}

TEST_F(ClanViewTest, EmptyTrendAndTableShowTheirNotes) {
    ClanStats stats = tagged("X");
    // A team alone brings up the row, so the trend card is drawn with nothing to plot and shows
    // its note.
    stats.divisions = {team("Alpha", "", "")};
    answer(stats);
    frames();
    EXPECT_TRUE(shows("Not enough rated battles for a trend yet."));
    EXPECT_FALSE(shows("No Clan Battles this season."));
    EXPECT_TRUE(shows("Alpha"));

    // Now the other way round: the trends keep the row in place while the table has no teams, and
    // its note replaces the column headings too.
    stats.divisions.clear();
    stats.wr_trends = {{"W1", 52.0, 1}};
    answer(stats);
    frames();
    EXPECT_TRUE(shows("No Clan Battles this season."));
    EXPECT_FALSE(shows("TEAM"));
}

TEST_F(ClanViewTest, RecruitmentWithoutCandidatesHasNoTable) {
    // Default figures still count as a recruitment object, so the card and its captions appear,
    // but an empty candidate list draws neither the table's title nor its headings.
    answer(tagged("X"));
    frames();
    EXPECT_TRUE(shows("MIN PR"));
    EXPECT_FALSE(shows("TOP CANDIDATES"));
    EXPECT_FALSE(shows("PLAYER"));
}

TEST_F(ClanViewTest, TwentyCandidatesGiveTwentyRowsInOrder) {
    ClanStats stats = tagged("X");
    // The candidates have neither rating nor win rate, which must not cost them their row.
    for (int i = 0; i < 20; ++i)
        stats.recruitment.top_candidates.push_back({"Player" + std::to_string(i), {}, {}, 0, ""});
    answer(stats);
    frames();
    float last_y = -1.0f;
    for (int i = 0; i < 20; ++i) {
        const PaintRecord* name = recorder.find_text("Player" + std::to_string(i));
        ASSERT_NE(name, nullptr) << i;
        // Strictly lower each time: every candidate has a line of its own and the order of the
        // answer is kept.
        EXPECT_GT(name->rect.top(), last_y) << i;
        last_y = name->rect.top();
    }
}

TEST_F(ClanViewTest, NoticesFollowTheDemoFlag) {
    ClanStats stats = tagged("X");
    stats.mock = true;
    answer(stats);
    frames();
    EXPECT_TRUE(shows(kSampleNotice));
    // The stored answer stays the same; the flag alone removes the notice on the next draw.
    demo = true;
    frames();
    EXPECT_FALSE(shows(kSampleNotice));
}

}  // namespace
}  // namespace tidebell::ui
