/*
 * Answers what a player's results would look like under changed inputs. simulate_stats looks in
 * the result cache, and on a miss queues a job that runs build_simulation_baseline; that gathers
 * the player's figures, asks the provider and falls back to a local simulation when it gets no
 * answer. Both read the battle status and the sign-in through read_scene, so player and region are
 * chosen by the same rules. simulation_view_json stands apart: it projects from a baseline handed
 * to it and touches no shared state.
 */
#include "commands/whatif_commands.hpp"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/whatif_simulator.hpp"
#include "clan/clan_dashboard_ops.hpp"
#include "commands/command_runner.hpp"
#include "commands/replay_lookups.hpp"
#include "core/json.hpp"
#include "core/json_members.hpp"
#include "core/lenient_json.hpp"
#include "core/region.hpp"
#include "core/saturating.hpp"
#include "core/text_util.hpp"
#include "monitor/battle_reader.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// Labels for a provider answer that names no source: the first for a real answer, the second for a
// mock one whose baseline is real but whose notes give no source text either.
constexpr std::string_view kServiceSourceLabel = "brinedex Monitor API";
constexpr std::string_view kBothSourcesLabel = "WG + brinedex";

// What a simulation needs from the battle status and the stored sign-in.
struct SimulationScene {
    std::vector<PlayerRow> allies;
    std::vector<PlayerRow> enemies;
    std::string self_name;
    bool stats_mock = false;
    SignInSummary sign_in;
    std::string region;

    // Points into this scene, so it must not outlive it; null when the stored sign-in is not an
    // object.
    const json* sign_in_json() const {
        return sign_in.sign_in_json.is_object() ? &sign_in.sign_in_json : nullptr;
    }
};

// Dereferences the monitor without a test, so `state.monitor` must be set.
SimulationScene read_scene(const ApiState& state) {
    SimulationScene scene;
    const json status = status_snapshot(*state.monitor);
    scene.allies = roster_rows_from_json(status, "allies");
    scene.enemies = roster_rows_from_json(status, "enemies");
    scene.self_name = text_member(status, "self_name");
    scene.stats_mock = bool_member(status, "stats_mock");
    scene.sign_in = sign_in_summary();
    // The roster's region, else the sign-in's, else "eu": one rule for the job key and the
    // answer, so both name the same region.
    scene.region = clan_request_region("", scene.allies, scene.enemies, scene.sign_in.region);
    return scene;
}

json local_simulation(const SimulationScene& scene, const json& request, bool mock) {
    return simulation_result_json(simulate_for_self(scene.allies, scene.enemies, scene.self_name,
                                                    &request, scene.region, mock,
                                                    scene.sign_in_json()));
}

// Null, a list or a plain value all become {}, so they share one job key with an empty request.
json request_object(const json& request) {
    return request.is_object() ? request : json::object();
}

// A baseline number: absent for null or a missing key, none at all (the whole baseline unread)
// for any other kind.
bool read_number(const json& object, std::string_view key, std::optional<double>& out) {
    const auto member = object.find(key);
    if (member == object.end() || member->is_null()) return true;
    // Text and booleans fail here: "52" is not read as 52.
    if (!member->is_number()) return false;
    out = member->get<double>();
    return true;
}

SimulationStats baseline_from_view(const json& baseline) {
    if (!baseline.is_object()) return {};
    SimulationStats stats;
    std::optional<double> battles;
    const bool readable =
        read_number(baseline, "hit_rate", stats.hit_rate) &&
        read_number(baseline, "survival_rate", stats.survival_rate) &&
        read_number(baseline, "spotting_damage_share", stats.spotting_damage_share) &&
        read_number(baseline, "avg_damage", stats.avg_damage) &&
        read_number(baseline, "win_rate", stats.win_rate) &&
        read_number(baseline, "account_pr", stats.account_pr) &&
        read_number(baseline, "ship_pr", stats.ship_pr) &&
        read_number(baseline, "battles", battles);
    // The chain stops at the first bad field with earlier ones already filled in, so the partial
    // result is dropped: a good hit_rate beside a win_rate of "52" leaves both absent.
    if (!readable) return {};
    // Read as a double like the other fields. A plain cast of a double beyond the 64-bit range
    // would be undefined, hence the saturating conversion.
    if (battles) stats.battles = saturating_i64(*battles);
    return stats;
}

}  // namespace

json build_simulation_baseline(ApiState& state, const json& raw_request) {
    const json request = request_object(raw_request);
    const SimulationScene scene = read_scene(state);
    // With mock statistics neither the lookup nor the provider is asked.
    if (scene.stats_mock) return local_simulation(scene, request, true);

    const auto player = resolve_simulation_player(scene.allies, scene.enemies, scene.self_name,
                                                  scene.sign_in_json());
    // The mock flag is true only when nobody was found; a player whose account id is 0 is still
    // simulated locally, but not marked as mock.
    if (!player || player->account_id <= 0) return local_simulation(scene, request, !player);

    const std::string name(trim_unicode(player->name));
    const bool own_player =
        scene.sign_in.account_id > 0 && scene.sign_in.account_id == player->account_id;
    const AccountLookup lookup =
        player_stats_lookup(*state.monitor, player->account_id, name, scene.region, own_player);
    SimulationSourceNotes notes;
    // With neither lookup result, the figures the resolved player already carries serve as the
    // baseline, and the other notes keep their defaults.
    if (!lookup.stats && !lookup.own_stats) {
        notes.stats = simulation_stats_from_json(*player);
    } else {
        notes = simulation_source_notes(&*player, lookup.stats ? &*lookup.stats : nullptr,
                                        lookup.own_stats ? &*lookup.own_stats : nullptr);
    }

    // Covers the provider call and the labelling of its answer. A failure in the lookup above is
    // not caught here and goes on to the caller.
    try {
        std::optional<SimulationResult> answer = state.monitor->provider->simulate(
            player->account_id, request, scene.region, notes.stats, name);
        if (!answer) return local_simulation(scene, request, false);
        // An answer that names its source passes unchanged. Otherwise a real answer gets the
        // service label, a mock one over a real baseline is relabelled as real, and a mock one
        // without such a baseline stays mock with no source.
        if (answer->current_source.empty()) {
            if (!answer->mock) {
                answer->current_source = kServiceSourceLabel;
                answer->baseline_real = true;
            } else if (notes.baseline_real) {
                answer->mock = false;
                answer->baseline_real = true;
                answer->current_source = trim_unicode(notes.current_source).empty()
                                             ? std::string(kBothSourcesLabel)
                                             : notes.current_source;
                answer->hit_rate_source = notes.hit_rate_source;
            }
        }
        return simulation_result_json(*answer);
    } catch (...) {
        // The view still gets figures to show, marked as mock, with the failure text beside them.
        json local = local_simulation(scene, request, true);
        local["error"] = "Simulation fetch failed: " + panic_message(std::current_exception());
        return local;
    }
}

json simulation_job(ApiState& state, const json& request) {
    return build_simulation_baseline(state, request);
}

json simulate_stats(const std::shared_ptr<ApiState>& state, const json& inputs) {
    return run_command(
        "simulate_stats",
        [&]() -> json {
            const SimulationScene scene = read_scene(*state);
            // Leaves before the cache and the job queue, so demo answers are computed anew on each
            // call.
            if (state->monitor->demo.load()) return build_simulation_baseline(*state, inputs);
            const auto player = resolve_simulation_player(scene.allies, scene.enemies,
                                                          scene.self_name, scene.sign_in_json());
            const std::int64_t account_id = player ? player->account_id : 0;
            // Without a player and with empty inputs in "eu" the key is "simulation:0:eu:{}". Any
            // part that differs gives another cached answer and another job.
            const std::string key = "simulation:" + std::to_string(account_id) + ":" +
                                    scene.region + ":" + compact_json(request_object(inputs));
            if (auto hit = cached_result(*state, key)) return std::move(*hit);
            // The inputs are copied because the job can run after this call has returned. The
            // lambda holds a plain pointer and does not itself keep the state alive.
            start_job_once(state, key, [state_ref = state.get(), inputs] {
                return simulation_job(*state_ref, inputs);
            });
            return loading_answer("simulation",
                                  {{"account_id", account_id}, {"region", scene.region}});
        },
        [](const std::string& text) {
            // Built from nothing but the failure text, since the failure may have come from
            // reading the scene; the region is therefore the default one.
            SimulationResult failed;
            failed.region = kDefaultRegion;
            failed.error = "Simulation error: " + text;
            return simulation_result_json(failed);
        });
}

json simulation_view_json(const json& baseline, const json& inputs) {
    // An unreadable baseline does not stop the answer: the projection then runs on absent figures.
    const SimulationStats current = baseline_from_view(baseline);
    const json adjustments = request_object(inputs);
    // All four parts of the answer come from this one projection and the same `current`, so they
    // cannot disagree.
    const SimulationProjection projection = project_simulation(current, &adjustments);
    return {{"current", simulation_stats_json(current)},
            {"projected", simulation_stats_json(projection.projected)},
            {"deltas", simulation_outcome_json(projection.deltas)},
            {"insight", whatif_insight_text(current, projection)}};
}

}  // namespace tidebell
