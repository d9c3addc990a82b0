#include "data/wrappers/read_only_file.hpp"

#include <fcntl.h>
#include <unistd.h>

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
    std::vector<std::uint8_t> bytes(limit);
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t got = ::read(fd_, bytes.data() + done, limit - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(io_error_from_errno(errno));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace hullkit
