// The matchmaking analysis record: how a player fares by time of day, server population and
// opponent ship class, with the class spread and skill balance of their matches. The fields carry
// the names of their JSON keys. The estimate, the service-answer reader and the JSON form come
// with the matchmaking analysis itself.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tidebell {

struct TimeOfDayBucket {
    std::string label;
    std::int64_t hourStart = 0;
    std::int64_t hourEnd = 0;  // inclusive
    std::optional<double> winRate;
    std::int64_t battles = 0;
};

struct PopulationBucket {
    std::string label;
    std::int64_t populationMin = 0;
    std::int64_t populationMax = 0;
    std::optional<double> winRate;
    std::int64_t battles = 0;
};

struct OpponentClassBucket {
    std::string shipClass;  // a class code such as "DD"
    std::optional<double> frequencyPct;
    std::int64_t battles = 0;
    std::optional<double> winRate;
};

struct MatchmakingAnalysis {
    std::int64_t accountId = 0;
    std::string region;
    bool mock = false;  // illustrative figures, not measured ones
    std::string error;  // empty: none
    std::optional<double> baseWinRate;
    std::string winRateSource;
    std::int64_t totalBattles = 0;
    std::int64_t sampleBattles = 0;
    std::vector<TimeOfDayBucket> timeOfDay;
    std::vector<PopulationBucket> serverPopulation;
    std::vector<OpponentClassBucket> opponentShipClasses;
    nlohmann::json classDistribution;  // passed to the view as it is; null when absent
    nlohmann::json skillVariance;      // passed to the view as it is; null when absent
};

}  // namespace tidebell
