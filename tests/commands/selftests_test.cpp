/*
 * Exercises the self-tests for live statistics, builds upload, connection and patch. Starting one
 * marks its slot in the shared ApiState as running and hands a body to the thread starter; the
 * body later writes the outcome, which the status functions return as JSON. The starter here holds
 * the bodies back, so a test can look at a slot between the start and the end of a run. Because a
 * second start is ignored while a slot is running, a test must run the held bodies before it
 * starts the same self-test again. The functions that form the verdicts are also called directly,
 * without slots or threads.
 */
#include "commands/selftests.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fake_services/fake_http_service.hpp"
#include "monitor/battle_reader.hpp"
#include "players/stats_mapping.hpp"
#include "publisher/wg_api.hpp"
#include "publisher/wg_auth.hpp"
#include "settings/settings.hpp"
#include "stats/stats_provider.hpp"
#include "support/loopback.hpp"
#include "support/panic_recorder.hpp"
#include "support/settings_fixture.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

// Keeps the bodies of started threads until the test runs them, or refuses to start any.
struct HeldStarter {
    std::vector<std::string> names;
    std::vector<std::function<void()>> bodies;
    // While this is not empty, each start fails with this text.
    std::string refuse_with;

    // The returned function keeps a pointer to this object, so the object must stay in place for
    // as long as the starter is used.
    ThreadStarter starter() {
        return [this](std::string name, std::function<void()> body) -> ThreadStart {
            // Checked before anything is recorded, so a refused start leaves no trace in names or
            // bodies.
            if (!refuse_with.empty()) return {false, refuse_with};
            names.push_back(std::move(name));
            bodies.push_back(std::move(body));
            return true;
        };
    }
    void run_all() {
        // The list is moved out first, so a body that starts another thread adds to a fresh list
        // and not to the one being walked. Names are kept, which lets tests count starts over the
        // whole run.
        auto pending = std::move(bodies);
        bodies.clear();
        for (auto& body : pending)
            body();
    }
};

// A statistics provider with a fixed answer and last error; records what it was asked.
struct FakeProvider : StatsProvider {
    PlayerStatsMap answer;
    std::string error;
    bool fail = false;
    std::vector<PlayerQuery> asked;

    PlayerStatsMap player_stats(const std::vector<PlayerQuery>& queries) override {
        // Replaces the earlier record, so only the last batch is kept. It happens before the
        // throw, so a failing call is recorded too.
        asked = queries;
        if (fail) throw std::runtime_error("boom");
        return answer;
    }
    std::string last_error() override { return error; }
};

// provider is declared ahead of state because the reader inside state is built from it. Tests
// change the provider's answer through the shared pointer after the state exists.
struct SelftestsTest : testing::SettingsFolderTest {
    std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
    std::shared_ptr<ApiState> state = api_state_new(
        new_battle_reader({}, provider), [](BackgroundJob) { return std::string("unused"); });
    HeldStarter threads;
};

// The start functions give this same answer whether the test began, was already running or could
// not start; the difference shows up in the status.
json running_answer() {
    return {{"running", true}};
}

// The tests compare whole documents, so a missing or additional member in a status fails them.
json status(bool running, bool done, bool ok, const std::string& message) {
    return {{"done", done}, {"message", message}, {"ok", ok}, {"running", running}};
}

// Sets battles even when the three rates are absent. That is what makes such an entry count as
// statistics, whereas a blank PlayerStats counts as no data.
PlayerStats with_wr(std::optional<double> wr, std::optional<double> account_pr,
                    std::optional<double> pr) {
    PlayerStats stats;
    stats.account_wr = wr;
    stats.account_pr = account_pr;
    stats.pr = pr;
    stats.battles = 100;
    return stats;
}

TEST_F(SelftestsTest, AQuickSecondStartBeginsNoThreadAndARestartKeepsTheOldVerdict) {
    provider->answer[561'234'567] = with_wr(55.0, 1500.0, std::nullopt);
    EXPECT_EQ(start_livestats_selftest(state, threads.starter()), running_answer());
    // The body has not run yet, so this start finds the slot taken: the answer is the same, but no
    // second name is recorded.
    EXPECT_EQ(start_livestats_selftest(state, threads.starter()), running_answer());
    EXPECT_EQ(threads.names, std::vector<std::string>{"livestats-selftest"});
    EXPECT_EQ(livestats_selftest_status(*state), status(true, false, false, "Testing\u2026"));

    threads.run_all();
    const json first = livestats_selftest_status(*state);
    EXPECT_EQ(first["running"], false);
    EXPECT_EQ(first["done"], true);
    EXPECT_EQ(first["ok"], true);

    // Running again: running, not done, and the previous ok until the new outcome lands.
    provider->answer.clear();
    // With the provider's answer emptied, the coming run must fail. Until then the status shows
    // the old ok, and done is already false.
    EXPECT_EQ(start_livestats_selftest(state, threads.starter()), running_answer());
    EXPECT_EQ(livestats_selftest_status(*state), status(true, false, true, "Testing\u2026"));
    threads.run_all();
    EXPECT_EQ(livestats_selftest_status(*state)["ok"], false);
}

// Checks the wording and the ok flag by calling the outcome function directly, without a slot.
TEST_F(SelftestsTest, LiveStatsVerdicts) {
    const std::string fail_tail =
        ". Likely a network/firewall block to brinedex.app or api.worldofwarships.*, or a region "
        "issue.";
    struct Case {
        const char* what;
        PlayerStatsMap answer;
        std::string last_error;
        bool ok;
        std::string message;
    };
    // The win rate is rounded to one decimal, so 52.34 gives 52.3 and 49.96 gives 50.0. PR is
    // rounded to a whole number with halves going up: 1500.5 gives 1501, where rounding to even
    // would give 1500. The keys 1, 2 and 7 differ from the account 42 asked for, so the entry is
    // accepted under any key. An error text keeps its blanks, hence the two spaces after the
    // colon, but one made of blanks alone is treated as no error.
    const std::vector<Case> cases = {
        {"account PR wins over PR",
         {{7, with_wr(52.34, 1234.6, 999.0)}},
         "",
         true,
         "Live stats OK \u2014 resolved Probe: WR 52.3%, PR 1235. This machine can fetch player "
         "stats."},
        {"PR when the account PR is absent",
         {{7, with_wr(49.96, std::nullopt, 1500.5)}},
         "",
         true,
         "Live stats OK \u2014 resolved Probe: WR 50.0%, PR 1501. This machine can fetch player "
         "stats."},
        {"dashes for absent values",
         {{7, with_wr(std::nullopt, std::nullopt, std::nullopt)}},
         "",
         true,
         "Live stats OK \u2014 resolved Probe: WR \u2014, PR \u2014. This machine can fetch "
         "player stats."},
        {"the first entry with statistics",
         {{1, PlayerStats{}}, {2, with_wr(60.0, 2000.0, std::nullopt)}},
         "",
         true,
         "Live stats OK \u2014 resolved Probe: WR 60.0%, PR 2000. This machine can fetch player "
         "stats."},
        {"an entry without statistics is no data",
         {{7, PlayerStats{}}},
         "",
         false,
         "Live stats FAILED for Probe: no data returned" + fail_tail},
        {"the provider's error, untrimmed",
         {{7, PlayerStats{}}},
         " HTTP 503 ",
         false,
         "Live stats FAILED for Probe:  HTTP 503 " + fail_tail},
        {"a blank error is no data",
         {},
         " \t ",
         false,
         "Live stats FAILED for Probe: no data returned" + fail_tail},
    };
    for (const Case& c : cases) {
        // A fresh provider for each case, so the query checked below cannot come from an earlier
        // one.
        FakeProvider fake;
        fake.answer = c.answer;
        fake.error = c.last_error;
        const DiagStatus outcome = livestats_selftest_outcome(fake, {"Probe", 42});
        EXPECT_FALSE(outcome.running) << c.what;
        EXPECT_TRUE(outcome.done) << c.what;
        EXPECT_EQ(outcome.ok, c.ok) << c.what;
        EXPECT_EQ(outcome.message, c.message) << c.what;
        ASSERT_EQ(fake.asked.size(), 1u);
        EXPECT_EQ(fake.asked[0].name, "Probe");
        EXPECT_EQ(fake.asked[0].account_id, 42);
        // The query names a player and no particular ship.
        EXPECT_EQ(fake.asked[0].ship_id, 0);
    }
}

TEST_F(SelftestsTest, LiveStatsAsksForTheSignedInPlayerElseTheSample) {
    struct Case {
        const char* what;
        std::optional<WgSession> session;
        std::string nickname;
        std::int64_t account_id;
    };
    // A blank nickname makes the whole player fall back to the sample, account number included, so
    // the name of one account is never paired with the number of another.
    const std::vector<Case> cases = {
        {"nobody signed in", std::nullopt, "Tidebell_Sample", 561'234'567},
        {"signed in", WgSession{"token", 600'000'123, "na", "Captain", "", 0}, "Captain",
         600'000'123},
        {"blank nickname", WgSession{"token", 600'000'123, "na", " \t", "", 0}, "Tidebell_Sample",
         561'234'567},
    };
    for (const Case& c : cases) {
        // Start signed out, store the session if the case has one, then drop the cached copy, so
        // that the player is found from what was stored.
        clear_wg_session();
        if (c.session) save_wg_session(*c.session);
        clear_cached_wg_session();
        const SelftestPlayer player = livestats_selftest_player();
        EXPECT_EQ(player.nickname, c.nickname) << c.what;
        EXPECT_EQ(player.account_id, c.account_id) << c.what;
    }
    clear_wg_session();
    // The region is derived from the account number, so a new sample number would have to stay
    // within the range that maps to eu.
    EXPECT_EQ(region_from_account_id(livestats_selftest_player().account_id), "eu");
}

TEST_F(SelftestsTest, ConnectionVerdictAndReset) {
    // Only the upper-case mark counts as a failed endpoint.
    EXPECT_FALSE(conn_diag_outcome("Login API:\n  FAILED \u2014 timed out").ok);
    const DiagStatus lower = conn_diag_outcome("note: nothing failed here");
    EXPECT_TRUE(lower.ok);
    EXPECT_EQ(lower.message, "note: nothing failed here");

    // The held body keeps this test running, which the reset below needs in order to show that it
    // changes nothing.
    EXPECT_EQ(start_conn_diag(state, "eu", threads.starter()), running_answer());
    EXPECT_EQ(threads.names, std::vector<std::string>{"conn-diag"});
    reset_conn_diag_status(*state);  // a running test is left alone
    EXPECT_EQ(conn_diag_status(*state), status(true, false, false, "Testing\u2026"));

    // Nothing listens where the probes go: the report marks both endpoints failed.
    const std::string closed = testing::closed_port_url("");
    settings.env().set("TIDEBELL_WG_PROXY_URL", closed);
    // The addresses are redirected after the start but before run_all(), because the probes are
    // made when the body runs.
    ScopedWgHosts hosts({{closed, closed, closed}});
    threads.run_all();
    const json finished = conn_diag_status(*state);
    EXPECT_EQ(finished["done"], true);
    EXPECT_EQ(finished["ok"], false);
    // The report opens with the region given at the start; the rest depends on the system's error
    // texts and is not compared.
    EXPECT_EQ(finished["message"].get<std::string>().rfind("Region: eu\n", 0), 0u);
    // Now that the test has finished, the same reset does clear the slot, message included.
    reset_conn_diag_status(*state);
    EXPECT_EQ(conn_diag_status(*state), status(false, false, false, ""));
}

TEST_F(SelftestsTest, ATestThatCannotStartFinishesAtOnceAndCanBeRetried) {
    threads.refuse_with = "Resource temporarily unavailable";
    const std::string message = "Could not start the test: Resource temporarily unavailable";
    // The answer still says running although no thread began. The slot is finished at once, so
    // whoever polls the status sees the reason and does not wait forever.
    EXPECT_EQ(start_builds_selftest(state, threads.starter()), running_answer());
    EXPECT_EQ(start_livestats_selftest(state, threads.starter()), running_answer());
    EXPECT_EQ(start_conn_diag(state, "na", threads.starter()), running_answer());
    start_patch_selftest(state, threads.starter());
    for (const json& slot : {builds_selftest_status(*state), livestats_selftest_status(*state),
                             conn_diag_status(*state)})
        EXPECT_EQ(slot, status(false, true, false, message));
    // The patch test reports an overall word and a summary where the others have ok and message.
    EXPECT_EQ(
        patch_selftest_status(*state),
        (json{{"done", true}, {"overall", "fail"}, {"running", false}, {"summary", message}}));

    // The failed starts must not have left their slots marked as running, or these retries would
    // be ignored. The refused starts recorded no names, so the list below holds just the two
    // retries.
    threads.refuse_with.clear();
    start_builds_selftest(state, threads.starter());
    start_patch_selftest(state, threads.starter());
    start_patch_selftest(state, threads.starter());  // already running: no second thread
    EXPECT_EQ(threads.names, (std::vector<std::string>{"builds-selftest", "patch-selftest"}));
    EXPECT_EQ(builds_selftest_status(*state), status(true, false, false, "Testing\u2026"));
    // While it runs, the patch status has neither an overall result nor a summary.
    EXPECT_EQ(patch_selftest_status(*state), (json{{"done", false}, {"running", true}}));
}

TEST_F(SelftestsTest, ATestBodyThatFailsStillFinishesItsSlot) {
    // Created before the body runs, so that it sees the failure being reported.
    testing::PanicRecorder panics;
    provider->fail = true;
    start_livestats_selftest(state, threads.starter());
    // The provider's exception must not escape from the body: it is recorded once and its text
    // ends up in the slot's message.
    threads.run_all();
    EXPECT_EQ(livestats_selftest_status(*state),
              status(false, true, false, "The test failed unexpectedly: boom"));
    EXPECT_EQ(panics.facts().size(), 1u);
}

TEST_F(SelftestsTest, BuildsUploadAgainstTheService) {
    testing::FakeHttpService service;
    settings.env().set("BRINEDEX_API_URL", service.base_url());
    struct Case {
        int status;
        bool ok;
        std::string message_start;
    };
    // Only the 204 row passes. 401 and 422 both fail, but with different openings, because 422
    // shows that the key was accepted and the content was not.
    const std::vector<Case> cases = {
        {204, true, "Endpoint reachable \u2014 HTTP 204."},
        {401, false, "HTTP 401 Unauthorized \u2014"},
        {422, false, "HTTP 422 \u2014 auth passed (not 401)"},
    };
    for (const Case& c : cases) {
        service.on("POST", "/api/monitor/builds",
                   testing::CannedResponse{c.status, c.status == 204 ? "" : "{}"});
        // Each pass uses the same slot again, which works because run_all() has finished the
        // previous test.
        start_builds_selftest(state, threads.starter());
        threads.run_all();
        const json answer = builds_selftest_status(*state);
        EXPECT_EQ(answer["running"], false) << c.status;
        EXPECT_EQ(answer["done"], true) << c.status;
        EXPECT_EQ(answer["ok"], c.ok) << c.status;
        EXPECT_EQ(answer["message"].get<std::string>().rfind(c.message_start, 0), 0u)
            << answer["message"];
    }
    // One request per case, so an error status is not retried.
    EXPECT_EQ(service.count("POST", "/api/monitor/builds"), cases.size());

    // With nothing listening there is no status to report, so the message begins differently from
    // the HTTP cases.
    settings.env().set("BRINEDEX_API_URL", testing::closed_port_url(""));
    start_builds_selftest(state, threads.starter());
    threads.run_all();
    const json refused = builds_selftest_status(*state);
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["message"].get<std::string>().rfind("Request failed", 0), 0u)
        << refused["message"];
}

}  // namespace
}  // namespace tidebell
