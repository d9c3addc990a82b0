// The plain statistics client: the statistics provider for any server that offers
// "/api/players". It answers only the player statistics, from its cache or in up to three
// tiers (one batch POST, one batch GET, then one GET per player spread over a few workers);
// every other operation gives the interface's default. Also the reading of the statistics
// service's environment variables, which the provider creation shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/expiring_map.hpp"
#include "core/failure.hpp"
#include "net/http_client.hpp"
#include "net/query_string.hpp"
#include "players/player_stats_cache.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

inline constexpr double kDefaultStatsTimeoutSecs = 8.0;
inline constexpr double kDefaultStatsCacheTtlSecs = 300.0;
inline constexpr std::size_t kStatsClientWorkers = 6;

// The statistics service's environment: BRINEDEX_API_URL and BRINEDEX_API_KEY trimmed (empty when
// unset or blank), BRINEDEX_TIMEOUT and BRINEDEX_CACHE_TTL as decimal seconds (8 and 300 when
// unset, not text, not a number or NaN).
struct StatsClientConfig {
    std::string api_url;
    std::string api_key;
    double timeout_secs = kDefaultStatsTimeoutSecs;
    double cache_ttl_secs = kDefaultStatsCacheTtlSecs;
};

StatsClientConfig stats_config_from_env();

class StatsClient : public StatsProvider {
  public:
    // The base URL without its trailing "/", the key trimmed, the cache lifetime as
    // stats_cache_lifetime reads it, at least one worker. `start` starts the per-player workers.
    StatsClient(std::string_view base_url, std::string_view api_key, double timeout_secs,
                double cache_ttl_secs, std::size_t workers, CacheClock clock = steady_cache_clock(),
                ThreadStarter start = spawn_named_thread);

    // `fetch_players`.
    PlayerStatsMap player_stats(const std::vector<PlayerQuery>& queries) override;

    const std::string& base_url() const { return base_url_; }
    const std::string& api_key() const { return api_key_; }
    double timeout_secs() const { return timeout_secs_; }
    std::size_t workers() const { return workers_; }
    PlayerStatsCache& cache() { return cache_; }
    const ThreadStarter& thread_starter() const { return start_; }

  private:
    const std::string base_url_;
    const std::string api_key_;
    const double timeout_secs_;
    const std::size_t workers_;
    const ThreadStarter start_;
    PlayerStatsCache cache_;
};

// The plain client the environment and the settings describe: BRINEDEX_API_URL, else the
// statistics service's site; BRINEDEX_API_KEY, else the "stats_api_key" setting, else none
// (never the built-in key, which belongs to the service's own site); time-out and cache
// lifetime from the environment when BRINEDEX_API_URL is set, else from the settings; 6 workers.
std::shared_ptr<StatsProvider> default_stats_client();

// Statistics for every query: cached ones first, the rest fetched; a player no tier answered
// gets the default record, which is cached like a real answer. An empty list sends nothing.
PlayerStatsMap fetch_players(StatsClient& client, const std::vector<PlayerQuery>& queries);

// The headers of the client's requests: User-Agent, Accept, Authorization with the key when
// there is one, then the extra header.
std::map<std::string, std::string> stats_request_headers(
    const StatsClient& client, const std::optional<HeaderPair>& extra = std::nullopt);

// "k1=v1&k2=v2", each key and value encoded for a URL query.
std::string encode_query_pairs(const QueryPair& first, const QueryPair& second);

// What a per-player worker needs, copied for it.
struct PlayerRequestContext {
    std::string base_url;
    std::string api_key;
    double timeout_secs = kDefaultStatsTimeoutSecs;
};

// The work of a per-player worker for one queued player: one GET "/api/players?ids=…&ships=…";
// the player's statistics when the answer is an object that holds them, else nothing.
std::optional<std::pair<std::int64_t, PlayerStats>> query_players(
    const PlayerRequestContext& context, const PlayerQuery& player);

}  // namespace tidebell
