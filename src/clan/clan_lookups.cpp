/*
 * Finds a clan on the web and completes its Alpha and Bravo rows from what the sources return. A
 * tag is first turned into a clan id through the publisher's search, and matching_clan_id guards
 * that step, so the relay and claninfo requests go out only for an id whose record carries the
 * wanted tag. resolve_clan_battle_teams asks the sources one after another until one gives rows,
 * and clan_activity_notes stores its result in the record. A failed request turns into an empty
 * object or list, which the next step reads as nothing found.
 */
#include "clan/clan_lookups.hpp"

#include <algorithm>
#include <cmath>

#include "clan/clan_records.hpp"
#include "clan/clan_team_rows.hpp"
#include "core/json_strict.hpp"
#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "net/http.hpp"
#include "net/http_client.hpp"
#include "net/query_string.hpp"
#include "players/battle_clans.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"

namespace tidebell {

using nlohmann::json;
using strict_json::optional_float;

namespace {

// A GET with the standard headers, 8 s (or the given time-out), through the queue, no breaker;
// the answer when it is a JSON object, else {}.
json get_object(const std::string& url, double timeout_secs) {
    RequestOptions options;
    options.timeout_secs = timeout_secs;
    JsonResponse answer = send_json(new_json_request(url), options);
    // Arrays, plain values and failed answers all become {}, so callers can look up keys without
    // checking the type first.
    if (!answer.ok() || !answer.value || !answer.value->is_object()) return json::object();
    return std::move(*answer.value);
}

// The statistics service's base: the given one, else the configured one, else the built-in
// one, without trailing "/".
std::string service_base(std::string_view base_url) {
    std::string base(trim_unicode(base_url));
    // Each candidate is trimmed before the test, so a base of spaces counts as blank and falls
    // through to the next one.
    if (base.empty()) base = std::string(trim_unicode(stats_service_settings().base_url));
    if (base.empty()) base = std::string(kStatsServiceBaseUrl);
    // The paths added later begin with "/", so a slash left here would be doubled.
    return std::string(without_trailing_slashes(base));
}

}  // namespace

// " NA " gives "na" and a blank gives "eu"; an unknown region passes through in lower case and is
// not refused.
std::string clan_lookup_region(std::string_view region) {
    std::string text = unicode_lower(trim_unicode(region));
    return text.empty() ? std::string("eu") : text;
}

// The positions carry the meaning: clans_service_base picks 0 for eu, 1 for na and 2 for asia, so
// the order must stay the same in both places.
ClansSites built_in_clans_sites() {
    return {std::string(kClansSiteBases[0]), std::string(kClansSiteBases[1]),
            std::string(kClansSiteBases[2])};
}

json fetch_wg_clans_list(std::string_view tag, std::string_view region,
                         std::string_view application_id, double timeout_secs) {
    const std::string wanted(trim_unicode(tag));
    if (wanted.empty()) return json::object();
    std::string app_id(trim_unicode(application_id));
    // The caller's id wins; a blank one is replaced by resolve_wg_application_id, and if that is
    // blank too no request is sent.
    if (app_id.empty()) app_id = std::string(trim_unicode(resolve_wg_application_id()));
    if (app_id.empty()) return json::object();

    // The tag and the id come from outside, so they are encoded to keep characters such as "&"
    // from starting a new parameter. The exact tag is later looked for only among the hits
    // returned, at most the 20 asked for.
    const std::string url = wg_api_base_url(region) +
                            "/wows/clans/list/?application_id=" + encode_query_component(app_id) +
                            "&search=" + encode_query_component(wanted) + "&limit=20&fields=" +
                            encode_query_component("clan_id,tag,name,members_count,created_at");
    const json answer = get_object(url, timeout_secs);
    // A failed request arrives here as {}, has no "status" and ends the look-up the same way as an
    // error answer.
    if (pick_field(answer, {"status"}) != "ok") return json::object();
    auto data = answer.find("data");
    if (data == answer.end() || !data->is_array() || data->empty()) return json::object();

    // Both sides are upper-cased, so "abc" finds "ABC".
    const std::string wanted_upper = unicode_upper(wanted);
    auto hit = std::find_if(data->begin(), data->end(), [&](const json& item) {
        return item.is_object() && unicode_upper(pick_field(item, {"tag"})) == wanted_upper;
    });
    // Without an exact match the first hit stands in, so the result may be another clan; a caller
    // that needs this very clan must pass it through matching_clan_id. The list is not empty here,
    // but its first entry may still be no object.
    const json& clan = hit != data->end() ? *hit : data->front();
    if (!clan.is_object()) return json::object();

    std::string clan_tag = pick_field(clan, {"tag"});
    if (clan_tag.empty()) clan_tag = wanted;
    // A missing number reads as 0, and for "clan_id" the look-ups below treat that as no clan.
    auto i64_member = [&](const char* key) {
        auto it = clan.find(key);
        return it == clan.end() ? std::int64_t{0} : value_as_i64(*it);
    };
    return json{
        {"clan_id", i64_member("clan_id")},       {"tag", clan_tag},
        {"name", pick_field(clan, {"name"})},     {"members_count", i64_member("members_count")},
        {"created_at", i64_member("created_at")}, {"source", "wg_clans_list"}};
}

std::int64_t matching_clan_id(const json& record, std::string_view tag) {
    if (!record.is_object()) return 0;
    const std::string wanted = unicode_upper(trim_unicode(tag));
    // The blank test comes first, because a blank tag would otherwise equal the missing tag of an
    // empty record. The {} of a failed search also ends here with 0.
    if (wanted.empty() || unicode_upper(pick_field(record, {"tag"})) != wanted) return 0;
    auto it = record.find("clan_id");
    return it == record.end() ? 0 : value_as_i64(*it);
}

json clans_service_base(std::int64_t clan_id, std::string_view region, double timeout_secs,
                        const ClansSites& sites) {
    if (clan_id < 1) return json::object();
    const std::string place = unicode_lower(trim_unicode(region));
    // Every region other than "na" and "asia", a blank one included, uses the first site.
    const std::string& site = place == "na" ? sites[1] : place == "asia" ? sites[2] : sites[0];
    return get_object(std::string(without_trailing_slashes(site)) + "/api/clanbase/" +
                          std::to_string(clan_id) + "/claninfo/",
                      timeout_secs);
}

// Makes two requests in a row, the search for the id and then the relay, and each gets the whole
// time-out.
json fetch_wg_clan_record(std::string_view tag, std::string_view region, std::string_view base_url,
                          double timeout_secs) {
    const std::string wanted(trim_unicode(tag));
    if (wanted.empty()) return json::object();
    const std::string place = clan_lookup_region(region);
    const std::string base = service_base(base_url);
    // The blank application id lets the search resolve its own. A first hit with another tag gives
    // 0 here, so another clan's record is not fetched.
    const std::int64_t clan_id =
        matching_clan_id(fetch_wg_clans_list(wanted, place, "", timeout_secs), wanted);
    if (clan_id < 1) return json::object();
    return get_object(
        base + "/wg/clan/" + encode_path_segment(place) + "/" + std::to_string(clan_id),
        timeout_secs);
}

// The base is moved into the returned function, which may be called long after this one has
// returned.
ClanTeamFetcher relay_team_fetcher(std::string base_url) {
    return [base = std::move(base_url)](const std::string& tag, const std::string& region) {
        return read_clan_wars_season_teams(
            fetch_wg_clan_record(tag, region, base, kClanLookupTimeoutSecs));
    };
}

// Resolves the tag anew on each call; an unmatched tag gives no rows and spares the claninfo
// request.
ClanTeamFetcher claninfo_team_fetcher(ClansSites sites) {
    return [sites = std::move(sites)](const std::string& tag, const std::string& region) {
        const std::int64_t clan_id =
            matching_clan_id(fetch_wg_clans_list(tag, region, "", kClanLookupTimeoutSecs), tag);
        if (clan_id < 1) return std::vector<DivisionRow>{};
        return read_claninfo_teams(
            clans_service_base(clan_id, region, kClanLookupTimeoutSecs, sites));
    };
}

// An empty clans_by_tags is allowed, since resolve_clan_battle_teams skips a source that holds no
// function.
ClanTeamSources live_clan_team_sources(ClansByTags clans_by_tags) {
    return ClanTeamSources{std::move(clans_by_tags), relay_team_fetcher(), claninfo_team_fetcher()};
}

std::pair<std::vector<DivisionRow>, bool> resolve_clan_battle_teams(
    const std::vector<DivisionRow>& rows, std::string_view tag, std::string_view region,
    const ClanTeamSources& sources, bool allow) {
    std::vector<DivisionRow> current = alpha_bravo_divisions(rows);
    // With neither team in the record, its first row with data is kept under its own name, so that
    // it still counts for has_data below.
    if (current.empty()) {
        auto first = std::find_if(rows.begin(), rows.end(), division_has_data);
        if (first != rows.end()) current.push_back(*first);
    }
    const std::string wanted(trim_unicode(tag));
    const std::string place = clan_lookup_region(region);
    bool found = false;

    std::vector<DivisionRow> fresh;
    if (sources.clans_by_tags && !wanted.empty()) {
        const auto entries = sources.clans_by_tags({wanted}, place);
        // The upper-cased tag is tried as the key first, then the tag as it was given.
        auto entry = entries.find(unicode_upper(wanted));
        if (entry == entries.end()) entry = entries.find(wanted);
        if (entry != entries.end()) {
            const ClanEntry& clan = entry->second;
            // The entry is dressed as an answer object so that team_rows_from_answer can read it.
            // It holds no team objects or lists, so the outcome is one Alpha row or nothing.
            fresh = alpha_bravo_divisions(team_rows_from_answer(
                json{{"tag", clan.tag},
                     {"lastSeasonLeague", clan.last_season_league},
                     {"ratingsWinRate", optional_float(clan.ratings_winrate)}}));
        }
    }
    if (fresh.empty() && sources.relay) fresh = sources.relay(wanted, place);
    // A fresh row replaces the record's row of the same name and leaves the other alone: fresh
    // Alpha beside the record's Bravo gives both.
    if (!fresh.empty()) {
        current = merge_division_rows(current, fresh);
        found = true;
    }

    const bool has_data = std::any_of(current.begin(), current.end(), division_has_data);
    // The record's own data counts as live only when allowed; for sample data just the rows found
    // on the web do.
    bool real = allow ? (found || has_data) : found;
    // The ladder is the last resort, asked only when neither the record nor an earlier source has
    // data.
    if (!found && !has_data && !wanted.empty()) {
        std::vector<DivisionRow> ladder;
        if (sources.claninfo) ladder = sources.claninfo(wanted, place);
        if (!ladder.empty()) current = merge_division_rows(current, ladder);
        real = !ladder.empty();
    }

    std::vector<DivisionRow> result = alpha_bravo_pair(current);
    // Checked again on the final pair, because alpha_bravo_pair drops rows of other names and
    // fills gaps with blank ones, and blank rows must not be reported as live.
    const bool any_data = std::any_of(result.begin(), result.end(), division_has_data);
    return {std::move(result), real && any_data};
}

ClanStats clan_activity_notes(ClanStats stats, const ClanTeamSources& sources) {
    const bool allow = !stats.mock && stats.error.empty();
    auto [rows, real] =
        resolve_clan_battle_teams(stats.divisions, stats.tag, stats.region, sources, allow);
    // Rows without data may still hold a season_rank or cw_league, which division_has_data does
    // not look at; a new blank pair clears them.
    if (!real && std::none_of(rows.begin(), rows.end(), division_has_data))
        rows = alpha_bravo_pair({});
    order_divisions(rows);
    stats.divisions = std::move(rows);
    stats.divisions_real = real;
    return stats;
}

std::string own_clan_tag_with_lookup(const std::vector<PlayerRow>& allies,
                                     const std::vector<PlayerRow>& enemies,
                                     std::string_view player_name, std::string_view preferred_tag,
                                     std::string_view signed_in_tag, std::int64_t account_id,
                                     std::string_view region, const ClanTagOfAccount& provider,
                                     const ClanTagOfAccount& service_clan) {
    std::string tag = resolve_own_clan_tag(allies, enemies, player_name, preferred_tag,
                                           signed_in_tag, account_id);
    // A tag found without the web wins, and an account id of 0 or less cannot be looked up.
    if (!tag.empty() || account_id <= 0) return tag;
    if (provider) {
        std::string found(trim_unicode(provider(account_id, std::string(region))));
        // A blank answer from the provider does not end the search; service_clan is asked next.
        if (!found.empty()) return found;
    }
    return service_clan ? service_clan(account_id, std::string(region)) : std::string();
}

}  // namespace tidebell
