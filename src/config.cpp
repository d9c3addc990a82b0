/*
 * Picks the settings folder from the environment and replaces files by way of a temporary
 * neighbour. The bytes first go through write_whole_file into the temporary file, then ops.rename
 * moves it into place, with ops.sleep between tries. Errors travel as texts in which empty means
 * success, so callers test for emptiness and not for a code.
 */
#include "config.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "env.hpp"

namespace tidebell {

namespace fs = std::filesystem;

// A variable that is not valid UTF-8 counts as unset, because env_text gives nothing for it, and
// the choice falls to the next one.
fs::path config_dir() {
    fs::path base;
    auto appdata = env_text("APPDATA");
    auto xdg = env_text("XDG_CONFIG_HOME");
    if (appdata && !appdata->empty()) {
        base = *appdata;
    } else if (xdg && !xdg->empty()) {
        base = *xdg;
    } else {
        auto home = env_text("HOME");
        // Without a usable HOME the base is "./.config", relative to the working directory.
        base = fs::path(home && !home->empty() ? *home : ".") / ".config";
    }
    fs::path dir = base / "TidebellMonitor";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

fs::path config_path() {
    return config_dir() / "config.json";
}

namespace {

// Writes the whole buffer and flushes it to the disk, so a rename never publishes a file
// whose content is still only in the page cache.
std::string write_whole_file(const fs::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return path.string() + ": " + std::strerror(errno);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The error text is built before close, which may overwrite errno.
            std::string error = path.string() + ": " + std::strerror(errno);
            ::close(fd);
            return error;
        }
        // write may take fewer bytes than asked, so the loop goes on from the first unwritten one.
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
                              const AtomicWriteOps& ops) {
    // A target ending in a slash has no file name and is taken as a folder: "/x/" gives
    // "/x/config.json" and "/x/config.json.tmp". The temporary file shares the target's folder
    // because a rename cannot cross file systems.
    fs::path name = target.filename().empty() ? fs::path("config.json") : target.filename();
    fs::path folder = target.filename().empty() ? target : target.parent_path();
    fs::path temp = folder / (name.string() + ".tmp");
    fs::path final_target = folder / name;

    if (std::string error = write_whole_file(temp, bytes); !error.empty()) return error;

    for (int attempt = 1; attempt <= 4; ++attempt) {
        if (ops.rename(temp, final_target).empty()) return {};
        // The pause also follows the fourth failure, so 300 ms of waiting precede the direct
        // write.
        ops.sleep(std::chrono::milliseconds(30 * attempt));
    }
    // Every rename failed: write in place. The temporary file is the only complete copy
    // until the direct write has succeeded, so it is removed only then.
    std::string error = write_whole_file(final_target, bytes);
    if (error.empty()) {
        std::error_code ec;
        fs::remove(temp, ec);
    }
    return error;
}

}  // namespace tidebell
