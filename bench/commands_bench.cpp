// Commands run every frame: a cached report answer must cost little more than the cache read it
// stands on, and reading the toasts must be cheap.
#include <benchmark/benchmark.h>

#include "commands/api_state.hpp"
#include "commands/replay_lookups.hpp"
#include "commands/toast_list.hpp"
#include "monitor/battle_reader.hpp"

namespace tidebell {
namespace {

using nlohmann::json;

const std::string kFile = "20241107_152602_PWSD108-Oland_45_Zigzag.wowsreplay";

// The size of a real report's ratings answer: 24 players with their figures.
json report_sized_answer() {
    json by_name = json::object();
    for (int i = 0; i < 24; ++i) {
        by_name["Player_" + std::to_string(i)] = {
            {"pr", 1500 + i},    {"wr", 51.5},          {"battles", 4000 + i},
            {"damage", 45000.0}, {"frags", 0.9},        {"ship_pr", 1600},
            {"ship_wr", 53.1},   {"ship_battles", 120}, {"clan_tag", "TAG"}};
    }
    return {{"ready", true}, {"by_name", by_name}, {"badges_by_name", json::object()}};
}

std::shared_ptr<ApiState> state_with_answer() {
    auto reader = std::make_shared<BattleReader>();
    auto state = api_state_new(reader, [](BackgroundJob) { return std::string(); });
    ttl_cache_insert(state->result_cache, "replay_pr:" + kFile, report_sized_answer());
    return state;
}

void BM_RequestReplayPrCacheHit(benchmark::State& bench) {
    auto state = state_with_answer();
    for (auto _ : bench)
        benchmark::DoNotOptimize(request_replay_pr(state, kFile));
}
BENCHMARK(BM_RequestReplayPrCacheHit);

// The baseline: the bare cache read of the same object.
void BM_BareTtlCacheGet(benchmark::State& bench) {
    auto state = state_with_answer();
    const std::string key = "replay_pr:" + kFile;
    for (auto _ : bench)
        benchmark::DoNotOptimize(ttl_cache_get(state->result_cache, key));
}
BENCHMARK(BM_BareTtlCacheGet);

void BM_CurrentToastsOfFour(benchmark::State& bench) {
    ToastList list;
    for (const char* text : {"Publishing battle report…", "Card saved — paste it anywhere.",
                             "Share failed: timed out", "Thanks — battle-data sharing is on."})
        push_toast(list, ToastKind::Success, text, std::chrono::hours(1));
    for (auto _ : bench)
        benchmark::DoNotOptimize(current_toasts(list));
}
BENCHMARK(BM_CurrentToastsOfFour);

}  // namespace
}  // namespace tidebell
