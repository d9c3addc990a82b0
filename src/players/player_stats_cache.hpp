// The statistics cache: (account id, ship id) to `PlayerStats`, with one fixed lifetime.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/expiring_map.hpp"
#include "players/player_stats.hpp"

namespace tidebell {

// (account id, ship id)
using StatsKey = std::pair<std::int64_t, std::int64_t>;

using PlayerStatsCache = ExpiringMap<StatsKey, PlayerStats>;

// The longest lifetime a statistics cache is given (a year): longer ones are held here.
inline constexpr std::chrono::hours kMaxStatsCacheLifetime{24 * 365};

// A cache lifetime from seconds: zero when the number is not positive or not finite (every entry
// then expires at once), held at kMaxStatsCacheLifetime when it is larger.
PlayerStatsCache::Duration stats_cache_lifetime(double secs);

struct StatsCacheLookup {
    std::map<StatsKey, PlayerStats> found;
    std::vector<StatsKey> missing;  // in the order of the asked list, repeats kept
};

inline std::optional<PlayerStats> stats_cache_get(PlayerStatsCache& cache, std::int64_t account_id,
                                                  std::int64_t ship_id) {
    return cache.get(StatsKey{account_id, ship_id});
}
// Looks each pair up on its own (not atomic as a whole).
StatsCacheLookup stats_cache_get_many(PlayerStatsCache& cache, const std::vector<StatsKey>& keys);
inline void stats_cache_insert_many(PlayerStatsCache& cache,
                                    std::map<StatsKey, PlayerStats> entries) {
    cache.insert_many(std::move(entries));
}
inline void stats_cache_remove(PlayerStatsCache& cache, const std::vector<StatsKey>& keys) {
    cache.remove(keys);
}

}  // namespace tidebell
