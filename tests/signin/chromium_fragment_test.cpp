// The fragment page in a real browser: headless Chromium opens the callback address with the
// token in the fragment, and the page's script hands it to the server in the query. Skipped,
// with a message, where Chromium is not installed or cannot start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "publisher/wg_login.hpp"
#include "support/signin_fixture.hpp"

extern char** environ;

namespace tidebell {
namespace {

using testing::CannedResponse;

// Runs the command and answers its exit status; none when it could not be started.
std::optional<int> run_process(std::vector<std::string> command) {
    std::vector<char*> argv;
    for (std::string& part : command)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    // The browser's page dump and its complaints about the missing desktop bus stay out of the
    // test output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::optional<std::string> find_chromium() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        if (run_process({"sh", "-c", std::string("command -v ") + name + " >/dev/null"}) == 0) {
            return name;
        }
    }
    return std::nullopt;
}

TEST(ChromiumFragment, TheFragmentPageHandsTheTokenToTheServer) {
    const auto chromium = find_chromium();
    if (!chromium) GTEST_SKIP() << "Chromium is not installed (scripts/setup installs it)";

    struct Fixture : testing::SignInTest {
        void TestBody() override {}
    } fixture;
    fixture.fake_service.on(
        "POST", "/wot/auth/prolongate/",
        CannedResponse{200, R"({"status":"ok","data":{"account_id":77,"expires_at":0}})"});
    fixture.fake_service.on("GET", "/wg/player/*", CannedResponse{200, R"({"clan_tag":"IRON"})"});

    testing::BrowserHook browser;
    WgLoginOptions options;
    options.stats_base_url = fixture.fake_service.base_url();
    options.wait = std::chrono::seconds(90);
    browser.install(options);
    set_login_progress("running", "");
    std::thread run([&] { run_wg_login("eu", options); });
    const std::string address = browser.address();
    const auto at = address.find("state=");
    const std::string state = address.substr(at + 6);

    testing::TempDir profile;
    const std::string url =
        "http://127.0.0.1:47821/wg/callback#access_token=BROWSERTOKEN77"
        "&account_id=77&nickname=Kapitan&state=" +
        state;
    const auto status =
        run_process({"timeout", "60", *chromium, "--headless", "--no-sandbox", "--disable-gpu",
                     "--no-first-run", "--user-data-dir=" + profile.path().string(),
                     "--virtual-time-budget=5000", "--dump-dom", url});
    if (login_progress_snapshot().phase == "running") {
        // The browser did not finish: end the run with a callback of its own.
        httplib::Client("127.0.0.1", 47821).Get("/wg/callback?error=unfinished&state=" + state);
    }
    run.join();
    const bool reached = fixture.fake_service.count("POST", "/wot/auth/prolongate/") > 0;
    if (!reached && status != 0) {
        GTEST_SKIP() << "Chromium could not start here (exit status "
                     << (status ? std::to_string(*status) : "none") << ")";
    }
    ASSERT_TRUE(reached);
    const auto prolong = fixture.fake_service.requests().front();
    EXPECT_NE(prolong.body.find("access_token=BROWSERTOKEN77"), std::string::npos);
    EXPECT_EQ(login_progress_snapshot().phase, "done");
    EXPECT_NE(
        fixture.auth_log_text().find(
            R"(callback_received {"query_keys":["access_token","account_id","nickname","state"]})"),
        std::string::npos);
    EXPECT_EQ(current_wg_session(true)->access_token, "BROWSERTOKEN77");
}

}  // namespace
}  // namespace tidebell
