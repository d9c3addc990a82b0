/*
 * Parses a visual record with its nodes, render sets and lods, and finds a node's matrix by name.
 * parse_visual reads the fixed fields at the start of the data, then five node lists of one shared
 * length, then the two tables. A lookup goes from name to slot through the string table, from slot
 * to node index, and from there to the matrix; the world form goes on up the parents. The parser
 * stores node and parent indices unchecked, so the lookups test each one before using it.
 */
#include "models/visual.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace hullkit {

namespace {

// Lists made from a count reserve at most this many bytes' worth before reading.
constexpr std::uint64_t kMaxListReservation = 65536;
// Four 32-bit words, a 64-bit value at 0x10, a flag at 0x18, the bone count at 0x19 and the bone
// list's offset at 0x20.
constexpr std::uint64_t kRenderSetSize = 40;
// A 32-bit value, a flag at 4, a 16-bit count at 6 and the list's offset at 8.
constexpr std::uint64_t kLodSize = 16;

Report too_short(std::uint64_t offset, std::uint64_t need, std::uint64_t have,
                 std::source_location where = std::source_location::current()) {
    return Report(VisualError{DataTooShort{offset, need, have}}, where);
}

// No bounds check here or in f32_at; callers test the range first.
std::uint16_t u16_at(ByteSpan data, std::uint64_t at) {
    return load_u16_le(data.data() + at);
}
float f32_at(ByteSpan data, std::uint64_t at) {
    return load_f32_le(data.data() + at);
}

template <class T>
T read_one(ByteSpan data, std::uint64_t at) {
    if constexpr (std::is_same_v<T, std::uint16_t>) {
        return u16_at(data, at);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return load_u32_le(data.data() + at);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return load_u64_le(data.data() + at);
    } else {
        // Whatever is not one of the three integer types is read as a matrix: sixteen floats, kept
        // in file order.
        Matrix4 m;
        for (std::size_t i = 0; i < 16; ++i)
            m[i] = f32_at(data, at + 4 * i);
        return m;
    }
}

template <class T>
constexpr std::uint64_t kWidth = std::is_same_v<T, Matrix4> ? 64 : sizeof(T);

// `count` values from `offset`; a list that runs past the data fails at the first value that
// does not fit.
template <class T>
Result<std::vector<T>, Report> read_list(ByteSpan data, std::uint64_t offset, std::uint64_t count) {
    std::vector<T> out;
    // The cap is in bytes, so it allows 1,024 matrices or 16,384 32-bit values up front. Longer
    // lists still load; the vector grows as values are actually found in the data.
    out.reserve(static_cast<std::size_t>(std::min(count, kMaxListReservation / kWidth<T>)));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = add_or_max(offset, mul_or_max(i, kWidth<T>));
        // The message gives the start of the list, not the position of the value that did not fit.
        // A count of 0 never gets here, so an empty list succeeds whatever its offset.
        if (!fits(at, kWidth<T>, data.size()))
            return fail(Report(VisualError{VisualError::ParseError{
                fmt::format("array at 0x{:X}: {}", offset, short_read_text())}}));
        out.push_back(read_one<T>(data, at));
    }
    return out;
}

// The slot's node index for the first slot named `name`.
std::optional<std::uint16_t> find_node(const VisualPrototype& visual, std::string_view name,
                                       const StringTable& strings) {
    for (std::size_t i = 0; i < visual.node_name_ids.size(); ++i) {
        const auto text = lookup_string(strings, visual.node_name_ids[i]);
        // An id with no string in the table is passed over like a name that differs.
        if (!text || *text != name) continue;
        // The first match decides: when it has no entry in `slot_nodes` the search ends, without
        // trying later slots of the same name.
        if (i >= visual.slot_nodes.size()) return std::nullopt;
        return visual.slot_nodes[i];
    }
    return std::nullopt;
}

}  // namespace

// Matrices are column-major, element (row, column) at column * 4 + row, and the result is a times
// b, so b acts first on a column vector. For example out[12] = a[0]*b[12] + a[4]*b[13] +
// a[8]*b[14] + a[12]*b[15].
Matrix4 mat4_mul(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
    }
    return out;
}

Result<VisualPrototype, Report> parse_visual(ByteSpan data) {
    // The fixed fields below are loaded with no check other than this one.
    if (data.size() < kVisualRecordSize) return fail(too_short(0, kVisualRecordSize, data.size()));
    VisualPrototype visual;
    const std::uint32_t nodes = load_u32_le(data.data());
    visual.mergedGeometryPathId = load_u64_le(data.data() + 0x30);
    visual.first_flag = data[0x38] != 0;
    visual.second_flag = data[0x39] != 0;
    const std::uint16_t render_set_count = u16_at(data, 0x3A);
    const std::uint8_t lod_count = data[0x3C];
    // The two triples start 16 bytes apart, so the four bytes after each are skipped; they are
    // stored back to back as elements 0 to 2 and 3 to 5.
    for (std::size_t i = 0; i < 3; ++i) {
        visual.bounds[i] = f32_at(data, 0x40 + 4 * i);
        visual.bounds[3 + i] = f32_at(data, 0x50 + 4 * i);
    }

    // With no nodes the five lists stay empty and their offsets are not read.
    if (nodes != 0) {
        // `field` is where the offset is stored. The offset itself counts from the start of the
        // data, which is also where the record begins.
        const auto offset = [&](std::uint64_t field) { return load_u64_le(data.data() + field); };
        auto names = read_list<std::uint32_t>(data, offset(0x08), nodes);
        if (!names) return fail(std::move(names).error());
        visual.node_name_ids = std::move(names).value();
        // Matches `node_name_ids` index for index; its values are node indices, which pick entries
        // in `node_matrices` and `node_parents`.
        auto slots = read_list<std::uint16_t>(data, offset(0x10), nodes);
        if (!slots) return fail(std::move(slots).error());
        visual.slot_nodes = std::move(slots).value();
        auto words = read_list<std::uint32_t>(data, offset(0x18), nodes);
        if (!words) return fail(std::move(words).error());
        visual.slot_words = std::move(words).value();
        auto matrices = read_list<Matrix4>(data, offset(0x20), nodes);
        if (!matrices) return fail(std::move(matrices).error());
        visual.node_matrices = std::move(matrices).value();
        auto parents = read_list<std::uint16_t>(data, offset(0x28), nodes);
        if (!parents) return fail(std::move(parents).error());
        visual.node_parents = std::move(parents).value();
    }

    if (render_set_count != 0) {
        const std::uint64_t table = load_u64_le(data.data() + 0x60);
        // A 16-bit count times 40 is at most 2,621,400, so the product cannot overflow.
        const std::uint64_t need = kRenderSetSize * render_set_count;
        // The whole table is checked at once, so the loop can load each item's fixed fields
        // directly and the reservation is backed by real bytes.
        if (!fits(table, need, data.size())) return fail(too_short(table, need, data.size()));
        visual.render_sets.reserve(render_set_count);
        for (std::uint64_t i = 0; i < render_set_count; ++i) {
            const std::uint64_t item = table + kRenderSetSize * i;
            RenderSet set;
            for (std::size_t w = 0; w < 4; ++w)
                set.words[w] = load_u32_le(data.data() + item + 4 * w);
            set.value = load_u64_le(data.data() + item + 0x10);
            set.flag = data[item + 0x18] != 0;
            if (const std::uint8_t bones = data[item + 0x19]; bones != 0) {
                // The bone list's offset is relative to its render set, unlike the node lists: an
                // item at 0x200 with offset 0x50 has its list at 0x250.
                auto list = read_list<std::uint32_t>(
                    data, add_or_max(item, load_u64_le(data.data() + item + 0x20)), bones);
                if (!list) return fail(std::move(list).error());
                set.bones = std::move(list).value();
            }
            visual.render_sets.push_back(std::move(set));
        }
    }

    if (lod_count != 0) {
        const std::uint64_t table = load_u64_le(data.data() + 0x68);
        const std::uint64_t need = kLodSize * lod_count;
        if (!fits(table, need, data.size())) return fail(too_short(table, need, data.size()));
        visual.lods.reserve(lod_count);
        for (std::uint64_t i = 0; i < lod_count; ++i) {
            const std::uint64_t item = table + kLodSize * i;
            Lod lod;
            lod.value = load_u32_le(data.data() + item);
            lod.flag = data[item + 4] != 0;
            // A count of 0 leaves the list empty and its offset unread; otherwise the offset
            // counts from this item.
            if (const std::uint16_t count = u16_at(data, item + 6); count != 0) {
                auto list = read_list<std::uint32_t>(
                    data, add_or_max(item, load_u64_le(data.data() + item + 8)), count);
                if (!list) return fail(std::move(list).error());
                lod.values = std::move(list).value();
            }
            visual.lods.push_back(std::move(lod));
        }
    }
    return visual;
}

std::optional<Matrix4> node_local_matrix(const VisualPrototype& visual, std::string_view name,
                                         const PrototypeDatabase& db) {
    return node_local_matrix(visual, name, db.strings);
}

std::optional<Matrix4> node_world_matrix(const VisualPrototype& visual, std::string_view name,
                                         const PrototypeDatabase& db) {
    return node_world_matrix(visual, name, db.strings);
}

std::optional<Matrix4> node_local_matrix(const VisualPrototype& visual, std::string_view name,
                                         const StringTable& strings) {
    const auto node = find_node(visual, name, strings);
    // The node index comes straight from the file and may lie past the matrices; that gives the
    // same empty answer as an unknown name.
    if (!node || *node >= visual.node_matrices.size()) return std::nullopt;
    return visual.node_matrices[*node];
}

std::optional<Matrix4> node_world_matrix(const VisualPrototype& visual, std::string_view name,
                                         const StringTable& strings) {
    const auto node = find_node(visual, name, strings);
    const std::size_t count = visual.node_matrices.size();
    if (!node || *node >= count) return std::nullopt;
    // Starts from the node's own matrix and puts each ancestor on the left, so for a chain 2, 1, 0
    // the result is M0 * M1 * M2.
    Matrix4 m = visual.node_matrices[*node];
    std::size_t p = *node;
    // A chain through every node ends within `count` steps; one that does not is a cycle.
    for (std::size_t steps = 0; steps <= count; ++steps) {
        if (p >= visual.node_parents.size()) return std::nullopt;
        p = visual.node_parents[p];
        // A parent index beyond the matrices ends the chain just as the no-parent mark does, and
        // the product so far is the answer.
        if (p == kNoParentNode || p >= count) return m;
        m = mat4_mul(visual.node_matrices[p], m);
    }
    // Reached only by a cycle: two nodes that are each other's parent go through the loop three
    // times and then give no matrix.
    return std::nullopt;
}

}  // namespace hullkit
