// The clan dashboard as the Clan tab asks for it: which clan and region are meant, the keys of
// the dashboard and clan-statistics jobs, the demo answer, the player-overview helpers, the
// failure answers, the slow builder and the signed-in player's own statistics. The command layer
// wires these to its state, caches and job queue; everything here takes its inputs as values.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "players/clan_records.hpp"
#include "players/player_row.hpp"
#include "players/player_stats.hpp"

namespace tidebell {

// The clan shown in demo mode when no tag is known.
inline constexpr std::string_view kDemoClanTag = "TIDE";
inline constexpr std::string_view kNoClanText =
    "No clan detected \u2014 join a clan, sign in with Wargaming, or set clan_tag in config.json";
inline constexpr std::string_view kClanDashboardKeyPrefix = "clan_dashboard:";

// What the clan dashboard needs of the publisher sign-in; account id 0 when nobody is signed in.
struct ClanSignIn {
    std::string region;
    std::string clan_tag;
    std::string nickname;  // trimmed "nickname" of the sign-in JSON
    std::int64_t account_id = 0;
};

// The region of a clan request: the argument trimmed and lower-cased; else the first human
// roster account's region by id range, allies first; else the sign-in's; else "eu".
std::string clan_request_region(std::string_view region, const std::vector<PlayerRow>& allies,
                                const std::vector<PlayerRow>& enemies,
                                std::string_view signed_in_region);

// The command's clan tag: the trimmed argument; else resolve_own_clan_tag with the setting
// before the sign-in's tag; else the first non-blank of that result, the sign-in's tag and the
// setting (untrimmed); else "".
std::string command_clan_tag(std::string_view clan_tag, const std::vector<PlayerRow>& allies,
                             const std::vector<PlayerRow>& enemies,
                             const std::optional<std::string>& self_name,
                             std::string_view setting_tag, const ClanSignIn& sign_in);

// "clan_dashboard:<tag>:<region>" and "<TAG upper-cased>:<region>".
std::string clan_dashboard_key(std::string_view tag, std::string_view region);
std::string clan_stats_key(std::string_view tag, std::string_view region);

// The demo answer: the sample dashboard of the tag (or kDemoClanTag) with its Alpha and Bravo
// rows and no web source asked, so the window never waits.
nlohmann::json demo_clan_dashboard(std::string_view tag, std::string_view region);

// Whether "playerOverview" (else "player_overview") is an object with an integer "account_id"
// above 0.
bool has_player_overview(const nlohmann::json& dashboard);
// The dashboard with the signed-in player's overview (no statistics) when it has none.
nlohmann::json add_session_player_overview(const nlohmann::json& dashboard,
                                           const ClanSignIn& sign_in, std::string_view region);

// The answer cached when a dashboard job fails: the sample dashboard of the key's tag with the
// failure text as "error" and the sign-in's overview; none for a key without a tag.
std::optional<nlohmann::json> clan_dashboard_job_failure(std::string_view key,
                                                         std::string_view failure,
                                                         const ClanSignIn& sign_in);
// The command's own failure answer: the sample dashboard of the argument's (else the
// setting's) tag, or the no-clan dashboard.
nlohmann::json clan_dashboard_command_failure(std::string_view clan_tag,
                                              std::string_view setting_tag,
                                              std::string_view region);

// The publisher's facts for the clan-statistics cache: fetch_wg_clans_list with the resolved
// application id and 8 s; {} when there is nothing (then nothing is cached).
nlohmann::json fetch_clan_stats_value(std::string_view tag, std::string_view region);

// What the builder reads besides its arguments.
struct ClanDashboardInputs {
    std::vector<PlayerRow> allies;
    std::vector<PlayerRow> enemies;
    std::optional<std::string> self_name;
    bool battle_active = false;
    std::string setting_tag;  // the "clan_tag" setting
    ClanSignIn sign_in;
    // The statistics provider's figures of one account (id, nickname), or none.
    std::function<std::optional<PlayerStats>(std::int64_t, const std::string&)> player_stats;
    // The statistics provider's dashboard of a clan (tag, region), or none; none and a record
    // that carries an error both give the sample.
    std::function<std::optional<ClanStats>(const std::string&, const std::string&)>
        provider_dashboard;
    // The statistics provider's clan of an account (id, region), asked before `service_clan`.
    std::function<std::string(std::int64_t, const std::string&)> provider_clan;
    // The cached clan statistics of a tag and region, or none (the command layer then queues
    // their job): request_clan_stats.
    std::function<std::optional<nlohmann::json>(const std::string&, const std::string&)> clan_stats;
    // The statistics service's clan of an account (fetch_player_clan, empty base, 8 s).
    std::function<std::string(std::int64_t, const std::string&)> service_clan;
};

// The signed-in player's statistics from the provider; none when nobody is signed in, during a
// battle, or without a provider or its figures.
std::optional<PlayerStats> signed_in_player_stats(const ClanDashboardInputs& inputs);

// The dashboard of `clan_tag`, the tag the command resolved and keyed its cache by; a blank one
// means nothing local names the clan, and the own-clan look-up (provider, then the statistics
// service) asks for the signed-in account's. Then the no-clan or signed-in-without-clan
// dashboard, or the provider's dashboard (the sample when it has none or it failed) with the
// clan statistics merged and the signed-in player's overview. May block on the network.
nlohmann::json build_clan_dashboard(std::string_view clan_tag, std::string_view region,
                                    const ClanDashboardInputs& inputs);

}  // namespace tidebell
