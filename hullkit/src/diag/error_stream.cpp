/*
 * One process-wide stream pointer, std::cerr at first, receives whole lines under a mutex.
 * Replacing the stream takes the same mutex, so a swap waits for a line in progress.
 */
#include "diag/error_stream.hpp"

#include <iostream>
#include <mutex>
#include <utility>

namespace hullkit {

namespace {

std::mutex& stream_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::ostream*& installed_stream() {
    static std::ostream* stream = &std::cerr;
    return stream;
}

}  // namespace

std::ostream* set_error_stream(std::ostream* stream) {
    std::lock_guard lock(stream_mutex());
    // The returned pointer can be passed back later to restore the earlier stream.
    return std::exchange(installed_stream(), stream != nullptr ? stream : &std::cerr);
}

void write_error_line(std::string_view line) {
    std::lock_guard lock(stream_mutex());
    std::ostream& out = *installed_stream();
    out << line << '\n';
    out.flush();
}

}  // namespace hullkit
