// The stored publisher sign-in as the rest of the program reads it: the session from the
// settings, its JSON form and the sign-in status object.
//
// This is the plain form: every read goes to the settings, there is no sign-in in progress to
// report ("login_phase" is always "idle") and nothing is cached, so clearing the cache has
// nothing to do.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "settings/settings.hpp"

namespace tidebell {

// The current sign-in, or none: none when the token is empty, the account id is below 1 or the
// expiry (above 0) has passed. `force_reload` bypasses the cache.
std::optional<WgSession> current_wg_session(bool force_reload);

// "signed_in" true with the session's account id, region, nickname, clan tag, display text and
// expiry.
nlohmann::json wg_session_json(const WgSession& session);

// "[TAG] name (REGION)", or "name (REGION) — no clan"; the name is "#" + account id when the
// nickname is blank and the region "EU" when blank.
std::string wg_session_display(const WgSession& session);

// The sign-in status: the session's JSON form or {"signed_in": false}, with "login_phase" and
// "application_id_configured".
nlohmann::json wg_auth_status_json(bool force_reload);

// Forgets any cached copy of the session so the next reader goes to the settings.
void clear_cached_wg_session();

}  // namespace tidebell
