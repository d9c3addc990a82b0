/*
 * Builds settings snapshots and searches their list of secrets for each form a secret can take.
 * The first test feeds raw JSON and environment variables to settings_snapshot_from(), while the
 * second goes through the setters and checks that the shared settings_snapshot() shows each
 * change, even while the settings lock is held.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "settings/config.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

// Compares whole entries: a token that occurs only inside a longer address does not count as held.
bool holds(const SettingsSnapshot& snapshot, std::string_view secret) {
    return std::find(snapshot.secrets.begin(), snapshot.secrets.end(), secret) !=
           snapshot.secrets.end();
}

using SettingsSnapshotTest = testing::SettingsFolderTest;

TEST_F(SettingsSnapshotTest, HoldsEverySecretForm) {
    settings.env().set("BRINEDEX_API_KEY", " env-stats-key ");
    settings.env().set("TIDEBELL_WG_PROXY_URL", "http://127.0.0.1:9/envrelaytoken/");
    const SettingsSnapshot snapshot = settings_snapshot_from(json{
        {"stats_api_key", "stored-stats-key"},
        {"wg_access_token", "publisher-token"},
        {"wg_proxy_url", "https://relay.example/settingtoken?x=1"},
    });
    // Overridden and built-in secrets stay listed beside the ones in force. The relay token is an
    // entry of its own, without the query: "settingtoken" from "/settingtoken?x=1".
    for (std::string_view secret :
         {std::string_view("env-stats-key"), std::string_view("stored-stats-key"),
          kDefaultStatsApiKey, std::string_view("publisher-token"),
          std::string_view("http://127.0.0.1:9/envrelaytoken"), std::string_view("envrelaytoken"),
          std::string_view("https://relay.example/settingtoken?x=1"),
          std::string_view("settingtoken"), kDefaultWgProxyUrl,
          std::string_view("c4e1b09f37a25d6e8f0b1c3a9d74e562")}) {
        EXPECT_TRUE(holds(snapshot, secret)) << secret;
    }
}

TEST_F(SettingsSnapshotTest, EverySaveIsPublishedAndReadingNeedsNoLock) {
    answer_share_prompt(true);
    EXPECT_TRUE(settings_snapshot()->consent);
    set_stats_api_key("fresh-stats-key");
    EXPECT_TRUE(holds(*settings_snapshot(), "fresh-stats-key"));

    // Flips consent back, so the read under the lock must show this save and not the earlier true.
    answer_share_prompt(false);
    std::lock_guard held(settings_lock());  // as on a thread that fails while saving
    EXPECT_FALSE(settings_snapshot()->consent);
    EXPECT_TRUE(holds(*settings_snapshot(), "fresh-stats-key"));
}

}  // namespace
}  // namespace tidebell
