// Every key of "config.json" with its typed accessor: getters with defaults, setters (one locked
// read-modify-save each), resolvers where the environment overrides a setting, the start-up
// settlers, and saving and clearing the stored publisher sign-in.
//
// Sections: records · environment · getters · setters · resolvers · sign-in · start-up settlers ·
// snapshot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidebell {

// --- Records ----------------------------------------------------------------------------------

// The statistics service's settings. `base_url` is always the built-in address.
struct StatsSettings {
    std::string base_url;
    std::string api_key;          // "stats_api_key" trimmed, or empty
    double timeout_secs = 8;      // "stats_timeout"; not range-checked here
    double cache_ttl_secs = 600;  // "stats_cache_ttl"; not range-checked here
};

// The stored publisher sign-in: six top-level settings keys, the access token stored protected.
struct WgSession {
    std::string access_token;
    std::int64_t account_id = 0;
    std::string region;
    std::string nickname;
    std::string clan_tag;
    std::int64_t token_expires_at = 0;  // Unix seconds; 0 or less: no expiry
};

// The six settings keys of a sign-in, in the order clear_wg_session removes them.
inline constexpr std::string_view kWgSessionKeys[] = {"wg_access_token", "wg_account_id",
                                                      "wg_region",       "wg_nickname",
                                                      "wg_clan_tag",     "wg_token_expires_at"};

// --- Environment ------------------------------------------------------------------------------

// An environment override: the variable's value trimmed, when it is set, valid text and not
// blank.
std::optional<std::string> env_override(const char* name);

// --- Getters (each reads the file once) -------------------------------------------------------

std::string get_battle_view();           // "battle_view", else "fleet"
std::string get_battle_rating_metric();  // "battle_rating_metric", else "pr"
// The string elements of "battle_columns" in order, untrimmed; none when there are none.
std::optional<std::vector<std::string>> get_battle_columns();
bool is_first_run_done();         // "first_run_done" when a boolean, else false
bool minimize_to_tray_enabled();  // "minimize_to_tray" when a boolean, else false
// "replays_path" when it names an existing folder, resolved to its final path (or as stored
// when that fails); none otherwise.
std::optional<std::filesystem::path> configured_replays_path();
StatsSettings stats_service_settings();
// The consent to upload battle data: TIDEBELL_UPLOAD_BUILDS, else share_consent_from.
bool share_battle_data_enabled();

// True when the settings hold a key the user chose, i.e. any key other than those start-up
// writes by itself ("replays_path", "stats_api_key", "wg_application_id", "share_battle_data")
// and "share_prompt_done".
bool has_user_settings(const nlohmann::json& settings);

// The pure parts of the getters above, from a settings object.
std::optional<std::vector<std::string>> battle_columns_from(const nlohmann::json& settings);
StatsSettings stats_settings_from(const nlohmann::json& settings);
// The stored consent: "share_battle_data" when it is a JSON boolean; has_user_settings when the
// key is absent; off for any other value ("false", 0, null, ...), which is never taken as consent.
bool share_consent_from(const nlohmann::json& settings);
// `upload_builds` is TIDEBELL_UPLOAD_BUILDS when set and valid text; else share_consent_from.
bool share_battle_data_from(const nlohmann::json& settings,
                            const std::optional<std::string>& upload_builds);

// --- Setters (each one locked read-modify-save) -----------------------------------------------

// Texts are trimmed; a blank text is stored as an empty string (which reads as absent).
void set_battle_view(std::string_view view);
void set_battle_rating_metric(std::string_view metric);
void set_cb_view(std::string_view view);
void set_cb_region(std::string_view region);
void set_battle_columns(const std::vector<std::string>& columns);
void set_streamer_mode(bool on);
void set_first_run_done(bool done);
void set_minimize_to_tray(bool on);
void set_share_prompt_done(bool done);
void set_start_with_windows(bool on);
void set_replays_path_manual(bool manual);
void set_demo_banner_dismissed(bool dismissed);
// "share_battle_data" = the answer and "share_prompt_done" = true, in one save. False when the
// save failed (logged by the save), so the caller does not claim a choice that was not kept.
bool answer_share_prompt(bool share);
// Trimmed; a blank key removes "stats_api_key". Stored protected.
void set_stats_api_key(std::string_view key);
// Trimmed; a blank text changes nothing and saves nothing.
void set_last_seen_version(std::string_view version);
void set_last_seen_game_version(std::string_view version);
// Stored in canonical form, parts that are not valid text replaced by U+FFFD.
void set_replays_path(const std::filesystem::path& folder);
// Removes "replays_path"; saves only when it was there.
void clear_replays_path();

// --- Resolvers --------------------------------------------------------------------------------

// "eu", "na" or "asia" for any region word ("us", "com" → "na"; "sg", "sea" → "asia").
std::string canonical_region(std::string_view text);
// TIDEBELL_WG_PROXY_URL, else "wg_proxy_url", else the built-in relay. Holds a secret.
std::string wg_proxy_url();
// The proxy without trailing "/", then "/" and the canonical region. Holds a secret.
std::string wg_api_base_url(std::string_view region);
// WG_APPLICATION_ID, else "wg_application_id", else the built-in id.
std::string resolve_wg_application_id();
// BRINEDEX_API_KEY, else "stats_api_key", else the built-in key. Secret.
std::string resolve_stats_api_key();

// --- Sign-in ----------------------------------------------------------------------------------

// The six settings keys of a sign-in as a JSON object.
nlohmann::json wg_session_settings(const WgSession& session);
// The settings form of a sign-in, built from a copy of it; stores nothing.
nlohmann::json store_wg_session(const WgSession& session);
// Merges the sign-in's six keys into the settings and saves (the token stored protected).
void save_wg_session(const WgSession& session);
// Removes the six sign-in keys; saves only when one of them was there.
void clear_wg_session();
// Writes the nickname, clan tag and region of a refreshed sign-in in one locked read-modify-save,
// only when the stored sign-in is still `session`'s (the same account id and access token): a
// sign-out or another sign-in since the refresh began is never undone. True when written.
bool save_wg_profile_if_current(const WgSession& session);

// --- Start-up settlers, in the order start-up calls them --------------------------------------

// Gives "share_battle_data" a value when the key is absent: on for an existing settings file or
// one with user settings, off for a fresh install, and off for a "config.json" that exists but
// cannot be read as settings (so a damaged file never turns into consent). A value that is
// there but no boolean (a hand-edited "false", 0, null) is kept as written: it reads as off
// until the user answers.
void ensure_share_default(bool config_was_missing);
// Removes the obsolete "stats_api_url" and carries BRINEDEX_API_KEY into a missing or blank
// "stats_api_key". Saves at most once, and only when something changed.
void migrate_stats_settings();
// Stores the built-in application id when "wg_application_id" is absent, null or blank.
void ensure_wg_application_id();

// --- Snapshot ---------------------------------------------------------------------------------
// What code on a failing thread needs from the settings: the consent to share data and every
// secret value. Published at first use and after every save, and read without the settings lock
// or the file, because the failing thread may be the one holding the lock.

struct SettingsSnapshot {
    bool consent = false;              // share_battle_data_enabled as of the snapshot
    std::vector<std::string> secrets;  // every secret value, trimmed and not blank
};

// The snapshot of a settings object (protected keys in clear) and the environment. Secrets:
// the statistics API keys (BRINEDEX_API_KEY, "stats_api_key", the built-in key), the stored
// publisher access token, and each publisher relay address (TIDEBELL_WG_PROXY_URL,
// "wg_proxy_url", the built-in relay) with its path segments, which carry its token.
SettingsSnapshot settings_snapshot_from(const nlohmann::json& settings);

// The current snapshot, without waiting for any lock. The first call reads "config.json" when
// the settings lock is free; while it is not, it answers the environment's and built-in secrets
// with no consent, and publishes nothing.
std::shared_ptr<const SettingsSnapshot> settings_snapshot();

// Publishes the snapshot of `settings`; save_config calls it after each save. Never throws.
void publish_settings_snapshot(const nlohmann::json& settings);
// Reads "config.json" under the settings lock and publishes its snapshot.
void refresh_settings_snapshot();

}  // namespace tidebell
