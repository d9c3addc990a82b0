#include "data/assets_bin_vfs.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game_data/game_data.hpp"
#include "support/env_guard.hpp"
#include "support/game_files.hpp"

namespace hullkit {
namespace {

using testing::AssetsBinSpec;
using testing::Bytes;
using testing::r2p_value;

// content/ships/{a.model, b.model, hull.visual}, an empty folder content/empty, and entries the
// view skips: an r2p value with its low bits set, a record past its blob's end.
AssetsBinSpec view_spec() {
    AssetsBinSpec spec;
    spec.entries = {
        {1, 0, "content"},     {2, 1, "ships"},    {3, 2, "a.model"},   {4, 2, "b.model"},
        {5, 2, "hull.visual"}, {6, 1, "empty"},    {7, 2, "bad.model"}, {8, 2, "far.model"},
        {9, 0, "other"},       {10, 9, "x.model"},
    };
    spec.r2p = {{3, r2p_value(3, 0)},     {4, r2p_value(3, 1)}, {5, r2p_value(1, 0)},
                {7, r2p_value(3, 0) | 1}, {8, r2p_value(3, 2)}, {10, r2p_value(3, 2)}};
    spec.blobs[1].records = testing::numbered_records(1, 112);
    spec.blobs[3].records = testing::numbered_records(2, 40);
    spec.blobs[3].record_count = 3;  // claims a third record it does not hold
    return spec;
}

AssetsBinVfs build_ok(const AssetsBinSpec& spec) {
    auto vfs = build_assets_bin_vfs(testing::write_assets_bin(spec).bytes);
    if (!vfs) ADD_FAILURE() << vfs.error().full_text();
    return std::move(vfs).value();
}

std::vector<std::string> names(const Result<std::vector<std::string>, FsError>& listing) {
    return listing ? listing.value() : std::vector<std::string>{"<error>"};
}

TEST(AssetsBinVfs, EntriesBecomeFilesAndFoldersOfTheTree) {
    const AssetsBinVfs vfs = build_ok(view_spec());
    for (const std::string root : {"", "/"}) {
        EXPECT_TRUE(assets_vfs_exists(vfs, root));
        auto meta = assets_vfs_metadata(vfs, root);
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->file_type, VfsFileType::Directory);
        EXPECT_EQ(meta->len, 0u);
        EXPECT_EQ(names(assets_vfs_read_dir(vfs, root)),
                  (std::vector<std::string>{"content", "other"}));
    }
    // "other" holds only a skipped record: its parent names it, but it is no folder of its own.
    EXPECT_FALSE(assets_vfs_exists(vfs, "/other"));
    EXPECT_EQ(names(assets_vfs_read_dir(vfs, "/content")),
              (std::vector<std::string>{"empty", "ships"}));
    EXPECT_EQ(names(assets_vfs_read_dir(vfs, "/content/ships")),
              (std::vector<std::string>{"a.model", "b.model", "hull.visual"}));

    // A record's file runs to the end of its blob: the earlier record is the larger file.
    EXPECT_EQ(assets_vfs_metadata(vfs, "/content/ships/a.model")->len, 80u);
    EXPECT_EQ(assets_vfs_metadata(vfs, "/content/ships/b.model")->len, 40u);
    EXPECT_EQ(assets_vfs_metadata(vfs, "/content/ships/hull.visual")->len, 112u);
    auto stream = assets_vfs_open_file(vfs, "/content/ships/b.model");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->bytes(), Bytes(40, 2));
    EXPECT_EQ(stream->position(), 0u);
    const FileLocation& b = vfs.files().at("/content/ships/b.model");
    EXPECT_EQ(b.prototype_type, PrototypeType::Model);
    EXPECT_EQ(b.byte_end - b.byte_offset, 40u);
}

TEST(AssetsBinVfs, LookupsAreByteExactAndKindSpecific) {
    const AssetsBinVfs vfs = build_ok(view_spec());
    const auto kind_of = [](const auto& result) {
        return result ? FsErrorKind::Other : result.error().kind;
    };
    EXPECT_EQ(kind_of(assets_vfs_read_dir(vfs, "/content/ships/a.model")), FsErrorKind::NotFound);
    EXPECT_EQ(kind_of(assets_vfs_open_file(vfs, "/content/ships")), FsErrorKind::NotFound);
    EXPECT_EQ(kind_of(assets_vfs_metadata(vfs, "/content/ships/")), FsErrorKind::NotFound);
    EXPECT_FALSE(assets_vfs_exists(vfs, "/content/ships/"));
    EXPECT_FALSE(assets_vfs_exists(vfs, "/content/Ships"));
    EXPECT_FALSE(assets_vfs_exists(vfs, "/content/./ships"));
    EXPECT_FALSE(assets_vfs_exists(vfs, "content/ships"));
    // A folder entry without children is named by its parent but is no key of its own.
    EXPECT_FALSE(assets_vfs_exists(vfs, "/content/empty"));
    EXPECT_EQ(kind_of(assets_vfs_metadata(vfs, "/content/empty")), FsErrorKind::NotFound);
    // Entries the view cannot serve are neither files nor folders.
    EXPECT_FALSE(assets_vfs_exists(vfs, "/content/ships/bad.model"));
    EXPECT_FALSE(assets_vfs_exists(vfs, "/content/ships/far.model"));
    // Writing slots are refused, whatever the path.
    EXPECT_EQ(vfs.create_dir("/content/new").error().kind, FsErrorKind::NotSupported);
    EXPECT_EQ(vfs.remove_file("/content/ships/a.model").error().kind, FsErrorKind::NotSupported);
    EXPECT_TRUE(assets_vfs_exists(vfs, "/content/ships/a.model"));
    EXPECT_FALSE(assets_vfs_exists(vfs, "/content/new"));
}

TEST(AssetsBinVfs, TheLaterOfTwoEntriesWithOnePathDecides) {
    AssetsBinSpec spec;
    spec.entries = {{1, 0, "a.model"}, {2, 0, "a.model"}};
    spec.r2p = {{1, r2p_value(3, 0)}, {2, r2p_value(3, 1)}};
    spec.blobs[3].records = testing::numbered_records(2, 40);
    const AssetsBinVfs vfs = build_ok(spec);
    EXPECT_EQ(assets_vfs_open_file(vfs, "/a.model")->bytes(), Bytes(40, 2));
    EXPECT_EQ(names(assets_vfs_read_dir(vfs, "/")), (std::vector<std::string>{"a.model"}));
}

// Entries may share one name, and every entry used to rebuild every ancestor's path: a few KB
// of entries spelled paths of megabytes and walked them again for each entry. Each case states
// the build's budget: 4 KiB of path per entry, and at most two names registered per path (the
// new one, then the parent found registered already).
TEST(AssetsBinVfs, PathsAreCappedAndAncestorsRegisteredOnce) {
    AssetsBinSpec deep;  // 100 folders, each inside the one before
    for (std::uint64_t id = 1; id <= 100; ++id)
        deep.entries.push_back({id, id - 1, "d"});
    AssetsBinSpec shared;  // 10 folders, each inside the one before, all named by one long name
    for (std::uint64_t id = 1; id <= 10; ++id)
        shared.entries.push_back({id, id - 1, id == 1 ? std::string(1000, 'n') : "x"});
    struct Case {
        const char* what;
        AssetsBinSpec spec;
        bool share_first_name;
        std::size_t levels;  // the deepest entry the view keeps
    };
    // 1000-byte names: the fifth level would pass 4 KiB and is skipped.
    const std::vector<Case> cases = {{"deep", deep, false, 100},
                                     {"shared long name", shared, true, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::AssetsBinImage image = testing::write_assets_bin(c.spec);
        for (std::size_t i = 1; c.share_first_name && i < c.spec.entries.size(); ++i)
            testing::share_entry_name(image, 0, i);
        AssetsVfsBuildCounters counters;
        auto vfs = build_assets_bin_vfs(image.bytes, &counters);
        ASSERT_TRUE(vfs) << vfs.error().full_text();
        EXPECT_LE(counters.path_bytes, c.spec.entries.size() * kMaxAssetsVfsPathBytes);
        EXPECT_LE(counters.names_registered, 2 * c.spec.entries.size());
        const std::string name = c.spec.entries[0].name;
        std::string path;
        for (std::size_t level = 0; level < c.levels; ++level)
            path += "/" + name;
        EXPECT_EQ(names(assets_vfs_read_dir(*vfs, path.substr(0, path.size() - name.size() - 1))),
                  (std::vector<std::string>{name}));
        // Nothing is listed below the deepest entry kept.
        EXPECT_FALSE(assets_vfs_exists(*vfs, path));
    }
}

TEST(AssetsBinVfs, ANameLongerThan1KiBFailsTheDatabase) {
    AssetsBinSpec spec;
    spec.entries = {{1, 0, std::string(kMaxPathEntryNameBytes + 1, 'n')}};
    auto vfs = build_assets_bin_vfs(testing::write_assets_bin(spec).bytes);
    ASSERT_FALSE(vfs);
    EXPECT_EQ(vfs.error().display(), "parse error: pathEntry[0] name: longer than 1024 bytes");
    spec.entries[0].name.pop_back();
    EXPECT_TRUE(build_assets_bin_vfs(testing::write_assets_bin(spec).bytes));
}

TEST(AssetsBinVfs, ADatabaseThatDoesNotParseBuildsNoView) {
    auto vfs = build_assets_bin_vfs(testing::to_bytes("BDWB"));
    ASSERT_FALSE(vfs);
    EXPECT_EQ(vfs.error().display(), "parse error: header: Parsing Error: (no context)");
}

TEST(AssetsBinVfs, PathErrorsBecomeReportsAndPathsPass) {
    auto passed = vfs_path_error(Result<std::string, FsError>(std::string("/a")));
    ASSERT_TRUE(passed);
    EXPECT_EQ(*passed, "/a");
    auto failed = vfs_path_error(Result<std::string, FsError>(fail(fs_not_found())));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "VFS path error");
    ASSERT_EQ(failed.error().causes().size(), 1u);
    EXPECT_EQ(failed.error().causes()[0].display(), display(ErrorValue{fs_not_found()}));
    EXPECT_EQ(std::string(failed.error().location().file_name()), __FILE__);
}

// The game file system reads records through the database before the packed files.
TEST(AssetsBinVfs, IsTheFirstLayerOfTheGameFileSystem) {
    tidebell::testing::TempDir dir;
    std::vector<testing::GameFile> files = testing::sample_game_files();
    files.push_back({"content/assets.bin",
                     testing::as_string(testing::write_assets_bin(view_spec()).bytes),
                     testing::Packing::Deflated});
    files.push_back({"content/ships/hull.visual", "packed copy", testing::Packing::Stored});
    testing::write_build(dir.path(), {12, files});
    std::ostringstream warnings;
    GameLoadOptions options;
    options.warnings = &warnings;
    auto root = open_game_dir(dir.path(), options);
    ASSERT_TRUE(root) << root.error().full_text();
    auto visual = root->join("content/ships/hull.visual")->open_file();
    ASSERT_TRUE(visual);
    EXPECT_EQ(visual->bytes(), Bytes(112, 1));
    auto readme = root->join("content/readme.txt")->open_file();
    EXPECT_TRUE(readme);
}

}  // namespace
}  // namespace hullkit
