#include "ui/status/clan_dashboard.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "clan/clan_dashboard_ops.hpp"
#include "clan/clan_records.hpp"
#include "clan/sample_clan.hpp"
#include "commands/clan_commands.hpp"
#include "monitor/battle_reader.hpp"
#include "net/circuit_breaker.hpp"
#include "publisher/wg_auth.hpp"
#include "stats/brinedex_provider.hpp"
#include "support/fake_stats_fixture.hpp"
#include "support/manual_clock.hpp"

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
    stats.activity = {31, 40, 120, 480, 77.5};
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
    EXPECT_EQ(decoded.value->error, decoded.value->stats->error);
    EXPECT_EQ(clan_dashboard_json(*decoded.value->stats), answer);
}

TEST(ClanDashboardDecode, TheWritersOwnFormsRoundTrip) {
    expect_round_trip(clan_dashboard_json(every_field_dashboard()));
    expect_round_trip(clan_dashboard_json(clan_ratings_view("REEFS", "eu")));
    expect_round_trip(clan_dashboard_json(ClanStats{}));
    expect_round_trip(demo_clan_dashboard("", "eu"));
}

TEST(ClanDashboardDecode, LoadingAndBareFailures) {
    const auto loading =
        decode_clan_dashboard(json{{"loading", true}, {"kind", "clan_dashboard"}, {"tag", ""}});
    ASSERT_TRUE(loading.ok());
    EXPECT_TRUE(loading.value->loading);
    EXPECT_FALSE(loading.value->stats);

    const auto failed =
        decode_clan_dashboard(json{{"loading", false}, {"error", "Could not load"}});
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed.value->error, "Could not load");
    EXPECT_FALSE(failed.value->stats);
}

// A renamed or retyped key is an error that names where it was found.
TEST(ClanDashboardDecode, ShapesTheWriterNeverSendsAreErrors) {
    const json good = clan_dashboard_json(every_field_dashboard());
    const auto error_of = [](const json& answer) { return decode_clan_dashboard(answer).error; };

    json renamed = good;
    renamed["divisions"][0].erase("win_rate");
    renamed["divisions"][0]["winRate"] = 55.0;
    EXPECT_EQ(error_of(renamed), "divisions: [0]: win_rate: missing field");

    json digits = good;
    digits["activity"]["members_total"] = "40";
    EXPECT_EQ(error_of(digits),
              "activity: members_total: invalid type: string \"40\", expected an integer");

    json fraction = good;
    fraction["recruitment"]["top_candidates"][0]["battles"] = 12.5;
    EXPECT_EQ(error_of(fraction),
              "recruitment: top_candidates: [0]: battles: invalid type: "
              "floating point `12.5`, expected an integer");

    EXPECT_EQ(error_of(json::array()), "invalid type: sequence, expected a map");
    EXPECT_EQ(error_of(json(nullptr)), "invalid type: null, expected a map");
}

// The real command against the fake statistics and publisher services: the clan the setting
// names, its dashboard merged with the publisher's clan data.
struct ClanDashboardProducer : tidebell::testing::FakeStatsTest {
    tidebell::testing::ManualClock clock;
    std::vector<BackgroundJob> queued;
    std::shared_ptr<BrinedexProvider> provider =
        std::make_shared<BrinedexProvider>(fake.base_url(), "key", 8, 600, 24, "eu");
    std::shared_ptr<ApiState> state = api_state_new(
        new_battle_reader({}, provider),
        [this](BackgroundJob job) {
            queued.push_back(std::move(job));
            return std::string();
        },
        clock.as_function());

    ClanDashboardProducer() {
        settings.env().set("BRINEDEX_API_URL", fake.base_url());
        settings.env().set("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url());
        provider->set_clans_sites(
            {fake.clans_site_url(), fake.clans_site_url(), fake.clans_site_url()});
        brinedex_breaker().record_success();
        clear_cached_wg_session();
    }
    ~ClanDashboardProducer() override {
        brinedex_breaker().record_success();
        clear_cached_wg_session();
    }
    void run_jobs() {
        while (!queued.empty()) {
            auto jobs = std::move(queued);
            queued.clear();
            for (auto& job : jobs)
                job();
        }
    }
};

TEST_F(ClanDashboardProducer, TheCommandsAnswersDecode) {
    write_config(R"({"clan_tag": "IRON"})");
    const auto loading = decode_clan_dashboard(get_clan_dashboard(state, "", "eu"));
    ASSERT_TRUE(loading.ok()) << loading.error;
    EXPECT_TRUE(loading.value->loading);
    run_jobs();

    const json answer = get_clan_dashboard(state, "", "eu");
    expect_round_trip(answer);
    const auto decoded = decode_clan_dashboard(answer);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value->stats->name, "Iron Tide");
    EXPECT_TRUE(decoded.value->stats->members_real);

    state->monitor->demo.store(true);
    expect_round_trip(get_clan_dashboard(state, "", ""));
}

}  // namespace
}  // namespace tidebell::ui
