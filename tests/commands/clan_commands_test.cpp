#include "commands/clan_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "monitor/battle_reader.hpp"
#include "net/circuit_breaker.hpp"
#include "publisher/wg_api.hpp"
#include "publisher/wg_auth.hpp"
#include "stats/brinedex_provider.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::ManualClock;

constexpr const char* kIronDashboardPath = "/api/monitor/clans/IRON/dashboard";
constexpr const char* kClansListPath = "/wgapi/eu/wows/clans/list/";

// The command against the fake service: the monitor's provider is the statistics service's own,
// the publisher's clan look-ups go to the fake's publisher, and jobs wait in a list until the
// test runs them.
struct ClanCommands : testing::FakeStatsTest {
    ManualClock clock;
    std::vector<BackgroundJob> queued;
    std::string refusal;  // what the job queue answers; empty: the job is taken
    std::shared_ptr<BrinedexProvider> provider = make_provider();
    std::shared_ptr<ApiState> state = api_state_new(
        new_battle_reader({}, provider),
        [this](BackgroundJob job) {
            if (!refusal.empty()) return refusal;
            queued.push_back(std::move(job));
            return std::string();
        },
        clock.as_function());

    // The sign-in refresh the dashboard job queues asks the fake's publisher.
    ScopedWgHosts hosts{{{fake.base_url(), fake.wg_proxy_url() + "/eu", fake.base_url()}}};

    ClanCommands() {
        settings.env().set("BRINEDEX_API_URL", fake.base_url());
        settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
        brinedex_breaker().record_success();
        clear_cached_wg_session();
    }
    ~ClanCommands() override {
        brinedex_breaker().record_success();
        clear_cached_wg_session();
    }

    std::shared_ptr<BrinedexProvider> make_provider() {
        auto made = std::make_shared<BrinedexProvider>(fake.base_url(), "key", 8, 600, 24, "eu");
        made->set_clans_sites(
            {fake.clans_site_url(), fake.clans_site_url(), fake.clans_site_url()});
        return made;
    }

    // A fresh provider and command state over a fake that forgot every request.
    void start_afresh() {
        fake.reset();
        queued.clear();
        provider = make_provider();
        state = api_state_new(
            new_battle_reader({}, provider),
            [this](BackgroundJob job) {
                queued.push_back(std::move(job));
                return std::string();
            },
            clock.as_function());
        clear_cached_wg_session();
    }

    // The tags of the clans whose dashboard the provider asked for, and of those whose publisher
    // data the clan-statistics job asked for.
    std::set<std::string> dashboards_asked() const {
        std::set<std::string> tags;
        const std::string prefix = "/api/monitor/clans/";
        for (const auto& request : fake.http().requests()) {
            if (request.path.starts_with(prefix) && request.path.ends_with("/dashboard"))
                tags.insert(
                    request.path.substr(prefix.size(), request.path.size() - prefix.size() - 10));
        }
        return tags;
    }
    std::set<std::string> publisher_data_asked() const {
        std::set<std::string> tags;
        for (const auto& request : fake.http().requests())
            if (request.path == kClansListPath) tags.insert(request.param("search"));
        return tags;
    }

    // Runs the queued jobs, and the jobs those queue, until none is left.
    void run_jobs() {
        while (!queued.empty()) {
            auto jobs = std::move(queued);
            queued.clear();
            for (auto& job : jobs)
                job();
        }
    }
};

TEST_F(ClanCommands, WithoutAnyClanTheBuiltAnswerExplains) {
    EXPECT_EQ(get_clan_dashboard(state, "", ""),
              (json{{"kind", "clan_dashboard"}, {"loading", true}, {"region", "eu"}, {"tag", ""}}));
    EXPECT_EQ(get_clan_dashboard(state, "", "")["loading"], true);  // one job per key
    ASSERT_EQ(queued.size(), 1u);
    run_jobs();
    const json answer = get_clan_dashboard(state, "", "");
    EXPECT_EQ(answer["error"],
              "No clan detected \u2014 join a clan, sign in with Wargaming, or set clan_tag in "
              "config.json");
    EXPECT_EQ(answer["region"], "eu");
    EXPECT_TRUE(queued.empty());
}

// The setting names the clan: the service's dashboard, the publisher's clan data merged in once
// its own job has cached it, each cache with its own lifetime.
TEST_F(ClanCommands, TheClansDashboardAndItsPublisherDataWithTheirLifetimes) {
    write_config(R"({"clan_tag": "IRON"})");
    EXPECT_EQ(get_clan_dashboard(state, "", " EU ")["tag"], "IRON");
    run_jobs();  // the dashboard, then the clan statistics its build asked for
    EXPECT_EQ(fake.http().count("GET", kIronDashboardPath), 1u);
    EXPECT_EQ(fake.http().count("GET", kClansListPath), 1u);

    json answer = get_clan_dashboard(state, "", "eu");
    EXPECT_EQ(answer["name"], "Iron Tide");
    EXPECT_EQ(answer["activity"]["members_total"], testing::fake_world::kIronMembers);
    EXPECT_EQ(answer["membersReal"], true);
    EXPECT_TRUE(queued.empty());

    // The dashboard lives 60 s; the clan statistics six hours.
    clock.advance(59s);
    EXPECT_FALSE(get_clan_dashboard(state, "", "eu").contains("loading"));
    clock.advance(1s);
    EXPECT_EQ(get_clan_dashboard(state, "", "eu")["loading"], true);
    run_jobs();
    EXPECT_EQ(fake.http().count("GET", kIronDashboardPath), 1u) << "the provider's own cache";
    EXPECT_EQ(fake.http().count("GET", kClansListPath), 1u);
    EXPECT_EQ(get_clan_dashboard(state, "", "eu")["membersReal"], true);
    clock.advance(std::chrono::seconds(21'600));
    EXPECT_EQ(request_clan_stats(state, "iron", "EU"), std::nullopt);
    ASSERT_EQ(queued.size(), 1u);
    run_jobs();
    EXPECT_EQ(fake.http().count("GET", kClansListPath), 2u);
    EXPECT_EQ(request_clan_stats(state, " iron ", "eu").value_or(json())["members_count"],
              testing::fake_world::kIronMembers);
    EXPECT_EQ(request_clan_stats(state, " ", "eu"), std::nullopt);
    EXPECT_TRUE(queued.empty());
}

// The "clan_tag" setting and the sign-in's clan, alone and differing: the tag is resolved once
// (the setting first), and the cache key, the statistics asked for and the dashboard built all
// name that one clan.
TEST_F(ClanCommands, TheKeyTheStatisticsAndTheDashboardNameOneClan) {
    const std::string signed_in_tbell = R"("wg_access_token": "t", "wg_account_id": 671163302,
                                            "wg_region": "eu", "wg_clan_tag": "TBELL")";
    const struct {
        const char* what;
        std::string config;
        std::string clan;
    } cases[] = {
        {"the setting only", R"({"clan_tag": "IRON"})", "IRON"},
        {"the sign-in only", "{" + signed_in_tbell + "}", "TBELL"},
        {"both, differing", R"({"clan_tag": "IRON", )" + signed_in_tbell + "}", "IRON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        write_config(c.config);
        clear_cached_wg_session();
        EXPECT_EQ(get_clan_dashboard(state, "", "")["tag"], c.clan);
        run_jobs();
        const json answer = get_clan_dashboard(state, "", "");
        EXPECT_EQ(answer["tag"], c.clan);
        run_jobs();

        const auto cached = ttl_cache_get(state->result_cache, "clan_dashboard:" + c.clan + ":eu");
        ASSERT_TRUE(cached);
        EXPECT_EQ((*cached)["tag"], c.clan);
        for (const std::string other : {"IRON", "TBELL"}) {
            if (other == c.clan) continue;
            EXPECT_FALSE(ttl_cache_get(state->result_cache, "clan_dashboard:" + other + ":eu"));
        }
        EXPECT_EQ(dashboards_asked(), std::set<std::string>{c.clan});
        EXPECT_EQ(publisher_data_asked(), std::set<std::string>{c.clan});
        EXPECT_EQ(answer["membersReal"], true);  // the publisher data of the same clan
    }
}

// Signed in, with no clan stored and none set: the build asks the statistics provider for the
// account's clan before the statistics service's own clan look-up, and the tab's later refreshes
// merge that clan's publisher data.
TEST_F(ClanCommands, TheOwnClanIsLookedUpThroughTheProvider) {
    write_config(R"({"wg_access_token": "t", "wg_account_id": 671163302, "wg_region": "eu"})");
    EXPECT_EQ(get_clan_dashboard(state, "", "")["tag"], "");
    ASSERT_EQ(queued.size(), 1u);
    BackgroundJob build = std::move(queued.front());
    queued.clear();
    build();  // the dashboard job alone, before the sign-in refresh it queues

    std::vector<std::string> paths;
    for (const auto& request : fake.http().requests())
        paths.push_back(request.path);
    const auto asked = [&](const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    };
    EXPECT_TRUE(asked("/wg/player/eu/671163302")) << "the provider's look-up of the account";
    EXPECT_FALSE(asked("/wg/player/eu/671163302/clan")) << "the provider found the clan";
    EXPECT_EQ(dashboards_asked(), std::set<std::string>{"TBELL"});

    // The sign-in refresh it queued first is left out: it would store the clan, and the next
    // call would key the dashboard by it. The clan statistics' job runs.
    ASSERT_EQ(queued.size(), 2u);
    queued.back()();
    queued.clear();
    const json answer = get_clan_dashboard(state, "", "");
    EXPECT_FALSE(answer.contains("loading"));
    EXPECT_EQ(answer["tag"], "TBELL");
    EXPECT_EQ(answer["membersReal"], true);  // the looked-up clan's publisher data, merged
    EXPECT_EQ(publisher_data_asked(), std::set<std::string>{"TBELL"});
    EXPECT_TRUE(queued.empty());
}

// A service that fails the clan's dashboard: the sample of the clan is the dashboard, kept the
// dashboard's 60 s like any other; the provider keeps no failure, so the next build asks again.
TEST_F(ClanCommands, AFailedDashboardIsTheSampleForTheDashboardsLifetime) {
    fake.http().on("GET", kIronDashboardPath,
                   testing::CannedResponse{200, R"({"error":"Dashboard unavailable"})"});
    write_config(R"({"clan_tag": "IRON"})");
    get_clan_dashboard(state, "", "");
    run_jobs();
    const json answer = get_clan_dashboard(state, "", "");
    EXPECT_EQ(answer["tag"], "IRON");
    EXPECT_EQ(answer["mock"], true);
    EXPECT_EQ(answer["error"], "");
    EXPECT_EQ(answer["membersReal"], true);
    clock.advance(59s);
    EXPECT_FALSE(get_clan_dashboard(state, "", "").contains("loading"));
    EXPECT_EQ(fake.http().count("GET", kIronDashboardPath), 1u);
    clock.advance(1s);
    EXPECT_EQ(get_clan_dashboard(state, "", "")["loading"], true);
    run_jobs();
    EXPECT_EQ(fake.http().count("GET", kIronDashboardPath), 2u);
}

TEST_F(ClanCommands, DemoShowsTheSampleClanWithoutAnyRequest) {
    state->monitor->demo.store(true);
    for (int i = 0; i < 2; ++i) {
        const json answer = get_clan_dashboard(state, "", "");
        EXPECT_EQ(answer["tag"], std::string(kDemoClanTag));
        EXPECT_EQ(answer["mock"], true);
        EXPECT_FALSE(answer["divisions"].empty());
    }
    EXPECT_EQ(get_clan_dashboard(state, "KRKN", "na")["tag"], "KRKN");
    EXPECT_TRUE(queued.empty());
    EXPECT_TRUE(fake.http().requests().empty());
    EXPECT_FALSE(ttl_cache_get(state->result_cache, "clan_dashboard::eu"));
}

// A signed-in player's overview comes from the sign-in while the dashboard has none; one more
// build is asked for it per cached dashboard.
TEST_F(ClanCommands, TheSignedInPlayersOverview) {
    write_config(R"({"clan_tag": "IRON", "wg_account_id": 600000001, "wg_nickname": " Skipper ",
                     "wg_region": "eu"})");
    ttl_cache_insert(state->result_cache, "clan_dashboard:IRON:eu",
                     json{{"tag", "IRON"}, {"region", "eu"}});
    const json answer = get_clan_dashboard(state, "", "");
    EXPECT_EQ(answer["playerOverview"]["account_id"], 600000001);
    EXPECT_EQ(answer["playerOverview"]["nickname"], "Skipper");
    EXPECT_FALSE(answer.contains("playerOverviewFetchAttempted"));
    // The clan statistics were asked for; no dashboard job.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_TRUE(state->jobs_in_flight.keys.empty());
}

TEST_F(ClanCommands, RefusedHandOversAndFailedJobs) {
    refusal = "the pool is shut down";
    write_config(R"({"clan_tag": "IRON"})");
    // The dashboard job is refused: its own failure answer (the sample of the clan) is cached.
    get_clan_dashboard(state, "", "na");
    json answer = get_clan_dashboard(state, "", "na");
    EXPECT_EQ(answer["tag"], "IRON");
    EXPECT_EQ(answer["region"], "na");
    EXPECT_EQ(answer["error"], "submit failed: the pool is shut down");
    EXPECT_EQ(answer["mock"], true);
    // The clan statistics job is refused once: its key stays, nothing is offered again.
    EXPECT_EQ(request_clan_stats(state, "IRON", "na"), std::nullopt);
    EXPECT_EQ(state->clan_stats_in_flight.keys, std::set<std::string>{"IRON:na"});
    refusal.clear();
    EXPECT_EQ(request_clan_stats(state, "IRON", "na"), std::nullopt);
    EXPECT_TRUE(queued.empty());

    // A job that fails: the sample of the key's clan with the bare failure text; a key without
    // a tag fails plainly; a key without a region piece means "eu".
    const json failed = job_failure_answer("clan_dashboard:ABC:na", "boom");
    EXPECT_EQ(failed["tag"], "ABC");
    EXPECT_EQ(failed["region"], "na");
    EXPECT_EQ(failed["error"], "boom");
    EXPECT_EQ(job_failure_answer("clan_dashboard::eu", "boom"),
              (json{{"error", "Could not load clan_dashboard::eu: boom"}, {"loading", false}}));
    EXPECT_EQ(job_failure_answer("clan_dashboard:ABC", "boom")["region"], "eu");
}

}  // namespace
}  // namespace tidebell
