/*
 * Keeps the ships in one map behind a reader-writer lock, fills it from the cache file and renews
 * it over HTTP. load_ship_db reads the file under the load guard and, if needed, starts a thread
 * running refresh_ship_db, which fetches, swaps the new map in, marks the handle as loaded and
 * then writes the file. Look-ups take only the shared lock and do not load, so a caller that wants
 * the cached ships has to call load_ship_db first, as ship_icon_url does. The parts are held by
 * shared pointers, so the thread keeps them alive by owning a copy of the handle.
 */
#include "refdata/ship_db.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/crash_log.hpp"
#include "core/decimal.hpp"
#include "core/failure.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/json_members.hpp"
#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "net/http.hpp"
#include "refdata/ships.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"

namespace tidebell {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::system_clock;

// --- Helpers ----------------------------------------------------------------------------------

std::string unknown_ship_name(std::int64_t ship_id) {
    // Serves both an id missing from the map and a cache entry without a text name, so the two
    // look alike to the user.
    return "Ship #" + std::to_string(ship_id);
}

// The ships of the cache file, or nothing when it is missing, unreadable, too large, not a
// JSON object or holds no ship.
std::optional<ShipMap> read_ship_cache(const fs::path& path) {
    FileRead read = read_file_capped(path, kMaxShipCacheBytes);
    if (!read.ok()) return std::nullopt;
    JsonParse cache = parse_json_guarded(utf8_lossy(read.bytes));
    if (!cache || !cache.value->is_object()) return std::nullopt;
    ShipMap ships = ships_from_cache(*cache.value);
    // An empty object counts as no cache at all; otherwise load_ship_db could take a recent "{}"
    // for a fresh cache and skip the refresh.
    if (ships.empty()) return std::nullopt;
    return ships;
}

// The error-code overload reports a failure without throwing, and ship_cache_is_stale treats the
// empty result as stale. File times run on their own clock, so they are converted before they can
// be compared with the system time.
std::optional<system_clock::time_point> modified_time(const fs::path& path) {
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return std::chrono::file_clock::to_sys(written);
}

// Keeps the characters a URL path may hold as they are ("/" and "%" included) and
// percent-encodes every other byte, so that no contour text can add a query or a fragment.
std::string url_path_text(std::string_view text) {
    // "%" is kept so that text already encoded is not encoded twice: "%20" stays as it is and does
    // not become "%2520".
    static constexpr std::string_view kKept = "-._~!$&'()*+,;=:@/%";
    std::string out;
    // Read as unsigned, since a plain char may be negative for bytes above 0x7F. The two bytes of
    // "é" come out as "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            kKept.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// An error text that is not empty means failure. It is only logged: the ships in memory do not
// depend on the file.
void write_ship_cache_text(const std::string& text) {
    const std::string error = write_file_atomic(ship_cache_path(), text);
    if (!error.empty()) log_error("ship_db.save_cache", error);
}

// Called once fetched ships are in place. If the refresh ran before any load, a later load_ship_db
// then returns at once and does not put the older cache over them. It takes the load mutex, which
// is not recursive, so it must not be called with that mutex held.
void mark_loaded(const ShipDb& db) {
    std::lock_guard guard(db.load->mutex);
    db.load->loaded = true;
}

}  // namespace

// --- The handle -------------------------------------------------------------------------------

ShipDbOptions default_ship_db_options() {
    ShipDbOptions options;
    if (auto local = env_override("TIDEBELL_ENCYCLOPEDIA_URL")) {
        // The paths joined to the base begin with "/", so a slash left at its end would be
        // doubled.
        const std::string base(without_trailing_slashes(*local));
        options.encyclopedia_bases = {base};
        options.icon_base = base + "/icons/";
    } else {
        options.encyclopedia_bases.assign(kEncyclopediaBases.begin(), kEncyclopediaBases.end());
        options.icon_base = std::string(kShipIconBase);
    }
    options.sleep = [](std::chrono::seconds pause) { std::this_thread::sleep_for(pause); };
    options.now = [] { return system_clock::now(); };
    options.spawn = spawn_named_thread;
    return options;
}

ShipDb new_ship_db(ShipDbOptions options) {
    // Waits, clock and threads left unset take the real ones.
    ShipDbOptions defaults = default_ship_db_options();
    // The code calls these functions without testing them, so an unset one has to be replaced
    // here. Each is checked separately, so a test may replace the clock and keep real threads.
    if (!options.sleep) options.sleep = std::move(defaults.sleep);
    if (!options.now) options.now = std::move(defaults.now);
    if (!options.spawn) options.spawn = std::move(defaults.spawn);
    // The options become const, so threads can read them without a lock.
    return ShipDb{std::make_shared<ShipDb::Entries>(), std::make_shared<ShipDb::LoadGuard>(),
                  std::make_shared<const ShipDbOptions>(std::move(options))};
}

ShipDb ship_db_shared() {
    // Never deleted, so the handle can still be copied while static objects are being destroyed at
    // exit.
    static const ShipDb* shared = new ShipDb(new_ship_db());
    return *shared;
}

// --- Loading and look-ups ---------------------------------------------------------------------

void load_ship_db(const ShipDb& db) {
    bool refresh = false;
    {
        std::lock_guard guard(db.load->mutex);
        if (db.load->loaded) return;
        const fs::path folder = config_dir();
        for (std::string_view obsolete : kObsoleteShipCacheFiles) {
            // The error code keeps a locked or protected file from throwing out of the load.
            std::error_code ignored;
            fs::remove(folder / obsolete, ignored);
        }
        const fs::path path = ship_cache_path();
        if (auto ships = read_ship_cache(path)) {
            // The entries lock is taken while the load guard is held. No code here takes the two
            // in the opposite order, and that has to stay so, or two threads could block each
            // other.
            replace_ships(db, std::move(*ships));
            // A stale cache is already in use at this point; its age decides only whether a
            // refresh follows.
            refresh = ship_cache_is_stale(modified_time(path), db.options->now());
        } else {
            // Until a refresh succeeds every look-up gives the "Ship #" entry.
            refresh = true;
        }
        // Set even when no cache could be used, so later calls neither read the file again nor
        // start a second refresh.
        db.load->loaded = true;
    }
    // Started outside the guard: the refresh takes the guard itself when it is done.
    if (refresh) start_ship_db_refresh(db);
}

ShipInfo lookup_ship(const ShipDb& db, std::int64_t ship_id) {
    {
        std::shared_lock lock(db.entries->lock);
        auto found = db.entries->ships.find(ship_id);
        // The entry is copied before the lock is released; a reference could dangle as soon as
        // replace_ships frees the old map.
        if (found != db.entries->ships.end()) return found->second;
    }
    ShipInfo unknown;
    unknown.ship_id = ship_id;
    unknown.name = unknown_ship_name(ship_id);
    return unknown;
}

std::size_t ship_count(const ShipDb& db) {
    std::shared_lock lock(db.entries->lock);
    return db.entries->ships.size();
}

void replace_ships(const ShipDb& db, ShipMap ships) {
    ShipMap previous;
    {
        std::unique_lock lock(db.entries->lock);
        // The first swap empties the shared map into `previous`, the second puts the new ships in.
        // Both take constant time, so readers are held up only briefly, however large the maps
        // are.
        previous.swap(db.entries->ships);
        db.entries->ships.swap(ships);
    }
    // The old map is freed here, after the lock is released.
}

std::optional<std::string> ship_icon_url(std::int64_t ship_id) {
    return ship_icon_url(ship_db_shared(), ship_id);
}

std::optional<std::string> ship_icon_url(const ShipDb& db, std::int64_t ship_id) {
    // May read the disk on the first call but does not wait for a refresh, so without a cache the
    // answer is empty until the background fetch succeeds.
    load_ship_db(db);
    const ShipInfo ship = lookup_ship(db, ship_id);
    // Covers an unknown id as well, since lookup_ship leaves the contour empty for it.
    if (ship.contour.empty()) return std::nullopt;
    const std::string base =
        db.options->icon_base.empty() ? std::string(kShipIconBase) : db.options->icon_base;
    // No slash is put between the two parts, so the icon base has to end with one.
    return base + url_path_text(ship.contour);
}

bool ship_cache_is_stale(std::optional<system_clock::time_point> modified,
                         system_clock::time_point now) {
    if (!modified) return true;
    if (*modified > now) return false;
    // Strictly greater: a cache aged exactly 86,400 seconds is still fresh, one second more makes
    // it stale.
    return now - *modified > kShipCacheMaxAge;
}

// --- The refresh ------------------------------------------------------------------------------

void start_ship_db_refresh(const ShipDb& db) {
    // Captures the handle by value, because the thread may outlive the caller's copy. If it cannot
    // start, load_ship_db will not try again, as the handle is already marked as loaded.
    ThreadStart started = db.options->spawn("ship-db-refresh", [db] { refresh_ship_db(db); });
    if (!started) log_error("ship_db", "refresh not started: " + started.error);
}

namespace {

// How the HTTP client words an answer it refused for the per-call body cap.
constexpr std::string_view kBodyOverCap = "response body exceeds the";

}  // namespace

std::optional<json> fetch_encyclopedia_data(const ShipDbOptions& options) {
    for (const std::string& base : options.encyclopedia_bases) {
        HttpRequest request;
        request.url = base + std::string(kEncyclopediaPath);
        request.headers["User-Agent"] = std::string(kEncyclopediaUserAgent);
        RequestOptions call;
        call.timeout_secs = options.request_timeout_secs;
        call.use_queue = false;
        call.breaker = nullptr;
        call.max_body_bytes = options.max_answer_bytes;

        JsonResponse answer = send_json(std::move(request), call);
        // Other failed regions pass silently; an answer too large to hold would otherwise look
        // like an outage while the service is in fact answering.
        if (!answer.ok() && answer.error.find(kBodyOverCap) != std::string::npos) {
            log_error("ship_db",
                      fmt::format("ship encyclopedia answer from {} refused: larger than the "
                                  "{}-byte size cap",
                                  base, options.max_answer_bytes));
        }
        // A failed call, a missing value or a value that is not an object leads to the next
        // region. The order matters: the value is dereferenced only once it is known to exist.
        if (!answer.ok() || !answer.value || !answer.value->is_object()) continue;
        json& value = *answer.value;
        auto status = value.find("status");
        if (status == value.end() || !status->is_string() || *status != "ok") continue;
        // An "ok" answer ends the pass, with or without usable data.
        auto data = value.find("data");
        if (data == value.end() || !data->is_object()) return std::nullopt;
        // Moves the object out of the local answer, which saves a copy of a possibly very large
        // tree.
        return std::move(*data);
    }
    return std::nullopt;
}

void refresh_ship_db(const ShipDb& db) {
    const ShipDbOptions& options = *db.options;
    std::size_t retries = 0;
    // Ends with a successful refresh or with a failed pass that finds ships in the map, including
    // ships another thread put there during the pause.
    while (true) {
        if (auto data = fetch_encyclopedia_data(options)) {
            ShipMap ships = ships_from_encyclopedia(*data);
            // Frees the parsed answer before the cache text is built, so that the two large
            // objects are not held together.
            data.reset();
            if (!ships.empty()) {
                // Built first because the next step moves the ships away. The file is written
                // last, so readers get the new ships without waiting for the disk.
                const std::string cache_text = ship_cache_text(ships);
                replace_ships(db, std::move(ships));
                mark_loaded(db);
                write_ship_cache_text(cache_text);
                return;
            }
        }
        // Ships from an older cache stay in use until the next start of the program.
        if (ship_count(db) > 0) return;

        // The index stops at the last entry: the pauses are 10, 30, 60, 120 and 300 seconds, and
        // with five or more earlier retries 300 again.
        const int pause =
            kShipDbRetryPauseSecs[std::min(retries, kShipDbRetryPauseSecs.size() - 1)];
        // Counted before logging, so the first failure is reported as attempt 1 with a pause of 10
        // seconds.
        ++retries;
        log_error("ship_db",
                  fmt::format("ship encyclopedia fetch failed with an empty database (attempt {}) "
                              "— retrying in {}s",
                              retries, pause));
        options.sleep(std::chrono::seconds(pause));
    }
}

// --- The cache file ---------------------------------------------------------------------------

fs::path ship_cache_path() {
    return config_dir() / kShipCacheFile;
}

std::string ship_cache_text(const ShipMap& ships) {
    // A JSON object sorts its keys, so the same ships give the same text whatever order the map is
    // walked in. The order is that of text: "10" comes before "9".
    json cache = json::object();
    for (const auto& [ship_id, ship] : ships) {
        // These names have to match those ships_from_cache reads. The id is not repeated inside
        // the entry, since the key carries it.
        cache[std::to_string(ship_id)] = json{
            {"contour", ship.contour}, {"is_test", ship.is_test},       {"name", ship.name},
            {"nation", ship.nation},   {"ship_class", ship.ship_class}, {"tier", ship.tier},
        };
    }
    return compact_json(cache);
}

ShipMap ships_from_cache(const json& cache) {
    ShipMap ships;
    // Needed because asking for a member's key throws on anything but an object.
    if (!cache.is_object()) return ships;
    // Members come in ascending byte order of their keys, so of two keys naming one id
    // (7 and +7) the later one wins.
    for (auto member = cache.begin(); member != cache.end(); ++member) {
        auto ship_id = parse_ship_id(member.key());
        if (!ship_id) continue;
        const json& entry = member.value();
        ShipInfo ship;
        ship.ship_id = *ship_id;
        // An entry that is not an object is kept, not skipped: "7": 3 gives a ship named "Ship #7"
        // with default fields.
        auto name = entry.is_object() ? entry.find("name") : entry.end();
        ship.name = (entry.is_object() && name != entry.end() && name->is_string())
                        ? name->get<std::string>()
                        : unknown_ship_name(*ship_id);
        if (entry.is_object()) {
            ship.tier = json_i64_field(entry, "tier");
            ship.ship_class = text_member(entry, "ship_class");
            ship.nation = text_member(entry, "nation");
            ship.contour = text_member(entry, "contour");
            auto is_test = entry.find("is_test");
            // The type is tested before get<bool>, which throws on other types; a stored 1
            // therefore reads as false.
            ship.is_test = is_test != entry.end() && is_test->is_boolean() && is_test->get<bool>();
        }
        // Overwrites an earlier entry for the same id, where a plain insert would keep the first.
        // "+7" sorts before "7", so the entry under "7" stays.
        ships.insert_or_assign(*ship_id, std::move(ship));
    }
    return ships;
}

void save_cache(const ShipMap& ships) {
    write_ship_cache_text(ship_cache_text(ships));
}

// --- Texts ------------------------------------------------------------------------------------

std::string panic_payload_text(const std::exception_ptr& payload) {
    // Rethrowing a null pointer is undefined behaviour, so it is answered first.
    if (!payload) return "unknown error";
    // The type behind an exception pointer can be found only by throwing it again and catching it;
    // the text is copied into the result before the exception can go away.
    try {
        std::rethrow_exception(payload);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        // A std::string must not be built from a null pointer, and a null char pointer can be
        // thrown.
        return text != nullptr ? std::string(text) : "unknown error";
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace tidebell
