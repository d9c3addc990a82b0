// The built-in default values of settings and every built-in service address (statistics
// service, publisher relay, profile services, icon server), kept here and nowhere else. The
// statistics API key and the relay token in the publisher proxy address are secrets: never write
// them to a log, an error report or the screen.
#pragma once

#include <array>
#include <string_view>

namespace tidebell {

// The publisher application id used when neither WG_APPLICATION_ID nor "wg_application_id"
// gives one.
inline constexpr std::string_view kDefaultWgApplicationId = "3a9f0c52e7b14d68a0c3f5e29b71d846";

// The statistics API key used when neither BRINEDEX_API_KEY nor "stats_api_key" gives one.
// Secret.
inline constexpr std::string_view kDefaultStatsApiKey =
    "9e3d1f7a5c2b8e6d0a4f9c1b7e5d3a2f8c6e0b4d9a7f5e3c1b8d6a4f2e0c9b7a";

// The relay in front of the publisher API used when neither TIDEBELL_WG_PROXY_URL nor
// "wg_proxy_url" gives one. Its only path segment is an access token: secret.
inline constexpr std::string_view kDefaultWgProxyUrl =
    "https://wg-relay.brinedex.app/c4e1b09f37a25d6e8f0b1c3a9d74e562";

// The statistics service's own site (scheme and host). No setting changes it.
inline constexpr std::string_view kStatsServiceBaseUrl = "https://api.brinedex.app";

// The statistics service's public web site, where players' pages live; fixed like the service's
// own address and independent of any configured statistics address.
inline constexpr std::string_view kStatsSiteUrl = "https://brinedex.app";

// The host of a built-in address: what follows "://" up to the port, path or end.
constexpr std::string_view built_in_host(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end != std::string_view::npos) url.remove_prefix(scheme_end + 3);
    return url.substr(0, url.find_first_of(":/?#"));
}

// The statistics service's site host ("api.brinedex.app"): an address holding it belongs to the
// service.
inline constexpr std::string_view kStatsServiceHost = built_in_host(kStatsServiceBaseUrl);

// The statistics site's name as the window's texts give it ("brinedex.app").
inline constexpr std::string_view kStatsSiteName = built_in_host(kStatsSiteUrl);

// The invite link of the statistics service's community chat server.
inline constexpr std::string_view kCommunityInviteUrl = "https://discord.gg/brinedex";

// The publisher's profile service of each region, in the order the ship-database refresh asks
// them: eu, na, asia.
inline constexpr std::array<std::string_view, 3> kEncyclopediaBases = {
    "https://vortex.worldofwarships.eu",
    "https://vortex.worldofwarships.com",
    "https://vortex.worldofwarships.asia",
};

// The publisher's clans site of each region (clan records under "/api/clanbase/"): eu, na, asia.
inline constexpr std::array<std::string_view, 3> kClansSiteBases = {
    "https://clans.worldofwarships.eu",
    "https://clans.worldofwarships.com",
    "https://clans.worldofwarships.asia",
};

// The publisher's hosts of one region (scheme and host, no trailing "/"): the sign-in API
// ("/wot/auth/..."), the game API ("/wows/...", "/wgn/...") and the account site ("/id/openid/").
struct WgRegionHosts {
    std::string_view sign_in_api;
    std::string_view game_api;
    std::string_view account_site;
};

// The publisher's hosts of each region: eu, na, asia.
inline constexpr std::array<WgRegionHosts, 3> kWgRegionHosts = {{
    {"https://api.worldoftanks.eu", "https://api.worldofwarships.eu", "https://eu.wargaming.net"},
    {"https://api.worldoftanks.com", "https://api.worldofwarships.com", "https://na.wargaming.net"},
    {"https://api.worldoftanks.asia", "https://api.worldofwarships.asia",
     "https://asia.wargaming.net"},
}};

// The Ed25519 public key (64 hex digits) every published build must be signed with. Its private
// half is held by whoever signs the releases and never enters the repository.
inline constexpr std::string_view RELEASE_PUBKEY =
    "7d26e8720d54ea8ea3060e37a5985587635fa43d924c0758284f7ba90dec1ad8";

// The icon server that serves the encyclopedia's contour images.
inline constexpr std::string_view kShipIconBase = "https://glossary-wows-global.gcdn.co/icons/";

}  // namespace tidebell
