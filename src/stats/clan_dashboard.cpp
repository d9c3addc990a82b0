/*
 * Answers clan questions from the statistics service and falls back when it cannot. Tag look-ups
 * share one fetch that turns any failure into entries built from the tags alone; its two callers
 * differ only in how they learn the service's health. A dashboard runs from cache to service
 * request to sample, then through one completion step that fills in the record and caches it if it
 * carries no error. The last function hands a provider's look-ups to dashboard inputs as
 * callbacks.
 */
#include "stats/clan_dashboard.hpp"

#include <algorithm>
#include <utility>

#include "clan/clan_answers.hpp"
#include "clan/clan_lookups.hpp"
#include "clan/clan_records.hpp"
#include "clan/sample_clan.hpp"
#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "net/query_string.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// Errors that mean "this service has no dashboard for the clan": the sample stands in.
bool means_no_dashboard(const std::string& error) {
    // Only the words are matched without regard to case. "HTTP 404" or "Unauthorized" leads to the
    // sample, while "HTTP 500" is reported to the caller.
    const std::string lower = unicode_lower(error);
    return error.find("404") != std::string::npos ||
           lower.find("not available") != std::string::npos ||
           lower.find("not found") != std::string::npos ||
           lower.find("unauthorized") != std::string::npos;
}

// These results are returned directly, bypassing complete_clan_dashboard, so a failure is not
// cached and the next call tries again.
ClanStats failed_dashboard(std::string tag, std::string region, std::string error) {
    ClanStats stats = clan_stats_default();
    stats.tag = std::move(tag);
    stats.region = std::move(region);
    stats.error = std::move(error);
    return stats;
}

}  // namespace

ClanEntryMap fetch_clans_by_tags(const ServiceEndpoint& endpoint, bool unhealthy,
                                 const std::vector<std::string>& tags, const std::string& region) {
    std::vector<std::string> list;
    for (const std::string& tag : tags) {
        std::string trimmed(trim_unicode(tag));
        if (!trimmed.empty()) list.push_back(std::move(trimmed));
    }
    if (list.empty()) return {};
    if (unhealthy) return clan_entries_for_tags(list);

    std::string joined;
    // The empty test finds the first tag only because blank tags were dropped above: " AB ", ""
    // and "CD" give "AB,CD".
    for (const std::string& tag : list)
        joined += (joined.empty() ? "" : ",") + tag;
    const std::string query = build_query_string(
        {{"tags", joined}, {"region", service_request_region(endpoint, region)}});
    // With no explicit time-out the endpoint's applies, capped at 5 s by the short class: 3 s
    // stays 3 s, 8 s becomes 5 s.
    const JsonResponse answer =
        send_service_request(endpoint, service_request(endpoint, "/api/monitor/clans?" + query),
                             RequestProfile{std::nullopt, RequestClass::Short, true});
    if (!answer.ok() || !answer.value || has_truthy_error(*answer.value))
        return clan_entries_for_tags(list);
    return clan_entries_from_json(*answer.value, list);
}

ClanEntryMap ClanLookupProvider::clans_by_tags(const std::vector<std::string>& tags,
                                               const std::string& region) {
    // This check sends a health request on every call, whereas the BrinedexProvider version reuses
    // its cached result.
    const bool unhealthy = !check_service_health(endpoint_).empty();
    return fetch_clans_by_tags(endpoint_, unhealthy, tags, region);
}

ClanEntryMap BrinedexProvider::clans_by_tags(const std::vector<std::string>& tags,
                                             const std::string& region) {
    const bool unhealthy = !service_health_error().empty();
    return fetch_clans_by_tags(endpoint_, unhealthy, tags, region);
}

ClanStats complete_clan_dashboard(BrinedexProvider& provider, ClanStats stats,
                                  const std::string& key) {
    const ServiceEndpoint endpoint = provider.service_endpoint();
    // The callback below shares ownership of this look-up, which holds its own endpoint copy, so
    // it stays valid without referring to the provider.
    const std::shared_ptr<StatsProvider> lookup = std::make_shared<ClanLookupProvider>(endpoint);
    const ClanTeamSources sources{
        [lookup](const std::vector<std::string>& tags, const std::string& region) {
            return lookup->clans_by_tags(tags, region);
        },
        // The relay is the provider's own service, so that a provider pointed elsewhere never
        // falls back to the built-in address.
        relay_team_fetcher(endpoint.base_url), claninfo_team_fetcher(provider.clans_sites())};
    ClanStats completed = clan_activity_notes(std::move(stats), sources);
    // The key must be the one clan_dashboard reads. Samples are stored too, so a clan answered by
    // the sample keeps it for 300 s before the service is asked again.
    if (completed.error.empty()) provider.dashboard_cache().insert(key, completed);
    return completed;
}

std::optional<ClanStats> BrinedexProvider::clan_dashboard(const std::string& tag_argument,
                                                          const std::string& region_argument) {
    const std::string tag(trim_unicode(tag_argument));
    const std::string region = service_request_region(endpoint_, region_argument);
    if (tag.empty()) return failed_dashboard("", region, "Clan tag required");

    // The tag keeps its case and the region is already lower-cased: " AB " with region "EU" gives
    // "clan_dashboard:AB:eu", while "ab" has a separate entry.
    const std::string key = "clan_dashboard:" + tag + ":" + region;
    if (auto cached = dashboard_cache_.get(key)) return cached;

    std::optional<ClanStats> record;
    // A configured key is enough to send the request even after an unhealthy result. Without one
    // the health text is "no monitor key", so the sample is used.
    if (service_health_error().empty() || !endpoint_.api_key.empty()) {
        const std::string path = "/api/monitor/clans/" + encode_path_segment(tag) + "/dashboard?" +
                                 build_query_string({{"region", region}});
        RequestProfile profile = kShortServiceProfile;
        profile.max_body_bytes = kLargeAnswerBytes;  // members and their recent battles
        const JsonResponse answer =
            send_service_request(endpoint_, service_request(endpoint_, path), profile);
        // Tested before the status, so an error in the body ends the call with its text and never
        // reaches the sample.
        if (answer.value && has_truthy_error(*answer.value)) {
            return failed_dashboard(tag, region,
                                    answer_error_text(*answer.value, "Dashboard unavailable"));
        }
        if (answer.ok() && answer.value) {
            record = parse_clan_dashboard(*answer.value, tag, region);
            // The requested values fill the gaps, so completion gets a record with its tag and
            // region set.
            if (record->tag.empty()) record->tag = tag;
            if (record->region.empty()) record->region = region;
        } else if (!means_no_dashboard(answer.error)) {
            return failed_dashboard(tag, region, answer.error);
        }
    }
    if (!record) record = clan_ratings_view(tag, region);
    return complete_clan_dashboard(*this, std::move(*record), key);
}

// The callbacks keep the raw pointer, so the provider must outlive `inputs` and its copies. A null
// provider leaves `inputs` as it was.
void lend_provider_to_dashboard(ClanDashboardInputs& inputs, StatsProvider* provider) {
    if (provider == nullptr) return;
    inputs.player_stats = [provider](std::int64_t account_id,
                                     const std::string& nickname) -> std::optional<PlayerStats> {
        PlayerStatsMap answer = provider->player_stats({PlayerQuery{nickname, account_id, 0}});
        // The answer is keyed by caller id, which for this one-player query is the account id; a
        // missing entry becomes nullopt.
        auto found = answer.find(account_id);
        if (found == answer.end()) return std::nullopt;
        return found->second;
    };
    inputs.provider_dashboard = [provider](const std::string& tag, const std::string& region) {
        return provider->clan_dashboard(tag, region);
    };
    inputs.provider_clan = [provider](std::int64_t account_id, const std::string& region) {
        return provider->clan_tag_for_account(account_id, region);
    };
}

}  // namespace tidebell
