/*
 * Produces the matchmaking breakdown of an account in one structure from two sources: an estimate
 * computed locally, or the answer of a service read leniently. The estimate derives a seed from
 * the account id, splits a sample of battles over fixed weights and shifts the win rates of the
 * buckets around a base rate, so equal inputs give equal figures. The service path accepts several
 * spellings per field and falls back to defaults instead of failing. Both results go through
 * matchmaking_analysis_json, where a rate that is absent or not finite becomes null.
 * self_account_id picks the account such an analysis can be made for.
 */
#include "analysis/matchmaking_stats.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "core/decimal.hpp"
#include "core/lenient_json.hpp"
#include "core/saturating.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// Sample size when the number of battles is unknown or not positive.
constexpr std::int64_t kDefaultSample = 200;
// Upper limit for a known number of battles, so 3000 battles give a sample of 500 while 120 stay
// 120.
constexpr std::int64_t kSampleCap = 500;

// How one bucket list of the estimate spreads its offsets: scale × (((seed + step × k) mod m) −
// centre) for bucket k.
struct OffsetRule {
    // The step and m share no divisor in the rules used here, so neighbouring buckets get
    // different remainders. The centre is (m − 1) / 2, which makes the offsets symmetric: {17, 7,
    // 3, 0.5} ranges from −1.5 to 1.5.
    std::int64_t step;
    std::int64_t m;
    std::int64_t centre;
    double scale;
};

// Seed 10 with {17, 7, 3, 0.5} gives the remainders 3, 6, 2, 5 and so the offsets 0, 1.5, −0.5, 1.
// The seed must not be negative, because % would then give negative remainders and leave the
// symmetric range.
std::vector<double> offsets(std::int64_t seed, std::size_t length, OffsetRule rule) {
    std::vector<double> out;
    for (std::size_t k = 0; k < length; ++k) {
        const std::int64_t r = (seed + rule.step * static_cast<std::int64_t>(k)) % rule.m;
        out.push_back(rule.scale * static_cast<double>(r - rule.centre));
    }
    return out;
}

// Parallel lists: index k in both belongs to the weight at index k.
struct Spread {
    std::vector<std::int64_t> counts;
    std::vector<double> win_rates;
};

// The counts must be settled first, because recentering weighs each offset by the battles in its
// bucket.
Spread spread(std::span<const double> weights, std::int64_t sample, double base, std::int64_t seed,
              OffsetRule rule) {
    Spread out;
    out.counts = apportion_counts(weights, sample);
    out.win_rates = recenter_win_rates(base, out.counts, offsets(seed, weights.size(), rule));
    return out;
}

// Fixed figures that do not depend on the account. Within each class the battles add up to 1000
// and pct is battles ÷ 10, so a changed bucket needs its neighbours adjusted as well.
json sample_class_distribution() {
    const auto cls = [](std::string_view name, double avg, json buckets) {
        return json{{"class", name}, {"avg", avg}, {"buckets", std::move(buckets)}};
    };
    return json::array({
        cls("CV", 1.7,
            {class_count_bucket(0, 150, 15.0, 53.0), class_count_bucket(1, 60, 6.0, 50.0),
             class_count_bucket(2, 790, 79.0, 48.0)}),
        cls("SS", 0.9,
            {class_count_bucket(0, 520, 52.0, 50.5), class_count_bucket(1, 90, 9.0, 48.5),
             class_count_bucket(2, 390, 39.0, 47.0)}),
        cls("DD", 5.3,
            {class_count_bucket(4, 210, 21.0, 51.0), class_count_bucket(5, 190, 19.0, 49.5),
             class_count_bucket(6, 370, 37.0, 48.5), class_count_bucket(7, 150, 15.0, 47.5),
             class_count_bucket(8, 80, 8.0, 46.5)}),
        cls("CA", 7.4,
            {class_count_bucket(6, 230, 23.0, 49.5), class_count_bucket(7, 210, 21.0, 49.0),
             class_count_bucket(8, 300, 30.0, 48.5), class_count_bucket(9, 160, 16.0, 48.0),
             class_count_bucket(10, 100, 10.0, 47.5)}),
        cls("BB", 6.4,
            {class_count_bucket(4, 110, 11.0, 51.0), class_count_bucket(5, 150, 15.0, 50.0),
             class_count_bucket(6, 330, 33.0, 49.0), class_count_bucket(7, 240, 24.0, 48.0),
             class_count_bucket(8, 170, 17.0, 46.5)}),
    });
}

json sample_skill_variance() {
    const auto group = [](std::string_view label, std::int64_t battles, double win_rate) {
        return json{{"label", label}, {"battles", battles}, {"winRate", win_rate}};
    };
    return json::array(
        {group("Even", 420, 54.0), group("Mixed", 510, 49.5), group("Polarised", 280, 45.5)});
}

// Names are compared in this form on both sides, so case and outer spaces do not matter.
std::string trimmed_lower(std::string_view text) {
    return unicode_lower(trim_unicode(text));
}

// JSON has no NaN or infinity, so these are written as null, just like an absent value.
json number_or_null(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? json(*value) : json(nullptr);
}

// A missing key and an unreadable value both give 0; a caller cannot tell them from a real 0.
std::int64_t integer_under(const json& item, KeyNames keys) {
    const json* value = pick_value(item, keys);
    return value != nullptr ? value_as_integer(*value) : 0;
}

// Unlike integer_under, this keeps "no value" apart from 0, so an unknown rate is not shown as 0
// %.
std::optional<double> rate_under(const json& item, KeyNames keys) {
    const auto number = value_as_f64(pick_value(item, keys));
    if (!number) return std::nullopt;
    return one_decimal(*number);
}

// The bucket type is deduced from the reader function. A missing list, or a value that is not an
// array, gives an empty result, and elements that is_truthy refuses, such as null, are dropped
// without ending the read. The order of the remaining elements is kept.
template <typename Bucket>
std::vector<Bucket> read_buckets(const json& answer, KeyNames keys, Bucket (*reader)(const json&)) {
    std::vector<Bucket> out;
    const json* list = pick_value(answer, keys);
    if (list == nullptr || !list->is_array()) return out;
    for (const json& item : *list) {
        if (is_truthy(item)) out.push_back(reader(item));
    }
    return out;
}

// The value is passed on in whatever shape it arrived; nothing here checks that it is an array.
json copy_or_null(const json& answer, KeyNames keys) {
    const json* value = pick_value(answer, keys);
    return value != nullptr ? *value : json(nullptr);
}

}  // namespace

// --- Estimate ---------------------------------------------------------------------------------

json class_count_bucket(std::int64_t n, std::int64_t battles, double pct, double win_rate) {
    return {{"n", n}, {"battles", battles}, {"pct", pct}, {"winRate", win_rate}};
}

// Largest remainder method: each bucket gets the whole part of its share, then the units left over
// go to the largest fractions. Weights 0.22, 0.48 and 0.30 with a total of 10 give shares of 2.2,
// 4.8 and 3, and the result is 2, 5, 3. The weights need not add up to 1, since each share is
// divided by their sum, but they are expected not to be negative.
std::vector<std::int64_t> apportion_counts(std::span<const double> weights, std::int64_t total) {
    const std::size_t length = weights.size();
    std::vector<std::int64_t> counts(length, 0);
    if (total <= 0 || length == 0) return counts;
    const double sum = std::accumulate(weights.begin(), weights.end(), 0.0);
    // Written as a negation so that a NaN sum also lands here. Without usable weights the total is
    // split evenly and the first buckets take the rest: 10 over 4 buckets gives 3, 3, 2, 2.
    if (!(sum > 0.0)) {
        const auto n = static_cast<std::int64_t>(length);
        const std::int64_t quotient = total / n;
        const std::int64_t extra = total - n * quotient;
        for (std::size_t i = 0; i < length; ++i) {
            counts[i] = quotient + (static_cast<std::int64_t>(i) < extra ? 1 : 0);
        }
        return counts;
    }
    std::vector<double> fractions(length);
    std::int64_t assigned = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double share = weights[i] * static_cast<double>(total) / sum;
        counts[i] = saturating_i64(share);
        // What the whole count leaves of the share decides the bucket's rank below.
        fractions[i] = share - static_cast<double>(counts[i]);
        assigned += counts[i];
    }
    const std::int64_t leftover = total - assigned;
    // Nothing is left to hand out when the whole parts already reach the total.
    if (leftover <= 0) return counts;
    std::vector<std::size_t> rank(length);
    std::iota(rank.begin(), rank.end(), std::size_t{0});
    std::sort(rank.begin(), rank.end(), [&](std::size_t a, std::size_t b) {
        // On equal fractions the higher index comes first. Since no two entries then compare
        // equal, the result does not depend on how std::sort treats ties.
        if (fractions[a] != fractions[b]) return fractions[a] > fractions[b];
        return a > b;
    });
    // Each bucket gets leftover ÷ length more, and the first (leftover mod length) by rank one
    // more again: the round-robin over the ranking without one step per unit.
    const auto n = static_cast<std::int64_t>(length);
    for (std::size_t r = 0; r < length; ++r) {
        counts[rank[r]] += leftover / n + (static_cast<std::int64_t>(r) < leftover % n ? 1 : 0);
    }
    return counts;
}

// Shifts the offsets so that the average of the rates, weighted by battles, equals the base up to
// rounding. Base 50, counts 10 and 30 and offsets 1 and −1 have a weighted mean of −0.5, which
// gives 51.5 and 49.5; (10 × 51.5 + 30 × 49.5) ÷ 40 is 50 again.
std::vector<double> recenter_win_rates(double base, std::span<const std::int64_t> counts,
                                       std::span<const double> offsets) {
    double total = 0.0;
    double weighted = 0.0;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        total += static_cast<double>(counts[k]);
        // A count without an offset still adds to the total, as if its offset were 0.
        if (k < offsets.size()) weighted += static_cast<double>(counts[k]) * offsets[k];
    }
    std::vector<double> out;
    // Without battles there is no mean to divide out, so every bucket gets the base. That list is
    // as long as the counts, the other one as long as the offsets, and spread passes both with
    // equal length.
    if (total > 0.0) {
        const double mean = weighted / total;
        for (double offset : offsets)
            out.push_back(one_decimal(offset + base - mean));
    } else {
        out.assign(counts.size(), one_decimal(base));
    }
    return out;
}

MatchmakingAnalysis compute_matchmaking_analysis(std::int64_t account_id, std::string_view region,
                                                 std::optional<double> career_win_rate,
                                                 std::string_view win_rate_source,
                                                 std::optional<std::int64_t> total_battles) {
    MatchmakingAnalysis out;
    // Ids below 1 become 1, which also keeps the seed in 0 to 996.
    out.accountId = account_id < 1 ? 1 : account_id;
    const std::int64_t seed = out.accountId % 997;
    // A career rate outside 20 to 80, or one that is not finite, is treated like a missing one.
    const bool real = career_win_rate && std::isfinite(*career_win_rate) &&
                      *career_win_rate >= 20.0 && *career_win_rate <= 80.0;
    const double base =
        one_decimal(real ? *career_win_rate : 48.5 + 0.35 * static_cast<double>(seed % 14));
    const std::int64_t total = total_battles && *total_battles > 0 ? *total_battles : 0;
    const std::int64_t sample = total > 0 ? std::min(total, kSampleCap) : kDefaultSample;

    static constexpr std::array<double, 4> kTimeWeights = {0.14, 0.26, 0.24, 0.36};
    static constexpr std::array<std::string_view, 4> kTimeLabels = {"Night", "Morning", "Afternoon",
                                                                    "Evening"};
    const Spread time = spread(kTimeWeights, sample, base, seed, {17, 7, 3, 0.5});
    for (std::size_t k = 0; k < kTimeWeights.size(); ++k) {
        // Four blocks of six hours with both ends included: 0 to 5, 6 to 11, 12 to 17 and 18 to
        // 23.
        const auto start = static_cast<std::int64_t>(k) * 6;
        out.timeOfDay.push_back(
            {std::string(kTimeLabels[k]), start, start + 5, time.win_rates[k], time.counts[k]});
    }

    static constexpr std::array<double, 3> kPopulationWeights = {0.22, 0.48, 0.30};
    static constexpr std::array<std::string_view, 3> kPopulationLabels = {"Low", "Medium", "High"};
    // One entry more than there are labels, because bucket k runs from bound k to bound k + 1.
    // Neighbours share a bound: Medium is 8000 to 20000.
    static constexpr std::array<std::int64_t, 4> kPopulationBounds = {0, 8000, 20000, 50000};
    const Spread population = spread(kPopulationWeights, sample, base, seed, {23, 5, 2, 0.6});
    for (std::size_t k = 0; k < kPopulationWeights.size(); ++k) {
        out.serverPopulation.push_back({std::string(kPopulationLabels[k]), kPopulationBounds[k],
                                        kPopulationBounds[k + 1], population.win_rates[k],
                                        population.counts[k]});
    }

    static constexpr std::array<double, 5> kClassWeights = {0.28, 0.26, 0.24, 0.14, 0.08};
    static constexpr std::array<std::string_view, 5> kClasses = {"DD", "CA", "BB", "CV", "SS"};
    const Spread classes = spread(kClassWeights, sample, base, seed, {31, 7, 3, 0.4});
    for (std::size_t k = 0; k < kClassWeights.size(); ++k) {
        // Taken from the apportioned counts and not from the weights, so the percentage agrees
        // with the battles shown beside it: 56 of 200 is 28.0. The sample is at least 1, so the
        // division is defined.
        const double pct = one_decimal(static_cast<double>(classes.counts[k]) * 100.0 /
                                       static_cast<double>(sample));
        out.opponentShipClasses.push_back(
            {std::string(kClasses[k]), pct, classes.counts[k], classes.win_rates[k]});
    }

    out.classDistribution = sample_class_distribution();
    out.skillVariance = sample_skill_variance();
    out.region = std::string(region);
    out.mock = true;
    // The base rate and its source are reported only when they came from the caller. A derived
    // base still shapes the buckets but does not appear as the player's own rate.
    if (real) {
        out.baseWinRate = base;
        out.winRateSource = std::string(win_rate_source);
    }
    out.totalBattles = total;
    out.sampleBattles = sample;
    return out;
}

// Tries the surest sign first: a row marked as the player, then a row whose name contains the own
// name, then the signed-in account, then the first allied row that is no bot. Rows without a
// positive id are passed over at each step, and 0 means that no account was found.
std::int64_t self_account_id(std::span<const PlayerRow> allies, std::span<const PlayerRow> enemies,
                             std::string_view own_name, std::int64_t sign_in_account_id) {
    for (auto team : {allies, enemies}) {
        for (const PlayerRow& row : team) {
            if (row.is_self && row.account_id > 0) return row.account_id;
        }
    }
    const std::string wanted = trimmed_lower(own_name);
    // An empty name would be found in every row, so the name search is skipped for it.
    if (!wanted.empty()) {
        for (auto team : {allies, enemies}) {
            for (const PlayerRow& row : team) {
                // Part of a name is enough, so "fox" also matches "SeaFox_7". Allies are searched
                // first and the first hit wins, in roster order.
                if (!row.is_bot && row.account_id > 0 &&
                    trimmed_lower(row.name).find(wanted) != std::string::npos) {
                    return row.account_id;
                }
            }
        }
    }
    if (sign_in_account_id > 0) return sign_in_account_id;
    for (const PlayerRow& row : allies) {
        if (!row.is_bot && row.account_id > 0) return row.account_id;
    }
    return 0;
}

// --- Service answer and JSON ------------------------------------------------------------------

std::int64_t value_as_integer(const json& value) {
    // Null, arrays, objects and text that is no number give 0, so one odd field does not spoil the
    // rest of the answer.
    switch (value.type()) {
        case json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case json::value_t::number_integer:
            return value.get<std::int64_t>();
        // The JSON parser stores non-negative whole numbers as unsigned, so this is the usual path
        // for counts and ids. Values above the signed maximum are held at it instead of turning
        // negative.
        case json::value_t::number_unsigned: {
            const auto n = value.get<std::uint64_t>();
            constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
            return n > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(n);
        }
        case json::value_t::number_float:
            return saturating_i64(value.get<double>());
        case json::value_t::string:
            return parse_decimal_i64(trim_unicode(value.get_ref<const std::string&>())).value_or(0);
        default:
            return 0;
    }
}

// Each list names accepted spellings of one field. A missing win rate stays empty, while missing
// hours and battles become 0.
TimeOfDayBucket time_of_day_bucket_from_json(const json& item) {
    TimeOfDayBucket bucket;
    bucket.label = pick_field(item, {"label", "name", "period", "bucket"});
    bucket.hourStart = integer_under(item, {"hourStart", "hour_start", "startHour"});
    bucket.hourEnd = integer_under(item, {"hourEnd", "hour_end", "endHour"});
    bucket.winRate = rate_under(item, {"winRate", "win_rate", "wr"});
    bucket.battles = integer_under(item, {"battles", "games"});
    return bucket;
}

PopulationBucket population_bucket_from_json(const json& item) {
    PopulationBucket bucket;
    bucket.label = pick_field(item, {"label", "name", "bucket", "tier"});
    bucket.populationMin =
        integer_under(item, {"populationMin", "population_min", "minPopulation"});
    bucket.populationMax =
        integer_under(item, {"populationMax", "population_max", "maxPopulation"});
    bucket.winRate = rate_under(item, {"winRate", "win_rate", "wr"});
    bucket.battles = integer_under(item, {"battles", "games"});
    return bucket;
}

OpponentClassBucket opponent_class_bucket_from_json(const json& item) {
    OpponentClassBucket bucket;
    // Upper case brings the codes to the form the estimate uses, so "dd" and "DD" are one class to
    // a reader of the result.
    bucket.shipClass =
        unicode_upper(pick_field(item, {"shipClass", "ship_class", "class", "type"}));
    bucket.frequencyPct = rate_under(item, {"frequencyPct", "frequency_pct", "frequency", "pct"});
    bucket.battles = integer_under(item, {"battles", "games"});
    bucket.winRate = rate_under(item, {"winRate", "win_rate", "wr"});
    return bucket;
}

// The id and region passed in hold until the answer supplies its own. The base rate, its source
// and the battle totals are not read from the answer and keep the structure's defaults.
MatchmakingAnalysis parse_matchmaking_analysis(const json& answer, std::int64_t account_id,
                                               std::string_view region) {
    MatchmakingAnalysis out;
    out.accountId = account_id;
    out.region = std::string(region);
    // Without an object there are no keys to look up, so the result carries only the id and the
    // region.
    if (!answer.is_object()) return out;
    const std::int64_t answered_id = integer_under(answer, {"accountId", "account_id", "id"});
    // 0 is what integer_under gives for a missing or unreadable id, so it must not replace the
    // known one.
    if (answered_id != 0) out.accountId = answered_id;
    std::string answered_region = pick_field(answer, {"region"});
    if (!answered_region.empty()) out.region = std::move(answered_region);
    out.error = pick_field(answer, {"error", "message", "detail"});
    const auto mock = answer.find("mock");
    // An answer counts as real data unless it says otherwise, whereas the estimate always sets
    // this flag.
    out.mock = mock != answer.end() && is_truthy(*mock);
    out.timeOfDay = read_buckets(answer, {"timeOfDay", "time_of_day", "winRateByTimeOfDay"},
                                 &time_of_day_bucket_from_json);
    out.serverPopulation =
        read_buckets(answer, {"serverPopulation", "server_population", "winRateByPopulation"},
                     &population_bucket_from_json);
    out.opponentShipClasses =
        read_buckets(answer, {"opponentShipClasses", "opponent_ship_classes", "opponentClasses"},
                     &opponent_class_bucket_from_json);
    out.classDistribution = copy_or_null(answer, {"classDistribution", "class_distribution"});
    out.skillVariance = copy_or_null(answer, {"skillVariance", "skill_variance"});
    return out;
}

// The bucket keys written here are among the spellings that the bucket readers accept, so a
// renamed key must be changed there too if the output is to stay readable by them.
json matchmaking_analysis_json(const MatchmakingAnalysis& analysis) {
    json time = json::array();
    for (const TimeOfDayBucket& b : analysis.timeOfDay) {
        time.push_back({{"label", b.label},
                        {"hourStart", b.hourStart},
                        {"hourEnd", b.hourEnd},
                        {"winRate", number_or_null(b.winRate)},
                        {"battles", b.battles}});
    }
    json population = json::array();
    for (const PopulationBucket& b : analysis.serverPopulation) {
        population.push_back({{"label", b.label},
                              {"populationMin", b.populationMin},
                              {"populationMax", b.populationMax},
                              {"winRate", number_or_null(b.winRate)},
                              {"battles", b.battles}});
    }
    json classes = json::array();
    for (const OpponentClassBucket& b : analysis.opponentShipClasses) {
        classes.push_back({{"shipClass", b.shipClass},
                           {"frequencyPct", number_or_null(b.frequencyPct)},
                           {"battles", b.battles},
                           {"winRate", number_or_null(b.winRate)}});
    }
    // Every key is written even when it has no content: empty lists stay [] and missing rates are
    // null, so a reader need not test whether a key exists.
    json out = json::object();
    out["accountId"] = analysis.accountId;
    out["region"] = analysis.region;
    out["mock"] = analysis.mock;
    out["error"] = analysis.error;
    out["baseWinRate"] = number_or_null(analysis.baseWinRate);
    out["winRateSource"] = analysis.winRateSource;
    out["totalBattles"] = analysis.totalBattles;
    out["sampleBattles"] = analysis.sampleBattles;
    out["timeOfDay"] = std::move(time);
    out["serverPopulation"] = std::move(population);
    out["opponentShipClasses"] = std::move(classes);
    out["classDistribution"] = analysis.classDistribution;
    out["skillVariance"] = analysis.skillVariance;
    return out;
}

}  // namespace tidebell
