/*
 * Keeps values for a fixed lifetime, in one cache of JSON by text key and one of player statistics
 * by account and ship. Inserts sweep out expired entries, then stamp the new ones with their
 * expiry; lookups drop an expired entry they meet and return copies of live ones. Each cache's
 * mutex guards its map, while the clock is read before the lock is taken.
 */
#include "core/ttl_cache.hpp"

namespace tidebell {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// now + ttl, held at the clock's largest instant instead of overflowing.
TimePoint expiry_after(TimePoint now, Duration ttl) {
    // The sign is tested first because subtracting a negative ttl from the maximum would itself
    // overflow. A zero ttl yields now, which lookups already count as expired.
    if (ttl.count() > 0 && now > TimePoint::max() - ttl) return TimePoint::max();
    return now + ttl;
}

template <typename Map>
void sweep_expired(Map& entries, TimePoint now) {
    std::erase_if(entries, [now](const auto& item) { return item.second.expires_at <= now; });
}

}  // namespace

CacheClock steady_cache_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

TtlCache::TtlCache(Duration ttl, CacheClock clock) : ttl_(ttl), clock_(std::move(clock)) {}

std::optional<nlohmann::json> ttl_cache_get(TtlCache& cache, const std::string& key) {
    const TimePoint now = cache.clock_();
    std::lock_guard lock(cache.mutex_);
    auto it = cache.entries_.find(key);
    if (it == cache.entries_.end()) return std::nullopt;
    // The expiry instant itself is too late: stored at 100 s with a ttl of 10 s, an entry misses
    // at 110 s.
    if (it->second.expires_at <= now) {
        cache.entries_.erase(it);
        return std::nullopt;
    }
    return it->second.value;
}

void ttl_cache_insert(TtlCache& cache, std::string key, nlohmann::json value) {
    const TimePoint now = cache.clock_();
    const TimePoint expires_at = expiry_after(now, cache.ttl_);
    std::lock_guard lock(cache.mutex_);
    // Lookups drop only the key they ask for, so this walk over the whole map is what frees the
    // others.
    sweep_expired(cache.entries_, now);
    cache.entries_.insert_or_assign(std::move(key), TtlCache::Entry{expires_at, std::move(value)});
}

void ttl_cache_clear(TtlCache& cache) {
    std::lock_guard lock(cache.mutex_);
    cache.entries_.clear();
}

PlayerStatsCache::PlayerStatsCache(Duration ttl, CacheClock clock)
    : ttl_(ttl), clock_(std::move(clock)) {}

std::optional<PlayerStats> stats_cache_get(PlayerStatsCache& cache, std::int64_t account_id,
                                           std::int64_t ship_id) {
    const TimePoint now = cache.clock_();
    std::lock_guard lock(cache.mutex_);
    auto it = cache.entries_.find(StatsKey{account_id, ship_id});
    if (it == cache.entries_.end()) return std::nullopt;
    if (it->second.expires_at <= now) {
        cache.entries_.erase(it);
        return std::nullopt;
    }
    return it->second.value;
}

StatsCacheLookup stats_cache_get_many(PlayerStatsCache& cache, const std::vector<StatsKey>& keys) {
    StatsCacheLookup result;
    for (const StatsKey& key : keys) {
        // Each key takes the lock and reads the clock anew, so a batch is no snapshot. A repeated
        // key that misses is listed once per repeat.
        if (auto stats = stats_cache_get(cache, key.first, key.second)) {
            result.found.insert_or_assign(key, std::move(*stats));
        } else {
            result.missing.push_back(key);
        }
    }
    return result;
}

void stats_cache_insert_many(PlayerStatsCache& cache, std::map<StatsKey, PlayerStats> entries) {
    const TimePoint now = cache.clock_();
    const TimePoint expires_at = expiry_after(now, cache.ttl_);
    std::lock_guard lock(cache.mutex_);
    sweep_expired(cache.entries_, now);
    for (auto& [key, stats] : entries) {
        // Map keys are const and get copied; the statistics are moved out of the by-value
        // argument.
        cache.entries_.insert_or_assign(key, PlayerStatsCache::Entry{expires_at, std::move(stats)});
    }
}

void stats_cache_remove(PlayerStatsCache& cache, const std::vector<StatsKey>& keys) {
    std::lock_guard lock(cache.mutex_);
    for (const StatsKey& key : keys)
        cache.entries_.erase(key);
}

}  // namespace tidebell
