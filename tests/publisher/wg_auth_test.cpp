/*
 * Checks how a stored sign-in becomes a session, a status report and a display text, and how login
 * progress and events reach the log. Settings are written to the config file and read back through
 * current_wg_session, where true forces a read and false may answer from a cache younger than 30
 * seconds. A test that changes the settings therefore has to drop the cache or force the read,
 * unless it wants the stale answer. Login progress is kept apart from the settings and is merged
 * into the status.
 */
#include "publisher/wg_auth.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/manual_clock.hpp"
#include "support/signin_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

struct WgAuthTest : testing::SignInTest {
    // Clears the cache after writing, so that the next read, even an unforced one, sees the new
    // settings and not the session of an earlier call.
    void store(const json& session) {
        write_config(session.dump());
        clear_cached_wg_session();
    }
};

// Whole seconds since the Unix epoch, the unit of wg_token_expires_at.
std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST_F(WgAuthTest, SessionsReadFromTheSettings) {
    struct Case {
        json settings;
        std::int64_t account;  // 0: no session
        const char* region;
    };
    // Taken once, before the reads. A token expiring exactly at this second already counts as
    // expired, and the clock can only have moved on by the time of the read. The row with 60 more
    // seconds leaves room for a slow run.
    const std::int64_t now = unix_now();
    // A session needs a usable account id, not a token: 0, a missing id and "x" give none, while "
    // 77 " is trimmed to 77. An expiry in the past ends it even without a token, but -1 sets no
    // limit. Missing or unknown regions such as "ru" become "eu".
    const Case cases[] = {
        {{{"wg_access_token", "t"}, {"wg_account_id", 0}}, 0, ""},
        {{{"wg_access_token", "t"}}, 0, ""},
        {{{"wg_access_token", "t"}, {"wg_account_id", "x"}}, 0, ""},
        // An identity-only sign-in (OpenID): no token, but the account counts.
        {{{"wg_access_token", ""}, {"wg_account_id", 5}}, 5, "eu"},
        {{{"wg_account_id", 6}, {"wg_token_expires_at", now}}, 0, ""},
        {{{"wg_access_token", "t"}, {"wg_account_id", " 77 "}, {"wg_region", "US"}}, 77, "na"},
        {{{"wg_access_token", "t"}, {"wg_account_id", 5}, {"wg_region", "SEA"}}, 5, "asia"},
        {{{"wg_access_token", "t"}, {"wg_account_id", 5}, {"wg_region", "ru"}}, 5, "eu"},
        {{{"wg_access_token", "t"}, {"wg_account_id", 5}, {"wg_token_expires_at", now}}, 0, ""},
        {{{"wg_access_token", "t"}, {"wg_account_id", 5}, {"wg_token_expires_at", now + 60}},
         5,
         "eu"},
        {{{"wg_access_token", "t"}, {"wg_account_id", 5}, {"wg_token_expires_at", -1}}, 5, "eu"},
    };
    for (const Case& c : cases) {
        store(c.settings);
        const auto session = current_wg_session(true);
        if (c.account == 0) {
            EXPECT_FALSE(session) << c.settings;
            continue;
        }
        // Must be an ASSERT, since the lines below dereference the session.
        ASSERT_TRUE(session) << c.settings;
        EXPECT_EQ(session->account_id, c.account);
        EXPECT_EQ(session->region, c.region);
    }
}

// Without a nickname the account number stands in as "#42". A clan tag goes in front in brackets,
// and its absence is spelled out at the end.
TEST(WgSessionDisplay, NameRegionAndClan) {
    WgSession session;
    session.account_id = 42;
    session.region = "na";
    EXPECT_EQ(wg_session_display(session), "#42 (NA) \u2014 no clan");
    session.nickname = "Kapitan";
    session.region = "eu";
    session.clan_tag = "ABC";
    EXPECT_EQ(wg_session_display(session), "[ABC] Kapitan (EU)");
}

TEST_F(WgAuthTest, StatusWhenSignedOutAndSignedIn) {
    store({{"wg_application_id", "app"}});
    EXPECT_EQ(
        wg_auth_status_json(true),
        (json{{"application_id_configured", true}, {"login_phase", "idle"}, {"signed_in", false}}));
    store({{"wg_application_id", "app"},
           {"wg_access_token", "t"},
           {"wg_account_id", 9},
           {"wg_nickname", "Nick"}});
    // Nothing forces this read, yet it shows the new sign-in because store dropped the cached
    // session.
    const json status = wg_auth_status_json(false);
    EXPECT_EQ(status["signed_in"], true);
    EXPECT_EQ(status["account_id"], 9);
    EXPECT_EQ(status["display"], "Nick (EU) \u2014 no clan");
    EXPECT_FALSE(status.contains("access_token"));
    // Comparing the whole object means that an extra key, such as a token under another name,
    // fails the test. Settings left out show up as "" or 0, and login_error is absent while idle.
    EXPECT_EQ(status, (json{{"account_id", 9},
                            {"application_id_configured", true},
                            {"clan_tag", ""},
                            {"display", "Nick (EU) \u2014 no clan"},
                            {"expires_at", 0},
                            {"login_phase", "idle"},
                            {"nickname", "Nick"},
                            {"region", "eu"},
                            {"signed_in", true}}));

    set_login_progress("error", "Sign-in failed");
    // Unforced as well: progress is current at once and does not wait for a cache to age.
    EXPECT_EQ(wg_auth_status_json(false)["login_error"], "Sign-in failed");
    EXPECT_EQ(wg_auth_status_json(false)["login_phase"], "error");
}

TEST_F(WgAuthTest, CachesStayFreshForJustUnder30Seconds) {
    testing::ManualClock clock;
    std::int64_t unix_now = 1'750'000'000;
    // Two clocks are replaced: the manual one ages the caches, the other decides token expiry. The
    // lambda captures the local unix_now, which hides the function of that name, by reference, so
    // adding to it moves the time.
    ScopedWgAuthClocks clocks({clock.as_function(), [&] { return unix_now; }});
    store({{"wg_access_token", "t"}, {"wg_account_id", 5}, {"wg_token_expires_at", unix_now + 10}});
    // These two reads fill the session cache and the status cache that the later checks rely on.
    ASSERT_TRUE(current_wg_session(false));
    EXPECT_EQ(wg_auth_status_json(false)["signed_in"], true);

    // Expired and removed: the caches still answer for 29 s, not at 30 s.
    unix_now += 10;
    // Writes the file directly instead of through store, which would clear the cache under test.
    write_config("{}");
    clock.advance(std::chrono::seconds(29));
    EXPECT_TRUE(current_wg_session(false));
    EXPECT_EQ(wg_auth_status_json(false)["signed_in"], true);
    EXPECT_FALSE(current_wg_session(true));  // a forced read goes to the settings
    clock.advance(std::chrono::seconds(1));
    // 29 + 1 = 30 seconds is the first age at which the cached status is no longer used.
    EXPECT_EQ(wg_auth_status_json(false)["signed_in"], false);

    // A first time 5 seconds ahead of the second still counts as fresh.
    EXPECT_TRUE(wg_cache_fresh(clock.now() + std::chrono::seconds(5), clock.now()));
    EXPECT_FALSE(current_wg_access_token());
}

TEST_F(WgAuthTest, ProgressClaimAndLogLines) {
    EXPECT_TRUE(claim_login_progress());
    // A running login cannot be claimed a second time. Once it has ended in an error the claim
    // works again, as checked further down.
    EXPECT_FALSE(claim_login_progress());
    EXPECT_EQ(login_progress_snapshot().phase, "running");
    set_login_progress("error", "Sign-in failed");
    EXPECT_TRUE(claim_login_progress());
    const std::string log = auth_log_text();
    EXPECT_NE(log.find(" login_progress {\"error\":null,\"phase\":\"running\"}\n"),
              std::string::npos);
    EXPECT_NE(log.find(" login_progress {\"error\":\"Sign-in failed\",\"phase\":\"error\"}\n"),
              std::string::npos);
    // With no fields the line ends right after the event name, without empty braces.
    auth_log("bare", {});
    EXPECT_TRUE(auth_log_text().ends_with(" bare\n"));
}

TEST_F(WgAuthTest, EventLogMasksTokensAndStates) {
    // The nested text below has no parameter name to go by, so only registering the value
    // beforehand gets it masked. The other two are masked by their names, access_token and state.
    register_auth_secret("CALLBACKTOKEN42");
    auth_log("probe", {{"error", "GET /x?access_token=abc123&state=feed01&k=1 failed"},
                       {"nested", json::array({"echo CALLBACKTOKEN42"})}});
    const std::string log = auth_log_text();
    for (const char* secret : {"abc123", "feed01", "CALLBACKTOKEN42"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // Masking stops at the next "&", so harmless parameters such as k=1 stay readable.
    EXPECT_NE(log.find("access_token=[redacted]&state=[redacted]&k=1"), std::string::npos);
}

}  // namespace
}  // namespace tidebell
