#include "ui/status/matchmaking.hpp"

#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

using nlohmann::json;

namespace {

std::string read_time_bucket(const json& value, TimeOfDayBucket& out) {
    FieldReader in(value);
    in.text("label", out.label);
    in.integer("hourStart", out.hourStart);
    in.integer("hourEnd", out.hourEnd);
    in.number("winRate", out.winRate);
    in.integer("battles", out.battles);
    return in.error();
}

std::string read_population_bucket(const json& value, PopulationBucket& out) {
    FieldReader in(value);
    in.text("label", out.label);
    in.integer("populationMin", out.populationMin);
    in.integer("populationMax", out.populationMax);
    in.number("winRate", out.winRate);
    in.integer("battles", out.battles);
    return in.error();
}

std::string read_class_bucket(const json& value, OpponentClassBucket& out) {
    FieldReader in(value);
    in.text("shipClass", out.shipClass);
    in.number("frequencyPct", out.frequencyPct);
    in.integer("battles", out.battles);
    in.number("winRate", out.winRate);
    return in.error();
}

std::string read_count_bucket(const json& value, ClassCountBucket& out) {
    FieldReader in(value);
    in.integer("n", out.n);
    in.integer("battles", out.battles);
    in.number("pct", out.pct);
    in.number("winRate", out.winRate);
    return in.error();
}

std::string read_distribution(const json& value, ClassDistribution& out) {
    FieldReader in(value);
    in.text("class", out.shipClass);
    in.number("avg", out.avg);
    in.each("buckets", [&](const json& element) {
        return read_count_bucket(element, out.buckets.emplace_back());
    });
    return in.error();
}

std::string read_skill_group(const json& value, SkillGroup& out) {
    FieldReader in(value);
    in.text("label", out.label);
    in.integer("battles", out.battles);
    in.number("winRate", out.winRate);
    return in.error();
}

// The two row lists both answers share; `nullable`: null stands for "none known".
void read_shared_rows(FieldReader& in, bool nullable,
                      std::vector<ClassDistribution>& class_distribution,
                      std::vector<SkillGroup>& skill_variance) {
    const auto skip = [&](std::string_view key) {
        const json* value = in.find(key);
        return nullable && value != nullptr && value->is_null();
    };
    if (!skip("classDistribution"))
        in.each("classDistribution", [&](const json& element) {
            return read_distribution(element, class_distribution.emplace_back());
        });
    if (!skip("skillVariance"))
        in.each("skillVariance", [&](const json& element) {
            return read_skill_group(element, skill_variance.emplace_back());
        });
}

std::string read_analysis(const json& value, MatchmakingAnswer& out) {
    MatchmakingAnalysis& analysis = out.analysis.emplace();
    FieldReader in(value);
    in.integer("accountId", analysis.accountId);
    in.text("region", analysis.region);
    in.boolean("mock", analysis.mock);
    in.text("error", analysis.error);
    in.number("baseWinRate", analysis.baseWinRate);
    in.text("winRateSource", analysis.winRateSource);
    in.integer("totalBattles", analysis.totalBattles);
    in.integer("sampleBattles", analysis.sampleBattles);
    in.each("timeOfDay", [&](const json& element) {
        return read_time_bucket(element, analysis.timeOfDay.emplace_back());
    });
    in.each("serverPopulation", [&](const json& element) {
        return read_population_bucket(element, analysis.serverPopulation.emplace_back());
    });
    in.each("opponentShipClasses", [&](const json& element) {
        return read_class_bucket(element, analysis.opponentShipClasses.emplace_back());
    });
    read_shared_rows(in, true, out.class_distribution, out.skill_variance);
    return in.error();
}

}  // namespace

JsonRead<MatchmakingAnswer> decode_matchmaking_analysis(const json& answer) {
    MatchmakingAnswer decoded;
    if (is_loading_answer(answer)) {
        decoded.loading = true;
        return {std::move(decoded), {}};
    }
    if (auto error = failure_only_answer(answer, "timeOfDay")) {
        decoded.error = std::move(*error);
        FieldReader in(answer);
        if (in.find("region") != nullptr) in.text("region", decoded.region);
        if (!in.ok()) return JsonRead<MatchmakingAnswer>::failure(in.error());
        return {std::move(decoded), {}};
    }
    if (std::string error = read_analysis(answer, decoded); !error.empty())
        return JsonRead<MatchmakingAnswer>::failure(std::move(error));
    decoded.error = decoded.analysis->error;
    decoded.region = decoded.analysis->region;
    return {std::move(decoded), {}};
}

JsonRead<ServerWideAnswer> decode_mm_global(const json& answer) {
    ServerWideAnswer decoded;
    if (is_loading_answer(answer)) {
        decoded.loading = true;
        return {std::move(decoded), {}};
    }
    if (auto error = failure_only_answer(answer, "classDistribution")) {
        decoded.error = std::move(*error);
        return {std::move(decoded), {}};
    }
    FieldReader in(answer);
    if (in.find("sampleCount") != nullptr) in.integer("sampleCount", decoded.sample_count);
    read_shared_rows(in, false, decoded.class_distribution, decoded.skill_variance);
    if (!in.ok()) return JsonRead<ServerWideAnswer>::failure(in.error());
    return {std::move(decoded), {}};
}

}  // namespace tidebell::ui
