/*
 * Reads and changes single values of the settings object and keeps an in-memory snapshot of the
 * sharing consent and the secret texts. Getters load the file afresh on each call and supply a
 * default for what is absent or blank. Changes run as one read, edit, save and publish under
 * SettingsUpdateLock, so the snapshot follows the file in the order of the saves. The resolvers
 * prefer an environment variable to the stored value and that to the built-in one. Neither lock is
 * re-entrant, so code running inside a change must not call a getter or setter that loads the
 * file.
 */
#include "settings/settings.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "core/crash_log.hpp"
#include "core/decimal.hpp"
#include "core/env.hpp"
#include "core/files.hpp"
#include "core/json_members.hpp"
#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "settings/config.hpp"
#include "settings/settings_defaults.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// One read-modify-save under the settings lock. `change` edits the settings and answers
// whether they must be saved. True when the change was saved (or needed no save).
template <typename Change>
bool update_settings(Change&& change) {
    // Held until after the snapshot is published: released earlier, two changes could publish in
    // the opposite order to their saves.
    SettingsUpdateLock lock;
    if (!lock.held()) {
        log_error("config.save_config", "settings not saved: " + lock.error());
        return false;
    }
    // A missing or broken file arrives here as an empty object, so the change starts from nothing;
    // save_config then copies a broken original aside before replacing it.
    json settings = read_config_file();
    if (!change(settings)) return true;
    if (!save_config(settings)) return false;
    // save_config seals a copy, so these settings still hold the secrets in clear, which is the
    // form the snapshot has to list.
    publish_settings_snapshot(settings);
    return true;
}

// The value is moved into the object, which is sound because update_settings runs the change at
// most once. A failed save is logged there and not reported to the caller.
void set_member(std::string_view key, json value) {
    update_settings([&](json& settings) {
        settings[std::string(key)] = std::move(value);
        return true;
    });
}

// Blank text is stored as an empty string, not erased; config_get_str reads that as absent, so the
// getters return their defaults.
void set_trimmed_text(std::string_view key, std::string_view text) {
    set_member(key, std::string(trim_unicode(text)));
}

// A seconds setting: a JSON number, or a text holding one; `fallback` for anything else.
// "nan", "inf" or a number too large for a double are no length of time: they would reach
// the time-out and cache-lifetime conversions as values no clock can hold.
double seconds_member(const json& settings, std::string_view key, double fallback) {
    // On a value that is not an object, find gives end(), so the fallback covers that case too.
    auto it = settings.find(std::string(key));
    if (it == settings.end()) return fallback;
    std::optional<double> seconds;
    if (it->is_number()) seconds = it->get<double>();
    if (it->is_string())
        seconds = parse_decimal_f64(trim_unicode(it->get_ref<const std::string&>()));
    return seconds && std::isfinite(*seconds) ? *seconds : fallback;
}

}  // namespace

// --- Environment ------------------------------------------------------------------------------

std::optional<std::string> env_override(const char* name) {
    // A variable set to blanks counts as unset, so the resolvers go on to the stored value instead
    // of using an empty one.
    std::optional<std::string> value = env_text(name);
    if (!value) return std::nullopt;
    std::string_view trimmed = trim_unicode(*value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// --- Getters ----------------------------------------------------------------------------------

std::string get_battle_view() {
    return config_get_str(load_config(), "battle_view").value_or("fleet");
}

std::string get_battle_rating_metric() {
    return config_get_str(load_config(), "battle_rating_metric").value_or("pr");
}

// Elements that are not strings are skipped, and order and duplicates are kept: ["a", 3, "b"]
// gives "a" and "b". A list with no string left, such as [] or [3], gives none, just like a
// missing one.
std::optional<std::vector<std::string>> battle_columns_from(const json& settings) {
    auto it = settings.find("battle_columns");
    if (it == settings.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> columns;
    for (const json& element : *it) {
        if (element.is_string()) columns.push_back(element.get<std::string>());
    }
    if (columns.empty()) return std::nullopt;
    return columns;
}

std::optional<std::vector<std::string>> get_battle_columns() {
    return battle_columns_from(load_config());
}

bool is_first_run_done() {
    return bool_member(load_config(), "first_run_done");
}

bool minimize_to_tray_enabled() {
    return bool_member(load_config(), "minimize_to_tray");
}

std::optional<fs::path> configured_replays_path() {
    std::optional<std::string> stored = config_get_str(load_config(), "replays_path");
    if (!stored) return std::nullopt;
    fs::path folder = *stored;
    std::error_code ec;
    // With the error code this answers false instead of throwing, so a folder that is gone or
    // unreachable reads as not configured while the stored text stays in the file.
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    fs::path resolved = fs::canonical(folder, ec);
    return ec ? folder : resolved;
}

// Works on the given object alone: the environment and the built-in key are added by
// resolve_stats_api_key, and an absent key is an empty string here. The base address is always the
// built-in constant.
StatsSettings stats_settings_from(const json& settings) {
    StatsSettings stats;
    stats.base_url = std::string(kStatsServiceBaseUrl);
    stats.api_key = config_get_str(settings, "stats_api_key").value_or("");
    stats.timeout_secs = seconds_member(settings, "stats_timeout", 8);
    stats.cache_ttl_secs = seconds_member(settings, "stats_cache_ttl", 600);
    return stats;
}

StatsSettings stats_service_settings() {
    return stats_settings_from(load_config());
}

// Tells a used installation from a fresh one by its keys alone, whatever their values.
// {"wg_application_id": "x"} gives false; adding "battle_view" gives true. A key that start-up
// code writes by itself, as ensure_wg_application_id does, has to be in this list, or a fresh
// installation would count as used and share_consent_from would answer yes.
bool has_user_settings(const json& settings) {
    if (!settings.is_object()) return false;
    for (const auto& [key, value] : settings.items()) {
        if (key != "replays_path" && key != "stats_api_key" && key != "wg_application_id" &&
            key != "share_battle_data" && key != "share_prompt_done") {
            return true;
        }
    }
    return false;
}

bool share_consent_from(const json& settings) {
    if (!settings.is_object()) return false;
    auto it = settings.find("share_battle_data");
    // Without a stored answer, consent follows from other settings being present; once the key
    // exists, only a boolean true counts, so "yes" or 1 is off.
    if (it == settings.end()) return has_user_settings(settings);
    return it->is_boolean() && it->get<bool>();
}

bool share_battle_data_from(const json& settings, const std::optional<std::string>& upload_builds) {
    bool share = share_consent_from(settings);
    // The variable wins over the stored answer in both directions, but only with a known word: "
    // ON " gives true, while "yes" or a blank leaves the stored answer in force.
    if (upload_builds) {
        std::string word = ascii_lower(trim_unicode(*upload_builds));
        if (word == "1" || word == "on" || word == "true") return true;
        if (word == "0" || word == "off" || word == "false") return false;
    }
    return share;
}

bool share_battle_data_enabled() {
    return share_battle_data_from(load_config(), env_text("TIDEBELL_UPLOAD_BUILDS"));
}

// --- Setters ----------------------------------------------------------------------------------

void set_battle_view(std::string_view view) {
    set_trimmed_text("battle_view", view);
}

void set_battle_rating_metric(std::string_view metric) {
    set_trimmed_text("battle_rating_metric", metric);
}

void set_cb_view(std::string_view view) {
    set_trimmed_text("cb_view", view);
}

void set_cb_region(std::string_view region) {
    set_trimmed_text("cb_region", region);
}

void set_battle_columns(const std::vector<std::string>& columns) {
    set_member("battle_columns", json(columns));
}

void set_streamer_mode(bool on) {
    set_member("streamer_mode", on);
}

void set_first_run_done(bool done) {
    set_member("first_run_done", done);
}

void set_minimize_to_tray(bool on) {
    set_member("minimize_to_tray", on);
}

void set_share_prompt_done(bool done) {
    set_member("share_prompt_done", done);
}

void set_start_with_windows(bool on) {
    set_member("start_with_windows", on);
}

void set_replays_path_manual(bool manual) {
    set_member("replays_path_manual", manual);
}

void set_demo_banner_dismissed(bool dismissed) {
    set_member("demo_banner_dismissed", dismissed);
}

// Both members go into one save, so the prompt is never recorded as done without its answer. False
// means that the save failed and the prompt is still open in the file.
bool answer_share_prompt(bool share) {
    return update_settings([&](json& settings) {
        settings["share_battle_data"] = share;
        settings["share_prompt_done"] = true;
        return true;
    });
}

void set_stats_api_key(std::string_view key) {
    std::string trimmed(trim_unicode(key));
    // The key enters the object in clear and is sealed by save_config on the way to disk. Clearing
    // erases the member, so no empty entry stays behind.
    update_settings([&](json& settings) {
        if (trimmed.empty()) {
            settings.erase("stats_api_key");
        } else {
            settings["stats_api_key"] = trimmed;
        }
        return true;
    });
}

void set_last_seen_version(std::string_view version) {
    std::string_view trimmed = trim_unicode(version);
    // A blank version is ignored and the one stored before stays.
    if (!trimmed.empty()) set_member("last_seen_version", std::string(trimmed));
}

void set_last_seen_game_version(std::string_view version) {
    std::string_view trimmed = trim_unicode(version);
    if (!trimmed.empty()) set_member("last_seen_game_version", std::string(trimmed));
}

void set_replays_path(const fs::path& folder) {
    // The lossy conversion keeps invalid UTF-8 out of the file; with such text in it,
    // keep_unusable_original would refuse every later save.
    std::string text = utf8_lossy(canonical_path(folder).string());
    set_member("replays_path", std::move(text));
}

void clear_replays_path() {
    // The count of erased members decides the save, so clearing an absent path leaves the file
    // untouched.
    update_settings([](json& settings) { return settings.erase("replays_path") > 0; });
}

// --- Resolvers --------------------------------------------------------------------------------

std::string canonical_region(std::string_view text) {
    // Anything not recognised below, an empty text included, becomes "eu", so callers always get
    // one of three names: " SEA " gives "asia", "com" gives "na".
    std::string word = ascii_lower(trim_unicode(text));
    if (word == "asia" || word == "sg" || word == "sea") return "asia";
    if (word == "na" || word == "us" || word == "com") return "na";
    return "eu";
}

std::string wg_proxy_url() {
    if (auto from_env = env_override("TIDEBELL_WG_PROXY_URL")) return *from_env;
    if (auto stored = config_get_str(load_config(), "wg_proxy_url")) return *stored;
    return std::string(kDefaultWgProxyUrl);
}

std::string wg_api_base_url(std::string_view region) {
    // Trailing slashes are dropped first so that exactly one separates the parts: "host/" with
    // "US" gives "host/na".
    return std::string(without_trailing_slashes(wg_proxy_url())) + "/" + canonical_region(region);
}

std::string resolve_wg_application_id() {
    if (auto from_env = env_override("WG_APPLICATION_ID")) return *from_env;
    if (auto stored = config_get_str(load_config(), "wg_application_id")) return *stored;
    return std::string(kDefaultWgApplicationId);
}

std::string resolve_stats_api_key() {
    if (auto from_env = env_override("BRINEDEX_API_KEY")) return *from_env;
    std::string stored = stats_service_settings().api_key;
    if (!stored.empty()) return stored;
    return std::string(kDefaultStatsApiKey);
}

// --- Sign-in ----------------------------------------------------------------------------------

json wg_session_settings(const WgSession& session) {
    json keys = json::object();
    keys["wg_access_token"] = session.access_token;
    keys["wg_account_id"] = session.account_id;
    keys["wg_region"] = session.region;
    keys["wg_nickname"] = session.nickname;
    keys["wg_clan_tag"] = session.clan_tag;
    keys["wg_token_expires_at"] = session.token_expires_at;
    return keys;
}

json store_wg_session(const WgSession& session) {
    WgSession copy = session;
    return wg_session_settings(copy);
}

void save_wg_session(const WgSession& session) {
    update_settings([&](json& settings) {
        merge_settings(settings, store_wg_session(session));
        return true;
    });
}

void clear_wg_session() {
    update_settings([](json& settings) {
        bool removed = false;
        for (std::string_view key : kWgSessionKeys) {
            // The erase stands left of the || on purpose: the other way round, the first removed
            // key would short-circuit the rest and leave them in the file.
            removed = settings.erase(std::string(key)) > 0 || removed;
        }
        return removed;
    });
}

bool save_wg_profile_if_current(const WgSession& session) {
    // update_settings also answers true when no save was needed, so this flag tells a profile that
    // was written from a session that no longer matched.
    bool written = false;
    const bool saved = update_settings([&](json& settings) {
        if (!settings.is_object()) return false;
        const json stored_id = json_field_or_null(settings, "wg_account_id");
        const json stored_token = json_field_or_null(settings, "wg_access_token");
        // Compared under the lock against the file as it is now, so a profile belonging to a
        // session since replaced or cleared cannot overwrite the newer state. Token, account id
        // and expiry are left as stored.
        if (json_i64_or_zero(stored_id) != session.account_id ||
            json_value_text(stored_token) != session.access_token) {
            return false;
        }
        settings["wg_nickname"] = session.nickname;
        settings["wg_clan_tag"] = session.clan_tag;
        settings["wg_region"] = session.region;
        written = true;
        return true;
    });
    return written && saved;
}

// --- Start-up settlers ------------------------------------------------------------------------

void ensure_share_default(bool config_was_missing) {
    // Takes the lock itself because it needs the state of the file, which update_settings does not
    // pass on; calling update_settings from here would deadlock.
    SettingsUpdateLock lock;
    if (!lock.held()) {
        log_error("config.ensure_share_default", "settings not saved: " + lock.error());
        return;
    }
    ConfigRead read = read_config_file_checked();
    // Any value already there is the user's (or their editor's): a boolean is the answer, and
    // anything else reads as off and stays as written until they answer.
    if (read.settings.contains("share_battle_data")) return;
    bool share = false;
    if (read.state == ConfigFileState::Unreadable || read.state == ConfigFileState::Broken) {
        // A damaged file says nothing about what the user chose: no consent until they answer.
        log_error("config.ensure_share_default",
                  fmt::format("config.json could not be read as settings ({}); data sharing "
                              "stays off until the user answers",
                              read.problem));
    } else {
        // The caller says whether the file was missing, since other start-up steps may have
        // created it by now. A file that was there gives true; one that was missing and now holds
        // only "wg_application_id" gives false.
        share = !config_was_missing || has_user_settings(read.settings);
    }
    read.settings["share_battle_data"] = share;
    // For an unreadable file save_config refuses, so nothing is published either; a broken one is
    // kept aside and replaced by a file holding just this answer.
    if (save_config(read.settings)) publish_settings_snapshot(read.settings);
}

void migrate_stats_settings() {
    std::optional<std::string> from_env = env_override("BRINEDEX_API_KEY");
    update_settings([&](json& settings) {
        bool removed = settings.erase("stats_api_url") > 0;
        // A stored key is never overwritten by the variable. Once copied, the key remains in use
        // after the variable is gone.
        if (from_env && !config_get_str(settings, "stats_api_key")) {
            settings["stats_api_key"] = *from_env;
            return true;
        }
        return removed;
    });
}

void ensure_wg_application_id() {
    update_settings([](json& settings) {
        // From the first run on the file holds the id, and resolve_wg_application_id prefers it to
        // the built-in constant, so a changed constant does not reach such a file.
        if (config_get_str(settings, "wg_application_id")) return false;
        settings["wg_application_id"] = std::string(kDefaultWgApplicationId);
        return true;
    });
}

// --- Snapshot ---------------------------------------------------------------------------------

namespace {

// Null until the first publish, which is how settings_snapshot knows it has to build one. Readers
// share an immutable object, so they need no settings lock.
std::atomic<std::shared_ptr<const SettingsSnapshot>>& published() {
    static std::atomic<std::shared_ptr<const SettingsSnapshot>> snapshot;
    return snapshot;
}

void add_secret(std::vector<std::string>& secrets, std::string_view value) {
    std::string_view trimmed = trim_unicode(value);
    // An empty entry would be found in every text, so blanks are left out. The entry is a copy and
    // outlives the view.
    if (!trimmed.empty()) secrets.emplace_back(trimmed);
}

// A relay address and each segment of its path: the token is a path segment, and it reaches
// texts on its own as well as inside the address.
void add_relay_secrets(std::vector<std::string>& secrets, std::string_view url) {
    url = without_trailing_slashes(trim_unicode(url));
    if (url.empty()) return;
    add_secret(secrets, url);
    std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    std::size_t path = rest.find('/');
    if (path == std::string_view::npos) return;
    rest = rest.substr(path + 1);
    // Cut before splitting, so the last segment is listed without its query or fragment.
    rest = rest.substr(0, rest.find_first_of("?#"));
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        // A doubled slash yields an empty segment, which add_secret skips.
        add_secret(secrets, rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
}

}  // namespace

// Unlike the resolvers, which stop at the first source, this lists the environment, stored and
// built-in values together, so a secret stays listed even when another overrides it. It takes no
// lock and can therefore run inside a change.
SettingsSnapshot settings_snapshot_from(const json& settings) {
    SettingsSnapshot snapshot;
    const json object = settings.is_object() ? settings : json::object();
    snapshot.consent = share_battle_data_from(object, env_text("TIDEBELL_UPLOAD_BUILDS"));
    auto& secrets = snapshot.secrets;
    if (auto key = env_override("BRINEDEX_API_KEY")) add_secret(secrets, *key);
    if (auto key = config_get_str(object, "stats_api_key")) add_secret(secrets, *key);
    add_secret(secrets, kDefaultStatsApiKey);
    if (auto token = config_get_str(object, "wg_access_token")) add_secret(secrets, *token);
    if (auto relay = env_override("TIDEBELL_WG_PROXY_URL")) add_relay_secrets(secrets, *relay);
    if (auto relay = config_get_str(object, "wg_proxy_url")) add_relay_secrets(secrets, *relay);
    add_relay_secrets(secrets, kDefaultWgProxyUrl);
    return snapshot;
}

std::shared_ptr<const SettingsSnapshot> settings_snapshot() {
    if (auto snapshot = published().load()) return snapshot;
    // Only tried, so a caller is not held up by a save in progress on another thread.
    std::unique_lock lock(settings_lock(), std::try_to_lock);
    if (lock) {
        // Never waiting for another running copy's write either: the file as it is now.
        auto snapshot = std::make_shared<const SettingsSnapshot>(
            settings_snapshot_from(read_config_file_checked(false).settings));
        // Stored while the lock is held, so this older reading cannot replace one that a save
        // publishes later.
        published().store(snapshot);
        return snapshot;
    }
    // Stored secrets are unknown here, so only those from the environment and the built-in ones
    // are listed, and consent is off even if the variable says on. This is not published, so the
    // next call tries the file again.
    SettingsSnapshot fallback = settings_snapshot_from(json::object());
    fallback.consent = false;
    return std::make_shared<const SettingsSnapshot>(std::move(fallback));
}

// Call with the settings lock held, as the callers here do, so that snapshots are published in the
// order of the saves.
void publish_settings_snapshot(const json& settings) {
    try {
        published().store(
            std::make_shared<const SettingsSnapshot>(settings_snapshot_from(settings)));
    } catch (...) {
        // The previous snapshot stays; a failed copy is no reason to fail the save.
    }
}

void refresh_settings_snapshot() {
    // Takes the lock itself, so it must not be called from within a change. Reading the file again
    // also picks up what another running copy has saved.
    std::lock_guard lock(settings_lock());
    publish_settings_snapshot(read_config_file());
}

}  // namespace tidebell
