/*
 * Turns the pause between monitor ticks into a wait on a file watch, or a plain sleep when there
 * is no watch. RosterWatch carries the state from call to call: a call that loses its watch
 * returns at once, the next one sleeps, and the one after that tries to make a new watch.
 */
#include "monitor/roster_watch.hpp"

#include <cmath>

#include "core/crash_log.hpp"
#include "monitor/arena_info.hpp"

namespace tidebell {

namespace fs = std::filesystem;

std::unique_ptr<platform::FileWatch> platform_roster_watch(const fs::path& folder) {
    platform::FileWatcher* watcher = platform::current().file_watcher;
    if (!watcher) return nullptr;
    return watcher->watch(folder, std::string(kArenaFileName));
}

bool wait_for_next_tick(RosterWatch& watch, const fs::path& folder, double secs,
                        const RosterWatchMaker& make, const std::function<void(double)>& sleep) {
    if (watch.watch && watch.folder != folder) watch.watch.reset();
    if (watch.lost) {
        watch.lost = false;
        if (sleep) sleep(secs);
        return false;
    }
    if (!watch.watch && make && !folder.empty()) {
        watch.watch = make(folder);
        watch.folder = folder;
        if (watch.watch) {
            // Forgetting the refusal here means that a later refusal of the same folder is logged
            // again.
            watch.refused.clear();
            return true;
        }
        if (watch.refused != folder) {
            log_error("replays", "cannot watch " + folder.string() +
                                     " for the roster file; looking every few seconds instead");
            watch.refused = folder;
        }
    }
    if (!watch.watch) {
        if (sleep) sleep(secs);
        return false;
    }
    // Rounding up keeps a tiny positive delay from becoming no wait: 0.0004 s gives 1 ms. A
    // negative delay counts as 0.
    const auto timeout =
        std::chrono::milliseconds(static_cast<long long>(std::ceil(std::max(0.0, secs) * 1000.0)));
    switch (watch.watch->wait(timeout)) {
        case platform::FileWake::Changed:
            return true;
        case platform::FileWake::TimedOut:
            return false;
        case platform::FileWake::Lost:
            watch.watch.reset();
            watch.lost = true;
            return true;
    }
    return false;
}

}  // namespace tidebell
