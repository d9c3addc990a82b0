/*
 * Asks the game API and the statistics service about one account and turns their answers into a
 * nickname, a clan tag and battle figures. refresh_wg_profile takes the stored sign-in, passes its
 * token and account to fetch_wg_clan_tag and writes the result back; ensure_wg_clan_tag starts
 * that run when the tag is blank. fetch_wg_own_pvp_stats stands apart: it reads the sign-in but
 * does not change it. Failed requests do not throw here but come out as empty texts, null or an
 * empty object, and the callers decide what an empty value means.
 */
#include "publisher/wg_profile.hpp"

#include <cmath>
#include <limits>

#include "core/lenient_json.hpp"
#include "core/region.hpp"
#include "core/text_util.hpp"
#include "net/http_client.hpp"
#include "publisher/wg_api.hpp"
#include "publisher/wg_auth.hpp"
#include "stats/stats_lookups.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// The limit goes to one call, not to a whole look-up. fetch_wg_clan_tag can make six calls in a
// row (nickname, statistics service, two memberships, two clan infos), so their waits add up.
constexpr double kLookupTimeoutSecs = 15.0;
// A label for the event log; no address is built from it.
constexpr const char* kStatsServiceEndpoint = "brinedex/wg/player/clan";

WgApiResult game_api_get(const std::string& region, const std::string& path,
                         const QueryPairs& pairs) {
    // The path is joined as it stands, while the pairs are form-encoded, so variable values belong
    // in the pairs.
    const std::string url = wg_hosts(region).game_api + path + "?" + form_encode(pairs);
    return wg_api_send(new_json_request(url), kLookupTimeoutSecs);
}

// The object under key `key` of the answer's "data", or null.
json data_member(const std::optional<json>& answer, const std::string& key) {
    // A missing answer and one that is not an object both become null, so callers need one
    // is_object() test.
    if (!answer || !answer->is_object()) return nullptr;
    return json_field_or_null(json_field_or_null(*answer, "data"), key);
}

// Empty text stands for a failed request as well as for an account without an entry; the refresh
// then keeps the nickname it had.
std::string fetch_nickname(const std::string& application_id, const std::string& token,
                           const std::string& account, const std::string& region) {
    const WgApiResult result = game_api_get(region, "/wows/account/info/",
                                            {{"application_id", application_id},
                                             {"access_token", token},
                                             {"account_id", account},
                                             {"fields", "nickname,account_id"}});
    if (!result.ok()) return {};
    // "data" is keyed by the account id as text: for account 12345 the entry sits at
    // data["12345"].
    const json entry = data_member(result.answer, account);
    if (!entry.is_object() || entry.empty()) return {};
    return json_value_text(json_field_or_null(entry, "nickname"));
}

// The membership entry of "data": the account's member, else the only member; the first
// element of an array.
json membership_entry(const json& answer, const std::string& account) {
    const json data = json_field_or_null(answer, "data");
    if (!data.is_object() || data.empty()) return nullptr;
    json entry = nullptr;
    // The account's own key wins. A single member under another key is accepted as well, but with
    // two or more and no match the entry stays null, because nothing tells which one belongs to
    // the account.
    if (data.contains(account)) {
        entry = data[account];
    } else if (data.size() == 1) {
        entry = data.begin().value();
    }
    // Further elements of an array are ignored, and an empty array counts as no entry.
    if (entry.is_array()) return entry.empty() ? json(nullptr) : entry[0];
    return entry;
}

// Costs one more request, so the caller turns to it last. Unlike membership_entry it accepts just
// the member keyed by the clan id it asked for.
std::string clan_info_tag(const std::string& application_id, const std::string& region,
                          std::int64_t clan_id) {
    const std::string clan = std::to_string(clan_id);
    const WgApiResult result =
        game_api_get(region, "/wows/clans/info/",
                     {{"application_id", application_id}, {"clan_id", clan}, {"fields", "tag"}});
    if (!result.ok()) return {};
    const json entry = data_member(result.answer, clan);
    if (!entry.is_object() || !entry.contains("tag")) return {};
    return json_value_text(entry["tag"]);
}

// JSON has no notation for NaN or infinity, so such a result is reported as null.
json finite_or_null(double value) {
    return std::isfinite(value) ? json(value) : json(nullptr);
}

// Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN
// must be handled first, since it fails both range comparisons and would reach the cast.
std::int64_t whole(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    // The bound is 2^63, because the largest 64-bit integer has no exact double. Converting a
    // double outside the integer's range is undefined behaviour, hence the clamping before the
    // cast.
    if (rounded >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

}  // namespace

// The first source with a non-empty tag ends the search. The nickname is asked for before that, so
// every return carries it whether or not a tag turns up.
WgClanLookup fetch_wg_clan_tag(const std::string& application_id, const std::string& access_token,
                               std::int64_t account_id, const std::string& region_text) {
    WgClanLookup lookup;
    lookup.region = normalize_region(region_text);
    // Refers to the field in `lookup`, so the requests, the log and the returned region share the
    // normalised form.
    const std::string& region = lookup.region;
    const std::string account = std::to_string(account_id);
    lookup.nickname = fetch_nickname(application_id, access_token, account, region);

    // Captures by reference and reads lookup.clan_tag when called, so the tag has to be stored
    // before this runs.
    const auto ok_event = [&](const std::string& endpoint) {
        auth_log("fetch_clan_tag_ok", {{"endpoint", endpoint},
                                       {"account_id", account_id},
                                       {"region", region},
                                       {"clan_tag", lookup.clan_tag}});
    };
    // The configured statistics service: BRINEDEX_API_URL when set, else the built-in address.
    const std::string stats_base = env_override("BRINEDEX_API_URL").value_or("");
    lookup.clan_tag = fetch_player_clan(account_id, region, stats_base, kLookupTimeoutSecs);
    if (!lookup.clan_tag.empty()) {
        ok_event(kStatsServiceEndpoint);
        return lookup;
    }

    std::string last_error;
    // The second endpoint is tried after any outcome without a tag, an empty answer included, not
    // just after a failed request.
    for (const std::string path : {"/wows/clans/accountinfo/", "/wgn/clans/accountinfo/"}) {
        const WgApiResult result = game_api_get(region, path,
                                                {{"application_id", application_id},
                                                 {"access_token", access_token},
                                                 {"account_id", account},
                                                 {"fields", "role,clan_id"}});
        const auto failed = [&](const std::string& error) {
            auth_log("fetch_clan_tag_failed", {{"endpoint", path},
                                               {"account_id", account_id},
                                               {"region", region},
                                               {"error", error}});
            // A later failure replaces an earlier one, so the closing event names the last error.
            last_error = error;
        };
        if (!result.ok()) {
            failed(result.error);
            continue;
        }
        // A request can succeed and still bring no object; that counts as a failure of this
        // endpoint.
        if (!result.answer || !result.answer->is_object()) {
            failed("Unexpected WG clan response");
            continue;
        }
        const json entry = membership_entry(*result.answer, account);
        std::string tag;
        if (entry.is_object() && !entry.empty()) {
            // An id below 1 means there is no clan to ask about, which spares the extra request
            // further down.
            const std::int64_t clan_id = json_i64_or_zero(json_field_or_null(entry, "clan_id"));
            const json clan = json_field_or_null(entry, "clan");
            if (clan.is_object() && !clan.empty()) {
                tag = json_value_text(json_field_or_null(clan, "tag"));
            }
            // The tag is taken from the nearest place that has one: the nested "clan" object, the
            // entry itself, then a request by id. The query asks for "role,clan_id", so an entry
            // such as {"clan_id": 500} goes on to clan_info_tag with 500.
            if (tag.empty()) tag = json_value_text(json_field_or_null(entry, "tag"));
            if (tag.empty() && clan_id >= 1) tag = clan_info_tag(application_id, region, clan_id);
        }
        if (!tag.empty()) {
            lookup.clan_tag = tag;
            ok_event(path);
            return lookup;
        }
        // An answer without a tag is not an error: last_error stays as it was, and two such
        // answers end the search without the "exhausted" event.
        auth_log("fetch_clan_tag_empty",
                 {{"endpoint", path}, {"account_id", account_id}, {"region", region}});
    }
    if (!last_error.empty()) {
        auth_log("fetch_clan_tag_exhausted",
                 {{"account_id", account_id}, {"region", region}, {"error", last_error}});
    }
    // The tag is empty here, but the region and any nickname found are still handed back.
    return lookup;
}

// Works on a copy of the session across several network calls, so the store may have changed by
// the time it writes. The second alternative of the result is a message, not a session.
std::variant<WgSession, std::string> refresh_wg_profile() {
    auto session = current_wg_session(false);
    if (!session) return std::string("Not signed in");
    const WgClanLookup lookup = fetch_wg_clan_tag(
        resolve_wg_application_id(), session->access_token, session->account_id, session->region);
    // An empty text means "not learned", so it does not overwrite a stored nickname or tag. The
    // region has no such test, because the look-up fills it on each path.
    if (!lookup.nickname.empty()) session->nickname = lookup.nickname;
    if (!lookup.clan_tag.empty()) session->clan_tag = lookup.clan_tag;
    session->region = lookup.region;
    // The look-up took seconds: only the profile is written, and only onto the same sign-in, so
    // that a sign-out or another sign-in meanwhile stays as the user left it.
    const bool written = save_wg_profile_if_current(*session);
    // Dropped whether or not the write took place, since a cached copy may be older than the store
    // in both cases. It has to follow the write, or a read in between could bring the old profile
    // back.
    clear_cached_wg_session();
    if (written) return *session;
    // Nothing was written, so another sign-in may have taken the place of this one; it is read
    // afresh and returned without the looked-up values.
    if (auto stored = current_wg_session(true)) return *stored;
    return std::string("Not signed in");
}

// Runs the network look-up on the calling thread. The result is dropped: if no tag is found the
// field stays blank, and the next call tries again.
void ensure_wg_clan_tag() {
    const auto session = current_wg_session(false);
    if (session && trim_unicode(session->clan_tag).empty()) refresh_wg_profile();
}

json fetch_wg_own_pvp_stats(std::int64_t given_account, const std::string& given_region,
                            const std::string& given_token, const std::string& given_app_id) {
    // A token of blanks counts as not given.
    std::string token(trim_unicode(given_token));
    std::int64_t account_id = given_account >= 1 ? given_account : 0;
    std::string region_text = given_region;
    // The stored sign-in is consulted when the token or the account is missing, and values the
    // caller did give are kept. With nothing stored to fill the gap the answer is an empty object.
    if (token.empty() || given_account < 1) {
        const auto session = current_wg_session(false);
        if (!session) return json::object();
        if (given_account < 1) account_id = session->account_id;
        if (token.empty()) token = session->access_token;
        if (trim_unicode(given_region).empty()) region_text = session->region;
    }
    // An identity-only sign-in has no token to ask with: nothing to report.
    if (trim_unicode(token).empty()) return json::object();
    const std::string region = normalize_region(region_text);
    std::string application_id(trim_unicode(given_app_id));
    if (application_id.empty()) application_id = resolve_wg_application_id();
    if (application_id.empty()) return json::object();

    const std::string account = std::to_string(account_id);
    const std::string url = wg_hosts(region).game_api + "/wows/account/info/?" +
                            form_encode({{"application_id", application_id},
                                         {"access_token", token},
                                         {"account_id", account},
                                         {"fields", "statistics.pvp"},
                                         {"extra", "statistics.pvp"}});
    const WgApiResult result = wg_api_send(new_json_request(url), kLookupTimeoutSecs);
    if (!result.ok() || !result.answer || !result.answer->is_object()) {
        // An unusable answer can come without an error text, so the log gets "no payload" in its
        // place.
        auth_log("fetch_pvp_stats_failed",
                 {{"account_id", account_id},
                  {"region", region},
                  {"error", result.error.empty() ? std::string("no payload") : result.error}});
        return json::object();
    }
    const json entry = data_member(result.answer, account);
    // The checks from here log separate events, so that the log tells a missing account entry from
    // an entry without random-battle figures.
    if (!entry.is_object()) {
        auth_log("fetch_pvp_stats_empty", {{"account_id", account_id}, {"region", region}});
        return json::object();
    }
    const json pvp = json_field_or_null(json_field_or_null(entry, "statistics"), "pvp");
    if (!pvp.is_object()) {
        auth_log("fetch_pvp_stats_no_pvp", {{"account_id", account_id}, {"region", region}});
        return json::object();
    }

    // Returns an optional: the plain counters turn a missing value into 0, while hits and shots
    // keep the difference.
    const auto count = [&](const json& from, const char* key) {
        return json_number_i64(json_field_or_null(from, key));
    };
    const std::int64_t battles = count(pvp, "battles").value_or(0);
    const std::int64_t wins = count(pvp, "wins").value_or(0);
    const std::int64_t survived = count(pvp, "survived_battles").value_or(0);
    const std::int64_t frags = count(pvp, "frags").value_or(0);
    const std::int64_t xp = count(pvp, "xp").value_or(0);
    const auto damage = json_number_f64(json_field_or_null(pvp, "damage_dealt"));
    // An empty object stands in for a missing battery, so both counts below come out without a
    // value instead of needing a check of their own.
    json battery = json_field_or_null(pvp, "main_battery");
    if (!battery.is_object()) battery = json::object();
    const auto hits = count(battery, "hits");
    const auto shots = count(battery, "shots");

    // These four keys are present in every non-empty result. Missing damage is null rather than 0,
    // so that it does not read as a real total.
    json stats = {{"battles", battles},
                  {"wins", wins},
                  {"damage_dealt", damage ? finite_or_null(*damage) : json(nullptr)},
                  {"source", "wg_account_info"}};
    // Guards the divisions; with no battles the rates and averages are left out. The win rate is a
    // percentage and the survival rate a fraction: 200 battles with 109 wins and 83 survived give
    // 54.5 and 0.415.
    if (battles > 0) {
        const double n = static_cast<double>(battles);
        stats["win_rate"] = finite_or_null(round_to(static_cast<double>(wins) / n * 100.0, 2));
        stats["survival_rate"] = finite_or_null(round_to(static_cast<double>(survived) / n, 4));
        // Left out when the damage is unknown. A total of 8765432 over 200 battles is 43827.16 and
        // is stored as 43827.
        if (damage) stats["avg_damage"] = whole(*damage / n);
        stats["avg_frags"] = finite_or_null(round_to(static_cast<double>(frags) / n, 2));
        stats["avg_xp"] = whole(static_cast<double>(xp) / n);
    }
    // Needs both counts and at least one shot, otherwise the three keys are absent. One hit in
    // three shots gives 0.3333, a fraction like the survival rate.
    if (hits && shots && *shots > 0) {
        stats["hit_rate"] =
            finite_or_null(round_to(static_cast<double>(*hits) / static_cast<double>(*shots), 4));
        stats["hits"] = *hits;
        stats["shots"] = *shots;
    }
    // The rates are read back from `stats`, so one that was left out is logged as null.
    auth_log("fetch_pvp_stats_ok", {{"account_id", account_id},
                                    {"region", region},
                                    {"battles", battles},
                                    {"win_rate", json_field_or_null(stats, "win_rate")},
                                    {"hit_rate", json_field_or_null(stats, "hit_rate")}});
    return stats;
}

}  // namespace tidebell
