// Starting helper programs with an argument vector, never through a shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tidebell::platform::linux_impl {

// Starts the program (looked up on PATH) and does not wait for it. Returns an empty text on
// success, else the error.
std::string spawn_detached(const std::vector<std::string>& argv);

// Runs the program, waits, and returns what it wrote to standard output when it exited with
// status 0; nothing otherwise. Output beyond `max_bytes` is dropped.
std::optional<std::string> run_capture(const std::vector<std::string>& argv,
                                       std::size_t max_bytes = 64 * 1024);

// True when the program is found on PATH.
bool on_path(const std::string& program);

}  // namespace tidebell::platform::linux_impl
