/*
 * Resolves a dashboard request from its region and tag to its keys, then checks the JSON that a
 * build or a failure gives back. The choice of region and tag, the keys and the failure answers
 * are plain functions, tested without a fixture. The builder tests run on a fixture with a fake
 * HTTP service and lend a counting provider to the builder's inputs. Its recorded calls, with the
 * service's request log, show which sources were asked as well as what was answered.
 */
#include "clan/clan_dashboard_ops.hpp"

#include <gtest/gtest.h>

#include "net/circuit_breaker.hpp"
#include "stats/brinedex_provider.hpp"
#include "stats/clan_dashboard.hpp"
#include "support/fake_stats_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;
using testing::FakeStatsTest;
namespace world = testing::fake_world;

PlayerRow roster_row(std::int64_t account_id, bool bot = false, std::string tag = "") {
    PlayerRow row;
    row.name = "p" + std::to_string(account_id);
    row.account_id = account_id;
    row.is_bot = bot;
    row.clan_tag = std::move(tag);
    return row;
}

// A provider that records what it was asked and answers no dashboard unless given one.
struct CountingProvider : StatsProvider {
    std::vector<std::string> dashboards;
    int player_stats_calls = 0;
    std::optional<ClanStats> dashboard;

    std::optional<ClanStats> clan_dashboard(const std::string& tag,
                                            const std::string& region) override {
        // Recorded before the answer is given, so a request that gets no dashboard is still seen.
        dashboards.push_back(tag + ":" + region);
        return dashboard;
    }
    PlayerStatsMap player_stats(const std::vector<PlayerQuery>& queries) override {
        ++player_stats_calls;
        PlayerStats stats;
        stats.battles = 1234;
        stats.account_wr = 52.5;
        // The statistics are filed under the account that was asked for. at(0) throws on an empty
        // query list, so asking without an account fails the test.
        return {{queries.at(0).account_id, stats}};
    }
};

TEST(ClanRequestRegion, ArgumentThenRosterThenSignIn) {
    EXPECT_EQ(clan_request_region(" NA ", {}, {}, ""), "na");
    // The bot is passed over and the first list's other row, 1200000000, gives na. The second list
    // and the asia sign-in are not reached.
    EXPECT_EQ(clan_request_region("", {roster_row(700000000, true), roster_row(1200000000)},
                                  {roster_row(600000000)}, "asia"),
              "na");
    // An id of -5 must not decide the region. The result is eu, which is also what remains when
    // nothing names a region.
    EXPECT_EQ(clan_request_region("", {roster_row(-5)}, {roster_row(600000000)}, ""), "eu");
    // A roster holding only a bot counts as empty, so the sign-in's region decides, after
    // trimming.
    EXPECT_EQ(clan_request_region("", {roster_row(1200000000, true)}, {}, " asia "), "asia");
    EXPECT_EQ(clan_request_region("", {roster_row(1200000000, true)}, {}, ""), "eu");
}

TEST(ClanDashboardKeys, TagsAndKeys) {
    // The typed tag beats the setting; it is trimmed but keeps its case. The dashboard key keeps
    // that case too, while the statistics key upper-cases, so abc and ABC share statistics but
    // have separate dashboard keys.
    const std::string tag = command_clan_tag(" abc ", {}, {}, std::nullopt, "SET", {});
    EXPECT_EQ(tag, "abc");
    EXPECT_EQ(clan_dashboard_key(tag, "na"), "clan_dashboard:abc:na");
    EXPECT_EQ(clan_stats_key(" abc ", "na"), "ABC:na");
    // An empty tag still makes a well-formed key with nothing between the colons. The job failure
    // below reads that form as having no clan.
    EXPECT_EQ(clan_dashboard_key("", "eu"), "clan_dashboard::eu");

    // The command ranks the setting before the sign-in's clan.
    ClanSignIn sign_in{"eu", "BBB", "Skipper", 600000001};
    EXPECT_EQ(command_clan_tag("", {}, {}, std::nullopt, "AAA", sign_in), "AAA");
    EXPECT_EQ(command_clan_tag("", {}, {}, std::nullopt, " ", sign_in), "BBB");
    EXPECT_EQ(command_clan_tag("", {roster_row(5, false, "ROW")}, {}, std::nullopt, "", {}), "ROW");
    EXPECT_EQ(command_clan_tag("", {}, {}, std::nullopt, "", {}), "");
}

TEST(PlayerOverviewHelpers, OverviewPresenceAndTheSessionOverview) {
    // When playerOverview is present it hides player_overview, even if its own id is unusable: 0
    // in the first gives false although the second holds 5. The id must be a positive integer, so
    // 5.0 and -5 are refused.
    struct Case {
        const char* dashboard;
        bool has;
    } cases[] = {
        {R"({"playerOverview":{"account_id":5}})", true},
        {R"({"player_overview":{"account_id":5}})", true},
        {R"({"playerOverview":{"account_id":0},"player_overview":{"account_id":5}})", false},
        {R"({"playerOverview":{"account_id":5.0}})", false},
        {R"({"playerOverview":{"account_id":-5}})", false},
        {R"({"playerOverview":"x"})", false},
        {R"([1])", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_player_overview(json::parse(c.dashboard)), c.has) << c.dashboard;

    // The region argument na wins over the sign-in's eu, and the nickname is trimmed. A sign-in
    // carries no statistics, so the win rate is null and not 0.
    const ClanSignIn sign_in{"eu", "", " Skipper ", 600000001};
    const json added = add_session_player_overview(json::object(), sign_in, "na");
    EXPECT_EQ(added["playerOverview"]["nickname"], "Skipper");
    EXPECT_EQ(added["playerOverview"]["region"], "na");
    EXPECT_TRUE(added["playerOverview"]["win_rate"].is_null());
    const json kept = json::parse(R"({"playerOverview":{"account_id":9}})");
    // An overview already there is left as it is, and a sign-in without an account adds nothing.
    EXPECT_EQ(add_session_player_overview(kept, sign_in, "na"), kept);
    EXPECT_EQ(add_session_player_overview(json::object(), {}, "na"), json::object());
}

TEST(ClanDashboardFailures, JobAndCommandAnswers) {
    // The answer's tag and region are read back from the job key, as its second and third parts.
    const auto with_tag = clan_dashboard_job_failure("clan_dashboard:ABC:na", "boom", {});
    ASSERT_TRUE(with_tag);
    EXPECT_EQ((*with_tag)["tag"], "ABC");
    EXPECT_EQ((*with_tag)["region"], "na");
    EXPECT_EQ((*with_tag)["mock"], true);
    EXPECT_EQ((*with_tag)["error"], "boom");
    // An empty tag part gives no value at all, so a caller must test the optional first. A missing
    // region part falls back to eu, and a sign-in with an account adds a player overview.
    EXPECT_FALSE(clan_dashboard_job_failure("clan_dashboard::eu", "boom", {}));
    EXPECT_EQ((*clan_dashboard_job_failure("clan_dashboard:ABC", "x", {}))["region"], "eu");
    EXPECT_EQ((*clan_dashboard_job_failure("clan_dashboard:ABC:", "x",
                                           {{}, {}, "N", 7}))["playerOverview"]["account_id"],
              7);

    // A blank first argument gives way to the second, trimmed. With neither, the answer carries
    // the no-clan text and is not marked as a mock, unlike a job failure.
    EXPECT_EQ(clan_dashboard_command_failure("", " SET ", " NA ")["tag"], "SET");
    const json none = clan_dashboard_command_failure(" ", "", "");
    EXPECT_EQ(none["error"], std::string(kNoClanText));
    EXPECT_EQ(none["region"], "eu");
    EXPECT_EQ(none["mock"], false);
}

struct ClanDashboardBuilder : FakeStatsTest {
    ClanDashboardBuilder() {
        settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
        // The breaker lives outside the fixture, so a success is recorded to keep failures counted
        // in an earlier test from affecting this one.
        brinedex_breaker().record_success();
    }
    CountingProvider counting;
    ClanDashboardInputs inputs() {
        ClanDashboardInputs in;
        // The inputs borrow a pointer to the fixture's provider and must not outlive the fixture.
        lend_provider_to_dashboard(in, &counting);
        in.service_clan = [](std::int64_t, const std::string&) { return std::string(); };
        return in;
    }
};

TEST_F(ClanDashboardBuilder, DemoModeSendsNothing) {
    const json demo = demo_clan_dashboard("", "eu");
    EXPECT_EQ(demo["tag"], std::string(kDemoClanTag));
    EXPECT_EQ(demo["mock"], true);
    EXPECT_EQ(demo["divisions"].size(), 2u);
    EXPECT_EQ(demo["divisions"][0]["name"], "Alpha");
    EXPECT_EQ(demo["divisionsReal"], false);
    EXPECT_EQ(demo_clan_dashboard("IRON", "eu")["tag"], "IRON");
    // Checked last, so it covers both demo calls above.
    EXPECT_EQ(fake.http().requests().size(), 0u);
}

TEST_F(ClanDashboardBuilder, NoClanTexts) {
    const json none = build_clan_dashboard("", "", inputs());
    EXPECT_EQ(none["error"], std::string(kNoClanText));
    EXPECT_EQ(none["region"], "eu");

    ClanDashboardInputs signed_in = inputs();
    // The sign-in has an account but no nickname and no clan, so the error names the player by #
    // and the id.
    signed_in.sign_in = {"na", "", "", 1012345678};
    const json player = build_clan_dashboard("", "", signed_in);
    EXPECT_EQ(player["error"],
              "Signed in as #1012345678 \u2014 join a clan to unlock clan analytics");
    EXPECT_EQ(player["mode"], "player");
    EXPECT_EQ(player["playerOverview"]["battles"], 1234);
    EXPECT_EQ(counting.player_stats_calls, 1);

    // During a battle the player's own statistics are not asked for.
    signed_in.battle_active = true;
    EXPECT_TRUE(build_clan_dashboard("", "", signed_in)["playerOverview"]["win_rate"].is_null());
    EXPECT_EQ(counting.player_stats_calls, 1);
    // With no tag to ask for, none of the three builds reached the dashboard call.
    EXPECT_TRUE(counting.dashboards.empty());
}

TEST_F(ClanDashboardBuilder, LiveMembersFromTheClanStatistics) {
    // The clan-statistics job's value from the fake publisher, then the builder with the real
    // provider against the fake service.
    const json facts = fetch_clan_stats_value("IRON", "eu");
    EXPECT_EQ(facts["members_count"], world::kIronMembers);
    EXPECT_EQ(fetch_clan_stats_value(" ", "eu"), json::object());

    BrinedexProvider provider(fake.base_url(), "key", 8, 600, 24, "eu");
    provider.set_clans_sites({fake.clans_site_url(), fake.clans_site_url(), fake.clans_site_url()});
    ClanDashboardInputs in = inputs();
    lend_provider_to_dashboard(in, &provider);
    // The lookup must receive a trimmed tag and a filled-in region, although the builder is given
    // blanks around IRON and an empty region.
    in.clan_stats = [&](const std::string& tag, const std::string& region) {
        EXPECT_EQ(tag, "IRON");
        EXPECT_EQ(region, "eu");
        return std::optional<json>(facts);
    };
    const json built = build_clan_dashboard(" IRON ", "", in);
    EXPECT_EQ(built["name"], "Iron Tide");
    EXPECT_EQ(built["activity"]["members_total"], 47);
    EXPECT_EQ(built["membersReal"], true);
    // rfind from position 0 is a prefix test, so the text after the member count is left open.
    EXPECT_EQ(built["dataNote"].get<std::string>().rfind(
                  "Live from Wargaming: 47 members (clan cap 50).", 0),
              0u);
    EXPECT_EQ(built["divisions"][1]["name"], "Bravo");
}

}  // namespace
}  // namespace tidebell
