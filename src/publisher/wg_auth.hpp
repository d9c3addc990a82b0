// The state every piece of the publisher sign-in shares: the stored session read from the
// settings and cached for 30 s, the status object the window and the commands show, the progress
// of a running sign-in, and the sign-in event log "wg_auth.log".
//
// Sections: clocks · sessions and status · progress · the event log.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/region.hpp"
#include "settings/settings.hpp"

namespace tidebell {

// --- Clocks -------------------------------------------------------------------------------------

// The two clocks of the sign-in code: the monotonic one for the caches and waits, the wall clock
// in whole Unix seconds for expiries.
struct WgAuthClocks {
    std::function<std::chrono::steady_clock::time_point()> monotonic;
    std::function<std::int64_t()> unix_seconds;
};

// The clocks in use: the system's, unless a test installed its own.
std::chrono::steady_clock::time_point wg_monotonic_now();
std::int64_t wg_unix_now();

// Installs clocks for its lifetime (a missing function keeps the system's); the previous ones
// come back when it ends.
class ScopedWgAuthClocks {
  public:
    explicit ScopedWgAuthClocks(WgAuthClocks clocks);
    ~ScopedWgAuthClocks();
    ScopedWgAuthClocks(const ScopedWgAuthClocks&) = delete;
    ScopedWgAuthClocks& operator=(const ScopedWgAuthClocks&) = delete;

  private:
    WgAuthClocks previous_;
};

// --- Sessions and status ------------------------------------------------------------------------

inline constexpr std::chrono::seconds kWgCacheLifetime{30};

// Whether a cache filled at `filled` is still fresh at `now`: less than 30 s have passed; a fill
// time later than now counts as no time passed.
bool wg_cache_fresh(std::chrono::steady_clock::time_point filled,
                    std::chrono::steady_clock::time_point now);

// The current sign-in, or none: none when the account id is below 1 or the expiry (above 0) has
// been reached. A sign-in without a token (an OpenID sign-in) counts: it names the account, its
// nickname, region and clan, and whatever needs the token skips its request. Without `force_reload`
// a session read less than 30 s ago is answered from the cache, without the expiry test.
std::optional<WgSession> current_wg_session(bool force_reload);

// The trimmed access token of the current (cached) sign-in; none when there is no sign-in or its
// token is blank (an identity-only sign-in).
std::optional<std::string> current_wg_access_token();

// "signed_in" true with the session's account id, region, nickname, clan tag, display text and
// expiry.
nlohmann::json wg_session_json(const WgSession& session);

// "[TAG] name (REGION)", or "name (REGION) — no clan"; the name is "#" + account id when the
// nickname is blank and the region "EU" when blank.
std::string wg_session_display(const WgSession& session);

// The sign-in status: the session's JSON form or {"signed_in": false} (cached for 30 s unless
// forced), with "login_phase", "login_error" (only when there is one) and
// "application_id_configured" added on every call.
nlohmann::json wg_auth_status_json(bool force_reload);

// Empties the session cache, then the status cache, so the next reader goes to the settings.
void clear_cached_wg_session();

// --- Progress -----------------------------------------------------------------------------------

// The progress of a sign-in: "idle", "running", "done" or "error", with the failure text.
struct LoginProgress {
    std::string phase = "idle";
    std::string error;
};

// Copies of both texts, taken under the progress lock.
LoginProgress login_progress_snapshot();

// Replaces both texts, then writes "login_progress" with the phase and the error (null when
// empty).
void set_login_progress(const std::string& phase, const std::string& error);

// Claims the progress for a new sign-in in one hold of the lock: false when a sign-in is
// "running"; otherwise sets ("running", "") and writes "login_progress", and answers true.
bool claim_login_progress();

// --- The event log ------------------------------------------------------------------------------

using AuthLogDetails = std::vector<std::pair<std::string, nlohmann::json>>;

// Appends "<local time> <event>[ <details as compact JSON, keys ascending>]" to "wg_auth.log" in
// the settings folder. Every failure is ignored. Texts in the details are masked: the values of
// "access_token=" and "state=" parameters, every secret of the settings and every secret the
// running sign-in registered.
void auth_log(std::string_view event, const AuthLogDetails& details);

// The text with the secrets auth_log hides replaced by "[redacted]".
std::string mask_auth_secrets(std::string_view text);

// Registers a value the event log must never show (a callback's token, a run's state); blank
// values are ignored. The list lives for the process, capped at the newest 16.
void register_auth_secret(std::string_view secret);

}  // namespace tidebell
