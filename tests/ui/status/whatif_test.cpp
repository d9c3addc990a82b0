/*
 * Feeds `decode_whatif` with results written by `simulation_result_json`, with small loading and
 * failure answers, and with the answer of `simulate_stats` in demo mode. The main check is a round
 * trip: the decoded result is written again and must equal the input, so a field that the decoder
 * loses or alters shows up as a difference. Wrong shapes are made by changing one field of a valid
 * answer, so that the error can be traced to that field.
 */
#include "ui/status/whatif.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "commands/whatif_commands.hpp"
#include "monitor/battle_reader.hpp"
#include "support/fake_services_settings.hpp"
#include "support/fake_stats_fixture.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;

// Read back and written again by `simulation_result_json`: the same JSON.
void expect_simulation_round_trip(const json& answer) {
    const auto decoded = decode_whatif(answer);
    // A failed `ASSERT` leaves just this helper and not the calling test, which is why the demo
    // test decodes and asserts again before it reads the result.
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_TRUE(decoded.value->result.has_value());
    EXPECT_EQ(simulation_result_json(*decoded.value->result), answer);
    // The error text is kept on the outer answer too, since a failure without a result has no
    // other place for it.
    EXPECT_EQ(decoded.value->error, decoded.value->result->error);
}

TEST(WhatifDecode, TheWritersFormRoundTrips) {
    SimulationResult result;
    result.current = {0.31, 0.5, 0.14, 84603.0, 58.4, 2157.0, 2217.0, 8200};
    // Empty optionals stand between numbers here, so that a missing value has to come back as
    // missing and not as zero.
    result.projected = {0.35, std::nullopt, 0.16, 90000.5, 59.1, 2250.0, std::nullopt, 8200};
    result.deltas = {5397.5, 0.7, std::nullopt, 33.0};
    result.player_name = "YourCallsign";
    result.region = "na";
    result.error = "partial";
    result.insight = "More hits";
    result.current_source = "brinedex";
    result.hit_rate_source = "replays";
    result.account_id = 5'000'000;
    result.mock = true;
    result.baseline_real = true;
    expect_simulation_round_trip(simulation_result_json(result));
    expect_simulation_round_trip(simulation_result_json(SimulationResult{}));
}

TEST(WhatifDecode, LoadingFailuresAndWrongShapes) {
    const auto loading = decode_whatif(json{{"loading", true}, {"kind", "simulation"}});
    ASSERT_TRUE(loading.ok());
    EXPECT_TRUE(loading.value->loading);

    const auto failed = decode_whatif(json{{"error", "simulation unavailable"}});
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed.value->error, "simulation unavailable");
    EXPECT_FALSE(failed.value->result);

    // The error names the key that is gone, not the unknown `hitRate` that took its place.
    json renamed = simulation_result_json(SimulationResult{});
    renamed["current"]["hitRate"] = 0.3;
    renamed["current"].erase("hit_rate");
    EXPECT_EQ(decode_whatif(renamed).error, "current: hit_rate: missing field");
    json retyped = simulation_result_json(SimulationResult{});
    retyped["baselineReal"] = "false";
    EXPECT_EQ(decode_whatif(retyped).error,
              "baselineReal: invalid type: string \"false\", expected a boolean");
}

// The real command in demo mode: the local simulation of the demo player.
struct WhatifProducer : tidebell::testing::FakeStatsTest {
    // There is no stats provider and the job runner drops its job, so the answer has to come from
    // the call itself.
    std::shared_ptr<ApiState> state =
        api_state_new(new_battle_reader({}, nullptr), [](BackgroundJob) { return std::string(); });
    tidebell::testing::FakeServicesSettings services{settings, fake};
};

TEST_F(WhatifProducer, TheDemoSimulationDecodes) {
    state->monitor->demo.store(true);
    const json answer = simulate_stats(state, json::object());
    expect_simulation_round_trip(answer);
    const auto decoded = decode_whatif(answer);
    ASSERT_TRUE(decoded.ok());
    EXPECT_TRUE(decoded.value->result->current.hit_rate.has_value());
}

}  // namespace
}  // namespace tidebell::ui
