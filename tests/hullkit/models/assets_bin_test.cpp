/*
 * Writes small database images in memory, parses them with parse_assets_bin and checks both the
 * lookups and the exact error texts. A lookup by path runs from a path suffix to an entry, from
 * the entry's id to its r2p value, and from that value to a blob and record number, whose bytes
 * prototype_data returns. The parsed database views the image, so the bytes must outlive it. Path
 * functions also need the index from build_id_index, since entries name their parent by id.
 * Failure tests overwrite single fields of a written image, using the offsets that the writer
 * hands back.
 */
#include "models/assets_bin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/game_files.hpp"

namespace hullkit {
namespace {

using testing::AssetsBinImage;
using testing::AssetsBinSpec;
using testing::Bytes;
using testing::put_u32;
using testing::put_u64;
using testing::r2p_value;

// The tail of the message when a read runs out of bytes; the text before it names the step that
// failed.
constexpr const char* kShortRead = "Parsing Error: (no context)";

// A small tree: content/ships/bigship.model and content/ships/ship.model (records 0 and 1 of
// the Model blob), one Visual record, strings, and a directory entry unknown to the r2p map.
AssetsBinSpec sample_spec() {
    AssetsBinSpec spec;
    spec.strings = {{0, "zero"}, {7, "hull"}, {18, "deck"}};
    // Each entry is its own id, its parent's id and a name; parent 0 ends the path.
    spec.entries = {
        {10, 0, "content"},     {11, 10, "ships"},       {12, 11, "bigship.model"},
        {13, 11, "ship.model"}, {14, 11, "ship.visual"},
    };
    spec.r2p = {{12, r2p_value(3, 0)}, {13, r2p_value(3, 1)}, {14, r2p_value(1, 0)}};
    spec.blobs[1].records = testing::numbered_records(1, 112);
    spec.blobs[3].records = testing::numbered_records(2, 40);
    return spec;
}

// The result views the caller's bytes, so they have to be a named variable that lives as long as
// the database. ADD_FAILURE is used because the ASSERT macros return void and do not compile in a
// function with a result.
PrototypeDatabase parse_ok(const Bytes& bytes) {
    auto db = parse_assets_bin(testing::span_of(bytes));
    if (!db) ADD_FAILURE() << db.error().full_text();
    return std::move(db).value();
}

TEST(AssetsBin, HeaderFailuresAreTestedInStepOrder) {
    Bytes good = testing::write_assets_bin(sample_spec()).bytes;
    // Ten bytes are too few for the header. Their magic is wrong as well, yet the short read is
    // what gets reported, so length is tested before content.
    Bytes ten_bytes = testing::to_bytes("XXXXYYYYZZ");
    Bytes header_only(good.begin(), good.begin() + 16);
    // With both fields wrong the magic error must come first, which fixes the order of the two
    // checks.
    Bytes both_wrong = good;
    put_u32(both_wrong, 0, 0x12345678);
    put_u32(both_wrong, 4, 0x2);
    Bytes version_wrong = good;
    put_u32(version_wrong, 4, 0x01020000);
    struct Case {
        const Bytes* bytes;
        std::string text;
    } cases[] = {
        {&ten_bytes, std::string("parse error: header: ") + kShortRead},
        {&header_only, std::string("parse error: body header: ") + kShortRead},
        {&both_wrong, "invalid magic: 0x12345678 (expected 0x42574442)"},
        {&version_wrong, "unsupported version: 0x01020000 (expected 0x01010000)"},
    };
    for (const auto& c : cases) {
        auto db = parse_assets_bin(testing::span_of(*c.bytes));
        ASSERT_FALSE(db);
        EXPECT_EQ(db.error().display(), c.text);
    }
}

TEST(AssetsBin, ParsesTablesAsViewsAndAnswersLookups) {
    const Bytes bytes = testing::write_assets_bin(sample_spec()).bytes;
    const PrototypeDatabase db = parse_ok(bytes);
    ASSERT_EQ(db.path_entries.size(), 5u);
    ASSERT_EQ(db.blobs.size(), 10u);
    EXPECT_EQ(db.blobs[3].record_count, 2u);
    EXPECT_EQ(db.blobs[0].data.size(), 0u);
    // The blob's data pointer has to fall inside the input buffer, which proves that the records
    // were not copied.
    EXPECT_GE(db.blobs[3].data.data(), bytes.data());
    EXPECT_LT(db.blobs[3].data.data(), bytes.data() + bytes.size());

    EXPECT_EQ(lookup_string(db.strings, 0), "zero");
    EXPECT_EQ(lookup_string(db.strings, 18), "deck");
    EXPECT_EQ(lookup_string(db.strings, 19), std::nullopt);
    EXPECT_EQ(lookup_r2p(db, 13), r2p_value(3, 1));
    EXPECT_EQ(lookup_r2p(db, 99), std::nullopt);

    const IdIndex ids = build_id_index(db);
    EXPECT_EQ(entry_path(db, 3, ids), "content/ships/ship.model");

    // Record 1 of the Model blob runs to the end of the blob, record 0 one record further.
    auto second = prototype_data(db, 3, 1, 40);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->size(), 40u);
    // Records are filled with their number counted from 1, so record 1 starts with byte 2.
    EXPECT_EQ((*second)[0], 2);
    EXPECT_EQ(prototype_data(db, 3, 0, 40)->size(), 80u);
}

TEST(AssetsBin, StringLookupRefusesOffsetsAtTheEndAndInvalidText) {
    AssetsBinSpec spec;
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it, so the string is stored
    // yet its lookup gives nothing.
    spec.strings = {{1, "ok"}, {2, std::string("\xC3\x28", 2)}};
    AssetsBinImage image = testing::write_assets_bin(spec);
    const PrototypeDatabase db0 = parse_ok(image.bytes);
    EXPECT_EQ(lookup_string(db0.strings, 1), "ok");
    EXPECT_EQ(lookup_string(db0.strings, 2), std::nullopt);
    // Five slots: id 1 sits in slot 1. Point it at the string data's end.
    put_u32(image.bytes, image.string_values + 4, load_u32_le(image.bytes.data() + 0x28));
    // The field at 0x28 is the length of the string data, so slot 1 now holds the first offset
    // past the last byte. The image is parsed again after the change; the earlier lookups had to
    // come first because db0 views the same bytes.
    const PrototypeDatabase db = parse_ok(image.bytes);
    EXPECT_EQ(lookup_string(db.strings, 1), std::nullopt);
}

TEST(AssetsBin, NamesLoseOneTrailingZeroAndEmptyNamesAddNoComponent) {
    AssetsBinSpec spec;
    // The explicit lengths keep the zero bytes in the strings; a plain literal would stop at the
    // first one.
    spec.entries = {
        {1, 0, std::string("root\0", 5)},
        {2, 1, ""},
        {3, 2, std::string("two\0\0", 5)},
        {4, 3, std::string("bad\xFF", 4)},
    };
    AssetsBinImage image = testing::write_assets_bin(spec);
    put_u64(image.bytes, image.path_record(1) + 24, 0xFFFFFFFFFFFFFFF0);  // never read
    const PrototypeDatabase db = parse_ok(image.bytes);
    EXPECT_EQ(db.path_entries[0].name, "root");
    EXPECT_EQ(db.path_entries[1].name, "");
    EXPECT_EQ(db.path_entries[2].name, std::string("two\0", 4));
    // The stray 0xFF becomes the replacement character EF BF BD. Names are repaired this way,
    // whereas lookup_string refuses invalid text.
    EXPECT_EQ(db.path_entries[3].name, "bad\xEF\xBF\xBD");
    const IdIndex ids = build_id_index(db);
    // The empty name in the middle adds neither text nor a slash: 4 bytes of root, one slash and 4
    // bytes of two with its remaining zero make 9.
    EXPECT_EQ(entry_path(db, 2, ids), std::string("root/two\0", 9));
}

TEST(AssetsBin, PathsFollowTheLaterDuplicateAndStopAfterAHundredNames) {
    AssetsBinSpec spec;
    spec.entries = {{1, 0, "first"}, {1, 0, "second"}, {2, 1, "leaf"}};
    // A chain of 120 nodes, each the parent of the next, and a two-node cycle.
    for (std::uint64_t i = 0; i < 120; ++i)
        spec.entries.push_back({100 + i, i == 0 ? 0 : 99 + i, "n" + std::to_string(i)});
    // Three entries and the 120-node chain come first, so the cycle sits at indices 123 and 124.
    spec.entries.push_back({500, 501, "a"});
    spec.entries.push_back({501, 500, "b"});
    const Bytes bytes = testing::write_assets_bin(spec).bytes;
    const PrototypeDatabase db = parse_ok(bytes);
    const IdIndex ids = build_id_index(db);
    EXPECT_EQ(entry_path(db, 2, ids), "second/leaf");

    // The walk goes upward from n119 and stops after 100 names, 119 down to 20, so the folders
    // nearest the root are the ones cut. A hundred names have 99 slashes.
    const std::string deep = entry_path(db, 3 + 119, ids);
    EXPECT_TRUE(deep.starts_with("n20/n21/")) << deep;
    EXPECT_TRUE(deep.ends_with("/n119"));
    EXPECT_EQ(std::count(deep.begin(), deep.end(), '/'), 99);

    // The two nodes are each other's parent, so the hundred-name limit is what ends this walk.
    const std::string cycle = entry_path(db, 3 + 120, ids);
    EXPECT_EQ(std::count(cycle.begin(), cycle.end(), '/'), 99);
    // With an empty index the parent cannot be found, and the path is the entry's own name.
    EXPECT_EQ(entry_path(db, 2, IdIndex{}), "leaf");

    // Paths worked out through their folders' are the same, the hundred-name cut included.
    EntryPaths paths(db, ids);
    for (std::size_t i = 0; i < db.path_entries.size(); ++i)
        EXPECT_EQ(paths.path(i), entry_path(db, i, ids)) << i;
}

TEST(AssetsBin, PathQueriesAreByteSuffixesAndTheFirstEntryWins) {
    const Bytes bytes = testing::write_assets_bin(sample_spec()).bytes;
    const PrototypeDatabase db = parse_ok(bytes);
    const IdIndex ids = build_id_index(db);
    // The match is on bytes and not on whole names: bigship.model also ends in ship.model, and its
    // entry 2 comes before entry 3.
    auto found = find_path_entry(db, "ship.model", ids);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, 2u);
    EXPECT_EQ(found->second, "content/ships/bigship.model");
    EXPECT_EQ(find_path_entry(db, "ships/ship.model", ids)->first, 3u);
    // The suffix may even begin inside a folder name, here at the last letter of ships.
    EXPECT_EQ(find_path_entry(db, "s/ship.model", ids)->first, 3u);
    EXPECT_FALSE(find_path_entry(db, "other/ship.model", ids));

    auto ref = lookup_prototype_by_path(db, "ships/ship.model", ids);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->blob, 3u);
    EXPECT_EQ(ref->index, 1u);
    EXPECT_EQ(ref->path, "content/ships/ship.model");

    auto missing = lookup_prototype_by_path(db, "nowhere.model", ids);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "path not found: nowhere.model");
    // The folder's path does match, but its id 11, 0x0B in the message, has no r2p value. The text
    // differs from that of an unmatched path.
    auto folder = lookup_prototype_by_path(db, "content/ships", ids);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().display(),
              "path not found: content/ships (selfId=0x000000000000000B not in r2p map)");
}

TEST(AssetsBin, R2pValuesAndRecordsAreChecked) {
    AssetsBinSpec spec = sample_spec();
    // The Visual blob claims three records but holds one.
    spec.blobs[1].record_count = 3;
    const Bytes bytes = testing::write_assets_bin(spec).bytes;
    const PrototypeDatabase db = parse_ok(bytes);

    // The low byte is the blob number times 4 and the upper bits are the record number: 0x104 has
    // low byte 4, so blob 1, and 1 above it, so record 1. The claimed count of three lets this
    // through although one record is present.
    auto decoded = decode_r2p_value(db, 0x00000104);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (std::pair<std::uint64_t, std::uint64_t>{1, 1}));

    // 0xFC is 252, and 252 / 4 = 63 is past the ten blobs. 0x20C gives blob 12 / 4 = 3 and record
    // 2, which equals the count and is therefore one too many.
    struct Case {
        std::uint32_t value;
        std::string text;
    } cases[] = {
        {0x00000105, "parse error: r2p value 0x00000105: low byte 0x05 is not a multiple of 4"},
        {0x00000002, "parse error: r2p value 0x00000002: low byte 0x02 is not a multiple of 4"},
        {0x000000FC, "parse error: r2p value 0x000000FC: blob_index 63 >= database count 10"},
        {0x0000020C, "prototype index 2 out of range for blob 3 (count: 2)"},
    };
    for (const auto& c : cases) {
        auto result = decode_r2p_value(db, c.value);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().display(), c.text);
    }

    EXPECT_TRUE(prototype_data(db, 1, 0, 112));
    // Index 1 is below the claimed count of 3, so the size of the blob is what stops it. Index 3
    // further down already fails the count check.
    auto past = prototype_data(db, 1, 1, 112);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().display(), "data extends beyond file at 0x80");
    EXPECT_EQ(prototype_data(db, 1, 3, 112).error().display(),
              "prototype index 3 out of range for blob 1 (count: 3)");
    // An index whose offset does not fit in 64 bits is beyond the blob.
    spec.blobs[1].record_count = UINT64_MAX;
    // The count is raised to the maximum so that the index check passes and the multiplication is
    // reached. UINT64_MAX / 56 times 112 is about 2^65, and the error reports the largest 64-bit
    // value in place of a wrapped offset.
    const Bytes huge = testing::write_assets_bin(spec).bytes;
    const PrototypeDatabase huge_db = parse_ok(huge);
    EXPECT_EQ(prototype_data(huge_db, 1, UINT64_MAX / 56, 112).error().display(),
              "data extends beyond file at 0xFFFFFFFFFFFFFFFF");
}

// Each case damages a written database; the first failing step names the damage.
TEST(AssetsBin, OffsetsAndCountsOutsideTheFileFailWithTheirStep) {
    const AssetsBinImage base = testing::write_assets_bin(sample_spec());
    const std::uint64_t size = base.bytes.size();
    // Stored offsets are relative, so adding the base can wrap. For the string values, 0x10 +
    // (2^64 - 9) is 2^64 + 7, which would wrap to 7 and look like a place inside the file. Such
    // sums are expected to be reported as UINT64_MAX.
    struct Case {
        const char* what;
        std::function<void(AssetsBinImage&)> damage;
        std::string text;
    } cases[] = {
        {"string keys past the end", [&](auto& i) { put_u64(i.bytes, 0x18, size); },
         testing::out_of_bounds_text(0x10 + size)},
        {"string values near 2^64", [](auto& i) { put_u64(i.bytes, 0x20, UINT64_MAX - 8); },
         testing::out_of_bounds_text(UINT64_MAX)},
        {"string data one byte too long",
         [&](auto& i) {
             // The string data would now end at size + 1, the smallest length that has to fail.
             put_u32(i.bytes, 0x28, static_cast<std::uint32_t>(size - i.string_data + 1));
         },
         testing::out_of_bounds_text(base.string_data)},
        {"string data offset wrapping", [](auto& i) { put_u64(i.bytes, 0x30, UINT64_MAX - 0xF); },
         testing::out_of_bounds_text(UINT64_MAX)},
        {"r2p capacity too large", [](auto& i) { put_u32(i.bytes, 0x38, 0xFFFFFFFF); },
         testing::out_of_bounds_text(base.r2p_keys)},
        {"path table near 2^64", [](auto& i) { put_u64(i.bytes, 0x58, UINT64_MAX - 0x40); },
         std::string("parse error: pathEntry[0]: ") + kShortRead},
        {"path count beyond the file", [](auto& i) { put_u32(i.bytes, 0x50, 0xFFFFFFFF); }, ""},
        {"name offset wrapping",
         [](auto& i) { put_u64(i.bytes, i.path_record(1) + 24, UINT64_MAX - 4); },
         testing::out_of_bounds_text(UINT64_MAX)},
        {"name past the end",
         [&](auto& i) {
             put_u32(i.bytes, i.path_record(0) + 16, static_cast<std::uint32_t>(size));
         },
         testing::out_of_bounds_text(base.names[0])},
        {"blob table near 2^64", [](auto& i) { put_u64(i.bytes, 0x68, UINT64_MAX - 0x8); },
         std::string("parse error: database[0]: ") + kShortRead},
        {"blob count beyond the file", [](auto& i) { put_u32(i.bytes, 0x60, 0xFFFFFFFF); }, ""},
        {"blob offset wrapping",
         [](auto& i) { put_u64(i.bytes, i.blob_record(3) + 16, UINT64_MAX - 2); },
         testing::out_of_bounds_text(UINT64_MAX)},
        {"blob of 7 bytes", [](auto& i) { put_u32(i.bytes, i.blob_record(3) + 8, 7); },
         "parse error: database[3]: blob of 7 bytes cannot hold its record count"},
        {"blob of 1 byte", [](auto& i) { put_u32(i.bytes, i.blob_record(3) + 8, 1); },
         "parse error: database[3]: blob of 1 bytes cannot hold its record count"},
    };
    for (auto& c : cases) {
        // Each case works on a fresh copy, so damage does not carry over to the next one.
        AssetsBinImage image = base;
        c.damage(image);
        auto db = parse_assets_bin(testing::span_of(image.bytes));
        ASSERT_FALSE(db) << c.what;
        // An empty text asks for a failure without fixing its message, as for the counts that run
        // beyond the file.
        if (!c.text.empty()) {
            EXPECT_EQ(db.error().display(), c.text) << c.what;
        }
    }
}

TEST(AssetsBin, AHugePathCountFailsAtItsFirstShortReadWithoutReserving) {
    AssetsBinImage image = testing::write_assets_bin({});
    // One nameless entry as the file's last 32 bytes, the count claiming 4,294,967,295.
    const std::uint64_t table = image.bytes.size();
    // One path record takes 32 bytes, so the second one would start exactly at the end of the
    // file. Memory set aside by the claimed count would be for a table of about 128 GiB.
    image.bytes.resize(table + 32, 0);
    put_u64(image.bytes, table, 5);
    // The path table's offset is relative to 0x50, where its count is stored, so that base is
    // subtracted.
    put_u64(image.bytes, 0x58, table - 0x50);
    put_u32(image.bytes, 0x50, 0xFFFFFFFF);
    auto db = parse_assets_bin(testing::span_of(image.bytes));
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().display(), std::string("parse error: pathEntry[1]: ") + kShortRead);
}

TEST(AssetsBin, FileLocationDebugText) {
    EXPECT_EQ(fmt_file_location({16, 128, PrototypeType::Visual}),
              "FileLocation { byte_offset: 16, byte_end: 128, prototype_type: Visual }");
}

TEST(IdIndex, HoldsAnyIdOnceWithItsLatestEntryAsItGrows) {
    IdIndex ids;
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(ids.find(0), ids.end());
    // Multiples of 4096 share twelve zero low bits, so an index that picked slots by the low bits
    // alone would pile them up.
    for (std::size_t i = 0; i < 5000; ++i)
        ids.insert_or_assign(i * 4096, i);  // ids in steps, 0 among them
    // Id 0 is already present, so this replaces its entry and adds none; UINT64_MAX is new. That
    // makes 5000 + 1 = 5001. Both extremes are ordinary ids and cannot double as an empty mark.
    ids.insert_or_assign(0, 7);
    ids.insert_or_assign(UINT64_MAX, 9);
    EXPECT_EQ(ids.size(), 5001u);
    EXPECT_EQ(ids.find(0)->second, 7u);
    EXPECT_EQ(ids.find(4999 * 4096)->second, 4999u);
    EXPECT_EQ(ids.find(UINT64_MAX)->second, 9u);
    EXPECT_FALSE(ids.contains(4097));
}

}  // namespace
}  // namespace hullkit
