#include "commands/sign_in.hpp"

#include <gtest/gtest.h>

#include "support/signin_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

struct SignInCommandsTest : testing::SignInTest {
    std::vector<std::string> started;  // thread names
    int jobs = 0;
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

    set_login_progress("error", "access_denied");
    json finished = finish_wg_login(api);
    EXPECT_EQ(finished["ok"], false);
    EXPECT_EQ(finished["error"], "access_denied");
    EXPECT_EQ(finished["login_phase"], "idle");
    EXPECT_EQ(finish_wg_login(api)["pending"], true);  // reported once

    set_login_progress("error", "");
    EXPECT_EQ(finish_wg_login(api)["error"], "Sign-in failed");
    EXPECT_EQ(jobs, 0);

    sign_in_as(77, "tok");
    finished = finish_wg_login(api);
    EXPECT_EQ(finished["ok"], true);
    EXPECT_FALSE(finished.contains("pending"));
    EXPECT_EQ(jobs, 1);
}

TEST_F(SignInCommandsTest, AThreadThatCannotStartIsRecorded) {
    const json answer = start_wg_login("eu", [](std::string, std::function<void()>) {
        return ThreadStart(false, "Resource temporarily unavailable");
    });
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], "Could not start sign-in: Resource temporarily unavailable");
    EXPECT_EQ(answer["login_phase"], "error");
    EXPECT_EQ(login_progress_snapshot().error, answer["error"]);
}

}  // namespace
}  // namespace tidebell
