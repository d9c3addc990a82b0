/*
 * Events pass to one process-wide sink, guarded by a mutex, with an atomic flag that lets callers
 * skip the lock while no sink is installed. The sink runs with the mutex held, so it must not call
 * diag or set_diag_sink itself.
 */
#include "diag/diag_log.hpp"

#include <atomic>
#include <mutex>
#include <utility>

namespace hullkit {

namespace {

std::mutex& sink_mutex() {
    static std::mutex mutex;
    return mutex;
}

DiagSink& installed_sink() {
    static DiagSink sink;
    return sink;
}

std::atomic<bool> sink_installed{false};

}  // namespace

DiagSink set_diag_sink(DiagSink sink) {
    std::lock_guard lock(sink_mutex());
    sink_installed.store(static_cast<bool>(sink), std::memory_order_release);
    return std::exchange(installed_sink(), std::move(sink));
}

bool diag_enabled() {
    return sink_installed.load(std::memory_order_acquire);
}

void diag(DiagLevel level, std::string_view module, std::string_view message) {
    if (!diag_enabled()) return;
    std::lock_guard lock(sink_mutex());
    // The sink may have been removed between the flag test and the lock, so it is tested again.
    if (installed_sink()) installed_sink()(level, module, message);
}

}  // namespace hullkit
