/*
 * Turns the bytes of one geometry file into a ParsedGeometry. parse_geometry loads the fixed
 * header, then walks the two mapping tables, the vertex and index buffers, the model chunks and
 * the armour blocks in that order, returning at the first failure. Table offsets count from the
 * start of the file, while a record's data offset counts from the record itself. The load helpers
 * do no checking, so a record is tested against the file's length before its fields are read. One
 * NameReader and one Occupied serve the whole parse, which is how the name budget and the overlap
 * rule hold across records.
 */
#include "models/geometry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace hullkit {

namespace {

// One 32-bit, two 16-bit and two more 32-bit values: 4 + 2 + 2 + 4 + 4 = 16 bytes.
constexpr std::uint64_t kMappingEntrySize = 16;
// Data offset at 0x00, packed name at 0x08, byte size at 0x18, stride at 0x1C and one flag byte
// each at 0x1E and 0x1F.
constexpr std::uint64_t kVertexRecordSize = 32;
constexpr std::uint64_t kIndexRecordSize = 16;
constexpr std::uint64_t kChunkRecordSize = 32;
constexpr std::uint64_t kArmorRecordSize = 32;
// A damaged mapping count must not allocate before its first read fails: 65,536 bytes' worth.
constexpr std::size_t kMaxMappingReservation = 4096;
// Armour bodies are counted in units of this many bytes. A vertex fills one unit: three floats,
// three normal bytes and a last byte that is not read.
constexpr std::uint64_t kUnit = 16;

// The default argument is evaluated where the function is called, so the report carries the
// caller's location and not this one.
Report parse_error(std::string text, std::source_location where = std::source_location::current()) {
    return Report(GeometryError{GeometryError::ParseError{std::move(text)}}, where);
}

Report out_of_bounds(std::uint64_t offset,
                     std::source_location where = std::source_location::current()) {
    return Report(GeometryError{GeometryError::OutOfBounds{offset}}, where);
}

// Like the three loaders after it, this does no bounds check: the caller must already know that
// the bytes from `at` lie inside `data`.
std::uint16_t u16_at(ByteSpan data, std::uint64_t at) {
    return load_u16_le(data.data() + at);
}
float f32_at(ByteSpan data, std::uint64_t at) {
    return load_f32_le(data.data() + at);
}
std::uint32_t u32_at(ByteSpan data, std::uint64_t at) {
    return load_u32_le(data.data() + at);
}
std::uint64_t u64_at(ByteSpan data, std::uint64_t at) {
    return load_u64_le(data.data() + at);
}
// Where record i of a table starts, or the largest offset when that does not fit in 64 bits.
std::uint64_t record_at(std::uint64_t table, std::uint64_t i, std::uint64_t record_size) {
    return add_or_max(table, mul_or_max(i, record_size));
}

BufferData classify(ByteSpan data, std::uint16_t element_size) {
    // The magic and the element count take four bytes each, so a buffer under 8 bytes is raw even
    // if it begins with the magic. The element count is passed on as stored, without comparing it
    // to the payload's length.
    if (data.size() >= 8 && load_u32_le(data.data()) == kEncodedBufferMagic)
        return {BufferData::Encoded{load_u32_le(data.data() + 4), element_size, data.subspan(8)}};
    return {BufferData::Raw{data}};
}

Result<std::vector<MappingEntry>, Report> read_mapping(ByteSpan data, std::uint64_t table,
                                                       std::uint32_t count) {
    const auto failure = [&] {
        return parse_error(fmt::format("mapping entries at 0x{:X}: {}", table, short_read_text()));
    };
    // Tested apart from the loop so that a table offset past the end fails even when the count is
    // 0 and no entry would be read.
    if (table > data.size()) return fail(failure());
    std::vector<MappingEntry> entries;
    entries.reserve(std::min<std::size_t>(count, kMaxMappingReservation));
    for (std::uint32_t i = 0; i < count; ++i) {
        // An offset too large for 64 bits becomes the largest one, which the check below then
        // rejects; a wrapped sum could have landed back inside the file.
        const std::uint64_t at = record_at(table, i, kMappingEntrySize);
        if (!fits(at, kMappingEntrySize, data.size())) return fail(failure());
        entries.push_back({u32_at(data, at), u16_at(data, at + 4), u16_at(data, at + 6),
                           u32_at(data, at + 8), u32_at(data, at + 12)});
    }
    return entries;
}

// The record's data: [record + offset, + size), or OutOfBounds at its start.
Result<ByteSpan, Report> record_data(ByteSpan data, std::uint64_t record, std::uint64_t offset,
                                     std::uint32_t size) {
    // The stored offset is relative to the record: a record at 0x100 with offset 0x40 has its data
    // at 0x140.
    const std::uint64_t start = add_or_max(record, offset);
    if (!fits(start, size, data.size())) return fail(out_of_bounds(start));
    return data.subspan(start, size);
}

// The byte ranges a file's parts take, none overlapping another: [start, end) by start.
class Occupied {
  public:
    // False (and nothing taken) when the range meets one taken before.
    bool take(std::uint64_t start, std::uint64_t end) {
        // An empty range, such as a table with a count of 0, takes nothing and cannot collide.
        if (start >= end) return true;
        // The stored ranges never overlap, so only two can meet the new one: the first that starts
        // at or after `start`, and the one just before it.
        auto next = ranges_.lower_bound(start);
        if (next != ranges_.end() && next->first < end) return false;
        // Ends are exclusive, so touching ranges are allowed. With [100, 200) taken, [200, 232)
        // passes because 200 is not greater than 200, while [150, 250) is refused because 200 is
        // greater than 150.
        if (next != ranges_.begin() && std::prev(next)->second > start) return false;
        ranges_.emplace(start, end);
        return true;
    }

  private:
    std::map<std::uint64_t, std::uint64_t> ranges_;
};

// Reads each record's name, holding their total to the file's name budget.
class NameReader {
  public:
    explicit NameReader(ByteSpan data) : data_(data), budget_(geometry_name_budget(data.size())) {}

    Result<std::string, Report> read(std::uint64_t field, const std::string& label) {
        auto name = read_packed_string(data_, field);
        if (!name) return fail(parse_error(label + " packed string: " + display(name.error())));
        // The total runs over all names read through this object, so a name shared by many records
        // counts once for each record that gives it.
        used_ += name->size();
        if (used_ > budget_)
            return fail(parse_error(
                fmt::format("{}: the names pass {} bytes, more than a file of {} bytes may name",
                            label, budget_, data_.size())));
        return std::move(name).value();
    }

  private:
    ByteSpan data_;
    std::uint64_t budget_;
    std::uint64_t used_ = 0;
};

Vec3 position_at(ByteSpan data, std::uint64_t at) {
    return {f32_at(data, at), f32_at(data, at + 4), f32_at(data, at + 8)};
}

Vec3 normal_at(ByteSpan data, std::uint64_t at) {
    const auto component = [&](std::uint64_t i) {
        // Maps a byte linearly onto -1 to 1: 0 gives -1 and 255 gives 1. No byte gives exactly 0;
        // 127 and 128 land about 0.004 to either side.
        return static_cast<float>(data[at + i]) / 127.5f - 1.0f;
    };
    return {component(12), component(13), component(14)};
}

// The nodes of one armour body: from unit 2 on, a two-unit header (material id, layer, vertex
// count) and its vertex units, three to a triangle.
Result<std::vector<ArmorTriangle>, Report> walk_armor_body(ByteSpan body) {
    std::vector<ArmorTriangle> triangles;
    // Two units are skipped before the first node, so a body shorter than 32 bytes has no nodes.
    // That is an empty result and not a failure.
    if (body.size() <= 31) return triangles;
    // Rounds down: bytes after the last whole unit are ignored.
    const std::uint64_t n = body.size() / kUnit;
    std::uint64_t j = 2;
    // Both header units must be present; a single unit left at the end is passed over without an
    // error.
    while (j + 1 < n) {
        const std::uint8_t material = body[j * kUnit];
        const std::uint8_t layer = body[j * kUnit + 2];
        // The vertex count fills the last four bytes of the header's second unit.
        const std::uint32_t count = u32_at(body, (j + 1) * kUnit + 12);
        j += 2;
        if (count == 0) continue;
        // `j` is 64 bits wide and `count` 32, so the sum cannot wrap. In a body of 7 units the
        // first node's header is units 2 and 3, leaving j = 4: a count of 3 just fits, and a count
        // of 4 fails with 3 entries remaining.
        if (j + count > n)
            return fail(parse_error("armor BVH node claims " + std::to_string(count) +
                                    " vertices but only " + std::to_string(n - j) +
                                    " entries remain"));
        // One or two vertices beyond a multiple of three make no triangle: a count of 7 gives 2
        // triangles.
        for (std::uint64_t t = 0; t < count / 3; ++t) {
            ArmorTriangle triangle;
            triangle.material_id = material;
            triangle.layer = layer;
            for (std::uint64_t v = 0; v < 3; ++v) {
                const std::uint64_t at = (j + 3 * t + v) * kUnit;
                triangle.positions[v] = position_at(body, at);
                triangle.normals[v] = normal_at(body, at);
            }
            triangles.push_back(triangle);
        }
        // Steps over the full count, leftover vertices included, because the next header comes
        // after all of them.
        j += count;
    }
    return triangles;
}

}  // namespace

std::uint64_t geometry_name_budget(std::uint64_t file_bytes) {
    // A file of 1,000 bytes may give 2 * 1,000 + 4,096 = 6,096 bytes of names. Both steps stop at
    // the largest value, so a huge size cannot wrap round to a small budget.
    return add_or_max(mul_or_max(file_bytes, 2), 4096);
}

Result<ParsedGeometry, Report> parse_geometry(ByteSpan data) {
    // The last header field is the eight bytes at 0x40, which end at 72, so this one check covers
    // all the header loads in this function.
    if (data.size() < kGeometryHeaderSize) return fail(parse_error("header: " + short_read_text()));
    const std::uint32_t vertex_count = u32_at(data, 0x00);
    const std::uint32_t index_count = u32_at(data, 0x04);
    const std::uint32_t chunk_count = u32_at(data, 0x10);
    const std::uint32_t armor_count = u32_at(data, 0x14);
    const std::uint64_t vertex_table = u64_at(data, 0x28);
    const std::uint64_t index_table = u64_at(data, 0x30);
    const std::uint64_t chunk_table = u64_at(data, 0x38);
    const std::uint64_t armor_table = u64_at(data, 0x40);

    ParsedGeometry geometry;
    // Shared by the vertex, model and armour loops, whose names all draw on the same budget.
    NameReader names(data);
    auto first = read_mapping(data, u64_at(data, 0x18), u32_at(data, 0x08));
    if (!first) return fail(std::move(first).error());
    geometry.first_mapping = std::move(first).value();
    auto second = read_mapping(data, u64_at(data, 0x20), u32_at(data, 0x0C));
    if (!second) return fail(std::move(second).error());
    geometry.second_mapping = std::move(second).value();

    geometry.vertex_buffers.reserve(
        capped_count(vertex_count, vertex_table, data.size(), kVertexRecordSize));
    for (std::uint32_t i = 0; i < vertex_count; ++i) {
        const std::string label = "vertices[" + std::to_string(i) + "]";
        const std::uint64_t record = record_at(vertex_table, i, kVertexRecordSize);
        // Once this passes, the record's 32 bytes lie inside the file, so the plain additions to
        // `record` below cannot wrap.
        if (!fits(record, kVertexRecordSize, data.size()))
            return fail(parse_error(label + ": " + short_read_text()));
        auto name = names.read(record + 0x08, label);
        if (!name) return fail(std::move(name).error());
        const std::uint32_t size = u32_at(data, record + 0x18);
        const std::uint16_t stride = u16_at(data, record + 0x1C);
        auto bytes = record_data(data, record, u64_at(data, record), size);
        if (!bytes) return fail(std::move(bytes).error());
        // `size` is the stored length of the whole buffer. For an encoded one that includes the 8
        // bytes of magic and element count, so the payload is 8 bytes shorter.
        geometry.vertex_buffers.push_back({std::move(name).value(), classify(*bytes, stride), size,
                                           stride, data[record + 0x1E] != 0,
                                           data[record + 0x1F] != 0});
    }

    geometry.index_buffers.reserve(
        capped_count(index_count, index_table, data.size(), kIndexRecordSize));
    for (std::uint32_t i = 0; i < index_count; ++i) {
        const std::uint64_t record = record_at(index_table, i, kIndexRecordSize);
        if (!fits(record, kIndexRecordSize, data.size()))
            return fail(parse_error("indices[" + std::to_string(i) + "]: " + short_read_text()));
        const std::uint32_t size = u32_at(data, record + 0x08);
        // The two bytes at 0x0C, between the size and this field, are not read.
        const std::uint16_t index_size = u16_at(data, record + 0x0E);
        auto bytes = record_data(data, record, u64_at(data, record), size);
        if (!bytes) return fail(std::move(bytes).error());
        geometry.index_buffers.push_back({classify(*bytes, index_size), size, index_size});
    }

    geometry.models.reserve(capped_count(chunk_count, chunk_table, data.size(), kChunkRecordSize));
    for (std::uint32_t i = 0; i < chunk_count; ++i) {
        const std::string label = "model[" + std::to_string(i) + "]";
        const std::uint64_t record = record_at(chunk_table, i, kChunkRecordSize);
        if (!fits(record, kChunkRecordSize, data.size()))
            return fail(parse_error(label + ": " + short_read_text()));
        auto name = names.read(record + 0x08, label);
        if (!name) return fail(std::move(name).error());
        const std::uint32_t size = u32_at(data, record + 0x18);
        auto bytes = record_data(data, record, u64_at(data, record), size);
        if (!bytes) return fail(std::move(bytes).error());
        // The chunk's bytes are kept as a view and not looked into.
        geometry.models.push_back({std::move(name).value(), *bytes, size});
    }

    // The tables, and then each armour body's nodes, take their bytes: a body reaching into a
    // table or another body would decode the same bytes again.
    Occupied occupied;
    // The end stops at the largest offset when a count is too big, so a range cannot wrap and
    // appear to end before it starts.
    const auto table_end = [](std::uint64_t table, std::uint64_t count, std::uint64_t size) {
        return add_or_max(table, mul_or_max(count, size));
    };
    occupied.take(u64_at(data, 0x18),
                  table_end(u64_at(data, 0x18), u32_at(data, 0x08), kMappingEntrySize));
    occupied.take(u64_at(data, 0x20),
                  table_end(u64_at(data, 0x20), u32_at(data, 0x0C), kMappingEntrySize));
    occupied.take(vertex_table, table_end(vertex_table, vertex_count, kVertexRecordSize));
    occupied.take(index_table, table_end(index_table, index_count, kIndexRecordSize));
    occupied.take(chunk_table, table_end(chunk_table, chunk_count, kChunkRecordSize));
    occupied.take(armor_table, table_end(armor_table, armor_count, kArmorRecordSize));

    geometry.armor.reserve(capped_count(armor_count, armor_table, data.size(), kArmorRecordSize));
    for (std::uint32_t i = 0; i < armor_count; ++i) {
        const std::string label = "armor[" + std::to_string(i) + "]";
        const std::uint64_t record = record_at(armor_table, i, kArmorRecordSize);
        if (!fits(record, kArmorRecordSize, data.size()))
            return fail(parse_error(label + ": " + short_read_text()));
        auto name = names.read(record + 0x08, label);
        if (!name) return fail(std::move(name).error());
        // Here the stored offset and size serve only to find where the block ends. A sum that does
        // not fit in 64 bits becomes the largest value and fails the next check.
        const std::uint64_t end =
            add_or_max(add_or_max(record, u64_at(data, record)), u32_at(data, record + 0x18));
        if (end > data.size()) return fail(out_of_bounds(end));
        // The body starts right after the record, whatever its data offset says.
        const std::uint64_t body_start = record + kArmorRecordSize;
        // Without this the unsigned `end - body_start` below would wrap to a huge length.
        if (end < body_start) return fail(parse_error(label + ": block ends before its body"));
        // The first two units are skipped, never decoded: only the nodes after them count.
        const std::uint64_t nodes_start = add_or_max(body_start, 2 * kUnit);
        // Rounds the body down to whole units, as walk_armor_body does, so just the bytes it may
        // decode are claimed. For a record at 0x100 the body starts at 0x120 and the nodes at
        // 0x140; with an end of 0x17A the body holds 90 bytes, or 5 whole units, and the claimed
        // range ends at 0x170.
        const std::uint64_t nodes_end = body_start + (end - body_start) / kUnit * kUnit;
        // A body of two units or fewer has no nodes and claims nothing, so it cannot overlap. The
        // claim comes before the walk, so an overlapping body is refused before its triangles are
        // built.
        if (nodes_start < nodes_end && !occupied.take(nodes_start, nodes_end))
            return fail(parse_error(label + ": armor body overlaps a table or another body"));
        // The two skipped units are passed along, since the walk itself starts at unit 2.
        auto triangles = walk_armor_body(data.subspan(body_start, end - body_start));
        if (!triangles) return fail(std::move(triangles).error());
        geometry.armor.push_back({std::move(name).value(), std::move(triangles).value()});
    }
    return geometry;
}

}  // namespace hullkit
