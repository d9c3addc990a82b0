// The settings folder and "config.json": where the program keeps everything of the user's,
// and the replace-by-rename writer for files that must never be left half-written.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tidebell {

// The settings folder "TidebellMonitor": under $APPDATA when set and not empty, else under
// $XDG_CONFIG_HOME, else under ~/.config. Created (with parents) on every call; a failure to
// create it is ignored and the path returned all the same.
std::filesystem::path config_dir();

// The settings folder joined with "config.json".
std::filesystem::path config_path();

// The file-system steps of write_file_atomic, replaceable in tests.
struct AtomicWriteOps {
    // Moves `from` onto `to` in one step; returns an empty text on success, else the error.
    std::function<std::string(const std::filesystem::path& from, const std::filesystem::path& to)>
        rename;
    std::function<void(std::chrono::milliseconds)> sleep;
};

AtomicWriteOps default_atomic_write_ops();

// Writes `bytes` to "<target>.tmp" (flushed to disk), then renames it onto the target, with
// up to four attempts and pauses of 30, 60, 90, 120 ms. When every rename fails the bytes are
// written directly to the target, and the temporary file is deleted only once that succeeded.
// Returns an empty text on success, else the error's text.
std::string write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                              const AtomicWriteOps& ops = default_atomic_write_ops());

}  // namespace tidebell
