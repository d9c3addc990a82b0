// Look-ups run in parallel for a whole roster: the account look-up worker asks the statistics
// service's proxy of the publisher's player data about one account at a time and
// `fetch_accounts_parallel` shares a queue of account ids among a few such workers; the query
// resolution runs the player search for every roster player at once. Also the two small rules
// that work on their results: the known-identity fill and the region of an account.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fan_out.hpp"
#include "players/player_stats.hpp"
#include "stats/brinedex_provider.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

inline constexpr std::size_t kMaxAccountLookupWorkers = 4;
inline constexpr double kPublisherDataTimeoutSecs = 35.0;

// What one account's look-up gave.
struct AccountLookupOutcome {
    enum class Kind { Answer, NoData, Failed };
    std::int64_t account_id = 0;
    Kind kind = Kind::Failed;
    nlohmann::json answer;  // Answer: the publisher data object
    std::string error;      // Failed: the request's error text
};

// Workers for `accounts` accounts: at most 4, at least 1.
std::size_t account_lookup_worker_count(std::size_t accounts);

// The region segment of a publisher-data path: only "eu", "na" or "asia" ever reach a URL. A
// service's region text is trimmed, lower-cased and mapped ("us" is na, "sea" and "sg" asia);
// any other text gives the fallback, itself held to the three ("eu" when it is none of them).
std::string path_region(std::string_view text, std::string_view fallback);

// The region of an account: by its id's range, else by the service's look-up by id, else the
// endpoint's default region.
std::string account_region(const ServiceEndpoint& endpoint, std::int64_t account_id);

// One account: its region, then its publisher data; sends exactly one outcome.
void account_lookup_worker(const ServiceEndpoint& endpoint, std::int64_t account_id,
                           FanOutChannel<AccountLookupOutcome>& channel);

// Every id's outcome, in arrival order, from up to 4 workers sharing one queue.
std::vector<AccountLookupOutcome> fetch_account_outcomes(
    const ServiceEndpoint& endpoint, std::vector<std::int64_t> account_ids,
    const ThreadStarter& start = spawn_named_thread);

// Account id → the publisher data object, or nothing for no data and for a failed look-up; the
// first failure becomes "Stats fetch failed: " and its text when the last error is empty.
std::map<std::int64_t, std::optional<nlohmann::json>> fetch_accounts_parallel(
    BrinedexProvider& provider, std::vector<std::int64_t> account_ids,
    const ThreadStarter& start = spawn_named_thread);

// --- Query resolution -------------------------------------------------------------------------

inline constexpr std::size_t kMaxResolutionWorkers = 8;

// The queries in input order with their resolved account ids, and resolved id → the query's
// own id (a later query resolving to the same account wins).
struct ResolvedQueries {
    std::vector<PlayerQuery> queries;
    std::map<std::int64_t, std::int64_t> caller_ids;
};

// Worker threads for resolving `queries` queries, the first of which runs on the caller: the
// smaller of n - 1 and 8.
std::size_t resolution_worker_count(std::size_t queries);

// Resolves every query with the player search: query 0 on the calling thread, the rest on the
// workers, which take indexes from one counter. When a worker fails unexpectedly, the call
// throws once every worker has ended.
ResolvedQueries resolve_entries_parallel(BrinedexProvider& provider,
                                         const std::vector<PlayerQuery>& queries,
                                         const ThreadStarter& start = spawn_named_thread);

// --- Clan of an account ----------------------------------------------------------------------

// The clan tag the statistics service names for an account ("/wg/player/<region>/<id>/clan"),
// as the service wrote it; empty for ids below 1, failures and answers without one. A blank base
// means the configured statistics service. The region is held to the three regions ("eu" when
// it is none of them), since it becomes a path segment.
std::string fetch_player_clan(std::int64_t account_id, std::string_view region,
                              std::string_view base_url, double timeout_secs);

// --- What the provider knows about an account -------------------------------------------------

// The record with its empty nickname and region filled from what the player search learned
// about the caller's id.
PlayerStats fill_known_identity(BrinedexProvider& provider, std::int64_t caller_id,
                                PlayerStats record);

// The region of an account's publisher requests: the search's region for the id, else the id's
// range, else the provider's default region.
std::string region_for_account(BrinedexProvider& provider, std::int64_t account_id);

}  // namespace tidebell
