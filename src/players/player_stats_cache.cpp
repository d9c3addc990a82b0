#include "players/player_stats_cache.hpp"

namespace tidebell {

StatsCacheLookup stats_cache_get_many(PlayerStatsCache& cache, const std::vector<StatsKey>& keys) {
    StatsCacheLookup result;
    for (const StatsKey& key : keys) {
        if (auto stats = cache.get(key)) {
            result.found.insert_or_assign(key, std::move(*stats));
        } else {
            result.missing.push_back(key);
        }
    }
    return result;
}

}  // namespace tidebell
