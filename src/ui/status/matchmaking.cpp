/*
 * Decodes the player's analysis and the server-wide sample with the same lenient reading and one
 * shared step for their two row lists. The object check and the loading check come before any
 * field is read, so a loading answer carries nothing but its flag. Null gives an empty result for
 * the analysis but a failure for the sample, which has no branch for it. Row readers fill their
 * row first and report a bad element last, through their return value.
 */
#include "ui/status/matchmaking.hpp"

#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

using nlohmann::json;

namespace {

// Every key is read as the Matchmaking tab reads it: numbers of any JSON kind, counts rounded,
// a missing key or one of another type keeps the default and the next alternate is tried, an
// empty list falls through to its alternate. An element that is not an object is skipped.

std::string not_a_map(const json& value) {
    // The returned text decides the row's fate: empty keeps it, an error makes the list reader
    // drop it. Returning {} instead would keep a row of defaults for an element that is not an
    // object.
    return expect_object(value);
}

// `winRate` wins when both keys hold numbers. With {"winRate": "x", "win_rate": 51.5} the first
// read fails and `out` becomes 51.5; with neither key usable `out` keeps the value it came with.
void read_win_rate(FieldReader& in, std::optional<double>& out) {
    if (!in.number("winRate", out)) in.number("win_rate", out);
}

std::string read_time_bucket(const json& value, TimeOfDayBucket& out) {
    FieldReader in = FieldReader::lenient(value);
    in.text("label", out.label);
    in.truncated("hourStart", out.hourStart);
    in.truncated("hourEnd", out.hourEnd);
    read_win_rate(in, out.winRate);
    in.rounded("battles", out.battles);
    return not_a_map(value);
}

std::string read_population_bucket(const json& value, PopulationBucket& out) {
    FieldReader in = FieldReader::lenient(value);
    in.text("label", out.label);
    in.truncated("populationMin", out.populationMin);
    in.truncated("populationMax", out.populationMax);
    read_win_rate(in, out.winRate);
    in.rounded("battles", out.battles);
    return not_a_map(value);
}

std::string read_class_bucket(const json& value, OpponentClassBucket& out) {
    FieldReader in = FieldReader::lenient(value);
    in.text("shipClass", out.shipClass);
    if (!in.number("frequencyPct", out.frequencyPct)) in.number("frequency", out.frequencyPct);
    in.rounded("battles", out.battles);
    read_win_rate(in, out.winRate);
    return not_a_map(value);
}

std::string read_count_bucket(const json& value, ClassCountBucket& out) {
    FieldReader in = FieldReader::lenient(value);
    // Unlike `battles`, `n` is not rounded: a value such as 2.5 leaves it at 0.
    in.integer("n", out.n);
    in.rounded("battles", out.battles);
    in.number("pct", out.pct);
    read_win_rate(in, out.winRate);
    return not_a_map(value);
}

// Takes the tally of the whole answer because "buckets" is a list inside a list element: bad
// buckets are recorded in the same place as bad rows of the outer lists.
std::string read_distribution(const json& value, ClassDistribution& out,
                              UnreadableElements& unreadable) {
    FieldReader in = FieldReader::lenient(value, &unreadable);
    in.text("class", out.shipClass);
    in.number("avg", out.avg);
    in.rows("buckets", out.buckets, read_count_bucket);
    return not_a_map(value);
}

std::string read_skill_group(const json& value, SkillGroup& out) {
    FieldReader in = FieldReader::lenient(value);
    in.text("label", out.label);
    in.rounded("battles", out.battles);
    read_win_rate(in, out.winRate);
    return not_a_map(value);
}

// The two row lists both answers share, each under its two names.
void read_shared_rows(FieldReader& in, UnreadableElements& unreadable,
                      std::vector<ClassDistribution>& class_distribution,
                      std::vector<SkillGroup>& skill_variance) {
    // The lambda is there to pass `unreadable` on, as a row reader receives only the element and
    // its row; read_skill_group has no inner list and is handed over directly.
    in.first_rows({"classDistribution", "class_distribution"}, class_distribution,
                  [&](const json& element, ClassDistribution& row) {
                      return read_distribution(element, row, unreadable);
                  });
    in.first_rows({"skillVariance", "skill_variance"}, skill_variance, read_skill_group);
}

void read_analysis(const json& value, MatchmakingAnswer& out) {
    // Created before any key is read, so an object without a single known key still yields an
    // analysis. decode_matchmaking_analysis dereferences it without a check and depends on this.
    MatchmakingAnalysis& analysis = out.analysis.emplace();
    FieldReader in = FieldReader::lenient(value, &out.unreadable);
    in.integer("accountId", analysis.accountId);
    in.text("region", analysis.region);
    in.boolean("mock", analysis.mock);
    in.text("error", analysis.error);
    if (!in.number("winRate", analysis.baseWinRate)) in.number("baseWinRate", analysis.baseWinRate);
    in.text("winRateSource", analysis.winRateSource);
    // The || stops at the first key that is a number, so `sampleBattles` stands in for the total
    // only when `totalBattles` is unusable. With only "sampleBattles": 120, both counts become 120
    // and `battles_known` is true. The flag separates a reported total of 0 from no total at all.
    out.battles_known = in.rounded("totalBattles", analysis.totalBattles) ||
                        in.rounded("sampleBattles", analysis.totalBattles);
    in.rounded("sampleBattles", analysis.sampleBattles);
    in.first_rows({"timeOfDay", "winRateByTimeOfDay"}, analysis.timeOfDay, read_time_bucket);
    in.first_rows({"serverPopulation", "winRateByPopulation"}, analysis.serverPopulation,
                  read_population_bucket);
    in.first_rows({"opponentShipClasses", "opponentClasses"}, analysis.opponentShipClasses,
                  read_class_bucket);
    read_shared_rows(in, out.unreadable, out.class_distribution, out.skill_variance);
}

}  // namespace

JsonRead<MatchmakingAnswer> decode_matchmaking_analysis(const json& answer) {
    // Null stands for no answer yet: the view draws what it draws before the first one.
    if (answer.is_null()) return {MatchmakingAnswer{}, {}};
    if (std::string error = expect_object(answer); !error.empty())
        return JsonRead<MatchmakingAnswer>::failure(std::move(error));
    MatchmakingAnswer decoded;
    if (is_loading_answer(answer)) {
        decoded.loading = true;
        return {std::move(decoded), {}};
    }
    read_analysis(answer, decoded);
    // Copied rather than moved, so the analysis keeps its own error and region as well.
    decoded.error = decoded.analysis->error;
    decoded.region = decoded.analysis->region;
    return {std::move(decoded), {}};
}

JsonRead<ServerWideAnswer> decode_mm_global(const json& answer) {
    if (std::string error = expect_object(answer); !error.empty())
        return JsonRead<ServerWideAnswer>::failure(std::move(error));
    ServerWideAnswer decoded;
    if (is_loading_answer(answer)) {
        decoded.loading = true;
        return {std::move(decoded), {}};
    }
    // The sample has no inner record: fields go straight into the answer, and an "error" text does
    // not stop the lists from being read.
    FieldReader in = FieldReader::lenient(answer, &decoded.unreadable);
    in.text("error", decoded.error);
    in.integer("sampleCount", decoded.sample_count);
    read_shared_rows(in, decoded.unreadable, decoded.class_distribution, decoded.skill_variance);
    return {std::move(decoded), {}};
}

}  // namespace tidebell::ui
