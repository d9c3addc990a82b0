// The sign-in status decoder against its producers: the `get_wg_auth_status` command and the
// sign-out answer, run on a settings folder with and without a stored sign-in.
#include "ui/status/sign_in_status.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "commands/core_commands.hpp"
#include "commands/sign_in.hpp"
#include "monitor/battle_reader.hpp"
#include "publisher/wg_auth.hpp"
#include "settings/settings.hpp"
#include "stats/stats_provider.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell::ui {
// Named, so that the helpers keep apart from other files of a unity batch.
namespace sign_in_status_test {

using nlohmann::json;

// The cached session and the login progress are set through free functions that take no
// `ApiState`, so they are shared by the tests of a process. The fixture gives each test its own
// `api` and puts the shared part back at the end.
struct SignInStatusDecoderTest : testing::SettingsFolderTest {
    // The job runner returns an empty string and drops the job, so no background work starts and
    // each answer follows from the calls the test makes itself.
    std::shared_ptr<ApiState> api =
        api_state_new(new_battle_reader({}, std::make_shared<StatsProvider>()),
                      [](BackgroundJob) { return std::string(); });

    // Without this reset, a session or a failed login left by one test would show up in the first
    // answer of the next.
    ~SignInStatusDecoderTest() override {
        clear_cached_wg_session();
        set_login_progress("idle", "");
    }
};

TEST_F(SignInStatusDecoderTest, TheCommandsAnswersReadBackAsTheSession) {
    // Drops whatever session is still in memory, so that the signed-out answer rests on the empty
    // folder.
    clear_cached_wg_session();
    JsonRead<SignInStatus> out = decode_sign_in_status(get_wg_auth_status(*api));
    ASSERT_TRUE(out.ok()) << out.error;
    EXPECT_FALSE(out.value->signed_in);
    EXPECT_EQ(out.value->regions, (std::vector<std::string>{"eu", "na", "asia"}));
    EXPECT_EQ(out.value->login_phase, "idle");
    // Just the presence of the field is checked, not its value: `has_value()` is true for a
    // decoded false as well.
    EXPECT_TRUE(out.value->application_id_configured.has_value());

    WgSession session;
    session.access_token = "t";
    session.account_id = 5012;
    session.region = "na";
    session.nickname = "Kapitan";
    session.clan_tag = "IRON";
    session.token_expires_at = 4102444800;
    save_wg_session(session);
    // Cleared after the save, so that the answer below has to come from what was stored and not
    // from a session still held in memory.
    clear_cached_wg_session();
    // Login progress is kept apart from the session, so one answer can report a stored sign-in
    // together with a failed attempt.
    set_login_progress("error", "The browser closed");
    JsonRead<SignInStatus> in = decode_sign_in_status(get_wg_auth_status(*api));
    ASSERT_TRUE(in.ok()) << in.error;
    EXPECT_TRUE(in.value->signed_in);
    EXPECT_EQ(in.value->account_id, session.account_id);
    EXPECT_EQ(in.value->region, session.region);
    EXPECT_EQ(in.value->nickname, session.nickname);
    EXPECT_EQ(in.value->clan_tag, session.clan_tag);
    EXPECT_EQ(in.value->display, wg_session_display(session));
    EXPECT_EQ(in.value->expires_at, session.token_expires_at);
    EXPECT_EQ(in.value->login_phase, "error");
    EXPECT_EQ(in.value->login_error, "The browser closed");

    // The sign-out answer goes through the same decoder as the status answer, so both commands
    // have to keep one shape.
    JsonRead<SignInStatus> after = decode_sign_in_status(logout_wg(*api));
    ASSERT_TRUE(after.ok()) << after.error;
    EXPECT_FALSE(after.value->signed_in);
}

TEST_F(SignInStatusDecoderTest, TheSignInStepsAnswersReadBackAsTheirOutcome) {
    // Decodes one step's answer and prints the JSON when that fails. `ASSERT_TRUE` cannot be used
    // in a lambda that returns a value, so a failed decode falls back to a default `LoginAnswer`
    // instead of reading an empty optional.
    const auto login = [](const json& answer) {
        const JsonRead<LoginAnswer> read = decode_login_answer(answer);
        EXPECT_TRUE(read.ok()) << read.error << " in " << answer.dump();
        return read.value.value_or(LoginAnswer{});
    };
    clear_cached_wg_session();
    // A thread starter that fails: it drops the job and hands back the reason, which must reach
    // the user's error text.
    const auto refused = [](std::string, std::function<void()>) {
        return ThreadStart(false, "no threads left");
    };
    EXPECT_EQ(login(start_wg_login("eu", refused)),
              (LoginAnswer{false, false, "Could not start sign-in: no threads left"}));
    EXPECT_EQ(login(finish_wg_login(api)),
              (LoginAnswer{false, false, "Could not start sign-in: no threads left"}))
        << "the failed start is the poll's error once";

    // Reports a started thread but does not run the job, so the sign-in stays open. That is what
    // makes the second start below be refused.
    const auto held = [](std::string, std::function<void()>) { return ThreadStart(true); };
    EXPECT_EQ(login(start_wg_login("eu", held)), (LoginAnswer{true, true, ""}));
    EXPECT_EQ(login(start_wg_login("eu", held)),
              (LoginAnswer{false, false, "Sign-in already in progress"}));
    // No job runs to report progress, so the phase is set by hand before the poll, which then
    // answers as pending.
    set_login_progress("running", "");
    EXPECT_EQ(login(finish_wg_login(api)), (LoginAnswer{true, true, ""}));
}

// A wholly empty object is the one shape allowed without `signed_in`; as soon as another field is
// there, its absence is an error. `account_id` is demanded once `signed_in` is true.
TEST(SignInStatusDecoder, EmptyIsSignedOutAndBadShapesAreErrors) {
    EXPECT_EQ(decode_sign_in_status(json::object()).value, SignInStatus{});
    struct Case {
        json answer;
        std::string error;
    };
    // Errors start with the path to the bad value, with list positions counted from zero: the 3 in
    // `["eu", 3]` is reported at `regions: [1]`.
    const std::vector<Case> cases = {
        {json{{"region", "eu"}}, "signed_in: missing field"},
        {json{{"signed_in", true}}, "account_id: missing field"},
        {json{{"signed_in", "true"}},
         "signed_in: invalid type: string \"true\", expected a boolean"},
        {json{{"signed_in", false}, {"regions", {"eu", 3}}},
         "regions: [1]: invalid type: integer `3`, expected a string"},
        {json(), "invalid type: null, expected a map"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_sign_in_status(c.answer).error, c.error) << c.answer.dump();

    // `ok` is required even when `pending` is given, and the number 1 is not taken for true.
    EXPECT_EQ(decode_login_answer(json{{"pending", true}}).error, "ok: missing field");
    EXPECT_EQ(decode_login_answer(json{{"ok", true}, {"pending", 1}}).error,
              "pending: invalid type: integer `1`, expected a boolean");

    SignInStatusCache cache;
    // A failed decode leaves a signed-out status and an error text. The same cache is then reused,
    // to show that a good answer clears the old error.
    store_sign_in_status(cache, json{{"signed_in", "x"}});
    EXPECT_FALSE(cache.status.signed_in);
    EXPECT_FALSE(cache.error.empty());
    EXPECT_TRUE(
        store_sign_in_status(cache, json{{"signed_in", true}, {"account_id", 1}}).signed_in);
    EXPECT_TRUE(cache.error.empty());
}

}  // namespace sign_in_status_test
}  // namespace tidebell::ui
