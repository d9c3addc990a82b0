// The wait between two monitor ticks. Where the replays folder can be watched, a watch of the
// roster file wakes the monitor as soon as "tempArenaInfo.json" is created, written, renamed or
// removed, so a battle shows at once; the tick's own delay still bounds every wait, so everything
// else the tick does keeps its period, and where no watch can be made the monitor just sleeps.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/platform.hpp"

namespace tidebell {

// Makes a watch of the roster file in a folder; nothing when the folder cannot be watched.
using RosterWatchMaker =
    std::function<std::unique_ptr<platform::FileWatch>(const std::filesystem::path& folder)>;

// The watch the monitor thread keeps between ticks, for the folder it was made for.
struct RosterWatch {
    std::filesystem::path folder;
    std::unique_ptr<platform::FileWatch> watch;
    std::filesystem::path refused;  // the folder a watch was last refused for, logged once
    bool lost = false;              // the last watch was lost: sleep once before a new one
};

// The roster file's watch through the platform's file watcher; nothing without one.
std::unique_ptr<platform::FileWatch> platform_roster_watch(const std::filesystem::path& folder);

// Waits up to `secs` before the next tick. With `make` and a folder, the watch of that folder is
// (re)made when the folder changed or the last one was lost (after one plain sleep, so a watch
// that keeps breaking never makes the monitor spin); a watch just made returns at once, so that
// a roster written before it existed is not missed. Without a watch it calls `sleep`. Returns
// whether the wait ended early for the roster file (or a new or lost watch).
bool wait_for_next_tick(RosterWatch& watch, const std::filesystem::path& folder, double secs,
                        const RosterWatchMaker& make, const std::function<void(double)>& sleep);

}  // namespace tidebell
