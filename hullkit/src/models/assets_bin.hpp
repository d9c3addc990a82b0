// The asset database ("content/assets.bin"): ten tables of fixed-size prototype records
// (blobs), a tree of named path entries, a hash map from resource id to blob and record (the
// r2p map) and a string table. The parsed database borrows the file's bytes: tables and
// blobs are views into them, only path-entry names are copied.
// Budget: names of at most 1 KiB, so the copies are at most 32 × the path table's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/parser_utils.hpp"
#include "error/report.hpp"
#include "error/result.hpp"

namespace hullkit {

inline constexpr std::uint32_t kAssetsBinMagic = 0x42574442;  // "BDWB" in file order
inline constexpr std::uint32_t kAssetsBinVersion = 0x01010000;
inline constexpr std::uint64_t kAssetsBinHeaderSize = 0x70;
inline constexpr std::uint64_t kPathEntrySize = 32;
inline constexpr std::uint64_t kBlobRecordSize = 24;
// A blob starts with its record count and 8 unread bytes.
inline constexpr std::uint64_t kBlobHeaderSize = 16;
inline constexpr std::size_t kPrototypeTypeCount = 10;

// The blob index: which kind of prototype a blob holds.
enum class PrototypeType : std::uint8_t {
    Material,
    Visual,
    SkeletonExtender,
    Model,
    PointLight,
    Effect,
    VelocityField,
    EffectPreset,
    EffectMetadata,
    AtlasContour,
};

std::uint64_t prototype_record_size(PrototypeType type);
std::string_view prototype_type_name(PrototypeType type);
// The type of a blob index; nothing from 10 on.
std::optional<PrototypeType> prototype_type_of(std::uint64_t blob);

// Path entries may share one name: a longer one fails the parse ("pathEntry[<i>] name: longer
// than 1024 bytes"), so copying the names costs at most this per 32-byte entry.
inline constexpr std::uint32_t kMaxPathEntryNameBytes = 1024;

struct PathEntry {
    std::uint64_t self_id = 0;
    std::uint64_t parent_id = 0;  // 0: no parent
    std::string name;             // one path component, possibly empty
};

struct PrototypeBlob {
    ByteSpan data;  // the whole blob, record count included
    std::uint64_t record_count = 0;
};

// An open-addressing table on file: `capacity` key slots of `key_stride` bytes, value i (4
// bytes) belonging to slot i. A slot whose two words are zero is empty.
struct HashTableView {
    ByteSpan keys;
    ByteSpan values;
    std::uint32_t key_stride = 8;
    std::uint32_t value_stride = 4;
    std::uint32_t capacity = 0;
};

struct StringTable {
    HashTableView table;
    ByteSpan data;
};

struct PrototypeDatabase {
    std::vector<PathEntry> path_entries;
    std::vector<PrototypeBlob> blobs;
    StringTable strings;
    HashTableView r2p;
};

// Where a prototype record lies in the file: absolute offsets of its first byte and of the
// end of its blob.
struct FileLocation {
    std::uint64_t byte_offset = 0;
    std::uint64_t byte_end = 0;
    PrototypeType prototype_type = PrototypeType::Material;
};

// Path-entry id → index of the entry that carries it (the later one when ids repeat). An
// open-addressing table in one allocation: every export builds one over the hundreds of
// thousands of entries of the game's database, where a node per entry would cost more than
// the walk that uses it.
class IdIndex {
  public:
    struct Entry {
        std::uint64_t first = 0;  // the id
        std::size_t second = 0;   // the entry index
    };
    using const_iterator = const Entry*;

    void reserve(std::size_t count);
    void insert_or_assign(std::uint64_t id, std::size_t index);
    // The slot holding the id, or end().
    const_iterator find(std::uint64_t id) const;
    const_iterator end() const { return nullptr; }
    bool contains(std::uint64_t id) const { return find(id) != end(); }
    // Asks the processor for the id's home slot ahead of an insert or look-up of it.
    void prefetch(std::uint64_t id) const;
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

  private:
    static constexpr std::size_t kFree = static_cast<std::size_t>(-1);
    std::size_t home_of(std::uint64_t id) const;
    std::size_t slot_of(std::uint64_t id) const;
    void grow(std::size_t capacity);

    std::vector<Entry> slots_;  // a power of two, at most half full; second == kFree: unused
    std::size_t size_ = 0;
};

struct PrototypeRef {
    std::uint64_t blob = 0;
    std::uint64_t index = 0;
    std::string path;
};

// The bytes must outlive the database and stay unchanged.
Result<PrototypeDatabase, Report> parse_assets_bin(ByteSpan data);

Result<HashTableView, AssetsBinError> read_hash_table(ByteSpan data, std::uint64_t base,
                                                      std::uint32_t capacity,
                                                      std::uint64_t keys_offset,
                                                      std::uint64_t values_offset,
                                                      std::uint32_t key_stride);

// The string with the id, a view into the file; nothing for a missing id, an offset outside
// the string data or invalid UTF-8.
std::optional<std::string_view> lookup_string(const StringTable& strings, std::uint32_t id);
std::optional<std::uint32_t> lookup_r2p(const PrototypeDatabase& db, std::uint64_t resource_id);
// (blob index, record index) of an r2p value.
Result<std::pair<std::uint64_t, std::uint64_t>, Report> decode_r2p_value(
    const PrototypeDatabase& db, std::uint32_t value);
// One record's bytes, from its start to the end of its blob. `blob` must be below the number
// of blobs.
Result<ByteSpan, Report> prototype_data(const PrototypeDatabase& db, std::uint64_t blob,
                                        std::uint64_t index, std::uint64_t record_size);

IdIndex build_id_index(const PrototypeDatabase& db);
// The entry's full path: at most 100 names (the entry and 99 ancestors) joined by "/".
std::string entry_path(const PrototypeDatabase& db, std::size_t entry, const IdIndex& ids);
// The same, or nothing as soon as the path would be longer than `max_bytes`: the walk stops
// there, before anything is joined.
std::optional<std::string> entry_path_within(const PrototypeDatabase& db, std::size_t entry,
                                             const IdIndex& ids, std::size_t max_bytes);
// entry_path of many entries that share few folders: each folder's own path is worked out
// once. Borrows the database and the index.
class EntryPaths {
  public:
    EntryPaths(const PrototypeDatabase& db, const IdIndex& ids) : db_(db), ids_(ids) {}
    std::string path(std::size_t entry);

  private:
    struct Folder {
        std::string path;
        bool short_chain = false;  // its chain ends within 99 entries
    };
    const PrototypeDatabase& db_;
    const IdIndex& ids_;
    std::unordered_map<std::size_t, Folder> folders_;
};

// The first entry in file order whose name ends with the query's last component and whose
// full path ends with the query (byte suffixes, "/" boundaries not respected).
std::optional<std::pair<std::size_t, std::string>> find_path_entry(const PrototypeDatabase& db,
                                                                   std::string_view query,
                                                                   const IdIndex& ids);
Result<PrototypeRef, Report> lookup_prototype_by_path(const PrototypeDatabase& db,
                                                      std::string_view query, const IdIndex& ids);

std::string fmt_file_location(const FileLocation& location);

}  // namespace hullkit
