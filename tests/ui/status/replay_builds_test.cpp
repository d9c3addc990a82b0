// The builds answers of the real command through their decoder: the loading answer, the demo
// answer with the service's entries kept whole; the envelope shapes that are errors.
#include "ui/status/replay_builds.hpp"

#include <gtest/gtest.h>

#include "commands/replay_lookups.hpp"
#include "ui/status/replay_command_fixture.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::kNewerReplay;

using ReplayBuildsDecoding = testing::ReplayCommandTest;

TEST_F(ReplayBuildsDecoding, TheBuildsAnswersDecodeWithTheServicesEntriesKept) {
    const JsonRead<ReplayBuilds> loading =
        decode_replay_builds(request_replay_builds(api, kNewerReplay));
    ASSERT_TRUE(loading.ok()) << loading.error;
    EXPECT_TRUE(loading.value->loading);
    EXPECT_FALSE(loading.value->ready);

    reader->demo = true;
    const json demo = request_replay_builds(api, kNewerReplay);
    const JsonRead<ReplayBuilds> read = decode_replay_builds(demo);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_TRUE(read.value->ready);
    ASSERT_EQ(read.value->builds.size(), demo["builds"].size());
    const json* own = read.value->build_of("YourCallsign");
    ASSERT_TRUE(own);
    EXPECT_EQ(*own, demo["builds"][0]);
    EXPECT_EQ(read.value->build_of("yourcallsign"), nullptr);
}

TEST(ReplayBuildsErrors, TheEnvelopeIsStrict) {
    EXPECT_FALSE(decode_replay_builds(json()).value->ready);
    EXPECT_EQ(decode_replay_builds(json::array()).error, "invalid type: sequence, expected a map");
    EXPECT_EQ(decode_replay_builds(json{{"ready", "yes"}}).error,
              "ready: invalid type: string \"yes\", expected a boolean");
    EXPECT_EQ(decode_replay_builds(json{{"builds", {{"a", 1}}}}).error,
              "builds: invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace tidebell::ui
