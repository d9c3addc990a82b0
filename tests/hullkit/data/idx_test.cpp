#include "data/idx.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/diag_log.hpp"
#include "support/game_files.hpp"

namespace hullkit {
namespace {

using testing::Bytes;
using testing::put_u32;
using testing::put_u64;

// The first bytes of an index file: magic and version, zero-filled to `length`.
Bytes idx_header(std::uint32_t magic, std::uint32_t version, std::size_t length) {
    Bytes bytes(length, 0);
    for (std::size_t i = 0; i < 4 && i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(magic >> (8 * i));
    for (std::size_t i = 0; i < 4 && 4 + i < length; ++i)
        bytes[4 + i] = static_cast<std::uint8_t>(version >> (8 * i));
    return bytes;
}

IdxFile sample_index() {
    IdxFile idx;
    idx.resources = {{"content", 0x1111, 1, kRootParentId},
                     {"GameParams.data", 0x2222, 2, 1},
                     {"gui", 0x3333, 3, kRootParentId}};
    idx.file_infos = {{2, 7, 4096, 1, 100, 0xCAFE, 400, 9}};
    idx.volumes = {{"basecontent.pkg", 7}, {"//.//vol_01.pkg", 8}};
    return idx;
}

// --- parse_idx: failures -----------------------------------------------------------------------

struct FailureCase {
    std::string name;
    Bytes bytes;
    std::string error;
};

std::vector<FailureCase> failure_cases() {
    const std::string header_short = "Parse error: header: Parsing Error: (no context)";
    const std::string header_fatal = "Parse error: header: Parsing Failure: (no context)";
    std::vector<FailureCase> cases = {
        {"3 bytes", testing::to_bytes("ISF"), header_short},
        {"3 wrong bytes", testing::to_bytes("XYZ"), header_short},
        {"magic alone", idx_header(kIdxMagic, 0, 4), header_short},
        // 16 bytes are needed before the version is looked at.
        {"12 bytes, unknown version", idx_header(kIdxMagic, 0x7, 12), header_short},
        {"unknown version", idx_header(kIdxMagic, 0x01020304, 16),
         "Unsupported idx version: 0x01020304"},
        {"v2 header of 55 bytes", idx_header(kIdxMagic, kIdxVersion2, 55),
         "Parse error: resource metadata: Parsing Error: (no context)"},
        {"v1 header of 39 bytes", idx_header(kIdxMagic, kIdxVersion1, 39),
         "Parse error: resource metadata: Parsing Error: (no context)"},
    };
    for (int byte = 0; byte < 4; ++byte) {
        Bytes wrong = idx_header(kIdxMagic, kIdxVersion2, 56);
        wrong[byte] ^= 0x20;
        cases.push_back({"magic byte " + std::to_string(byte), wrong, header_fatal});
    }

    // A damaged count fails at the first record past the end, without reserving for it.
    Bytes huge_count = idx_header(kIdxMagic, kIdxVersion2, 56);
    put_u32(huge_count, 16, 0xFFFFFFFF);
    put_u64(huge_count, 32, 40);
    cases.push_back({"v2 count past the end", huge_count,
                     "Parse error: resource_ptr: Parsing Error: (no context)"});
    Bytes overflowing = idx_header(kIdxMagic, kIdxVersion2, 56);
    put_u32(overflowing, 16, 1);
    put_u64(overflowing, 32, 0xFFFFFFFFFFFFFFF8);
    cases.push_back({"v2 table offset overflowing 64 bits", overflowing,
                     "Parse error: resource_ptr: Parsing Error: (no context)"});

    auto v2 = testing::write_idx_v2(sample_index());
    auto v1 = testing::write_idx_v1(sample_index());
    auto cut = [](const testing::IdxImage& image, std::uint64_t length) {
        return Bytes(image.bytes.begin(), image.bytes.begin() + static_cast<long>(length));
    };
    cases.push_back({"v2 resource cut inside id", cut(v2, v2.resource_record(0) + 20),
                     "Parse error: id: Parsing Error: (no context)"});
    cases.push_back({"v1 resource cut inside name_len", cut(v1, v1.resource_record(0) + 18),
                     "Parse error: name_len: Parsing Error: (no context)"});
    cases.push_back({"v2 volume cut after 12 bytes", cut(v2, v2.volume_record(0) + 12),
                     "Parse error: volume name_ptr: Parsing Error: (no context)"});
    cases.push_back({"v2 volume cut after 4 bytes", cut(v2, v2.volume_record(0) + 4),
                     "Parse error: volume len: Parsing Error: (no context)"});
    cases.push_back({"v1 volume cut after 10 bytes", cut(v1, v1.volume_record(0) + 10),
                     "Parse error: volume name_len: Parsing Error: (no context)"});

    // The third file record cut short names its index.
    IdxFile three_files = sample_index();
    three_files.file_infos.resize(3, three_files.file_infos[0]);
    for (auto version : {kIdxVersion2, kIdxVersion1}) {
        auto image = testing::write_idx(three_files, version);
        testing::cut_file_record(image, 2, 47);
        cases.push_back({"third file record cut", image.bytes,
                         "Parse error: file_info[2]: Parsing Error: (no context)"});
    }

    testing::point_resource_name_past_end(v2, 1);
    cases.push_back({"v2 name past the end", v2.bytes,
                     "Parse error: filename_ptr: Parsing Error: (no context)"});
    testing::point_resource_name_past_end(v1, 1);
    cases.push_back(
        {"v1 name past the end", v1.bytes, "Parse error: name_ptr: Parsing Error: (no context)"});

    auto invalid = testing::write_idx_v2(sample_index());
    testing::break_resource_name(invalid, 0);
    cases.push_back({"v2 name not UTF-8", invalid.bytes,
                     "Parse error: invalid UTF-8 in null-terminated string"});
    return cases;
}

TEST(ParseIdx, DamagedFilesFailWithTheContextOfTheFieldThatDidNotFit) {
    for (const auto& c : failure_cases()) {
        auto parsed = parse_idx(c.bytes);
        ASSERT_FALSE(parsed.ok()) << c.name;
        EXPECT_EQ(display(parsed.error()), c.error) << c.name;
    }
}

// --- parse_idx: both versions -----------------------------------------------------------------

TEST(ParseIdx, BothVersionsReadBackWhatWasWritten) {
    IdxFile expected = sample_index();
    expected.volumes[1].name = "vol_01.pkg";  // the prefix is removed from volume names
    auto v2 = parse_idx(testing::write_idx_v2(sample_index()).bytes);
    ASSERT_TRUE(v2.ok()) << display(v2.error());
    EXPECT_EQ(*v2, expected);

    // Version 1 has no resource_ptr and no reserved word.
    for (auto& resource : expected.resources)
        resource.resource_ptr = 0;
    expected.file_infos[0].reserved = 0;
    auto image = testing::write_idx_v1(sample_index());
    // The four bytes after a version 1 file record's offset are never read.
    put_u32(image.bytes, image.file_record(0) + 8, 0xFFFFFFFF);
    auto v1 = parse_idx(image.bytes);
    ASSERT_TRUE(v1.ok()) << display(v1.error());
    EXPECT_EQ(*v1, expected);
}

TEST(ParseIdx, EmptyTablesIgnoreTheirOffsets) {
    Bytes v2 = idx_header(kIdxMagic, kIdxVersion2, 56);
    put_u64(v2, 32, 0xFFFFFFFFFFFFFFFF);
    put_u64(v2, 48, 1234567);
    auto parsed_v2 = parse_idx(v2);
    ASSERT_TRUE(parsed_v2.ok());
    EXPECT_EQ(*parsed_v2, IdxFile{});
    Bytes v1 = idx_header(kIdxMagic, kIdxVersion1, 40);
    put_u32(v1, 20, 0xFFFFFFFF);
    auto parsed_v1 = parse_idx(v1);
    ASSERT_TRUE(parsed_v1.ok());
    EXPECT_EQ(*parsed_v1, IdxFile{});
}

// A version 1 index with one resource whose name bytes are `name`.
testing::IdxImage v1_with_name(const std::string& name) {
    IdxFile idx;
    idx.resources = {{name, 0, 1, kRootParentId}};
    return testing::write_idx_v1(idx);
}

std::string first_name(const Bytes& bytes) {
    auto parsed = parse_idx(bytes);
    if (!parsed) return "<" + display(parsed.error()) + ">";
    return parsed->resources.at(0).name;
}

TEST(ParseIdx, Version1NamesAreBoundedByLengthZeroAndEndOfFile) {
    const std::uint64_t len_field = 16;  // name_len within the resource record
    auto image = v1_with_name("abcZ123456");
    image.bytes[image.resource_names[0] + 3] = 0;
    put_u32(image.bytes, image.resource_record(0) + len_field, 10);
    EXPECT_EQ(first_name(image.bytes), "abc");

    image = v1_with_name("abcdef");
    put_u32(image.bytes, image.resource_record(0) + len_field, 3);
    EXPECT_EQ(first_name(image.bytes), "abc");

    image = v1_with_name("x");
    testing::end_file_with_resource_name(image, 0, "tail", 100);
    EXPECT_EQ(first_name(image.bytes), "tail");

    // A zero length is empty wherever the position points inside the file.
    image = v1_with_name("abc");
    put_u32(image.bytes, image.resource_record(0) + len_field, 0);
    put_u32(image.bytes, image.resource_record(0) + 20, 0);
    EXPECT_EQ(first_name(image.bytes), "");

    // Invalid UTF-8 is replaced, never an error in this version.
    EXPECT_EQ(first_name(v1_with_name("a\xFFz").bytes), "a\xEF\xBF\xBDz");
}

TEST(ParseIdx, Version2NamesRunToZeroOrTheEndOfTheFile) {
    IdxFile idx;
    idx.resources = {{"last", 0, 1, kRootParentId}};
    auto image = testing::write_idx_v2(idx);
    testing::end_file_with_resource_name(image, 0, "to the end");
    EXPECT_EQ(first_name(image.bytes), "to the end");

    // A name that starts exactly at the end of the file is empty.
    image = testing::write_idx_v2(idx);
    testing::end_file_with_resource_name(image, 0, "");
    EXPECT_EQ(first_name(image.bytes), "");
}

TEST(ParseIdx, OnlyVolumeNamesLoseThePrefixAndOnlyOnce) {
    IdxFile idx;
    idx.resources = {{"//.//kept", 0, 1, kRootParentId}};
    idx.volumes = {{"//.//vol_01.pkg", 1},
                   {"//.//", 2},
                   {"//./x.pkg", 3},
                   {"/.//x.pkg", 4},
                   {"//.////.//twice.pkg", 5}};
    for (auto version : {kIdxVersion2, kIdxVersion1}) {
        auto parsed = parse_idx(testing::write_idx(idx, version).bytes);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(parsed->resources[0].name, "//.//kept");
        std::vector<std::string> names;
        for (const auto& volume : parsed->volumes)
            names.push_back(volume.name);
        EXPECT_EQ(names, (std::vector<std::string>{"vol_01.pkg", "", "//./x.pkg", "/.//x.pkg",
                                                   "//.//twice.pkg"}));
    }
}

// --- build_file_tree --------------------------------------------------------------------------

// Installs a diagnostic sink for the test's lifetime and keeps what it receives.
class DiagCapture {
  public:
    DiagCapture() {
        previous_ = set_diag_sink(
            [this](DiagLevel level, std::string_view module, std::string_view message) {
                if (level == DiagLevel::Warn)
                    warnings.push_back(std::string(module) + ": " + std::string(message));
            });
    }
    ~DiagCapture() { set_diag_sink(std::move(previous_)); }
    std::vector<std::string> warnings;

  private:
    DiagSink previous_;
};

IdxFile gui_index(std::uint64_t file_volume = 7) {
    IdxFile idx;
    idx.resources = {{"content", 0, 1, kRootParentId}, {"gui", 0, 2, 1}, {"x.dds", 0, 3, 2}};
    idx.file_infos = {{3, file_volume, 64, 0, 10, 0, 10, 0}};
    idx.volumes = {{"basecontent.pkg", 7}};
    return idx;
}

FileTree tree_of(const std::vector<IdxFile>& files) {
    auto tree = build_file_tree(files);
    if (!tree) ADD_FAILURE() << display(tree.error());
    return tree ? *tree : FileTree{};
}

FileTree folders(std::initializer_list<std::string> paths) {
    FileTree tree;
    for (const auto& path : paths)
        tree.emplace(path, std::nullopt);
    return tree;
}

TEST(BuildFileTree, FilesAndEveryFolderAboveThemBecomeKeys) {
    const IdxFile idx = gui_index();
    FileTree expected = folders({"/", "/content", "/content/gui"});
    expected.emplace("/content/gui/x.dds", PackedFile{idx.volumes[0], idx.file_infos[0]});
    EXPECT_EQ(tree_of({idx}), expected);

    // A file record whose volume no index describes leaves a folder.
    EXPECT_EQ(tree_of({gui_index(8)}),
              folders({"/", "/content", "/content/gui", "/content/gui/x.dds"}));

    // A file record for an id no resource has leaves no trace.
    IdxFile stray = idx;
    stray.file_infos.push_back({99, 7, 0, 0, 1, 0, 1, 0});
    EXPECT_EQ(tree_of({stray}), expected);

    // A parent described in another index file of the build joins the same way.
    IdxFile first = idx;
    IdxFile second;
    second.resources = {first.resources[1]};
    first.resources.erase(first.resources.begin() + 1);
    EXPECT_EQ(tree_of({first, second}), expected);
}

TEST(BuildFileTree, NamesAreTakenAsTheyStand) {
    IdxFile idx;
    idx.resources = {{"a/b", 0, 1, kRootParentId}};
    EXPECT_EQ(tree_of({idx}), folders({"/", "/a", "/a/b"}));

    // An empty name gives a path ending in "/"; folders above are formed from the components.
    idx.resources = {{"", 0, 1, kRootParentId}, {"c2", 0, 2, 1}, {"d", 0, 3, 2}};
    EXPECT_EQ(tree_of({idx}), folders({"/", "//c2", "//c2/d", "/c2"}));
}

TEST(BuildFileTree, EmptyInputGivesAnEmptyTree) {
    EXPECT_TRUE(tree_of({}).empty());
    EXPECT_TRUE(tree_of({IdxFile{}, IdxFile{}}).empty());
}

TEST(BuildFileTree, TheLaterVolumeOfOneIdWinsWithAWarning) {
    DiagCapture diag;
    IdxFile later;
    later.volumes = {{"renamed.pkg", 7}};
    const FileTree tree = tree_of({gui_index(), later});
    ASSERT_TRUE(tree.at("/content/gui/x.dds").has_value());
    EXPECT_EQ(tree.at("/content/gui/x.dds")->volume.name, "renamed.pkg");
    EXPECT_EQ(diag.warnings, std::vector<std::string>{"data::idx: duplicate volume ID?"});
}

TEST(BuildFileTree, BrokenParentChainsFailTheWholeTree) {
    struct Case {
        std::string name;
        std::vector<IdxResource> resources;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"parent nowhere",
         {{"ok", 0, 1, kRootParentId}, {"lost", 0, 2, 42}},
         "Parse error: failed to find packed resource"},
        {"own parent", {{"self", 0, 5, 5}}, "Parse error: parent chain of resource 5 loops"},
        {"two-step loop",
         {{"a", 0, 1, 2}, {"b", 0, 2, 1}},
         "Parse error: parent chain of resource "},
    };
    for (const auto& c : cases) {
        IdxFile idx;
        idx.resources = c.resources;
        auto tree = build_file_tree({idx});
        ASSERT_FALSE(tree.ok()) << c.name;
        EXPECT_EQ(display(tree.error()).rfind(c.error, 0), 0u) << display(tree.error());
    }
}

// A chain of `depth` resources, each the parent of the next; the first one's parent is `top`.
IdxFile chain(std::uint64_t depth, std::uint64_t top) {
    IdxFile idx;
    idx.resources.reserve(depth);
    for (std::uint64_t id = 1; id <= depth; ++id)
        idx.resources.push_back({"d", 0, id, id == 1 ? top : id - 1});
    return idx;
}

TEST(BuildFileTree, DeepChainsAreWalkedWithoutRecursion) {
    // A chain whose top is missing fails when the walk finds the gap.
    auto lost = build_file_tree({chain(200, 424242)});
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(display(lost.error()), "Parse error: failed to find packed resource");
    // 100,000 levels whose top is missing or which close into a loop: walked in a loop, and
    // refused as a path too deep once the walk passes 256 levels, before the gap or the loop.
    for (const std::uint64_t top : {std::uint64_t{424242}, std::uint64_t{100'000}}) {
        auto deep = build_file_tree({chain(100'000, top)});
        ASSERT_FALSE(deep.ok());
        EXPECT_TRUE(display(deep.error()).ends_with("has more than 256 components"))
            << display(deep.error());
    }

    // A sound chain as deep as a path may be: each path extends its parent's.
    const FileTree tree = tree_of({chain(kMaxIdxPathComponents, kRootParentId)});
    EXPECT_EQ(tree.size(), kMaxIdxPathComponents + 1);
    std::string deepest;
    for (std::size_t i = 0; i < kMaxIdxPathComponents; ++i)
        deepest += "/d";
    EXPECT_EQ(tree.count(deepest), 1u);
}

// Every ancestor keeps its whole path as a key, and records may share one long name: without the
// caps a few KB of index spell gigabytes of keys. Each case states the bytes of keys the build
// may make: at most 4 KiB for each resource.
TEST(BuildFileTree, PathsAreCappedInLengthAndDepth) {
    const std::string long_name(1000, 'n');
    IdxFile five_long;  // five levels of 1000-byte names: 5005 bytes
    for (std::uint64_t id = 1; id <= 5; ++id)
        five_long.resources.push_back({long_name, 0, id, id == 1 ? kRootParentId : id - 1});
    IdxFile four_long = five_long;  // 4004 bytes: fits
    four_long.resources.pop_back();
    struct Case {
        const char* what;
        IdxFile idx;
        std::string error;  // empty: the tree builds
    };
    const std::vector<Case> cases = {
        {"five long names", five_long, "Parse error: path of resource 5 is longer than 4096 bytes"},
        {"four long names", four_long, ""},
        {"257 levels", chain(kMaxIdxPathComponents + 1, kRootParentId),
         "Parse error: path of resource 257 has more than 256 components"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint64_t path_bytes = 0;
        auto tree = build_file_tree({c.idx}, &path_bytes);
        EXPECT_LE(path_bytes, c.idx.resources.size() * kMaxIdxPathBytes);
        if (c.error.empty()) {
            EXPECT_TRUE(tree.ok());
            continue;
        }
        ASSERT_FALSE(tree.ok());
        EXPECT_EQ(display(tree.error()), c.error);
    }
}

// Many records pointing at one name longer than a path may be: the file fails before a copy of
// it is made per record.
TEST(ParseIdx, ANameLongerThanAPathFailsTheFile) {
    for (const std::uint32_t version : {kIdxVersion2, kIdxVersion1}) {
        IdxFile idx;
        idx.resources.push_back({std::string(kMaxIdxPathBytes + 1, 'n'), 0, 1, kRootParentId});
        for (std::uint64_t id = 2; id <= 50; ++id)
            idx.resources.push_back({"x", 0, id, kRootParentId});
        testing::IdxImage image = testing::write_idx(idx, version);
        for (std::size_t i = 1; i < idx.resources.size(); ++i)
            testing::share_resource_name(image, 0, i);
        auto parsed = parse_idx(testing::span_of(image.bytes));
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(display(parsed.error()),
                  version == kIdxVersion2 ? "Parse error: filename_ptr: name longer than 4096 bytes"
                                          : "Parse error: name_ptr: name longer than 4096 bytes");

        // At the cap it reads, each record with its own copy.
        idx.resources[0].name.pop_back();
        image = testing::write_idx(idx, version);
        for (std::size_t i = 1; i < idx.resources.size(); ++i)
            testing::share_resource_name(image, 0, i);
        parsed = parse_idx(testing::span_of(image.bytes));
        ASSERT_TRUE(parsed.ok()) << display(parsed.error());
        EXPECT_EQ(parsed->resources[49].name.size(), kMaxIdxPathBytes);
    }
}

TEST(BuildFileTree, ResourcePathRemembersEveryAncestorInTheTree) {
    const IdxFile idx = gui_index();
    FileTreeBuild build;
    for (const auto& resource : idx.resources)
        build.resources[resource.id].resource = &resource;
    build.resources[3].file_info = &idx.file_infos[0];
    build.volumes[7] = &idx.volumes[0];
    auto path = resource_path(3, build);
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(*path, "/content/gui/x.dds");
    EXPECT_EQ(*build.resources[1].path, "/content");
    EXPECT_EQ(*build.resources[2].path, "/content/gui");
    FileTree expected = folders({"/content", "/content/gui"});
    expected.emplace("/content/gui/x.dds", PackedFile{idx.volumes[0], idx.file_infos[0]});
    EXPECT_EQ(build.tree, expected);
    EXPECT_FALSE(resource_path(9, build).ok());
}

}  // namespace
}  // namespace hullkit
