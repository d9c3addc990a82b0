// The statistics provider of the maker's statistics service, and the request plumbing all of
// its operations share: the connection settings (`ServiceEndpoint`), the standard headers, the
// sender with its short and long time-out classes and the "brinedex" circuit breaker, the
// service-health check with its cached result, the error text of an answer, the database-only
// switch and the last-error text.
//
// Sections: connection settings · requests · health · answers · the provider.
//
// Locking: each mutable field of the provider has its own mutex, held only to read, copy or
// store it, never while a request is sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clan/clan_lookups.hpp"
#include "core/expiring_map.hpp"
#include "core/ttl_cache.hpp"
#include "net/http.hpp"
#include "players/player_stats_cache.hpp"
#include "refdata/ship_db.hpp"
#include "stats/stats_client.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

// --- Connection settings ----------------------------------------------------------------------

inline constexpr std::uint64_t kStatsBatchSize = 24;
inline constexpr std::string_view kDefaultStatsRegion = "eu";
// How long a finished clan dashboard is kept, whatever the provider's cache lifetime.
inline constexpr std::chrono::seconds kDashboardCacheLifetime{300};
// How long the service's matchmaking analyses, simulations and ship builds are kept.
inline constexpr std::chrono::seconds kAnalysisCacheLifetime{300};

// The statistics service's request context, copied into jobs and worker threads that outlive a
// call instead of a reference to the provider.
struct ServiceEndpoint {
    std::string base_url;  // no trailing "/"
    std::string api_key;   // empty: none is sent
    std::string region;    // the default region of requests that name none
    double timeout_secs = kDefaultStatsTimeoutSecs;
};

// The settings as the provider keeps them: every trailing "/" removed from the base URL, the key
// trimmed, the region trimmed and lower-cased ("eu" when that leaves nothing), and a time-out
// that is not positive (or not a number) replaced by 8 s.
ServiceEndpoint make_service_endpoint(std::string_view base_url, std::string_view api_key,
                                      std::string_view region, double timeout_secs);

// --- Requests ---------------------------------------------------------------------------------

enum class RequestClass { Short, Long };

// How one call site sends: an explicit time-out (used when greater than 0, else the endpoint's),
// the time-out class, and whether the "brinedex" breaker guards it.
struct RequestProfile {
    std::optional<double> explicit_timeout_secs;
    RequestClass request_class = RequestClass::Short;
    bool breaker = false;
    std::size_t max_body_bytes = kDefaultAnswerBytes;  // the endpoint's answer cap
};

// The clan, analysis and look-up requests: 5 s, short class, behind the "brinedex" breaker.
inline const RequestProfile kShortServiceProfile{5.0, RequestClass::Short, true};

// The options of a profile for an endpoint time-out. Short: the smaller of the seconds and 5 s,
// waiting for a request slot twice that and at least 10 s. Long: the seconds held between 12 s
// and 35 s, waiting twice that and at least 20 s. So 60 s gives 5/10 short and 35/70 long, 3 s
// gives 12/24 long.
RequestOptions service_request_options(const RequestProfile& profile, double timeout_secs);

// User-Agent, Accept "application/json", Authorization "Bearer " and the key when there is a
// key, then the extra header (replacing one of the same name).
std::map<std::string, std::string> service_headers(
    const ServiceEndpoint& endpoint, const std::optional<HeaderPair>& extra = std::nullopt);

// A GET of the base URL followed by `path_and_query`, with the standard headers.
HttpRequest service_request(const ServiceEndpoint& endpoint, std::string_view path_and_query);

// Sends through `send_json` with the profile's options and the request queue. A request with a
// body and no method is a POST. The answer is send_json's, unchanged.
JsonResponse send_service_request(const ServiceEndpoint& endpoint, HttpRequest request,
                                  const RequestProfile& profile);

// --- Health -----------------------------------------------------------------------------------

inline constexpr std::chrono::seconds kHealthyResultLifetime{600};
inline constexpr std::chrono::seconds kUnhealthyResultLifetime{2400};
inline constexpr std::string_view kNoMonitorKey = "no monitor key";

// How long a player search that found nothing because requests went unanswered is remembered
// before the player is searched again.
inline constexpr std::chrono::seconds kUnansweredSearchMemory{300};

// One health request ("/api/monitor/health", short class, no breaker): the reason the service
// cannot be used, empty when it is healthy. Never cached.
std::string check_service_health(const ServiceEndpoint& endpoint);

// --- Answers ----------------------------------------------------------------------------------

// The error text an answer carries: of an object, the first of "error" and "message" that is
// present, not null and not empty (a text as it is, any other value as compact JSON); else
// `fallback`.
std::string answer_error_text(const nlohmann::json& answer, std::string_view fallback);

// An answer object whose "error" member is truthy.
bool has_truthy_error(const nlohmann::json& answer);

// The region of a request: trimmed and lower-cased, the endpoint's default when that is empty.
std::string service_request_region(const ServiceEndpoint& endpoint, std::string_view region);

// TIDEBELL_MONITOR_DB_ONLY, read at each call: off for "0", "no", "off" or "false" (trimmed, in
// any case); on for any other value, an empty one, and when it is unset.
bool monitor_db_only();

// --- Preload bookkeeping ----------------------------------------------------------------------

// How long a preload may run before the player is marked as timed out.
inline constexpr std::chrono::seconds kPreloadTimeout{15};
inline constexpr std::chrono::seconds kPreloadBackoffBase{600};
inline constexpr std::chrono::seconds kPreloadBackoffCap{7200};

// The back-off after `attempts` earlier ones: 600 s doubled per attempt, at most 7,200 s.
std::chrono::seconds preload_backoff_delay(std::uint32_t attempts);

// A preload the service was (or is about to be) asked for.
struct PreloadTicket {
    std::string region;
    std::chrono::steady_clock::time_point started;
    std::int64_t account_id = 0;
    std::int64_t ship_id = 0;
    bool requested = false;  // the preload request was sent
};

// An account whose preload timed out: no new preload before `until`.
struct PreloadBackoff {
    std::chrono::steady_clock::time_point until;
    std::uint32_t attempts = 0;  // back-offs so far, saturating
};

// --- The provider -----------------------------------------------------------------------------

class BrinedexProvider : public StatsProvider {
  public:
    // `cache_ttl_secs` as stats_cache_lifetime reads it; a batch size of 0 counts as 1.
    BrinedexProvider(std::string_view base_url, std::string_view api_key, double timeout_secs,
                     double cache_ttl_secs, std::uint64_t batch_size, std::string_view region,
                     CacheClock clock = steady_cache_clock());

    // A copy of the four connection settings.
    ServiceEndpoint service_endpoint() const { return endpoint_; }
    std::uint64_t batch_size() const { return batch_size_; }
    PlayerStatsCache& stats_cache() { return stats_cache_; }

    std::string last_error() override;
    void set_last_error(std::string text);
    // Stores the text only when none is kept, so the first failure of a call stays.
    void set_last_error_if_empty(std::string text);

    // Why the service may not be used, empty when it may: "no monitor key" without a key
    // (nothing is sent), else the last health result while it is fresh (600 s when healthy,
    // 2,400 s when not, times the per-run jitter), else a new check made without any lock held.
    std::string service_health_error();

    // Drops the cached statistics of every query's (account id, ship id).
    void forget_cached_stats(const std::vector<PlayerQuery>& queries);

    // The provider's clock: cache, health, search memory, preload tickets and back-off.
    std::chrono::steady_clock::time_point now() const { return clock_(); }

    // The ship database the publisher ship workers read: ship_db_shared unless another was
    // given before the provider was shared.
    ShipDb ship_db() const { return ship_db_ ? *ship_db_ : ship_db_shared(); }
    void use_ship_db(ShipDb db) { ship_db_ = std::move(db); }

    // 1. Statistics of a roster, by caller id (stats_batch.cpp).
    PlayerStatsMap player_stats(const std::vector<PlayerQuery>& queries) override;
    // 4. The players whose preload is under way, asked again (stats_batch.cpp).
    PlayerStatsMap monitor_players(const std::vector<PlayerQuery>& queries) override;

    // 5. The publisher's account totals of a roster, by caller id (publisher_accounts.cpp).
    PlayerStatsMap publisher_account_stats(const std::vector<PlayerQuery>& queries) override;
    // 6. The publisher account id of a roster player (player_search.cpp).
    std::int64_t resolve_account_id(std::int64_t query_id, const std::string& nickname) override;

    // 7. The clan tag of an account: from its publisher data, else the service's clan look-up
    // (stats_lookups.cpp).
    std::string clan_tag_for_account(std::int64_t account_id, const std::string& region) override;

    // 8. Clans by their tags from "/api/monitor/clans"; every requested tag gets an entry
    // (clan_dashboard.cpp).
    ClanEntryMap clans_by_tags(const std::vector<std::string>& tags,
                               const std::string& region) override;
    // 9. A clan's dashboard: the service's, else the sample one, completed and kept 300 s
    // (clan_dashboard.cpp).
    std::optional<ClanStats> clan_dashboard(const std::string& tag,
                                            const std::string& region) override;
    // Finished dashboards by "clan_dashboard:<tag>:<region>"; its own lock.
    ExpiringMap<std::string, ClanStats>& dashboard_cache() { return dashboard_cache_; }
    // The clans sites the dashboard's Alpha and Bravo rows fall back to (tests point them at
    // loopback). Set before the provider is shared.
    const ClansSites& clans_sites() const { return clans_sites_; }
    void set_clans_sites(ClansSites sites) { clans_sites_ = std::move(sites); }

    // 10. The service's matchmaking analysis, else the seeded estimate; kept 300 s
    // (analysis_operations.cpp).
    std::optional<MatchmakingAnalysis> matchmaking_analysis(std::int64_t account_id,
                                                            const std::string& region) override;
    // 11. The service's simulation, else the local one; kept 300 s (analysis_operations.cpp).
    std::optional<SimulationResult> simulate(std::int64_t account_id,
                                             const nlohmann::json& adjustments,
                                             const std::string& region,
                                             const std::optional<SimulationStats>& baseline,
                                             const std::string& player_name) override;
    // 12.-14. Ship builds (kept 300 s), roster badges and clan averages; their empty answers on
    // any failure (analysis_operations.cpp).
    nlohmann::json ship_builds(const std::vector<std::int64_t>& ship_ids,
                               const std::string& region) override;
    nlohmann::json roster_badges(const std::vector<AccountShip>& players, const std::string& region,
                                 bool ranked) override;
    nlohmann::json clan_averages(const std::vector<std::string>& tags,
                                 const std::string& region) override;
    // By "matchmaking:<id>:<region>", "simulation:<id>:<region>:<adjustments>" and
    // "ship_builds:<region>:<ids>"; each its own lock.
    ExpiringMap<std::string, MatchmakingAnalysis>& matchmaking_cache() {
        return matchmaking_cache_;
    }
    ExpiringMap<std::string, SimulationResult>& simulation_cache() { return simulation_cache_; }
    TtlCache& response_cache() { return response_cache_; }

    // What the player search learned, by query id. Each store has its own lock, held for one
    // read or write. An account id is kept for the run, except the brief "not found" of a
    // search whose requests went unanswered, which lasts kUnansweredSearchMemory.
    std::optional<std::int64_t> known_account_id(std::int64_t query_id);
    void remember_account_id(std::int64_t query_id, std::int64_t account_id);
    void remember_unanswered_search(std::int64_t query_id);
    std::optional<std::string> known_nickname(std::int64_t query_id);
    void remember_nickname(std::int64_t query_id, std::string nickname);
    std::optional<std::string> known_region(std::int64_t query_id);
    void remember_region(std::int64_t query_id, std::string region);
    // The region of the most recent find by name; empty before the first.
    std::string last_found_region();
    void set_last_found_region(std::string region);

    // Preload tickets by account id. Each call is one locked step.
    std::optional<PreloadTicket> preload_ticket(std::int64_t account_id);
    void store_preload_ticket(PreloadTicket ticket);
    void remove_preload_ticket(std::int64_t account_id);
    // Sets `requested` on the tickets of the accounts that still have one.
    void mark_preloads_requested(const std::vector<std::int64_t>& account_ids);
    // Removes every ticket started at least `timeout` before `now` (one started later than
    // `now` counts as just started) and answers their accounts.
    std::set<std::int64_t> expire_preload_tickets(std::chrono::steady_clock::time_point now,
                                                  std::chrono::steady_clock::duration timeout);
    std::map<std::int64_t, PreloadTicket> preload_tickets();

    // Preload back-off by account id.
    std::optional<PreloadBackoff> preload_backoff(std::int64_t account_id);
    // Whether the account is held back at `now`; an entry whose time has come is removed.
    bool preload_held_back(std::int64_t account_id, std::chrono::steady_clock::time_point now);
    // One more back-off from `now`: the delay grows with the attempts so far.
    PreloadBackoff extend_preload_backoff(std::int64_t account_id,
                                          std::chrono::steady_clock::time_point now);
    void remove_preload_backoff(std::int64_t account_id);

  private:
    const ServiceEndpoint endpoint_;
    const std::uint64_t batch_size_;
    const CacheClock clock_;
    PlayerStatsCache stats_cache_;
    ExpiringMap<std::string, ClanStats> dashboard_cache_{kDashboardCacheLifetime, clock_};
    ClansSites clans_sites_ = built_in_clans_sites();
    ExpiringMap<std::string, MatchmakingAnalysis> matchmaking_cache_{kAnalysisCacheLifetime,
                                                                     clock_};
    ExpiringMap<std::string, SimulationResult> simulation_cache_{kAnalysisCacheLifetime, clock_};
    TtlCache response_cache_{kAnalysisCacheLifetime, clock_};

    std::mutex last_error_mutex_;
    std::string last_error_;

    struct ServiceHealth {
        std::optional<std::chrono::steady_clock::time_point> probed_at;
        std::string reason;
    };
    std::mutex health_mutex_;
    ServiceHealth health_;

    std::mutex account_ids_mutex_;
    std::map<std::int64_t, std::int64_t> known_account_ids_;
    ExpiringMap<std::int64_t, std::int64_t> unanswered_searches_;
    std::mutex nicknames_mutex_;
    std::map<std::int64_t, std::string> known_nicknames_;
    std::mutex regions_mutex_;
    std::map<std::int64_t, std::string> known_regions_;
    std::mutex last_found_region_mutex_;
    std::string last_found_region_;

    std::optional<ShipDb> ship_db_;
    std::mutex preload_tracking_mutex_;
    std::map<std::int64_t, PreloadTicket> preload_tracking_;
    std::mutex preload_backoff_mutex_;
    std::map<std::int64_t, PreloadBackoff> preload_backoff_;
};

}  // namespace tidebell
