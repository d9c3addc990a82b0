/*
 * Waits for changes to one named file by watching its folder through inotify.
 * InotifyFileWatcher::watch opens a descriptor and hands it to an InotifyWatch, whose wait polls
 * it and has drain empty the queue and sort the events. Loss of the folder is kept in lost_ and
 * never reset, so later waits return Lost at once.
 */
#include "platform/linux/inotify_watch.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tidebell::platform::linux_impl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kFileEvents =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
// The folder itself removed, renamed or unmounted, or the watch dropped by the kernel.
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

class InotifyWatch final : public FileWatch {
  public:
    InotifyWatch(int fd, std::string file_name) : fd_(fd), file_name_(std::move(file_name)) {}
    ~InotifyWatch() override { ::close(fd_); }
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;

    FileWake wait(std::chrono::milliseconds timeout) override {
        // Fixed once, so that events for other files and interrupted polls use up the same timeout
        // instead of restarting it.
        const Clock::time_point deadline = Clock::now() + timeout;
        for (;;) {
            if (lost_) return FileWake::Lost;
            // Rounded up: with 0.4 ms left, poll gets 1 and not 0, which would end the wait before
            // its deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd ready{fd_, POLLIN, 0};
            const int polled =
                ::poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (polled == 0) return FileWake::TimedOut;
            if (polled < 0) {
                if (errno == EINTR) continue;
                lost_ = true;
                continue;
            }
            // A change read together with the loss of the folder is reported first; the next wait
            // then returns Lost.
            if (drain()) return FileWake::Changed;
        }
    }

  private:
    // Reads every queued event; whether one concerned the file. Sets `lost_` when the folder went.
    bool drain() {
        bool changed = false;
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // EAGAIN only means that the non-blocking queue is empty, the normal end of a
                // drain.
                if (got < 0 && errno != EAGAIN) lost_ = true;
                return changed;
            }
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // len counts the name with its NUL padding, so this lands on the next record;
                // strnlen below cuts the padding off before the names are compared.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) changed = true;  // events were dropped
                if (event->mask & kFolderGone) lost_ = true;
                if ((event->mask & kFileEvents) && event->len > 0 &&
                    file_name_ == std::string_view(event->name, ::strnlen(event->name, event->len)))
                    changed = true;
            }
        }
    }

    int fd_;
    std::string file_name_;
    bool lost_ = false;
};

}  // namespace

std::unique_ptr<FileWatch> InotifyFileWatcher::watch(const std::filesystem::path& folder,
                                                     const std::string& file_name) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    // IN_UNMOUNT and IN_IGNORED are not asked for, because the kernel sends them unrequested.
    if (::inotify_add_watch(
            fd, folder.c_str(),
            kFileEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<InotifyWatch>(fd, file_name);
}

}  // namespace tidebell::platform::linux_impl
