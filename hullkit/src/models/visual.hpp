// Visual records of the asset database: a visual's skeleton (named nodes, their matrices and
// parents), the id of its merged geometry file, its render sets and levels of detail; and the
// look-ups of a node's own matrix and its matrix in the visual's root space.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "data/parser_utils.hpp"
#include "error/report.hpp"
#include "error/result.hpp"
#include "models/assets_bin.hpp"

namespace hullkit {

inline constexpr std::uint64_t kVisualRecordSize = 112;
inline constexpr std::uint16_t kNoParentNode = 0xFFFF;

// 16 f32, four columns of four, applied to column vectors; the fourth column is the
// translation.
using Matrix4 = std::array<float, 16>;

// a × b of two column-major matrices.
Matrix4 mat4_mul(const Matrix4& a, const Matrix4& b);

struct RenderSet {
    std::vector<std::uint32_t> bones;  // string ids
    std::uint64_t value = 0;
    std::array<std::uint32_t, 4> words{};
    bool flag = false;
};

struct Lod {
    std::vector<std::uint32_t> values;
    std::uint32_t value = 0;
    bool flag = false;
};

struct VisualPrototype {
    std::vector<std::uint32_t> node_name_ids;
    std::vector<std::uint16_t> slot_nodes;
    std::vector<std::uint32_t> slot_words;
    std::vector<Matrix4> node_matrices;
    std::vector<std::uint16_t> node_parents;
    std::vector<RenderSet> render_sets;
    std::vector<Lod> lods;
    std::uint64_t mergedGeometryPathId = 0;
    std::array<float, 6> bounds{};
    bool first_flag = false;
    bool second_flag = false;
};

// The record at the start of the bytes; offsets inside it reach the data after it.
Result<VisualPrototype, Report> parse_visual(ByteSpan data);

// The matrix of the first name slot whose string is `name`; none without one.
std::optional<Matrix4> node_local_matrix(const VisualPrototype& visual, std::string_view name,
                                         const PrototypeDatabase& db);
// The node's matrix composed with its ancestors', the parent on the left. A parent chain that
// does not end within the number of nodes (a cycle) answers none.
std::optional<Matrix4> node_world_matrix(const VisualPrototype& visual, std::string_view name,
                                         const PrototypeDatabase& db);
// The same, naming nodes through the database's string table alone.
std::optional<Matrix4> node_local_matrix(const VisualPrototype& visual, std::string_view name,
                                         const StringTable& strings);
std::optional<Matrix4> node_world_matrix(const VisualPrototype& visual, std::string_view name,
                                         const StringTable& strings);

}  // namespace hullkit
