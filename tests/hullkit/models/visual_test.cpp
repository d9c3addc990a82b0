/*
 * Checks that a visual record is read correctly from bytes and that its nodes' matrices can be
 * looked up by name. The fixture builds a small assets database whose strings give names to the
 * ids in the record, and skeleton() supplies the record that write_visual turns into bytes and
 * parse_visual reads back. Tests then compare the fields, damage chosen offsets, or query matrices
 * with both the visual and the database. The last test edits parent links in the parsed visual, so
 * its later checks build on its earlier edits.
 */
#include "models/visual.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_files.hpp"

namespace hullkit {
namespace {

using testing::Bytes;
using testing::put_u64;
using testing::VisualSpec;

Matrix4 translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// Multiplied with translation(1, 2, 3), this leaves the offset at 1, 2, 3 in one order and doubles
// it to 2, 4, 6 in the other, so a swapped product shows up.
Matrix4 scale(float s) {
    return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
}

// Node names by string id: 1 "Root", 2 "HP_Turret", 3 "Rotate_Y", 4 "Loop".
class VisualTest : public ::testing::Test {
  protected:
    VisualTest() {
        testing::AssetsBinSpec spec;
        spec.strings = {{1, "Root"}, {2, "HP_Turret"}, {3, "Rotate_Y"}, {4, "Loop"}};
        assets_ = testing::write_assets_bin(spec).bytes;
        db_ = parse_assets_bin(testing::span_of(assets_)).value();
    }

    // Nodes 0 Root, 1 HP_Turret (parent 0), 2 Rotate_Y (parent 1), 3 a spare, 4 Loop; slot 3
    // names node 0 "HP_Turret" again.
    static VisualSpec skeleton() {
        VisualSpec spec;
        spec.name_ids = {1, 2, 3, 2, 4};
        spec.slot_nodes = {0, 1, 2, 0, 4};
        spec.matrices = {translation(0, 0, 100), translation(1, 2, 3), scale(2),
                         translation(9, 9, 9), translation(7, 7, 7)};
        // 0xFFFF marks a node without a parent. Only 2 → 1 → 0 forms a chain; nodes 3 and 4 stand
        // alone until a test links them.
        spec.parents = {0xFFFF, 0, 1, 0xFFFF, 0xFFFF};
        spec.geometry_id = 0xABCDEF;
        spec.bounds = {-1, -2, -3, 4, 5, 6};
        spec.render_set_bones = {{1, 2}, {}};
        spec.lod_values = {{10, 20, 30}};
        return spec;
    }

    Bytes assets_;
    PrototypeDatabase db_;
};

TEST_F(VisualTest, ReadsTheSkeletonRenderSetsAndLevelsOfDetail) {
    const Bytes bytes = testing::write_visual(skeleton());
    auto visual = parse_visual(testing::span_of(bytes));
    ASSERT_TRUE(visual) << visual.error().full_text();
    EXPECT_EQ(visual->node_name_ids, (std::vector<std::uint32_t>{1, 2, 3, 2, 4}));
    EXPECT_EQ(visual->slot_nodes, (std::vector<std::uint16_t>{0, 1, 2, 0, 4}));
    EXPECT_EQ(visual->slot_words.size(), 5u);
    ASSERT_EQ(visual->node_matrices.size(), 5u);
    EXPECT_EQ(visual->node_matrices[1], translation(1, 2, 3));
    EXPECT_EQ(visual->node_parents[2], 1);
    EXPECT_EQ(visual->mergedGeometryPathId, 0xABCDEFu);
    EXPECT_EQ(visual->bounds, (std::array<float, 6>{-1, -2, -3, 4, 5, 6}));
    ASSERT_EQ(visual->render_sets.size(), 2u);
    EXPECT_EQ(visual->render_sets[0].bones, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(visual->render_sets[1].bones.empty());
    EXPECT_EQ(visual->render_sets[1].words[0], 2u);
    ASSERT_EQ(visual->lods.size(), 1u);
    EXPECT_EQ(visual->lods[0].values, (std::vector<std::uint32_t>{10, 20, 30}));
    EXPECT_TRUE(visual->lods[0].flag);

    // With no nodes, render sets or levels of detail the record must still parse: the lists come
    // back empty while the geometry id and bounds are read as usual.
    VisualSpec bare;
    bare.geometry_id = 77;
    bare.bounds = {1, 1, 1, 2, 2, 2};
    auto empty = parse_visual(testing::span_of(testing::write_visual(bare)));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->node_matrices.empty() && empty->render_sets.empty() && empty->lods.empty());
    EXPECT_EQ(empty->mergedGeometryPathId, 77u);
    EXPECT_EQ(empty->bounds[5], 2.0f);
}

TEST_F(VisualTest, DamagedRecordsFail) {
    EXPECT_EQ(parse_visual(testing::span_of(Bytes(111, 0))).error().display(),
              "data too short: need 112 bytes at offset 0x0, have 111");

    const Bytes good = testing::write_visual(skeleton());
    // The render set table ending one byte past the data, every bone list inside it.
    Bytes sets = good;
    // Two render sets of 40 bytes need 80, and starting at size - 79 leaves only 79.
    const std::uint64_t table = good.size() - 2 * 40 + 1;
    put_u64(sets, 0x60, table);
    EXPECT_EQ(parse_visual(testing::span_of(sets)).error().display(),
              "data too short: need 80 bytes at offset 0x" +
                  std::string(testing::upper_hex(table)) + ", have " + std::to_string(good.size()));

    Bytes matrices = good;
    // Five matrices of 64 bytes from here would end at 256 if the sum wrapped, which lies inside
    // the data, so a plain end check could miss it.
    put_u64(matrices, 0x20, UINT64_MAX - 63);  // a list near 2^64
    EXPECT_EQ(parse_visual(testing::span_of(matrices)).error().display(),
              "parse error: array at 0xFFFFFFFFFFFFFFC0: Parsing Error: (no context)");
}

TEST_F(VisualTest, NodeMatricesByName) {
    // The written bytes last only until this statement ends, so the visual must not point into
    // them.
    auto visual = parse_visual(testing::span_of(testing::write_visual(skeleton()))).value();
    EXPECT_EQ(node_local_matrix(visual, "Rotate_Y", db_), scale(2));
    // Two slots name "HP_Turret": the first (node 1) decides.
    EXPECT_EQ(node_local_matrix(visual, "HP_Turret", db_), translation(1, 2, 3));
    EXPECT_EQ(node_local_matrix(visual, "Missing", db_), std::nullopt);

    // Rotate_Y → HP_Turret → Root: Root × HP_Turret × Rotate_Y.
    const Matrix4 expected =
        mat4_mul(translation(0, 0, 100), mat4_mul(translation(1, 2, 3), scale(2)));
    // The matrices hold small whole numbers, so the products are exact and can be compared with
    // plain equality.
    EXPECT_EQ(node_world_matrix(visual, "Rotate_Y", db_), expected);
    EXPECT_EQ(node_world_matrix(visual, "Root", db_), translation(0, 0, 100));

    // A parent index equal to the number of matrices ends the chain like 0xFFFF.
    visual.node_parents[0] = 5;
    EXPECT_EQ(node_world_matrix(visual, "Rotate_Y", db_), expected);
    // A cycle (2 → 1 → 2) answers none instead of walking for ever.
    visual.node_parents[1] = 2;
    EXPECT_EQ(node_world_matrix(visual, "Rotate_Y", db_), std::nullopt);
    // The shortest cycle: node 4 is its own parent.
    visual.node_parents[4] = 4;
    EXPECT_EQ(node_world_matrix(visual, "Loop", db_), std::nullopt);
}

}  // namespace
}  // namespace hullkit
