/*
 * Turns a simulation answer into a typed record, and runs a projection directly from three slider
 * values. Decoding sorts an answer into loading, bare failure or full result; the nested readers
 * hand back an error text, where empty means success. The direct path packs the sliders as JSON,
 * projects the baseline and then words the insight from that projection.
 */
#include "ui/status/whatif.hpp"

#include <cmath>

#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

using nlohmann::json;

namespace {

std::string read_stats(const json& value, SimulationStats& out) {
    FieldReader in(value);
    in.number("hit_rate", out.hit_rate);
    in.number("survival_rate", out.survival_rate);
    in.number("spotting_damage_share", out.spotting_damage_share);
    in.number("avg_damage", out.avg_damage);
    in.number("win_rate", out.win_rate);
    in.number("account_pr", out.account_pr);
    in.number("ship_pr", out.ship_pr);
    in.integer("battles", out.battles);
    return in.error();
}

// Only the four projected outcomes are read as deltas; hit rate, survival rate and spotting share
// are not.
std::string read_deltas(const json& value, SimulationDeltas& out) {
    FieldReader in(value);
    in.number("avg_damage", out.avg_damage);
    in.number("win_rate", out.win_rate);
    in.number("account_pr", out.account_pr);
    in.number("ship_pr", out.ship_pr);
    return in.error();
}

// Multi-word keys are camelCase here but snake_case inside the nested stats and deltas, and must
// match the writer's spelling. Each lambda returns its nested reader's error to this reader.
std::string read_result(const json& value, SimulationResult& out) {
    FieldReader in(value);
    in.integer("accountId", out.account_id);
    in.text("playerName", out.player_name);
    in.text("region", out.region);
    in.boolean("mock", out.mock);
    in.text("error", out.error);
    in.object("current", [&](const json& v) { return read_stats(v, out.current); });
    in.object("projected", [&](const json& v) { return read_stats(v, out.projected); });
    in.object("deltas", [&](const json& v) { return read_deltas(v, out.deltas); });
    in.text("insight", out.insight);
    in.text("currentSource", out.current_source);
    in.boolean("baselineReal", out.baseline_real);
    in.text("hitRateSource", out.hit_rate_source);
    return in.error();
}

}  // namespace

// A loading or failure answer still counts as a successful read, with its state in the record;
// JsonRead's failure is kept for a result whose fields cannot be read.
JsonRead<WhatifAnswer> decode_whatif(const json& answer) {
    WhatifAnswer decoded;
    if (is_loading_answer(answer)) {
        decoded.loading = true;
        return {std::move(decoded), {}};
    }
    if (auto error = failure_only_answer(answer, "current")) {
        decoded.error = std::move(*error);
        return {std::move(decoded), {}};
    }
    SimulationResult result;
    if (std::string error = read_result(answer, result); !error.empty())
        return JsonRead<WhatifAnswer>::failure(std::move(error));
    // Copied before the move below empties `result`, so the simulation's own error sits in the
    // same field as a bare failure's.
    decoded.error = result.error;
    decoded.result = std::move(result);
    return {std::move(decoded), {}};
}

json whatif_inputs_json(double hit_rate, double survival_rate, double spotting_share) {
    // JSON has no form for NaN or infinity, so (52.5, NaN, 10) gives hitRate 52.5, survivalRate
    // null and spottingDamageShare 10.
    const auto number = [](double v) { return std::isfinite(v) ? json(v) : json(); };
    return {{"hitRate", number(hit_rate)},
            {"survivalRate", number(survival_rate)},
            {"spottingDamageShare", number(spotting_share)}};
}

WhatifProjection project_whatif(const SimulationStats& current, double hit_rate,
                                double survival_rate, double spotting_share) {
    const json inputs = whatif_inputs_json(hit_rate, survival_rate, spotting_share);
    WhatifProjection out{project_simulation(current, &inputs), {}};
    out.insight = whatif_insight_text(current, out.projection);
    return out;
}

}  // namespace tidebell::ui
