/*
 * Fetches random-battle statistics for a roster and answers polls for players whose data is still
 * being prepared. A batch call resolves the queries, then takes the service path when the health
 * check gives no reason against it and the publisher path otherwise; both fill one working map
 * keyed by resolved account id, with per-account look-ups as the fallback. That map is then
 * completed, given clan tags and re-keyed to the ids the caller used. The provider carries the
 * shared state: the statistics cache, the last-error text and the preload tickets. Tickets are
 * opened by the service path and closed by the poll once a record resolves.
 */
#include "stats/stats_batch.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "core/json.hpp"
#include "net/query_string.hpp"
#include "players/stats_mapping.hpp"
#include "stats/expected_values.hpp"
#include "stats/publisher_accounts.hpp"
#include "stats/stats_lookups.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// Floor for the preload request's timeout: a configured 1.5 s is raised to 2 s, while 10 s stays
// 10 s.
constexpr double kPreloadMinTimeoutSecs = 2.0;

// A players answer holds some kilobytes a player: 1 MiB, far more than a battle's 24 need,
// and 48 KiB a player for a larger batch.
std::size_t players_answer_cap(std::size_t players) {
    // With the default at the 1 MiB named above, the per-player term takes over at 22 players: 22
    // × 48 KiB is 1056 KiB, against 1024 KiB.
    return std::max(kDefaultAnswerBytes, players * (std::size_t{48} << 10));
}

// Zero and negative counts are treated like a missing value, so a record with 0 battles counts as
// having none.
bool present_at_least_one(const std::optional<std::int64_t>& value) {
    return value && *value >= 1;
}

// Keeps the order of the queries and any duplicates.
std::vector<StatsKey> keys_of(const std::vector<PlayerQuery>& queries) {
    std::vector<StatsKey> keys;
    keys.reserve(queries.size());
    for (const PlayerQuery& query : queries)
        keys.emplace_back(query.account_id, query.ship_id);
    return keys;
}

// False for an empty map as well as for a map holding nothing but empty records; callers use it to
// decide whether a fallback or an error text is needed.
bool any_non_empty(const PlayerStatsMap& records) {
    return std::any_of(records.begin(), records.end(),
                       [](const auto& entry) { return !player_stats_empty(entry.second); });
}

// Distinct account ids in ascending order.
std::vector<std::int64_t> distinct_accounts(const std::vector<PlayerQuery>& queries) {
    // The set does both jobs: it drops repeated ids and yields them sorted, so 7, 3, 7 becomes 3,
    // 7.
    std::set<std::int64_t> ids;
    for (const PlayerQuery& query : queries)
        ids.insert(query.account_id);
    return {ids.begin(), ids.end()};
}

// The member pointer selects which id is listed. Queries for (account 11, ship 5) and (account 12,
// ship 7) give "11,12" and "5,7": position n of both lists comes from the same query, so neither
// list may be filtered or sorted alone.
std::string id_list(const std::vector<PlayerQuery>& batch, std::int64_t PlayerQuery::*field) {
    std::string text;
    for (const PlayerQuery& query : batch) {
        if (!text.empty()) text.push_back(',');
        text += std::to_string(query.*field);
    }
    return text;
}

}  // namespace

// --- Record words -----------------------------------------------------------------------------

bool player_stats_blocked(const PlayerStats& record) {
    // States in which the account look-up is not used to complete a record; the decision to look
    // up and the later merge both test it and must agree.
    return record.not_indexed || record.hidden || record.preload_pending;
}

// The ship's rating is not asked for here, so a record can count as complete and still lack pr.
bool ship_stats_complete(const PlayerStats& record) {
    return present_at_least_one(record.ship_battles) && record.avg_damage && record.frags &&
           record.avg_xp;
}

// All four totals are required; one missing value is enough to make a look-up worthwhile for a
// player with battles.
bool account_totals_complete(const PlayerStats& record) {
    return record.account_pr && record.account_avg_damage && record.account_avg_frags &&
           record.account_wins;
}

bool has_battles(const PlayerStats& record) {
    return present_at_least_one(record.battles);
}

// --- The players request ----------------------------------------------------------------------

std::string players_request_query(const std::vector<PlayerQuery>& batch, bool db_only) {
    QueryPairs pairs = {{"ids", id_list(batch, &PlayerQuery::account_id)},
                        {"ships", id_list(batch, &PlayerQuery::ship_id)}};
    // The parameter is left out entirely when the mode is off, not sent with a zero.
    if (db_only) pairs.emplace_back("dbOnly", "1");
    return build_query_string(pairs);
}

// Serves what it can from the cache and requests the rest in chunks, one after the other. The
// answer holds a record for each account asked for, empty when nothing was obtained. It is keyed
// by account id alone while the cache is keyed by account and ship, so one call can answer for one
// ship per account.
PlayerStatsMap request_players_batch(BrinedexProvider& provider,
                                     const std::vector<PlayerQuery>& queries) {
    PlayerStatsMap answer;
    StatsCacheLookup cached = stats_cache_get_many(provider.stats_cache(), keys_of(queries));
    for (auto& [key, record] : cached.found)
        answer.insert_or_assign(key.first, std::move(record));
    if (cached.missing.empty()) return answer;

    std::vector<PlayerQuery> misses;
    // The first member stays empty because the request is built from the two ids only.
    for (const auto& [account_id, ship_id] : cached.missing)
        misses.push_back(PlayerQuery{{}, account_id, ship_id});

    // Endpoint and database mode are read once, before the loop, so every chunk of this call is
    // sent under the same settings.
    const ServiceEndpoint endpoint = provider.service_endpoint();
    const bool db_only = monitor_db_only();
    // The loop advances by this value, so the batch size must be at least 1; with 0 it would never
    // end.
    const std::size_t size = static_cast<std::size_t>(provider.batch_size());
    PlayerStatsMap fetched;
    for (std::size_t start = 0; start < misses.size(); start += size) {
        // The end is capped at the number of misses: 45 misses with a size of 20 go out as 20, 20
        // and 5.
        const std::vector<PlayerQuery> batch(
            misses.begin() + static_cast<std::ptrdiff_t>(start),
            misses.begin() + static_cast<std::ptrdiff_t>(std::min(misses.size(), start + size)));
        JsonResponse response = send_service_request(
            endpoint,
            service_request(endpoint,
                            "/api/monitor/players?" + players_request_query(batch, db_only)),
            RequestProfile{std::nullopt, RequestClass::Long, true,
                           players_answer_cap(batch.size())});
        // Stays empty when the request fails, which turns this chunk into empty records while the
        // following chunks are still sent.
        std::map<std::int64_t, PlayerStats> mapped;
        if (!response.ok()) {
            // A failed request replaces the text already there. The two milder outcomes below
            // write only into an empty text, so they cannot hide an earlier failure.
            provider.set_last_error(response.error);
        } else if (!response.value) {
            provider.set_last_error_if_empty("Stats request failed");
        } else {
            std::vector<std::int64_t> ids;
            for (const PlayerQuery& query : batch)
                ids.push_back(query.account_id);
            mapped = player_stats_from_batch_answer(*response.value, ids);
            if (mapped.empty()) provider.set_last_error_if_empty(std::string(kNoPlayerData));
        }
        for (const PlayerQuery& query : batch) {
            auto found = mapped.find(query.account_id);
            // Players missing from the answer get an empty record, so the pass over the misses
            // below finds an entry for each of them.
            fetched.insert_or_assign(query.account_id,
                                     found != mapped.end() ? found->second : PlayerStats{});
        }
    }

    std::map<StatsKey, PlayerStats> to_cache;
    for (const PlayerQuery& query : misses) {
        const PlayerStats& record = fetched[query.account_id];
        // Unresolved records are returned but not cached here; otherwise a later call would be
        // served the unfinished state instead of asking the service again.
        if (player_stats_resolved(record))
            to_cache.insert_or_assign(StatsKey{query.account_id, query.ship_id}, record);
        answer.insert_or_assign(query.account_id, record);
    }
    if (!to_cache.empty()) stats_cache_insert_many(provider.stats_cache(), std::move(to_cache));
    return answer;
}

// --- Preload ----------------------------------------------------------------------------------

RequestProfile preload_request_profile(const ServiceEndpoint& endpoint) {
    return RequestProfile{std::max(endpoint.timeout_secs, kPreloadMinTimeoutSecs),
                          RequestClass::Short, true};
}

// Asks the service to prepare players that are not indexed or still pending, with at most one POST
// per call. The ticket of each player prevents repeated requests and records when the wait began.
// Only records already in the working map are considered.
void run_stats_preload(BrinedexProvider& provider, const std::vector<PlayerQuery>& resolved,
                       PlayerStatsMap& working) {
    const auto now = provider.now();
    std::vector<PlayerQuery> to_preload;
    for (const PlayerQuery& query : resolved) {
        auto found = working.find(query.account_id);
        if (found == working.end()) continue;
        PlayerStats& record = found->second;
        // A flag alone is not enough: a record that is already resolved needs no preload even if
        // it still carries one.
        if (!(record.not_indexed || record.preload_pending) || player_stats_resolved(record))
            continue;
        if (provider.preload_held_back(query.account_id, provider.now())) {
            // A held-back player is not being waited for, so the pending flag has to go; left set,
            // it would make settled_last_error suppress the error text.
            record.preload_pending = false;
            continue;
        }
        if (auto ticket = provider.preload_ticket(query.account_id)) {
            // Waiting exactly kPreloadTimeout already counts as timed out. The first comparison
            // keeps a ticket with a start time later than now from being treated as expired. The
            // ticket itself is left in place here.
            if (now > ticket->started && now - ticket->started >= kPreloadTimeout) {
                record.preload_pending = false;
                record.preload_timeout = true;
            }
            continue;
        }
        PreloadTicket ticket;
        // The region comes from the account id where it can be derived, else from the endpoint's
        // setting.
        ticket.region =
            region_from_account_id(query.account_id).value_or(provider.service_endpoint().region);
        ticket.started = now;
        ticket.account_id = query.account_id;
        ticket.ship_id = query.ship_id;
        // Storing the ticket inside the loop means that a second query for the same account finds
        // it and is skipped, so the id is not sent twice.
        provider.store_preload_ticket(std::move(ticket));
        to_preload.push_back(query);
    }
    if (to_preload.empty()) return;

    std::vector<std::int64_t> ids;
    for (const PlayerQuery& query : to_preload)
        ids.push_back(query.account_id);
    const ServiceEndpoint endpoint = provider.service_endpoint();
    HttpRequest request = service_request(endpoint, "/api/monitor/players/preload");
    request.method = "POST";
    request.headers["Content-Type"] = "application/json";
    request.body = compact_json(json{{"ids", ids}});
    JsonResponse response =
        send_service_request(endpoint, std::move(request), preload_request_profile(endpoint));
    // A failed POST only leaves an error text. The tickets stay, and the ids are still marked as
    // requested, so the next call does not immediately send the same request again.
    if (!response.ok()) provider.set_last_error_if_empty(response.error);
    provider.mark_preloads_requested(ids);
    // Cached copies are dropped so that the next players request reaches the service and can pick
    // up the prepared data.
    stats_cache_remove(provider.stats_cache(), keys_of(to_preload));
}

// --- Service path -----------------------------------------------------------------------------

bool needs_account_complement(const PlayerStats* record, std::int64_t ship_id) {
    // Without a record there is nothing to complete, so only a usable ship id justifies the
    // look-up.
    if (record == nullptr) return ship_id >= 1;
    const bool blocked = player_stats_blocked(*record);
    // Here the ship figures are complete, unobtainable or not asked for, which leaves the account
    // totals as the only possible gain. A record with 500 battles and full ship figures but no
    // account_pr still returns true; the same record marked hidden returns false.
    if (blocked || record->no_ship_stats || ship_id < 1 || ship_stats_complete(*record)) {
        return !account_totals_complete(*record) && has_battles(*record) && !blocked &&
               !record->no_pvp_stats;
    }
    return true;
}

// Takes from the account data what the record lacks: ship figures, account totals or both. Returns
// nullopt when it has nothing to contribute, which tells the caller to leave the record and the
// cache alone.
std::optional<PlayerStats> complement_from_account(const PlayerStats& base,
                                                   const PlayerStats& account,
                                                   std::int64_t ship_id) {
    const bool blocked = player_stats_blocked(base);
    const bool totals_wanted =
        !blocked && !base.no_pvp_stats && has_battles(base) && !account_totals_complete(base);
    // The account side must show at least one battle in the ship and one of damage, frags or pr; a
    // battle count alone would not improve the record.
    if (ship_id >= 1 && !blocked && !base.no_ship_stats && !ship_stats_complete(base) &&
        present_at_least_one(account.ship_battles) && !account.no_ship_stats &&
        (account.avg_damage || account.frags || account.pr)) {
        PlayerStats merged = overlay_player_stats(base, account);
        // The totals are merged into the result of the overlay, not into the base, so the ship
        // figures just added are kept.
        if (totals_wanted) merged = merge_player_stats(merged, account);
        return merged;
    }
    if (!totals_wanted) return std::nullopt;
    return merge_player_stats(base, account);
}

// Works in a fixed order: the players request, then account look-ups for incomplete records, then
// either one retry or a preload. Whether players are pending is judged after the look-ups, because
// these may already have resolved them.
void fill_from_service(BrinedexProvider& provider, const std::vector<PlayerQuery>& resolved,
                       PlayerStatsMap& working) {
    working = request_players_batch(provider, resolved);

    // In database-only mode the account look-ups of this step are skipped and the players answer
    // is used as it came.
    if (!monitor_db_only()) {
        std::vector<PlayerQuery> complement;
        for (const PlayerQuery& query : resolved) {
            auto found = working.find(query.account_id);
            if (needs_account_complement(found == working.end() ? nullptr : &found->second,
                                         query.ship_id))
                complement.push_back(query);
        }
        if (!complement.empty()) {
            const auto accounts = fetch_accounts_parallel(provider, distinct_accounts(complement));
            std::map<StatsKey, PlayerStats> to_cache;
            for (const PlayerQuery& query : complement) {
                auto data = accounts.find(query.account_id);
                // No account data means that the record from the players request stays unchanged.
                if (data == accounts.end() || !data->second) continue;
                auto found = working.find(query.account_id);
                const PlayerStats base = found != working.end() ? found->second : PlayerStats{};
                std::optional<PlayerStats> merged = complement_from_account(
                    base, player_stats_from_account_json(*data->second, query.ship_id),
                    query.ship_id);
                if (!merged) continue;
                if (player_stats_resolved(*merged))
                    to_cache.insert_or_assign(StatsKey{query.account_id, query.ship_id}, *merged);
                // The merged record is used for this call even when it is not resolved; only
                // resolved ones are also cached.
                working.insert_or_assign(query.account_id, std::move(*merged));
            }
            if (!to_cache.empty())
                stats_cache_insert_many(provider.stats_cache(), std::move(to_cache));
        }
    }

    const bool pending = std::any_of(working.begin(), working.end(), [](const auto& entry) {
        return (entry.second.not_indexed || entry.second.preload_pending) &&
               !player_stats_resolved(entry.second);
    });
    const bool found = any_non_empty(working);
    // Pending players rule out the retry: having no figures is expected while they are being
    // prepared, and the preload below deals with them.
    if (!found && !pending) {
        // One retry through the per-account look-ups; when it finds nothing either, the players
        // request's failure stays the one the caller sees.
        const std::string earlier = provider.last_error();
        // fetch_stats_by_account reads the cache first, so entries left there could answer the
        // retry without a fresh look-up.
        provider.forget_cached_stats(resolved);
        // Cleared so that a successful retry does not leave the first request's failure behind.
        provider.set_last_error({});
        PlayerStatsMap retried = fetch_stats_by_account(provider, resolved);
        if (any_non_empty(retried)) {
            working = std::move(retried);
        } else {
            provider.set_last_error(earlier);
        }
    }
    if (pending) run_stats_preload(provider, resolved, working);
}

// --- Publisher path ---------------------------------------------------------------------------

void fill_from_publisher(BrinedexProvider& provider, const std::vector<PlayerQuery>& resolved,
                         PlayerStatsMap& working) {
    PlayerStatsMap hits;
    std::vector<PlayerQuery> misses;
    for (const PlayerQuery& query : resolved) {
        if (auto hit = stats_cache_get(provider.stats_cache(), query.account_id, query.ship_id)) {
            hits.insert_or_assign(query.account_id, std::move(*hit));
        } else {
            misses.push_back(query);
        }
    }
    std::map<std::string, std::vector<AccountShip>> by_region;
    for (const PlayerQuery& query : misses) {
        // Pairs are grouped by region because a publisher call covers a single region. Account ids
        // below 1 are not requested.
        if (query.account_id >= 1)
            by_region[region_for_account(provider, query.account_id)].emplace_back(query.account_id,
                                                                                   query.ship_id);
    }
    PlayerStatsMap published;
    // Read once, so all regions of this call are completed from the same ship database.
    const ShipDb ship_db = provider.ship_db();
    for (const auto& [region, pairs] : by_region) {
        for (auto& [account_id, record] :
             publisher_stats_with_ships(provider, region, pairs, ship_db))
            published.insert_or_assign(account_id, std::move(record));
    }
    std::map<StatsKey, PlayerStats> to_cache;
    for (const PlayerQuery& query : misses) {
        auto found = published.find(query.account_id);
        // Empty records are kept out of the cache here, so these players are looked up again next
        // time.
        if (found != published.end() && !player_stats_empty(found->second))
            to_cache.insert_or_assign(StatsKey{query.account_id, query.ship_id}, found->second);
    }
    // With a key the service is the source of record; the publisher's figures stand in only for
    // this call.
    if (provider.service_endpoint().api_key.empty() && !to_cache.empty())
        stats_cache_insert_many(provider.stats_cache(), std::move(to_cache));

    // The published records replace the whole map, then the cache hits are put on top; for an
    // account found in both, the cached record wins.
    working = std::move(published);
    for (auto& [account_id, record] : hits)
        working.insert_or_assign(account_id, std::move(record));
    // The per-account result replaces everything, including hits, since no record held any
    // figures.
    if (!any_non_empty(working)) working = fetch_stats_by_account(provider, resolved);
}

// --- Per-account fallback ---------------------------------------------------------------------

PlayerStatsMap fetch_stats_by_account(BrinedexProvider& provider,
                                      const std::vector<PlayerQuery>& resolved) {
    // One account answer can serve several ships: the ids are made distinct for the look-ups, then
    // each missing account and ship pair reads its own figures from the shared answer.
    PlayerStatsMap result;
    StatsCacheLookup cached = stats_cache_get_many(provider.stats_cache(), keys_of(resolved));
    for (auto& [key, record] : cached.found)
        result.insert_or_assign(key.first, std::move(record));
    if (cached.missing.empty()) return result;

    std::set<std::int64_t> ids;
    for (const StatsKey& key : cached.missing)
        ids.insert(key.first);
    const auto accounts = fetch_accounts_parallel(provider, {ids.begin(), ids.end()});
    std::map<StatsKey, PlayerStats> to_cache;
    for (const StatsKey& key : cached.missing) {
        auto data = accounts.find(key.first);
        // A failed or absent look-up becomes an empty record, so each missing key still gets an
        // entry in the result.
        PlayerStats record = data != accounts.end() && data->second
                                 ? player_stats_from_account_json(*data->second, key.second)
                                 : PlayerStats{};
        // Empty records are handed to the cache as well, unlike in request_players_batch, where
        // only resolved ones are.
        to_cache.insert_or_assign(key, record);
        result.insert_or_assign(key.first, std::move(record));
    }
    stats_cache_insert_many(provider.stats_cache(), std::move(to_cache));
    if (!any_non_empty(result)) provider.set_last_error_if_empty(std::string(kNoPlayerData));
    return result;
}

// --- The batch --------------------------------------------------------------------------------

std::string settled_last_error(const PlayerStatsMap& answer, std::string kept,
                               std::string_view health_reason) {
    // One usable record clears the error for the whole batch: with figures for one player and a
    // failure for another, the text ends up empty. Players still pending clear it too, since
    // waiting is not a failure.
    if (any_non_empty(answer)) return {};
    if (std::any_of(answer.begin(), answer.end(),
                    [](const auto& entry) { return entry.second.preload_pending; }))
        return {};
    // The recorded failure takes precedence over the health reason, and the general no-data text
    // comes last.
    if (!kept.empty()) return kept;
    return std::string(health_reason.empty() ? kNoPlayerData : health_reason);
}

PlayerStatsMap fetch_player_stats_batch(BrinedexProvider& provider,
                                        const std::vector<PlayerQuery>& queries) {
    if (queries.empty()) return {};
    queue_expected_values_refresh(provider.service_endpoint());
    // Starts each batch without an error, so that texts written only when empty belong to this
    // call and not to a previous one.
    provider.set_last_error({});

    const ResolvedQueries resolved = resolve_entries_parallel(provider, queries);
    // A non-empty reason sends the batch to the publisher; it is kept because it may also become
    // the final error text.
    const std::string reason = provider.service_health_error();
    PlayerStatsMap working;
    if (!reason.empty()) {
        fill_from_publisher(provider, resolved.queries, working);
    } else {
        fill_from_service(provider, resolved.queries, working);
    }
    // Runs after either path, because both can leave players without statistics, ship values or
    // clan tags.
    complete_player_stats(provider, resolved.queries, working);
    fill_clan_tags(provider, resolved.queries, working);

    PlayerStatsMap answer;
    for (const PlayerQuery& query : resolved.queries) {
        auto caller = resolved.caller_ids.find(query.account_id);
        // The working map uses resolved account ids, but the caller expects the ids it passed in;
        // where no mapping exists the two are the same.
        const std::int64_t caller_id =
            caller != resolved.caller_ids.end() ? caller->second : query.account_id;
        auto found = working.find(query.account_id);
        PlayerStats record = found != working.end() ? found->second : PlayerStats{};
        answer.insert_or_assign(caller_id,
                                fill_known_identity(provider, caller_id, std::move(record)));
    }
    // Settled last, because each earlier step may still write an error and the verdict depends on
    // the finished answer.
    provider.set_last_error(settled_last_error(answer, provider.last_error(), reason));
    return answer;
}

PlayerStatsMap BrinedexProvider::player_stats(const std::vector<PlayerQuery>& queries) {
    return fetch_player_stats_batch(*this, queries);
}

// --- The poll ---------------------------------------------------------------------------------

PlayerStatsMap BrinedexProvider::monitor_players(const std::vector<PlayerQuery>& queries) {
    if (queries.empty()) return {};
    const ResolvedQueries resolved = resolve_entries_parallel(*this, queries);
    std::vector<PlayerQuery> due;
    {
        const auto tickets = preload_tickets();
        // Only players with an open ticket are polled; the others are absent from the output, and
        // without tickets no players request is made.
        for (const PlayerQuery& query : resolved.queries)
            if (tickets.count(query.account_id)) due.push_back(query);
    }
    if (due.empty()) return {};

    const auto now = this->now();
    // Expiry is determined before the request, yet expired players are still asked for once more.
    // If that answer resolves, the figures are returned and the timeout is not reported.
    const std::set<std::int64_t> expired = expire_preload_tickets(now, kPreloadTimeout);
    const PlayerStatsMap fetched = request_players_batch(*this, due);

    PlayerStatsMap output;
    for (const PlayerQuery& query : due) {
        auto caller = resolved.caller_ids.find(query.account_id);
        const std::int64_t key =
            caller != resolved.caller_ids.end() ? caller->second : query.account_id;
        auto found = fetched.find(query.account_id);
        PlayerStats record = found != fetched.end() ? found->second : PlayerStats{};
        if (player_stats_resolved(record)) {
            record = fill_known_identity(*this, key, std::move(record));
            // Stored under the resolved account id even though the output uses the caller's id,
            // because the batch path looks the cache up by resolved id.
            stats_cache_insert_many(stats_cache(),
                                    {{StatsKey{query.account_id, query.ship_id}, record}});
            // Closing the ticket ends the polling for this player, and dropping the back-off
            // removes the trace of earlier timeouts.
            remove_preload_ticket(query.account_id);
            remove_preload_backoff(query.account_id);
        } else {
            // Partial figures of an unresolved record are discarded; the caller gets the
            // not-indexed state with exactly one of timeout or pending, plus the known identity.
            record = PlayerStats{};
            record.not_indexed = true;
            if (expired.count(query.account_id)) {
                // A timed-out wait extends the back-off from this poll's time, while a wait still
                // within its limit leaves it unchanged.
                extend_preload_backoff(query.account_id, now);
                record.preload_timeout = true;
            } else {
                record.preload_pending = true;
            }
            record = fill_known_identity(*this, key, std::move(record));
        }
        output.insert_or_assign(key, std::move(record));
    }
    return output;
}

}  // namespace tidebell
