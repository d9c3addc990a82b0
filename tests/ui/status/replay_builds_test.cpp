// The builds answers of the real command through their decoder: the loading answer and the
// demo answer compared with what the command wrote; what the window keeps of the service's
// entries; the envelope shapes that are errors.
#include "ui/status/replay_builds.hpp"

#include <gtest/gtest.h>

#include "commands/replay_lookups.hpp"
#include "ui/status/replay_command_fixture.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::kNewerReplay;

using ReplayBuildsDecoding = testing::ReplayCommandTest;

// One list of a written build against its decoded items.
void expect_items_as_written(const std::vector<BuildItem>& items, const json& list) {
    // The sizes must match before the loop, which indexes items by positions of the written list.
    ASSERT_EQ(items.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(items[i].name, list[i]["name"]) << i;
        EXPECT_EQ(items[i].icon, list[i]["icon"].get<std::string>()) << i;
        EXPECT_FALSE(items[i].index) << i;
    }
}

TEST_F(ReplayBuildsDecoding, TheBuildsAnswersDecodeAsWritten) {
    // No job has been run yet, so the command can only answer loading.
    const JsonRead<ReplayBuilds> loading =
        decode_replay_builds(request_replay_builds(api, kNewerReplay));
    ASSERT_TRUE(loading.ok()) << loading.error;
    EXPECT_TRUE(loading.value->loading);
    EXPECT_FALSE(loading.value->ready);

    // Switches the reader behind the same api, so the repeated request gets ready demo builds
    // without the queued job being run.
    reader->demo = true;
    const json demo = request_replay_builds(api, kNewerReplay);
    const JsonRead<ReplayBuilds> read = decode_replay_builds(demo);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_TRUE(read.value->ready);
    ASSERT_EQ(read.value->builds.size(), demo["builds"].size());
    for (std::size_t i = 0; i < demo["builds"].size(); ++i) {
        SCOPED_TRACE(i);
        const json& written = demo["builds"][i];
        const RecordedBuild& build = read.value->builds[i];
        EXPECT_EQ(build.name, written["name"]);
        EXPECT_EQ(build.species, written["species"]);
        ASSERT_EQ(build.skills.size(), written["skills"].size());
        for (std::size_t k = 0; k < build.skills.size(); ++k) {
            EXPECT_EQ(build.skills[k].first, written["skills"][k]["id"].get<std::uint32_t>());
            EXPECT_EQ(build.skills[k].second, written["skills"][k]["order"].get<std::uint64_t>());
        }
        expect_items_as_written(build.upgrades, written["upgrades"]);
        expect_items_as_written(build.consumables, written["consumables"]);
        expect_items_as_written(build.signals, written["signals"]);
        EXPECT_TRUE(build.has_lists);
    }
    // build_of returns a pointer into builds, not a copy, so it is valid only as long as the
    // decoded record lives. Names match by exact case, and an unknown name gives null.
    EXPECT_EQ(read.value->build_of("YourCallsign"), &read.value->builds[0]);
    EXPECT_EQ(read.value->build_of("yourcallsign"), nullptr);
}

TEST(ReplayBuildsEntries, WhatTheWindowKeepsOfTheServicesBuilds) {
    // A number where text belongs, as in species, reads as an empty string and does not spoil the
    // rest of the build.
    const json kraken = {{"name", "Kraken"},
                         {"species", 4},
                         {"skills",
                          {{{"id", 3}},  // no order: the badge is its position, 1
                           json("x"),
                           {{"id", 8}, {"order", 5}},
                           {{"id", 999}},
                           {{"id", -4}},
                           {{"id", 4294967299ull}, {"order", 1.0}},
                           {{"id", 2.0}}}},
                         {"consumables",
                          {{{"icon", "PCY001"}, {"name", "Damage Control"}},
                           {{"icon", ""}, {"index", "PCY002"}},
                           {{"index", ""}, {"name", 7}},
                           json(5)}}};
    const json answer = {{"builds",
                          {kraken,
                           json(1),
                           {{"name", "Empty"}, {"skills", json::array()}},
                           {{"name", "Modules"}, {"modules", {"hull_b"}}},
                           {{"name", "Odd"}, {"skills", {{"id", 3}}}, {"signals", "x"}}}}};
    const JsonRead<ReplayBuilds> read = decode_replay_builds(answer);
    ASSERT_TRUE(read.ok()) << read.error;
    // The bare 1 keeps its place as an empty build, so positions still match the service's list.
    ASSERT_EQ(read.value->builds.size(), 5u);
    const RecordedBuild& first = read.value->builds[0];
    EXPECT_EQ(first.species, "");
    // Positions count dropped entries too: id 999 is fourth in the list and gets 4. The text, the
    // negative id and the float id 2.0 are dropped. 4294967299 is 2 to the 32nd plus 3 and wraps
    // to 3, and since its order 1.0 is no integer it takes its position, 6.
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> chosen = {
        {3, 1}, {8, 5}, {999, 4}, {3, 6}};
    EXPECT_EQ(first.skills, chosen);
    // An absent icon stays nullopt while an empty one stays an empty string, and the name 7 reads
    // as empty. The entry that is not an object is dropped, unlike a build, which keeps its place.
    const std::vector<BuildItem> consumables = {
        {"Damage Control", "PCY001", std::nullopt}, {"", "", "PCY002"}, {"", std::nullopt, ""}};
    EXPECT_EQ(first.consumables, consumables);
    EXPECT_TRUE(first.has_lists);
    EXPECT_EQ(read.value->builds[1], RecordedBuild{});
    // An empty list does not count as having lists, yet a filled modules list alone does.
    EXPECT_FALSE(read.value->build_of("Empty")->has_lists);
    EXPECT_TRUE(read.value->build_of("Modules")->has_lists);
    const RecordedBuild& odd = *read.value->build_of("Odd");
    // The braces above make skills an object with the key id, not a list, so it gives no skills
    // and leaves has_lists false.
    EXPECT_TRUE(odd.skills.empty());
    EXPECT_TRUE(odd.signals.empty());
    EXPECT_FALSE(odd.has_lists);
}

TEST(ReplayBuildsErrors, TheEnvelopeIsStrict) {
    // Null decodes to an answer that is not ready; a wrong type in a field is an error prefixed
    // with the field's name.
    EXPECT_FALSE(decode_replay_builds(json()).value->ready);
    EXPECT_EQ(decode_replay_builds(json::array()).error, "invalid type: sequence, expected a map");
    EXPECT_EQ(decode_replay_builds(json{{"ready", "yes"}}).error,
              "ready: invalid type: string \"yes\", expected a boolean");
    EXPECT_EQ(decode_replay_builds(json{{"builds", {{"a", 1}}}}).error,
              "builds: invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace tidebell::ui
