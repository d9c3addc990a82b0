#include "publisher/wg_auth.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

struct WgAuthTest : testing::SettingsFolderTest {
    void store(const json& session) { write_config(session.dump()); }
};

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
    const std::int64_t now = unix_now();
    const Case cases[] = {
        {{{"wg_access_token", "t"}, {"wg_account_id", 0}}, 0, ""},
        {{{"wg_access_token", "t"}}, 0, ""},
        {{{"wg_access_token", "t"}, {"wg_account_id", "x"}}, 0, ""},
        {{{"wg_access_token", ""}, {"wg_account_id", 5}}, 0, ""},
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
        ASSERT_TRUE(session) << c.settings;
        EXPECT_EQ(session->account_id, c.account);
        EXPECT_EQ(session->region, c.region);
    }
}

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
    const json status = wg_auth_status_json(false);
    EXPECT_EQ(status["signed_in"], true);
    EXPECT_EQ(status["account_id"], 9);
    EXPECT_EQ(status["display"], "Nick (EU) \u2014 no clan");
    EXPECT_FALSE(status.contains("access_token"));
}

}  // namespace
}  // namespace tidebell
