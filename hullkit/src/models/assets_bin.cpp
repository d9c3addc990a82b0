/*
 * Turns the bytes of an asset database into views and finds prototype records in them.
 * parse_assets_bin checks the header, then the bounds of each table and blob, so probe can later
 * read table slots without checks of its own. A look-up by path runs through the whole document:
 * find_path_entry picks an entry, its self_id goes through the r2p table, and decode_r2p_value
 * splits the value found into the blob and record numbers that prototype_data accepts. Paths are
 * not stored but joined from parent links, which needs an IdIndex built from the same database
 * beforehand.
 */
#include "models/assets_bin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "data/utf8.hpp"

namespace hullkit {

namespace {

struct TypeInfo {
    std::string_view name;
    std::uint64_t record_size;
};

// Indexed by the numeric value of PrototypeType, so the rows must stay in the order of that enum.
// Record sizes are in bytes.
constexpr std::array<TypeInfo, kPrototypeTypeCount> kTypes{{
    {"Material", 120},
    {"Visual", 112},
    {"SkeletonExtender", 32},
    {"Model", 40},
    {"PointLight", 112},
    {"Effect", 16},
    {"VelocityField", 24},
    {"EffectPreset", 16},
    {"EffectMetadata", 16},
    {"AtlasContour", 16},
}};

// The default argument is evaluated at the call, so the report carries the place that found the
// error and not this helper.
Report assets_error(AssetsBinError::ParseError error,
                    std::source_location where = std::source_location::current()) {
    return Report(AssetsBinError{std::move(error)}, where);
}

Report out_of_bounds(std::uint64_t offset,
                     std::source_location where = std::source_location::current()) {
    return Report(AssetsBinError{AssetsBinError::OutOfBounds{offset}}, where);
}

// Does no bounds check: the caller must have shown that all 8 bytes from `at` lie inside the data.
std::uint64_t u64_at(ByteSpan data, std::uint64_t at) {
    return load_u64_le(data.data() + at);
}
std::uint32_t u32_at(ByteSpan data, std::uint64_t at) {
    return load_u32_le(data.data() + at);
}

// An entry is 32 bytes: self id at 0, parent id at 8, name length at 16 and name offset at 24. The
// first bad entry fails the whole table.
Result<std::vector<PathEntry>, Report> parse_path_entries(ByteSpan data, std::uint64_t table,
                                                          std::uint32_t count) {
    std::vector<PathEntry> entries;
    entries.reserve(capped_count(count, table, data.size(), kPathEntrySize));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t p = add_or_max(table, mul_or_max(kPathEntrySize, i));
        const std::string index = std::to_string(i);
        // The entry is checked in two halves of 16 bytes so that the message tells whether the ids
        // or the name fields were cut off.
        if (!fits(p, 16, data.size()))
            return fail(assets_error({"pathEntry[" + index + "]: " + short_read_text()}));
        if (!fits(p + 16, 16, data.size()))
            return fail(assets_error({"pathEntry[" + index + "] name: " + short_read_text()}));
        PathEntry entry{u64_at(data, p), u64_at(data, p + 8), {}};
        const std::uint32_t length = u32_at(data, p + 16);
        // With length 0 the name stays empty and the offset is not looked at, whatever it holds.
        if (length != 0) {
            // The offset counts from the length field, not from the entry: an entry at 0x100 with
            // offset 0x40 has its name at 0x150.
            const std::uint64_t start = add_or_max(p + 16, u64_at(data, p + 24));
            if (!fits(start, length, data.size())) return fail(out_of_bounds(start));
            // The limit applies to the stored length, which includes a closing NUL: 1024
            // characters plus NUL make 1025 and are refused.
            if (length > kMaxPathEntryNameBytes) {
                return fail(assets_error({"pathEntry[" + index + "] name: longer than " +
                                          std::to_string(kMaxPathEntryNameBytes) + " bytes"}));
            }
            std::string_view name(reinterpret_cast<const char*>(data.data() + start), length);
            // back() needs a non-empty view, which the length test above guarantees. One NUL is
            // dropped at most.
            if (name.back() == '\0') name.remove_suffix(1);
            entry.name = utf8_lossy(name);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Of each 24-byte record, the size at 8 and the data offset at 16 are used. Positions in the
// result are the blob indices that r2p values refer to.
Result<std::vector<PrototypeBlob>, Report> parse_databases(ByteSpan data, std::uint64_t table,
                                                           std::uint32_t count) {
    std::vector<PrototypeBlob> blobs;
    blobs.reserve(capped_count(count, table, data.size(), kBlobRecordSize));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t q = add_or_max(table, mul_or_max(kBlobRecordSize, i));
        const std::string index = std::to_string(i);
        if (!fits(q, kBlobRecordSize, data.size()))
            return fail(assets_error({"database[" + index + "]: " + short_read_text()}));
        const std::uint32_t size = u32_at(data, q + 8);
        // An empty blob still takes its place in the list, or every later blob would move down one
        // index. Its record count of 0 makes each look-up into it fail.
        if (size == 0) {
            blobs.push_back({});
            continue;
        }
        // The offset counts from this record, not from the table: record 2 of a table at 0x200
        // lies at 0x230, so offset 0x100 leads to 0x330.
        const std::uint64_t start = add_or_max(q, u64_at(data, q + 16));
        if (!fits(start, size, data.size())) return fail(out_of_bounds(start));
        if (size < 8)
            return fail(assets_error({"database[" + index + "]: blob of " + std::to_string(size) +
                                      " bytes cannot hold its record count"}));
        // The stored count is not compared with the blob's size here; prototype_data checks the
        // bounds of each record when it is asked for.
        blobs.push_back({data.subspan(start, size), u64_at(data, start)});
    }
    return blobs;
}

// The value of key `key` by linear probing; the key slot's first word is the key, and a slot
// whose two words are zero ends the search.
template <class Key>
std::optional<std::uint32_t> probe(const HashTableView& table, Key key) {
    const std::uint32_t n = table.capacity;
    if (n == 0) return std::nullopt;
    // With 8 slots, key 13 starts at slot 5 and goes on to 6, 7, 0 and so forth. The loop visits
    // each slot at most once, so a table without an empty slot also ends the search.
    const std::uint64_t start = static_cast<std::uint64_t>(key) % n;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t slot = (start + i) % n;
        // Two words of the key's size are read per slot, so the stride must be at least 8 for
        // 32-bit keys and 16 for 64-bit keys.
        const std::uint8_t* k = table.keys.data() + slot * table.key_stride;
        Key first;
        Key second;
        if constexpr (sizeof(Key) == 4) {
            first = load_u32_le(k);
            second = load_u32_le(k + 4);
        } else {
            first = load_u64_le(k);
            second = load_u64_le(k + 8);
        }
        // Must come before the key comparison: otherwise a search for key 0 would take an empty
        // slot for a match.
        if (first == 0 && second == 0) return std::nullopt;
        if (first == key) return load_u32_le(table.values.data() + slot * table.value_stride);
    }
    return std::nullopt;
}

}  // namespace

// The table is indexed unchecked, so a type made from a blob number should come from
// prototype_type_of, which refuses numbers from 10 on.
std::uint64_t prototype_record_size(PrototypeType type) {
    return kTypes[static_cast<std::size_t>(type)].record_size;
}

std::string_view prototype_type_name(PrototypeType type) {
    return kTypes[static_cast<std::size_t>(type)].name;
}

std::optional<PrototypeType> prototype_type_of(std::uint64_t blob) {
    if (blob >= kPrototypeTypeCount) return std::nullopt;
    return static_cast<PrototypeType>(blob);
}

// Both offsets count from `base`, and both arrays must fit whole. For capacity 100 and stride 16
// that is 1600 key bytes and 400 value bytes. The error is a plain AssetsBinError, which
// parse_assets_bin wraps in a Report.
Result<HashTableView, AssetsBinError> read_hash_table(ByteSpan data, std::uint64_t base,
                                                      std::uint32_t capacity,
                                                      std::uint64_t keys_offset,
                                                      std::uint64_t values_offset,
                                                      std::uint32_t key_stride) {
    const std::uint64_t keys = add_or_max(base, keys_offset);
    // Widened before multiplying: the product of two 32-bit numbers fits in 64 bits and cannot
    // wrap.
    const std::uint64_t keys_size = std::uint64_t{capacity} * key_stride;
    if (!fits(keys, keys_size, data.size()))
        return fail(AssetsBinError{AssetsBinError::OutOfBounds{keys}});
    const std::uint64_t values = add_or_max(base, values_offset);
    const std::uint64_t values_size = std::uint64_t{capacity} * 4;
    if (!fits(values, values_size, data.size()))
        return fail(AssetsBinError{AssetsBinError::OutOfBounds{values}});
    return HashTableView{data.subspan(keys, keys_size), data.subspan(values, values_size),
                         key_stride, 4, capacity};
}

Result<PrototypeDatabase, Report> parse_assets_bin(ByteSpan data) {
    if (data.size() < 16) return fail(assets_error({"header: " + short_read_text()}));
    // Magic and version are tested before the full header length, so a short file of another kind
    // is reported by its magic and not as truncated.
    if (const auto magic = u32_at(data, 0); magic != kAssetsBinMagic)
        return fail(Report(AssetsBinError{AssetsBinError::InvalidMagic{magic, kAssetsBinMagic}}));
    if (const auto version = u32_at(data, 4); version != kAssetsBinVersion)
        return fail(
            Report(AssetsBinError{AssetsBinError::UnsupportedVersion{version, kAssetsBinVersion}}));
    // The last field read below is the 8 bytes at 0x68, which end exactly at 0x70, the header
    // size.
    if (data.size() < kAssetsBinHeaderSize)
        return fail(assets_error({"body header: " + short_read_text()}));

    PrototypeDatabase db;
    // Offsets in the header are relative to the start of a section, not to the file. This section
    // starts at 0x10, which is also where its capacity is stored.
    auto strings =
        read_hash_table(data, 0x10, u32_at(data, 0x10), u64_at(data, 0x18), u64_at(data, 0x20), 8);
    if (!strings) return fail(Report(std::move(strings).error()));
    db.strings.table = *strings;

    // Still relative to 0x10, although the size sits at 0x28 and the offset at 0x30.
    const std::uint64_t string_data = add_or_max(0x10, u64_at(data, 0x30));
    const std::uint32_t string_size = u32_at(data, 0x28);
    if (!fits(string_data, string_size, data.size())) return fail(out_of_bounds(string_data));
    db.strings.data = data.subspan(string_data, string_size);

    // Slots are 16 bytes here because the keys are 64-bit ids, against 8 bytes for the 32-bit
    // string ids.
    auto r2p =
        read_hash_table(data, 0x38, u32_at(data, 0x38), u64_at(data, 0x40), u64_at(data, 0x48), 16);
    if (!r2p) return fail(Report(std::move(r2p).error()));
    db.r2p = *r2p;

    auto entries =
        parse_path_entries(data, add_or_max(0x50, u64_at(data, 0x58)), u32_at(data, 0x50));
    if (!entries) return fail(std::move(entries).error());
    db.path_entries = std::move(entries).value();

    // This offset counts from 0x10 and not from the count at 0x60: a stored 0x1000 means 0x1010 in
    // the file.
    auto blobs = parse_databases(data, add_or_max(0x10, u64_at(data, 0x68)), u32_at(data, 0x60));
    if (!blobs) return fail(std::move(blobs).error());
    db.blobs = std::move(blobs).value();
    return db;
}

std::optional<std::string_view> lookup_string(const StringTable& strings, std::uint32_t id) {
    const auto offset = probe<std::uint32_t>(strings.table, id);
    if (!offset || *offset >= strings.data.size()) return std::nullopt;
    std::string_view text = as_text(strings.data.subspan(*offset));
    // Without a NUL, find gives npos and the text runs to the end of the string data.
    text = text.substr(0, text.find('\0'));
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<std::uint32_t> lookup_r2p(const PrototypeDatabase& db, std::uint64_t resource_id) {
    return probe<std::uint64_t>(db.r2p, resource_id);
}

// The low byte holds the blob index times four, the upper 24 bits the record index: 0x0000050C has
// low byte 0x0C, so it means blob 3, record 5.
Result<std::pair<std::uint64_t, std::uint64_t>, Report> decode_r2p_value(
    const PrototypeDatabase& db, std::uint32_t value) {
    // Testing the whole value is the same as testing its low byte, since 256 is itself a multiple
    // of 4.
    if (value % 4 != 0)
        return fail(
            assets_error({fmt::format("r2p value 0x{:08X}: low byte 0x{:02X} is not a "
                                      "multiple of 4",
                                      value, value & 0xFF)}));
    const std::uint64_t blob = (value & 0xFF) >> 2;
    if (blob >= db.blobs.size())
        return fail(
            assets_error({fmt::format("r2p value 0x{:08X}: blob_index {} >= database "
                                      "count {}",
                                      value, blob, db.blobs.size())}));
    const std::uint64_t index = value >> 8;
    if (const auto count = db.blobs[blob].record_count; index >= count)
        return fail(
            Report(AssetsBinError{AssetsBinError::PrototypeOutOfRange{index, blob, count}}));
    return std::pair{blob, index};
}

// `record_size` is the caller's and is not compared with the blob's type. A blob number out of
// range makes at() throw instead of returning an error.
Result<ByteSpan, Report> prototype_data(const PrototypeDatabase& db, std::uint64_t blob,
                                        std::uint64_t index, std::uint64_t record_size) {
    const PrototypeBlob& b = db.blobs.at(blob);
    if (index >= b.record_count)
        return fail(Report(
            AssetsBinError{AssetsBinError::PrototypeOutOfRange{index, blob, b.record_count}}));
    // Records follow the 16-byte blob header: record 3 of 40-byte records starts at 16 + 120 =
    // 136.
    const std::uint64_t start = add_or_max(kBlobHeaderSize, mul_or_max(index, record_size));
    if (!fits(start, record_size, b.data.size())) return fail(out_of_bounds(start));
    return b.data.subspan(start);
}

// The mask acts as a modulo only while the table size is a power of two, and the table must not be
// empty. The product wraps at 64 bits, which unsigned arithmetic allows.
std::size_t IdIndex::home_of(std::uint64_t id) const {
    // Fibonacci hashing spreads ids that count up in steps over the power-of-two table.
    return static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ULL) >> 32) & (slots_.size() - 1);
}

void IdIndex::prefetch(std::uint64_t id) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[home_of(id)]);
}

// Gives the slot that holds the id or else the first free one on its way, so find and insert share
// it. The loop ends because the table is non-empty and at most half full. Entries are never
// removed singly, so a free slot proves the id absent.
std::size_t IdIndex::slot_of(std::uint64_t id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = home_of(id);
    while (slots_[slot].second != kFree && slots_[slot].first != id)
        slot = (slot + 1) & mask;
    return slot;
}

// Each entry is placed anew because its home slot depends on the table size. The new table must be
// in slots_ before slot_of runs, hence the exchange first. `capacity` must be a power of two;
// size_ does not change.
void IdIndex::grow(std::size_t capacity) {
    std::vector<Entry> old = std::exchange(slots_, std::vector<Entry>(capacity, Entry{0, kFree}));
    for (const Entry& entry : old)
        if (entry.second != kFree) slots_[slot_of(entry.first)] = entry;
}

// Doubles from 16 until the table would be at most half full: 100 ids need 200 slots, so 256 are
// made. A smaller request leaves the table as it is.
void IdIndex::reserve(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < 2 * count)
        capacity *= 2;
    if (capacity > slots_.size()) grow(capacity);
}

void IdIndex::insert_or_assign(std::uint64_t id, std::size_t index) {
    // Growing comes before the search for a slot, since it moves the entries and would leave
    // `entry` dangling. With 16 slots the ninth id gives 18 > 16 and doubles the table to 32.
    if (2 * (size_ + 1) > slots_.size()) grow(std::max<std::size_t>(16, 2 * slots_.size()));
    Entry& entry = slots_[slot_of(id)];
    if (entry.second == kFree) ++size_;
    entry = {id, index};
}

// The result points into the table, so an insert or reserve that grows it makes the pointer
// invalid.
IdIndex::const_iterator IdIndex::find(std::uint64_t id) const {
    if (slots_.empty()) return end();
    const Entry& entry = slots_[slot_of(id)];
    return entry.second == kFree ? end() : &entry;
}

IdIndex build_id_index(const PrototypeDatabase& db) {
    IdIndex ids;
    const auto& entries = db.path_entries;
    // With room for all ids the table does not grow during the loop, so a slot prefetched early is
    // still the right one when its insert comes.
    ids.reserve(entries.size());
    // Slots are scattered over a table larger than the caches: asking for a slot some inserts
    // ahead overlaps the memory waits.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + kAhead < entries.size()) ids.prefetch(entries[i + kAhead].self_id);
        ids.insert_or_assign(entries[i].self_id, i);
    }
    return ids;
}

namespace {

// The entry and at most 99 ancestors: a cycle in the parent chain ends here too.
constexpr std::size_t kMaxPathEntries = 100;

struct PathWalk {
    std::string path;
    // Whether the chain ended on its own within fewer than 100 entries, so that a child's
    // walk ends at the same place one entry later.
    bool short_chain = false;
    bool too_long = false;  // longer than the walk's limit: no path made
};

// Climbs from the entry to its ancestors, collecting pointers to the names, then joins them in
// reverse. `ids` must be built from this database, because its indices are used unchecked.
PathWalk walk_entry_path(const PrototypeDatabase& db, std::size_t entry, const IdIndex& ids,
                         std::size_t max_bytes = SIZE_MAX) {
    std::vector<const std::string*> names;
    const PathEntry* current = &db.path_entries.at(entry);
    PathWalk walk;
    std::size_t length = 0;
    for (std::size_t visited = 1; visited <= kMaxPathEntries; ++visited) {
        // An unnamed entry adds neither a name nor a slash, but still counts as one of the 100.
        if (!current->name.empty()) {
            // Counts the slash before every name but the first: "a" under "bc" gives 1 + 3 = 4,
            // the length of "bc/a". A path of exactly max_bytes is accepted.
            length += (names.empty() ? 0 : 1) + current->name.size();
            if (length > max_bytes) {
                walk.too_long = true;
                return walk;
            }
            names.push_back(&current->name);
        }
        if (current->parent_id == 0 || ids.empty()) {
            // If the chain ends at entry 100, a child's walk would need 101 and lose the topmost
            // name, so this path cannot be reused for children. A walk cut off by the limit leaves
            // the flag false too.
            walk.short_chain = visited < kMaxPathEntries;
            break;
        }
        const auto parent = ids.find(current->parent_id);
        // A parent id that no entry carries ends the chain as if this were the top, without an
        // error.
        if (parent == ids.end()) {
            walk.short_chain = visited < kMaxPathEntries;
            break;
        }
        current = &db.path_entries[parent->second];
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!walk.path.empty()) walk.path += '/';
        walk.path += **it;
    }
    return walk;
}

}  // namespace

std::string entry_path(const PrototypeDatabase& db, std::size_t entry, const IdIndex& ids) {
    return walk_entry_path(db, entry, ids).path;
}

std::optional<std::string> entry_path_within(const PrototypeDatabase& db, std::size_t entry,
                                             const IdIndex& ids, std::size_t max_bytes) {
    PathWalk walk = walk_entry_path(db, entry, ids, max_bytes);
    if (walk.too_long) return std::nullopt;
    return std::move(walk.path);
}

// Must give what entry_path gives for the same entry. Folder paths are kept by the parent's entry
// index and not refreshed, so the database and index must not change while this object is in use.
std::string EntryPaths::path(std::size_t entry) {
    const PathEntry& own = db_.path_entries.at(entry);
    const auto parent = own.parent_id == 0 || ids_.empty() ? ids_.end() : ids_.find(own.parent_id);
    if (parent == ids_.end()) return own.name;
    auto folder = folders_.find(parent->second);
    if (folder == folders_.end()) {
        PathWalk walk = walk_entry_path(db_, parent->second, ids_);
        folder =
            folders_.emplace(parent->second, Folder{std::move(walk.path), walk.short_chain}).first;
    }
    // A child's walk reaches one ancestor less than its folder's own walk, so beyond the limit the
    // stored path would have a name too many; such entries are walked in full.
    if (!folder->second.short_chain) return entry_path(db_, entry, ids_);
    // These two cases avoid a stray slash, just as the walk skips empty names.
    if (own.name.empty()) return folder->second.path;
    if (folder->second.path.empty()) return own.name;
    return folder->second.path + "/" + own.name;
}

std::optional<std::pair<std::size_t, std::string>> find_path_entry(const PrototypeDatabase& db,
                                                                   std::string_view query,
                                                                   const IdIndex& ids) {
    const auto slash = query.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? query : query.substr(slash + 1);
    for (std::size_t i = 0; i < db.path_entries.size(); ++i) {
        // A cheap test on the name alone, so that a full path is built just for likely entries. An
        // empty query passes both tests and yields the first entry.
        if (!std::string_view(db.path_entries[i].name).ends_with(last)) continue;
        std::string path = entry_path(db, i, ids);
        if (std::string_view(path).ends_with(query)) return std::pair{i, std::move(path)};
    }
    return std::nullopt;
}

// Only the first matching entry is tried: if its id is not in the r2p table the look-up fails,
// even when a later entry would match the query too.
Result<PrototypeRef, Report> lookup_prototype_by_path(const PrototypeDatabase& db,
                                                      std::string_view query, const IdIndex& ids) {
    auto found = find_path_entry(db, query, ids);
    if (!found)
        return fail(Report(AssetsBinError{AssetsBinError::PathNotFound{std::string(query)}}));
    const std::uint64_t self_id = db.path_entries[found->first].self_id;
    const auto value = lookup_r2p(db, self_id);
    if (!value)
        return fail(Report(AssetsBinError{AssetsBinError::PathNotFound{
            fmt::format("{} (selfId=0x{:016X} not in r2p map)", query, self_id)}}));
    auto decoded = decode_r2p_value(db, *value);
    if (!decoded) return fail(std::move(decoded).error());
    return PrototypeRef{decoded->first, decoded->second, std::move(found->second)};
}

std::string fmt_file_location(const FileLocation& location) {
    // Doubled braces print as single ones, giving for example "FileLocation { byte_offset: 16,
    // byte_end: 56, prototype_type: Model }".
    return fmt::format("FileLocation {{ byte_offset: {}, byte_end: {}, prototype_type: {} }}",
                       location.byte_offset, location.byte_end,
                       prototype_type_name(location.prototype_type));
}

}  // namespace hullkit
