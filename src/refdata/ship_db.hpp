// The ship database: the game's numeric ship id to name, tier, class, nation, test flag and
// contour icon. Filled once per process from the cache "ships.v4.json" in the settings folder
// and renewed in the background from the publisher's vehicle encyclopedia when the cache is
// missing, unusable or older than a day. Also the text forms of a ship's tier and nation.
//
// Sections: records · the handle and where it fetches from · loading and look-ups · the
// refresh · the cache file · texts · lenient readers.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/failure.hpp"
#include "refdata/ship_info.hpp"

namespace tidebell {

// --- The handle and where it fetches from -----------------------------------------------------

// Where the refresh fetches from, and the waits and clocks of loading and refreshing. Tests
// point the addresses at a fake service and replace the waits.
struct ShipDbOptions {
    // The profile-service addresses ("https://" and the host, no trailing "/"), asked in this
    // order: eu, na, asia.
    std::vector<std::string> encyclopedia_bases;
    // Where the contour pictures the entries name are served.
    std::string icon_base;
    double request_timeout_secs = 30.0;
    // Longest encyclopedia answer held in memory; a longer one counts as a failed region.
    std::size_t max_answer_bytes = std::size_t{32} << 20;
    // The pause between passes while the database is empty.
    std::function<void(std::chrono::seconds)> sleep;
    // The current time, for the cache file's age.
    std::function<std::chrono::system_clock::time_point()> now;
    // Starts a named thread; false when it could not be started.
    ThreadStarter spawn;
};

// The publisher's profile services, real sleeps, the system clock and named detached threads.
// TIDEBELL_ENCYCLOPEDIA_URL, when set, replaces the three services with one address, whose
// "/icons/" path then serves the contour pictures too (the fake service on 127.0.0.1).
ShipDbOptions default_ship_db_options();

// The handle through which every caller reaches one database. Copies share every part.
struct ShipDb {
    struct Entries {
        mutable std::shared_mutex lock;
        ShipMap ships;
    };
    struct LoadGuard {
        std::mutex mutex;  // held while the cache is read, so a second caller waits
        bool loaded = false;
    };
    std::shared_ptr<Entries> entries;
    std::shared_ptr<LoadGuard> load;
    std::shared_ptr<const ShipDbOptions> options;
};

// A new, empty, not yet loaded database. Functions left unset in the options take those of
// default_ship_db_options; the addresses are used as given.
ShipDb new_ship_db(ShipDbOptions options = default_ship_db_options());

// A copy of the process-wide handle, created empty on first use.
ShipDb ship_db_shared();

// --- Loading and look-ups ---------------------------------------------------------------------

inline constexpr std::string_view kShipCacheFile = "ships.v4.json";
// Cache files of earlier formats: never read, deleted by every load.
inline constexpr std::array<std::string_view, 3> kObsoleteShipCacheFiles = {
    "ships.json", "ships.v2.json", "ships.v3.json"};
// A cache older than this is used but refreshed.
inline constexpr std::chrono::seconds kShipCacheMaxAge{86'400};
// A cache file larger than this is not read.
inline constexpr std::uintmax_t kMaxShipCacheBytes = std::uintmax_t{32} << 20;

// Loads the cache once per handle (a caller arriving during the load waits for it) and starts
// the refresh when the cache is missing, unusable or stale. Never fails.
void load_ship_db(const ShipDb& db);

// The entry for the id, or "Ship #<id>" with tier 0 and empty texts. Does not load.
ShipInfo lookup_ship(const ShipDb& db, std::int64_t ship_id);

std::size_t ship_count(const ShipDb& db);

// Replaces the whole map in one swap: readers see the old or the new map, never a mix.
void replace_ships(const ShipDb& db, ShipMap ships);

// The address of the ship's contour image on the icon server, when the database knows one.
// Loads the database first. The first form uses the process-wide database.
std::optional<std::string> ship_icon_url(std::int64_t ship_id);
std::optional<std::string> ship_icon_url(const ShipDb& db, std::int64_t ship_id);

// Whether a cache last modified at `modified` (none: its metadata could not be read) is due
// for a refresh at `now`: strictly older than a day; a time in the future counts as fresh.
bool ship_cache_is_stale(std::optional<std::chrono::system_clock::time_point> modified,
                         std::chrono::system_clock::time_point now);

// --- The refresh ------------------------------------------------------------------------------

inline constexpr std::string_view kEncyclopediaPath = "/api/encyclopedia/en/vehicles/";
// The only header of the encyclopedia request: the bare product token, without a version.
inline constexpr std::string_view kEncyclopediaUserAgent = "TidebellMonitor";
// Pauses between passes while the database is empty, by the number of earlier retries; the
// last one repeats.
inline constexpr std::array<int, 5> kShipDbRetryPauseSecs = {10, 30, 60, 120, 300};

// Starts the thread "ship-db-refresh" running refresh_ship_db once. A thread that cannot be
// started means no refresh in this run.
void start_ship_db_refresh(const ShipDb& db);

// Renews the database from the encyclopedia and writes the cache. While the database is empty
// it retries without end; with ships in it, a failed pass gives up silently.
void refresh_ship_db(const ShipDb& db);

// One pass over the regions: the "data" object of the first answer whose "status" is "ok",
// or nothing. An answer refused for the size cap is logged with that cause.
std::optional<nlohmann::json> fetch_encyclopedia_data(const ShipDbOptions& options);

// --- The cache file ---------------------------------------------------------------------------

std::filesystem::path ship_cache_path();

// The cache's text: compact JSON, ids and each entry's keys in ascending byte order.
std::string ship_cache_text(const ShipMap& ships);

// Reads the cache object leniently: members whose key is no id are skipped, fields of the
// wrong type take their defaults.
ShipMap ships_from_cache(const nlohmann::json& cache);

// Writes the cache file (replaced by rename); a failure is logged under "ship_db.save_cache".
void save_cache(const ShipMap& ships);

// --- Texts ------------------------------------------------------------------------------------

// The text a caught unexpected failure carries; "unknown error" when it carries none.
std::string panic_payload_text(const std::exception_ptr& payload);

}  // namespace tidebell
