// FsOps: the operations a layer of the game's read-only file system provides, in sixteen
// slots. Every slot answers "not supported" unless a layer overrides it; the readers use the
// diagnostic text, list, open, metadata and exists. Paths reach a layer as the GameVfs handle
// writes them: the empty text for the root, otherwise "/" and the components joined by "/".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "error/fs_error.hpp"
#include "error/result.hpp"

namespace hullkit {

// A readable, seekable stream over a whole file held in memory.
class MemoryStream {
  public:
    enum class SeekFrom { Start, Current, End };

    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // Copies up to out.size() bytes from the position on and moves past them.
    std::size_t read(std::span<std::uint8_t> out);
    // Moves the position; false (and no move) for a position before the start.
    bool seek(std::int64_t offset, SeekFrom from);
    std::uint64_t position() const { return position_; }
    std::uint64_t size() const { return bytes_.size(); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take_bytes() && { return std::move(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

enum class VfsFileType { File, Directory };

struct VfsMetadata {
    VfsFileType file_type = VfsFileType::File;
    std::uint64_t len = 0;
    std::optional<std::chrono::system_clock::time_point> created;
    std::optional<std::chrono::system_clock::time_point> modified;
    std::optional<std::chrono::system_clock::time_point> accessed;
};

using FsStatus = Result<void, FsError>;
using FsTime = std::chrono::system_clock::time_point;

class FsOps {
  public:
    virtual ~FsOps() = default;

    /* 1 */ virtual std::string debug_text() const = 0;
    /* 2 */ virtual Result<std::vector<std::string>, FsError> read_dir(
        const std::string& path) const;
    /* 3 */ virtual FsStatus create_dir(const std::string& path) const;
    /* 4 */ virtual Result<MemoryStream, FsError> open_file(const std::string& path) const;
    /* 5 */ virtual FsStatus create_file(const std::string& path) const;
    /* 6 */ virtual FsStatus append_file(const std::string& path) const;
    /* 7 */ virtual Result<VfsMetadata, FsError> metadata(const std::string& path) const;
    /* 8 */ virtual FsStatus set_creation_time(const std::string& path, FsTime time) const;
    /* 9 */ virtual FsStatus set_modification_time(const std::string& path, FsTime time) const;
    /* 10 */ virtual FsStatus set_access_time(const std::string& path, FsTime time) const;
    /* 11 */ virtual Result<bool, FsError> exists(const std::string& path) const;
    /* 12 */ virtual FsStatus remove_file(const std::string& path) const;
    /* 13 */ virtual FsStatus remove_dir(const std::string& path) const;
    /* 14 */ virtual FsStatus copy_file(const std::string& from, const std::string& to) const;
    /* 15 */ virtual FsStatus move_file(const std::string& from, const std::string& to) const;
    /* 16 */ virtual FsStatus move_dir(const std::string& from, const std::string& to) const;
};

// What every slot a layer does not provide returns.
FsError vfs_not_supported();

}  // namespace hullkit
