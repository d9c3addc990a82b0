// The What-if view's per-frame work: the local projection answer of a full baseline under moved
// sliders, against a copy of the simulation answer object (which the central panel makes every
// frame) in the same run. The view answer should cost at most three copies.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "analysis/whatif_simulator.hpp"
#include "commands/whatif_commands.hpp"

namespace {

using nlohmann::json;

tidebell::SimulationStats full_baseline() {
    tidebell::PlayerRow row;
    row.account_id = 527'000'123;
    row.name = "Captain_Kidd";
    return tidebell::baseline_simulation_stats(&row);
}

const json& simulation_answer() {
    static const json answer = [] {
        const json inputs = {{"hit_rate", 0.35}};
        tidebell::PlayerRow row;
        row.account_id = 527'000'123;
        row.name = "Captain_Kidd";
        row.is_self = true;
        const std::vector<tidebell::PlayerRow> allies = {row};
        return tidebell::simulation_result_json(
            tidebell::simulate_for_self(allies, {}, "", &inputs, "eu", false, nullptr));
    }();
    return answer;
}

void BM_SimulationViewJson(benchmark::State& state) {
    const json baseline = tidebell::simulation_stats_json(full_baseline());
    const json inputs = {
        {"hit_rate", 0.42}, {"survival_rate", 0.62}, {"spotting_damage_share", 0.18}};
    for (auto _ : state) {
        json view = tidebell::simulation_view_json(baseline, inputs);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_SimulationViewJson);

void BM_SimulationAnswerCopy(benchmark::State& state) {
    const json& answer = simulation_answer();
    for (auto _ : state) {
        json copy = answer;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SimulationAnswerCopy);

}  // namespace
