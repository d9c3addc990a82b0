// Opening a game installation: the numbered build folders under "bin", the newest build's
// resource index files, and the GameVfs over its package volumes in "res_packages", with the
// asset-database layer over it when one can be built.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "data/assets_bin_vfs.hpp"
#include "data/fs_ops.hpp"
#include "error/errors.hpp"
#include "error/report.hpp"
#include "error/result.hpp"
#include "game_data/game_vfs.hpp"

namespace hullkit {

// Index files larger than this are reported and skipped like files that do not parse; the
// largest the game ships are a few MiB.
inline constexpr std::uint64_t kMaxIdxFileSize = 256ULL * 1024 * 1024;

// Builds the asset-database layer from the whole content of "content/assets.bin".
using AssetLayerBuilder =
    std::function<Result<std::shared_ptr<const FsOps>, Report>(std::vector<std::uint8_t> database)>;

struct GameLoadOptions {
    // Where the "WARN: " lines go.
    std::ostream* warnings = &std::cerr;
    // The asset database's file view by default; when it fails, the index layer serves alone.
    AssetLayerBuilder asset_layer = assets_bin_layer;
};

// The build numbers under "<game_dir>/bin" in ascending order: folders only (no links), named
// by a whole unsigned 32-bit decimal number with an optional leading "+".
Result<std::vector<std::uint32_t>, GameDataError> find_builds(
    const std::filesystem::path& game_dir);

// The root handle of the newest build.
Result<GameVfs, Report> open_game_dir(const std::filesystem::path& game_dir,
                                      const GameLoadOptions& options = {});

// The root handle of the given build.
Result<GameVfs, Report> load_game_data(const std::filesystem::path& game_dir, std::uint32_t build,
                                       const GameLoadOptions& options = {});

// "<game_dir>/bin/<build>/res/texts/en/LC_MESSAGES/global.mo"; looks at nothing on disk.
std::filesystem::path translations_path(const std::filesystem::path& game_dir, std::uint32_t build);

}  // namespace hullkit
