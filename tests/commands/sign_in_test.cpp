/*
 * Exercises the sign-in commands: claiming a sign-in, reporting its end once, and refreshing the
 * stored profile in the background. The sign-in thread does not run here; tests set the progress
 * or store a session themselves, then ask finish_wg_login for the result. The refresh test uses a
 * real thread and two promises to act at a fixed point in the middle of the network exchange.
 * Sessions are read back past the cache, so the checks concern what was stored.
 */
#include "commands/sign_in.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "commands/core_commands.hpp"
#include "settings/config.hpp"
#include "support/signin_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

struct SignInCommandsTest : testing::SignInTest {
    std::vector<std::string> started;  // thread names
    int jobs = 0;
    // Runs each job at once on the calling thread, so its effects and the count are complete when
    // the command returns.
    std::shared_ptr<ApiState> api = api_state_new(nullptr, [this](BackgroundJob job) {
        ++jobs;
        job();
        return std::string();
    });

    // Records the start and runs nothing: the sign-in stays "running".
    ThreadStarter holding() {
        return [this](std::string name, std::function<void()>) -> ThreadStart {
            started.push_back(name);
            return true;
        };
    }
};

TEST_F(SignInCommandsTest, StartClaimsOnceAndFinishReportsEachOutcomeOnce) {
    // The claim is made by the start itself. The held thread never ends it, which is why the
    // second start is refused even with another region.
    const json first = start_wg_login(" US ", holding());
    EXPECT_EQ(first["ok"], true);
    EXPECT_EQ(first["pending"], true);
    EXPECT_EQ(first["login_phase"], "running");
    const json second = start_wg_login("eu", holding());
    EXPECT_EQ(second["ok"], false);
    EXPECT_EQ(second["error"], "Sign-in already in progress");
    EXPECT_EQ(second["login_phase"], "running");
    EXPECT_EQ(started, std::vector<std::string>{"wg-login"});
    EXPECT_EQ(finish_wg_login(api)["pending"], true);

    // Stands in for the sign-in thread, which would record its failure here.
    set_login_progress("error", "access_denied");
    json finished = finish_wg_login(api);
    EXPECT_EQ(finished["ok"], false);
    EXPECT_EQ(finished["error"], "access_denied");
    EXPECT_EQ(finished["login_phase"], "idle");
    EXPECT_EQ(finish_wg_login(api)["pending"], true);  // reported once

    set_login_progress("error", "");
    // A failure without a text gets a general message.
    EXPECT_EQ(finish_wg_login(api)["error"], "Sign-in failed");
    EXPECT_EQ(jobs, 0);

    // A stored session is what finish_wg_login reports as success. One background job is started
    // then, and none was for the failures above.
    sign_in_as(77, "tok");
    finished = finish_wg_login(api);
    EXPECT_EQ(finished["ok"], true);
    EXPECT_FALSE(finished.contains("pending"));
    EXPECT_EQ(jobs, 1);
}

TEST_F(SignInCommandsTest, AThreadThatCannotStartIsRecorded) {
    // The claim must not stay "running" when no thread exists. It becomes an error, with the same
    // text in the answer and in the recorded progress.
    const json answer = start_wg_login("eu", [](std::string, std::function<void()>) {
        return ThreadStart(false, "Resource temporarily unavailable");
    });
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], "Could not start sign-in: Resource temporarily unavailable");
    EXPECT_EQ(answer["login_phase"], "error");
    EXPECT_EQ(login_progress_snapshot().error, answer["error"]);
}

// The sign-in refresh that `get_wg_auth_status` queues spends seconds on the network. What the
// user does meanwhile stands: a sign-out stays a sign-out, and another account's sign-in is not
// overwritten by the old one.
TEST_F(SignInCommandsTest, TheProfileRefreshNeverUndoesWhatHappenedMeanwhile) {
    const struct {
        const char* what;
        bool sign_in_again;  // else a sign-out
    } cases[] = {{"a sign-out", false}, {"another account's sign-in", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sign_in_as(77, "OLDTOKEN77");
        // asked tells the test that the refresh has reached the clan request, and release lets
        // that request be answered. A promise can be set once, so both are made anew for each
        // case.
        std::promise<void> asked;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        fake_service.on("GET", "/wows/account/info/",
                        testing::CannedResponse{
                            200, R"({"status":"ok","data":{"77":{"nickname":"Renamed"}}})"});
        // The clan answer is held until the test has acted.
        fake_service.on("GET", "/wg/player/*", [&, released](const testing::RecordedRequest&) {
            asked.set_value();
            released.wait();
            return testing::CannedResponse{200, R"({"clan_tag":"IRON"})"};
        });
        std::vector<BackgroundJob> queued;
        // Keeps the job instead of running it, because it blocks on the held answer and needs a
        // thread of its own.
        auto state = api_state_new(nullptr, [&](BackgroundJob job) {
            queued.push_back(std::move(job));
            return std::string();
        });
        get_wg_auth_status(*state);  // signed in without a clan tag: the refresh is queued
        ASSERT_EQ(queued.size(), 1u);
        std::thread refresh(std::move(queued.front()));
        // From here the refresh is waiting for its answer, so the sign-out or new sign-in below
        // surely falls in the middle of it.
        asked.get_future().wait();
        if (c.sign_in_again) {
            sign_in_as(88, "NEWTOKEN88");
        } else {
            EXPECT_EQ(logout_wg(*state)["signed_in"], false);
        }
        // Must come before the join, or both threads would wait for each other.
        release.set_value();
        refresh.join();

        // Drops the cached session, so that the checks read what was really stored.
        clear_cached_wg_session();
        const auto stored = current_wg_session(true);
        const json settings = load_config();
        if (c.sign_in_again) {
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->account_id, 88);
            EXPECT_EQ(stored->access_token, "NEWTOKEN88");
            // The nickname and empty clan tag are those of the new sign-in; the answers fetched
            // for account 77 must not land on account 88.
            EXPECT_EQ(stored->nickname, "Kapitan");
            EXPECT_EQ(stored->clan_tag, "");
        } else {
            EXPECT_FALSE(stored);
            // A late write could bring back single values without a full session, so each session
            // key is looked for in the configuration.
            for (std::string_view key : kWgSessionKeys)
                EXPECT_FALSE(settings.contains(std::string(key))) << key;
        }
        clear_wg_session();
    }
}

// Without anything done meanwhile the refresh stores what it learned, and only that.
TEST_F(SignInCommandsTest, TheProfileRefreshStoresTheNicknameAndClan) {
    sign_in_as(77, "OLDTOKEN77");
    fake_service.on(
        "GET", "/wows/account/info/",
        testing::CannedResponse{200, R"({"status":"ok","data":{"77":{"nickname":"Renamed"}}})"});
    fake_service.on("GET", "/wg/player/*", testing::CannedResponse{200, R"({"clan_tag":"IRON"})"});
    // Called directly on the test's thread, so the result is stored when it returns.
    refresh_wg_session_job();
    const auto stored = current_wg_session(true);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->access_token, "OLDTOKEN77");
    EXPECT_EQ(stored->nickname, "Renamed");
    EXPECT_EQ(stored->clan_tag, "IRON");
    EXPECT_EQ(stored->region, "eu");
}

}  // namespace
}  // namespace tidebell
