/*
 * Writes small geometry files in memory, parses them with parse_geometry and checks the tables,
 * the armour triangles and the error raised by each damaged field. Names are copied out, while
 * buffer payloads view the input, so the bytes have to outlive the parsed result. Armour is
 * decoded at once into triangles, three vertices at a time. Most failure tests copy one complete
 * image and overwrite a field at an offset reported by the writer. The last two tests hold the
 * output in proportion to the file size, by a budget for names and by a ban on overlapping armour
 * bodies.
 */
#include "models/geometry.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/game_files.hpp"

namespace hullkit::geometry_test {
namespace {

using testing::ArmorNodeSpec;
using testing::ArmorVertexSpec;
using testing::Bytes;
using testing::GeometryImage;
using testing::GeometrySpec;
using testing::put_u32;
using testing::put_u64;

// Ends the messages of reads that run out of bytes, after the name of the step.
constexpr const char* kShortRead = "Parsing Error: (no context)";

// Positions are made from the vertex number, so a test can tell which vertex landed where. The
// bytes 0, 255 and 128 are the normal: the two ends of the range and a value near its middle.
std::vector<ArmorVertexSpec> vertices(int count, float base) {
    std::vector<ArmorVertexSpec> out;
    for (int i = 0; i < count; ++i)
        out.push_back({base + i, base + i + 0.5f, -(base + i), 0, 255, 128});
    return out;
}

// Every table filled: buffers raw and encoded, a model chunk and one armour block whose first
// node has seven vertices (two triangles and one left over), then an empty node and a node
// of three vertices.
GeometrySpec full_spec() {
    GeometrySpec spec;
    spec.first_mapping = {{1, 2, 3, 4, 5}};
    spec.second_mapping = {{6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}};
    // The three buffers cover the choice between raw and encoded: no mark at all, a full encoded
    // header, and the ENCD mark in a buffer too short for that header.
    spec.vertex_buffers = {
        {"raw.vertices", Bytes(24, 0xAB), 12},
        {"packed.vertices", testing::encoded_buffer(5, Bytes(10, 0x01)), 20},
        {"short.vertices", testing::to_bytes("ENCDxyz"), 12},
    };
    spec.index_buffers = {{"", testing::encoded_buffer(9, Bytes(4, 0x02)), 2},
                          {"", Bytes(6, 0x03), 4}};
    spec.models = {{"hull_chunk", Bytes(5, 0x09)}};
    spec.armor = testing::GeometryArmorSpec{
        "CM_PA_hull",
        {ArmorNodeSpec{17, 2, vertices(7, 0.0f)}, ArmorNodeSpec{3, 1, {}},
         ArmorNodeSpec{40, 0, vertices(3, 100.0f)}}};
    return spec;
}

TEST(Geometry, ReadsEveryTableAsViewsAndTheArmourAsTriangles) {
    // The bytes stay in a named variable because the payload pointers checked below point into
    // them.
    const Bytes bytes = testing::write_geometry(full_spec()).bytes;
    auto parsed = parse_geometry(testing::span_of(bytes));
    ASSERT_TRUE(parsed) << parsed.error().full_text();
    const ParsedGeometry& g = *parsed;
    ASSERT_EQ(g.first_mapping.size(), 1u);
    EXPECT_EQ(g.first_mapping[0].third, 3);
    EXPECT_EQ(g.first_mapping[0].fifth, 5u);
    ASSERT_EQ(g.second_mapping.size(), 2u);
    EXPECT_EQ(g.second_mapping[1].first, 11u);

    ASSERT_EQ(g.vertex_buffers.size(), 3u);
    EXPECT_EQ(g.vertex_buffers[0].name, "raw.vertices");
    EXPECT_FALSE(g.vertex_buffers[0].first_flag);
    EXPECT_TRUE(g.vertex_buffers[0].second_flag);
    const auto* raw = std::get_if<BufferData::Raw>(&g.vertex_buffers[0].data.value);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->payload.size(), 24u);
    EXPECT_GE(raw->payload.data(), bytes.data());
    EXPECT_LT(raw->payload.data(), bytes.data() + bytes.size());
    const auto* encoded = std::get_if<BufferData::Encoded>(&g.vertex_buffers[1].data.value);
    ASSERT_NE(encoded, nullptr);
    EXPECT_EQ(encoded->element_count, 5u);
    EXPECT_EQ(encoded->element_size, 20);
    // The stored size of 18 counts the 8-byte encoded header, which the payload of 10 leaves out.
    EXPECT_EQ(encoded->payload.size(), 10u);
    EXPECT_EQ(g.vertex_buffers[1].size, 18u);
    // Seven bytes cannot hold the encoded header: the buffer stays raw.
    EXPECT_TRUE(std::holds_alternative<BufferData::Raw>(g.vertex_buffers[2].data.value));

    ASSERT_EQ(g.index_buffers.size(), 2u);
    const auto* indices = std::get_if<BufferData::Encoded>(&g.index_buffers[0].data.value);
    ASSERT_NE(indices, nullptr);
    // For an index buffer the element size is its index size, 2 here.
    EXPECT_EQ(indices->element_size, 2);
    EXPECT_EQ(g.index_buffers[1].index_size, 4);
    ASSERT_EQ(g.models.size(), 1u);
    EXPECT_EQ(g.models[0].name, "hull_chunk");
    EXPECT_EQ(g.models[0].data.size(), 5u);

    ASSERT_EQ(g.armor.size(), 1u);
    EXPECT_EQ(g.armor[0].name, "CM_PA_hull");
    const auto& triangles = g.armor[0].triangles;
    // Seven vertices give 7 / 3 = 2 triangles, the empty node none and the last node one.
    ASSERT_EQ(triangles.size(), 3u);
    EXPECT_EQ(triangles[0].material_id, 17);
    EXPECT_EQ(triangles[0].layer, 2);
    // Triangle 1, corner 2 is vertex 3 * 1 + 2 = 5 of the first node.
    EXPECT_EQ(triangles[1].positions[2], (Vec3{5.0f, 5.5f, -5.0f}));
    // The seventh vertex is skipped; the next header follows it.
    EXPECT_EQ(triangles[2].material_id, 40);
    EXPECT_EQ(triangles[2].positions[0], (Vec3{100.0f, 100.5f, -100.0f}));
    // A normal byte b becomes b / 127.5 - 1, so 0 gives -1, 255 gives 1 and 128 gives about 0.004.
    // The last one is not exact in binary, hence the looser comparison.
    EXPECT_EQ(triangles[2].normals[1][0], -1.0f);
    EXPECT_EQ(triangles[2].normals[1][1], 1.0f);
    EXPECT_FLOAT_EQ(triangles[2].normals[1][2], 128 / 127.5f - 1.0f);
}

TEST(Geometry, SmallFilesAndBodies) {
    // The header takes 72 bytes, so 71 is the longest input that must fail there. With 72 zero
    // bytes the counts are zero and the tables come out empty.
    EXPECT_EQ(parse_geometry(testing::span_of(Bytes(71, 0))).error().display(),
              std::string("parse error: header: ") + kShortRead);
    auto empty = parse_geometry(testing::span_of(Bytes(72, 0)));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->first_mapping.empty() && empty->second_mapping.empty() &&
                empty->vertex_buffers.empty() && empty->index_buffers.empty() &&
                empty->models.empty() && empty->armor.empty());

    // A body of 32 to 47 bytes holds the two skipped units and no node.
    for (std::uint32_t extra : {0u, 15u}) {
        GeometrySpec spec;
        spec.armor = testing::GeometryArmorSpec{};
        GeometryImage image = testing::write_geometry(spec);
        put_u32(image.bytes, image.armor_table + 0x18, 32 + extra);
        // The file grows if needed so that the enlarged body still lies inside it; otherwise the
        // bounds check would fail first. It is not shortened.
        image.bytes.resize(
            std::max<std::size_t>(image.bytes.size(), image.armor_body + 32 + extra));
        auto parsed = parse_geometry(testing::span_of(image.bytes));
        ASSERT_TRUE(parsed) << parsed.error().full_text();
        EXPECT_TRUE(parsed->armor[0].triangles.empty());
    }
}

// Each case damages a written file; the first failing step names the damage.
TEST(Geometry, TablesAndRecordsOutsideTheFileFailWithTheirStep) {
    const GeometryImage base = testing::write_geometry(full_spec());
    const std::uint64_t size = base.bytes.size();
    const std::uint64_t vertex0 = base.vertex_table;
    const std::uint64_t armor = base.armor_table;
    // The 32-bit field at 0x18 of an armour record is the size of its block. It gives the end of
    // the body, from which the last case works out how many entries remain.
    const std::uint64_t armor_end = base.armor_body + load_u32_le(base.bytes.data() + armor + 0x18);
    // Offsets in a record count from the record itself. For the wrapping vertex case, vertex0 +
    // (2^64 - vertex0) is exactly 2^64, which would wrap to 0 and look valid, so UINT64_MAX is
    // expected as the reported position.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::string text;
    } cases[] = {
        {"mapping table past the end, count 0",
         [&](Bytes& b) {
             // Even with no mapping entries to read, the table's start must not lie past the end
             // of the file.
             put_u32(b, 0x08, 0);
             put_u64(b, 0x18, size + 1);
         },
         "parse error: mapping entries at 0x" + testing::upper_hex(size + 1) + ": " + kShortRead},
        {"mapping count beyond the file", [](Bytes& b) { put_u32(b, 0x0C, 0xFFFFFFFF); }, ""},
        {"vertex count beyond the file", [](Bytes& b) { put_u32(b, 0x00, 0xFFFFFFFF); }, ""},
        {"vertex table near 2^64", [](Bytes& b) { put_u64(b, 0x28, UINT64_MAX - 8); },
         std::string("parse error: vertices[0]: ") + kShortRead},
        {"vertex name past the end", [&](Bytes& b) { put_u32(b, vertex0 + 0x08, 0x10000); },
         "parse error: vertices[0] packed string: packed string at 0x"},
        {"vertex data one byte too long",
         [&](Bytes& b) { put_u32(b, vertex0 + 0x18, static_cast<std::uint32_t>(size)); },
         testing::out_of_bounds_text(vertex0 + load_u64_le(base.bytes.data() + vertex0))},
        {"vertex data offset wrapping",
         [&](Bytes& b) { put_u64(b, vertex0, UINT64_MAX - vertex0 + 1); },
         testing::out_of_bounds_text(UINT64_MAX)},
        {"index data offset wrapping",
         [&](Bytes& b) { put_u64(b, base.index_table, UINT64_MAX - 3); },
         testing::out_of_bounds_text(UINT64_MAX)},
        {"index table past the end", [&](Bytes& b) { put_u64(b, 0x30, size); },
         std::string("parse error: indices[0]: ") + kShortRead},
        {"model table past the end", [&](Bytes& b) { put_u64(b, 0x38, size - 31); },
         std::string("parse error: model[0]: ") + kShortRead},
        {"armour end one byte beyond",
         [&](Bytes& b) { put_u32(b, armor + 0x18, static_cast<std::uint32_t>(size - armor - 31)); },
         testing::out_of_bounds_text(size + 1)},
        {"armour offset wrapping the end", [&](Bytes& b) { put_u64(b, armor, UINT64_MAX - armor); },
         testing::out_of_bounds_text(UINT64_MAX)},
        {"armour end before its body",
         [&](Bytes& b) {
             // The end is the record's address plus offset plus size, here armor + 16. That falls
             // inside the 32-byte record, ahead of the body that follows it.
             put_u64(b, armor, 0);
             put_u32(b, armor + 0x18, 16);
         },
         "parse error: armor[0]: block ends before its body"},
        {"armour table near 2^64", [](Bytes& b) { put_u64(b, 0x40, UINT64_MAX - 4); },
         std::string("parse error: armor[0]: ") + kShortRead},
        {"armour node claiming too many vertices",
         [&](Bytes& b) { put_u32(b, base.armor_body + 32 + 16 + 12, 16); },
         "parse error: armor BVH node claims 16 vertices but only " +
             std::to_string((armor_end - base.armor_body) / 16 - 4) + " entries remain"},
    };
    for (auto& c : cases) {
        Bytes bytes = base.bytes;
        c.damage(bytes);
        auto parsed = parse_geometry(testing::span_of(bytes));
        ASSERT_FALSE(parsed) << c.what;
        // Some texts are just the start of a message and an empty one matches anything, so this
        // compares prefixes. The full message is printed if it fails.
        EXPECT_TRUE(parsed.error().display().starts_with(c.text))
            << c.what << ": " << parsed.error().display();
        // Whatever step fails, the error must carry a GeometryError as its context.
        EXPECT_NE(std::get_if<GeometryError>(&parsed.error().context().value), nullptr);
    }
}

// Records that share one long name copy it each time: past the file's name budget the parse
// stops instead of making megabytes of names from kilobytes.
TEST(Geometry, SharedNamesAreHeldToTheFilesNameBudget) {
    const std::string long_name(8192, 'n');
    // Two records and 64 stand for a file within its budget and one meant to pass it. Which of the
    // two applies is worked out from the budget below and is not fixed here.
    for (int records : {2, 64}) {
        GeometrySpec spec;
        spec.vertex_buffers.push_back({long_name, Bytes(4, 0x01), 4});
        for (int i = 1; i < records; ++i)
            spec.vertex_buffers.push_back({"v" + std::to_string(i), Bytes(4, 0x01), 4});
        GeometryImage image = testing::write_geometry(spec);
        // Every record's name field points at the first record's text.
        const std::uint64_t field0 = image.vertex_table + 0x08;
        // A name field holds its length first and, 8 bytes on, an offset that counts from the
        // field itself.
        const std::uint64_t text = field0 + load_u64_le(image.bytes.data() + field0 + 8);
        for (int i = 1; i < records; ++i) {
            const std::uint64_t field = image.vertex_table + 32 * i + 0x08;
            // The same text lies at a different distance from every record's field, so the offset
            // is computed anew for each one.
            put_u32(image.bytes, field, static_cast<std::uint32_t>(long_name.size()));
            put_u64(image.bytes, field + 8, text - field);
        }
        const std::uint64_t budget = geometry_name_budget(image.bytes.size());
        auto parsed = parse_geometry(testing::span_of(image.bytes));
        if (records * long_name.size() <= budget) {
            ASSERT_TRUE(parsed) << parsed.error().full_text();
            EXPECT_EQ(parsed->vertex_buffers[1].name, long_name);
            continue;
        }
        ASSERT_FALSE(parsed);
        // Whole division gives the number of long names that fit, which is also the zero-based
        // index of the record that breaks the budget. A budget of 20000, for example, would hold
        // two names, 16384 bytes, and record 2 would be the one to fail.
        const std::size_t breaking = budget / long_name.size();
        EXPECT_EQ(parsed.error().display(),
                  "parse error: vertices[" + std::to_string(breaking) + "]: the names pass " +
                      std::to_string(budget) + " bytes, more than a file of " +
                      std::to_string(image.bytes.size()) + " bytes may name");
    }
}

// Each armour body decodes its own bytes once: bodies over one another or over a table are
// refused, so the triangles stay within the file's size / 48.
TEST(Geometry, ArmourBodiesMayNotOverlapEachOtherOrTheTables) {
    const GeometryImage base = testing::write_geometry(full_spec());
    auto whole = parse_geometry(testing::span_of(base.bytes));
    ASSERT_TRUE(whole);
    // A triangle uses three vertices of 16 bytes, so 48 bytes of file stand behind each one as
    // long as no byte is decoded twice.
    EXPECT_LE(whole->armor[0].triangles.size() * 48, base.bytes.size());

    const std::uint64_t record0 = base.armor_table;
    // Writes a second armour record over existing bytes and sets the record count, without
    // changing the file's length. The record must be complete and readable, or the parse would
    // stop at a bounds or name error before the overlap check.
    const auto with_second_record = [&](std::uint64_t at, std::uint32_t count) {
        Bytes bytes = base.bytes;
        put_u32(bytes, 0x14, count);
        // A second record at `at` whose block ends where the first one's does, its name the
        // first one's.
        std::copy_n(base.bytes.begin() + static_cast<std::ptrdiff_t>(record0), 32,
                    bytes.begin() + static_cast<std::ptrdiff_t>(at));
        const std::uint64_t end = record0 + load_u64_le(base.bytes.data() + record0) +
                                  load_u32_le(base.bytes.data() + record0 + 0x18);
        // With offset 0 the block's end is the record's address plus its size, so the size is the
        // distance from here to the shared end.
        put_u64(bytes, at, 0);
        put_u32(bytes, at + 0x18, static_cast<std::uint32_t>(end - at));
        // The name field is 8 bytes into the record and its offset 16 bytes in. The text's address
        // is worked out from the first record, then stored relative to the new field.
        const std::uint64_t name = record0 + 8 + load_u64_le(base.bytes.data() + record0 + 16);
        put_u64(bytes, at + 16, name - (at + 8));
        return bytes;
    };
    // Counted from record0, the first body starts at 32 and its nodes at 64. Two records of 32
    // bytes end at 64 and just touch the nodes, so the second body is the one refused. Three end
    // at 96, which makes the table itself the overlap and fails on armor[0].
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    } cases[] = {
        // The second record sits in the first body's two skipped units; its own nodes start
        // inside the first body's.
        {"second body inside the first", with_second_record(record0 + 32, 2),
         "parse error: armor[1]: armor body overlaps a table or another body"},
        // Three records: the table itself runs into the first body's nodes.
        {"table over the first body", with_second_record(record0 + 32, 3),
         "parse error: armor[0]: armor body overlaps a table or another body"},
    };
    for (const Case& c : cases) {
        auto parsed = parse_geometry(testing::span_of(c.bytes));
        ASSERT_FALSE(parsed) << c.what;
        EXPECT_EQ(parsed.error().display(), c.error) << c.what;
    }
}

}  // namespace
}  // namespace hullkit::geometry_test
