// Geometry files (".geometry"): vertex and index buffers, two mapping tables, named model
// chunks and armour blocks. Buffers and chunks stay views into the file; names, mapping
// entries and armour triangles are copied. Only the armour blocks are decoded further: their
// bodies are a run of nodes, each a material id and layer with the triangles that carry them.
// Budget: names of at most twice the file's size + 4 KiB in all, and armour bodies that overlap
// neither a table nor one another, so the triangles number at most the file's size / 48.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "data/parser_utils.hpp"
#include "error/report.hpp"
#include "error/result.hpp"

namespace hullkit {

inline constexpr std::uint64_t kGeometryHeaderSize = 72;
inline constexpr std::uint32_t kEncodedBufferMagic = 0x44434E45;  // "ENCD" in file order

// One entry of either mapping table, its five values as stored.
struct MappingEntry {
    std::uint32_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t third = 0;
    std::uint32_t fourth = 0;
    std::uint32_t fifth = 0;
};

// A buffer's data: encoded ("ENCD", element count, then the payload) or raw.
struct BufferData {
    struct Encoded {
        std::uint32_t element_count = 0;
        std::uint16_t element_size = 0;  // the vertex stride or the index size
        ByteSpan payload;
    };
    struct Raw {
        ByteSpan payload;
    };
    std::variant<Encoded, Raw> value;
};

struct VertexBuffer {
    std::string name;
    BufferData data;
    std::uint32_t size = 0;
    std::uint16_t stride = 0;
    bool first_flag = false;
    bool second_flag = false;
};

struct IndexBuffer {
    BufferData data;
    std::uint32_t size = 0;
    std::uint16_t index_size = 0;
};

struct ModelChunk {
    std::string name;
    ByteSpan data;
    std::uint32_t size = 0;
};

using Vec3 = std::array<float, 3>;

// Positions as in the file; normals decoded from one byte per component.
struct ArmorTriangle {
    std::array<Vec3, 3> positions{};
    std::array<Vec3, 3> normals{};
    std::uint8_t material_id = 0;
    std::uint8_t layer = 0;
};

struct ArmorBlock {
    std::string name;
    std::vector<ArmorTriangle> triangles;
};

// Holds views into the file's bytes and must not outlive them.
struct ParsedGeometry {
    std::vector<MappingEntry> first_mapping;
    std::vector<MappingEntry> second_mapping;
    std::vector<VertexBuffer> vertex_buffers;
    std::vector<IndexBuffer> index_buffers;
    std::vector<ModelChunk> models;
    std::vector<ArmorBlock> armor;
};

// The most bytes of names a file of `file_bytes` bytes may give: twice its size + 4 KiB. Names
// point at their text, so records sharing one long name would otherwise copy it each time.
std::uint64_t geometry_name_budget(std::uint64_t file_bytes);

// The whole file, every table checked against its length; the first failure ends the parse
// with a report whose context is a GeometryError. The decoded part of each armour body (from
// its third unit on) must lie clear of every table and of every other body.
Result<ParsedGeometry, Report> parse_geometry(ByteSpan data);

}  // namespace hullkit
