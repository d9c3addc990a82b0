// A file opened read-only through the system's descriptor calls and closed when dropped. It is
// opened without blocking, so that a pipe among game files never stalls a reader.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "error/io_error.hpp"
#include "error/result.hpp"

namespace hullkit {

class ReadOnlyFile {
  public:
    static Result<ReadOnlyFile, IoError> open(const std::filesystem::path& path);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
    ~ReadOnlyFile();

    int descriptor() const { return fd_; }
    // What fstat reports: type, size and so on.
    Result<struct stat, IoError> status() const;
    // Up to `limit` bytes from the current position; fewer where the file ends.
    Result<std::vector<std::uint8_t>, IoError> read_up_to(std::size_t limit) const;

  private:
    explicit ReadOnlyFile(int fd) : fd_(fd) {}

    int fd_;
};

}  // namespace hullkit
