// What the measuring tools read of their own process: resident memory (now and its peak) from
// /proc/self/status, the allocator's heap in use, and the monotonic clock a parent hands its
// child so that "after launch" is counted from the moment the parent started it.
#pragma once

#include <malloc.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tidebell::probe {

struct MemoryFigures {
    long rss_kib = 0;              // VmRSS
    long hwm_kib = 0;              // VmHWM: the peak since start or since the last reset
    std::uint64_t heap_bytes = 0;  // allocated through malloc (main arena and the others)
    std::uint64_t mmap_bytes = 0;  // of which in blocks of their own (large allocations)
    std::uint64_t free_bytes = 0;  // freed but kept by the allocator's arenas
};

// A "VmRSS:"-style line of /proc/self/status, in KiB; -1 when missing.
inline long status_kib(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

inline MemoryFigures memory_now() {
    MemoryFigures out;
    out.rss_kib = status_kib("VmRSS:");
    out.hwm_kib = status_kib("VmHWM:");
    const struct mallinfo2 info = mallinfo2();
    out.heap_bytes = info.uordblks + info.hblkhd;
    out.mmap_bytes = info.hblkhd;
    out.free_bytes = info.fordblks;
    return out;
}

// Starts a new peak: VmHWM falls back to the resident memory of now.
inline void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The launch time a parent measuring this process put in TIDEBELL_PROBE_LAUNCH_NS; none (0)
// when started by hand.
inline std::int64_t launch_ns() {
    const char* text = std::getenv("TIDEBELL_PROBE_LAUNCH_NS");
    return text != nullptr ? std::strtoll(text, nullptr, 10) : 0;
}

// Milliseconds since launch (or since `fallback_start` when no parent gave the launch time).
inline double ms_since_launch(std::int64_t fallback_start) {
    const std::int64_t start = launch_ns() != 0 ? launch_ns() : fallback_start;
    return static_cast<double>(monotonic_ns() - start) / 1e6;
}

// Milliseconds from launch to `loaded` (a static of the program, set when its code has been
// loaded and its static initialisers run); 0 without a launch time.
inline double loaded_ms(std::int64_t loaded) {
    return launch_ns() != 0 ? static_cast<double>(loaded - launch_ns()) / 1e6 : 0.0;
}

// One measurement as the tools print it: "<step> rss_kib=… hwm_kib=… heap_kib=… mmap_kib=…".
inline void print_figures(const char* step, const MemoryFigures& m) {
    std::printf("%s rss_kib=%ld hwm_kib=%ld heap_kib=%llu mmap_kib=%llu free_kib=%llu\n", step,
                m.rss_kib, m.hwm_kib, static_cast<unsigned long long>(m.heap_bytes / 1024),
                static_cast<unsigned long long>(m.mmap_bytes / 1024),
                static_cast<unsigned long long>(m.free_bytes / 1024));
    std::fflush(stdout);
}

}  // namespace tidebell::probe
