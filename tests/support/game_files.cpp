/*
 * Builds the binary files of a synthetic game installation in memory and writes them to disk.
 * pack_game_files turns a list of files into index tables and volume bytes, write_idx lays the
 * tables out, and write_build puts everything in its folders; ship_build feeds the same path with
 * generated hulls, turrets and an asset database. The writers share one method: reserve zeroed
 * fixed-size records, append the variable data at the end of the buffer, then store its offset in
 * the record, so the order of appends decides the offsets. The returned images remember where the
 * parts landed, which lets the damaging helpers alter a chosen record.
 */
#include "support/game_files.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "diag/error_stream.hpp"
#include "support/game_params.hpp"

namespace hullkit::testing {

namespace fs = std::filesystem;

Bytes to_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string as_string(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Stores the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01. The
// buffer grows with zeros when it is too short, so a write at out.size() appends, and later
// writers depend on that.
void put_u32(Bytes& out, std::uint64_t at, std::uint32_t value) {
    if (out.size() < at + 4) out.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Low half first, which together with put_u32 gives eight little-endian bytes.
void put_u64(Bytes& out, std::uint64_t at, std::uint64_t value) {
    put_u32(out, at, static_cast<std::uint32_t>(value));
    put_u32(out, at + 4, static_cast<std::uint32_t>(value >> 32));
}

ByteSpan span_of(const Bytes& bytes) {
    return {bytes.data(), bytes.size()};
}

std::string upper_hex(std::uint64_t value) {
    // Sixteen hexadecimal digits for the largest 64-bit value, and the closing zero.
    char text[17];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string out_of_bounds_text(std::uint64_t offset) {
    return "data extends beyond file at 0x" + upper_hex(offset);
}

// Fills each record with its own number, counted from 1, so a misplaced read shows which record it
// hit: two records of three bytes give 1 1 1 2 2 2. The number is cut to a byte, so record 256 is
// filled with 0. A size of 0 gives an empty result, and the division is not reached.
Bytes numbered_records(std::size_t count, std::size_t size) {
    Bytes out(count * size);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(i / size + 1);
    return out;
}

// --- Index files ------------------------------------------------------------------------------

namespace {

struct Layout {
    std::uint64_t header;
    std::uint64_t resource;
    std::uint64_t file = 48;
    std::uint64_t volume;
};

// The sizes follow from the fields the two writers store. The version 2 header ends with a 64-bit
// offset at 48, hence 56, and its resource and volume records are four and three 64-bit fields.
// Version 1 ends its header with a 32-bit offset at 36, hence 40, and keeps name lengths and
// offsets in 32 bits, hence 24 and 16.
constexpr Layout kLayoutV2{56, 32, 48, 24};
constexpr Layout kLayoutV1{40, 24, 48, 16};

// Writes the text with a closing zero, which is why the name positions advance by the length plus
// one.
void put_text(Bytes& out, std::uint64_t at, std::string_view text) {
    if (out.size() < at + text.size() + 1) out.resize(at + text.size() + 1);
    std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    out[at + text.size()] = 0;
}

// Places each table's names right after it (name positions count forward from their
// record), so that cutting a later table short leaves every earlier part whole.
IdxImage lay_out(const IdxFile& idx, std::uint32_t version, const Layout& layout) {
    IdxImage image;
    image.version = version;
    image.resource_table = layout.header;
    // For example, version 2 with resources "a" and "bc": the table starts at 56 and takes 64
    // bytes, so the names lie at 120 and 122 and the file table starts at 125. Nothing is aligned.
    std::uint64_t at = image.resource_table + idx.resources.size() * layout.resource;
    for (const auto& resource : idx.resources) {
        image.resource_names.push_back(at);
        at += resource.name.size() + 1;
    }
    image.file_table = at;
    image.volume_table = image.file_table + idx.file_infos.size() * layout.file;
    at = image.volume_table + idx.volumes.size() * layout.volume;
    for (const auto& volume : idx.volumes) {
        image.volume_names.push_back(at);
        at += volume.name.size() + 1;
    }
    const std::uint64_t end = at;
    // The whole file is reserved here, so the writers fill it in without growing it, and the bytes
    // they don't set stay zero.
    image.bytes.assign(end, 0);
    put_u32(image.bytes, 0, kIdxMagic);
    put_u32(image.bytes, 4, version);
    return image;
}

}  // namespace

// Takes the record size from the image's own version; the damaging helpers find their records
// through this, so the version must match the writer that filled the image.
std::uint64_t IdxImage::resource_record(std::size_t i) const {
    return resource_table + i * (version == kIdxVersion2 ? kLayoutV2 : kLayoutV1).resource;
}

std::uint64_t IdxImage::file_record(std::size_t i) const {
    return file_table + i * 48;
}

std::uint64_t IdxImage::volume_record(std::size_t i) const {
    return volume_table + i * (version == kIdxVersion2 ? kLayoutV2 : kLayoutV1).volume;
}

// Fills the layout from lay_out with 64-bit offsets. Table offsets count from byte 16, so a
// resource table at 56 is stored as 40, while a name's offset counts from the start of its own
// record.
IdxImage write_idx_v2(const IdxFile& idx) {
    IdxImage image = lay_out(idx, kIdxVersion2, kLayoutV2);
    Bytes& b = image.bytes;
    put_u32(b, 16, static_cast<std::uint32_t>(idx.resources.size()));
    put_u32(b, 20, static_cast<std::uint32_t>(idx.file_infos.size()));
    put_u32(b, 24, static_cast<std::uint32_t>(idx.volumes.size()));
    put_u64(b, 32, image.resource_table - 16);
    put_u64(b, 40, image.file_table - 16);
    put_u64(b, 48, image.volume_table - 16);
    for (std::size_t i = 0; i < idx.resources.size(); ++i) {
        const auto& r = idx.resources[i];
        const std::uint64_t at = image.resource_record(i);
        put_u64(b, at, r.resource_ptr);
        // With the names at 120 and 122 and records at 56 and 88, the stored offsets are 64 and
        // 34.
        put_u64(b, at + 8, image.resource_names[i] - at);
        put_u64(b, at + 16, r.id);
        put_u64(b, at + 24, r.parent_id);
        put_text(b, image.resource_names[i], r.name);
    }
    for (std::size_t i = 0; i < idx.file_infos.size(); ++i) {
        const auto& f = idx.file_infos[i];
        const std::uint64_t at = image.file_record(i);
        put_u64(b, at, f.resource_id);
        put_u64(b, at + 8, f.volume_id);
        put_u64(b, at + 16, f.offset);
        put_u64(b, at + 24, f.compression_info);
        put_u32(b, at + 32, f.size);
        put_u32(b, at + 36, f.crc32);
        put_u32(b, at + 40, f.unpacked_size);
        put_u32(b, at + 44, f.reserved);
    }
    for (std::size_t i = 0; i < idx.volumes.size(); ++i) {
        const auto& v = idx.volumes[i];
        const std::uint64_t at = image.volume_record(i);
        // The stored length includes the closing zero that put_text writes.
        put_u64(b, at, v.name.size() + 1);
        put_u64(b, at + 8, image.volume_names[i] - at);
        put_u64(b, at + 16, v.volume_id);
        put_text(b, image.volume_names[i], v.name);
    }
    return image;
}

// Same tables as version 2 but with 32-bit counts and offsets, each count followed by its table's
// offset from byte 16. Resource records start with the id here and hold a name length, and file
// records put the offset first.
IdxImage write_idx_v1(const IdxFile& idx) {
    IdxImage image = lay_out(idx, kIdxVersion1, kLayoutV1);
    Bytes& b = image.bytes;
    put_u32(b, 16, static_cast<std::uint32_t>(idx.resources.size()));
    put_u32(b, 20, static_cast<std::uint32_t>(image.resource_table - 16));
    put_u32(b, 24, static_cast<std::uint32_t>(idx.file_infos.size()));
    put_u32(b, 28, static_cast<std::uint32_t>(image.file_table - 16));
    put_u32(b, 32, static_cast<std::uint32_t>(idx.volumes.size()));
    put_u32(b, 36, static_cast<std::uint32_t>(image.volume_table - 16));
    for (std::size_t i = 0; i < idx.resources.size(); ++i) {
        const auto& r = idx.resources[i];
        const std::uint64_t at = image.resource_record(i);
        put_u64(b, at, r.id);
        put_u64(b, at + 8, r.parent_id);
        put_u32(b, at + 16, static_cast<std::uint32_t>(r.name.size() + 1));
        // The name offset counts from the length field at byte 16 of the record, not from the
        // record itself. With a single resource the record is at 40 and the name at 64, so 64 - 56
        // = 8 is stored.
        put_u32(b, at + 20, static_cast<std::uint32_t>(image.resource_names[i] - (at + 16)));
        put_text(b, image.resource_names[i], r.name);
    }
    for (std::size_t i = 0; i < idx.file_infos.size(); ++i) {
        const auto& f = idx.file_infos[i];
        const std::uint64_t at = image.file_record(i);
        // Bytes 8 to 11 of the record are left zero, and the reserved value of the entry is not
        // stored in this version.
        put_u64(b, at, f.offset);
        put_u32(b, at + 12, f.size);
        put_u32(b, at + 16, f.crc32);
        put_u32(b, at + 20, f.unpacked_size);
        put_u64(b, at + 24, f.compression_info);
        put_u64(b, at + 32, f.resource_id);
        put_u64(b, at + 40, f.volume_id);
    }
    for (std::size_t i = 0; i < idx.volumes.size(); ++i) {
        const auto& v = idx.volumes[i];
        const std::uint64_t at = image.volume_record(i);
        put_u64(b, at, v.volume_id);
        put_u32(b, at + 8, static_cast<std::uint32_t>(v.name.size() + 1));
        // Counted from the name length at byte 8 of the record, as with the resource names.
        put_u32(b, at + 12, static_cast<std::uint32_t>(image.volume_names[i] - (at + 8)));
        put_text(b, image.volume_names[i], v.name);
    }
    return image;
}

IdxImage write_idx(const IdxFile& idx, std::uint32_t version) {
    // A version other than 1 gives a version 2 file.
    return version == kIdxVersion1 ? write_idx_v1(idx) : write_idx_v2(idx);
}

// Ends the file inside record i, keeping the first `keep` bytes of it. The volume table and volume
// names go too, while the resource table and its names lie earlier and stay whole. A `keep` that
// reaches past the present end would add zeros instead.
void cut_file_record(IdxImage& image, std::size_t i, std::uint64_t keep) {
    image.bytes.resize(image.file_record(i) + keep);
}

// Drops the volume names as well, since they follow the volume table; the resource and file tables
// are untouched.
void cut_volume_record(IdxImage& image, std::size_t i, std::uint64_t keep) {
    image.bytes.resize(image.volume_record(i) + keep);
}

// The byte 0xFF cannot occur in UTF-8, so the name stops being valid text while its length and
// place stay the same. For an empty name it replaces the closing zero. An index out of range
// throws.
void break_resource_name(IdxImage& image, std::size_t i) {
    image.bytes.at(image.resource_names.at(i)) = 0xFF;
}

namespace {

// Rewrites only the offset, against the base its version uses: the record start in version 2, byte
// 16 of the record in version 1. `at` must not lie before that base, since the subtraction is
// unsigned.
void point_resource_name(IdxImage& image, std::size_t i, std::uint64_t at) {
    const std::uint64_t record = image.resource_record(i);
    if (image.version == kIdxVersion2) {
        put_u64(image.bytes, record + 8, at - record);
    } else {
        put_u32(image.bytes, record + 20, static_cast<std::uint32_t>(at - (record + 16)));
    }
}

}  // namespace

void share_resource_name(IdxImage& image, std::size_t from, std::size_t to) {
    point_resource_name(image, to, image.resource_names.at(from));
    // Version 1 also stores the name's length, so it has to be copied along; otherwise the second
    // record would read the shared text with the length of its old name.
    if (image.version != kIdxVersion2) {
        const std::uint64_t length = image.resource_record(from) + 16;
        put_u32(image.bytes, image.resource_record(to) + 16,
                load_u32_le(image.bytes.data() + length));
    }
}

// Appends the name without a closing zero, so the file ends with its last character, and points
// record i at it. In version 1 the caller chooses the stored length, which need not match the
// text; version 2 has no length field and name_len is ignored there. The old name stays in the
// file, no longer referred to by this record.
void end_file_with_resource_name(IdxImage& image, std::size_t i, std::string_view name,
                                 std::uint32_t name_len) {
    const std::uint64_t at = image.bytes.size();
    image.bytes.insert(image.bytes.end(), name.begin(), name.end());
    point_resource_name(image, i, at);
    if (image.version == kIdxVersion1)
        put_u32(image.bytes, image.resource_record(i) + 16, name_len);
}

void point_resource_name_past_end(IdxImage& image, std::size_t i) {
    // One beyond the end rather than at the end, so the position lies outside the file even for a
    // read of no bytes.
    point_resource_name(image, i, image.bytes.size() + 1);
}

// --- Package volumes --------------------------------------------------------------------------

Bytes raw_deflate(std::string_view content) {
    // Zeroed allocator fields make zlib use its default allocator.
    z_stream z{};
    // The negative window size asks for a bare deflate stream without the zlib header and
    // checksum.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can
    // complete.
    Bytes out(deflateBound(&z, static_cast<uLong>(content.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    // The state is released before the status is checked, so the throw below doesn't leak it.
    // total_out remains readable afterwards.
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    out.resize(z.total_out);
    return out;
}

namespace {

Bytes packed_bytes(const GameFile& file) {
    switch (file.packing) {
        case Packing::Stored:
            return to_bytes(file.content);
        case Packing::Deflated:
            return raw_deflate(file.content);
        case Packing::DeflateCutShort: {
            Bytes bytes = raw_deflate(file.content);
            // Half the stream is missing, so inflating it runs out of input before the end mark.
            bytes.resize(bytes.size() / 2);
            return bytes;
        }
        case Packing::Garbage:
            // Read as deflate, the first three bits of 0xff announce a final block of the reserved
            // type 3, which an inflater rejects.
            return to_bytes("\xff\xff\xff\xff");
    }
    return {};
}

}  // namespace

GamePackages pack_game_files(const std::vector<GameFile>& files, std::uint64_t first_id,
                             std::uint64_t first_volume_id) {
    GamePackages packages;
    std::map<std::string, std::uint64_t> folder_ids;
    std::map<std::string, std::uint64_t> volume_ids;
    std::uint64_t next_id = first_id;

    for (const auto& file : files) {
        // A resource for every folder on the way, then one for the file.
        std::uint64_t parent = kRootParentId;
        std::size_t begin = 0;
        for (std::size_t slash = file.path.find('/'); slash != std::string::npos;
             slash = file.path.find('/', begin)) {
            // Keyed by the whole path up to the slash, so "a/x" and "b/x" are two folders,
            // although the resource record stores just the last part, "x".
            const std::string folder = file.path.substr(0, slash);
            auto [slot, added] = folder_ids.try_emplace(folder, next_id);
            if (added) {
                packages.idx.resources.push_back(
                    {file.path.substr(begin, slash - begin), 0, next_id++, parent});
            }
            parent = slot->second;
            begin = slash + 1;
        }
        const std::uint64_t id = next_id++;
        packages.idx.resources.push_back({file.path.substr(begin), 0, id, parent});

        // The id is computed from the map's size before the insertion, so new volumes get
        // consecutive ids; for a known volume try_emplace ignores it and keeps the first one.
        auto [volume, new_volume] =
            volume_ids.try_emplace(file.volume, first_volume_id + volume_ids.size());
        if (new_volume) packages.idx.volumes.push_back({file.volume, volume->second});
        Bytes& data = packages.volumes[file.volume];
        const Bytes packed = packed_bytes(file);

        IdxFileInfo info;
        info.resource_id = id;
        info.volume_id = volume->second;
        // Must be read before the packed bytes are appended. Files of one volume lie back to back,
        // each starting where the previous one ended.
        info.offset = data.size();
        info.compression_info = file.packing == Packing::Stored ? 0 : 1;
        // extra_size raises only the size the record claims; the volume still receives just the
        // packed bytes. For the last file in a volume the claim then reaches beyond its end.
        info.size = static_cast<std::uint32_t>(packed.size()) + file.extra_size;
        // The checksum covers the content before packing, so it stays that of the intended content
        // even when the packed bytes are cut short or garbage.
        info.crc32 =
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(file.content.data()),
                                             static_cast<uInt>(file.content.size())));
        info.unpacked_size =
            file.unpacked_size.value_or(static_cast<std::uint32_t>(file.content.size()));
        packages.idx.file_infos.push_back(info);
        data.insert(data.end(), packed.begin(), packed.end());
    }
    return packages;
}

// --- Installations ----------------------------------------------------------------------------

void write_bytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in its error state too, so this one check covers both the
    // open and the write.
    if (!out) throw std::runtime_error("could not write " + path.string());
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    write_bytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The index and the translations go into the build's own numbered folder, but the volumes go into
// the common res_packages. Writing two builds into one game folder therefore replaces volumes of
// the same name. The replays folder is made even though nothing is put in it.
void write_build(const fs::path& game_dir, const SyntheticBuild& build) {
    const GamePackages packages = pack_game_files(build.files);
    write_bytes(game_dir / "bin" / std::to_string(build.number) / "idx" / build.idx_name,
                write_idx(packages.idx, build.idx_version).bytes);
    fs::create_directories(game_dir / "res_packages");
    for (const auto& [name, bytes] : packages.volumes)
        write_bytes(game_dir / "res_packages" / name, bytes);
    // An empty global_mo leaves the translation file out altogether.
    if (!build.global_mo.empty()) {
        write_bytes(game_dir / "bin" / std::to_string(build.number) / "res" / "texts" / "en" /
                        "LC_MESSAGES" / "global.mo",
                    build.global_mo);
    }
    fs::create_directories(game_dir / "replays");
}

std::vector<GameFile> sample_game_files() {
    // Two hundred nearly identical rows, ids 4000000 to 4000199, compress well, so the packed and
    // unpacked sizes differ clearly.
    std::string ships = "<ships>\n";
    for (int i = 0; i < 200; ++i)
        ships += "  <ship id=\"" + std::to_string(4'000'000 + i) + "\" tier=\"10\"/>\n";
    ships += "</ships>\n";
    return {
        {"content/readme.txt", "Synthetic game files for the Tidebell tests.\n", Packing::Stored},
        {"content/gameplay/ships.xml", ships, Packing::Deflated},
        {"gui/flags/flag_01.txt", std::string(4096, 'F') + "\n", Packing::Deflated, "vol_02.pkg"},
        {"scripts/entity_defs/alias.xml", sample_alias_xml(), Packing::Stored, "vol_02.pkg"},
        {"scripts/entities.xml", sample_entities_xml(), Packing::Deflated, "vol_02.pkg"},
        {"scripts/entity_defs/Avatar.def", sample_avatar_def(), Packing::Deflated, "vol_02.pkg"},
        {"scripts/entity_defs/interfaces/Sentry.def", sample_sentry_def(), Packing::Stored,
         "vol_02.pkg"},
        {std::string(kGameParamsFile),
         as_string(game_params_file(write_pickle(sample_game_params()))), Packing::Deflated},
    };
}

SyntheticBuild sample_build(std::uint32_t number) {
    SyntheticBuild build;
    build.number = number;
    build.files = sample_game_files();
    build.global_mo = write_mo(sample_translations());
    return build;
}

// --- Asset database ---------------------------------------------------------------------------

namespace {

// The record sizes of the ten blob kinds, in blob order.
constexpr std::uint64_t kRecordSizes[] = {120, 112, 32, 40, 112, 16, 24, 16, 16, 16};

// 0 means "choose": twice the keys plus one, so 3 keys get 7 slots and no keys still get one,
// which keeps the modulo in write_table valid. A wanted capacity must not be smaller than the
// number of keys, since the probing there ends only at a free slot.
std::uint32_t capacity_for(std::uint32_t wanted, std::size_t keys) {
    return wanted != 0 ? wanted : static_cast<std::uint32_t>(2 * keys + 1);
}

// Places each key by linear probing from key mod capacity; the second word of a used slot is
// never zero, so that a key of 0 still marks its slot as used.
template <class Key>
void write_table(Bytes& out, std::uint64_t keys, std::uint64_t values, std::uint32_t capacity,
                 const std::vector<std::pair<Key, std::uint32_t>>& items) {
    std::vector<bool> used(capacity, false);
    for (const auto& [key, value] : items) {
        // With capacity 7, key 3 takes slot 3 and key 10, which also maps to 3, moves on to 4;
        // after the last slot the search continues at 0. The order of items thus decides who gets
        // the home slot, and equal keys each take a slot of their own, the earlier one first in
        // the probe order.
        std::uint64_t slot = static_cast<std::uint64_t>(key) % capacity;
        while (used[slot])
            slot = (slot + 1) % capacity;
        used[slot] = true;
        // A 32-bit key makes an 8-byte slot and a 64-bit key a 16-byte one, the sizes
        // write_assets_bin reserves.
        if constexpr (sizeof(Key) == 4) {
            put_u32(out, keys + 8 * slot, key);
            put_u32(out, keys + 8 * slot + 4, 0xA5A5A5A5);
        } else {
            put_u64(out, keys + 16 * slot, key);
            put_u64(out, keys + 16 * slot + 8, 0xA5A5A5A5A5A5A5A5);
        }
        // The values form a separate array under the same slot number, so key and value are found
        // with one index.
        put_u32(out, values + 4 * slot, value);
    }
}

}  // namespace

// Packs the blob number into bits 2 to 7 and the record index above them: blob 1, index 2 gives
// 0x204. The blob number must stay below 64, or it would run into the index.
std::uint32_t r2p_value(std::uint32_t blob, std::uint32_t index) {
    return (index << 8) | (blob << 2);
}

// Copies both the length and the place of the name. The place is recomputed rather than copied
// because it counts from byte 16 of the record that holds it. The names list in the image still
// gives the old place for `to`.
void share_entry_name(AssetsBinImage& image, std::size_t from, std::size_t to) {
    const std::uint64_t p = image.path_record(to);
    put_u32(image.bytes, p + 16, load_u32_le(image.bytes.data() + image.path_record(from) + 16));
    put_u64(image.bytes, p + 24, image.names.at(from) - (p + 16));
}

// Writes the sections one after another behind a 0x70-byte header: strings, the r2p table, path
// entries, blobs. Each section's counts and offsets go into the header once its place is known.
// Offsets count from the header part they belong to, so string keys directly after the header at
// 0x70 are stored as 0x60.
AssetsBinImage write_assets_bin(const AssetsBinSpec& spec) {
    AssetsBinImage image;
    Bytes& out = image.bytes;
    out.assign(0x70, 0);
    put_u32(out, 0, 0x42574442);
    put_u32(out, 4, 0x01010000);
    put_u64(out, 8, 0x0123456789ABCDEF);

    // Strings: keys, values, then the texts with a zero byte after each.
    const std::uint32_t string_capacity = capacity_for(spec.string_capacity, spec.strings.size());
    image.string_keys = out.size();
    image.string_values = image.string_keys + 8ULL * string_capacity;
    image.string_data = image.string_values + 4ULL * string_capacity;
    // Both tables must be reserved before the first text is appended, because the texts have to
    // start at string_data. The tables are filled in only after the loop, when the text offsets
    // are known.
    out.resize(image.string_data, 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> string_slots;
    for (const auto& [id, text] : spec.strings) {
        // A text is found by its offset from string_data: after "Root" and its zero byte the next
        // text is at 5.
        string_slots.emplace_back(id, static_cast<std::uint32_t>(out.size() - image.string_data));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    // Taken before the next section is appended, so it counts just the texts and their zero bytes.
    const std::uint64_t string_size = out.size() - image.string_data;
    write_table(out, image.string_keys, image.string_values, string_capacity, string_slots);
    put_u32(out, 0x10, string_capacity);
    put_u64(out, 0x18, image.string_keys - 0x10);
    put_u64(out, 0x20, image.string_values - 0x10);
    put_u32(out, 0x28, static_cast<std::uint32_t>(string_size));
    put_u64(out, 0x30, image.string_data - 0x10);

    const std::uint32_t r2p_capacity = capacity_for(spec.r2p_capacity, spec.r2p.size());
    image.r2p_keys = out.size();
    image.r2p_values = image.r2p_keys + 16ULL * r2p_capacity;
    out.resize(image.r2p_values + 4ULL * r2p_capacity, 0);
    write_table(out, image.r2p_keys, image.r2p_values, r2p_capacity, spec.r2p);
    put_u32(out, 0x38, r2p_capacity);
    put_u64(out, 0x40, image.r2p_keys - 0x38);
    put_u64(out, 0x48, image.r2p_values - 0x38);

    // Path entries, then their names.
    image.path_table = out.size();
    out.resize(image.path_table + 32 * spec.entries.size(), 0);
    for (std::size_t i = 0; i < spec.entries.size(); ++i) {
        const auto& entry = spec.entries[i];
        const std::uint64_t p = image.path_record(i);
        put_u64(out, p, entry.self_id);
        put_u64(out, p + 8, entry.parent_id);
        put_u32(out, p + 16, static_cast<std::uint32_t>(entry.name.size()));
        // The word after the length is not zero, so a reader taking the length as 64 bits would
        // get a huge number.
        put_u32(out, p + 20, 0x5A5A5A5A);
        image.names.push_back(out.size());
        // The name's offset counts from byte 16 of the record, where its length is. No zero byte
        // follows a name, so the length alone ends it.
        put_u64(out, p + 24, out.size() - (p + 16));
        out.insert(out.end(), entry.name.begin(), entry.name.end());
    }
    put_u32(out, 0x50, static_cast<std::uint32_t>(spec.entries.size()));
    put_u64(out, 0x58, image.path_table - 0x50);

    // Blob records, then the blobs.
    image.blob_table = out.size();
    out.resize(image.blob_table + 24 * spec.blobs.size(), 0);
    for (std::size_t i = 0; i < spec.blobs.size(); ++i) {
        const auto& blob = spec.blobs[i];
        const std::uint64_t q = image.blob_record(i);
        put_u32(out, q, blob.first_word);
        put_u32(out, q + 4, blob.second_word);
        // Recorded for an empty blob as well, which then shares its start with the next one.
        image.blob_starts.push_back(out.size());
        // Without records and without a claimed count the blob gets no header, and its size and
        // offset stay zero. A claimed count of 0 still writes the 16-byte header.
        if (blob.records.empty() && !blob.record_count) continue;
        const std::uint64_t size = i < 10 ? kRecordSizes[i] : 16;
        const std::uint64_t start = out.size();
        // The count comes from the size unless the spec claims one: 240 bytes in blob 0, with
        // records of 120, give 2. Records followed by extra data need an explicit count, since
        // that data would be counted too.
        put_u64(out, start, blob.record_count.value_or(blob.records.size() / size));
        put_u64(out, start + 8, 0x77);
        out.insert(out.end(), blob.records.begin(), blob.records.end());
        // The stored size includes the 16-byte header in front of the records.
        put_u32(out, q + 8, static_cast<std::uint32_t>(out.size() - start));
        put_u64(out, q + 16, start - q);
    }
    put_u32(out, 0x60, static_cast<std::uint32_t>(spec.blobs.size()));
    // This offset counts from 0x10, the start of the strings part of the header, and not from the
    // blob count at 0x60.
    put_u64(out, 0x68, image.blob_table - 0x10);
    return image;
}

// --- Geometry files ---------------------------------------------------------------------------

namespace {

void put_u16(Bytes& out, std::uint64_t at, std::uint16_t value) {
    if (out.size() < at + 2) out.resize(at + 2);
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Copies the bit pattern, so the float ends up in the same little-endian order as the integers.
void put_f32(Bytes& out, std::uint64_t at, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put_u32(out, at, bits);
}

// Writes the text at the end of the file and points the packed-string field at it.
void put_packed_string(Bytes& out, std::uint64_t field, const std::string& text) {
    put_u32(out, field, static_cast<std::uint32_t>(text.size()));
    put_u32(out, field + 4, 0xCCCCCCCC);
    // An empty text gets offset 0 instead of a position. Otherwise the offset counts from the
    // packed-string field, not from the record around it, and no zero byte is written after the
    // text.
    put_u64(out, field + 8, text.empty() ? 0 : out.size() - field);
    out.insert(out.end(), text.begin(), text.end());
}

// Fills one 16-byte row: 4 + 2 + 2 + 4 + 4 bytes.
void put_mapping(Bytes& out, std::uint64_t at, const MappingEntry& row) {
    put_u32(out, at, row.first);
    put_u16(out, at + 4, row.second);
    put_u16(out, at + 6, row.third);
    put_u32(out, at + 8, row.fourth);
    put_u32(out, at + 12, row.fifth);
}

}  // namespace

// Puts an 8-byte head, the mark and the element count, before the payload. The payload is copied
// as it is, with no real encoding applied.
Bytes encoded_buffer(std::uint32_t element_count, const Bytes& payload) {
    Bytes out = to_bytes("ENCD");
    put_u32(out, 4, element_count);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Reserves the header and all five tables first, then appends names and data, so the tables stay
// together in front. Offsets in the header are absolute positions in the file, while those inside
// records count from the record or from the field itself.
GeometryImage write_geometry(const GeometrySpec& spec) {
    GeometryImage image;
    Bytes& out = image.bytes;
    // The header ends with the 64-bit armour offset at 0x40, hence 72 bytes.
    out.assign(72, 0);
    put_u32(out, 0x00, static_cast<std::uint32_t>(spec.vertex_buffers.size()));
    put_u32(out, 0x04, static_cast<std::uint32_t>(spec.index_buffers.size()));
    put_u32(out, 0x08, static_cast<std::uint32_t>(spec.first_mapping.size()));
    put_u32(out, 0x0C, static_cast<std::uint32_t>(spec.second_mapping.size()));
    put_u32(out, 0x10, static_cast<std::uint32_t>(spec.models.size()));
    put_u32(out, 0x14, spec.armor ? 1 : 0);

    // Stores the place of a table in the header and reserves its zeroed rows. An empty table still
    // gets a position, the same one as the table after it.
    const auto table = [&](std::uint64_t header_field, std::size_t count, std::uint64_t size) {
        const std::uint64_t at = out.size();
        put_u64(out, header_field, at);
        out.resize(at + count * size, 0);
        return at;
    };
    const std::uint64_t first = table(0x18, spec.first_mapping.size(), 16);
    for (std::size_t i = 0; i < spec.first_mapping.size(); ++i)
        put_mapping(out, first + 16 * i, spec.first_mapping[i]);
    const std::uint64_t second = table(0x20, spec.second_mapping.size(), 16);
    for (std::size_t i = 0; i < spec.second_mapping.size(); ++i)
        put_mapping(out, second + 16 * i, spec.second_mapping[i]);
    image.vertex_table = table(0x28, spec.vertex_buffers.size(), 32);
    image.index_table = table(0x30, spec.index_buffers.size(), 16);
    image.model_table = table(0x38, spec.models.size(), 32);

    const auto put_data = [&](std::uint64_t record, const Bytes& data) {
        // The offset has to be stored before the data is appended, because the end of the file is
        // where the data will start.
        put_u64(out, record, out.size() - record);
        out.insert(out.end(), data.begin(), data.end());
    };
    for (std::size_t i = 0; i < spec.vertex_buffers.size(); ++i) {
        const auto& buffer = spec.vertex_buffers[i];
        const std::uint64_t record = image.vertex_table + 32 * i;
        put_packed_string(out, record + 0x08, buffer.name);
        put_data(record, buffer.data);
        put_u32(out, record + 0x18, static_cast<std::uint32_t>(buffer.data.size()));
        put_u16(out, record + 0x1C, buffer.element_size);
        out[record + 0x1E] = buffer.first_flag ? 1 : 0;
        // Written as 7 rather than 1, so a reader that tests for exactly 1 instead of nonzero
        // would miss the flag.
        out[record + 0x1F] = buffer.second_flag ? 7 : 0;
    }
    for (std::size_t i = 0; i < spec.index_buffers.size(); ++i) {
        const auto& buffer = spec.index_buffers[i];
        const std::uint64_t record = image.index_table + 16 * i;
        put_data(record, buffer.data);
        put_u32(out, record + 0x08, static_cast<std::uint32_t>(buffer.data.size()));
        // The element size sits at byte 14; the two bytes before it stay zero.
        put_u16(out, record + 0x0E, buffer.element_size);
    }
    for (std::size_t i = 0; i < spec.models.size(); ++i) {
        const auto& chunk = spec.models[i];
        const std::uint64_t record = image.model_table + 32 * i;
        put_packed_string(out, record + 0x08, chunk.name);
        put_data(record, chunk.data);
        put_u32(out, record + 0x18, static_cast<std::uint32_t>(chunk.data.size()));
    }

    // Set even without armour: the header then points at the end of the file, and the count of 0
    // at 0x14 tells that no record is there.
    image.armor_table = out.size();
    put_u64(out, 0x40, image.armor_table);
    if (spec.armor) {
        // The record, then the body: two skipped units and the nodes; the name goes last.
        const std::uint64_t record = image.armor_table;
        // The filler is not zero, so a reader that takes the skipped units for nodes gets odd
        // values instead of an empty node. The record's fields are written over it after the
        // nodes, apart from its last four bytes.
        out.resize(record + 32 + 32, 0xEE);
        image.armor_body = record + 32;
        for (const auto& node : spec.armor->nodes) {
            const std::uint64_t header = out.size();
            out.resize(header + 32, 0);
            out[header] = node.material_id;
            out[header + 2] = node.layer;
            // The count sits in the last word of the node's 32-byte header. claimed_count can make
            // it disagree with the vertices that follow, 16 bytes each.
            put_u32(out, header + 16 + 12,
                    node.claimed_count.value_or(static_cast<std::uint32_t>(node.vertices.size())));
            for (const auto& v : node.vertices) {
                const std::uint64_t at = out.size();
                out.resize(at + 16, 0);
                put_f32(out, at, v.x);
                put_f32(out, at + 4, v.y);
                put_f32(out, at + 8, v.z);
                out[at + 12] = v.nx;
                out[at + 13] = v.ny;
                out[at + 14] = v.nz;
            }
        }
        put_u64(out, record, 32);
        // Must be computed before the name is appended, or the name would count as part of the
        // body. One node with three vertices gives 32 skipped bytes, a 32-byte header and 48 bytes
        // of vertices, 112 in all.
        put_u32(out, record + 0x18, static_cast<std::uint32_t>(out.size() - image.armor_body));
        put_packed_string(out, record + 0x08, spec.armor->name);
    }
    return image;
}

// --- Visual and model records ---------------------------------------------------------------

namespace {

// Appends the values and points the u64 field at them, relative to `base`.
template <class T>
void put_list(Bytes& out, std::uint64_t field, std::uint64_t base, const std::vector<T>& values) {
    // An empty list still gets the current end as its offset, so a reader has to go by the count
    // stored elsewhere.
    put_u64(out, field, out.size() - base);
    for (const T& v : values) {
        const std::uint64_t at = out.size();
        // The element type decides the width, so the lists in the specs must have exactly the
        // integer type the format expects.
        if constexpr (sizeof(T) == 2)
            put_u16(out, at, v);
        else if constexpr (sizeof(T) == 4)
            put_u32(out, at, v);
        else
            put_u64(out, at, v);
    }
}

// Fills a 40-byte record that the caller has already reserved at `at` and appends all it refers
// to. Offsets count from this record, for nested models from their own. The three counts are
// single bytes, so a list may hold at most 255 entries.
void write_model_at(Bytes& out, std::uint64_t at, const ModelSpec& spec) {
    put_u64(out, at, spec.visual_id);
    out[at + 0x08] = static_cast<std::uint8_t>(spec.ids.size());
    out[at + 0x09] = 0x42;
    out[at + 0x0A] = static_cast<std::uint8_t>(spec.nested.size());
    out[at + 0x0B] = static_cast<std::uint8_t>(spec.parts.size());
    put_list(out, at + 0x10, at, spec.ids);
    const std::uint64_t nested = out.size();
    put_u64(out, at + 0x18, nested - at);
    // The nested records are reserved as one block because a reader steps through them 40 bytes at
    // a time. Their own data is appended by the recursive calls below, after the parts.
    out.resize(nested + 40 * spec.nested.size(), 0);
    const std::uint64_t parts = out.size();
    put_u64(out, at + 0x20, parts - at);
    out.resize(parts + 32 * spec.parts.size(), 0);
    for (std::size_t i = 0; i < spec.parts.size(); ++i) {
        const auto& part = spec.parts[i];
        const std::uint64_t item = parts + 32 * i;
        put_u32(out, item, part.first);
        put_u32(out, item + 4, part.second);
        put_u32(out, item + 8, static_cast<std::uint32_t>(part.count));
        // The lists of a part count from the part's own record, not from the model.
        put_list(out, item + 0x10, item, part.words);
        put_list(out, item + 0x18, item, part.values);
    }
    for (std::size_t i = 0; i < spec.nested.size(); ++i)
        write_model_at(out, nested + 40 * i, spec.nested[i]);
}

}  // namespace

Bytes write_visual(const VisualSpec& spec) {
    // The fixed record is 112 bytes at position 0, so offsets relative to the visual equal
    // positions in this buffer. relocated_blob adjusts them when several visuals are joined.
    Bytes out(112, 0);
    put_u32(out, 0, static_cast<std::uint32_t>(spec.name_ids.size()));
    put_list(out, 0x08, 0, spec.name_ids);
    put_list(out, 0x10, 0, spec.slot_nodes);
    std::vector<std::uint32_t> words(spec.name_ids.size(), 0x99);
    put_list(out, 0x18, 0, words);
    // Each matrix is appended as 16 floats, 64 bytes; no count is stored for them, as there should
    // be one for each node.
    put_u64(out, 0x20, out.size());
    for (const auto& m : spec.matrices)
        for (float f : m)
            put_f32(out, out.size(), f);
    put_list(out, 0x28, 0, spec.parents);
    put_u64(out, 0x30, spec.geometry_id);
    out[0x38] = 1;
    put_u16(out, 0x3A, static_cast<std::uint16_t>(spec.render_set_bones.size()));
    out[0x3C] = static_cast<std::uint8_t>(spec.lod_values.size());
    // The first three bounds go to 0x40 and the last three to 0x50, which leaves the four bytes
    // after each triple zero.
    for (std::size_t i = 0; i < 3; ++i) {
        put_f32(out, 0x40 + 4 * i, spec.bounds[i]);
        put_f32(out, 0x50 + 4 * i, spec.bounds[3 + i]);
    }
    // Render sets and levels are both reserved before their lists are appended, so each kind forms
    // one unbroken table. The lists inside count from their own item.
    const std::uint64_t sets = out.size();
    put_u64(out, 0x60, sets);
    out.resize(sets + 40 * spec.render_set_bones.size(), 0);
    const std::uint64_t lods = out.size();
    put_u64(out, 0x68, lods);
    out.resize(lods + 16 * spec.lod_values.size(), 0);
    for (std::size_t i = 0; i < spec.render_set_bones.size(); ++i) {
        const std::uint64_t item = sets + 40 * i;
        put_u32(out, item, static_cast<std::uint32_t>(i + 1));
        put_u64(out, item + 0x10, 0x1000 + i);
        out[item + 0x18] = 1;
        out[item + 0x19] = static_cast<std::uint8_t>(spec.render_set_bones[i].size());
        put_list(out, item + 0x20, item, spec.render_set_bones[i]);
    }
    for (std::size_t i = 0; i < spec.lod_values.size(); ++i) {
        const std::uint64_t item = lods + 16 * i;
        put_u32(out, item, static_cast<std::uint32_t>(i + 7));
        out[item + 4] = 1;
        put_u16(out, item + 6, static_cast<std::uint16_t>(spec.lod_values[i].size()));
        put_list(out, item + 8, item, spec.lod_values[i]);
    }
    return out;
}

Bytes write_model(const ModelSpec& spec) {
    Bytes out(40, 0);
    write_model_at(out, 0, spec);
    return out;
}

namespace {

// Appends each record's tail after all records and moves the record's offsets (fields at
// `pointers`, each relative to its record) by how far its tail moved.
Bytes relocated_blob(const std::vector<Bytes>& records, std::uint64_t record_size,
                     std::initializer_list<std::uint64_t> pointers) {
    // The records have to lie next to each other so that record i is at i * record_size; their
    // tails follow in the same order.
    Bytes out(records.size() * record_size, 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Bytes& single = records[i];
        const std::uint64_t record = i * record_size;
        const std::uint64_t tail = out.size();
        std::copy(single.begin(), single.begin() + record_size, out.begin() + record);
        out.insert(out.end(), single.begin() + record_size, single.end());
        for (const std::uint64_t field : pointers) {
            std::uint64_t value = 0;
            std::memcpy(&value, single.data() + field, 8);
            // value - record_size is the place within the tail. For two 60-byte models of record
            // size 40, the second record is at 40 and its tail at 100, so an offset of 40 becomes
            // 100 + 0 - 40 = 60.
            put_u64(out, record + field, tail + (value - record_size) - record);
        }
    }
    return out;
}

}  // namespace

Bytes visual_blob(const std::vector<VisualSpec>& visuals) {
    std::vector<Bytes> records;
    for (const auto& visual : visuals)
        records.push_back(write_visual(visual));
    // These are the offsets that count from the record itself, and a new one in write_visual must
    // be added here. 0x30 is left out since it holds the geometry id. Offsets inside render sets
    // and levels move together with their targets and need no change.
    return relocated_blob(records, 112, {0x08, 0x10, 0x18, 0x20, 0x28, 0x60, 0x68});
}

Bytes model_blob(const std::vector<ModelSpec>& models) {
    std::vector<Bytes> records;
    for (const auto& model : models)
        records.push_back(write_model(model));
    // Nested models and parts lie wholly in the tail and count from their own records, so only the
    // three offsets of the outer record change.
    return relocated_blob(records, 40, {0x10, 0x18, 0x20});
}

std::array<float, 16> node_matrix(float x, float y, float z, float degrees) {
    // At 0 degrees the result is a plain translation; at 90 the x axis turns to -z and the z axis
    // to x.
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // Column-major: a rotation about y, then the translation in the fourth column.
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, x, y, z, 1};
}

// --- A procedural hull ------------------------------------------------------------------------

std::vector<ArmorNodeSpec> procedural_hull(std::size_t triangles) {
    // Material and where the zone lies: x range along the ship, y range, half-beam.
    struct Zone {
        std::uint8_t material;
        float x0, x1, y0, y1, beam;
        bool horizontal;
    };
    static constexpr Zone kZones[] = {
        {61, -30, 30, 0, 3, 6, false},   // citadel belt
        {64, -30, 30, 3, 3, 6, true},    // citadel deck
        {60, -25, 25, 3, 6, 2, false},   // barbettes
        {46, 30, 50, 0, 4, 4, false},    // bow belt
        {91, -50, -30, 0, 4, 4, false},  // stern belt
        {56, -20, 20, 3, 5, 5, false},   // casemate
        {89, -10, 10, 5, 12, 3, false},  // superstructure
    };
    constexpr std::size_t kZoneCount = std::size(kZones);
    // One node per zone in the order of kZones, so the same index finds both.
    std::vector<ArmorNodeSpec> nodes;
    for (const Zone& zone : kZones)
        nodes.push_back({zone.material, 0, {}, std::nullopt});
    // Rounded up, so that the zone with the largest share still fits its length: 15 triangles over
    // 7 zones give 3.
    const std::size_t per_zone = (triangles + kZoneCount - 1) / kZoneCount;
    for (std::size_t k = 0; k < triangles; ++k) {
        // Deals the triangles out in turn: k picks the zone by its remainder and t counts within
        // the zone. With 15 triangles the citadel belt gets k = 0, 7 and 14, starting at x = -30,
        // -10 and 10 with a step of 20, and the other zones get two each.
        const Zone& zone = kZones[k % kZoneCount];
        const std::size_t t = k / kZoneCount;
        const float u = per_zone > 1 ? static_cast<float>(t) / static_cast<float>(per_zone) : 0.5f;
        const float x = zone.x0 + (zone.x1 - zone.x0) * u;
        // Even triangles lie on the positive z side, odd ones on the negative side.
        const float side = t % 2 == 0 ? 1.0f : -1.0f;
        const float step = (zone.x1 - zone.x0) / static_cast<float>(per_zone);
        ArmorNodeSpec& node = nodes[k % kZoneCount];
        if (zone.horizontal) {
            // A deck triangle lies flat at y0, half the beam out from the middle, with its third
            // corner one unit further out.
            const float z = zone.beam * side * 0.5f;
            node.vertices.push_back({x, zone.y0, z, 128, 255, 128});
            node.vertices.push_back({x + step, zone.y0, z, 128, 255, 128});
            node.vertices.push_back({x, zone.y0, z + side, 128, 255, 128});
        } else {
            const float z = zone.beam * side;
            // With 128 as the middle of the byte range, 255 and 0 point the normal outwards on
            // either side.
            const std::uint8_t nz = side > 0 ? 255 : 0;
            node.vertices.push_back({x, zone.y0, z, 128, 128, nz});
            node.vertices.push_back({x + step, zone.y0, z, 128, 128, nz});
            node.vertices.push_back({x, zone.y1, z, 128, 128, nz});
        }
    }
    // With fewer than 7 triangles the later zones got none and are dropped, and 0 triangles give
    // an empty hull. This must wait until the loop is done, because the loop finds nodes by zone
    // number.
    std::erase_if(nodes, [](const ArmorNodeSpec& node) { return node.vertices.empty(); });
    return nodes;
}

// --- The synthetic ship -----------------------------------------------------------------------

namespace {

constexpr std::uint64_t kShipFolderId = 5;
constexpr std::uint64_t kTurretFolderId = 6;
constexpr std::uint64_t kHullBVisualId = 100;
constexpr std::uint64_t kHullAVisualId = 101;
constexpr std::uint64_t kHullAGeometryId = 102;
constexpr std::uint64_t kHullBGeometryId = 103;
// Main turret k uses 200 + k and 300 + k, so these two ids stay unique only while there are fewer
// than 50 main models.
constexpr std::uint64_t kAaVisualId = 250;
constexpr std::uint64_t kAaGeometryId = 350;
// Main turret model k: visual 200 + k, geometry 300 + k, model record 400 + k.
constexpr std::uint64_t kTurretVisualId = 200;
constexpr std::uint64_t kTurretGeometryId = 300;
constexpr std::uint64_t kTurretModelId = 400;
// Filler entries count up from here, far above the ids of the ship and its turrets.
constexpr std::uint64_t kFillerId = 10'000'000;

// The number is not padded to a fixed width: 3 gives PXGM003, 12 gives PXGM0012. The database
// entries and the packed geometry paths both use this, which keeps them matching.
std::string turret_code(int k) {
    return "PXGM00" + std::to_string(k);
}

// Armour nodes of a turret: front, sides and top, `triangles` in all.
std::vector<ArmorNodeSpec> turret_armour(std::size_t triangles) {
    constexpr std::uint8_t kMaterials[] = {testing::kTurretFront, testing::kTurretSide,
                                           testing::kTurretTop};
    std::vector<ArmorNodeSpec> nodes;
    for (const std::uint8_t material : kMaterials)
        nodes.push_back({material, 0, {}, std::nullopt});
    for (std::size_t k = 0; k < triangles; ++k) {
        // Walks around a circle of radius 3 in steps of 0.1 radians, so about 63 triangles close
        // the ring. The materials take turns, and with fewer than three triangles the later nodes
        // stay in the list without vertices.
        const float a = static_cast<float>(k) * 0.1f;
        ArmorNodeSpec& node = nodes[k % 3];
        node.vertices.push_back({std::cos(a) * 3, 0, std::sin(a) * 3, 128, 128, 255});
        node.vertices.push_back({std::cos(a + 0.1f) * 3, 0, std::sin(a + 0.1f) * 3, 128, 128, 255});
        node.vertices.push_back({std::cos(a) * 3, 2.5f, std::sin(a) * 3, 128, 255, 128});
    }
    return nodes;
}

// Wraps the armour in an otherwise minimal geometry: one vertex buffer, one index buffer and one
// model chunk filled with numbered bytes rather than real coordinates. `encoded` puts the ENCD
// head on the vertex data, while the element size stays 12.
std::string geometry_file(const std::string& armour_name, std::vector<ArmorNodeSpec> nodes,
                          bool encoded) {
    GeometrySpec spec;
    const Bytes positions = numbered_records(4, 12);
    spec.vertex_buffers.push_back(
        {"position", encoded ? encoded_buffer(4, positions) : positions, 12, false, true});
    spec.index_buffers.push_back({"", numbered_records(6, 2), 2, false, false});
    spec.models.push_back({armour_name + "_chunk", numbered_records(2, 8), 0, false, false});
    spec.armor = GeometryArmorSpec{armour_name, std::move(nodes)};
    return as_string(write_geometry(spec).bytes);
}

VisualSpec root_only_visual(std::uint64_t geometry_id) {
    VisualSpec visual;
    visual.name_ids = {kRootNameId};
    visual.slot_nodes = {0};
    visual.matrices = {node_matrix(0, 0, 0)};
    // 0xFFFF stands in place of a parent index, as the root has no parent.
    visual.parents = {0xFFFF};
    visual.geometry_id = geometry_id;
    visual.bounds = {-1, -1, -1, 1, 1, 1};
    visual.render_set_bones = {{kRootNameId}};
    visual.lod_values = {{0}};
    return visual;
}

}  // namespace

// Two camouflages share the name "stripes" and differ in ship group, so the name alone doesn't
// select one, and "dots" names no group. The scheme is listed as " Sea " with spaces but referred
// to as "Sea", so matching needs trimmed text.
std::string sample_camouflages_xml() {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<camouflages.xml>
  <shipgroups.xml>
    <tidebell><ships> PXSD108 PXSD109 </ships></tidebell>
    <others><ships>PASB001</ships></others>
  </shipgroups.xml>
  <colorSchemes>
    <colorScheme>
      <name> Sea </name>
      <color0>0.1 0.2 0.3 1</color0>
      <color1>0.5 0.5 0.5 1</color1>
    </colorScheme>
  </colorSchemes>
  <camouflage>
    <name>stripes</name>
    <tiled>true</tiled>
    <colorSchemes>Sea</colorSchemes>
    <shipGroups>tidebell</shipGroups>
    <Textures>
      <Diffuse>content/gameplay/camo/stripes_d.dds</Diffuse>
      <Normal>content/gameplay/camo/stripes_n.dds</Normal>
      <Diffuse_mgn>content/gameplay/camo/stripes_mgn.dds</Diffuse_mgn>
    </Textures>
    <UV><Tile><scale>2 2</scale><offset>0 0.5</offset></Tile></UV>
  </camouflage>
  <camouflage>
    <name>stripes</name>
    <shipGroups>others</shipGroups>
    <Textures><Diffuse>content/gameplay/camo/other_stripes_d.dds</Diffuse></Textures>
  </camouflage>
  <camouflage>
    <name>dots</name>
    <Textures><Diffuse>content/gameplay/camo/dots_d.dds</Diffuse></Textures>
  </camouflage>
</camouflages.xml>
)";
}

// Describes the database for one ship: names, the path tree, visual and model records, and the r2p
// table that leads from a path id to a record. The paths here must agree with those
// ship_game_files packs.
AssetsBinSpec ship_assets_spec(const ShipInstallSpec& spec) {
    // At least one turret model is made even when the spec asks for none, and ship_game_files
    // applies the same minimum.
    const int main_models = std::max(spec.ship.main_models, 1);
    const int main_mounts = spec.ship.main_mounts;
    AssetsBinSpec db;
    db.strings = {{kRootNameId, "Root"},
                  {kRotateYNameId, "Rotate_Y_BlendBone"},
                  {kRotateXNameId, "Rotate_X"},
                  {kBarrelNameId, "Barrel"},
                  {kAaHardpointNameId, "HP_AGA_1"}};
    for (int i = 1; i <= main_mounts; ++i)
        db.strings.emplace_back(kHardpointNameId + i, "HP_AGM_" + std::to_string(i));

    // Each entry is id, parent id, name. The chain 1, 2, 3, 4 spells
    // content/gameplay/tidebell/ship, and the turret folder hangs beside "ship" under 3.
    db.entries = {{1, 0, "content"},
                  {2, 1, "gameplay"},
                  {3, 2, "tidebell"},
                  {4, 3, "ship"},
                  {kShipFolderId, 4, kArmoryShipDir},
                  {kTurretFolderId, 3, "turret"}};
    const std::string ship = kArmoryShipDir;
    db.entries.push_back({kHullBVisualId, kShipFolderId, ship + "_B.visual"});
    db.entries.push_back({kHullAVisualId, kShipFolderId, ship + "_A.visual"});
    db.entries.push_back({kHullAGeometryId, kShipFolderId, ship + "_A.geometry"});
    db.entries.push_back({kHullBGeometryId, kShipFolderId, ship + "_B.geometry"});

    // Visual records: hull B, hull A, the main turrets, the AA gun.
    std::vector<VisualSpec> visuals;
    // The order of pushes is the record index the r2p table uses below: hull B 0, hull A 1, turret
    // k at 1 + k, and the AA gun last.
    visuals.push_back(root_only_visual(kHullBGeometryId));
    VisualSpec hull_a = root_only_visual(kHullAGeometryId);
    hull_a.matrices = {node_matrix(0, 1, 0)};
    for (int i = 1; i <= main_mounts; ++i) {
        // The four lists grow together, so that entry i describes mount i in each; entry 0 is the
        // root, which is the parent of every mount.
        hull_a.name_ids.push_back(kHardpointNameId + i);
        hull_a.slot_nodes.push_back(static_cast<std::uint16_t>(i));
        // Spread along the ship; the last mount faces aft.
        const float degrees = i == main_mounts && main_mounts > 1 ? 180.0f : 0.0f;
        hull_a.matrices.push_back(
            node_matrix(40.0f - 10.0f * static_cast<float>(i - 1), 4, 0, degrees));
        hull_a.parents.push_back(0);
    }
    visuals.push_back(hull_a);
    std::vector<ModelSpec> models;
    for (int k = 1; k <= main_models; ++k) {
        VisualSpec turret;
        turret.name_ids = {kRootNameId, kRotateYNameId, kRotateXNameId, kBarrelNameId,
                           kAaHardpointNameId};
        turret.slot_nodes = {0, 1, 2, 3, 4};
        turret.matrices = {node_matrix(0, 0, 0), node_matrix(0, 0, 0, 90),
                           node_matrix(0, 1.5f, 2.0f), node_matrix(0, 0, 4), node_matrix(0, 3, -1)};
        // Makes the chain Root, Rotate_Y, Rotate_X, Barrel; the AA hardpoint hangs on Rotate_Y, so
        // it turns with the turret but does not tilt with the barrel.
        turret.parents = {0xFFFF, 0, 1, 2, 1};
        turret.geometry_id = kTurretGeometryId + k;
        turret.bounds = {-3, 0, -3, 3, 3, 6};
        turret.render_set_bones = {{kRootNameId, kBarrelNameId, kRotateXNameId}};
        turret.lod_values = {{0, 1}};
        visuals.push_back(turret);
        models.push_back({kTurretVisualId + k, {7, 8}, {}, {}});
        const std::string code = turret_code(k);
        db.entries.push_back({kTurretModelId + k, kTurretFolderId, code + ".model"});
        db.entries.push_back({kTurretVisualId + k, kTurretFolderId, code + ".visual"});
        db.entries.push_back({kTurretGeometryId + k, kTurretFolderId, code + ".geometry"});
    }
    visuals.push_back(root_only_visual(kAaGeometryId));
    db.entries.push_back({kAaVisualId, kTurretFolderId, "PXGA001.visual"});
    db.entries.push_back({kAaGeometryId, kTurretFolderId, "PXGA001.geometry"});

    db.r2p = {{kHullBVisualId, r2p_value(1, 0)}, {kHullAVisualId, r2p_value(1, 1)}};
    for (int k = 1; k <= main_models; ++k) {
        // With two main models the turret visuals are records 2 and 3 and the AA gun is 4. Model
        // records have a blob of their own and start at 0, hence k - 1.
        db.r2p.emplace_back(kTurretVisualId + k, r2p_value(1, static_cast<std::uint32_t>(1 + k)));
        db.r2p.emplace_back(kTurretModelId + k, r2p_value(3, static_cast<std::uint32_t>(k - 1)));
    }
    db.r2p.emplace_back(kAaVisualId, r2p_value(1, static_cast<std::uint32_t>(2 + main_models)));
    db.blobs[1].records = visual_blob(visuals);
    // The count has to be given, because visual_blob puts tails behind the records: one visual
    // with a 200-byte tail would otherwise count as 312 / 112 = 2.
    db.blobs[1].record_count = visuals.size();
    db.blobs[3].records = model_blob(models);
    db.blobs[3].record_count = models.size();

    for (std::size_t i = 0; i < spec.filler_entries; ++i) {
        constexpr std::size_t kPerFolder = 1000;
        const std::uint64_t id = kFillerId + i;
        // Every thousandth entry is a folder under "gameplay", and the 999 after it are its files.
        // Fillers get no r2p row, so their ids lead to no record.
        if (i % kPerFolder == 0) {
            db.entries.push_back({id, 2, "filler_" + std::to_string(i / kPerFolder)});
            continue;
        }
        // The integer division rounds down to the folder's entry: item 1500 belongs to folder
        // 1000.
        const std::uint64_t folder = kFillerId + i / kPerFolder * kPerFolder;
        const char* kind = i % 4 == 0 ? ".visual" : ".geometry";
        db.entries.push_back({id, folder, "item_" + std::to_string(i) + kind});
    }
    return db;
}

std::vector<GameFile> ship_game_files(const ShipInstallSpec& spec) {
    const int main_models = std::max(spec.ship.main_models, 1);
    const std::string ship = kArmoryShipDir;
    const std::string folder = kArmoryShipFolder;
    const std::string turrets = "content/gameplay/tidebell/turret/";
    // Two thirds, rounded down, go to hull A and the rest to hull B, so no triangle is lost: 100
    // splits into 66 and 34.
    const std::size_t hull_a_share = spec.hull_triangles * 2 / 3;
    std::vector<GameFile> files = sample_game_files();
    // The sample list has its own game parameters; without this the package would hold two files
    // under that path.
    std::erase_if(files, [](const GameFile& file) { return file.path == kGameParamsFile; });
    files.push_back({"content/assets.bin",
                     as_string(write_assets_bin(ship_assets_spec(spec)).bytes), spec.packing});
    files.push_back({folder + "/" + ship + "_A.geometry",
                     geometry_file("hull_a", procedural_hull(hull_a_share), false), spec.packing});
    files.push_back(
        {folder + "/" + ship + "_B.geometry",
         geometry_file("hull_b", procedural_hull(spec.hull_triangles - hull_a_share), true),
         spec.packing});
    files.push_back({folder + "/" + ship + "_A.splash", std::string(64, 'S'), Packing::Stored});
    for (int k = 1; k <= main_models; ++k)
        files.push_back({turrets + turret_code(k) + ".geometry",
                         geometry_file("turret", turret_armour(spec.turret_triangles), false),
                         spec.packing});
    files.push_back(
        {turrets + "PXGA001.geometry",
         geometry_file("aa", turret_armour(std::max<std::size_t>(spec.turret_triangles / 4, 3)),
                       false),
         spec.packing});
    if (spec.camouflages)
        files.push_back({"camouflages.xml", sample_camouflages_xml(), Packing::Deflated});
    Pv params = armory_game_params(spec.ship);
    if (spec.fleet) params = with_armory_fleet(std::move(params));
    files.push_back(
        {kGameParamsFile, as_string(game_params_file(write_pickle(params))), Packing::Deflated});
    return files;
}

// The fleet switch has to reach both the game parameters, through ship_game_files, and the
// translations here, or the added ships would lack their texts.
SyntheticBuild ship_build(std::uint32_t number, const ShipInstallSpec& spec) {
    SyntheticBuild build;
    build.number = number;
    build.files = ship_game_files(spec);
    build.global_mo = write_mo(spec.fleet ? with_fleet_translations(armory_translations())
                                          : armory_translations());
    return build;
}

// --- The exporter's error stream ---------------------------------------------------------------

CapturedErrorStream::CapturedErrorStream() : previous_(set_error_stream(&out_)) {}

CapturedErrorStream::~CapturedErrorStream() {
    // Runs before out_ is destroyed, so the stream set here is not left pointing at a dead object.
    // Nested captures must end in reverse order, because each restores the one it replaced.
    set_error_stream(previous_);
}

std::vector<std::string> CapturedErrorStream::lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    // A final newline adds no empty line, and a last line without one still counts: "a\nb" and
    // "a\nb\n" both give two lines.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// --- A stand-in file-system layer -------------------------------------------------------------

StubLayer::StubLayer(std::string name, std::map<std::string, std::string> files)
    : name_(std::move(name)), files_(std::move(files)) {
    // Derives the folders from the file paths by walking up to the root. "/a/b.txt" puts b.txt
    // under "/a" and then a under "/". Without files there are no folders, so even the root is
    // then not found.
    for (const auto& entry : files_) {
        std::string path = entry.first;
        for (auto slash = path.rfind('/'); slash != std::string::npos; slash = path.rfind('/')) {
            std::string parent = slash == 0 ? "/" : path.substr(0, slash);
            auto& children = directories_[parent];
            const std::string child = path.substr(slash + 1);
            // Files in the same folder share their parents, so a child is added just once, in the
            // order first met.
            if (std::find(children.begin(), children.end(), child) == children.end())
                children.push_back(child);
            // The parent of "/" would be "/" again, so the walk has to stop here or it would not
            // end.
            if (slash == 0) break;
            path = std::move(parent);
        }
    }
}

std::string StubLayer::debug_text() const {
    return "StubLayer(" + name_ + ")";
}

namespace {

// Lets callers name the root as an empty path or as "/".
std::string stub_key(const std::string& path) {
    return path.empty() ? "/" : path;
}

}  // namespace

// Tells a file apart from a missing path, so the two cases give different errors.
Result<std::vector<std::string>, FsError> StubLayer::read_dir(const std::string& path) const {
    if (auto dir = directories_.find(stub_key(path)); dir != directories_.end()) return dir->second;
    if (files_.count(path) != 0) return fail(fs_other("not a directory"));
    return fail(fs_not_found());
}

Result<MemoryStream, FsError> StubLayer::open_file(const std::string& path) const {
    if (auto file = files_.find(path); file != files_.end())
        return MemoryStream(to_bytes(file->second));
    // Reached only when no file has this path; a folder gets its own error rather than "not
    // found".
    if (directories_.count(stub_key(path)) != 0) return fail(fs_other("not a file"));
    return fail(fs_not_found());
}

Result<VfsMetadata, FsError> StubLayer::metadata(const std::string& path) const {
    if (auto file = files_.find(path); file != files_.end())
        return VfsMetadata{VfsFileType::File, file->second.size()};
    if (directories_.count(stub_key(path)) != 0) return VfsMetadata{VfsFileType::Directory, 0};
    return fail(fs_not_found());
}

Result<bool, FsError> StubLayer::exists(const std::string& path) const {
    return files_.count(path) != 0 || directories_.count(stub_key(path)) != 0;
}

}  // namespace hullkit::testing
