/*
 * Turns a parsed asset database into two hash maps, full path to byte range and directory path to
 * child names, and answers every later lookup from them without parsing again. The build makes two
 * passes over the path entries, those with an r2p value first and those without one second; both
 * feed one table of child sets, copied into lists at the end. A file's location holds offsets into
 * the byte vector the view owns, so contents are copied only when a file is opened. The class's
 * virtual methods forward to the free functions.
 */
#include "data/assets_bin_vfs.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <set>

#include "error/debug_text.hpp"

namespace hullkit {

namespace {

using ChildSets = std::unordered_map<std::string, std::set<std::string>>;

// Names `path` in its parent's set, and every ancestor in its own parent's, up to "/". A name
// already in its parent's set was registered with all its ancestors: the walk stops there.
void register_path(ChildSets& dirs, std::string path, AssetsVfsBuildCounters& counters) {
    // With "/a/b/c", "c" goes into "/a/b", "b" into "/a" and "a" into "/". A following "/a/b/d"
    // adds "d", finds "b" already present and stops, having counted two names: the attempt that
    // ends the walk counts too.
    while (true) {
        // The path must start with "/", so a slash is always found. At position 0 the part before
        // it would be empty, hence the explicit "/" for the root.
        const auto slash = path.rfind('/');
        std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        ++counters.names_registered;
        if (!dirs[parent].insert(path.substr(slash + 1)).second) return;
        if (parent == "/") return;
        path = std::move(parent);
    }
}

// Returns a reference, either to the static root or to the argument itself, so the result must not
// outlive `path`. Nothing else is normalized: "a/b" without its leading slash matches no built
// key.
const std::string& key_of(const std::string& path) {
    static const std::string root = "/";
    return path.empty() ? root : path;
}

}  // namespace

Result<AssetsBinVfs, Report> build_assets_bin_vfs(std::vector<std::uint8_t> data,
                                                  AssetsVfsBuildCounters* counters) {
    AssetsVfsBuildCounters spent;
    // Writes the counters out on every return, so a caller also gets them (as zeros) when parsing
    // fails.
    struct HandOver {
        AssetsVfsBuildCounters& spent;
        AssetsVfsBuildCounters* out;
        ~HandOver() {
            if (out != nullptr) *out = spent;
        }
    } hand_over{spent, counters};
    // The full path of an entry, or empty when it has none or a longer one than the cap.
    const auto path_of = [&](const PrototypeDatabase& db, std::size_t entry, const IdIndex& ids) {
        std::optional<std::string> path = entry_path_within(db, entry, ids, kMaxAssetsVfsPathBytes);
        if (!path) return std::string();
        spent.path_bytes += path->size();
        return std::move(*path);
    };
    const ByteSpan bytes(data.data(), data.size());
    auto parsed = parse_assets_bin(bytes);
    if (!parsed) return fail(std::move(parsed).error());
    const PrototypeDatabase& db = *parsed;
    const IdIndex ids = build_id_index(db);

    ChildSets dirs;
    // Gives the root a set even when no entry is registered, so listing "/" then yields an empty
    // list, not an error.
    dirs["/"];
    std::unordered_map<std::string, FileLocation> files;
    for (std::size_t i = 0; i < db.path_entries.size(); ++i) {
        const auto value = lookup_r2p(db, db.path_entries[i].self_id);
        if (!value) continue;
        const auto decoded = decode_r2p_value(db, *value);
        if (!decoded) continue;
        const auto [blob_index, record] = *decoded;
        const auto type = prototype_type_of(blob_index);
        if (!type) continue;
        std::string path = path_of(db, i, ids);
        if (path.empty()) continue;
        const PrototypeBlob& blob = db.blobs[blob_index];
        const std::uint64_t size = prototype_record_size(*type);
        // The record index is below 2^24, so neither product can overflow.
        if (kBlobHeaderSize + (record + 1) * size > blob.data.size()) continue;
        // Needs the blob's data to be a view into `bytes`: the pointer difference is the blob's
        // offset in the file.
        const std::uint64_t blob_start =
            static_cast<std::uint64_t>(blob.data.data() - bytes.data());
        std::string key = "/" + path;
        // For a blob at offset 1000 with 500 bytes, record 2 of size 32 starts at 1000 + header +
        // 64 and ends at 1500. Ranges within one blob therefore overlap. A later entry with the
        // same path replaces the earlier location.
        files.insert_or_assign(key, FileLocation{blob_start + kBlobHeaderSize + record * size,
                                                 blob_start + blob.data.size(), *type});
        // The key is moved away here, so this has to follow its use in `files`.
        register_path(dirs, std::move(key), spent);
    }
    for (std::size_t i = 0; i < db.path_entries.size(); ++i) {
        // An entry that has a value but was dropped in the first pass, for instance because its
        // record did not fit, is passed over here too. It can still appear as a folder when a kept
        // path lies below it.
        if (lookup_r2p(db, db.path_entries[i].self_id)) continue;
        std::string path = path_of(db, i, ids);
        if (!path.empty()) register_path(dirs, "/" + path, spent);
    }

    std::unordered_map<std::string, std::vector<std::string>> listings;
    listings.reserve(dirs.size());
    for (auto& [path, names] : dirs)
        listings.emplace(path, std::vector<std::string>(names.begin(), names.end()));
    // The database views these bytes, so they are handed over only after its last use.
    return AssetsBinVfs(std::move(data), std::move(files), std::move(listings));
}

bool assets_vfs_exists(const AssetsBinVfs& vfs, const std::string& path) {
    const std::string& key = key_of(path);
    return vfs.files().contains(key) || vfs.dirs().contains(key);
}

Result<VfsMetadata, FsError> assets_vfs_metadata(const AssetsBinVfs& vfs, const std::string& path) {
    const std::string& key = key_of(path);
    // A path can be in both maps when a file's path is also the parent of another entry. The file
    // wins here, while a directory listing of the same path still works. The length runs to the
    // blob's end, matching what opening the file returns.
    if (const auto file = vfs.files().find(key); file != vfs.files().end())
        return VfsMetadata{
            VfsFileType::File, file->second.byte_end - file->second.byte_offset, {}, {}, {}};
    if (vfs.dirs().contains(key)) return VfsMetadata{VfsFileType::Directory, 0, {}, {}, {}};
    return fail(fs_not_found());
}

Result<std::vector<std::string>, FsError> assets_vfs_read_dir(const AssetsBinVfs& vfs,
                                                              const std::string& path) {
    const auto dir = vfs.dirs().find(key_of(path));
    if (dir == vfs.dirs().end()) return fail(fs_not_found());
    return dir->second;
}

Result<MemoryStream, FsError> assets_vfs_open_file(const AssetsBinVfs& vfs,
                                                   const std::string& path) {
    const auto file = vfs.files().find(key_of(path));
    if (file == vfs.files().end()) return fail(fs_not_found());
    const auto begin = vfs.data().begin();
    // The build checked that the record fits in its blob, so for a built view the range lies
    // inside the data. The stream gets its own copy and does not depend on the view's lifetime.
    return MemoryStream(
        std::vector<std::uint8_t>(begin + file->second.byte_offset, begin + file->second.byte_end));
}

std::string fmt_assets_bin_vfs(const AssetsBinVfs& vfs) {
    // Sorted copies, so that the text does not depend on the hash maps' order.
    std::map<std::string, std::string> files;
    for (const auto& [path, location] : vfs.files())
        files[path] = fmt_file_location(location);
    std::map<std::string, std::vector<std::string>> dirs(vfs.dirs().begin(), vfs.dirs().end());
    std::string text =
        fmt::format("AssetsBinVfs {{ data: [{}], files: {{", fmt::join(vfs.data(), ", "));
    // The first element is preceded by a space and later ones by a comma, so a filled map prints
    // as "{ a, b }" and an empty one as "{}".
    const char* separator = " ";
    for (const auto& [path, location] : files) {
        text += fmt::format("{}{}: {}", separator, debug_quote(path), location);
        separator = ", ";
    }
    text += files.empty() ? "}, dirs: {" : " }, dirs: {";
    separator = " ";
    for (const auto& [path, names] : dirs) {
        std::vector<std::string> quoted;
        for (const auto& name : names)
            quoted.push_back(debug_quote(name));
        text += fmt::format("{}{}: [{}]", separator, debug_quote(path), fmt::join(quoted, ", "));
        separator = ", ";
    }
    text += dirs.empty() ? "} }" : " } }";
    return text;
}

std::string AssetsBinVfs::debug_text() const {
    return fmt_assets_bin_vfs(*this);
}

Result<std::vector<std::string>, FsError> AssetsBinVfs::read_dir(const std::string& path) const {
    return assets_vfs_read_dir(*this, path);
}

Result<MemoryStream, FsError> AssetsBinVfs::open_file(const std::string& path) const {
    return assets_vfs_open_file(*this, path);
}

Result<VfsMetadata, FsError> AssetsBinVfs::metadata(const std::string& path) const {
    return assets_vfs_metadata(*this, path);
}

// An absent path is a successful false here, whereas the metadata lookup reports it as an error.
Result<bool, FsError> AssetsBinVfs::exists(const std::string& path) const {
    return assets_vfs_exists(*this, path);
}

Result<std::shared_ptr<const FsOps>, Report> assets_bin_layer(std::vector<std::uint8_t> data) {
    auto vfs = build_assets_bin_vfs(std::move(data));
    if (!vfs) return fail(std::move(vfs).error());
    return std::shared_ptr<const FsOps>(
        std::make_shared<const AssetsBinVfs>(std::move(vfs).value()));
}

}  // namespace hullkit
