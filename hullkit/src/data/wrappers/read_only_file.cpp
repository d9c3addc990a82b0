#include "data/wrappers/read_only_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace hullkit {

Result<ReadOnlyFile, IoError> ReadOnlyFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(io_error_from_errno(errno));
    return ReadOnlyFile(fd);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<struct stat, IoError> ReadOnlyFile::status() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return fail(io_error_from_errno(errno));
    return info;
}

Result<std::vector<std::uint8_t>, IoError> ReadOnlyFile::read_up_to(std::size_t limit) const {
    // The buffer follows what the file holds, not the limit: a cap of hundreds of mebibytes
    // must not cost that much (zero-filled) memory for a file of a few kilobytes. A file that
    // grew since fstat, or has no size (a pipe), is read on in doubling steps up to the limit.
    constexpr std::size_t kFirstStep = 64 * 1024;
    std::size_t expected = kFirstStep;
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0)
        expected = static_cast<std::size_t>(info.st_size) + 1;  // one more byte sees the end
    std::vector<std::uint8_t> bytes(std::min(limit, expected));
    std::size_t done = 0;
    while (done < limit) {
        if (done == bytes.size())
            bytes.resize(std::min(limit, std::max(kFirstStep, 2 * bytes.size())));
        const ssize_t got = ::read(fd_, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(io_error_from_errno(errno));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    bytes.shrink_to_fit();
    return bytes;
}

}  // namespace hullkit
