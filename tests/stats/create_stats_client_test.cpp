// The provider chosen at start-up, as one table over the environment and the settings.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"
#include "stats/brinedex_provider.hpp"
#include "stats/stats_client.hpp"
#include "stats/stats_provider.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;

// This must match the logged text character for character, since the test counts it inside
// crash.log; a reworded message would show up as zero warnings.
constexpr const char* kTimeoutWarning =
    "brinedex_provider.create_stats_client | non-positive stats timeout; using default";

// Counts by restarting the search one character after each hit, so overlapping hits count too:
// "aa" is found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

struct CreateStatsClient : testing::SettingsFolderTest {};

// Each row starts from its own environment and settings text, then checks the class of the
// provider, its address, key, timeout and cache lifetime, and how often the timeout warning was
// logged.
TEST_F(CreateStatsClient, ChoosesAndConfiguresTheProviderFromEnvironmentAndSettings) {
    const std::string builtin(kDefaultStatsApiKey);
    const std::string kSite(kStatsServiceBaseUrl);
    std::string upper = kSite;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF, which a plain char can hold.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The real host is only a prefix here: the name goes on with .localhost, so a test for
    // "contains the host" matches while a test for equality does not.
    const std::string look_alike = "http://" + std::string(kStatsServiceHost) + ".localhost:9";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        const char* config;
        bool service;  // BrinedexProvider, else StatsClient
        std::string base_url;
        std::string api_key;
        double timeout;
        std::chrono::seconds ttl;
        // Zero and negative timeouts warn once, wherever they were set; "abc" and "nan" fall back
        // to 8 without a warning.
        std::size_t warnings;
    };
    // Setting BRINEDEX_API_URL changes where the numbers come from. The upper-case row stores a
    // timeout of 20 but expects 8, so stored numbers no longer apply, and the default lifetime is
    // 300 s instead of 600 s. A stored key still applies, as the "other server" row shows. A
    // stored lifetime of 0 gives 300 s, not the 600 s of an absent one.
    const std::vector<Case> cases = {
        {"nothing set", {}, "{}", true, kSite, builtin, 8, 600s, 0},
        {"settings",
         {},
         R"({"stats_timeout": 20, "stats_cache_ttl": "120", "stats_api_key": "mine"})",
         true,
         kSite,
         "mine",
         20,
         120s,
         0},
        {"settings not positive",
         {},
         R"({"stats_timeout": -1, "stats_cache_ttl": 0})",
         true,
         kSite,
         builtin,
         8,
         300s,
         1},
        {"site in upper case",
         {{"BRINEDEX_API_URL", " " + upper + "/ "}},
         R"({"stats_timeout": 20})",
         true,
         upper,
         builtin,
         8,
         300s,
         0},
        {"environment numbers",
         {{"BRINEDEX_API_URL", kSite},
          {"BRINEDEX_TIMEOUT", " 12.5 "},
          {"BRINEDEX_CACHE_TTL", "90"}},
         "{}",
         true,
         kSite,
         builtin,
         12.5,
         90s,
         0},
        {"timeout 0",
         {{"BRINEDEX_API_URL", kSite}, {"BRINEDEX_TIMEOUT", "0"}},
         "{}",
         true,
         kSite,
         builtin,
         8,
         300s,
         1},
        {"timeout -3",
         {{"BRINEDEX_API_URL", kSite}, {"BRINEDEX_TIMEOUT", "-3"}},
         "{}",
         true,
         kSite,
         builtin,
         8,
         300s,
         1},
        {"timeout abc",
         {{"BRINEDEX_API_URL", kSite}, {"BRINEDEX_TIMEOUT", "abc"}},
         "{}",
         true,
         kSite,
         builtin,
         8,
         300s,
         0},
        {"timeout nan",
         {{"BRINEDEX_API_URL", kSite}, {"BRINEDEX_TIMEOUT", "nan"}},
         "{}",
         true,
         kSite,
         builtin,
         8,
         300s,
         0},
        {"cache ttl 0",
         {{"BRINEDEX_API_URL", kSite}, {"BRINEDEX_CACHE_TTL", "0"}},
         "{}",
         true,
         kSite,
         builtin,
         8,
         300s,
         0},
        {"blank key", {{"BRINEDEX_API_KEY", "   "}}, "{}", true, kSite, builtin, 8, 600s, 0},
        {"padded key",
         {{"BRINEDEX_API_KEY", "  env-key "}},
         "{}",
         true,
         kSite,
         "env-key",
         8,
         600s,
         0},
        // An address that only contains the site's host gets the service provider, but never
        // the built-in key.
        {"look-alike host",
         {{"BRINEDEX_API_URL", look_alike + "/"}},
         "{}",
         true,
         look_alike,
         "",
         8,
         300s,
         0},
        {"look-alike host with a stored key",
         {{"BRINEDEX_API_URL", look_alike}},
         R"({"stats_api_key": "mine"})",
         true,
         look_alike,
         "mine",
         8,
         300s,
         0},
        {"other server",
         {{"BRINEDEX_API_URL", "http://127.0.0.1:9//"}, {"BRINEDEX_TIMEOUT", "3"}},
         R"({"stats_api_key": " mine "})",
         false,
         "http://127.0.0.1:9",
         "mine",
         3,
         300s,
         0},
        {"other server, no key",
         {{"BRINEDEX_API_URL", "http://stats.localhost:9"}},
         "{}",
         false,
         "http://stats.localhost:9",
         "",
         8,
         300s,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that a row's variables end with it: the last row expects a
        // timeout of 8 although the row before sets 3.
        testing::EnvGuard env;
        for (const auto& [name, value] : c.env)
            env.set(name, value);
        // The count below covers the whole log, so warnings left by an earlier row have to go
        // before the provider is created.
        std::filesystem::remove(settings.file("crash.log"));
        write_config(c.config);

        // Both the environment and the settings must be in place by now, because the values
        // checked below are the ones this call picks up.
        std::shared_ptr<StatsProvider> provider = create_stats_client();
        ASSERT_TRUE(provider);
        EXPECT_TRUE(provider->stats_configured());
        if (c.service) {
            // The cast gives null for another class, which makes it the check that the right kind
            // was chosen; ASSERT then stops before the pointer is used.
            auto* service = dynamic_cast<BrinedexProvider*>(provider.get());
            ASSERT_NE(service, nullptr);
            ServiceEndpoint endpoint = service->service_endpoint();
            EXPECT_EQ(endpoint.base_url, c.base_url);
            EXPECT_EQ(endpoint.api_key, c.api_key);
            // Exact comparison of doubles works here because 8, 20, 12.5 and 3 all have exact
            // binary forms.
            EXPECT_EQ(endpoint.timeout_secs, c.timeout);
            EXPECT_EQ(endpoint.region, "eu");
            EXPECT_EQ(service->batch_size(), 24u);
            EXPECT_EQ(service->stats_cache().ttl(), c.ttl);
        } else {
            auto* client = dynamic_cast<StatsClient*>(provider.get());
            ASSERT_NE(client, nullptr);
            EXPECT_EQ(client->base_url(), c.base_url);
            EXPECT_EQ(client->api_key(), c.api_key);
            EXPECT_EQ(client->timeout_secs(), c.timeout);
            EXPECT_EQ(client->workers(), 6u);
            EXPECT_EQ(client->cache().ttl(), c.ttl);
        }
        EXPECT_EQ(occurrences(crash_log(), kTimeoutWarning), c.warnings);
    }
}

// default_stats_client builds the plain client even for the service's own address, where
// create_stats_client would pick the service provider with the built-in key. Here the key stays
// empty at both addresses.
TEST_F(CreateStatsClient, ThePlainClientNeverTakesTheBuiltInKey) {
    testing::EnvGuard env;
    env.set("BRINEDEX_API_URL", "http://127.0.0.1:9");
    auto provider = default_stats_client();
    // Casting to a reference throws std::bad_cast if the provider is of another class, so the test
    // fails without a null check.
    EXPECT_EQ(dynamic_cast<StatsClient&>(*provider).api_key(), "");
    env.unset("BRINEDEX_API_URL");  // the site itself, as a plain client
    provider = default_stats_client();
    EXPECT_EQ(dynamic_cast<StatsClient&>(*provider).base_url(), kStatsServiceBaseUrl);
    EXPECT_EQ(dynamic_cast<StatsClient&>(*provider).api_key(), "");
    EXPECT_EQ(dynamic_cast<StatsClient&>(*provider).cache().ttl(), 600s);
}

}  // namespace
}  // namespace tidebell
