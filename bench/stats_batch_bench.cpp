// A 24-player roster asked of the statistics service provider against the fake service, every
// answer held back 20 ms, on the service path (a key, healthy service) and on the publisher path
// (no key), with a fresh provider each round. Beside each batch the same number of requests is
// sent one after another with send_json: the batch must take at most half of that time.
// Counters: requests per batch, the sequential time of that many calls (ms) and the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_services/fake_stats_service.hpp"
#include "net/circuit_breaker.hpp"
#include "net/http.hpp"
#include "stats/brinedex_provider.hpp"
#include "stats/expected_values.hpp"

namespace {

using namespace tidebell;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kAnswerDelay{20};
constexpr int kRosterSize = 24;

// The fake for the whole run, with an empty settings folder and the publisher proxy on it (never
// stopped: the process ends with it).
testing::FakeStatsService& fake() {
    static testing::FakeStatsService* service = [] {
        const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                           ("stats_batch_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        ::setenv("APPDATA", root.c_str(), 1);
        auto* made = new testing::FakeStatsService();
        ::setenv("TIDEBELL_WG_PROXY_URL", made->wg_proxy_url().c_str(), 1);
        // Every answer waits 20 ms, as a distant service would.
        made->http().set_observer(
            [](const testing::RecordedRequest&) { std::this_thread::sleep_for(kAnswerDelay); });
        // Claimed for the run: no expected-values refresh joins the requests.
        expected_values_refresh_stamp().claim(std::chrono::hours(48));
        return made;
    }();
    return *service;
}

std::vector<PlayerQuery> roster() {
    std::vector<PlayerQuery> players;
    for (int i = 0; i < kRosterSize; ++i)
        players.push_back({"Bench_Sailor_" + std::to_string(i), 600'000'000 + i, 4290689008});
    return players;
}

double sequential_ms(std::size_t calls) {
    RequestOptions options;
    options.timeout_secs = 5;
    const HttpRequest request = new_json_request(fake().base_url() + "/api/monitor/health");
    const auto start = Clock::now();
    for (std::size_t i = 0; i < calls; ++i)
        send_json(request, options);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void run_batch(benchmark::State& state, const std::string& key) {
    const std::vector<PlayerQuery> players = roster();
    double requests = 0;
    double batch_ms = 0;
    double baseline_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fake().reset();
        fake().http().set_observer(
            [](const testing::RecordedRequest&) { std::this_thread::sleep_for(kAnswerDelay); });
        brinedex_breaker().record_success();
        wargaming_stats_api_breaker().record_success();
        BrinedexProvider provider(fake().site_url(), key, 8, 300, kStatsBatchSize, "eu");
        ShipDb db = new_ship_db();
        db.load->loaded = true;
        provider.use_ship_db(db);
        state.ResumeTiming();

        const auto start = Clock::now();
        PlayerStatsMap answer = provider.player_stats(players);
        batch_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        benchmark::DoNotOptimize(answer);

        state.PauseTiming();
        const std::size_t sent = fake().http().requests().size();
        if (answer.size() != players.size()) state.SkipWithError("a player went unanswered");
        requests += static_cast<double>(sent);
        baseline_ms += sequential_ms(sent);
        state.ResumeTiming();
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["requests"] = requests / rounds;
    state.counters["batch_ms"] = batch_ms / rounds;
    state.counters["sequential_ms"] = baseline_ms / rounds;
    state.counters["ratio"] = batch_ms / baseline_ms;
}

void BM_StatsBatchServicePath(benchmark::State& state) {
    run_batch(state, "bench-key");
}
BENCHMARK(BM_StatsBatchServicePath)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatsBatchPublisherPath(benchmark::State& state) {
    run_batch(state, "");
}
BENCHMARK(BM_StatsBatchPublisherPath)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// One send_json per roster player, one after another: the plain per-player baseline.
void BM_SequentialSendJson24(benchmark::State& state) {
    fake();
    for (auto _ : state)
        benchmark::DoNotOptimize(sequential_ms(kRosterSize));
}
BENCHMARK(BM_SequentialSendJson24)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
