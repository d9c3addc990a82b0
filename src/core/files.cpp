#include "core/files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace tidebell {

namespace fs = std::filesystem;

// --- Settings folder --------------------------------------------------------------------------

namespace {

// A folder named by the environment, taken byte for byte: a path need not be valid text, and
// passing over one that is not would move the settings somewhere else.
std::string env_folder(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

fs::path settings_folder_from_env() {
    fs::path base;
    std::string appdata = env_folder("APPDATA");
    std::string xdg = env_folder("XDG_CONFIG_HOME");
    if (!appdata.empty()) {
        base = appdata;
    } else if (!xdg.empty()) {
        base = xdg;
    } else {
        std::string home = env_folder("HOME");
        base = fs::path(!home.empty() ? home : ".") / ".config";
    }
    return base / "TidebellMonitor";
}

}  // namespace

fs::path config_dir() {
    // Every log line and cache path asks for the folder; it is created once per folder the
    // process names (tests point the environment at several).
    static std::mutex lock;
    static fs::path created;
    fs::path dir = settings_folder_from_env();
    std::lock_guard guard(lock);
    if (dir != created) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (!ec) created = dir;
    }
    return dir;
}

// --- Capped reader ----------------------------------------------------------------------------

namespace {

std::string errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

}  // namespace

FileRead read_file_capped(const fs::path& path, std::uint64_t max_bytes) {
    FileRead read;
    // O_NONBLOCK: opening a pipe with no writer must not hang; only regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return read;
        read.state = FileReadState::Unreadable;
        read.problem = errno_text(errno);
        return read;
    }
    FdCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        read.state = FileReadState::Unreadable;
        read.problem = errno_text(errno);
        return read;
    }
    if (!S_ISREG(info.st_mode)) {
        read.state = FileReadState::Unreadable;
        read.problem = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
        return read;
    }
    auto too_large = [&read, max_bytes] {
        read.state = FileReadState::TooLarge;
        read.problem = fmt::format("it is larger than {} bytes", max_bytes);
        read.bytes.clear();
        return read;
    };
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return too_large();
    read.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            read.state = FileReadState::Unreadable;
            read.problem = errno_text(errno);
            read.bytes.clear();
            return read;
        }
        if (n == 0) break;
        // A file that grows while it is read is still held to the cap.
        if (read.bytes.size() + static_cast<std::size_t>(n) > max_bytes) return too_large();
        read.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    read.state = FileReadState::Read;
    return read;
}

std::optional<fs::path> free_aside_name(const fs::path& target) {
    for (int n = 0; n < 1000; ++n) {
        fs::path candidate = target;
        candidate += n == 0 ? std::string(".bad") : fmt::format(".bad.{}", n);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
    return std::nullopt;
}

// --- Replace-by-rename writer -----------------------------------------------------------------

namespace {

// Writes the whole buffer and flushes it to the disk, so a rename never publishes a file
// whose content is still only in the page cache.
std::string write_whole_fd(int fd, const fs::path& path, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string error = path.string() + ": " + std::strerror(errno);
            ::close(fd);
            return error;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        std::string error = path.string() + ": " + std::strerror(errno);
        ::close(fd);
        return error;
    }
    if (::close(fd) != 0) return path.string() + ": " + std::strerror(errno);
    return {};
}

std::string write_whole_file(const fs::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return path.string() + ": " + std::strerror(errno);
    return write_whole_fd(fd, path, bytes);
}

}  // namespace

AtomicWriteOps default_atomic_write_ops() {
    AtomicWriteOps ops;
    ops.rename = [](const fs::path& from, const fs::path& to) -> std::string {
        std::error_code ec;
        fs::rename(from, to, ec);
        return ec ? ec.message() : std::string();
    };
    ops.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    return ops;
}

std::string write_file_atomic(const fs::path& target, std::string_view bytes,
                              const AtomicWriteOps& ops, fs::path* kept_temporary) {
    fs::path name = target.filename().empty() ? fs::path("config.json") : target.filename();
    fs::path folder = target.filename().empty() ? target : target.parent_path();
    fs::path final_target = folder / name;

    // A name of its own for each write: two writers (two running copies of the program, or two
    // threads) never write into one temporary file or rename each other's half-written one.
    std::string pattern = (folder / (name.string() + ".tmp.XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return pattern.substr(0, pattern.size() - 7) + ": " + std::strerror(errno);
    fs::path temp = pattern;
    if (std::string error = write_whole_fd(fd, temp, bytes); !error.empty()) {
        std::error_code ec;
        fs::remove(temp, ec);
        return error;
    }

    for (int attempt = 1; attempt <= 4; ++attempt) {
        if (ops.rename(temp, final_target).empty()) return {};
        ops.sleep(std::chrono::milliseconds(30 * attempt));
    }
    // Every rename failed: write in place. The temporary file is the only complete copy
    // until the direct write has succeeded, so it is removed only then.
    std::string error = write_whole_file(final_target, bytes);
    if (error.empty()) {
        std::error_code ec;
        fs::remove(temp, ec);
    } else if (kept_temporary != nullptr) {
        *kept_temporary = temp;
    }
    return error;
}

// --- Locks shared between processes ----------------------------------------------------------

fs::path lock_file_path(const fs::path& target) {
    fs::path lock = target;
    lock += ".lock";
    return lock;
}

FileLock::FileLock(const fs::path& target, Mode mode) {
    const fs::path path = lock_file_path(target);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = path.string() + ": " + std::strerror(errno);
        return;
    }
    const int operation = mode == Mode::Exclusive ? LOCK_EX : LOCK_SH;
    while (::flock(fd, operation) != 0) {
        if (errno == EINTR) continue;
        error_ = path.string() + ": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), error_(std::move(other.error_)) {
    other.fd_ = -1;
}

FileLock::~FileLock() {
    // Closing the only descriptor of the lock file releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

// --- Paths ------------------------------------------------------------------------------------

fs::path canonical_path(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    return ec ? path : resolved;
}

}  // namespace tidebell
