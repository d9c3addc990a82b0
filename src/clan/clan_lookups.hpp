// The clan code's web look-ups and the order of its sources: the publisher's clan search by tag,
// the statistics service's relay of the publisher's clan record, the clans site's claninfo, the
// completion of a dashboard's Alpha and Bravo rows from them, and the user's own clan by account.
//
// The two statistics-provider operations this code needs (clans by tags, the clan tag of an
// account) come in as functions, so that this folder needs no provider. Every request is a GET
// with the standard headers and an 8 s time-out through the request queue, without a breaker;
// no failure leaves these functions: a failed source simply gives nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "players/clan_records.hpp"
#include "players/player_row.hpp"

namespace tidebell {

inline constexpr double kClanLookupTimeoutSecs = 8.0;

// Clan entries for a list of tags in a region (the provider's clans-by-tags operation).
using ClansByTags = std::function<std::map<std::string, ClanEntry>(const std::vector<std::string>&,
                                                                   const std::string&)>;
// The clan tag of an account in a region (the provider's clan-tag operation).
using ClanTagOfAccount = std::function<std::string(std::int64_t, const std::string&)>;
// A web source of clan-battle team rows for a tag and region; empty when it has nothing.
using ClanTeamFetcher =
    std::function<std::vector<DivisionRow>(const std::string& tag, const std::string& region)>;

// A region as the clan look-ups use it: trimmed, lower-cased, "eu" when empty.
std::string clan_lookup_region(std::string_view region);

// The clans site of each region: eu, na, asia.
using ClansSites = std::array<std::string, 3>;
ClansSites built_in_clans_sites();

// The publisher's clan search for a tag, reduced to {"clan_id", "tag", "name", "members_count",
// "created_at", "source": "wg_clans_list"}, or {} (blank tag, no application id, any failure).
// The hit whose tag equals the tag asked for (any case) wins, else the first hit.
nlohmann::json fetch_wg_clans_list(std::string_view tag, std::string_view region,
                                   std::string_view application_id, double timeout_secs);

// The clan id of a search record, but only when the record's tag is the tag asked for (any
// case): a search hit of another clan must not stand in for this one. 0 otherwise.
std::int64_t matching_clan_id(const nlohmann::json& record, std::string_view tag);

// The clans site's claninfo of a clan id ("/api/clanbase/<id>/claninfo/"), or {}.
nlohmann::json clans_service_base(std::int64_t clan_id, std::string_view region,
                                  double timeout_secs,
                                  const ClansSites& sites = built_in_clans_sites());

// The statistics service's relay of the publisher's clan record ("/wg/clan/<region>/<id>"), or
// {}. A blank base means the configured statistics service.
nlohmann::json fetch_wg_clan_record(std::string_view tag, std::string_view region,
                                    std::string_view base_url, double timeout_secs);

// The web sources after the provider: the relay's "clanWarsSeason" rows and the claninfo ladder
// rows. An empty function is a source that is off (tests, demo mode).
struct ClanTeamSources {
    ClansByTags clans_by_tags;
    ClanTeamFetcher relay;
    ClanTeamFetcher claninfo;
};

// The real relay and claninfo sources (8 s each); a blank base means the configured service.
ClanTeamFetcher relay_team_fetcher(std::string base_url = {});
ClanTeamFetcher claninfo_team_fetcher(ClansSites sites = built_in_clans_sites());
// The provider's operation plus both real web sources.
ClanTeamSources live_clan_team_sources(ClansByTags clans_by_tags);

// Exactly Alpha and Bravo, and whether they are live data: the rows the record has, completed
// from the provider, else the relay, else (only when nothing has data yet) the claninfo ladder.
std::pair<std::vector<DivisionRow>, bool> resolve_clan_battle_teams(
    const std::vector<DivisionRow>& rows, std::string_view tag, std::string_view region,
    const ClanTeamSources& sources, bool allow);

// The record with its `divisions` and `divisions_real` set by resolve_clan_battle_teams; sample
// data and records with an error never count their own rows as live.
ClanStats clan_activity_notes(ClanStats stats, const ClanTeamSources& sources);

// The user's clan tag: resolve_own_clan_tag, else (for a known account) the provider's clan of
// the account when a provider is given, else `service_clan` (the statistics service's clan of an
// account, which the caller binds to an empty base and 8 s).
std::string own_clan_tag_with_lookup(const std::vector<PlayerRow>& allies,
                                     const std::vector<PlayerRow>& enemies,
                                     std::string_view player_name, std::string_view preferred_tag,
                                     std::string_view signed_in_tag, std::int64_t account_id,
                                     std::string_view region, const ClanTagOfAccount& provider,
                                     const ClanTagOfAccount& service_clan);

}  // namespace tidebell
