// The What-if view's per-frame work: the projection of a full baseline under moved sliders with
// its insight text, against a copy of the simulation answer object in the same run (what the
// view's frame cost when it copied the stored answer every frame). The projection should cost
// at most three copies.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "analysis/whatif_simulator.hpp"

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

// As the view projects every frame (ui/status/whatif's project_whatif): the slider values as the
// adjustments, the projection and its insight.
void BM_SimulationProjection(benchmark::State& state) {
    const tidebell::SimulationStats baseline = full_baseline();
    for (auto _ : state) {
        const json inputs = {
            {"hitRate", 0.42}, {"survivalRate", 0.62}, {"spottingDamageShare", 0.18}};
        const tidebell::SimulationProjection projection =
            tidebell::project_simulation(baseline, &inputs);
        std::string insight = tidebell::whatif_summary_text(baseline, projection.projected.hit_rate,
                                                            projection.deltas);
        benchmark::DoNotOptimize(insight);
    }
}
BENCHMARK(BM_SimulationProjection);

void BM_SimulationAnswerCopy(benchmark::State& state) {
    const json& answer = simulation_answer();
    for (auto _ : state) {
        json copy = answer;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SimulationAnswerCopy);

}  // namespace
