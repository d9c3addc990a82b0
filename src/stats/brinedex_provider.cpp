/*
 * Holds the provider's groundwork: cleaning up the connection settings, turning a request profile
 * into time limits, checking the service's health, and keeping what was learned between requests.
 * A request is built by service_request, given its limits by service_request_options and sent by
 * send_service_request, which check_service_health uses as well. The provider's maps and its
 * health and error records have mutexes of their own, held only for the look-up or change, and
 * readers get copies. create_stats_client decides whether this provider or the default client is
 * used and which key it gets.
 */
#include "stats/brinedex_provider.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/crash_log.hpp"
#include "core/env.hpp"
#include "core/json.hpp"
#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "core/worker_pool.hpp"
#include "net/circuit_breaker.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// The short class has only an upper limit, the long class is held between two; the MinWait values
// are floors for the time in the queue, which is otherwise twice the timeout.
constexpr double kShortClassCapSecs = 5.0;
constexpr double kShortClassMinWaitSecs = 10.0;
constexpr double kLongClassMinSecs = 12.0;
constexpr double kLongClassMaxSecs = 35.0;
constexpr double kLongClassMinWaitSecs = 20.0;

bool usable_seconds(double secs) {
    return secs > 0;  // false for NaN too
}

}  // namespace

// --- Connection settings ----------------------------------------------------------------------

ServiceEndpoint make_service_endpoint(std::string_view base_url, std::string_view api_key,
                                      std::string_view region, double timeout_secs) {
    ServiceEndpoint endpoint;
    // The paths added later begin with a slash, so one left here would be doubled.
    endpoint.base_url = std::string(without_trailing_slashes(base_url));
    endpoint.api_key = std::string(trim_unicode(api_key));
    endpoint.region = unicode_lower(trim_unicode(region));
    if (endpoint.region.empty()) endpoint.region = std::string(kDefaultStatsRegion);
    endpoint.timeout_secs = usable_seconds(timeout_secs) ? timeout_secs : kDefaultStatsTimeoutSecs;
    return endpoint;
}

// --- Requests ---------------------------------------------------------------------------------

RequestOptions service_request_options(const RequestProfile& profile, double timeout_secs) {
    // The profile's own timeout goes before the endpoint's, and the default stays when neither is
    // above zero.
    double base = kDefaultStatsTimeoutSecs;
    if (profile.explicit_timeout_secs && usable_seconds(*profile.explicit_timeout_secs)) {
        base = *profile.explicit_timeout_secs;
    } else if (usable_seconds(timeout_secs)) {
        base = timeout_secs;
    }
    RequestOptions options;
    if (profile.request_class == RequestClass::Short) {
        // A base of 8 s gives a timeout of 5 s and a queue wait of 10 s; a base of 3 s keeps 3 s
        // and still waits 10 s by the floor.
        options.timeout_secs = std::min(base, kShortClassCapSecs);
        options.queue_timeout_secs = std::max(2 * *options.timeout_secs, kShortClassMinWaitSecs);
    } else {
        // A base of 8 s is raised to 12 s with a queue wait of 24 s; a base of 60 s is cut to 35 s
        // with a wait of 70 s.
        options.timeout_secs = std::clamp(base, kLongClassMinSecs, kLongClassMaxSecs);
        options.queue_timeout_secs = std::max(2 * *options.timeout_secs, kLongClassMinWaitSecs);
    }
    options.use_queue = true;
    options.breaker = profile.breaker ? &brinedex_breaker() : nullptr;
    options.max_body_bytes = profile.max_body_bytes;
    return options;
}

std::map<std::string, std::string> service_headers(const ServiceEndpoint& endpoint,
                                                   const std::optional<HeaderPair>& extra) {
    return bearer_json_headers(endpoint.api_key, extra);
}

HttpRequest service_request(const ServiceEndpoint& endpoint, std::string_view path_and_query) {
    HttpRequest request;
    request.url = endpoint.base_url + std::string(path_and_query);
    request.headers = service_headers(endpoint);
    return request;
}

JsonResponse send_service_request(const ServiceEndpoint& endpoint, HttpRequest request,
                                  const RequestProfile& profile) {
    if (request.body && !request.method) request.method = "POST";
    return send_json(request, service_request_options(profile, endpoint.timeout_secs));
}

// --- Health -----------------------------------------------------------------------------------

std::string check_service_health(const ServiceEndpoint& endpoint) {
    JsonResponse answer = send_service_request(
        endpoint, service_request(endpoint, "/api/monitor/health"), RequestProfile{});
    if (!answer.ok()) return answer.error;
    // A response can succeed and still report an error in its body: {"error": "busy"} makes "busy"
    // the health error. Without one, the empty text returned below means healthy.
    if (answer.value && answer.value->is_object()) {
        auto error = answer.value->find("error");
        if (error != answer.value->end() && is_truthy(*error))
            return answer_error_text(*answer.value, "");
    }
    return {};
}

// --- Answers ----------------------------------------------------------------------------------

bool has_truthy_error(const json& answer) {
    if (!answer.is_object()) return false;
    auto error = answer.find("error");
    return error != answer.end() && is_truthy(*error);
}

std::string service_request_region(const ServiceEndpoint& endpoint, std::string_view region) {
    std::string text = unicode_lower(trim_unicode(region));
    return text.empty() ? endpoint.region : text;
}

std::string answer_error_text(const json& answer, std::string_view fallback) {
    if (answer.is_object()) {
        // "error" is tried before "message"; null and empty strings are passed over, and values
        // that are not strings are written as JSON. {"error": "", "message": "busy"} gives "busy".
        for (const char* key : {"error", "message"}) {
            auto member = answer.find(key);
            if (member == answer.end() || member->is_null()) continue;
            std::string text =
                member->is_string() ? member->get<std::string>() : compact_json(*member);
            if (!text.empty()) return text;
        }
    }
    return std::string(fallback);
}

// On unless switched off: an unset variable or any text but these four words leaves it on, and "
// OFF " counts as "off".
bool monitor_db_only() {
    std::optional<std::string> value = env_text("TIDEBELL_MONITOR_DB_ONLY");
    if (!value) return true;
    const std::string word = ascii_lower(trim_unicode(*value));
    return !(word == "0" || word == "no" || word == "off" || word == "false");
}

// --- The provider -----------------------------------------------------------------------------

BrinedexProvider::BrinedexProvider(std::string_view base_url, std::string_view api_key,
                                   double timeout_secs, double cache_ttl_secs,
                                   std::uint64_t batch_size, std::string_view region,
                                   CacheClock clock)
    : endpoint_(make_service_endpoint(base_url, api_key, region, timeout_secs)),
      batch_size_(std::max<std::uint64_t>(batch_size, 1)),
      clock_(std::move(clock)),
      stats_cache_(stats_cache_lifetime(cache_ttl_secs), clock_),
      unanswered_searches_(kUnansweredSearchMemory, clock_) {}

std::string BrinedexProvider::last_error() {
    std::lock_guard lock(last_error_mutex_);
    return last_error_;
}

void BrinedexProvider::set_last_error(std::string text) {
    std::lock_guard lock(last_error_mutex_);
    last_error_ = std::move(text);
}

void BrinedexProvider::set_last_error_if_empty(std::string text) {
    std::lock_guard lock(last_error_mutex_);
    if (last_error_.empty()) last_error_ = std::move(text);
}

// Returns an empty text for a healthy service. The last result is reused for its lifetime; a
// missing key is answered at once, without cache or network.
std::string BrinedexProvider::service_health_error() {
    if (endpoint_.api_key.empty()) return std::string(kNoMonitorKey);
    const auto now = clock_();
    {
        // The lock covers only the cached result and is released before the probe, so a slow
        // request does not hold up other threads. Two threads may therefore probe at the same
        // time, and the last to finish sets the stored result.
        std::lock_guard lock(health_mutex_);
        if (health_.probed_at) {
            // The clock was read before the lock was taken, so another thread may have stored a
            // later time meanwhile; the negative age then counts as zero.
            const auto age = std::max(now - *health_.probed_at, decltype(now - now)::zero());
            const auto lifetime =
                health_.reason.empty() ? kHealthyResultLifetime : kUnhealthyResultLifetime;
            const std::chrono::duration<double> valid_for = lifetime * cache_age_jitter();
            if (age < valid_for) return health_.reason;
        }
    }
    std::string reason = check_service_health(endpoint_);
    std::lock_guard lock(health_mutex_);
    // Dated with the time before the probe, so the time the probe took counts towards the result's
    // age.
    health_ = ServiceHealth{now, reason};
    return reason;
}

void BrinedexProvider::forget_cached_stats(const std::vector<PlayerQuery>& queries) {
    std::vector<StatsKey> keys;
    keys.reserve(queries.size());
    for (const PlayerQuery& query : queries)
        keys.emplace_back(query.account_id, query.ship_id);
    stats_cache_remove(stats_cache_, keys);
}

// --- What the player search learned ---------------------------------------------------------

std::optional<std::int64_t> BrinedexProvider::known_account_id(std::int64_t query_id) {
    {
        std::lock_guard lock(account_ids_mutex_);
        auto it = known_account_ids_.find(query_id);
        if (it != known_account_ids_.end()) return it->second;
    }
    // Reached only when no account id was learned. remember_unanswered_search stores the query id
    // under itself, so for 42 this gives 42 while the entry lasts and nothing afterwards; an id
    // learned later takes precedence.
    return unanswered_searches_.get(query_id);
}

void BrinedexProvider::remember_account_id(std::int64_t query_id, std::int64_t account_id) {
    std::lock_guard lock(account_ids_mutex_);
    known_account_ids_.insert_or_assign(query_id, account_id);
}

void BrinedexProvider::remember_unanswered_search(std::int64_t query_id) {
    unanswered_searches_.insert(query_id, query_id);
}

namespace {

// A copy of the text under the id, read under the map's lock.
std::optional<std::string> locked_text(std::mutex& mutex,
                                       const std::map<std::int64_t, std::string>& texts,
                                       std::int64_t id) {
    std::lock_guard lock(mutex);
    auto it = texts.find(id);
    if (it == texts.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::optional<std::string> BrinedexProvider::known_nickname(std::int64_t query_id) {
    return locked_text(nicknames_mutex_, known_nicknames_, query_id);
}

void BrinedexProvider::remember_nickname(std::int64_t query_id, std::string nickname) {
    std::lock_guard lock(nicknames_mutex_);
    known_nicknames_.insert_or_assign(query_id, std::move(nickname));
}

std::optional<std::string> BrinedexProvider::known_region(std::int64_t query_id) {
    return locked_text(regions_mutex_, known_regions_, query_id);
}

void BrinedexProvider::remember_region(std::int64_t query_id, std::string region) {
    std::lock_guard lock(regions_mutex_);
    known_regions_.insert_or_assign(query_id, std::move(region));
}

std::string BrinedexProvider::last_found_region() {
    std::lock_guard lock(last_found_region_mutex_);
    return last_found_region_;
}

void BrinedexProvider::set_last_found_region(std::string region) {
    std::lock_guard lock(last_found_region_mutex_);
    last_found_region_ = std::move(region);
}

// --- Preload bookkeeping ----------------------------------------------------------------------

std::chrono::seconds preload_backoff_delay(std::uint32_t attempts) {
    // Past three doublings the cap holds, so the shift never overflows.
    if (attempts >= 4) return kPreloadBackoffCap;
    // The attempts 0 to 3 give 1, 2, 4 and 8 times the base delay, each held to the cap.
    return std::min(kPreloadBackoffBase * (1 << attempts), kPreloadBackoffCap);
}

std::optional<PreloadTicket> BrinedexProvider::preload_ticket(std::int64_t account_id) {
    std::lock_guard lock(preload_tracking_mutex_);
    auto it = preload_tracking_.find(account_id);
    if (it == preload_tracking_.end()) return std::nullopt;
    return it->second;
}

void BrinedexProvider::store_preload_ticket(PreloadTicket ticket) {
    std::lock_guard lock(preload_tracking_mutex_);
    const std::int64_t account_id = ticket.account_id;
    preload_tracking_.insert_or_assign(account_id, std::move(ticket));
}

void BrinedexProvider::remove_preload_ticket(std::int64_t account_id) {
    std::lock_guard lock(preload_tracking_mutex_);
    preload_tracking_.erase(account_id);
}

void BrinedexProvider::mark_preloads_requested(const std::vector<std::int64_t>& account_ids) {
    std::lock_guard lock(preload_tracking_mutex_);
    for (std::int64_t account_id : account_ids) {
        if (auto it = preload_tracking_.find(account_id); it != preload_tracking_.end())
            it->second.requested = true;
    }
}

std::set<std::int64_t> BrinedexProvider::expire_preload_tickets(
    std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration timeout) {
    std::set<std::int64_t> expired;
    std::lock_guard lock(preload_tracking_mutex_);
    for (auto it = preload_tracking_.begin(); it != preload_tracking_.end();) {
        // The first test keeps a ticket that started at or after now, even with a timeout of zero.
        if (now > it->second.started && now - it->second.started >= timeout) {
            // The id is taken before erase() invalidates the iterator; erase() returns the next
            // one, so the loop advances by itself only in the other branch.
            expired.insert(it->first);
            it = preload_tracking_.erase(it);
        } else {
            ++it;
        }
    }
    return expired;
}

std::map<std::int64_t, PreloadTicket> BrinedexProvider::preload_tickets() {
    std::lock_guard lock(preload_tracking_mutex_);
    return preload_tracking_;
}

std::optional<PreloadBackoff> BrinedexProvider::preload_backoff(std::int64_t account_id) {
    std::lock_guard lock(preload_backoff_mutex_);
    auto it = preload_backoff_.find(account_id);
    if (it == preload_backoff_.end()) return std::nullopt;
    return it->second;
}

bool BrinedexProvider::preload_held_back(std::int64_t account_id,
                                         std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(preload_backoff_mutex_);
    auto it = preload_backoff_.find(account_id);
    if (it == preload_backoff_.end()) return false;
    // The wait ends exactly at until. A lapsed entry is removed with its attempt count, so a later
    // extend_preload_backoff starts again from the base delay.
    if (now < it->second.until) return true;
    preload_backoff_.erase(it);
    return false;
}

PreloadBackoff BrinedexProvider::extend_preload_backoff(std::int64_t account_id,
                                                        std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(preload_backoff_mutex_);
    auto it = preload_backoff_.find(account_id);
    // The delay follows the attempts counted before this one: the first call waits the base delay
    // and stores 1; a second call, with the entry still there, waits twice the base and stores 2,
    // both within the cap.
    const std::uint32_t attempts = it == preload_backoff_.end() ? 0 : it->second.attempts;
    PreloadBackoff entry;
    entry.until = now + preload_backoff_delay(attempts);
    // Holding at the maximum avoids a wrap to 0, which would bring back the shortest delay.
    entry.attempts =
        attempts == std::numeric_limits<std::uint32_t>::max() ? attempts : attempts + 1;
    preload_backoff_.insert_or_assign(account_id, entry);
    return entry;
}

void BrinedexProvider::remove_preload_backoff(std::int64_t account_id) {
    std::lock_guard lock(preload_backoff_mutex_);
    preload_backoff_.erase(account_id);
}

// --- Provider creation ------------------------------------------------------------------------

std::shared_ptr<StatsProvider> create_stats_client() {
    const StatsClientConfig config = stats_config_from_env();
    const StatsSettings settings = stats_service_settings();
    // A configured address brings its own timeout and cache lifetime; otherwise the built-in
    // address goes with the values from the settings.
    const bool from_env = !config.api_url.empty();
    const std::string base_url = from_env ? config.api_url : std::string(kStatsServiceBaseUrl);

    // An address that does not contain the service's host name is left to the default client. Only
    // the address is lower-cased here, so the constant has to be lower case to match.
    if (ascii_lower(base_url).find(kStatsServiceHost) == std::string::npos)
        return default_stats_client();

    // The built-in key goes only to the service's own site: an address that merely contains
    // the site's name gets the user's key or none.
    std::string api_key = config.api_key;
    if (api_key.empty()) {
        // The own site means the built-in address or an exact host match; for other hosts only the
        // key from the settings is left.
        const bool own_site = !from_env || url_host(base_url) == std::string(kStatsServiceHost);
        api_key = own_site ? resolve_stats_api_key() : settings.api_key;
    }
    const double timeout = from_env ? config.timeout_secs : settings.timeout_secs;
    const double cache_ttl = from_env ? config.cache_ttl_secs : settings.cache_ttl_secs;
    // Only logs; the replacement happens below, where NaN also gives way to the default, though
    // without a message.
    if (!std::isnan(timeout) && timeout <= 0) {
        log_error("brinedex_provider.create_stats_client",
                  "non-positive stats timeout; using default");
    }
    return std::make_shared<BrinedexProvider>(
        base_url, api_key, usable_seconds(timeout) ? timeout : kDefaultStatsTimeoutSecs,
        usable_seconds(cache_ttl) ? cache_ttl : kDefaultStatsCacheTtlSecs, kStatsBatchSize,
        kDefaultStatsRegion);
}

}  // namespace tidebell
