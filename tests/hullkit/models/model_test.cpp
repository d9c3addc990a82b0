#include "models/model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_files.hpp"

namespace hullkit {
namespace {

using testing::Bytes;
using testing::ModelPartSpec;
using testing::ModelSpec;
using testing::put_u64;

TEST(Model, ReadsIdsNestedRecordsAndParts) {
    ModelSpec spec;
    spec.visual_id = 0x1122334455667788;
    spec.ids = {5, 6};
    spec.nested = {ModelSpec{9, {}, {ModelSpec{10, {1}, {}, {}}}, {}}, ModelSpec{11, {}, {}, {}}};
    spec.parts = {ModelPartSpec{1, 2, 2, {3, 4}, {5, 6}}, ModelPartSpec{7, 8, -3, {}, {}}};
    const Bytes bytes = testing::write_model(spec);
    auto model = parse_model(testing::span_of(bytes), 0);
    ASSERT_TRUE(model) << model.error().full_text();
    EXPECT_EQ(model->visualResourceId, 0x1122334455667788u);
    EXPECT_EQ(model->ids, (std::vector<std::uint64_t>{5, 6}));
    EXPECT_EQ(model->value, 0x42);
    ASSERT_EQ(model->nested.size(), 2u);
    EXPECT_EQ(model->nested[0].visualResourceId, 9u);
    ASSERT_EQ(model->nested[0].nested.size(), 1u);
    EXPECT_EQ(model->nested[0].nested[0].ids, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(model->nested[1].visualResourceId, 11u);
    ASSERT_EQ(model->parts.size(), 2u);
    EXPECT_EQ(model->parts[0].words, (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(model->parts[0].values, (std::vector<std::uint64_t>{5, 6}));
    // A count below 1 gives empty lists without reading their offsets.
    EXPECT_TRUE(model->parts[1].words.empty() && model->parts[1].values.empty());
    EXPECT_EQ(model->parts[1].second, 8u);
}

TEST(Model, TablesOutsideTheDataFail) {
    ModelSpec spec;
    spec.ids = {1};
    spec.nested = {ModelSpec{}};
    spec.parts = {ModelPartSpec{0, 0, 1, {1}, {2}}};
    const Bytes good = testing::write_model(spec);
    const std::uint64_t size = good.size();
    // The nested record: its id list is empty, so it is the one that can point anywhere.
    const std::uint64_t inner = load_u64_le(good.data() + 0x18);
    struct Case {
        const char* what;
        std::uint64_t field;
        std::uint64_t value;
        std::string text;
    } cases[] = {
        {"id list past the end", 0x10, size - 7 - inner,
         "data too short: need 8 bytes at offset 0x" + testing::upper_hex(size - 7) + ", have " +
             std::to_string(size)},
        {"id list offset wrapping to the record", 0x10, UINT64_MAX - inner + 1,
         "data too short: need 8 bytes at offset 0xFFFFFFFFFFFFFFFF, have " + std::to_string(size)},
        {"nested table near 2^64", 0x18, UINT64_MAX - 8,
         "data too short: need 40 bytes at offset 0xFFFFFFFFFFFFFFF7, have " +
             std::to_string(size)},
        {"parts past the end", 0x20, size,
         "data too short: need 32 bytes at offset 0x" + testing::upper_hex(size) + ", have " +
             std::to_string(size)},
    };
    for (const auto& c : cases) {
        Bytes bytes = good;
        // The id cases damage the inner record, giving it one id read from the damaged offset.
        if (c.field == 0x10) bytes[inner + 0x08] = 1;
        put_u64(bytes, c.field == 0x10 ? inner + 0x10 : c.field, c.value);
        auto model = parse_model(testing::span_of(bytes), c.field == 0x10 ? inner : 0);
        ASSERT_FALSE(model) << c.what;
        EXPECT_EQ(model.error().display(), c.text) << c.what;
        EXPECT_NE(std::get_if<ModelError>(&model.error().context().value), nullptr) << c.what;
    }
    EXPECT_EQ(parse_model(testing::span_of(Bytes(39, 0)), 0).error().display(),
              "data too short: need 40 bytes at offset 0x0, have 39");
    EXPECT_EQ(parse_model(testing::span_of(good), size - 39).error().display(),
              "data too short: need 40 bytes at offset 0x" + testing::upper_hex(size - 39) +
                  ", have " + std::to_string(size));
}

// A record whose nested table starts at itself: record 0 is its own first child.
TEST(Model, ARecordNestedInItselfFailsAtTheDepthLimit) {
    Bytes bytes(255 * 40, 0);
    for (std::size_t i = 0; i < 255; ++i)
        bytes[40 * i + 0x0A] = 255;
    auto model = parse_model(testing::span_of(bytes), 0);
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().display(), "model records nested deeper than 16 levels");
}

// Sixteen tables of 255 records, each record's nested table the next level's: 255^15 records
// to visit if nothing bounded the walk.
TEST(Model, SharedNestedTablesFailOnceTheDataIsUsedUp) {
    constexpr std::uint64_t kTable = 255 * 40;
    Bytes bytes(16 * kTable, 0);
    for (std::uint64_t level = 0; level + 1 < 16; ++level) {
        for (std::uint64_t i = 0; i < 255; ++i) {
            const std::uint64_t at = level * kTable + 40 * i;
            bytes[at + 0x0A] = 255;
            put_u64(bytes, at + 0x18, (level + 1) * kTable - at);
        }
    }
    auto model = parse_model(testing::span_of(bytes), 0);
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().display(), "more nested model records than the data can hold");
}

// 255 parts whose word and value lists all point at one table of 1000 entries: each part reads
// 2000 values from the same 12 KB, a quarter of a million in all if nothing bounded them.
TEST(Model, PartsSharingOneTablePayForEveryValueTheyRead) {
    constexpr std::uint64_t kParts = 64;
    constexpr std::uint64_t kTable = kParts + 255 * 32;
    Bytes bytes(16384, 0);
    bytes[0x0B] = 255;
    put_u64(bytes, 0x20, kParts);
    for (std::uint64_t i = 0; i < 255; ++i) {
        const std::uint64_t item = kParts + 32 * i;
        testing::put_u32(bytes, item + 8, 1000);
        put_u64(bytes, item + 0x10, kTable - item);
        put_u64(bytes, item + 0x18, kTable - item);
    }
    ModelReadCounters counters;
    auto model = parse_model(testing::span_of(bytes), 0, &counters);
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().display(), "model records read more values than the data can hold");
    // The budget: a quarter of the data's bytes in values.
    EXPECT_LE(counters.values, bytes.size() / 4);
    EXPECT_EQ(counters.values, 4000u);  // two parts read, the third refused

    // A model whose lists are its own reads each value once, well inside the budget.
    ModelSpec spec;
    spec.ids = {1, 2, 3};
    spec.parts = {ModelPartSpec{1, 2, 2, {3, 4}, {5, 6}}};
    const Bytes own = testing::write_model(spec);
    ASSERT_TRUE(parse_model(testing::span_of(own), 0, &counters));
    EXPECT_EQ(counters.values, 7u);
    EXPECT_EQ(counters.records, 1u);
}

}  // namespace
}  // namespace hullkit
