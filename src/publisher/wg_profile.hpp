// The signed-in player's own publisher data.
//
// Plain form: nothing is fetched; the refresh answers the stored sign-in as it is and there are
// no own statistics.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "settings/settings.hpp"

namespace tidebell {

// Fetches the signed-in player's nickname and clan tag and stores them with the sign-in;
// answers the stored sign-in, or why there is none.
std::variant<WgSession, std::string> refresh_wg_profile();

// The signed-in player's own random-battle statistics from the publisher's API: an object, or
// null when there are none (nothing is fetched yet).
nlohmann::json fetch_wg_own_pvp_stats(std::int64_t account_id, const std::string& region,
                                      const std::string& access_token,
                                      const std::string& application_id);

}  // namespace tidebell
