#include "data/wrappers/mmap.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hullkit {

namespace {

// Closes the descriptor on every path out of map().
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Result<std::shared_ptr<const MappedFile>, IoError> MappedFile::map(
    const std::filesystem::path& path) {
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return fail(io_error_from_errno(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return fail(io_error_from_errno(errno));
    // Only a regular file can be mapped (the open did not wait on a pipe either).
    if (!S_ISREG(info.st_mode))
        return fail(io_error_from_errno(S_ISDIR(info.st_mode) ? EISDIR : ENODEV));
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size == 0) return std::shared_ptr<const MappedFile>(new MappedFile(nullptr, 0));
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (data == MAP_FAILED) return fail(io_error_from_errno(errno));
    return std::shared_ptr<const MappedFile>(
        new MappedFile(static_cast<const std::uint8_t*>(data), size));
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace hullkit
