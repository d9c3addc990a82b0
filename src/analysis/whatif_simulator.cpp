/*
 * Projects how changed hit, survival and spotting rates would move a player's damage, win rate and
 * PR, and words the outcome as a sentence. A baseline is built from a roster row, seeded figures
 * and optional service or publisher data, then passed with the target rates to project_simulation,
 * whose result the text and JSON functions use. The path for the player's own row picks the player
 * and labels and runs the projection locally. The path for a service answer keeps the figures it
 * can read and uses the same projection when the projected ones are missing. Rates travel as
 * fractions of 1, whereas win rates are percentages.
 */
#include "analysis/whatif_simulator.hpp"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <cmath>
#include <utility>

#include "analysis/match_quality.hpp"
#include "core/decimal.hpp"
#include "core/lenient_json.hpp"
#include "core/number_text.hpp"
#include "core/region.hpp"
#include "core/saturating.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "players/stats_mapping.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// These three stand in for a missing baseline rate and must stay above 0, because the projection
// divides by the base rates.
constexpr double kDefaultHitRate = 0.31;
constexpr double kDefaultSurvivalRate = 0.45;
constexpr double kDefaultSpottingShare = 0.15;
// The two win-rate factors are win-rate points per percentage point of change: hit rate up by 3
// points adds 1.05.
constexpr double kWinRatePerHitPoint = 0.35;
constexpr double kWinRatePerSurvivalPoint = 0.18;
// These two scale a relative change, not points: survival up by a fifth of itself raises damage by
// 0.12 * 0.2, or 2.4%.
constexpr double kDamagePerSurvivalChange = 0.12;
constexpr double kDamagePerSpottingChange = 0.08;
// PR gained per point of average damage: 8000 more damage gives 12 account PR, and the ship factor
// below turns that into 12.6 ship PR.
constexpr double kAccountPrPerDamage = 0.0015;
constexpr double kShipPrFactor = 1.05;

constexpr std::string_view kFallbackInsight =
    "Adjust the sliders to explore how small stat changes could affect your performance.";
constexpr std::string_view kInvalidSimulationResponse = "Invalid simulation response";

double round1(double value) {
    return std::round(value * 10.0) / 10.0;
}

bool finite(const std::optional<double>& value) {
    return value && std::isfinite(*value);
}

// A present, finite baseline rate through the rate rule, else the default; 0 gives the default.
double base_rate(const std::optional<double>& value, double fallback) {
    // A negative rate becomes 0 under the rate rule and so ends at the default too. With the
    // defaults above 0, the result is above 0 as well, while 62 is read as 0.62.
    const double rate = finite(value) ? rate_rule(*value) : fallback;
    return rate == 0.0 ? fallback : rate;
}

// The target rate under either key name; the base rate when nothing usable (or 0) is there.
double adjusted_rate(const json* adjustments, KeyNames keys, double base) {
    // A null pointer means that no target was given. Returning the base makes target and base
    // equal, so this rate adds nothing to the projected change.
    if (adjustments == nullptr || !adjustments->is_object()) return base;
    const auto number = value_as_f64(pick_value(*adjustments, keys));
    if (!number || !std::isfinite(*number)) return base;
    const double rate = rate_rule(*number);
    return rate == 0.0 ? base : rate;
}

// A PR that is present but 0 counts as none.
std::optional<double> real_pr(const std::optional<double>& value) {
    if (value && *value != 0.0) return value;
    return std::nullopt;
}

// A whole number read through a float: booleans 1/0, numbers truncated and saturated, texts
// trimmed and read as decimal floats; none for anything else or an unreadable text.
std::optional<std::int64_t> whole_number(const json* value) {
    if (value == nullptr) return std::nullopt;
    // Needs its own branch because the JSON library does not count booleans as numbers.
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_number()) return saturating_i64(value->get<double>());
    if (value->is_string()) {
        // A fraction is cut off, not rounded: "12.7" gives 12.
        const auto number = parse_decimal_f64(trim_unicode(value->get_ref<const std::string&>()));
        if (!number) return std::nullopt;
        return saturating_i64(*number);
    }
    return std::nullopt;
}

const json* member(const json& object, std::string_view key) {
    return pick_value(object, {key});
}

// The member's text when it is a non-empty text.
std::optional<std::string> nonempty_text(const json& object, std::string_view key) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

json number_or_null(const std::optional<double>& value) {
    // JSON has no form for NaN or infinity, so both are written as null like a missing figure.
    return finite(value) ? json(*value) : json(nullptr);
}

bool all_absent(const SimulationStats& stats) {
    // Tests presence, not value: a single figure of 0 is enough to make the record count as
    // filled.
    return !stats.hit_rate && !stats.survival_rate && !stats.spotting_damage_share &&
           !stats.avg_damage && !stats.win_rate && !stats.account_pr && !stats.ship_pr &&
           !stats.battles;
}

// The signed damage change with its magnitude rounded and grouped: "+6,452", "-1,234".
std::string damage_change_text(double change) {
    const std::int64_t magnitude = saturating_i64(std::round(std::fabs(change)));
    std::string text = change >= 0.0 ? "+" : "";
    if (change < 0.0) text += '-';
    return text + format_thousands(magnitude);
}

// What the average damage would do, as the end of a sentence: "rise by 6,452 per battle",
// "fall by 1,234 per battle", "not change" (also for a change that rounds to 0).
std::string damage_effect_text(double change) {
    const std::int64_t magnitude = saturating_i64(std::round(std::fabs(change)));
    if (magnitude == 0) return "not change";
    return fmt::format("{} by {} per battle", change > 0.0 ? "rise" : "fall",
                       format_thousands(magnitude));
}

std::optional<double> hit_percent(const std::optional<double>& rate) {
    if (!finite(rate)) return std::nullopt;
    // Rounding to two decimals of a percent lets callers compare two results with == without being
    // misled by tiny float differences: 0.31 and 0.3100001 both give 31.
    return std::round(rate_rule(*rate) * 100.0 * 100.0) / 100.0;
}

std::int64_t non_negative_mod(std::int64_t value, std::int64_t n) {
    // The remainder takes the sign of the dividend in C++, so -7 % 12 is -7 and is lifted to 5.
    // The result lies in 0 to n - 1 provided n is above 0.
    const std::int64_t r = value % n;
    return r < 0 ? r + n : r;
}

std::int64_t code_point_sum(std::string_view text) {
    std::int64_t sum = 0;
    // The ICU macro works on 32-bit offsets, so the text length has to fit into one.
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        // Decodes one code point and moves the index past it, which is what ends the loop.
        // Malformed bytes give a negative value, counted below as U+FFFD. "AB" sums to 65 + 66 =
        // 131.
        U8_NEXT(text.data(), i, length, c);
        sum += c < 0 ? 0xFFFD : c;
    }
    return sum;
}

std::string trimmed_lower(std::string_view text) {
    return unicode_lower(trim_unicode(text));
}

std::string trimmed_text_member(const json& object, std::string_view key) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return {};
    return std::string(trim_unicode(value->get_ref<const std::string&>()));
}

const PlayerRow* first_self_row(std::span<const PlayerRow> allies,
                                std::span<const PlayerRow> enemies) {
    for (auto team : {allies, enemies}) {
        for (const PlayerRow& row : team) {
            // Allies are searched before enemies. The pointer leads into the caller's roster and
            // is valid only as long as that is.
            if (row.is_self) return &row;
        }
    }
    return nullptr;
}

std::optional<PlayerRow> row_from_sign_in(const json& sign_in) {
    const auto id = whole_number(member(sign_in, "account_id"));
    // Without an account id of at least 1 there is no row at all, whatever names the sign-in
    // holds.
    if (!id || *id < 1) return std::nullopt;
    const std::string nickname = trimmed_text_member(sign_in, "nickname");
    const std::string tag = trimmed_text_member(sign_in, "clan_tag");
    const json* region = member(sign_in, "region");
    PlayerRow row;
    if (!tag.empty()) {
        // A tag without a nickname gives "[TAG] Player". With neither, the name below is the id,
        // such as "#12345", so the row has a name in every case.
        row.name = "[" + tag + "] " + (nickname.empty() ? std::string("Player") : nickname);
    } else if (!nickname.empty()) {
        row.name = nickname;
    } else {
        row.name = "#" + std::to_string(*id);
    }
    row.account_id = *id;
    row.clan_tag = tag;
    // A region that is missing or not a text goes in as an empty text, leaving the choice to
    // normalize_region.
    row.brinedex_region = normalize_region(
        region != nullptr && region->is_string() ? region->get_ref<const std::string&>() : "");
    row.is_self = true;
    row.is_bot = false;
    return row;
}

}  // namespace

// --- Projection -------------------------------------------------------------------------------

double rate_rule(double rate) {
    // Exactly 1 is kept and means 100%, while anything above is read as a percentage: 31 gives
    // 0.31. NaN fails both tests and is returned unchanged, so callers that need a finite rate
    // check beforehand.
    if (rate > 1.0) return rate / 100.0;
    if (rate < 0.0) return 0.0;
    return rate;
}

// With hit rate 0.31 raised to 0.341 and the other rates kept, damage 80000 becomes 88000 and win
// rate 50 becomes 51.1. The change of 8000 adds 12 account PR and 12.6 ship PR before rounding, so
// 1400 becomes 1412 and ship PR 1500 becomes 1513.
SimulationProjection project_simulation(const SimulationStats& baseline, const json* adjustments) {
    const double hit = base_rate(baseline.hit_rate, kDefaultHitRate);
    const double surv = base_rate(baseline.survival_rate, kDefaultSurvivalRate);
    const double spot = base_rate(baseline.spotting_damage_share, kDefaultSpottingShare);
    const double hit2 = adjusted_rate(adjustments, {"hit_rate", "hitRate"}, hit);
    const double surv2 = adjusted_rate(adjustments, {"survival_rate", "survivalRate"}, surv);
    const double spot2 =
        adjusted_rate(adjustments, {"spotting_damage_share", "spottingDamageShare"}, spot);

    SimulationProjection out;
    SimulationStats& projected = out.projected;
    SimulationDeltas& deltas = out.deltas;
    projected.hit_rate = hit2;
    projected.survival_rate = surv2;
    projected.spotting_damage_share = spot2;
    projected.battles = baseline.battles;

    const double wr = baseline.win_rate.value_or(0.0);
    // A missing or 0 win rate leaves both the projected value and its delta absent, so no win rate
    // is made up from the change alone.
    if (wr != 0.0) {
        // The rates are fractions, so the factor 100 turns their differences into percentage
        // points. Spotting has no part in the win rate.
        const double d = (hit2 - hit) * 100.0 * kWinRatePerHitPoint +
                         (surv2 - surv) * 100.0 * kWinRatePerSurvivalPoint;
        // The sum and the delta are rounded separately, so the shown delta may differ slightly
        // from the difference of the shown win rates.
        projected.win_rate = round1(wr + d);
        deltas.win_rate = round1(d);
    }

    // Missing damage counts as 0, which projects to 0 with a delta of 0. Both damage fields are
    // therefore set after each call, unlike the win rate and PR.
    const double dmg = baseline.avg_damage.value_or(0.0);
    // Damage follows the hit rate in full proportion, so a tenth more hits means a tenth more
    // damage. Survival and spotting below pass on only 12% and 8% of their relative change.
    const double hit_factor = hit > 0.0 ? hit2 / hit : 1.0;
    const double surv_factor =
        surv > 0.0 ? 1.0 + kDamagePerSurvivalChange * (surv2 / surv - 1.0) : 1.0;
    const double spot_factor =
        spot > 0.0 ? 1.0 + kDamagePerSpottingChange * (spot2 / spot - 1.0) : 1.0;
    // The factors multiply, so gains build on each other: 1.1 for hits and 1.024 for survival turn
    // 80000 into 90112.
    const double dmg2 = ((hit_factor * dmg) * surv_factor) * spot_factor;
    // Kept unrounded because the PR changes are derived from it; only the stored figures are
    // rounded.
    const double change = dmg2 - dmg;
    projected.avg_damage = std::round(dmg2);
    deltas.avg_damage = std::round(change);

    const double a = kAccountPrPerDamage * change;
    const double s = kShipPrFactor * a;
    const auto ship_pr = real_pr(baseline.ship_pr);
    const auto account_pr = real_pr(baseline.account_pr);
    // Each PR borrows the other as its base when its own is missing or 0. An account PR of 1400
    // alone still gives a projection for both, and with neither PR both stay absent.
    const double ship_base = ship_pr ? *ship_pr : account_pr.value_or(0.0);
    if (ship_base != 0.0) {
        projected.ship_pr = std::round(ship_base + s);
        deltas.ship_pr = std::round(s);
    }
    const double account_base = account_pr ? *account_pr : ship_pr.value_or(0.0);
    if (account_base != 0.0) {
        projected.account_pr = std::round(account_base + a);
        deltas.account_pr = std::round(a);
    }
    return out;
}

std::string whatif_summary_text(const SimulationStats& current,
                                std::optional<double> projected_hit_rate,
                                const SimulationDeltas& deltas) {
    const auto from = hit_percent(current.hit_rate);
    const auto to = hit_percent(projected_hit_rate);
    if (from && to) {
        // Applies when both hit rates are known but the damage change is not, which can happen
        // with deltas read from a service answer.
        if (!deltas.avg_damage) return std::string(kFallbackInsight);
        if (*from != *to) {
            return fmt::format(
                "If you {} your hit rate from {:.0f}% to {:.0f}%, your average damage would {}.",
                *to > *from ? "raise" : "lower", round_half_even(*from), round_half_even(*to),
                damage_effect_text(*deltas.avg_damage));
        }
    }
    // Reached when the hit rate is unknown on one side or equal on both, so the sentence names the
    // damage change without giving a cause.
    if (deltas.avg_damage && *deltas.avg_damage != 0.0) {
        return fmt::format("Projected average damage change: {} per battle.",
                           damage_change_text(*deltas.avg_damage));
    }
    return std::string(kFallbackInsight);
}

std::string whatif_insight_text(const SimulationStats& baseline,
                                const SimulationProjection& projection) {
    const auto from = hit_percent(baseline.hit_rate);
    const auto to = hit_percent(projection.projected.hit_rate);
    // With the hit rate unknown or unchanged, the full deltas are right because the sentence will
    // not credit them to the hit rate. Past this test the projected hit rate is known to be
    // present, which the dereference below relies on.
    if (!from || !to || *from == *to)
        return whatif_summary_text(baseline, projection.projected.hit_rate, projection.deltas);
    // The hit-rate sentence names the hit rate's own share of the change, not what the other
    // rates add to it.
    const json hit_alone{{"hit_rate", *projection.projected.hit_rate}};
    // Projects again with the hit rate as the only target. If hits alone bring 8000 damage and
    // better survival lifts the total to 10112, the sentence names 8,000 while the result's deltas
    // keep 10112.
    const SimulationDeltas own = project_simulation(baseline, &hit_alone).deltas;
    return whatif_summary_text(baseline, projection.projected.hit_rate, own);
}

SimulationResult run_local_simulation(const SimulationStats& baseline, const json* adjustments,
                                      SimulationLabels labels) {
    SimulationProjection projection = project_simulation(baseline, adjustments);
    SimulationResult result;
    result.insight = whatif_insight_text(baseline, projection);
    // Stores the baseline as given, without the default rates the projection may have filled in. A
    // missing hit rate stays absent here while the projected one has a value.
    result.current = baseline;
    result.projected = projection.projected;
    result.deltas = projection.deltas;
    result.account_id = labels.account_id;
    result.player_name = std::move(labels.player_name);
    result.region = std::move(labels.region);
    result.mock = labels.mock;
    result.error = std::move(labels.error);
    result.current_source = std::move(labels.current_source);
    result.baseline_real = labels.baseline_real;
    result.hit_rate_source = std::move(labels.hit_rate_source);
    return result;
}

// --- Service answer and JSON ------------------------------------------------------------------

SimulationStats parse_simulation_stats(const json& value) {
    SimulationStats stats;
    if (!value.is_object()) return stats;
    const auto rate = [&](KeyNames keys) -> std::optional<double> {
        const auto number = value_as_f64(pick_value(value, keys));
        // An unreadable rate stays absent instead of becoming 0, so all_absent can still tell an
        // empty record from a filled one.
        if (!number) return std::nullopt;
        return rate_rule(*number);
    };
    stats.hit_rate = rate({"hit_rate", "hitRate"});
    stats.survival_rate = rate({"survival_rate", "survivalRate"});
    stats.spotting_damage_share = rate({"spotting_damage_share", "spottingDamageShare"});
    stats.avg_damage = value_as_f64(pick_value(value, {"avg_damage", "avgDamage"}));
    // Does not go through the rate rule: a win rate stays a percentage such as 52.5, the unit in
    // which the projection adds its change.
    stats.win_rate = value_as_f64(pick_value(value, {"win_rate", "winRate"}));
    stats.account_pr = value_as_f64(pick_value(value, {"account_pr", "accountPr"}));
    stats.ship_pr = value_as_f64(pick_value(value, {"ship_pr", "shipPr"}));
    stats.battles = whole_number(member(value, "battles"));
    return stats;
}

namespace {

SimulationDeltas parse_simulation_deltas(const json& value) {
    SimulationDeltas deltas;
    // Leaves every delta absent, which the summary text handles with its general sentence.
    if (!value.is_object()) return deltas;
    deltas.avg_damage = value_as_f64(pick_value(value, {"avg_damage", "avgDamage"}));
    deltas.win_rate = value_as_f64(pick_value(value, {"win_rate", "winRate"}));
    deltas.account_pr = value_as_f64(pick_value(value, {"account_pr", "accountPr"}));
    deltas.ship_pr = value_as_f64(pick_value(value, {"ship_pr", "shipPr"}));
    return deltas;
}

std::string answer_error(const json& body) {
    // A non-empty error text wins over the message; the message is consulted only when that is
    // missing, empty or not a text.
    if (auto error = nonempty_text(body, "error")) return std::string(trim_unicode(*error));
    const json* message = member(body, "message");
    if (message != nullptr && message->is_string()) {
        return std::string(trim_unicode(message->get_ref<const std::string&>()));
    }
    return {};
}

std::int64_t answer_account_id(const json& body, std::int64_t fallback) {
    for (std::string_view key : {"accountId", "account_id"}) {
        const auto id = whole_number(member(body, key));
        // An id of 0 counts as not given, so the search goes on: "accountId" 0 with "account_id"
        // "42" gives 42, and two zeros give the caller's id.
        if (id && *id != 0) return *id;
    }
    return fallback;
}

}  // namespace

SimulationResult parse_simulation_response(const json& body, const SimulationStats& baseline,
                                           std::int64_t account_id, std::string_view player_name,
                                           std::string_view region) {
    // An answer that is not an object still gives a complete result. Running the baseline without
    // adjustments keeps base and target rates equal, so damage does not change, and the result is
    // marked mock with an error text.
    if (!body.is_object()) {
        SimulationLabels labels;
        labels.account_id = account_id;
        labels.player_name = std::string(player_name);
        labels.region = std::string(region);
        labels.mock = true;
        labels.error = std::string(kInvalidSimulationResponse);
        return run_local_simulation(baseline, nullptr, std::move(labels));
    }
    // Has static lifetime because the lambda below returns a reference to it for missing keys, so
    // no caller has to handle a null pointer.
    static const json kNull;
    const auto under = [&](std::string_view key) -> const json& {
        const json* value = member(body, key);
        return value != nullptr ? *value : kNull;
    };

    SimulationResult result;
    result.error = answer_error(body);
    const SimulationStats answered_current = parse_simulation_stats(under("current"));
    // All or nothing: one readable figure keeps the answered record, and its gaps are not filled
    // from the baseline.
    result.current = all_absent(answered_current) ? baseline : answered_current;
    result.projected = parse_simulation_stats(under("projected"));
    const bool service_projected = !all_absent(result.projected);
    if (!service_projected) {
        const json& adjustments = under("adjustments");
        // Uses the current figures settled just above, so that step has to come first. The targets
        // are those repeated in the answer; if they are not an object, the base rates are kept.
        SimulationProjection local =
            project_simulation(result.current, adjustments.is_object() ? &adjustments : nullptr);
        result.projected = std::move(local.projected);
        // Taken from the same local run as the projected figures, so the two match. Deltas in the
        // answer are read only when its projected figures are used.
        result.deltas = local.deltas;
    } else {
        result.deltas = parse_simulation_deltas(under("deltas"));
    }

    const json& insight = under("insight");
    if (insight.is_string()) {
        result.insight = std::string(trim_unicode(insight.get_ref<const std::string&>()));
    }
    // Also true for an insight that was only blanks, since it has been trimmed. The text made here
    // needs the current, projected and delta figures, which are final by now.
    if (result.insight.empty()) {
        result.insight =
            whatif_summary_text(result.current, result.projected.hit_rate, result.deltas);
    }
    result.account_id = answer_account_id(body, account_id);
    // The camelCase key goes first, then the snake_case one, then the caller's name. Empty texts
    // are passed over at each step.
    if (auto name = nonempty_text(body, "playerName")) {
        result.player_name = std::move(*name);
    } else if (auto snake = nonempty_text(body, "player_name")) {
        result.player_name = std::move(*snake);
    } else {
        result.player_name = std::string(player_name);
    }
    if (auto answered_region = nonempty_text(body, "region")) {
        result.region = std::move(*answered_region);
    } else {
        result.region = region.empty() ? std::string(kDefaultRegion) : std::string(region);
    }
    const json& mock = under("mock");
    // An answer that yields neither current nor projected figures carries no simulation of the
    // service's: the numbers shown are the caller's baseline and the local projection.
    const bool unusable = all_absent(answered_current) && !service_projected;
    // Only a JSON true counts as the service's own mark, not a text or number. An unusable answer
    // is mock even when it says false.
    result.mock = unusable || (mock.is_boolean() && mock.get<bool>());
    return result;
}

json simulation_stats_json(const SimulationStats& stats) {
    json out = json::object();
    out["hit_rate"] = number_or_null(stats.hit_rate);
    out["survival_rate"] = number_or_null(stats.survival_rate);
    out["spotting_damage_share"] = number_or_null(stats.spotting_damage_share);
    out["avg_damage"] = number_or_null(stats.avg_damage);
    out["win_rate"] = number_or_null(stats.win_rate);
    out["account_pr"] = number_or_null(stats.account_pr);
    out["ship_pr"] = number_or_null(stats.ship_pr);
    // Written as an integer apart from the other figures, which are floats passed through the
    // finite test.
    out["battles"] = stats.battles ? json(*stats.battles) : json(nullptr);
    return out;
}

json simulation_outcome_json(const SimulationDeltas& deltas) {
    json out = json::object();
    out["avg_damage"] = number_or_null(deltas.avg_damage);
    out["win_rate"] = number_or_null(deltas.win_rate);
    out["account_pr"] = number_or_null(deltas.account_pr);
    out["ship_pr"] = number_or_null(deltas.ship_pr);
    return out;
}

json simulation_result_json(const SimulationResult& result) {
    json out = json::object();
    out["accountId"] = result.account_id;
    out["playerName"] = result.player_name;
    out["region"] = result.region;
    out["mock"] = result.mock;
    out["error"] = result.error;
    // The nested records use snake_case keys while the outer ones are camelCase, so renaming on
    // one level does not carry over to the other.
    out["current"] = simulation_stats_json(result.current);
    out["projected"] = simulation_stats_json(result.projected);
    out["deltas"] = simulation_outcome_json(result.deltas);
    out["insight"] = result.insight;
    out["currentSource"] = result.current_source;
    out["baselineReal"] = result.baseline_real;
    out["hitRateSource"] = result.hit_rate_source;
    return out;
}

// --- Baseline and player ----------------------------------------------------------------------

std::int64_t simulation_seed(const PlayerRow* row) {
    if (row == nullptr) return 0;
    if (row->account_id != 0) return row->account_id;
    // Upper-casing makes the seed independent of how the name is capitalised, and the remainder
    // keeps it within 0 to 996. The same row thus gives the same seeded figures each time.
    return code_point_sum(unicode_upper(row->name)) % 997;
}

SimulationStats baseline_simulation_stats(const PlayerRow* row) {
    // Seed 100 gives survival 0.42 + 4 * 0.01 = 0.46, spotting 0.18, damage 84100, win rate 49 + 2
    // + 1.5 = 52.5, account PR 1480, ship PR 1480 + 20 = 1500 and 1300 battles, where the row
    // offers nothing better.
    const std::int64_t seed = simulation_seed(row);
    const auto seeded = [seed](std::int64_t n) {
        return static_cast<double>(non_negative_mod(seed, n));
    };
    const auto present = [](const std::optional<double>& value) { return finite(value); };

    SimulationStats stats;
    if (row != nullptr && row->stats) {
        const PlayerStats& s = *row->stats;
        // Account figures are preferred to ship figures for damage, win rate and account PR. A
        // figure is taken when it is finite, so a real 0 is kept and not replaced by a seeded
        // value.
        if (present(s.account_avg_damage)) {
            stats.avg_damage = s.account_avg_damage;
        } else if (present(s.avg_damage)) {
            stats.avg_damage = s.avg_damage;
        }
        if (present(s.account_wr)) {
            stats.win_rate = s.account_wr;
        } else if (present(s.ship_wr)) {
            stats.win_rate = s.ship_wr;
        }
        if (present(s.account_pr)) {
            stats.account_pr = s.account_pr;
        } else if (present(s.pr)) {
            stats.account_pr = s.pr;
        }
        if (present(s.pr)) stats.ship_pr = s.pr;
        if (s.battles) stats.battles = s.battles;
    }
    // The three rates are set for every row, as nothing above fills them. The hit rate is the same
    // constant for each player, while survival and spotting vary with the seed.
    stats.hit_rate = kDefaultHitRate;
    stats.survival_rate = 0.42 + seeded(12) * 0.01;
    stats.spotting_damage_share = 0.14 + seeded(8) * 0.01;
    if (!stats.avg_damage) stats.avg_damage = 84000.0 + seeded(18000);
    if (!stats.win_rate) stats.win_rate = round1(49.0 + seeded(14) + 1.5);
    if (!stats.account_pr) stats.account_pr = 1380.0 + seeded(420);
    // Has to follow the account PR line, because it reads that value without testing it and adds 0
    // to 79 to it.
    if (!stats.ship_pr) stats.ship_pr = *stats.account_pr + seeded(80);
    if (!stats.battles) stats.battles = 1200 + non_negative_mod(seed, 2400);
    return stats;
}

SimulationStats simulation_stats_from_json(const PlayerRow& row) {
    return baseline_simulation_stats(&row);
}

SimulationSourceNotes simulation_source_notes(const PlayerRow* row, const PlayerStats* service,
                                              const json* publisher) {
    SimulationSourceNotes notes;
    SimulationStats& stats = notes.stats;
    // Starts from a complete record, so the sources below only replace single figures and no field
    // is left empty.
    stats = baseline_simulation_stats(row);
    bool real_damage = false;
    bool real_win_rate = false;
    bool label_brinedex = false;
    bool label_wg = false;

    if (service != nullptr) {
        const auto damage =
            finite(service->account_avg_damage)
                ? service->account_avg_damage
                : (finite(service->avg_damage) ? service->avg_damage : std::nullopt);
        // A finite account figure of 0 or less is rejected here without trying the ship figure,
        // and the baseline's damage stays.
        if (damage && *damage > 0.0) {
            stats.avg_damage = damage;
            real_damage = true;
        }
        const auto wr = finite(service->account_wr)
                            ? service->account_wr
                            : (finite(service->ship_wr) ? service->ship_wr : std::nullopt);
        if (wr && *wr > 0.0) {
            stats.win_rate = wr;
            real_win_rate = true;
        }
        // PR and battle counts are taken over but set no flag, so service data holding only these
        // does not count as a real baseline.
        if (finite(service->account_pr) && *service->account_pr > 0.0) {
            stats.account_pr = service->account_pr;
        }
        if (finite(service->pr) && *service->pr > 0.0) stats.ship_pr = service->pr;
        if (service->battles && *service->battles != 0) stats.battles = service->battles;
        label_brinedex = real_damage || real_win_rate;
    }

    if (publisher != nullptr && publisher->is_object()) {
        const auto rate = [](const std::optional<double>& number) {
            // Does not lift negative numbers to 0, so callers test the result for being above 0.
            // It reads the optional directly and must be called only with a value present.
            return *number > 1.0 ? *number / 100.0 : *number;
        };
        const auto hit = value_as_f64(member(*publisher, "hit_rate"));
        if (hit && rate(hit) > 0.0) {
            stats.hit_rate = rate(hit);
            notes.hit_rate_source = std::string(kPublisherHitRateSource);
            label_wg = true;
        }
        const auto survival = value_as_f64(member(*publisher, "survival_rate"));
        if (survival) {
            // Any readable survival rate earns the label, even a 0, but only one above 0 replaces
            // the seeded figure.
            label_wg = true;
            if (rate(survival) > 0.0) stats.survival_rate = rate(survival);
        }
        // The publisher's damage and win rate only fill gaps: a figure already taken from the
        // service is not overwritten.
        if (!real_damage) {
            const auto damage = value_as_f64(member(*publisher, "avg_damage"));
            if (damage && *damage > 0.0) {
                stats.avg_damage = damage;
                real_damage = true;
            }
        }
        if (!real_win_rate) {
            const auto wr = value_as_f64(member(*publisher, "win_rate"));
            if (wr && *wr > 0.0) {
                stats.win_rate = wr;
                real_win_rate = true;
            }
        }
        const std::int64_t battles = whole_number(member(*publisher, "battles")).value_or(0);
        // The baseline fills the count when the row has none, so the publisher's number gets in
        // only where the count so far is exactly 0.
        if (battles != 0 && stats.battles.value_or(0) == 0) stats.battles = battles;
    }

    if (label_brinedex) notes.current_source = "brinedex";
    // Joins the second label with " + " only when the first is there, so either label can also
    // stand alone.
    if (label_wg) notes.current_source += notes.current_source.empty() ? "WG" : " + WG";
    // One measured figure among hit rate, damage and win rate is enough; a survival rate by itself
    // is not.
    notes.baseline_real = !notes.hit_rate_source.empty() || real_damage || real_win_rate;
    return notes;
}

std::optional<PlayerRow> resolve_simulation_player(std::span<const PlayerRow> allies,
                                                   std::span<const PlayerRow> enemies,
                                                   std::string_view own_name, const json* sign_in) {
    // A marked self row wins even if another row matches the own name. It is returned as a copy,
    // so the result does not depend on the roster's lifetime.
    if (const PlayerRow* self = first_self_row(allies, enemies)) return *self;
    const std::string wanted = trimmed_lower(own_name);
    if (!wanted.empty()) {
        for (auto team : {allies, enemies}) {
            for (const PlayerRow& row : team) {
                // Bots are passed over because one may bear the same name. Both sides are trimmed
                // and lower-cased, and a blank own name skips this search altogether.
                if (!row.is_bot && trimmed_lower(row.name) == wanted) return row;
            }
        }
    }
    if (sign_in != nullptr && sign_in->is_object()) return row_from_sign_in(*sign_in);
    return std::nullopt;
}

SimulationResult simulate_for_self(std::span<const PlayerRow> allies,
                                   std::span<const PlayerRow> enemies, std::string_view own_name,
                                   const json* adjustments, std::string_view region, bool mock,
                                   const json* sign_in) {
    const auto player = resolve_simulation_player(allies, enemies, own_name, sign_in);
    SimulationLabels labels;
    if (!player) {
        labels.player_name = "You";
        labels.region = region.empty() ? std::string(kDefaultRegion) : std::string(region);
        // Set whatever the caller passed, since the figures come from seed 0 and belong to nobody:
        // 84000 damage, 50.5% win rate, PR 1380 and 1200 battles.
        labels.mock = true;
        labels.error = std::string(kNoPlayerDetected);
        return run_local_simulation(baseline_simulation_stats(nullptr), adjustments,
                                    std::move(labels));
    }
    // The region is chosen in order from the argument, the player's row, the account id and the
    // default. The id is consulted only when it is above 0.
    std::string chosen(region);
    if (chosen.empty()) {
        chosen = trimmed_lower(player->brinedex_region.value_or(""));
        if (chosen.empty() && player->account_id > 0) {
            chosen =
                region_from_account_id(player->account_id).value_or(std::string(kDefaultRegion));
        }
    }
    // Needed for a region given by the caller, which has not been trimmed or lowered yet. One made
    // of blanks becomes empty here and falls to the default on the next line.
    chosen = trimmed_lower(chosen);
    if (chosen.empty()) chosen = kDefaultRegion;
    const std::string name(trim_unicode(player->name));
    labels.account_id = player->account_id;
    // A name of blanks only is shown as "You", the same label as when no player is found.
    labels.player_name = name.empty() ? "You" : name;
    labels.region = std::move(chosen);
    labels.mock = mock;
    return run_local_simulation(simulation_stats_from_json(*player), adjustments,
                                std::move(labels));
}

}  // namespace tidebell
