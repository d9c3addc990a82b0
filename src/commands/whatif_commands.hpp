// The What-if tab's commands: the simulation answer (who is simulated, the baseline and where its
// figures came from), fetched by one background job per player, region and inputs and computed
// at once in demo mode; and the view answer, a local projection the view recomputes whenever
// the sliders move.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/api_state.hpp"

namespace tidebell {

// The cached simulation answer, else a loading answer while one job computes it; computed on
// the calling thread in demo mode. Never fails: an unexpected failure answers the "eu"
// simulation answer with "Simulation error: " and the failure text.
nlohmann::json simulate_stats(const std::shared_ptr<ApiState>& state, const nlohmann::json& inputs);

// The simulation answer: the battle's (or the signed-in) player, their baseline from the
// statistics service and the publisher, the provider's simulation or the local one.
nlohmann::json build_simulation_baseline(ApiState& state, const nlohmann::json& request);

// The work of the job `simulate_stats` queues.
nlohmann::json simulation_job(ApiState& state, const nlohmann::json& request);

// {"current", "projected", "deltas", "insight"} of the baseline (read back by its exact field
// names; any unreadable field makes the whole baseline absent) under the inputs. Pure.
nlohmann::json simulation_view_json(const nlohmann::json& baseline, const nlohmann::json& inputs);

}  // namespace tidebell
