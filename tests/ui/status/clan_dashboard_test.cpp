/*
 * Checks the clan dashboard decoder against the code that writes its JSON. A dashboard is written,
 * decoded and written again, and both JSON values must match; this is done for a hand-filled
 * record, a ratings view, a default record, the demo, and the real command's answers from fake
 * services. A table of edited answers then shows what a single odd value costs. In the command
 * test the background jobs are collected and run by hand, so the loading answer can be seen before
 * the finished one.
 */
#include "ui/status/clan_dashboard.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "clan/clan_dashboard_ops.hpp"
#include "clan/clan_records.hpp"
#include "clan/sample_clan.hpp"
#include "commands/clan_commands.hpp"
#include "monitor/battle_reader.hpp"
#include "net/circuit_breaker.hpp"
#include "stats/brinedex_provider.hpp"
#include "support/fake_services_settings.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/manual_clock.hpp"
#include "ui/clan/clan.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;

// A dashboard with every field set to a value of its own, so a decoder that reads one key into
// another field's place shows in the comparison.
ClanStats every_field_dashboard() {
    ClanStats stats;
    stats.tag = "IRON";
    stats.region = "na";
    stats.mock = true;
    stats.error = "partial";
    stats.mode = "player";
    stats.name = "Iron Tide";
    stats.members_real = true;
    stats.activity_real = true;
    stats.divisions_real = true;
    stats.data_note = "note";
    stats.emblem_url = "https://e.invalid/a.png";
    stats.emblem_fallback_url = "https://e.invalid/b.png";
    // Filled by position: 31 active members, 40 in total, then the battle counts and the
    // participation share. The edited cases below rely on these numbers, so change them together.
    stats.activity = {31, 40, 120, 480, 77.5};
    // The second period has no win rate, so the round trip also covers an absent number; the
    // second division does the same.
    stats.wr_trends = {{"W1", 51.5, 20}, {"W2", std::nullopt, 0}};
    stats.divisions = {{"Alpha", 55.0, 30, "Typhoon 1", 12, "Typhoon"},
                       {"Bravo", std::nullopt, 0, "", 0, ""}};
    stats.recruitment = {1500.0, 53.5, 52.0, {{"Keel", 1700.0, 55.5, 3000, "SALT"}}};
    stats.player_overview = {77, "Keel", "na", 3000, 55.5, 1700.0, 61000.0, "SALT"};
    return stats;
}

// What the clan code wrote, read back through the decoder and written again: the same JSON,
// so every key the writer sends reaches its field.
void expect_round_trip(const json& answer) {
    const auto decoded = decode_clan_dashboard(answer);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_TRUE(decoded.value->stats.has_value());
    EXPECT_FALSE(decoded.value->loading);
    // The answer repeats the dashboard's error at its own level, so a partly failed dashboard
    // shows its error and still has its figures.
    EXPECT_EQ(decoded.value->error, decoded.value->stats->error);
    // This comparison sees what the writer writes. A field that it leaves out could be lost in
    // decoding without failing here.
    EXPECT_EQ(clan_dashboard_json(*decoded.value->stats), answer);
}

TEST(ClanDashboardDecode, TheWritersOwnFormsRoundTrip) {
    expect_round_trip(clan_dashboard_json(every_field_dashboard()));
    expect_round_trip(clan_dashboard_json(clan_ratings_view("REEFS", "eu")));
    // A default record has its optional figures absent and its lists empty, which must survive the
    // trip as well.
    expect_round_trip(clan_dashboard_json(ClanStats{}));
    expect_round_trip(demo_clan_dashboard("", "eu"));
}

TEST(ClanDashboardDecode, LoadingAndBareFailures) {
    const auto loading =
        decode_clan_dashboard(json{{"loading", true}, {"kind", "clan_dashboard"}, {"tag", ""}});
    ASSERT_TRUE(loading.ok());
    EXPECT_TRUE(loading.value->loading);
    EXPECT_FALSE(loading.value->stats);

    // An answer with just an error has no dashboard, so the text must be read from the top level.
    const auto failed =
        decode_clan_dashboard(json{{"loading", false}, {"error", "Could not load"}});
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed.value->error, "Could not load");
}

// Answers the Clan tab reads: floats where counts are usual, the alternate key names, values of
// another type (each costs its own figure only), candidates with and without an id, and one
// trend period that is not an object among good ones. Only a top level that is not an object
// fails; null is no answer yet.
TEST(ClanDashboardDecode, ReadsEachKeyAsTheClanTabDoes) {
    const json good = clan_dashboard_json(every_field_dashboard());
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        std::function<void(const ClanStats&)> shown;
        // Checks the answer around the dashboard, such as its presence flags. Most cases leave it
        // empty, and calling an empty function would throw, so the loop tests it first.
        std::function<void(const ClanDashboardAnswer&)> answered = {};
    };
    const std::vector<Case> cases = {
        {"floats where counts are usual",
         [](json& a) {
             a["activity"]["members_total"] = 40.0;
             // Counts sent as floats are rounded to the nearest whole number, here 119.6 to 120.
             // The 12.5 below becomes 13, so a half goes up and not to the even 12.
             a["activity"]["battles_last_7d"] = 119.6;
             a["recruitment"]["top_candidates"][0]["battles"] = 12.5;
             a["divisions"][0]["battles"] = 30.0;
         },
         [](const ClanStats& s) {
             EXPECT_EQ(s.activity.members_total, 40);
             EXPECT_EQ(s.activity.battles_last_7d, 120);
             EXPECT_EQ(s.recruitment.top_candidates[0].battles, 13);
             EXPECT_EQ(s.divisions[0].battles, 30);
         }},
        {"the alternate names",
         [](json& a) {
             // The usual key is erased first, so that the figure can come from the alternate name
             // alone.
             a["activity"].erase("battles_last_7d");
             a["activity"]["battles_7d"] = 99;
             a["wrTrends"][0].erase("win_rate");
             a["wrTrends"][0]["wr"] = 49.5;
             a["wrTrends"][1].erase("win_rate");
             // A whole number is accepted where a rate is expected and reads as 60.0.
             a["wrTrends"][1]["winRate"] = 60;
             auto& candidate = a["recruitment"]["top_candidates"][0];
             candidate.erase("account_pr");
             candidate["pr"] = 1800;
             candidate.erase("win_rate");
             candidate["winRate"] = 54;
         },
         [](const ClanStats& s) {
             EXPECT_EQ(s.activity.battles_last_7d, 99);
             EXPECT_EQ(s.wr_trends[0].win_rate, 49.5);
             EXPECT_EQ(s.wr_trends[1].win_rate, 60.0);
             EXPECT_EQ(s.recruitment.top_candidates[0].account_pr, 1800.0);
             EXPECT_EQ(s.recruitment.top_candidates[0].win_rate, 54.0);
         }},
        {"values of another type keep their defaults, the rest stays",
         [](json& a) {
             // A number sent as text is not converted: the active count becomes absent, while the
             // total beside it stays 40.
             a["activity"]["members_active"] = "31";
             // Unlike the battle counts, the season rank does not accept a float, so even the
             // whole 12.0 falls back to 0.
             a["divisions"][0]["season_rank"] = 12.0;
             a["recruitment"]["suggested_min_pr"] = nullptr;
             a["name"] = 5;
         },
         [](const ClanStats& s) {
             EXPECT_EQ(s.activity.members_active, std::nullopt);
             EXPECT_EQ(s.activity.members_total, 40);
             EXPECT_EQ(s.divisions[0].season_rank, 0);
             EXPECT_EQ(s.divisions[0].cw_league, "Typhoon");
             EXPECT_EQ(s.recruitment.suggested_min_pr, std::nullopt);
             EXPECT_EQ(s.name, "");
             EXPECT_EQ(s.tag, "IRON");
         }},
        {"candidates with an id and a region, with a float id, and not an object",
         [](json& a) {
             auto& candidates = a["recruitment"]["top_candidates"];
             candidates[0]["account_id"] = 42;
             candidates[0]["region"] = "na";
             // An id has to be an integer. 12.0 leaves the candidate without one, but the
             // candidate stays in the list.
             candidates.push_back({{"name", "Float"}, {"account_id", 12.0}});
             // A candidate that is not an object stays as a row of defaults, so the list has three
             // entries. A trend period of the wrong kind is dropped instead.
             candidates.push_back("not a candidate");
         },
         [](const ClanStats& s) {
             const auto& candidates = s.recruitment.top_candidates;
             ASSERT_EQ(candidates.size(), 3u);
             EXPECT_EQ(candidates[0].account_id, 42);
             EXPECT_EQ(candidates[0].region, "na");
             EXPECT_EQ(candidates[1].account_id, std::nullopt);
             EXPECT_EQ(candidates[2].name, "");  // a row of dashes
             const RecruitRow dashes = recruit_row(candidates[2]);
             EXPECT_EQ(dashes.pr, "—");
             EXPECT_EQ(dashes.win_rate, "—");
             EXPECT_EQ(dashes.battles, "—");
         }},
        {"missing counts stay absent; a float total is no member count for the header",
         [](json& a) {
             // Replaces the whole activity object, so the figures not named here are really
             // missing and not just zero.
             a["activity"] = {{"members_total", 37.0}};
         },
         [](const ClanStats& s) {
             EXPECT_EQ(s.activity.members_active, std::nullopt);
             EXPECT_EQ(s.activity.members_total, 37);
             EXPECT_EQ(s.activity.battles_last_7d, std::nullopt);
             EXPECT_EQ(s.activity.participation_pct, std::nullopt);
         },
         [](const ClanDashboardAnswer& d) {
             EXPECT_TRUE(d.has_activity);
             // The two readings differ on purpose of type: the figure accepts 37.0 as 37, while
             // the header's count wants an integer. With the integer 40 of the unchanged dashboard
             // it is present, as checked at the end of this test.
             EXPECT_EQ(d.member_count, std::nullopt);
             EXPECT_TRUE(d.has_recruitment);
         }},
        {"activity and recruitment that are not objects",
         [](json& a) {
             // The key exists but holds a list, which must count as no activity; recruitment is
             // tested by leaving its key out.
             a["activity"] = json::array({31, 40});
             a.erase("recruitment");
         },
         [](const ClanStats& s) { EXPECT_TRUE(s.recruitment.top_candidates.empty()); },
         [](const ClanDashboardAnswer& d) {
             EXPECT_FALSE(d.has_activity);
             EXPECT_FALSE(d.has_recruitment);
             EXPECT_EQ(d.member_count, std::nullopt);
         }},
        {"a trend period that is not an object is skipped",
         [](json& a) { a["wrTrends"].insert(a["wrTrends"].begin(), 7); },
         [](const ClanStats& s) {
             // The 7 was put in front of two good periods. Dropping it leaves two, with "W1" first
             // again.
             ASSERT_EQ(s.wr_trends.size(), 2u);
             EXPECT_EQ(s.wr_trends[0].period, "W1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Edits go to a fresh copy, so no case sees the changes of another.
        json answer = good;
        c.change(answer);
        const auto decoded = decode_clan_dashboard(answer);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        ASSERT_TRUE(decoded.value->stats);
        c.shown(*decoded.value->stats);
        if (c.answered) c.answered(*decoded.value);
    }
    json skipped = good;
    // Appended after the two good periods, the 7 has index 2, which is the position the summary
    // must name.
    skipped["wrTrends"].push_back(7);
    EXPECT_EQ(decode_clan_dashboard(skipped).value->unreadable.summary(),
              "1 unreadable element skipped; the first: wrTrends: [2]: invalid type: integer `7`, "
              "expected a map");

    const auto whole = decode_clan_dashboard(good);
    EXPECT_TRUE(whole.value->has_activity && whole.value->has_recruitment);
    EXPECT_EQ(whole.value->member_count, 40);

    EXPECT_EQ(decode_clan_dashboard(json::array()).error, "invalid type: sequence, expected a map");
    // Null is no answer yet: the read succeeds without a dashboard, whereas the list above is an
    // error.
    const auto none = decode_clan_dashboard(json(nullptr));
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value->stats);
}

// The real command against the fake statistics and publisher services: the clan the setting
// names, its dashboard merged with the publisher's clan data.
struct ClanDashboardProducer : tidebell::testing::FakeStatsTest {
    // Members are built in the order they are declared. The state takes the provider and the
    // clock, so both must stay above it.
    tidebell::testing::ManualClock clock;
    std::vector<BackgroundJob> queued;
    std::shared_ptr<BrinedexProvider> provider =
        std::make_shared<BrinedexProvider>(fake.base_url(), "key", 8, 600, 24, "eu");
    std::shared_ptr<ApiState> state = api_state_new(
        new_battle_reader({}, provider),
        [this](BackgroundJob job) {
            // Jobs are stored and not run, which keeps the command in its loading state until
            // run_jobs is called.
            queued.push_back(std::move(job));
            return std::string();
        },
        clock.as_function());
    tidebell::testing::FakeServicesSettings services{settings, fake};

    ClanDashboardProducer() {
        // All three site addresses point at the fake service, so none of them reaches a real one.
        provider->set_clans_sites(
            {fake.clans_site_url(), fake.clans_site_url(), fake.clans_site_url()});
        // The breaker is shared beyond this fixture. Recording a success before and after each
        // test keeps failures counted elsewhere from blocking these requests, and failures from
        // here from blocking later tests.
        brinedex_breaker().record_success();
    }
    ~ClanDashboardProducer() override { brinedex_breaker().record_success(); }
    void run_jobs() {
        while (!queued.empty()) {
            // The jobs are moved out before they run, because a job may queue another one; growing
            // the vector during the loop would invalidate its iterators. The outer loop goes on
            // until no job has added a new one.
            auto jobs = std::move(queued);
            // A moved-from vector is valid but its contents are unspecified, so it is emptied
            // explicitly before new jobs arrive.
            queued.clear();
            for (auto& job : jobs)
                job();
        }
    }
};

TEST_F(ClanDashboardProducer, TheCommandsAnswersDecode) {
    // The requests below pass an empty tag, so the clan has to come from this setting, which must
    // be written before the first of them.
    write_config(R"({"clan_tag": "IRON"})");
    const auto loading = decode_clan_dashboard(get_clan_dashboard(state, "", "eu"));
    ASSERT_TRUE(loading.ok()) << loading.error;
    EXPECT_TRUE(loading.value->loading);
    // Runs the queued work, so the same request below returns the finished dashboard and no longer
    // the loading answer.
    run_jobs();

    const json answer = get_clan_dashboard(state, "", "eu");
    expect_round_trip(answer);
    const auto decoded = decode_clan_dashboard(answer);
    ASSERT_TRUE(decoded.ok());
    // The round trip alone would also pass for a dashboard without a name or real members, so two
    // figures are checked by value.
    EXPECT_EQ(decoded.value->stats->name, "Iron Tide");
    EXPECT_TRUE(decoded.value->stats->members_real);

    // Switching the monitor to the demo makes the same command answer from its demo path, whose
    // form must round-trip too, here with an empty region.
    state->monitor->demo.store(true);
    expect_round_trip(get_clan_dashboard(state, "", ""));
}

}  // namespace
}  // namespace tidebell::ui
