/*
 * Supplies the addresses and the download request behind the window's pictures. Ship silhouettes
 * depend on the process-wide ship database, so a caller gets no address until that is loaded and
 * has to ask again; build icon addresses are put together directly from their arguments. Either
 * address can then be passed to fetch_icon_bytes.
 */
#include "commands/icon_sources.hpp"

#include <array>
#include <atomic>
#include <mutex>

#include "commands/stats_endpoint.hpp"
#include "core/worker_pool.hpp"
#include "net/query_string.hpp"
#include "refdata/ship_db.hpp"

namespace tidebell {

HttpResult fetch_icon_bytes(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.method = "GET";
    SendOptions options;
    options.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kIconFetchTimeout);
    options.max_body_bytes = kMaxIconBodyBytes;
    return http_client().send(request, options);
}

std::optional<std::string> ship_icon_address(std::int64_t ship_id) {
    const ShipDb db = ship_db_shared();
    bool loaded = false;
    {
        // The load holds this lock while it reads the cache file: never wait for it here.
        std::unique_lock lock(db.load->mutex, std::try_to_lock);
        // The flag is read only with the lock held; a lock that cannot be had at once counts as
        // not loaded.
        loaded = lock.owns_lock() && db.load->loaded;
    }
    if (!loaded) {
        // Never set back, so this function queues at most one load per run, however many calls
        // come before it finishes.
        static std::atomic<bool> queued{false};
        if (!queued.exchange(true))
            submit_background_job(*bg_worker_pool(), [db] { load_ship_db(db); });
        return std::nullopt;
    }
    return ship_icon_url(db, ship_id);
}

bool is_build_icon_kind(std::string_view kind) {
    static constexpr std::array<std::string_view, 4> kKinds = {"skill_icons", "modernization_icons",
                                                               "consumables", "signal_icons"};
    for (std::string_view known : kKinds)
        if (kind == known) return true;
    return false;
}

std::optional<std::string> build_icon_url(std::string_view base_url, std::string_view kind,
                                          std::string_view file_name) {
    // The kind goes into the path unencoded, which this check against four fixed words permits.
    if (!is_build_icon_kind(kind) || file_name.empty()) return std::nullopt;
    std::string path = "/api/replay/build-icons/";
    path += kind;
    path += '/';
    // Dots stay as they are in a path segment, and a segment of only dots would climb the path.
    if (file_name == ".")
        path += "%2E";
    else if (file_name == "..")
        path += "%2E%2E";
    else
        path += encode_path_segment(file_name);
    return service_url(base_url, path);
}

}  // namespace tidebell
