/*
 * Implements path handles over a shared read-only file system, and an overlay that makes several
 * such file systems look like one. A handle joins paths as plain text and touches the file system
 * only when asked to open, list or examine something, adding the operation and its path to any
 * error. The overlay is itself a file system, so a handle can sit on top of it. Its single-path
 * calls go through one search for the first layer that has the path, while listing asks every
 * layer and merges the names.
 */
#include "game_data/game_vfs.hpp"

#include <set>

#include "error/debug_text.hpp"

namespace hullkit {

// --- GameVfs ----------------------------------------------------------------------------------

std::string GameVfs::filename() const {
    // In "/content/GameParams.data" the last slash is at 8, so the name starts at 9. For the root
    // rfind gives npos, and adding 1 wraps to 0, which yields the empty string.
    return path_.substr(path_.rfind('/') + 1);
}

// Checks the text only, so success does not mean the path exists. The error carries the relative
// path as given, not the handle's own.
Result<GameVfs, FsError> GameVfs::join(std::string_view relative) const {
    auto invalid = [&] {
        FsError error = fs_other("invalid path");
        error.path = std::string(relative);
        return fail(std::move(error));
    };
    if (relative.empty() || relative.find('\\') != std::string_view::npos) return invalid();
    std::size_t begin = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', begin);
        // For the last component slash is npos, and substr cuts the oversized length at the end of
        // the text. "content/assets.bin" gives "content" and then "assets.bin".
        const auto component = relative.substr(begin, slash - begin);
        // A leading, trailing or doubled slash shows up as an empty component, so "/a", "a/" and
        // "a//b" are all refused.
        if (component.empty() || component == "." || component == "..") return invalid();
        if (slash == std::string_view::npos) break;
        begin = slash + 1;
    }
    std::string path = path_;
    path += '/';
    path += relative;
    return GameVfs(fs_, std::move(path));
}

Result<MemoryStream, FsError> GameVfs::open_file() const {
    auto stream = fs_->open_file(path_);
    if (!stream) return fail(with_operation(std::move(stream).error(), kCouldNotOpenFile, path_));
    return stream;
}

Result<std::vector<GameVfs>, FsError> GameVfs::read_dir() const {
    auto names = fs_->read_dir(path_);
    if (!names) {
        return fail(with_operation(std::move(names).error(), kCouldNotReadDirectory, path_));
    }
    std::vector<GameVfs> children;
    children.reserve(names->size());
    // Names are appended as the file system gave them, without the checks in join. The children
    // share this handle's file system.
    for (const auto& name : *names)
        children.push_back(GameVfs(fs_, path_ + "/" + name));
    return children;
}

Result<bool, FsError> GameVfs::exists() const {
    auto found = fs_->exists(path_);
    if (!found) return fail(with_operation(std::move(found).error(), kCouldNotReadPath, path_));
    return found;
}

Result<VfsMetadata, FsError> GameVfs::metadata() const {
    auto info = fs_->metadata(path_);
    if (!info) return fail(with_operation(std::move(info).error(), kCouldNotGetMetadata, path_));
    return info;
}

// --- OverlayFs --------------------------------------------------------------------------------

std::string OverlayFs::debug_text() const {
    std::vector<std::string> layers;
    for (const auto& layer : layers_)
        layers.push_back(layer.fs().debug_text());
    return debug_fields("OverlayFs", {{"layers", debug_list(layers, DebugForm::OneLine)}},
                        DebugForm::OneLine);
}

Result<const FsOps*, FsError> OverlayFs::serving_layer(const std::string& path) const {
    // Only a layer's file system is used and its own path is ignored, so layers should be root
    // handles. An error from a layer ends the search, so a lower layer never stands in for one
    // that could not answer. The pointer returned is valid only as long as the overlay keeps its
    // layers.
    for (const auto& layer : layers_) {
        auto found = layer.fs().exists(path);
        if (!found) return fail(std::move(found).error());
        if (*found) return &layer.fs();
    }
    return fail(fs_not_found());
}

Result<std::vector<std::string>, FsError> OverlayFs::read_dir(const std::string& path) const {
    // The set drops duplicates and sorts: layers listing a, b and b, c give a, b, c.
    std::set<std::string> names;
    bool listed = false;
    std::optional<FsError> refusal;  // why a layer that has the path could not list it
    for (const auto& layer : layers_) {
        auto children = layer.fs().read_dir(path);
        if (children) {
            listed = true;
            names.insert(children->begin(), children->end());
        } else if (!refusal && children.error().kind != FsErrorKind::NotFound) {
            refusal = std::move(children).error();
        }
    }
    // An empty directory still counts as listed and succeeds. Otherwise the first error other than
    // "not found" is preferred, as it says more.
    if (!listed) return fail(refusal ? std::move(*refusal) : fs_not_found());
    return std::vector<std::string>(names.begin(), names.end());
}

Result<MemoryStream, FsError> OverlayFs::open_file(const std::string& path) const {
    auto layer = serving_layer(path);
    if (!layer) return fail(std::move(layer).error());
    // The choice of layer is final: if opening fails here, lower layers are not tried.
    return (*layer)->open_file(path);
}

Result<VfsMetadata, FsError> OverlayFs::metadata(const std::string& path) const {
    auto layer = serving_layer(path);
    if (!layer) return fail(std::move(layer).error());
    return (*layer)->metadata(path);
}

Result<bool, FsError> OverlayFs::exists(const std::string& path) const {
    auto layer = serving_layer(path);
    if (layer) return true;
    // Only "not found" means false; other errors are passed on, so a failed lookup is not taken
    // for absence.
    if (layer.error().kind == FsErrorKind::NotFound) return false;
    return fail(std::move(layer).error());
}

}  // namespace hullkit
