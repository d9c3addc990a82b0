/*
 * Keeps the state the sign-in code shares between threads: the session read from the settings, the
 * status object built from it, the progress of a run, the clocks and the list of secrets hidden
 * from the log. Each of these is a function-local static behind its own mutex. A reader goes from
 * the status cache to the session cache and from there to the settings, so after a save both
 * caches have to be emptied with clear_cached_wg_session for the new session to show at once.
 * Details on their way to the event log pass through mask_auth_secrets first.
 */
#include "publisher/wg_auth.hpp"

#include <deque>
#include <fstream>
#include <mutex>

#include "core/crash_log.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "settings/config.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// --- Clocks ---------------------------------------------------------------------------------

std::mutex& clocks_lock() {
    // A function-local static is built on first use, so the lock is ready whichever source file
    // asks for it first.
    static std::mutex lock;
    return lock;
}

WgAuthClocks& installed_clocks() {
    static WgAuthClocks clocks;
    return clocks;
}

// --- Caches and progress --------------------------------------------------------------------

template <typename Value>
struct CacheSlot {
    // Guards both members below. They are filled together and cleared together, and readers test
    // both before they use the value.
    std::mutex lock;
    std::optional<std::chrono::steady_clock::time_point> filled;
    std::optional<Value> value;

    void clear() {
        std::lock_guard guard(lock);
        filled.reset();
        value.reset();
    }
};

CacheSlot<WgSession>& session_cache() {
    static CacheSlot<WgSession> slot;
    return slot;
}

CacheSlot<json>& status_cache() {
    static CacheSlot<json> slot;
    return slot;
}

struct ProgressSlot {
    std::mutex lock;
    LoginProgress progress;
};

ProgressSlot& progress_slot() {
    static ProgressSlot slot;
    return slot;
}

// Called after the progress lock is released, so writing the log file does not hold up readers of
// the progress.
void log_progress(const std::string& phase, const std::string& error) {
    auth_log("login_progress",
             {{"phase", phase}, {"error", error.empty() ? json(nullptr) : json(error)}});
}

// --- Secrets --------------------------------------------------------------------------------

struct SecretList {
    std::mutex lock;
    std::deque<std::string> values;
};

SecretList& registered_secrets() {
    static SecretList list;
    return list;
}

constexpr std::size_t kMaxRegisteredSecrets = 16;
constexpr std::string_view kRedactedText = "[redacted]";

// Masks the value after every "<name>=" up to the next "&", "#", blank, quote or line end.
void mask_parameter(std::string& text, std::string_view name) {
    std::size_t from = 0;
    while ((from = text.find(name, from)) != std::string::npos) {
        const std::size_t start = from + name.size();
        std::size_t end = text.find_first_of("&# \t\r\n\"'<>", start);
        if (end == std::string::npos) end = text.size();
        // "x?state=abc&y=1" becomes "x?state=[redacted]&y=1". An empty value is left as it is, and
        // the search then goes on right behind the "=".
        if (end > start) text.replace(start, end - start, kRedactedText);
        from = start + (end > start ? kRedactedText.size() : 0);
    }
}

void mask_value(std::string& text, std::string_view secret) {
    // A very short value would turn up inside ordinary words and numbers and blot out unrelated
    // text.
    if (secret.size() < 4) return;
    std::size_t from = 0;
    while ((from = text.find(secret, from)) != std::string::npos) {
        text.replace(from, secret.size(), kRedactedText);
        // Goes on behind the mask: a secret such as "redacted" would otherwise be found again in
        // its own replacement and the loop would not end.
        from += kRedactedText.size();
    }
}

// Masks string values at any depth: arrays and objects are copied and walked item by item, while
// numbers, booleans and null come back unchanged.
json masked_details(const json& value) {
    if (value.is_string()) return mask_auth_secrets(value.get_ref<const std::string&>());
    if (value.is_array() || value.is_object()) {
        json copy = value;
        for (auto& item : copy)
            item = masked_details(item);
        return copy;
    }
    return value;
}

}  // namespace

// --- Clocks -------------------------------------------------------------------------------------

std::chrono::steady_clock::time_point wg_monotonic_now() {
    std::function<std::chrono::steady_clock::time_point()> clock;
    {
        // The function is copied under the lock and called after its release, so an installed
        // clock may take its time or use the clock functions itself without blocking on this
        // mutex.
        std::lock_guard guard(clocks_lock());
        clock = installed_clocks().monotonic;
    }
    return clock ? clock() : std::chrono::steady_clock::now();
}

std::int64_t wg_unix_now() {
    std::function<std::int64_t()> clock;
    {
        std::lock_guard guard(clocks_lock());
        clock = installed_clocks().unix_seconds;
    }
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ScopedWgAuthClocks::ScopedWgAuthClocks(WgAuthClocks clocks) {
    std::lock_guard guard(clocks_lock());
    previous_ = installed_clocks();
    // A missing function leaves the one installed at the moment, so an inner scope can replace one
    // clock and keep the other of an outer scope. Nested scopes have to end in reverse order,
    // because each puts back what it found.
    if (clocks.monotonic) installed_clocks().monotonic = std::move(clocks.monotonic);
    if (clocks.unix_seconds) installed_clocks().unix_seconds = std::move(clocks.unix_seconds);
}

ScopedWgAuthClocks::~ScopedWgAuthClocks() {
    std::lock_guard guard(clocks_lock());
    installed_clocks() = std::move(previous_);
}

// --- Sessions and status ------------------------------------------------------------------------

bool wg_cache_fresh(std::chrono::steady_clock::time_point filled,
                    std::chrono::steady_clock::time_point now) {
    // The clamp keeps a clock that was set back, as on leaving a ScopedWgAuthClocks, from giving a
    // negative age.
    const auto elapsed = now > filled ? now - filled : std::chrono::steady_clock::duration::zero();
    return elapsed < kWgCacheLifetime;
}

std::optional<WgSession> current_wg_session(bool force_reload) {
    auto& cache = session_cache();
    if (!force_reload) {
        std::lock_guard guard(cache.lock);
        if (cache.value && cache.filled && wg_cache_fresh(*cache.filled, wg_monotonic_now())) {
            return cache.value;
        }
    }
    // The cache lock is not held while the settings are read. Two callers may therefore both read
    // them, and the later one's session stays in the cache.
    const json settings = load_config();
    const auto member = [&](const char* key) {
        return json_field_or_null(settings.is_object() ? settings : json::object(), key);
    };
    WgSession session;
    session.access_token = json_value_text(member("wg_access_token"));
    session.account_id = json_i64_or_zero(member("wg_account_id"));
    session.region = normalize_region(json_value_text(member("wg_region")));
    // An OpenID sign-in stores no token: it still names the account (identity-only).
    if (session.account_id < 1) {
        // Emptied so that a session the settings no longer hold is not answered from the cache.
        // The absence itself is not stored here: the next call reads the settings again.
        cache.clear();
        return std::nullopt;
    }
    session.nickname = json_value_text(member("wg_nickname"));
    session.clan_tag = json_value_text(member("wg_clan_tag"));
    session.token_expires_at = json_i64_or_zero(member("wg_token_expires_at"));
    // An expiry of 0 or less means none is known and the session stays. With an expiry of 1000 the
    // session still counts at 999 and is gone at 1000.
    if (session.token_expires_at > 0 && wg_unix_now() >= session.token_expires_at) {
        cache.clear();
        return std::nullopt;
    }
    {
        std::lock_guard guard(cache.lock);
        cache.filled = wg_monotonic_now();
        cache.value = session;
    }
    return session;
}

std::optional<std::string> current_wg_access_token() {
    const auto session = current_wg_session(false);
    if (!session) return std::nullopt;
    // An identity-only session has an empty token and ends in the same answer as no session, so
    // callers need one test.
    std::string token(trim_unicode(session->access_token));
    if (token.empty()) return std::nullopt;
    return token;
}

std::string wg_session_display(const WgSession& session) {
    std::string name(trim_unicode(session.nickname));
    // Account 42 without a nickname, in region "na" and without a clan, reads "#42 (NA)" followed
    // by the no-clan text.
    if (name.empty()) name = "#" + std::to_string(session.account_id);
    std::string region = ascii_upper(trim_unicode(session.region));
    if (region.empty()) region = "EU";
    const std::string tag(trim_unicode(session.clan_tag));
    if (!tag.empty()) return "[" + tag + "] " + name + " (" + region + ")";
    return name + " (" + region + ") \u2014 no clan";
}

json wg_session_json(const WgSession& session) {
    return {{"signed_in", true},
            {"account_id", session.account_id},
            {"region", session.region},
            {"nickname", session.nickname},
            {"clan_tag", session.clan_tag},
            {"display", wg_session_display(session)},
            {"expires_at", session.token_expires_at}};
}

json wg_auth_status_json(bool force_reload) {
    std::optional<json> part;
    auto& cache = status_cache();
    if (!force_reload) {
        std::lock_guard guard(cache.lock);
        if (cache.value && cache.filled && wg_cache_fresh(*cache.filled, wg_monotonic_now())) {
            part = cache.value;
        }
    }
    if (!part) {
        // Without force this may itself be a cached session. A session read at second 0 and turned
        // into a status at second 29 is shown until second 59, so a change in the settings can
        // take nearly twice the cache lifetime to appear unless the caches are cleared.
        const auto session = current_wg_session(force_reload);
        part = session ? wg_session_json(*session) : json{{"signed_in", false}};
        std::lock_guard guard(cache.lock);
        cache.filled = wg_monotonic_now();
        cache.value = part;
    }
    json status = std::move(*part);
    // Added after the cached part was copied and not stored with it: progress and application id
    // can change within the 30 s, and a window that polls a running sign-in needs the current
    // phase.
    const LoginProgress progress = login_progress_snapshot();
    status["login_phase"] = progress.phase.empty() ? "idle" : progress.phase;
    if (!progress.error.empty()) status["login_error"] = progress.error;
    status["application_id_configured"] = !resolve_wg_application_id().empty();
    return status;
}

void clear_cached_wg_session() {
    // The session goes first. In the other order a reader coming in between could rebuild the
    // status from the old session and keep it for another 30 s.
    session_cache().clear();
    status_cache().clear();
}

// --- Progress -----------------------------------------------------------------------------------

LoginProgress login_progress_snapshot() {
    auto& slot = progress_slot();
    std::lock_guard guard(slot.lock);
    return slot.progress;
}

void set_login_progress(const std::string& phase, const std::string& error) {
    {
        auto& slot = progress_slot();
        std::lock_guard guard(slot.lock);
        slot.progress = LoginProgress{phase, error};
    }
    log_progress(phase, error);
}

bool claim_login_progress() {
    {
        auto& slot = progress_slot();
        std::lock_guard guard(slot.lock);
        // Test and claim share one hold of the lock, so of two callers at the same time one gets
        // false. "done" and "error" do not block a new claim, which is why a run has to leave
        // "running" when it ends.
        if (slot.progress.phase == "running") return false;
        slot.progress = LoginProgress{"running", ""};
    }
    log_progress("running", "");
    return true;
}

// --- The event log ------------------------------------------------------------------------------

void register_auth_secret(std::string_view secret) {
    const std::string value(trim_unicode(secret));
    if (value.empty()) return;
    auto& list = registered_secrets();
    std::lock_guard guard(list.lock);
    list.values.push_back(value);
    // The oldest value gives way, so a long-lived process does not search each log text for an
    // ever longer list.
    while (list.values.size() > kMaxRegisteredSecrets)
        list.values.pop_front();
}

std::string mask_auth_secrets(std::string_view text) {
    std::string masked(text);
    mask_parameter(masked, "access_token=");
    mask_parameter(masked, "state=");
    {
        // This lock is released before the settings snapshot is taken, so the two are not held
        // together.
        auto& list = registered_secrets();
        std::lock_guard guard(list.lock);
        for (const std::string& secret : list.values)
            mask_value(masked, secret);
    }
    for (const std::string& secret : settings_snapshot()->secrets)
        mask_value(masked, secret);
    return masked;
}

void auth_log(std::string_view event, const AuthLogDetails& details) {
    try {
        std::string line = local_time_text() + " " + std::string(event);
        if (!details.empty()) {
            json object = json::object();  // ordered by key: members come out ascending
            // A key given twice keeps its later value.
            for (const auto& [key, value] : details)
                object[key] = masked_details(value);
            line += " " + compact_json(object);
        }
        line += "\n";
        // Opened for each event in append mode, so earlier lines stay; binary mode keeps the line
        // end a single "\n".
        std::ofstream file(config_dir() / "wg_auth.log", std::ios::binary | std::ios::app);
        file << line;
    } catch (...) {
        // The event log is best effort: a failure never reaches the sign-in.
    }
}

}  // namespace tidebell
