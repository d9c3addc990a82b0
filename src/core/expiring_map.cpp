/*
 * Supplies the default clock, which changes to the system time cannot move.
 */
#include "core/expiring_map.hpp"

namespace tidebell {

CacheClock steady_cache_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace tidebell
