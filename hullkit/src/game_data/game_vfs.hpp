// GameVfs: a handle to a path in the read-only layered file system of one game build. The
// root handle has the empty path; joining gives "/content/GameParams.data" and so on. Copies
// share the file system, which lives as long as any handle. A failure that leaves a handle
// names the operation and the handle's path.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/fs_ops.hpp"
#include "error/fs_error.hpp"
#include "error/result.hpp"

namespace hullkit {

class GameVfs {
  public:
    // The root handle of a file system.
    explicit GameVfs(std::shared_ptr<const FsOps> fs) : fs_(std::move(fs)) {}

    const std::string& path() const { return path_; }
    // The last component of the path; empty for the root.
    std::string filename() const;
    const FsOps& fs() const { return *fs_; }
    const std::shared_ptr<const FsOps>& shared_fs() const { return fs_; }

    // The handle of a relative path below this one: components separated by "/", none of them
    // empty, "." or "..", and no "\" anywhere. Anything else is the error "invalid path".
    Result<GameVfs, FsError> join(std::string_view relative) const;

    Result<MemoryStream, FsError> open_file() const;
    Result<std::vector<GameVfs>, FsError> read_dir() const;
    Result<bool, FsError> exists() const;
    Result<VfsMetadata, FsError> metadata() const;

  private:
    GameVfs(std::shared_ptr<const FsOps> fs, std::string path)
        : fs_(std::move(fs)), path_(std::move(path)) {}

    std::shared_ptr<const FsOps> fs_;
    std::string path_;
};

// Layers in order of precedence: a path is served by the first layer that has it, and a
// directory lists the names of every layer that can list it, each name once. Read-only.
class OverlayFs final : public FsOps {
  public:
    explicit OverlayFs(std::vector<GameVfs> layers) : layers_(std::move(layers)) {}

    std::string debug_text() const override;
    Result<std::vector<std::string>, FsError> read_dir(const std::string& path) const override;
    Result<MemoryStream, FsError> open_file(const std::string& path) const override;
    Result<VfsMetadata, FsError> metadata(const std::string& path) const override;
    Result<bool, FsError> exists(const std::string& path) const override;

  private:
    // The first layer that has the path; nothing when none has it.
    Result<const FsOps*, FsError> serving_layer(const std::string& path) const;

    std::vector<GameVfs> layers_;
};

}  // namespace hullkit
