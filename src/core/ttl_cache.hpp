// In-memory answer caches with one fixed lifetime per cache: `TtlCache` (text key to JSON) and
// `PlayerStatsCache` ((account id, ship id) to `PlayerStats`). Nothing is written to disk.
//
// Expired entries are dropped by a get of their key and by the sweep every insert makes; there
// is no timer. Values go in and come out as copies. Every operation takes the cache's own
// mutex for its whole (short) duration; any thread may call any of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "players/player_stats.hpp"

namespace tidebell {

// The monotonic clock a cache reads; tests pass a manual one.
using CacheClock = std::function<std::chrono::steady_clock::time_point()>;

// steady_clock::now.
CacheClock steady_cache_clock();

class TtlCache {
  public:
    explicit TtlCache(std::chrono::steady_clock::duration ttl,
                      CacheClock clock = steady_cache_clock());
    TtlCache(const TtlCache&) = delete;
    TtlCache& operator=(const TtlCache&) = delete;

    std::chrono::steady_clock::duration ttl() const { return ttl_; }

  private:
    struct Entry {
        std::chrono::steady_clock::time_point expires_at;
        nlohmann::json value;
    };

    friend std::optional<nlohmann::json> ttl_cache_get(TtlCache& cache, const std::string& key);
    friend void ttl_cache_insert(TtlCache& cache, std::string key, nlohmann::json value);
    friend void ttl_cache_clear(TtlCache& cache);

    const std::chrono::steady_clock::duration ttl_;
    const CacheClock clock_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

// A copy of the value cached under `key`, or nothing when absent or expired (an expired entry
// is removed). An entry read exactly at its expiry instant is expired.
std::optional<nlohmann::json> ttl_cache_get(TtlCache& cache, const std::string& key);
// Stores the value with a fresh lifetime, replacing any entry under the same key, after
// sweeping every expired entry.
void ttl_cache_insert(TtlCache& cache, std::string key, nlohmann::json value);
void ttl_cache_clear(TtlCache& cache);

// (account id, ship id)
using StatsKey = std::pair<std::int64_t, std::int64_t>;

struct StatsCacheLookup {
    std::map<StatsKey, PlayerStats> found;
    std::vector<StatsKey> missing;  // in the order of the asked list, repeats kept
};

class PlayerStatsCache {
  public:
    explicit PlayerStatsCache(std::chrono::steady_clock::duration ttl,
                              CacheClock clock = steady_cache_clock());
    PlayerStatsCache(const PlayerStatsCache&) = delete;
    PlayerStatsCache& operator=(const PlayerStatsCache&) = delete;

    std::chrono::steady_clock::duration ttl() const { return ttl_; }

  private:
    struct Entry {
        std::chrono::steady_clock::time_point expires_at;
        PlayerStats value;
    };

    friend std::optional<PlayerStats> stats_cache_get(PlayerStatsCache& cache,
                                                      std::int64_t account_id,
                                                      std::int64_t ship_id);
    friend void stats_cache_insert_many(PlayerStatsCache& cache,
                                        std::map<StatsKey, PlayerStats> entries);
    friend void stats_cache_remove(PlayerStatsCache& cache, const std::vector<StatsKey>& keys);

    const std::chrono::steady_clock::duration ttl_;
    const CacheClock clock_;
    std::mutex mutex_;
    std::map<StatsKey, Entry> entries_;
};

std::optional<PlayerStats> stats_cache_get(PlayerStatsCache& cache, std::int64_t account_id,
                                           std::int64_t ship_id);
// Looks each pair up on its own (not atomic as a whole).
StatsCacheLookup stats_cache_get_many(PlayerStatsCache& cache, const std::vector<StatsKey>& keys);
// Stores every entry with one fresh lifetime after sweeping the expired ones (also when the
// map is empty).
void stats_cache_insert_many(PlayerStatsCache& cache, std::map<StatsKey, PlayerStats> entries);
// Removes the given pairs; pairs not cached are ignored.
void stats_cache_remove(PlayerStatsCache& cache, const std::vector<StatsKey>& keys);

}  // namespace tidebell
