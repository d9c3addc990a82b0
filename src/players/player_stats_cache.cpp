/*
 * Turns a lifetime in seconds into the cache's own duration, and splits a list of keys into hits
 * and misses.
 */
#include "players/player_stats_cache.hpp"

#include <cmath>

namespace tidebell {

PlayerStatsCache::Duration stats_cache_lifetime(double secs) {
    using Seconds = std::chrono::duration<double>;
    if (!std::isfinite(secs) || secs <= 0) return PlayerStatsCache::Duration::zero();
    // The limit is tested on the double before the cast, since a value such as 1e300 seconds could
    // overflow the duration's tick count.
    if (secs >= Seconds(kMaxStatsCacheLifetime).count()) {
        return std::chrono::duration_cast<PlayerStatsCache::Duration>(kMaxStatsCacheLifetime);
    }
    return std::chrono::duration_cast<PlayerStatsCache::Duration>(Seconds(secs));
}

StatsCacheLookup stats_cache_get_many(PlayerStatsCache& cache, const std::vector<StatsKey>& keys) {
    StatsCacheLookup result;
    for (const StatsKey& key : keys) {
        if (auto stats = cache.get(key)) {
            // A key asked twice is looked up twice, and the later hit replaces the earlier.
            result.found.insert_or_assign(key, std::move(*stats));
        } else {
            result.missing.push_back(key);
        }
    }
    return result;
}

}  // namespace tidebell
