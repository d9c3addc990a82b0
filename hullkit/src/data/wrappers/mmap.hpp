// A whole file memory-mapped read-only, unmapped when the last reference lets go.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "error/io_error.hpp"
#include "error/result.hpp"

namespace hullkit {

class MappedFile {
  public:
    // Opens and maps the file; the file handle is closed once the mapping exists. An empty
    // file has an empty mapping.
    static Result<std::shared_ptr<const MappedFile>, IoError> map(
        const std::filesystem::path& path);

    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    std::uint64_t size() const { return size_; }

  private:
    MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace hullkit
