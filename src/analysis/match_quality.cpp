/*
 * Rates how even a battle is from 0 to 100 and explains the rating in text. score_match_quality
 * checks readiness and scope first, then collects factors that each carry a score, a weight and a
 * sentence; a full battle gets four, a partial one gets team balance alone. Paths that leave early
 * keep the default score and an empty factor list, and show the status message or a scope note.
 * The factor functions depend on the caller for the right row list: rated rows, except for class
 * distribution, which takes rows with a class. The rounding helpers at the end serve both the
 * texts and the JSON.
 */
#include "analysis/match_quality.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "analysis/win_chance.hpp"
#include "core/text_util.hpp"

namespace tidebell {

namespace {

// The four weights add up to 1.0, which weighted_overall relies on: four scores of 100 must give
// 100. A change to one has to be balanced in the others.
constexpr double kTeamBalanceWeight = 0.35;
constexpr double kDivisionsWeight = 0.20;
constexpr double kSkillWeight = 0.25;
constexpr double kClassWeight = 0.20;
// Players below this PR count as weak; a team is pulled down by half its mean shortfall.
constexpr double kWeakPr = 1000.0;

// Clamps to [lo, hi]; NaN gives lo, so a broken input can never reach a cast or a comparison.
double clamp_score(double value, double lo, double hi) {
    // Written as a negated >= because any comparison with NaN is false; a plain value < lo would
    // let NaN pass.
    if (!(value >= lo)) return lo;
    return value > hi ? hi : value;
}

// Needs at least one value, since an empty span would divide zero by zero and give NaN. The
// callers test for empty lists first.
double mean(std::span<const double> values) {
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

// Divides by the number of values, not by one less: 1000 and 1400 give 200.
double population_std_dev(std::span<const double> values) {
    const double m = mean(values);
    double sum = 0.0;
    for (double v : values)
        sum += (v - m) * (v - m);
    return std::sqrt(sum / static_cast<double>(values.size()));
}

// Mean PR minus half the mean shortfall below the weak line.
double effective_pr(std::span<const double> prs) {
    // A rating above the line adds no credit, so a strong player cannot cancel a weak one's
    // shortfall. For 800 and 1600 the mean is 1200, the shortfall 200, and the result 1200 - 0.5 *
    // 200 / 2 = 1150.
    double shortfall = 0.0;
    for (double pr : prs)
        shortfall += std::max(0.0, kWeakPr - pr);
    return mean(prs) - 0.5 * shortfall / static_cast<double>(prs.size());
}

double positive_zero(double value) {
    return value == 0.0 ? 0.0 : value;
}

// Whole number, no minus sign on a zero.
std::string whole_text(double value) {
    return fmt::format("{:.0f}", positive_zero(round_half_even(value)));
}
std::string signed_whole_text(double value) {
    return fmt::format("{:+.0f}", positive_zero(round_half_even(value)));
}
std::string signed_one_decimal_text(double value) {
    return fmt::format("{:+.1f}", positive_zero(round_one_decimal(value)));
}

// The order is shared with the share table below and with the indexes of class_counts;
// score_class_distribution reads all three with one index.
constexpr std::array<std::string_view, 4> kBuckets = {"CV", "BB", "CA", "DD"};
// Expected share of each bucket in a team, in the order of kBuckets; the four add up to 1.
constexpr std::array<double, 4> kTypicalShare = {0.10, 0.25, 0.35, 0.30};

}  // namespace

// --- Factors ----------------------------------------------------------------------------------

QualityFactor score_team_balance(std::span<const PlayerRow* const> allies,
                                 std::span<const PlayerRow* const> enemies,
                                 const RatedCoverage& coverage) {
    // The neutral 50 is the score that remains if either team has no PR value.
    QualityFactor factor{"Team balance", "", 50.0, kTeamBalanceWeight};
    const std::vector<double> ally_prs = pr_values(allies);
    const std::vector<double> enemy_prs = pr_values(enemies);
    if (ally_prs.empty() || enemy_prs.empty()) {
        factor.detail = "Insufficient PR data for team comparison";
        return factor;
    }
    const std::vector<double> ally_wrs = wr_values(allies);
    const std::vector<double> enemy_wrs = wr_values(enemies);

    // Positive means the allies are stronger, and the win chance below is the allies' as well.
    const double delta_pr = effective_pr(ally_prs) - effective_pr(enemy_prs);
    const double chance = win_chance_percent(delta_pr, win_chance_scale());
    const bool both_wr = !ally_wrs.empty() && !enemy_wrs.empty();
    // A side without win rates enters as zero. That number is not used then, because both the
    // score and the text test both_wr first.
    const double delta_wr =
        (ally_wrs.empty() ? 0.0 : mean(ally_wrs)) - (enemy_wrs.empty() ? 0.0 : mean(enemy_wrs));
    // Win rates supply up to 30 of the 100 points. A difference of 5 points gives 0.3 * 80 = 24,
    // and one of 25 or more gives none. With data missing, half the points are granted so that the
    // gap neither helps nor hurts.
    const double wr_part =
        both_wr ? 0.3 * clamp_score(100.0 - 4.0 * std::fabs(delta_wr), 0.0, 100.0) : 15.0;
    // The win chance supplies the other 70 points, full at 50% and none at 0% or 100%. A chance of
    // 60% gives 0.7 * 80 = 56; with the 24 from above the score is 80.
    factor.score =
        clamp_score(0.7 * clamp_score(100.0 - 2.0 * std::fabs(chance - 50.0), 0.0, 100.0) + wr_part,
                    0.0, 100.0);

    auto weak = [](const std::vector<double>& prs) {
        return std::count_if(prs.begin(), prs.end(), [](double pr) { return pr < kWeakPr; });
    };
    const std::string weak_text =
        fmt::format("Weak players (<{} PR): allies {}, enemies {}.", static_cast<int>(kWeakPr),
                    weak(ally_prs), weak(enemy_prs));

    const std::int64_t rated = coverage.rated_allies + coverage.rated_enemies;
    const std::int64_t humans = coverage.human_allies + coverage.human_enemies;
    // At least half the humans of each team must be rated before a percentage is shown. Doubling
    // the rated count avoids integer division: 4 of 7 passes as 8 >= 7, while 3 of 7 fails as 6 <
    // 7.
    const bool covered =
        coverage.human_allies > 0 && 2 * coverage.rated_allies >= coverage.human_allies &&
        coverage.human_enemies > 0 && 2 * coverage.rated_enemies >= coverage.human_enemies;
    if (covered) {
        // Without win rates on one side the difference would be against nothing: say so.
        const std::string wr_text =
            both_wr ? signed_one_decimal_text(delta_wr) + "%" : std::string("n/a");
        factor.detail = fmt::format(
            "Ally win chance ~{}% (effective PR Δ {}, WR Δ {}) — based on {}/{} rated players. {}",
            whole_text(chance), signed_whole_text(delta_pr), wr_text, rated, humans, weak_text);
    } else {
        // With thin coverage the distance from 50% is put into words. A chance of 54 reads as
        // even, 60 as a slight edge to the allies and 30 as a clear edge to the enemies.
        const double edge = std::fabs(chance - 50.0);
        const char* side = chance >= 50.0 ? "allies" : "enemies";
        const std::string edge_text = edge < 5.0    ? std::string("Teams look even")
                                      : edge < 15.0 ? fmt::format("Slight edge to {}", side)
                                                    : fmt::format("Clear edge to {}", side);
        factor.detail =
            fmt::format("{} (effective PR Δ {}) — only {}/{} players rated, win % withheld. {}",
                        edge_text, signed_whole_text(delta_pr), rated, humans, weak_text);
    }
    return factor;
}

QualityFactor score_divisions(std::span<const PlayerRow* const> allies,
                              std::span<const PlayerRow* const> enemies) {
    QualityFactor factor{"Divisions", "", 100.0, kDivisionsWeight};
    // Collects two kinds of deduction: stacks within a team, and unequal numbers of tagged players
    // between the teams.
    double penalty = 0.0;
    std::vector<std::string> stacks;
    std::int64_t tagged[2] = {0, 0};
    const std::span<const PlayerRow* const> teams[2] = {allies, enemies};
    const char* sides[2] = {"ally", "enemy"};
    for (int t = 0; t < 2; ++t) {
        for (const auto& [tag, count] : clan_tag_groups(teams[t])) {
            // Adds the size of each group returned, stacked or not, because the comparison between
            // the teams looks at all of them.
            tagged[t] += count;
            if (count > 2) {
                // The first two members are free: a group of three costs 8 points and a group of
                // five costs 24.
                penalty += 8.0 * static_cast<double>(count - 2);
                stacks.push_back(fmt::format("{}×{} ({})", tag, count, sides[t]));
            }
        }
    }
    const std::int64_t difference = std::llabs(tagged[0] - tagged[1]);
    // A difference of up to two is tolerated; from three on, the whole difference counts. One
    // allied group of three against no tagged enemies costs 8 + 6, which leaves 86.
    if (difference >= 3) penalty += 2.0 * static_cast<double>(difference);

    if (!stacks.empty())
        factor.detail = fmt::format("Stacked divisions: {}", fmt::join(stacks, ", "));
    else if (tagged[0] > 0 || tagged[1] > 0)
        factor.detail =
            fmt::format("Division players: allies {}, enemies {}", tagged[0], tagged[1]);
    else
        factor.detail = "No clan divisions detected";
    factor.score = clamp_score(100.0 - penalty, 0.0, 100.0);
    return factor;
}

QualityFactor score_skill_distribution(std::span<const PlayerRow* const> allies,
                                       std::span<const PlayerRow* const> enemies) {
    QualityFactor factor{"Skill distribution", "", 50.0, kSkillWeight};
    const std::vector<double> ally_prs = pr_values(allies);
    const std::vector<double> enemy_prs = pr_values(enemies);
    // A single value has no spread, so the factor stays at its neutral 50. The check also ensures
    // that the lambda below has elements to dereference.
    if (ally_prs.size() < 2 || enemy_prs.size() < 2) {
        factor.detail = "Not enough PR samples for skill spread";
        return factor;
    }
    auto spread = [](const std::vector<double>& prs) {
        auto [lo, hi] = std::minmax_element(prs.begin(), prs.end());
        return *hi - *lo;
    };
    const double ally_spread = spread(ally_prs);
    const double enemy_spread = spread(enemy_prs);
    const double std_gap = std::fabs(population_std_dev(ally_prs) - population_std_dev(enemy_prs));
    // The wider of the two spreads counts, so one uneven team lowers the score even if the other
    // is uniform. A spread of 1000 and a deviation gap of 100 give 100 - 40 - 3 = 57.
    factor.score = clamp_score(100.0 - 0.04 * std::max(ally_spread, enemy_spread) - 0.03 * std_gap,
                               0.0, 100.0);
    factor.detail =
        fmt::format("PR spread allies {}, enemies {}; std dev Δ {}", whole_text(ally_spread),
                    whole_text(enemy_spread), whole_text(std_gap));
    return factor;
}

QualityFactor score_class_distribution(std::span<const PlayerRow* const> allies,
                                       std::span<const PlayerRow* const> enemies) {
    QualityFactor factor{"Class distribution", "", 100.0, kClassWeight};
    // Applies when neither team has a known class. If one team has some, the comparison goes on
    // and the other counts as zero in each bucket.
    if (allies.empty() && enemies.empty()) {
        factor.score = 50.0;
        factor.detail = std::string(kClassesUnknownText);
        return factor;
    }
    const ClassCounts ally_counts = class_counts(allies);
    const ClassCounts enemy_counts = class_counts(enemies);
    // Never returns less than 1, because an empty team would otherwise cause a division by zero in
    // the shares.
    auto total_of = [](const ClassCounts& counts) {
        std::int64_t total = counts[0] + counts[1] + counts[2] + counts[3];
        return static_cast<double>(total < 2 ? 1 : total);
    };
    const double ally_total = total_of(ally_counts);
    const double enemy_total = total_of(enemy_counts);

    double penalty = 0.0;
    std::vector<std::string> gaps;
    for (std::size_t b = 0; b < kBuckets.size(); ++b) {
        const std::int64_t a = ally_counts[b];
        const std::int64_t e = enemy_counts[b];
        const std::int64_t gap = std::llabs(a - e);
        if (gap > 0) {
            // Each bucket is charged separately, so in teams of equal size one cruiser swapped for
            // a destroyer shows up twice and costs 24.
            penalty += 12.0 * static_cast<double>(gap);
            gaps.push_back(fmt::format("{} Δ{}", kBuckets[b], gap));
        }
        // Charged on top of the count gap, and for each team on its own, so two equally lopsided
        // teams still lose points. Four destroyers of seven are a share of 0.57 against a typical
        // 0.30; the excess of 0.27 is over 0.18 and costs 6 * 2 = 12.
        if (a >= 3 && static_cast<double>(a) / ally_total - kTypicalShare[b] > 0.18)
            penalty += 6.0 * static_cast<double>(a - 2);
        if (e >= 3 && static_cast<double>(e) / enemy_total - kTypicalShare[b] > 0.18)
            penalty += 6.0 * static_cast<double>(e - 2);
    }
    factor.detail = gaps.empty() ? std::string("Balanced CV/BB/CA/DD counts across teams")
                                 : fmt::format("Class count gaps: {}", fmt::join(gaps, ", "));
    factor.score = clamp_score(100.0 - penalty, 0.0, 100.0);
    return factor;
}

// --- Overall score ----------------------------------------------------------------------------

std::int64_t weighted_overall(std::span<const QualityFactor> factors) {
    // The sum is not divided by the weights, so it fits the complete set of four factors. Scores
    // of 80, 86, 57 and 64 give 28 + 17.2 + 14.25 + 12.8 = 72.25, rounded to 72. Clamping before
    // the cast turns NaN into 0.
    double sum = 0.0;
    for (const QualityFactor& factor : factors)
        sum += factor.score * factor.weight;
    return static_cast<std::int64_t>(round_half_even(clamp_score(sum, 0.0, 100.0)));
}

std::string_view quality_verdict(std::int64_t overall) {
    // The limits are inclusive and must be tested from the highest down: 80 takes the first
    // sentence, 79 the second, 50 the third.
    if (overall >= 80) return "Highly balanced match — teams look evenly matched.";
    if (overall >= 70) return "Good match quality — minor imbalances only.";
    if (overall >= 50) return "Moderate imbalance — one or more factors skew the matchup.";
    return "Low match quality — significant team or composition skew.";
}

// --- Result -----------------------------------------------------------------------------------

MatchQuality match_quality_default() {
    return MatchQuality{};
}

MatchQuality score_match_quality(std::span<const PlayerRow> allies,
                                 std::span<const PlayerRow> enemies,
                                 const MatchQualityInput& input) {
    const AnalysisStatus status =
        assess_roster_readiness(allies, enemies, input.roster_present, input.stats_configured,
                                input.demo_stats, input.stats_error);
    // The default result with the status message is what the first early returns hand back, so
    // both are filled in before any check.
    MatchQuality result = match_quality_default();
    result.summary = status.message;
    result.status = status;
    if (!input.roster_present) return result;

    const RowRefs rated_allies = rated_players(allies);
    const RowRefs rated_enemies = rated_players(enemies);
    // One rated side is enough to go on, unlike in the battle narrative; score_team_balance then
    // reports insufficient data.
    if (rated_allies.empty() && rated_enemies.empty()) return result;

    const bool ready = analysis_roster_ready(allies, enemies);
    // Marked as not applicable so that the default score is not taken for a rating.
    if (status.phase == "unavailable") {
        result.applicable = false;
        return result;
    }

    const RosterScope scope = roster_scope_note(input.mode, allies, enemies);
    // Set ahead of the duel branch, so a result without a score still names its scope and mode.
    result.ready = ready;
    result.context_note = scope.note;
    result.mode_kind = std::string(battle_mode_category_name(scope.category));
    result.tier = std::string(scope_kind_name(scope.kind));

    // A duel gets no factors and no score. The summary says why when the roster is ready, and
    // otherwise prefers the status message over the scope note.
    if (scope.kind == ScopeKind::duel) {
        result.applicable = false;
        if (ready)
            result.summary =
                fmt::format("Match quality scores random battles with full teams. {}", scope.note);
        else
            result.summary = status.message.empty() ? scope.note : status.message;
        return result;
    }

    const RatedCoverage coverage = rated_coverage(allies, enemies);
    result.applicable = true;
    result.factors.push_back(score_team_balance(rated_allies, rated_enemies, coverage));
    // Team balance becomes the overall score directly. Sent through weighted_overall, a lone
    // factor of 80 would shrink to 28 under its weight of 0.35.
    if (scope.kind == ScopeKind::partial) {
        result.overall_score = static_cast<std::int64_t>(
            round_half_even(clamp_score(result.factors.front().score, 0.0, 100.0)));
    } else {
        result.factors.push_back(score_divisions(rated_allies, rated_enemies));
        result.factors.push_back(score_skill_distribution(rated_allies, rated_enemies));
        // Takes the class lists from the complete rosters, so unrated players are not lost from
        // the composition.
        result.factors.push_back(
            score_class_distribution(players_with_class(allies), players_with_class(enemies)));
        result.overall_score = weighted_overall(result.factors);
    }

    const std::string_view verdict = quality_verdict(result.overall_score);
    // The verdict is shown when the roster is ready with a full scope, or when an unready status
    // has no message. In the partial phase the message is marked as preliminary; in other phases
    // it stands alone, though the score is still filled in.
    if (ready) {
        result.summary = scope.kind == ScopeKind::full
                             ? std::string(verdict)
                             : fmt::format("Partial roster — team PR balance only. {}", scope.note);
    } else if (status.message.empty()) {
        result.summary = std::string(verdict);
    } else if (status.phase == "partial") {
        result.summary = fmt::format("Preliminary score — {}", status.message);
    } else {
        result.summary = status.message;
    }
    return result;
}

nlohmann::json factor_json(const QualityFactor& factor) {
    // Both numbers start as null and are set only when finite. The score is rounded here for
    // output; the overall score was computed from the unrounded one.
    nlohmann::json score = nullptr;
    if (std::isfinite(factor.score)) score = round_one_decimal(factor.score);
    nlohmann::json weight = nullptr;
    if (std::isfinite(factor.weight)) weight = factor.weight;
    return nlohmann::json{
        {"name", factor.name},
        {"score", score},
        {"weight", weight},
        {"detail", factor.detail},
    };
}

nlohmann::json match_quality_json(const MatchQuality& quality) {
    // Starts as an array so that a result without factors gives [] and not null.
    nlohmann::json factors = nlohmann::json::array();
    for (const QualityFactor& factor : quality.factors)
        factors.push_back(factor_json(factor));
    return nlohmann::json{
        {"overall_score", quality.overall_score},
        {"factors", std::move(factors)},
        {"summary", quality.summary},
        {"ready", quality.ready},
        {"applicable", quality.applicable},
        {"tier", quality.tier},
        {"mode_kind", quality.mode_kind},
        {"context_note", quality.context_note},
        {"status", analysis_status_json(quality.status)},
    };
}

// --- Number helpers ---------------------------------------------------------------------------

double round_half_even(double value) {
    // NaN and infinity pass through unchanged, so code that casts the result must clamp or test it
    // first.
    if (!std::isfinite(value)) return value;
    return std::nearbyint(value);  // the default rounding mode: to nearest, ties to even
}

double round_one_decimal(double value) {
    // From 2^52 on every double is a whole number already.
    if (!std::isfinite(value) || std::fabs(value) >= 4503599627370496.0) return value;
    // The shortest exact decimal rounding, as the text would show it.
    char buffer[64];
    // Below 2^52 a value has at most 16 digits before the point, so sign, point and one decimal
    // fit the buffer easily and the error code needs no test.
    auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    double rounded = value;
    // Reading the text back gives the double nearest to the printed decimal. The stored 0.35 lies
    // slightly below that value and becomes 0.3, whereas multiplying by 10 would give 3.5 and
    // round up to 0.4.
    std::from_chars(buffer, written.ptr, rounded);
    return rounded;
}

}  // namespace tidebell
