// The community builds answers of the real command through their decoder: loading, the
// statistics service's answer (the fake service's builds) and the demo sample, each compared
// with the JSON the command wrote; then the envelope shapes that are errors and the service
// entries the window leaves out.
#include "ui/status/ship_builds.hpp"

#include <gtest/gtest.h>

#include "commands/matchmaking_commands.hpp"
#include "support/queued_commands_fixture.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;

// Each decoded build against the producer's object, key by key.
void expect_builds_as_written(const ShipBuilds& decoded, const json& answer) {
    // With equal counts, finding each written ship below also proves that the decoder added none
    // of its own.
    ASSERT_EQ(decoded.builds.size(), answer["builds"].size());
    for (const auto& [ship, written] : answer["builds"].items()) {
        SCOPED_TRACE(ship);
        // JSON object keys are text, while builds are looked up by number, so the key is converted
        // first.
        const CommunityBuild* build = decoded.build_of(std::stoll(ship));
        ASSERT_NE(build, nullptr);
        EXPECT_EQ(build->total, written["total"].get<std::uint64_t>());
        for (const auto& [key, entries] :
             {std::pair{"skills", &build->skills}, std::pair{"upgrades", &build->upgrades}}) {
            // A build may leave out either list; that is treated as empty, and the decoded list
            // must then be empty too.
            const json list = written.value(key, json::array());
            ASSERT_EQ(entries->size(), list.size()) << key;
            for (std::size_t i = 0; i < list.size(); ++i) {
                EXPECT_EQ((*entries)[i].name, list[i]["name"]) << key << i;
                EXPECT_EQ((*entries)[i].pct, list[i]["pct"].get<double>()) << key << i;
            }
        }
    }
}

using ShipBuildsDecoding = tidebell::testing::QueuedCommandsTest;

TEST_F(ShipBuildsDecoding, TheCommandsAnswersDecodeAsWritten) {
    // The first request only queues the work and answers loading. The request after run_queued has
    // to repeat the same arguments to collect the result.
    const auto loading = decode_ship_builds(request_ship_builds(state, "live|a", {10, 20}, "eu"));
    ASSERT_TRUE(loading.ok()) << loading.error;
    EXPECT_TRUE(loading.value->loading);
    EXPECT_FALSE(loading.value->ready);

    run_queued();
    // The raw JSON is kept so the decoded builds can be compared with exactly what the command
    // wrote.
    const json served = request_ship_builds(state, "live|a", {10, 20}, "eu");
    const auto service = decode_ship_builds(served);
    ASSERT_TRUE(service.ok()) << service.error;
    EXPECT_TRUE(service.value->ready);
    EXPECT_FALSE(service.value->loading);
    expect_builds_as_written(*service.value, served);
    // Ship 30 was not in the request, and a lookup for an unknown ship gives null, so callers must
    // check before using the pointer.
    EXPECT_EQ(service.value->build_of(30), nullptr);

    // With no ships in the request the answer is valid but not ready.
    const auto none = decode_ship_builds(request_ship_builds(state, "live|b", {}, "eu"));
    ASSERT_TRUE(none.ok()) << none.error;
    EXPECT_FALSE(none.value->ready);

    // The demo flag makes the command answer from its sample at once, so this request is ready
    // without another run_queued.
    state->monitor->demo.store(true);
    const json sample = request_ship_builds(state, "x", {10, 20}, "eu");
    const auto demo = decode_ship_builds(sample);
    ASSERT_TRUE(demo.ok()) << demo.error;
    EXPECT_TRUE(demo.value->ready);
    expect_builds_as_written(*demo.value, sample);
}

// A wrong type in the envelope fails the whole decode, while a bad value inside a single build is
// replaced by 0 or left out, so one odd entry does not cost the other ships their builds.
TEST(ShipBuildsErrors, TheEnvelopeIsStrictAndTheServiceEntriesLenient) {
    EXPECT_FALSE(decode_ship_builds(json()).value->ready);
    EXPECT_EQ(decode_ship_builds(json::array()).error, "invalid type: sequence, expected a map");
    EXPECT_EQ(decode_ship_builds(json{{"loading", 1}}).error,
              "loading: invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(decode_ship_builds(json{{"builds", json::array()}}).error,
              "builds: invalid type: sequence, expected a map");
    EXPECT_EQ(decode_ship_builds(json{{"error", 3}}).error,
              "error: invalid type: integer `3`, expected a string");
    // The service may send an error member that is no error.
    for (const json& no_error : {json(nullptr), json(false)})
        EXPECT_TRUE(decode_ship_builds(json{{"ready", true}, {"error", no_error}}).ok());
    // Text in error is a valid answer: the decode succeeds and the message is passed on in the
    // value.
    const auto failed = decode_ship_builds(json{{"loading", false}, {"error", "Could not load"}});
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed.value->error, "Could not load");

    // Ships 1 to 4 each have an unusable total: a floating-point number, a negative one, text, and
    // an entry that is no object. Ship 5 holds the largest unsigned 64-bit value, and ship 6 mixes
    // good and bad skills.
    const json builds = {{"1", {{"total", 12.0}}},
                         {"2", {{"total", -3}}},
                         {"3", {{"total", "12"}}},
                         {"4", "not a build"},
                         {"5", {{"total", 18446744073709551615ull}}},
                         {"6",
                          {{"total", 7},
                           {"skills",
                            {{{"name", "A"}, {"pct", 40}},
                             {{"name", "  "}, {"pct", 99}},
                             {{"name", 7}, {"pct", 99}},
                             json(3),
                             {{"name", "D"}, {"pct", "80"}}}},
                           {"upgrades", "x"}}}};
    const auto read = decode_ship_builds(json{{"ready", true}, {"builds", builds}});
    ASSERT_TRUE(read.ok()) << read.error;
    // Such ships stay in the map with a total of 0, so build_of still returns an entry for them
    // and not null.
    for (std::int64_t ship : {1, 2, 3, 4})
        EXPECT_EQ(read.value->build_of(ship)->total, 0u) << ship;
    // The value would not fit a signed 64-bit integer or survive a trip through double, so it
    // shows that the total is read as unsigned throughout.
    EXPECT_EQ(read.value->build_of(5)->total, 18446744073709551615ull);
    const CommunityBuild& six = *read.value->build_of(6);
    EXPECT_EQ(six.total, 7u);
    // Blank and non-text names are left out; a share that is not a number counts 0.
    EXPECT_EQ(six.skills, (std::vector<BuildEntry>{{"A", 40.0}, {"D", 0.0}}));
    // Text in place of the list gives no entries, and the rest of the build is kept.
    EXPECT_TRUE(six.upgrades.empty());
}

}  // namespace
}  // namespace tidebell::ui
