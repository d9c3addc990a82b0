// The index file system: the read-only layer that serves the packed files of one game build
// by path, from the entries built out of its file tree and from its package volumes, which
// are memory-mapped the first time a file inside them is opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "data/fs_ops.hpp"
#include "data/idx.hpp"
#include "data/wrappers/mmap.hpp"
#include "error/fs_error.hpp"
#include "error/result.hpp"

namespace hullkit {

// Bytes [start, end) of a mapped volume; holding it keeps the mapping alive.
struct MappedRange {
    std::shared_ptr<const MappedFile> mapping;
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    std::span<const std::uint8_t> bytes() const {
        return mapping->bytes().subspan(start, end - start);
    }
};

// The package folder and the volumes mapped so far, by file name. The map grows under its
// reader-writer lock; no lock is held while a volume is opened or mapped, so two threads may
// both map one volume and the later insertion wins. A failure stores nothing: the next call
// tries again.
class MmapPkgSource {
  public:
    explicit MmapPkgSource(std::filesystem::path pkgs_dir) : pkgs_dir_(std::move(pkgs_dir)) {}
    MmapPkgSource(const MmapPkgSource&) = delete;
    MmapPkgSource& operator=(const MmapPkgSource&) = delete;

    const std::filesystem::path& pkgs_dir() const { return pkgs_dir_; }
    std::size_t mapped_volume_count() const;
    std::string debug_text() const;

  private:
    friend Result<MappedRange, FsError> map_volume_range(const MmapPkgSource& source,
                                                         const std::string& volume,
                                                         std::uint64_t start, std::uint64_t end);

    std::filesystem::path pkgs_dir_;
    mutable std::shared_mutex lock_;
    mutable std::unordered_map<std::string, std::shared_ptr<const MappedFile>> pkgs_;
};

// True for a name that stays inside the folder it is joined to: not empty, no "/" or "\",
// not "." or "..", no NUL byte. Volume names come from the index files.
bool is_plain_file_name(std::string_view name);

// Bytes [start, end) of the named volume, mapping it on first use. A volume name that is not a
// plain file name, and a volume file that does not exist, are not found; a range past the end
// of the volume is an unexpected end of file naming the range, the volume and its length.
Result<MappedRange, FsError> map_volume_range(const MmapPkgSource& source,
                                              const std::string& volume, std::uint64_t start,
                                              std::uint64_t end);

struct VfsFileEntry {
    std::shared_ptr<const std::string> volume_filename;  // shared by every file of the volume
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t unpacked_size = 0;
    std::uint64_t compression_info = 0;  // 0: stored; otherwise raw deflate
    std::uint32_t crc32 = 0;             // carried, never checked
};

// The names of a directory's direct children (single components, not paths) in ascending
// byte order, each once. A build has hundreds of thousands of them, so they are packed into
// one text per directory rather than held one allocation each.
struct VfsDirectory {
    std::string names;              // the names one after another
    std::vector<std::size_t> ends;  // where each name ends in `names`

    std::size_t size() const { return ends.size(); }
    std::string_view name(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(names).substr(begin, ends[i] - begin);
    }
    std::vector<std::string> children() const;
};

using IdxVfsEntry = std::variant<VfsFileEntry, VfsDirectory>;
using IdxVfsEntries = PathMap<IdxVfsEntry>;

// Every key of the tree as an entry, hung under its parent directory. The tree's keys move
// into the entries.
IdxVfsEntries build_idx_vfs(FileTree tree);

class IdxVfs final : public FsOps {
  public:
    IdxVfs(std::filesystem::path pkgs_dir, IdxVfsEntries entries)
        : source_(std::move(pkgs_dir)), entries_(std::move(entries)) {}

    const MmapPkgSource& source() const { return source_; }
    const IdxVfsEntries& entries() const { return entries_; }

    std::string debug_text() const override;
    Result<std::vector<std::string>, FsError> read_dir(const std::string& path) const override;
    Result<MemoryStream, FsError> open_file(const std::string& path) const override;
    Result<VfsMetadata, FsError> metadata(const std::string& path) const override;
    Result<bool, FsError> exists(const std::string& path) const override;

  private:
    MmapPkgSource source_;
    IdxVfsEntries entries_;
};

// The entry stored under the path, the empty path standing for "/"; not found otherwise.
Result<const IdxVfsEntry*, FsError> find_vfs_entry(const IdxVfs& vfs, std::string_view path);

std::string debug(const VfsFileEntry& entry, DebugForm form = DebugForm::OneLine);
std::string debug(const IdxVfsEntry& entry, DebugForm form = DebugForm::OneLine);

}  // namespace hullkit
