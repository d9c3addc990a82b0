/*
 * Answers player statistics from a cache and fetches what the cache lacks over HTTP. fetch_players
 * drives the flow: it looks up the cache, tries post_batch, then get_batch, then fetch_one_by_one,
 * and stores a record for every miss. A tier runs only when the one before it gave no JSON object.
 * Cache entries are keyed by account and ship, while the maps handed back are keyed by account
 * alone.
 */
#include "stats/stats_client.hpp"

#include <cmath>

#include "core/decimal.hpp"
#include "core/fan_out.hpp"
#include "core/json.hpp"
#include "core/text_util.hpp"
#include "net/http.hpp"
#include "players/stats_mapping.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

constexpr std::string_view kPlayersPath = "/api/players";

// Seconds from an environment variable: trimmed decimal text; `fallback` for anything else.
double env_seconds(const char* name, double fallback) {
    // Text such as "12.5" gives 12.5, and "abc" gives the fallback. NaN is tested apart because it
    // can come out of a successful parse. The range is not checked here.
    std::optional<std::string> text = env_override(name);
    if (!text) return fallback;
    std::optional<double> secs = parse_decimal_f64(*text);
    return secs && !std::isnan(*secs) ? *secs : fallback;
}

// Every request of the client: its own time-out, the request queue, no breaker.
RequestOptions client_request_options(double timeout_secs) {
    RequestOptions options;
    options.timeout_secs = timeout_secs;
    options.use_queue = true;
    return options;
}

// {5, 7} gives "5,7" and an empty list gives "". Duplicates are kept, which get_batch relies on to
// keep its two lists the same length.
std::string joined_ids(const std::vector<std::int64_t>& ids) {
    std::string text;
    for (std::int64_t id : ids) {
        if (!text.empty()) text.push_back(',');
        text += std::to_string(id);
    }
    return text;
}

// A request's answer when it is a JSON object, else nothing (failures included).
std::optional<json> answer_object(const HttpRequest& request, double timeout_secs) {
    JsonResponse answer = send_json(request, client_request_options(timeout_secs));
    // A JSON array, string or number counts as no answer, just like a failed request, so the next
    // tier gets its turn.
    if (!answer.ok() || !answer.value || !answer.value->is_object()) return std::nullopt;
    return std::move(answer.value);
}

// Tier 1: one POST of every miss.
std::optional<json> post_batch(const StatsClient& client, const std::vector<PlayerQuery>& misses) {
    json players = json::array();
    for (const PlayerQuery& miss : misses)
        players.push_back({{"account_id", miss.account_id}, {"ship_id", miss.ship_id}});
    HttpRequest request = new_post_request(client.base_url() + std::string(kPlayersPath),
                                           compact_json(json{{"players", std::move(players)}}));
    request.headers = stats_request_headers(client, HeaderPair{"Content-Type", "application/json"});
    return answer_object(request, client.timeout_secs());
}

// Tier 2: one GET of every miss.
std::optional<json> get_batch(const StatsClient& client, const std::vector<PlayerQuery>& misses) {
    // Both lists are filled in one pass so that the n-th ship belongs to the n-th id: misses (11,
    // 21) and (12, 22) give ids "11,12" and ships "21,22".
    std::vector<std::int64_t> ids, ships;
    for (const PlayerQuery& miss : misses) {
        ids.push_back(miss.account_id);
        ships.push_back(miss.ship_id);
    }
    HttpRequest request;
    request.url = client.base_url() + std::string(kPlayersPath) + "?" +
                  encode_query_pairs({"ids", joined_ids(ids)}, {"ships", joined_ids(ships)});
    request.headers = stats_request_headers(client);
    return answer_object(request, client.timeout_secs());
}

// Tier 3: one GET per miss on the client's workers.
PlayerStatsMap fetch_one_by_one(const StatsClient& client, std::vector<PlayerQuery> misses) {
    using Answer = std::pair<std::int64_t, PlayerStats>;
    // The workers capture this context by value, so they hold no reference to the client.
    const PlayerRequestContext context{client.base_url(), client.api_key(), client.timeout_secs()};
    auto answers = queue_fan_out<PlayerQuery, Answer>(
        std::move(misses), client.workers(),
        [context](const PlayerQuery& miss, FanOutChannel<Answer>& channel) {
            // A player without an answer sends nothing and is simply absent from the map;
            // fetch_players then gives that player a blank record.
            if (auto answer = query_players(context, miss)) channel.send(std::move(*answer));
        },
        client.thread_starter());
    PlayerStatsMap fetched;
    for (auto& [account_id, stats] : answers)
        fetched.insert_or_assign(account_id, std::move(stats));
    return fetched;
}

}  // namespace

StatsClientConfig stats_config_from_env() {
    StatsClientConfig config;
    // An unset address becomes empty text, which default_stats_client reads as "not configured by
    // the environment".
    config.api_url = env_override("BRINEDEX_API_URL").value_or("");
    config.api_key = env_override("BRINEDEX_API_KEY").value_or("");
    config.timeout_secs = env_seconds("BRINEDEX_TIMEOUT", kDefaultStatsTimeoutSecs);
    config.cache_ttl_secs = env_seconds("BRINEDEX_CACHE_TTL", kDefaultStatsCacheTtlSecs);
    return config;
}

// The trailing slashes must go because the request paths begin with "/": a base ending in "/"
// would otherwise give "//api/players". The text members are const, so the references the
// accessors return stay valid and unchanged for the client's lifetime.
StatsClient::StatsClient(std::string_view base_url, std::string_view api_key, double timeout_secs,
                         double cache_ttl_secs, std::size_t workers, CacheClock clock,
                         ThreadStarter start)
    : base_url_(without_trailing_slashes(base_url)),
      api_key_(trim_unicode(api_key)),
      timeout_secs_(timeout_secs),
      workers_(std::max<std::size_t>(workers, 1)),
      start_(std::move(start)),
      cache_(stats_cache_lifetime(cache_ttl_secs), std::move(clock)) {}

PlayerStatsMap StatsClient::player_stats(const std::vector<PlayerQuery>& queries) {
    return fetch_players(*this, queries);
}

std::shared_ptr<StatsProvider> default_stats_client() {
    const StatsClientConfig config = stats_config_from_env();
    const StatsSettings settings = stats_service_settings();
    // The address, time-out and cache lifetime switch together, while the key is chosen on its
    // own. BRINEDEX_TIMEOUT without BRINEDEX_API_URL therefore has no effect, and with the address
    // set but no time-out the default of 8 seconds applies, not the setting.
    const bool from_env = !config.api_url.empty();
    return std::make_shared<StatsClient>(
        from_env ? config.api_url : std::string(kStatsServiceBaseUrl),
        !config.api_key.empty() ? config.api_key : settings.api_key,
        from_env ? config.timeout_secs : settings.timeout_secs,
        from_env ? config.cache_ttl_secs : settings.cache_ttl_secs, kStatsClientWorkers);
}

PlayerStatsMap fetch_players(StatsClient& client, const std::vector<PlayerQuery>& queries) {
    PlayerStatsMap result;
    if (queries.empty()) return result;

    std::vector<StatsKey> keys;
    for (const PlayerQuery& query : queries)
        keys.emplace_back(query.account_id, query.ship_id);
    StatsCacheLookup cached = stats_cache_get_many(client.cache(), keys);
    // The ship is dropped from the key here, so two queries for one account with different ships
    // share one entry in the result, though each has its own in the cache.
    for (auto& [key, stats] : cached.found)
        result.insert_or_assign(key.first, std::move(stats));
    if (cached.missing.empty()) return result;

    std::vector<PlayerQuery> misses;
    std::vector<std::int64_t> miss_ids;
    for (const auto& [account_id, ship_id] : cached.missing) {
        // The name stays empty because the requests identify a player by account and ship only.
        misses.push_back(PlayerQuery{{}, account_id, ship_id});
        miss_ids.push_back(account_id);
    }

    PlayerStatsMap fetched;
    std::optional<json> batch = post_batch(client, misses);
    if (!batch) batch = get_batch(client, misses);
    // Any JSON object ends the tiers, even one that lacks some of the players; those are not asked
    // for again one by one.
    if (batch) {
        for (auto& [account_id, stats] : player_stats_from_players_answer(*batch, miss_ids))
            fetched.insert_or_assign(account_id, std::move(stats));
    } else {
        fetched = fetch_one_by_one(client, misses);
    }

    std::map<StatsKey, PlayerStats> to_cache;
    // Walking the misses rather than the fetched map gives every missing query a record and drops
    // accounts nobody asked for. Blank records are stored too, so an unanswered player causes no
    // new request while that cache entry lasts.
    for (const PlayerQuery& miss : misses) {
        auto found = fetched.find(miss.account_id);
        PlayerStats stats = found != fetched.end() ? found->second : PlayerStats{};
        // The cache takes its copy before the record is moved into the result; the other way round
        // it would store a moved-from record.
        to_cache.insert_or_assign(StatsKey{miss.account_id, miss.ship_id}, stats);
        result.insert_or_assign(miss.account_id, std::move(stats));
    }
    stats_cache_insert_many(client.cache(), std::move(to_cache));
    return result;
}

std::map<std::string, std::string> stats_request_headers(const StatsClient& client,
                                                         const std::optional<HeaderPair>& extra) {
    return bearer_json_headers(client.api_key(), extra);
}

std::string encode_query_pairs(const QueryPair& first, const QueryPair& second) {
    return build_query_string({first, second});
}

std::optional<std::pair<std::int64_t, PlayerStats>> query_players(
    const PlayerRequestContext& context, const PlayerQuery& player) {
    HttpRequest request;
    request.url = context.base_url + std::string(kPlayersPath) + "?" +
                  encode_query_pairs({"ids", std::to_string(player.account_id)},
                                     {"ships", std::to_string(player.ship_id)});
    request.headers = bearer_json_headers(context.api_key);
    std::optional<json> answer = answer_object(request, context.timeout_secs);
    if (!answer) return std::nullopt;
    // An object that does not hold this account gives nothing, the same as a failed request, so
    // the caller need not tell the two apart.
    PlayerStatsMap found = player_stats_from_players_answer(*answer, {player.account_id});
    auto it = found.find(player.account_id);
    if (it == found.end()) return std::nullopt;
    return std::pair{player.account_id, std::move(it->second)};
}

}  // namespace tidebell
