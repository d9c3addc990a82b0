// The What-if answer (`simulate_stats`) decoded into `SimulationResult`: the simulation as
// `simulation_result_json` writes it, a loading answer, or a failure with only its error text.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "analysis/whatif_simulator.hpp"
#include "players/player_stats.hpp"

namespace tidebell::ui {

struct WhatifAnswer {
    bool loading = false;
    std::string error;                       // a failure's text, or the simulation's own "error"
    std::optional<SimulationResult> result;  // none while loading or for a bare failure
};

JsonRead<WhatifAnswer> decode_whatif(const nlohmann::json& answer);

// The inputs of the projection: each slider value, or null when it is not finite.
nlohmann::json whatif_inputs_json(double hit_rate, double survival_rate, double spotting_share);

// The projection of the baseline `current` under the three slider values, and its one-line
// insight.
struct WhatifProjection {
    SimulationProjection projection;
    std::string insight;
};
WhatifProjection project_whatif(const SimulationStats& current, double hit_rate,
                                double survival_rate, double spotting_share);

}  // namespace tidebell::ui
