// The asset database's path tree as a read-only file-system layer: an entry that the r2p map
// resolves to a prototype record is a file holding that record and the rest of its blob; an
// entry the map does not know is a directory. Paths are looked up byte for byte ("" is "/").
// Budget: paths of at most 4 KiB, each folder named in its parent once, whatever the entries share.
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/fs_ops.hpp"
#include "error/fs_error.hpp"
#include "error/report.hpp"
#include "error/result.hpp"
#include "models/assets_bin.hpp"

namespace hullkit {

class AssetsBinVfs final : public FsOps {
  public:
    AssetsBinVfs(std::vector<std::uint8_t> data,
                 std::unordered_map<std::string, FileLocation> files,
                 std::unordered_map<std::string, std::vector<std::string>> dirs)
        : data_(std::move(data)), files_(std::move(files)), dirs_(std::move(dirs)) {}

    std::string debug_text() const override;
    Result<std::vector<std::string>, FsError> read_dir(const std::string& path) const override;
    Result<MemoryStream, FsError> open_file(const std::string& path) const override;
    Result<VfsMetadata, FsError> metadata(const std::string& path) const override;
    Result<bool, FsError> exists(const std::string& path) const override;

    const std::vector<std::uint8_t>& data() const { return data_; }
    const std::unordered_map<std::string, FileLocation>& files() const { return files_; }
    const std::unordered_map<std::string, std::vector<std::string>>& dirs() const { return dirs_; }

  private:
    std::vector<std::uint8_t> data_;
    std::unordered_map<std::string, FileLocation> files_;
    // Directory path → its children's names, sorted by bytes, each once.
    std::unordered_map<std::string, std::vector<std::string>> dirs_;
};

// An entry whose full path is longer than this is skipped like one with an empty path: names may
// be shared, so a few bytes of entries could otherwise spell very long paths.
inline constexpr std::size_t kMaxAssetsVfsPathBytes = 4096;

// What one build did: the bytes of the paths it made and the folders it named in their parents.
struct AssetsVfsBuildCounters {
    std::uint64_t path_bytes = 0;
    std::uint64_t names_registered = 0;
};

// The view over the whole content of "content/assets.bin", or the database's parse error.
Result<AssetsBinVfs, Report> build_assets_bin_vfs(std::vector<std::uint8_t> data,
                                                  AssetsVfsBuildCounters* counters = nullptr);

bool assets_vfs_exists(const AssetsBinVfs& vfs, const std::string& path);
Result<VfsMetadata, FsError> assets_vfs_metadata(const AssetsBinVfs& vfs, const std::string& path);
Result<std::vector<std::string>, FsError> assets_vfs_read_dir(const AssetsBinVfs& vfs,
                                                              const std::string& path);
Result<MemoryStream, FsError> assets_vfs_open_file(const AssetsBinVfs& vfs,
                                                   const std::string& path);
std::string fmt_assets_bin_vfs(const AssetsBinVfs& vfs);

// The asset layer of the game file system: the view as an FsOps, or the database's error.
Result<std::shared_ptr<const FsOps>, Report> assets_bin_layer(std::vector<std::uint8_t> data);

// A path value passes; a file-system error becomes the report "VFS path error" with the error
// as its single cause, raised at the caller's place.
template <class Path>
Result<Path, Report> vfs_path_error(Result<Path, FsError> result,
                                    std::source_location where = std::source_location::current()) {
    if (result) return std::move(result).value();
    Report report(std::string("VFS path error"), where);
    report.set_causes(single_cause_list(Report(std::move(result).error(), where)));
    return fail(std::move(report));
}

}  // namespace hullkit
