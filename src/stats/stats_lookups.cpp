/*
 * Runs a roster's slow look-ups in parallel: the player search that turns queries into account
 * ids, and the requests for each account's publisher data. For account data, a worker finds the
 * region, requests the data and sends an outcome through a channel; fetch_accounts_parallel then
 * turns the outcomes into a map on the calling thread and records failures there. The clan look-up
 * reuses that path for a single account before asking for the clan directly.
 */
#include "stats/stats_lookups.hpp"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "net/http.hpp"
#include "players/stats_mapping.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"
#include "stats/player_search.hpp"

namespace tidebell {

using nlohmann::json;

std::size_t account_lookup_worker_count(std::size_t accounts) {
    return fan_out_worker_count(accounts, kMaxAccountLookupWorkers);
}

std::string path_region(std::string_view text, std::string_view fallback) {
    // For example, "xx" with the fallback "sg" gives "asia", and "xx" with an empty fallback gives
    // the built-in default.
    std::string region = normalized_service_region(text);
    if (!region.empty()) return region;
    region = normalized_service_region(fallback);
    return region.empty() ? std::string(kDefaultStatsRegion) : region;
}

std::string account_region(const ServiceEndpoint& endpoint, std::int64_t account_id) {
    // An id in a known range needs no request; only the others cost the look-up below, which runs
    // before the data request on the same worker.
    if (auto by_range = region_from_account_id(account_id)) return *by_range;
    JsonResponse answer = send_service_request(
        endpoint, service_request(endpoint, "/wg/player/lookup/" + std::to_string(account_id)),
        RequestProfile{endpoint.timeout_secs, RequestClass::Short, false});
    std::string named;
    if (answer.ok() && answer.value && answer.value->is_object()) {
        // The type is checked because get<std::string> throws on a value that is not a string.
        // Without a usable field the name stays empty and the endpoint's region is taken.
        auto region = answer.value->find("region");
        if (region != answer.value->end() && region->is_string())
            named = region->get<std::string>();
    }
    // The answer's text goes into a path of a request that carries the key: it must be one of
    // the three regions, never whatever the service wrote.
    return path_region(named, endpoint.region);
}

void account_lookup_worker(const ServiceEndpoint& endpoint, std::int64_t account_id,
                           FanOutChannel<AccountLookupOutcome>& channel) {
    const std::string region = account_region(endpoint, account_id);
    // This request has its own 35-second limit, not the endpoint's time-out that the region
    // look-up uses.
    JsonResponse answer = send_service_request(
        endpoint,
        service_request(endpoint, "/wg/player/" + region + "/" + std::to_string(account_id)),
        RequestProfile{kPublisherDataTimeoutSecs, RequestClass::Long, false});
    AccountLookupOutcome outcome;
    outcome.account_id = account_id;
    if (answer.ok() && answer.value && answer.value->is_object()) {
        outcome.kind = AccountLookupOutcome::Kind::Answer;
        outcome.answer = std::move(*answer.value);
    } else if (answer.ok() && answer.value && answer.value->is_array()) {
        // An array means the service has nothing for this account. It is kept apart from a failure
        // so that it never becomes the last error.
        outcome.kind = AccountLookupOutcome::Kind::NoData;
    } else {
        // The kind is still Failed from its default. A request that succeeded with an unusable
        // body has no error text of its own, so one is supplied.
        outcome.error = answer.ok() ? std::string("Unexpected response") : answer.error;
    }
    // Every branch reaches this single send, so an account without data still gets its entry in
    // the map of fetch_accounts_parallel.
    channel.send(std::move(outcome));
}

std::vector<AccountLookupOutcome> fetch_account_outcomes(const ServiceEndpoint& endpoint,
                                                         std::vector<std::int64_t> account_ids,
                                                         const ThreadStarter& start) {
    return queue_fan_out<std::int64_t, AccountLookupOutcome>(
        std::move(account_ids), kMaxAccountLookupWorkers,
        [endpoint](const std::int64_t& account_id, FanOutChannel<AccountLookupOutcome>& channel) {
            account_lookup_worker(endpoint, account_id, channel);
        },
        start);
}

std::map<std::int64_t, std::optional<json>> fetch_accounts_parallel(
    BrinedexProvider& provider, std::vector<std::int64_t> account_ids, const ThreadStarter& start) {
    std::map<std::int64_t, std::optional<json>> accounts;
    for (AccountLookupOutcome& outcome :
         fetch_account_outcomes(provider.service_endpoint(), std::move(account_ids), start)) {
        std::optional<json> data;
        if (outcome.kind == AccountLookupOutcome::Kind::Answer) {
            data = std::move(outcome.answer);
        } else if (outcome.kind == AccountLookupOutcome::Kind::Failed) {
            // Outcomes come in arrival order, so when several accounts fail, timing decides which
            // text is kept. An earlier error is not replaced.
            provider.set_last_error_if_empty("Stats fetch failed: " + outcome.error);
        }
        accounts.insert_or_assign(outcome.account_id, std::move(data));
    }
    return accounts;
}

// --- Query resolution -------------------------------------------------------------------------

std::size_t resolution_worker_count(std::size_t queries) {
    // The test for 0 and 1 comes first because 0 - 1 would wrap round in an unsigned type and ask
    // for 8 workers. 4 queries give 3 workers, and 12 give 8.
    return queries <= 1 ? 0 : std::min(queries - 1, kMaxResolutionWorkers);
}

ResolvedQueries resolve_entries_parallel(BrinedexProvider& provider,
                                         const std::vector<PlayerQuery>& queries,
                                         const ThreadStarter& start) {
    const std::size_t n = queries.size();
    std::vector<std::int64_t> resolved(n, 0);
    // Query 0 is finished before any worker starts, so an exception from it leaves the function
    // with no threads running.
    if (n > 0) resolved[0] = search_players(provider, queries[0]);
    if (n > 1) {
        // Each worker writes only the slots of the indexes it took, so the slots need no lock.
        std::atomic<std::size_t> next{1};
        std::atomic<bool> failed{false};
        // The lambda refers to local variables, which is valid only because this call returns
        // after every worker has ended. That also lets the code below read the slots without a
        // lock.
        run_joined_workers(
            resolution_worker_count(n),
            [&] {
                // An exception must not leave a thread's function, as that would end the program.
                // It stops only this worker; the others go on taking indexes.
                try {
                    // fetch_add gives out each index once and may run past the end: with 5 queries
                    // and 4 workers, indexes 1 to 4 are taken, then each worker draws a number of
                    // 5 or more and stops.
                    for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1))
                        resolved[i] = search_players(provider, queries[i]);
                } catch (...) {
                    record_failure(std::current_exception());
                    failed = true;
                }
            },
            start);
        // One failed worker discards the whole resolution, including the ids already found.
        if (failed) throw std::runtime_error("a scoped thread panicked");
    }
    ResolvedQueries answer;
    answer.queries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        answer.queries.push_back(PlayerQuery{queries[i].name, resolved[i], queries[i].ship_id});
        // If callers 1 and 2 both resolve to account 900, the map keeps only 900 → 2, while the
        // query list still holds both entries.
        answer.caller_ids.insert_or_assign(resolved[i], queries[i].account_id);
    }
    return answer;
}

// --- Clan of an account ----------------------------------------------------------------------

std::string fetch_player_clan(std::int64_t account_id, std::string_view region,
                              std::string_view base_url, double timeout_secs) {
    if (account_id < 1) return {};
    // The base is the first non-blank of the argument, the setting and the built-in site. Slashes
    // are stripped last so that the rule covers whichever was chosen.
    std::string base(trim_unicode(base_url));
    if (base.empty()) base = std::string(trim_unicode(stats_service_settings().base_url));
    if (base.empty()) base = std::string(kStatsServiceBaseUrl);
    base = std::string(without_trailing_slashes(base));
    const HttpRequest request =
        new_json_request(base + "/wg/player/" + path_region(region, kDefaultStatsRegion) + "/" +
                         std::to_string(account_id) + "/clan");
    RequestOptions options;
    options.timeout_secs = timeout_secs;
    JsonResponse answer = send_json(request, options);
    if (!answer.ok() || !answer.value || !answer.value->is_object()) return {};
    // The two flat spellings are tried before clan_tag_from_json, the reader that
    // clan_tag_for_account uses on the publisher data.
    std::string tag = pick_field(*answer.value, {"clanTag", "clan_tag"});
    if (tag.empty()) tag = clan_tag_from_json(*answer.value);
    return tag;
}

std::string BrinedexProvider::clan_tag_for_account(std::int64_t account_id,
                                                   const std::string& region) {
    if (account_id < 1) return {};
    auto accounts = fetch_accounts_parallel(*this, {account_id});
    // The entry can exist and still hold nothing, for no data or a failed look-up, so both are
    // tested before reading the tag.
    if (auto found = accounts.find(account_id); found != accounts.end() && found->second) {
        std::string tag = clan_tag_from_json(*found->second);
        if (!tag.empty()) return tag;
    }
    // The region is settled here with the provider's own as fallback; fetch_player_clan alone
    // would turn an unknown region into the built-in default.
    return fetch_player_clan(account_id, path_region(region, endpoint_.region), endpoint_.base_url,
                             endpoint_.timeout_secs);
}

// --- What the provider knows about an account -------------------------------------------------

PlayerStats fill_known_identity(BrinedexProvider& provider, std::int64_t caller_id,
                                PlayerStats record) {
    // Only empty fields are filled, so text the record already carries wins. The search is asked
    // by the caller's id, not the resolved account id.
    if (record.brinedex_nickname.empty())
        record.brinedex_nickname = provider.known_nickname(caller_id).value_or("");
    if (record.brinedex_region.empty())
        record.brinedex_region = provider.known_region(caller_id).value_or("");
    return record;
}

std::string region_for_account(BrinedexProvider& provider, std::int64_t account_id) {
    // What the search learned comes before the id's range. Unlike account_region, this sends no
    // look-up request of its own when both are silent.
    if (auto known = provider.known_region(account_id)) return *known;
    if (auto by_range = region_from_account_id(account_id)) return *by_range;
    return provider.service_endpoint().region;
}

}  // namespace tidebell
