// Resource index files (.idx, magic "ISFP") and the file tree of one game build.
//
// An index file lists resources (file and folder names linked by id and parent id), file
// records (where a file's bytes lie: volume, offset, size, compression) and volumes (the
// package files in "res_packages"). `parse_idx` reads one file in either format version;
// `build_file_tree` joins every index file of a build into one map from full path to the
// packed file (files) or nothing (folders).
// Budget: a resolved path is at most 4 KiB in at most 256 components, so keys ≤ 4 KiB a resource.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/parser_utils.hpp"
#include "error/errors.hpp"
#include "error/result.hpp"

namespace hullkit {

inline constexpr std::uint32_t kIdxMagic = 0x50465349;  // "ISFP"
inline constexpr std::uint32_t kIdxVersion2 = 0x02000000;
inline constexpr std::uint32_t kIdxVersion1 = 0x01010004;
// The parent id of a resource at the top of the tree.
inline constexpr std::uint64_t kRootParentId = 0xdbb1a1d1b108b927;
// A resolved path longer than this, or of more components, fails the tree: every ancestor keeps
// its whole path as a key, and many resources may share one long name. A name longer than a
// path may be fails the index file ("<pointer field>: name longer than 4096 bytes").
inline constexpr std::size_t kMaxIdxPathBytes = 4096;
inline constexpr std::size_t kMaxIdxPathComponents = 256;

struct IdxResource {
    std::string name;  // one path component (may itself hold "/")
    std::uint64_t resource_ptr = 0;
    std::uint64_t id = 0;
    std::uint64_t parent_id = 0;

    bool operator==(const IdxResource&) const = default;
};

struct IdxFileInfo {
    std::uint64_t resource_id = 0;
    std::uint64_t volume_id = 0;
    std::uint64_t offset = 0;
    std::uint64_t compression_info = 0;  // 0: stored; otherwise raw deflate
    std::uint32_t size = 0;              // bytes in the volume
    std::uint32_t crc32 = 0;             // carried, never checked
    std::uint32_t unpacked_size = 0;
    std::uint32_t reserved = 0;

    bool operator==(const IdxFileInfo&) const = default;
};

struct IdxVolume {
    std::string name;  // file name inside "res_packages"
    std::uint64_t volume_id = 0;

    bool operator==(const IdxVolume&) const = default;
};

struct IdxFile {
    std::vector<IdxResource> resources;
    std::vector<IdxFileInfo> file_infos;
    std::vector<IdxVolume> volumes;

    bool operator==(const IdxFile&) const = default;
};

// One index file from its whole content. Fails with IdxError::UnsupportedVersion or
// IdxError::ParseError ("<field context>: <read failure>").
Result<IdxFile, IdxError> parse_idx(ByteSpan data);

// --- File tree --------------------------------------------------------------------------------

struct PackedFile {
    IdxVolume volume;
    IdxFileInfo file_info;

    bool operator==(const PackedFile&) const = default;
};

// Hashes paths as views, so that looking a path up needs no copy of it. Deliberately not
// noexcept: the standard maps then store each key's hash beside it instead of hashing the
// path again whenever they walk a bucket or move an element.
struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const {
        return std::hash<std::string_view>{}(path);
    }
};

// A map keyed by path that is looked up by view.
template <class Value>
using PathMap = std::unordered_map<std::string, Value, PathHash, std::equal_to<>>;

// Full path ("/content/gui/x.dds") to its packed file; folders have none. Every folder above a
// key is a key, "/" included whenever the tree is not empty.
using FileTree = PathMap<std::optional<PackedFile>>;

// What the file tree knows of one resource id: the resource and the file record of that id
// (for each, the later record of an id replaces the earlier), and, once resolved, the
// resource's full path as it stands as a key of the tree. One table serves all three, so that
// each id is looked up once.
struct ResourceSlot {
    const IdxResource* resource = nullptr;
    const IdxFileInfo* file_info = nullptr;
    const std::string* path = nullptr;
    std::uint32_t components = 0;  // of `path`, once resolved
};
using ResourceTable = std::unordered_map<std::uint64_t, ResourceSlot>;

// The lookups of one tree build and the tree itself, which remembers every resolved path as
// its key.
struct FileTreeBuild {
    ResourceTable resources;
    std::unordered_map<std::uint64_t, const IdxVolume*> volumes;
    FileTree tree;
    // Keys whose folders may not be keys yet.
    std::vector<const std::string*> lacking_folders;
    // Scratch room for one walk up a parent chain.
    std::vector<ResourceSlot*> chain;
    // Bytes of every path made, kept or not: what the path cap bounds.
    std::uint64_t path_bytes = 0;
};

// Joins the index files of one build. Fails with IdxError::ParseError "failed to find packed
// resource" when a parent id names no resource, "parent chain of resource <id> loops" when a
// chain of parents never reaches the top, and "path of resource <id> is longer than 4096 bytes"
// or "… has more than 256 components" past the path caps. `path_bytes`, when given, receives
// the bytes of the paths made.
Result<FileTree, IdxError> build_file_tree(const std::vector<IdxFile>& files,
                                           std::uint64_t* path_bytes = nullptr);

// The full path of a resource, resolving its ancestors on the way: each resolved resource
// becomes a key of the build's tree with its packed file. Walks the parent chain in a loop, so
// that deep chains do not use the stack.
Result<std::string, IdxError> resource_path(std::uint64_t id, FileTreeBuild& build);

}  // namespace hullkit
