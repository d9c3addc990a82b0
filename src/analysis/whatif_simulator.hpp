// The what-if simulator's records: the baseline or projected figures (`SimulationStats`), the
// change between them (`SimulationDeltas`) and one complete answer (`SimulationResult`), whether
// computed locally or read from the statistics service. The projection, the readers and the
// JSON forms come with the simulator itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tidebell {

// Rates are fractions (0.31 is 31 %), though outside sources may give them in percent; the
// win rate is in percent.
struct SimulationStats {
    std::optional<double> hit_rate;
    std::optional<double> survival_rate;
    std::optional<double> spotting_damage_share;
    std::optional<double> avg_damage;
    std::optional<double> win_rate;
    std::optional<double> account_pr;
    std::optional<double> ship_pr;
    std::optional<std::int64_t> battles;
};

struct SimulationDeltas {
    std::optional<double> avg_damage;
    std::optional<double> win_rate;
    std::optional<double> account_pr;
    std::optional<double> ship_pr;
};

struct SimulationResult {
    SimulationStats current;
    SimulationStats projected;
    SimulationDeltas deltas;
    std::string player_name;
    std::string region;
    std::string error;  // empty: none
    std::string insight;
    std::string current_source;
    std::string hit_rate_source;
    std::int64_t account_id = 0;
    bool mock = false;  // not the service's simulation of the real player
    bool baseline_real = false;
};

}  // namespace tidebell
