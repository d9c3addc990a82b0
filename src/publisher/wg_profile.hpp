// The signed-in player's own publisher data.
//
// Plain form: nothing is fetched; the refresh answers the stored sign-in as it is.
#pragma once

#include <string>
#include <variant>

#include "settings/settings.hpp"

namespace tidebell {

// Fetches the signed-in player's nickname and clan tag and stores them with the sign-in;
// answers the stored sign-in, or why there is none.
std::variant<WgSession, std::string> refresh_wg_profile();

}  // namespace tidebell
