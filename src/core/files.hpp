// Files of the program's own: the settings folder every file lives in, the capped reader for
// files that may hold anything, the replace-by-rename writer for files that must never be left
// half-written, the lock two running copies of the program share around a file, and the
// resolved form of a path.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tidebell {

// --- Settings folder --------------------------------------------------------------------------

// The settings folder "TidebellMonitor": under $APPDATA when set and not empty, else under
// $XDG_CONFIG_HOME, else under ~/.config. The folder is created (with parents) the first time
// the process names it; a failure to create it is ignored and the path returned all the same.
std::filesystem::path config_dir();

// --- Capped reader ----------------------------------------------------------------------------

enum class FileReadState {
    Missing,     // nothing at the path (or a parent is not a folder)
    Read,        // the whole file is in `bytes`
    Unreadable,  // exists but cannot be read: permissions, a folder, not a regular file, I/O
    TooLarge,    // larger than the cap; nothing was read
};

struct FileRead {
    FileReadState state = FileReadState::Missing;
    std::string bytes;    // the whole file when Read, else empty
    std::string problem;  // why an Unreadable or TooLarge file was not read; never its content

    bool ok() const { return state == FileReadState::Read; }
};

// Reads a whole regular file of at most `max_bytes` bytes. The size is checked before anything
// is allocated and again while reading (a file that grows past the cap is TooLarge). Never
// blocks on a pipe or device, never throws.
FileRead read_file_capped(const std::filesystem::path& path, std::uint64_t max_bytes);

// The name a damaged file is kept under: the first of "<target>.bad", "<target>.bad.1",
// "<target>.bad.2", ... that is free, so no earlier copy is replaced; none when 1000 are taken.
std::optional<std::filesystem::path> free_aside_name(const std::filesystem::path& target);

// --- Replace-by-rename writer -----------------------------------------------------------------

// The file-system steps of write_file_atomic, replaceable in tests.
struct AtomicWriteOps {
    // Moves `from` onto `to` in one step; returns an empty text on success, else the error.
    std::function<std::string(const std::filesystem::path& from, const std::filesystem::path& to)>
        rename;
    std::function<void(std::chrono::milliseconds)> sleep;
};

AtomicWriteOps default_atomic_write_ops();

// Writes `bytes` to a temporary file of its own in the target's folder ("<target>.tmp.XXXXXX",
// a fresh name each write, so two writers never share one; flushed to disk), then renames it
// onto the target, with up to four attempts and pauses of 30, 60, 90, 120 ms. When every rename
// fails the bytes are written directly to the target, and the temporary file is deleted only
// once that succeeded. Returns an empty text on success, else the error's text; when the
// temporary file stays behind as the only complete copy, its path goes to `kept_temporary`.
std::string write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                              const AtomicWriteOps& ops = default_atomic_write_ops(),
                              std::filesystem::path* kept_temporary = nullptr);

// --- Locks shared between processes ----------------------------------------------------------

// An flock(2) lock on the file "<target>.lock" beside the file it guards, held while the object
// lives; the constructor waits until it is granted. Writers take it exclusive, readers that
// must not see a file half-written take it shared. Another lock on the same file in the same
// process waits for this one: never take it twice at once on one thread.
class FileLock {
  public:
    enum class Mode { Shared, Exclusive };

    FileLock(const std::filesystem::path& target, Mode mode);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Why the lock could not be taken (its file cannot be opened); empty when held.
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    std::string error_;
};

// "<target>.lock".
std::filesystem::path lock_file_path(const std::filesystem::path& target);

// --- Paths ------------------------------------------------------------------------------------

// The path with links, "." and ".." resolved when it exists; the path unchanged otherwise.
std::filesystem::path canonical_path(const std::filesystem::path& path);

}  // namespace tidebell
