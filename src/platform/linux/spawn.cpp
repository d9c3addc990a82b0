/*
 * Starts helper programs with posix_spawnp, giving them this process's environment. spawn_detached
 * returns at once and leaves the waiting to a background thread, while run_capture blocks until
 * the output ends and the child has exited. on_path only searches and starts nothing.
 */
#include "platform/linux/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>

extern char** environ;

namespace tidebell::platform::linux_impl {

namespace {

// The pointers borrow from argv's strings, so argv must outlive the result. The closing null marks
// the end of the list for posix_spawnp.
std::vector<char*> argv_pointers(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const auto& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        if (!dir.empty()) {
            std::filesystem::path candidate = std::filesystem::path(dir) / program;
            if (::access(candidate.c_str(), X_OK) == 0) return true;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

std::string spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return "nothing to start";
    auto args = argv_pointers(argv);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) return argv[0] + ": " + std::strerror(rc);
    // Reap the child in the background so it does not linger as a zombie.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return {};
}

std::optional<std::string> run_capture(const std::vector<std::string>& argv,
                                       std::size_t max_bytes) {
    if (argv.empty()) return std::nullopt;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends from leaking into the child; the copy that dup2 makes as its
    // standard output stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    auto args = argv_pointers(argv);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end is closed next, because the read loop sees the end of the output only
    // once no write end is open.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Reading goes on past the limit, since a child facing a full pipe would block and never
        // exit. With 65000 of 65536 bytes held, a read of 4096 adds 536.
        if (out.size() < max_bytes) {
            out.append(buffer,
                       std::min<std::size_t>(static_cast<std::size_t>(n), max_bytes - out.size()));
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

}  // namespace tidebell::platform::linux_impl
