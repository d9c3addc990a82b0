// Sections: record layouts · reading fields and names · parse_idx · build_file_tree
#include "data/idx.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "data/utf8.hpp"
#include "diag/diag_log.hpp"

namespace hullkit {

namespace {

// --- Record layouts ---------------------------------------------------------------------------

// One field of a record: where it lies from the record's start, its width, and the context
// that names it when it does not fit in the file.
struct Field {
    std::uint64_t offset;
    std::uint64_t width;
    std::string_view context;
};

constexpr std::string_view kHeader = "header: ";
constexpr std::string_view kMetadata = "resource metadata: ";

constexpr std::array<Field, 7> kHeaderV2{{{16, 4, kMetadata},
                                          {20, 4, kMetadata},
                                          {24, 4, kMetadata},
                                          {28, 4, kMetadata},
                                          {32, 8, kMetadata},
                                          {40, 8, kMetadata},
                                          {48, 8, kMetadata}}};
constexpr std::array<Field, 6> kHeaderV1{{{16, 4, kMetadata},
                                          {20, 4, kMetadata},
                                          {24, 4, kMetadata},
                                          {28, 4, kMetadata},
                                          {32, 4, kMetadata},
                                          {36, 4, kMetadata}}};

constexpr std::uint64_t kResourceSizeV2 = 32;
constexpr std::array<Field, 4> kResourceV2{
    {{0, 8, "resource_ptr: "}, {8, 8, "filename_ptr: "}, {16, 8, "id: "}, {24, 8, "parent_id: "}}};
constexpr std::uint64_t kResourceSizeV1 = 24;
constexpr std::array<Field, 4> kResourceV1{
    {{0, 8, "id: "}, {8, 8, "parent_id: "}, {16, 4, "name_len: "}, {20, 4, "name_ptr: "}}};

// Both versions' file records are 48 bytes and every field shares the record's context, so a
// record is read whole once it fits.
constexpr std::uint64_t kFileInfoSize = 48;

constexpr std::uint64_t kVolumeSizeV2 = 24;
constexpr std::array<Field, 3> kVolumeV2{
    {{0, 8, "volume len: "}, {8, 8, "volume name_ptr: "}, {16, 8, "volume_id: "}}};
constexpr std::uint64_t kVolumeSizeV1 = 16;
constexpr std::array<Field, 3> kVolumeV1{
    {{0, 8, "volume_id: "}, {8, 4, "volume name_len: "}, {12, 4, "volume name_ptr: "}}};

// Volume names may carry this prefix, removed once.
constexpr std::string_view kVolumePrefix = "//.//";

// --- Reading fields and names -----------------------------------------------------------------

IdxError field_error(std::string_view context, const ReadFailure& failure) {
    return IdxError{IdxError::ParseError{std::string(context) + render(failure)}};
}

IdxError field_error(std::string_view context) {
    return field_error(context, recoverable_failure());
}

IdxError file_info_error(std::uint64_t index) {
    return field_error("file_info[" + std::to_string(index) + "]: ");
}

// Reads the fields of the record at `start` in order into `values`; the first that does not
// fit fails with its context. A start that did not fit in 64 bits lies beyond the end.
std::optional<IdxError> read_fields(ByteSpan data, std::optional<std::uint64_t> start,
                                    std::span<const Field> layout, std::uint64_t* values) {
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const Field& field = layout[i];
        const auto at = start ? checked_add(*start, field.offset) : std::nullopt;
        if (!at || !fits(*at, field.width, data.size())) return field_error(field.context);
        values[i] =
            field.width == 8 ? load_u64_le(data.data() + *at) : load_u32_le(data.data() + *at);
    }
    return std::nullopt;
}

// Start of record `index` of a table, or nothing when it does not fit in 64 bits.
std::optional<std::uint64_t> record_start(std::optional<std::uint64_t> table, std::uint64_t index,
                                          std::uint64_t record_size) {
    return table ? checked_add(*table, index * record_size) : std::nullopt;
}

// How many records to reserve room for: the declared count, but never more than the rest of
// the file can hold, so that a damaged count cannot exhaust memory.
std::size_t reservation(std::uint64_t count, std::optional<std::uint64_t> table,
                        std::uint64_t record_size, std::uint64_t size) {
    if (!table || *table >= size) return 0;
    return static_cast<std::size_t>(std::min(count, (size - *table) / record_size));
}

IdxError name_too_long(std::string_view pointer_context) {
    return IdxError{IdxError::ParseError{std::string(pointer_context) + "name longer than " +
                                         std::to_string(kMaxIdxPathBytes) + " bytes"}};
}

// A version 2 name: from record start + pointer to the first zero byte or the end of the file.
// Records may share one name: no more than a path may hold is looked at.
Result<std::string, IdxError> name_v2(ByteSpan data, std::uint64_t record, std::uint64_t pointer,
                                      std::string_view pointer_context) {
    const auto start = checked_add(record, pointer);
    if (!start || *start > data.size()) return fail(field_error(pointer_context));
    const std::uint64_t room = std::min<std::uint64_t>(data.size() - *start, kMaxIdxPathBytes + 1);
    const ByteSpan near = data.first(static_cast<std::size_t>(*start + room));
    if (room > kMaxIdxPathBytes && as_text(near.subspan(*start)).find('\0') == std::string::npos)
        return fail(name_too_long(pointer_context));
    auto name = read_null_terminated(near, *start);
    if (!name) return fail(IdxError{IdxError::ParseError{std::move(name).error()}});
    return std::move(name).value();
}

// A version 1 name: at most `length` bytes from the length field + pointer, cut at the first
// zero byte and at the end of the file; invalid UTF-8 is replaced.
Result<std::string, IdxError> name_v1(ByteSpan data, std::uint64_t length_field,
                                      std::uint64_t length, std::uint64_t pointer,
                                      std::string_view pointer_context) {
    const auto start = checked_add(length_field, pointer);
    if (!start || *start > data.size()) return fail(field_error(pointer_context));
    const std::uint64_t room =
        std::min({length, data.size() - *start, std::uint64_t{kMaxIdxPathBytes} + 1});
    auto bytes = as_text(data.subspan(*start, room));
    bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.size() > kMaxIdxPathBytes) return fail(name_too_long(pointer_context));
    return utf8_lossy(bytes);
}

std::string without_volume_prefix(std::string name) {
    if (name.starts_with(kVolumePrefix)) name.erase(0, kVolumePrefix.size());
    return name;
}

// The counts and table starts of the header continuation.
struct Tables {
    std::uint64_t resource_count = 0;
    std::uint64_t file_count = 0;
    std::uint64_t volume_count = 0;
    std::optional<std::uint64_t> resources;
    std::optional<std::uint64_t> files;
    std::optional<std::uint64_t> volumes;
};

Result<Tables, IdxError> read_tables(ByteSpan data, bool v2) {
    std::array<std::uint64_t, 7> v{};
    Tables t;
    if (v2) {
        if (auto e = read_fields(data, 0, kHeaderV2, v.data())) return fail(std::move(*e));
        // Table offsets count from byte 16.
        t = {v[0], v[1], v[2], checked_add(16, v[4]), checked_add(16, v[5]), checked_add(16, v[6])};
    } else {
        if (auto e = read_fields(data, 0, kHeaderV1, v.data())) return fail(std::move(*e));
        t = {v[0], v[2], v[4], 16 + v[1], 16 + v[3], 16 + v[5]};
    }
    return t;
}

Result<IdxResource, IdxError> read_resource(ByteSpan data, std::optional<std::uint64_t> start,
                                            bool v2) {
    std::array<std::uint64_t, 4> v{};
    if (auto e = read_fields(data, start, v2 ? kResourceV2 : kResourceV1, v.data()))
        return fail(std::move(*e));
    IdxResource resource;
    if (v2) {
        auto name = name_v2(data, *start, v[1], kResourceV2[1].context);
        if (!name) return fail(std::move(name).error());
        resource = {std::move(name).value(), v[0], v[2], v[3]};
    } else {
        auto name = name_v1(data, *start + 16, v[2], v[3], kResourceV1[3].context);
        if (!name) return fail(std::move(name).error());
        resource = {std::move(name).value(), 0, v[0], v[1]};
    }
    return resource;
}

Result<IdxFileInfo, IdxError> read_file_info(ByteSpan data, std::optional<std::uint64_t> start,
                                             std::uint64_t index, bool v2) {
    if (!start || !fits(*start, kFileInfoSize, data.size())) return fail(file_info_error(index));
    const std::uint8_t* r = data.data() + *start;
    IdxFileInfo info;
    if (v2) {
        info = {load_u64_le(r),      load_u64_le(r + 8),  load_u64_le(r + 16), load_u64_le(r + 24),
                load_u32_le(r + 32), load_u32_le(r + 36), load_u32_le(r + 40), load_u32_le(r + 44)};
    } else {
        // Bytes 8 to 11 must be present but are not read; `reserved` stays 0.
        info = {load_u64_le(r + 32), load_u64_le(r + 40), load_u64_le(r),      load_u64_le(r + 24),
                load_u32_le(r + 12), load_u32_le(r + 16), load_u32_le(r + 20), 0};
    }
    return info;
}

Result<IdxVolume, IdxError> read_volume(ByteSpan data, std::optional<std::uint64_t> start,
                                        bool v2) {
    std::array<std::uint64_t, 3> v{};
    if (auto e = read_fields(data, start, v2 ? kVolumeV2 : kVolumeV1, v.data()))
        return fail(std::move(*e));
    if (v2) {
        auto name = name_v2(data, *start, v[1], kVolumeV2[1].context);
        if (!name) return fail(std::move(name).error());
        return IdxVolume{without_volume_prefix(std::move(name).value()), v[2]};
    }
    auto name = name_v1(data, *start + 8, v[1], v[2], kVolumeV1[2].context);
    if (!name) return fail(std::move(name).error());
    return IdxVolume{without_volume_prefix(std::move(name).value()), v[0]};
}

}  // namespace

// --- parse_idx --------------------------------------------------------------------------------

Result<IdxFile, IdxError> parse_idx(ByteSpan data) {
    if (data.size() < 4) return fail(field_error(kHeader));
    if (load_u32_le(data.data()) != kIdxMagic) return fail(field_error(kHeader, fatal_failure()));
    // The version is looked at only once the whole 16-byte header is there.
    if (data.size() < 16) return fail(field_error(kHeader));
    const std::uint32_t version = load_u32_le(data.data() + 4);
    if (version != kIdxVersion2 && version != kIdxVersion1)
        return fail(IdxError{IdxError::UnsupportedVersion{version}});
    const bool v2 = version == kIdxVersion2;

    auto tables = read_tables(data, v2);
    if (!tables) return fail(std::move(tables).error());
    const Tables& t = *tables;
    IdxFile file;

    const std::uint64_t resource_size = v2 ? kResourceSizeV2 : kResourceSizeV1;
    file.resources.reserve(reservation(t.resource_count, t.resources, resource_size, data.size()));
    for (std::uint64_t i = 0; i < t.resource_count; ++i) {
        auto resource = read_resource(data, record_start(t.resources, i, resource_size), v2);
        if (!resource) return fail(std::move(resource).error());
        file.resources.push_back(std::move(resource).value());
    }

    file.file_infos.reserve(reservation(t.file_count, t.files, kFileInfoSize, data.size()));
    for (std::uint64_t i = 0; i < t.file_count; ++i) {
        auto info = read_file_info(data, record_start(t.files, i, kFileInfoSize), i, v2);
        if (!info) return fail(std::move(info).error());
        file.file_infos.push_back(*info);
    }

    const std::uint64_t volume_size = v2 ? kVolumeSizeV2 : kVolumeSizeV1;
    file.volumes.reserve(reservation(t.volume_count, t.volumes, volume_size, data.size()));
    for (std::uint64_t i = 0; i < t.volume_count; ++i) {
        auto volume = read_volume(data, record_start(t.volumes, i, volume_size), v2);
        if (!volume) return fail(std::move(volume).error());
        file.volumes.push_back(std::move(volume).value());
    }
    return file;
}

// --- build_file_tree --------------------------------------------------------------------------

namespace {

IdxError missing_resource() {
    return IdxError{IdxError::ParseError{"failed to find packed resource"}};
}

// Adds the folders above a key: split at every "/", each leading run of components except the
// whole key, joined by "/" after one leading "/". Empty components right after the root vanish
// in that joining ("//c2/d" lies in "/c2"), so the folders are "/" and the key's prefixes up to
// each later "/" once its leading slashes are reduced to one. They are added from the longest
// on; the first that is already a key ends the walk, since the folders above every key are
// there by the end: added with it where it was walked, or lying on its parent's path
// (may_lack_folders).
void add_folders_above(std::string_view key, FileTree& tree) {
    const std::size_t first = key.find_first_not_of('/');
    if (first != std::string_view::npos) {
        const std::string_view reduced = key.substr(first - 1);
        for (std::size_t slash = reduced.rfind('/'); slash != 0 && slash != std::string_view::npos;
             slash = reduced.rfind('/', slash - 1)) {
            if (!tree.try_emplace(std::string(reduced.substr(0, slash)), std::nullopt).second)
                return;
        }
    }
    tree.try_emplace("/", std::nullopt);
}

// Whether the folders above a resource's path can be missing from the tree. A resource below
// another one, with a name free of "/", lies directly in its parent's path, which is a key of
// its own and has its folders added when it is walked; a path starting "//" (below a top
// resource with an empty name) does not, since its folders are formed without the empty
// component.
bool may_lack_folders(const IdxResource& resource, std::string_view path) {
    return resource.parent_id == kRootParentId || resource.name.find('/') != std::string::npos ||
           path.starts_with("//");
}

// The packed file of a resource: its file record and the volume that record names, when both
// are known; a folder otherwise.
std::optional<PackedFile> packed_file(const ResourceSlot& slot, const FileTreeBuild& build) {
    if (slot.file_info == nullptr) return std::nullopt;
    const auto volume = build.volumes.find(slot.file_info->volume_id);
    if (volume == build.volumes.end()) return std::nullopt;
    return PackedFile{*volume->second, *slot.file_info};
}

IdxError path_too_deep(const ResourceSlot& slot) {
    return IdxError{IdxError::ParseError{"path of resource " + std::to_string(slot.resource->id) +
                                         " has more than " + std::to_string(kMaxIdxPathComponents) +
                                         " components"}};
}

// The tree key of the resource in `slot`, resolving it and its ancestors when they are not
// known yet: up the parent chain in a loop to the top or to the first ancestor whose path is
// known, then down again, putting each path into the tree on the way.
Result<const std::string*, IdxError> resolve_path(ResourceSlot& slot, FileTreeBuild& build) {
    if (slot.path != nullptr) return slot.path;
    auto& chain = build.chain;
    chain.assign(1, &slot);
    const std::string* known = nullptr;
    std::uint64_t known_components = 0;
    for (const ResourceSlot* current = &slot; current->resource->parent_id != kRootParentId;) {
        const auto parent = build.resources.find(current->resource->parent_id);
        if (parent == build.resources.end() || parent->second.resource == nullptr)
            return fail(missing_resource());
        if (parent->second.path != nullptr) {
            known = parent->second.path;
            known_components = parent->second.components;
            break;
        }
        current = &parent->second;
        chain.push_back(&parent->second);
        // A chain longer than the ids there are has returned to itself; one longer than a path
        // may be is refused as soon as it is.
        if (chain.size() > kMaxIdxPathComponents && chain.size() <= build.resources.size())
            return fail(path_too_deep(slot));
        if (chain.size() > build.resources.size()) {
            return fail(IdxError{IdxError::ParseError{
                "parent chain of resource " + std::to_string(slot.resource->id) + " loops"}});
        }
    }
    // The caps are checked before a byte is joined: the whole path's length and depth are known
    // from the known ancestor and the names on the chain.
    const std::uint64_t components = known_components + chain.size();
    std::uint64_t length = known != nullptr ? known->size() : 0;
    for (const ResourceSlot* link : chain)
        length += 1 + link->resource->name.size();
    if (components > kMaxIdxPathComponents) return fail(path_too_deep(slot));
    if (length > kMaxIdxPathBytes) {
        return fail(IdxError{IdxError::ParseError{
            "path of resource " + std::to_string(slot.resource->id) + " is longer than " +
            std::to_string(kMaxIdxPathBytes) + " bytes"}});
    }
    std::string path = known != nullptr ? *known : std::string();
    std::uint32_t depth = static_cast<std::uint32_t>(components - chain.size());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ResourceSlot& resolved = **it;
        path += '/';
        path += resolved.resource->name;
        build.path_bytes += path.size();
        resolved.components = ++depth;
        std::string key = it + 1 == chain.rend() ? std::move(path) : path;
        // A path that is already a key keeps its key and takes the later value.
        const auto& entry =
            *build.tree.insert_or_assign(std::move(key), packed_file(resolved, build)).first;
        resolved.path = &entry.first;
        if (may_lack_folders(*resolved.resource, entry.first))
            build.lacking_folders.push_back(&entry.first);
    }
    return slot.path;
}

}  // namespace

Result<std::string, IdxError> resource_path(std::uint64_t id, FileTreeBuild& build) {
    const auto slot = build.resources.find(id);
    if (slot == build.resources.end() || slot->second.resource == nullptr)
        return fail(missing_resource());
    auto path = resolve_path(slot->second, build);
    if (!path) return fail(std::move(path).error());
    return **path;
}

Result<FileTree, IdxError> build_file_tree(const std::vector<IdxFile>& files,
                                           std::uint64_t* path_bytes) {
    struct HandOver {
        const FileTreeBuild& build;
        std::uint64_t* out;
        ~HandOver() {
            if (out != nullptr) *out = build.path_bytes;
        }
    };
    std::size_t total = 0;
    for (const auto& file : files)
        total += file.resources.size();

    FileTreeBuild build;
    const HandOver hand_over{build, path_bytes};
    build.resources.reserve(total);
    build.tree.reserve(total + 1);
    for (const auto& file : files) {
        for (const auto& resource : file.resources)
            build.resources[resource.id].resource = &resource;
        for (const auto& info : file.file_infos)
            build.resources[info.resource_id].file_info = &info;
        for (const auto& volume : file.volumes) {
            auto [slot, added] = build.volumes.try_emplace(volume.volume_id, &volume);
            if (!added) {
                slot->second = &volume;
                diag(DiagLevel::Warn, "data::idx", "duplicate volume ID?");
            }
        }
    }

    // A file record for an id that no resource has is never reached.
    for (auto& [id, slot] : build.resources) {
        if (slot.resource == nullptr) continue;
        auto path = resolve_path(slot, build);
        if (!path) return fail(std::move(path).error());
    }
    // Elements keep their place while the map grows, so the collected keys stay valid.
    for (const std::string* key : build.lacking_folders)
        add_folders_above(*key, build.tree);
    return std::move(build.tree);
}

}  // namespace hullkit
