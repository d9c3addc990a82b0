// Match quality and battle narrative for a full 24-player random battle, as the battle monitor
// computes them on every roster change.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "analysis/battle_narrative.hpp"
#include "analysis/match_quality.hpp"

namespace {

using tidebell::PlayerRow;

// Times match scoring and narrative building on two fixed teams of twelve, each once for the bare
// result and once with conversion to JSON, so the gap within a pair is roughly the cost of the
// conversion. The rosters are built before the timing loop and reused by its iterations, which
// keeps their construction out of the figures.
std::vector<PlayerRow> team(std::int64_t first_id, double base_pr) {
    // Indexed by the loop below, so it needs an entry for each of the twelve slots.
    static const char* const kClasses[] = {"CV", "BB", "BB", "BB", "CA", "CL",
                                           "CA", "DD", "DD", "DD", "SS", "DD"};
    std::vector<PlayerRow> rows;
    for (int i = 0; i < 12; ++i) {
        PlayerRow row;
        row.name = "Captain_" + std::to_string(first_id + i);
        row.account_id = first_id + i;
        row.ship_class = kClasses[i];
        // Slots 0 to 2 share one tag, slots 4 and 8 another, and the other seven have none.
        row.clan_tag = i < 3 ? "ABC" : (i % 4 == 0 ? "xyz" : "");
        row.stats_hidden = i == 11;
        // The last slot keeps its stats unset, as a hidden profile.
        if (!row.stats_hidden) {
            tidebell::PlayerStats stats;
            // Slot 10 on a base of 1350 gets pr 1720 and account_pr 1550.
            stats.pr = base_pr + 37.0 * i;
            stats.account_pr = base_pr + 20.0 * i;
            // Slot 5 has stats but no battles in its ship; the others have 40 to 50.
            stats.ship_battles = i == 5 ? 0 : 40 + i;
            stats.ship_wr = 48.0 + 0.5 * i;
            stats.account_wr = 50.0;
            row.stats = stats;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_MatchQuality(benchmark::State& state) {
    const auto allies = team(600'000'000, 1350.0);
    // The distant first id keeps ids and names distinct between the teams.
    const auto enemies = team(700'000'000, 1400.0);
    tidebell::MatchQualityInput input{"Random Battle", "", true, true, false};
    for (auto _ : state) {
        auto quality = tidebell::score_match_quality(allies, enemies, input);
        benchmark::DoNotOptimize(quality);
    }
}
BENCHMARK(BM_MatchQuality);

void BM_MatchQualityJson(benchmark::State& state) {
    const auto allies = team(600'000'000, 1350.0);
    const auto enemies = team(700'000'000, 1400.0);
    tidebell::MatchQualityInput input{"Random Battle", "", true, true, false};
    for (auto _ : state) {
        auto json =
            tidebell::match_quality_json(tidebell::score_match_quality(allies, enemies, input));
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_MatchQualityJson);

void BM_BattleNarrative(benchmark::State& state) {
    const auto allies = team(600'000'000, 1350.0);
    const auto enemies = team(700'000'000, 1400.0);
    for (auto _ : state) {
        auto narrative = tidebell::build_battle_narrative(allies, enemies, "Random Battle",
                                                          "Hotspot", true, true, false, "");
        benchmark::DoNotOptimize(narrative);
    }
}
BENCHMARK(BM_BattleNarrative);

void BM_BattleNarrativeJson(benchmark::State& state) {
    const auto allies = team(600'000'000, 1350.0);
    const auto enemies = team(700'000'000, 1400.0);
    for (auto _ : state) {
        // The narrative is a temporary, so destroying it is timed too.
        auto json = tidebell::battle_narrative_json(tidebell::build_battle_narrative(
            allies, enemies, "Random Battle", "Hotspot", true, true, false, ""));
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_BattleNarrativeJson);

}  // namespace
