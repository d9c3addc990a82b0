// The what-if simulator: the baseline or projected figures (`SimulationStats`), the change
// between them (`SimulationDeltas`) and one complete answer (`SimulationResult`), whether computed
// locally or read from the statistics service; the projection, its insight sentence, the reader of
// the service's answer, the JSON forms, and the baseline and player of a local simulation.
//
// Sections: records · projection · service answer and JSON · baseline and player.
// Everything here is a pure function: no state, no I/O, no failure.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "players/player_row.hpp"
#include "players/player_stats.hpp"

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

// --- Projection -------------------------------------------------------------------------------

// Rates from outside may come in percent: above 1.0 is divided by 100, below 0 becomes 0.
double rate_rule(double rate);

struct SimulationProjection {
    SimulationStats projected;
    SimulationDeltas deltas;
};

// The projection of a baseline under target rates ("hit_rate"/"hitRate", "survival_rate"/
// "survivalRate", "spotting_damage_share"/"spottingDamageShare"); adjustments that are absent or
// not an object change nothing.
SimulationProjection project_simulation(const SimulationStats& baseline,
                                        const nlohmann::json* adjustments);

// The one-line insight: the hit-rate sentence ("If you raise your hit rate from 31% to 35%, your
// average damage would rise by 6,452 per battle."), else the damage-change sentence, else the
// fallback.
std::string whatif_summary_text(const SimulationStats& current,
                                std::optional<double> projected_hit_rate,
                                const SimulationDeltas& deltas);

// The insight of a projection of `baseline`: whatif_summary_text, with a changed hit rate read
// with its own damage change (the baseline projected with the hit rate alone moved), so the
// hit-rate sentence never credits it with what the survival and spotting changes add.
std::string whatif_insight_text(const SimulationStats& baseline,
                                const SimulationProjection& projection);

// Who and what a local simulation is about, copied into its result as given.
struct SimulationLabels {
    std::int64_t account_id = 0;
    std::string player_name;
    std::string region;
    bool mock = false;
    std::string error;
    std::string current_source;
    bool baseline_real = false;
    std::string hit_rate_source;
};

// The projection of the baseline with its insight; `current` is the baseline exactly as given.
SimulationResult run_local_simulation(const SimulationStats& baseline,
                                      const nlohmann::json* adjustments, SimulationLabels labels);

// --- Service answer and JSON ------------------------------------------------------------------

// The statistics service's simulation answer, every gap filled from the caller's baseline and
// the local projection. An answer that is not an object, or that yields neither current nor
// projected figures, is marked mock: its numbers are not the service's.
SimulationResult parse_simulation_response(const nlohmann::json& body,
                                           const SimulationStats& baseline, std::int64_t account_id,
                                           std::string_view player_name, std::string_view region);

// Eight fields under their snake_case or camelCase names; all absent for a non-object.
SimulationStats parse_simulation_stats(const nlohmann::json& value);

// The window's forms: absent or non-finite numbers are written as null, every key always.
nlohmann::json simulation_stats_json(const SimulationStats& stats);
nlohmann::json simulation_outcome_json(const SimulationDeltas& deltas);
// Twelve camelCase keys, snake_case inside "current", "projected" and "deltas".
nlohmann::json simulation_result_json(const SimulationResult& result);

// --- Baseline and player ----------------------------------------------------------------------

// The seed of a row: its account id, else the sum of its upper-cased name's code points modulo
// 997; 0 without a row.
std::int64_t simulation_seed(const PlayerRow* row);

// A row's figures with every gap seeded, so one player always gets the same made-up baseline.
SimulationStats baseline_simulation_stats(const PlayerRow* row);
SimulationStats simulation_stats_from_json(const PlayerRow& row);

struct SimulationSourceNotes {
    SimulationStats stats;
    std::string current_source;  // "", "brinedex", "WG" or "brinedex + WG"
    bool baseline_real = false;
    std::string hit_rate_source;
};

inline constexpr std::string_view kPublisherHitRateSource =
    "WG account/info (main battery hits/shots)";

// The row's baseline merged with the statistics service's record and the publisher's own figures
// (keys "hit_rate", "survival_rate", "avg_damage", "win_rate", "battles"), noting the sources.
SimulationSourceNotes simulation_source_notes(const PlayerRow* row, const PlayerStats* service,
                                              const nlohmann::json* publisher);

// The simulated player: the self row, else a non-bot row named exactly as the own name (trimmed,
// any case), else a new row made from the publisher sign-in ("account_id", "nickname",
// "clan_tag", "region"); none otherwise.
std::optional<PlayerRow> resolve_simulation_player(std::span<const PlayerRow> allies,
                                                   std::span<const PlayerRow> enemies,
                                                   std::string_view own_name,
                                                   const nlohmann::json* sign_in);

inline constexpr std::string_view kNoPlayerDetected =
    "No player detected — sign in with Wargaming or start a battle";

// The local what-if answer for the user: their resolved row's seeded baseline, or the seed-0
// baseline marked mock with kNoPlayerDetected when nobody is found.
SimulationResult simulate_for_self(std::span<const PlayerRow> allies,
                                   std::span<const PlayerRow> enemies, std::string_view own_name,
                                   const nlohmann::json* adjustments, std::string_view region,
                                   bool mock, const nlohmann::json* sign_in);

}  // namespace tidebell
