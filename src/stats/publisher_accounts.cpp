/*
 * Builds player records from the publisher's account figures, lays ship figures over them and
 * fills gaps in records that another source began. Account requests go out per region in chunks,
 * and the answers become records keyed by account id; ship summaries follow, and one for an
 * account without a record is dropped. Clan tags take two rounds, account to clan and then clan to
 * tag, joined at the end. A failed chunk costs only its own accounts: the loops go on, and its
 * error text is kept only if the provider holds none yet.
 */
#include "stats/publisher_accounts.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "core/decimal.hpp"
#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "net/circuit_breaker.hpp"
#include "net/http.hpp"
#include "net/query_string.hpp"
#include "settings/settings.hpp"
#include "stats/brinedex_provider.hpp"
#include "stats/stats_lookups.hpp"
#include "stats/wg_ship_stats.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

constexpr double kPublisherMinTimeoutSecs = 12.0;
constexpr const char* kAccountInfoFields =
    "hidden_profile,statistics.pvp.battles,statistics.pvp.wins,statistics.pvp.damage_dealt,"
    "statistics.pvp.frags,statistics.pvp.xp";

// A JSON number as floating point; texts and everything else count as absent.
std::optional<double> json_number(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Unlike json_number, this turns an absent or unreadable member into 0, so missing wins count as
// no wins and not as unknown.
std::int64_t json_count(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return 0;
    return json_as_i64_opt(*it).value_or(0);
}

// The statistics of a ship summary put onto a record: the ship's figures when it has battles in
// the ship, the account rating when the record has none.
void apply_ship_summary(PlayerStats& record, const ShipStatsResult& ship) {
    if (ship.ship_battles > 0) {
        record.ship_wr = ship.ship_win_rate;
        record.ship_battles = ship.ship_battles;
        record.avg_damage = ship.ship_avg_damage;
        record.frags = ship.ship_avg_frags;
        record.wins = ship.ship_wins;
        record.avg_xp = ship.ship_avg_xp;
        // Takes back the flag that account_info_record sets on a record with battles.
        record.no_ship_stats = false;
        // Without a ship rating, one already on the record stays. Value and estimate flag move
        // together, or the flag would describe another number.
        if (ship.ship_pr) {
            record.pr = ship.ship_pr;
            record.pr_estimated = ship.ship_pr_estimated;
        }
    }
    if (!record.account_pr && ship.account_pr) {
        record.account_pr = ship.account_pr;
        record.account_pr_estimated = ship.account_pr_estimated;
    }
}

// std::round takes halves away from zero.
double hundredths(double value) {
    // For example, 53.456 becomes 5345.6, then 5346, then 53.46.
    return std::round(value * 100) / 100;
}

}  // namespace

// Sorts an entry into three outcomes: figures, no figures, or hidden. The hidden flag is consulted
// only when the "pvp" object is missing, so figures win over the flag when both are there.
PlayerStats account_info_record(const json& entry, const std::string& region) {
    PlayerStats record;
    const json* pvp = nullptr;
    if (entry.is_object()) {
        auto statistics = entry.find("statistics");
        if (statistics != entry.end() && statistics->is_object()) {
            auto found = statistics->find("pvp");
            // Points into `entry`, so it is valid only as long as the caller's JSON is.
            if (found != statistics->end() && found->is_object()) pvp = &*found;
        }
    }
    if (pvp == nullptr) {
        auto flag = entry.is_object() ? entry.find("hidden_profile") : entry.end();
        // Only a JSON true counts as hidden; 1 or "true" does not. A null entry is no object and
        // ends as a record without figures.
        record.hidden =
            entry.is_object() && flag != entry.end() && flag->is_boolean() && flag->get<bool>();
        record.no_pvp_stats = !record.hidden;
        return record;
    }
    auto battles_member = pvp->find("battles");
    std::optional<std::int64_t> battles;
    if (battles_member != pvp->end()) battles = json_as_i64_opt(*battles_member);
    // Guards the divisions below: from here on the divisor is at least 1.
    if (!battles || *battles < 1) {
        record.no_pvp_stats = true;
        return record;
    }
    const auto n = static_cast<double>(*battles);
    const std::int64_t wins = json_count(*pvp, "wins");
    record.battles = *battles;
    record.account_wins = wins;
    // With 7 battles and 4 wins the quotient is 57.142..., stored as 57.14.
    record.account_wr = hundredths(static_cast<double>(wins) / n * 100);
    // Missing damage leaves the average unset, while missing frags below count as 0. Damage and
    // experience are rounded to whole numbers: 350003 over 7 battles gives 50000.
    if (auto damage = json_number(*pvp, "damage_dealt"))
        record.account_avg_damage = std::round(*damage / n);
    record.account_avg_frags = hundredths(static_cast<double>(json_count(*pvp, "frags")) / n);
    if (auto xp = json_number(*pvp, "xp")) record.account_avg_xp = std::round(*xp / n);
    record.brinedex_region = region;
    record.no_ship_stats = true;
    return record;
}

PlayerStatsMap fetch_account_info(BrinedexProvider& provider,
                                  const std::vector<std::int64_t>& account_ids,
                                  const std::string& region) {
    std::vector<std::int64_t> ids;
    std::copy_if(account_ids.begin(), account_ids.end(), std::back_inserter(ids),
                 [](std::int64_t id) { return id >= 1; });
    PlayerStatsMap records;
    if (ids.empty()) return records;
    const std::string application_id(trim_unicode(resolve_wg_application_id()));
    // Returns an empty map without recording an error, so callers see the same as for accounts
    // nobody answered for.
    if (application_id.empty()) return records;

    const std::string base_url = wg_api_base_url(region);
    RequestOptions options;
    options.timeout_secs =
        std::max(kPublisherMinTimeoutSecs, provider.service_endpoint().timeout_secs);
    options.breaker = &wargaming_stats_api_breaker();
    options.max_body_bytes = kLargeAnswerBytes;  // up to a hundred accounts an answer

    // With chunks of 100, 250 ids go out as 100, 100 and 50; `end` is capped at the list's size
    // for the last one.
    for (std::size_t start = 0; start < ids.size(); start += kAccountInfoChunk) {
        std::string joined;
        const std::size_t end = std::min(ids.size(), start + kAccountInfoChunk);
        for (std::size_t i = start; i < end; ++i)
            joined += (i == start ? "" : ",") + std::to_string(ids[i]);
        // Plain JSON headers: the statistics service's key never goes to the publisher.
        const HttpRequest request =
            new_json_request(base_url + "/wows/account/info/?" +
                             build_query_string({{"application_id", application_id},
                                                 {"account_id", joined},
                                                 {"fields", kAccountInfoFields}}));
        JsonResponse answer = send_json(request, options);
        if (!answer.ok()) {
            provider.set_last_error_if_empty(publisher_failure_text(answer.error, wg_proxy_url()));
            continue;
        }
        const json& value = *answer.value;
        if (!value.is_object() || value.value("status", json()) != "ok") continue;
        auto data = value.find("data");
        if (data == value.end() || !data->is_object()) continue;
        for (const auto& [key, entry] : data->items()) {
            const std::optional<std::int64_t> account_id = parse_decimal_i64(key);
            if (!account_id) continue;
            // A null entry gets a record too, flagged as having no figures. An account from a
            // failed chunk gets none, which lets callers tell the two cases apart.
            records.insert_or_assign(*account_id, account_info_record(entry, region));
        }
    }
    return records;
}

PlayerStatsMap publisher_stats_with_ships(BrinedexProvider& provider, const std::string& region,
                                          const std::vector<AccountShip>& pairs,
                                          const ShipDb& ship_db) {
    std::vector<std::int64_t> ids;
    ids.reserve(pairs.size());
    for (const AccountShip& pair : pairs)
        ids.push_back(pair.first);
    // Account records have to exist before the summaries arrive, since those are only laid over
    // them. account_info_record sets no account rating, so the one from the summary is taken here.
    PlayerStatsMap records = fetch_account_info(provider, ids, region);

    ShipStatsSetup setup;
    setup.region = region;
    setup.timeout_secs = provider.service_endpoint().timeout_secs;
    setup.ship_db = ship_db;
    for (const auto& [account_id, ship] : fetch_ship_stats_parallel(setup, pairs)) {
        auto found = records.find(account_id);
        if (found == records.end()) continue;
        apply_ship_summary(found->second, ship);
    }
    return records;
}

// Works in account ids while fetching and in the caller's ids when answering. The queries are
// resolved first, grouped by region, fetched into one map, and then translated back one by one.
PlayerStatsMap BrinedexProvider::publisher_account_stats(const std::vector<PlayerQuery>& queries) {
    if (queries.empty()) return {};
    const ResolvedQueries resolved = resolve_entries_parallel(*this, queries);

    // Region texts in byte order, ids in query order (duplicates stay).
    std::map<std::string, std::vector<std::int64_t>> by_region;
    for (const PlayerQuery& query : resolved.queries) {
        if (query.account_id >= 1)
            by_region[region_for_account(*this, query.account_id)].push_back(query.account_id);
    }
    PlayerStatsMap merged;
    for (const auto& [region, ids] : by_region) {
        for (auto& [account_id, record] : fetch_account_info(*this, ids, region))
            merged.insert_or_assign(account_id, std::move(record));
    }

    PlayerStatsMap answer;
    for (const PlayerQuery& query : resolved.queries) {
        auto caller = resolved.caller_ids.find(query.account_id);
        // A resolved account that belongs to no caller id has no key to be returned under and is
        // left out.
        if (caller == resolved.caller_ids.end()) continue;
        auto found = merged.find(query.account_id);
        // Copied and not moved, because a repeated account id reads the same entry again. An
        // account without an answer still gets an empty record, to which the known identity is
        // added.
        PlayerStats record = found != merged.end() ? found->second : PlayerStats{};
        answer.insert_or_assign(caller->second,
                                fill_known_identity(*this, caller->second, std::move(record)));
    }
    return answer;
}

// --- Completing a roster's statistics ---------------------------------------------------------

RequestOptions clan_request_options(double provider_timeout_secs) {
    RequestOptions options;
    options.timeout_secs = std::max(provider_timeout_secs, kPublisherMinTimeoutSecs);
    options.breaker = &wargaming_stats_api_breaker();
    options.max_body_bytes = kLargeAnswerBytes;  // up to a hundred accounts or clans an answer
    return options;
}

std::string publisher_failure_text(std::string_view error, std::string_view proxy_url) {
    std::string text(error);
    std::string_view rest = proxy_url;
    // The scheme goes first, or the slashes of "://" would be taken for the start of the path.
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos)
        rest.remove_prefix(scheme + 3);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return text;
    // The path of the relay's address is its access token: a relay that echoes the requested
    // path in an error must not carry it into the text the window shows.
    const std::string_view path = trim_ascii(without_trailing_slashes(rest.substr(slash)));
    // The longer form goes first: with path "/abc", "at /abc/x" becomes "at /.../x", while the
    // shorter one first would give "at //.../x". The second pass catches the path quoted without
    // its leading slash. The `min` keeps `substr` in range when the path is empty.
    for (std::string_view secret : {path, path.substr(std::min<std::size_t>(1, path.size()))}) {
        // An empty text would match at every position and the loop below would not end; a single
        // character would match ordinary words of the message.
        if (secret.size() < 2) continue;
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
            text.replace(at, secret.size(), "/...");
    }
    return text;
}

namespace {

// Ids joined with "," in runs of at most 100.
std::vector<std::string> id_runs(const std::vector<std::int64_t>& ids) {
    // No ids give no runs, so the callers then send no request.
    std::vector<std::string> runs;
    for (std::size_t start = 0; start < ids.size(); start += kClanRequestChunk) {
        std::string joined;
        const std::size_t end = std::min(ids.size(), start + kClanRequestChunk);
        for (std::size_t i = start; i < end; ++i)
            joined += (i == start ? "" : ",") + std::to_string(ids[i]);
        runs.push_back(std::move(joined));
    }
    return runs;
}

// The "data" object of an "ok" publisher answer, or null (a failure is recorded).
std::optional<json> clan_request(BrinedexProvider& provider, const std::string& url,
                                 const RequestOptions& options) {
    JsonResponse answer = send_json(new_json_request(url), options);
    if (!answer.ok()) {
        provider.set_last_error_if_empty(publisher_failure_text(answer.error, wg_proxy_url()));
        return std::nullopt;
    }
    const json& value = *answer.value;
    // A refusal in the body is not recorded as an error; the caller skips that run just as it does
    // after a failed call.
    if (!value.is_object() || value.value("status", json()) != "ok") return std::nullopt;
    auto data = value.find("data");
    if (data == value.end() || !data->is_object()) return std::nullopt;
    // Copied out, because `answer` and everything it holds end with this function.
    return *data;
}

}  // namespace

// Sorts the accounts into two lists. Those without a record, or with an empty one, get account and
// ship figures; those that have account figures but neither ship figures nor an account rating get
// a ship summary only.
void complete_player_stats(BrinedexProvider& provider, const std::vector<PlayerQuery>& resolved,
                           PlayerStatsMap& working) {
    std::map<std::string, std::vector<AccountShip>> full;
    std::map<std::string, std::vector<AccountShip>> ships;
    for (const PlayerQuery& query : resolved) {
        if (query.account_id < 1) continue;
        auto found = working.find(query.account_id);
        // The account is already known to have no figures, so asking again would bring nothing.
        if (found != working.end() && found->second.no_pvp_stats) continue;
        const std::string region = region_for_account(provider, query.account_id);
        if (found != working.end() && !player_stats_empty(found->second)) {
            const PlayerStats& record = found->second;
            // Any one of these shows that the record needs no ship summary. The ship id matters
            // only on this branch: the full list takes an account without a ship, because its
            // account figures are still wanted.
            if (record.ship_wr || record.ship_battles || record.account_pr || query.ship_id < 1)
                continue;
            ships[region].emplace_back(query.account_id, query.ship_id);
        } else {
            full[region].emplace_back(query.account_id, query.ship_id);
        }
    }
    const ShipDb ship_db = provider.ship_db();
    for (const auto& [region, pairs] : full) {
        for (auto& [account_id, record] :
             publisher_stats_with_ships(provider, region, pairs, ship_db)) {
            // An empty record replaces nothing unless it is flagged hidden or without figures, in
            // which case it explains why there are none.
            if (!player_stats_empty(record) || record.hidden || record.no_pvp_stats)
                working.insert_or_assign(account_id, std::move(record));
        }
    }
    for (const auto& [region, pairs] : ships) {
        ShipStatsSetup setup;
        setup.region = region;
        setup.timeout_secs = provider.service_endpoint().timeout_secs;
        setup.ship_db = ship_db;
        for (const auto& [account_id, summary] : fetch_ship_stats_parallel(setup, pairs)) {
            // Only records already present are changed; the summary does not create one.
            if (auto found = working.find(account_id); found != working.end())
                apply_ship_summary(found->second, summary);
        }
    }
}

void fill_clan_tags(BrinedexProvider& provider, const std::vector<PlayerQuery>& resolved,
                    PlayerStatsMap& working) {
    std::map<std::string, std::vector<std::int64_t>> by_region;
    for (const PlayerQuery& query : resolved) {
        if (query.account_id < 1) continue;
        auto found = working.find(query.account_id);
        // Tags already known are not asked for again; a tag of white space counts as missing.
        if (found == working.end() || trim_unicode(found->second.clan_tag).empty())
            by_region[region_for_account(provider, query.account_id)].push_back(query.account_id);
    }
    const RequestOptions options = clan_request_options(provider.service_endpoint().timeout_secs);
    for (auto& [region, ids] : by_region) {
        // `unique` removes only neighbours that are equal, so the sort has to come first: 7, 3, 7
        // becomes 3, 7, 7 and then 3, 7.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        if (ids.empty()) continue;
        const std::string application_id(trim_unicode(resolve_wg_application_id()));
        if (application_id.empty()) continue;
        const std::string base_url = wg_api_base_url(region);

        std::map<std::int64_t, std::int64_t> clan_of;
        for (const std::string& run : id_runs(ids)) {
            auto data = clan_request(provider,
                                     base_url + "/wows/clans/accountinfo/?" +
                                         build_query_string({{"application_id", application_id},
                                                             {"account_id", run},
                                                             {"fields", "clan_id"}}),
                                     options);
            if (!data) continue;
            for (const auto& [key, entry] : data->items()) {
                const auto account_id = parse_decimal_i64(key);
                if (!account_id || !entry.is_object()) continue;
                auto clan_id = entry.find("clan_id");
                if (clan_id == entry.end()) continue;
                // An account without a usable clan id drops out here and keeps its blank tag.
                if (auto id = json_as_i64_opt(*clan_id); id && *id >= 1)
                    clan_of.insert_or_assign(*account_id, *id);
            }
        }
        std::set<std::int64_t> clan_set;
        // Players often share a clan: 24 accounts from two clans leave two ids for the second
        // round, which then fit in one request.
        for (const auto& [account_id, clan_id] : clan_of)
            clan_set.insert(clan_id);
        std::map<std::int64_t, std::string> tag_of;
        for (const std::string& run : id_runs({clan_set.begin(), clan_set.end()})) {
            auto data = clan_request(
                provider,
                base_url + "/wows/clans/info/?" +
                    build_query_string(
                        {{"application_id", application_id}, {"clan_id", run}, {"fields", "tag"}}),
                options);
            if (!data) continue;
            for (const auto& [key, entry] : data->items()) {
                const auto clan_id = parse_decimal_i64(key);
                if (!clan_id || !entry.is_object()) continue;
                auto tag = entry.find("tag");
                if (tag == entry.end() || !tag->is_string()) continue;
                // The view points into `data`, which lasts for one run only, so the tag is copied
                // when stored.
                const std::string_view trimmed = trim_unicode(tag->get_ref<const std::string&>());
                if (!trimmed.empty()) tag_of.insert_or_assign(*clan_id, std::string(trimmed));
            }
        }
        for (const auto& [account_id, clan_id] : clan_of) {
            auto tag = tag_of.find(clan_id);
            auto record = working.find(account_id);
            // A tag that could not be fetched leaves the record as it is, and an account without a
            // record does not get one here.
            if (tag == tag_of.end() || record == working.end()) continue;
            // Tested again because these account ids come from the answer and not from the request
            // list; a tag already on a record is kept.
            if (trim_unicode(record->second.clan_tag).empty())
                record->second.clan_tag = tag->second;
        }
    }
}

}  // namespace tidebell
