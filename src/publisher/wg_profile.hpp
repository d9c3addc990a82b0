// The signed-in player's own publisher data: nickname and clan tag (from the publisher's account
// API, the statistics service and the publisher's two clan-membership endpoints), the refresh of
// the stored sign-in from them, and the player's own random-battle statistics.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "settings/settings.hpp"

namespace tidebell {

// What the clan tag look-up learned; empty texts for what it could not learn.
struct WgClanLookup {
    std::string nickname;
    std::string clan_tag;
    std::string region;  // normalised: "eu", "na" or "asia"
};

// Nickname from "/wows/account/info/", then the clan tag from the statistics service, else from
// "/wows/clans/accountinfo/" and then "/wgn/clans/accountinfo/" (with "/wows/clans/info/" for a
// clan id without tag). Never fails; every source's outcome goes to the sign-in event log.
WgClanLookup fetch_wg_clan_tag(const std::string& application_id, const std::string& access_token,
                               std::int64_t account_id, const std::string& region);

// Brings the stored sign-in's nickname, clan tag and region up to date: after the look-up the
// three are written only when the same account and token are still stored. Answers the changed
// session, the sign-in stored meanwhile untouched, or "Not signed in".
std::variant<WgSession, std::string> refresh_wg_profile();

// Refreshes the stored sign-in when it has no clan tag; otherwise does nothing.
void ensure_wg_clan_tag();

// The player's own random-battle statistics from the publisher's account API: battles, wins,
// damage, rates and main-battery hits. Blank inputs are filled from the stored sign-in. Always an
// object; empty on every failure.
nlohmann::json fetch_wg_own_pvp_stats(std::int64_t account_id, const std::string& region,
                                      const std::string& access_token,
                                      const std::string& application_id);

}  // namespace tidebell
