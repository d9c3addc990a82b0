// The chat answers of the real command through its decoder: the loading answer, the reader's
// failure, no file; the cache that decodes once per change; the envelope shapes that are errors.
#include "ui/status/replay_chat.hpp"

#include <gtest/gtest.h>

#include "commands/replay_lookups.hpp"
#include "ui/status/replay_command_fixture.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using testing::kNewerReplay;

using ReplayChatDecoding = testing::ReplayCommandTest;

TEST_F(ReplayChatDecoding, TheCommandsAnswersDecodeFromLoadingToTheReadersFailure) {
    const JsonRead<ReplayChat> loading = decode_replay_chat(request_replay_chat(api, kNewerReplay));
    ASSERT_TRUE(loading.ok()) << loading.error;
    EXPECT_FALSE(loading.value->ready);
    run_jobs();
    // Sharing is off in a fresh settings folder: the replay never leaves, the answer says why.
    const json answer = request_replay_chat(api, kNewerReplay);
    const JsonRead<ReplayChat> failed = decode_replay_chat(answer);
    ASSERT_TRUE(failed.ok()) << failed.error;
    EXPECT_TRUE(failed.value->ready);
    EXPECT_EQ(failed.value->error, answer["error"]);
    EXPECT_FALSE(failed.value->error.empty());
    EXPECT_TRUE(failed.value->messages.empty());

    const JsonRead<ReplayChat> no_file = decode_replay_chat(request_replay_chat(api, ""));
    ASSERT_TRUE(no_file.ok());
    EXPECT_TRUE(no_file.value->ready);
    EXPECT_TRUE(no_file.value->error.empty());
}

TEST(ReplayChatErrors, TheEnvelopeIsStrictTheServicesListLenient) {
    EXPECT_FALSE(decode_replay_chat(json()).value->ready);
    const struct {
        json answer;
        std::string error;
    } cases[] = {
        {json::array({1, 2}), "invalid type: sequence, expected a map"},
        {{{"ready", "true"}}, "ready: invalid type: string \"true\", expected a boolean"},
        {{{"ready", true}, {"error", 5}}, "error: invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_replay_chat(c.answer).error, c.error) << c.answer;

    const JsonRead<ReplayChat> odd = decode_replay_chat(
        json{{"ready", true}, {"chat", {7, {{"name", "Ann"}, {"relation", 1}, {"isAll", 1}}}}});
    ASSERT_TRUE(odd.ok()) << odd.error;
    ASSERT_EQ(odd.value->messages.size(), 2u);
    EXPECT_EQ(odd.value->messages[0].name, "");
    EXPECT_EQ(odd.value->messages[1].name, "Ann");
    EXPECT_EQ(odd.value->messages[1].relation, 1);
    EXPECT_FALSE(odd.value->messages[1].is_all);
}

TEST(ReplayChatCacheTest, DecodesOnlyWhenTheAnswerChangesAndKeepsTheError) {
    ReplayChatCache cache;
    const json loading = {{"loading", true}};
    EXPECT_FALSE(cached_replay_chat(cache, loading).ready);
    const json done = {{"ready", true}, {"chat", {{{"name", "ann"}, {"text", "hi"}}}}};
    EXPECT_EQ(cached_replay_chat(cache, done).messages.size(), 1u);
    cache.chat.messages.clear();  // a second call with the same answer keeps the record as is
    EXPECT_TRUE(cached_replay_chat(cache, done).messages.empty());
    // An answer that does not decode waits like no answer, with the reason kept.
    EXPECT_FALSE(cached_replay_chat(cache, json{{"ready", "yes"}}).ready);
    EXPECT_EQ(cache.decode_error, "ready: invalid type: string \"yes\", expected a boolean");
    EXPECT_FALSE(cached_replay_chat(cache, json()).ready);
    EXPECT_TRUE(cache.decode_error.empty());
}

}  // namespace
}  // namespace tidebell::ui
