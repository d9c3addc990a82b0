// The publisher sign-in as the rest of the program sees it: the status object the battle status
// carries as "wg_auth" and the sign-in commands answer.
#pragma once

#include <nlohmann/json.hpp>

namespace tidebell {

// The sign-in status. No sign-in is kept yet: always {"signed_in": false}. `force_reload` asks
// for the stored sign-in to be read again instead of a cached copy.
nlohmann::json wg_auth_status_json(bool force_reload);

}  // namespace tidebell
