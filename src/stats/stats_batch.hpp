// The statistics of a whole roster from the statistics service provider: the roster resolved to
// publisher accounts, then the service's batched players request with its account complement
// and preload, or the publisher's API when the service cannot be used, then the per-account
// fallback when a path found nothing; and the poll of players the service is still loading.
//
// Sections: record words · the players request · preload · service path · publisher path ·
// per-account fallback · the batch · the poll.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_stats.hpp"
#include "stats/brinedex_provider.hpp"
#include "stats/stats_provider.hpp"

namespace tidebell {

// --- Record words -----------------------------------------------------------------------------

// (Empty: player_stats_empty of the record header.)
// Any of `not_indexed`, `hidden`, `preload_pending`: the service's word on the record stands.
bool player_stats_blocked(const PlayerStats& record);
// Ship battles (at least 1), average damage, frags and experience are all present.
bool ship_stats_complete(const PlayerStats& record);
// Account rating, average damage, average frags and account wins are all present.
bool account_totals_complete(const PlayerStats& record);
// `battles` is present and at least 1.
bool has_battles(const PlayerStats& record);

// --- The players request ----------------------------------------------------------------------

// The query text of one players request: "ids" and "ships" as comma lists in batch order, then
// "dbOnly" = "1" only when `db_only`.
std::string players_request_query(const std::vector<PlayerQuery>& batch, bool db_only);

// One record per distinct account of the queries: from the cache, else from the service in
// batches of the provider's batch size (blank records for players it did not answer). Only
// resolved records are cached. A failed batch writes its text as the last error and loses only
// its own players.
PlayerStatsMap request_players_batch(BrinedexProvider& provider,
                                     const std::vector<PlayerQuery>& queries);

// --- Preload ----------------------------------------------------------------------------------

// The request profile of a preload: short class, at least 2 s, the "brinedex" breaker.
RequestProfile preload_request_profile(const ServiceEndpoint& endpoint);

// Asks the service once to preload the players it reported as not yet loaded that have no
// ticket and are not held back; marks the records of tickets older than 15 s as timed out and
// clears the loading mark of held-back accounts.
void run_stats_preload(BrinedexProvider& provider, const std::vector<PlayerQuery>& resolved,
                       PlayerStatsMap& working);

// --- Service path -----------------------------------------------------------------------------

// Whether a query is complemented from the account data: `record` is its working record, or
// null when it has none.
bool needs_account_complement(const PlayerStats* record, std::int64_t ship_id);

// The base record completed from the account record (player_stats_from_account_json), or
// nothing when it stays as it is.
std::optional<PlayerStats> complement_from_account(const PlayerStats& base,
                                                   const PlayerStats& account,
                                                   std::int64_t ship_id);

// The players request, the account complement (only with the database-only switch off), then the
// per-account retry when nothing was found and nothing is loading, or the preload when some
// players are loading.
void fill_from_service(BrinedexProvider& provider, const std::vector<PlayerQuery>& resolved,
                       PlayerStatsMap& working);

// --- Publisher path ---------------------------------------------------------------------------

// Cached records, else the publisher's per region (regions in byte order); the per-account
// fallback when nothing usable came. Records are cached only when the provider has no key.
void fill_from_publisher(BrinedexProvider& provider, const std::vector<PlayerQuery>& resolved,
                         PlayerStatsMap& working);

// --- Per-account fallback ---------------------------------------------------------------------

// Every pair from the cache, else from the service's proxy of the publisher data, one account
// per request; every fetched record is cached, empty ones too.
PlayerStatsMap fetch_stats_by_account(BrinedexProvider& provider,
                                      const std::vector<PlayerQuery>& resolved);

// --- The batch --------------------------------------------------------------------------------

inline constexpr std::string_view kNoPlayerData = "Stats API returned no player data";

// The last-error text a batch leaves: empty when any record has statistics or is loading;
// otherwise the failure text kept during the call, else the health reason, else "Stats API
// returned no player data".
std::string settled_last_error(const PlayerStatsMap& answer, std::string kept,
                               std::string_view health_reason);

// The statistics of every query by its caller id; never fails (problems go to the last error).
PlayerStatsMap fetch_player_stats_batch(BrinedexProvider& provider,
                                        const std::vector<PlayerQuery>& queries);

}  // namespace tidebell
