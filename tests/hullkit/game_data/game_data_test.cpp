/*
 * Lays out small game folders on disk and checks how they become one virtual file system. Index
 * files sit in folders such as bin/12/idx and packages in res_packages; load goes straight to one
 * build, while open first searches bin for the highest. Each test has its own folder and warning
 * stream, so it can check both what a load returns and what it reports. Index files that do not
 * parse are tolerated as long as another one does, whereas missing folders or indexes that do not
 * fit together fail the load.
 */
#include "game_data/game_data.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/env_guard.hpp"
#include "support/game_files.hpp"

namespace hullkit {
namespace {

namespace fs = std::filesystem;
using testing::GameFile;
using testing::Packing;
using testing::SyntheticBuild;
using testing::write_build;

constexpr const char* kStrayText = "not an index file\n";
constexpr const char* kStrayError = "Parse error: header: Parsing Failure: (no context)";
// The first 16 bytes of kStrayText in hex, starting with 6e 6f 74 for "not". The text has 18
// bytes, so the dump is cut short.
constexpr const char* kStrayHeader = "6e 6f 74 20 61 6e 20 69 6e 64 65 78 20 66 69 6c";

// A temporary game folder; loads write their warnings into `warnings`.
class GameFolderTest : public ::testing::Test {
  protected:
    const fs::path& game() const { return dir_.path(); }
    fs::path idx_dir(std::uint32_t build = 12) const {
        return game() / "bin" / std::to_string(build) / "idx";
    }

    // The pointer leads into this fixture, so the options must not outlive it. The stream is not
    // cleared between loads, so a second load adds to the warnings of the first.
    GameLoadOptions options() {
        GameLoadOptions options;
        options.warnings = &warnings_;
        return options;
    }
    Result<GameVfs, Report> load(std::uint32_t build = 12) {
        return load_game_data(game(), build, options());
    }
    Result<GameVfs, Report> open() { return open_game_dir(game(), options()); }
    std::string warnings() const { return warnings_.str(); }

    // Gives the file's content or the error text in angle brackets, so a failed read shows its
    // reason in the comparison. The result of join is not checked, so the path must be valid.
    std::string read(const GameVfs& root, const std::string& path) {
        auto stream = root.join(path)->open_file();
        if (!stream) return "<" + display(stream.error()) + ">";
        return std::string(stream->bytes().begin(), stream->bytes().end());
    }

    tidebell::testing::TempDir dir_;
    std::ostringstream warnings_;
};

TEST_F(GameFolderTest, BuildsAreNumberedFoldersAndTheHighestOpens) {
    // Compared as text, 7 would come after 12; the numbers must be compared as numbers.
    write_build(game(), {7, {{"content/which.txt", "seven", Packing::Stored}}});
    write_build(game(), {12, {{"content/which.txt", "twelve", Packing::Deflated}}});
    // None of these three is a build: a name that is no number, a plain file and a link to a
    // folder. 99 and 50 are higher than 12, so counting either would change which build opens.
    fs::create_directories(game() / "bin" / "latest");
    testing::write_bytes(game() / "bin" / "99", std::string("a file"));
    fs::create_directory_symlink(game() / "bin" / "12", game() / "bin" / "50");

    EXPECT_EQ(*find_builds(game()), (std::vector<std::uint32_t>{7, 12}));
    auto root = open();
    ASSERT_TRUE(root.ok()) << root.error().full_text();
    EXPECT_EQ(read(*root, "content/which.txt"), "twelve");
    EXPECT_EQ(warnings(), "");
}

TEST_F(GameFolderTest, BuildNamesAreWholeUnsigned32BitNumbers) {
    // One plus sign and leading zeros are accepted; a minus, a blank, a hex prefix or a trailing
    // letter is not. 4294967295 is the largest 32-bit value, and one more is refused rather than
    // wrapped to 0.
    for (std::string name : {"+5", "5", "007", "4294967295", "-5", "5a", "4294967296", "+", "++5",
                             " 5", "0x10", "\xFF"})
        fs::create_directories(game() / "bin" / name);
    // +5 and 5 are two folders with the same number, and both stay in the sorted list.
    EXPECT_EQ(*find_builds(game()), (std::vector<std::uint32_t>{5, 5, 7, 4294967295}));
}

TEST_F(GameFolderTest, WithoutBuildsOrBinTheFolderDoesNotOpen) {
    // The game folder exists but has no bin, which is an I/O error; a bin without numbered
    // folders, further down, is a separate failure with its own text.
    auto no_bin = open();
    ASSERT_FALSE(no_bin.ok());
    const auto* error = std::get_if<GameDataError>(&no_bin.error().context().value);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(std::holds_alternative<GameDataError::Io>(error->value));
    EXPECT_EQ(no_bin.error().attachments(),
              std::vector<std::string>{"game_dir: " + game().string()});

    fs::create_directories(game() / "bin" / "latest");
    auto no_builds = open();
    ASSERT_FALSE(no_builds.ok());
    EXPECT_EQ(no_builds.error().display(), "No builds found in " + game().string() + "/bin");
}

TEST_F(GameFolderTest, MissingFoldersOfABuildAreNamed) {
    // res_packages does not exist yet either, so this also fixes the order of the checks: the idx
    // folder comes first.
    auto no_idx = load(3);
    ASSERT_FALSE(no_idx.ok());
    EXPECT_EQ(no_idx.error().display(), "idx directory not found: " + idx_dir(3).string());

    // An idx "folder" that is a file cannot be listed: the I/O error is the single cause.
    testing::write_bytes(idx_dir(4), std::string("file"));
    auto unlistable = load(4);
    ASSERT_FALSE(unlistable.ok());
    EXPECT_EQ(unlistable.error().display(), "Failed to read idx dir: " + idx_dir(4).string());
    ASSERT_EQ(unlistable.error().causes().size(), 1u);
    EXPECT_EQ(unlistable.error().causes()[0].display(), "Not a directory (os error 20)");

    write_build(game(), {12, {{"content/a.txt", "a", Packing::Stored}}});
    fs::remove_all(game() / "res_packages");
    auto no_packages = load();
    ASSERT_FALSE(no_packages.ok());
    EXPECT_EQ(no_packages.error().display(),
              "res_packages not found: " + (game() / "res_packages").string());
}

TEST_F(GameFolderTest, AStrayFileAloneFailsTheBuild) {
    testing::write_bytes(idx_dir() / "stray.txt", std::string(kStrayText));
    fs::create_directories(game() / "res_packages");
    auto loaded = load();
    // One of one files failed, so there is nothing to serve and the build fails. The header dump
    // goes into the warning only, not into the error.
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(
        loaded.error().display(),
        std::string("All idx files failed to parse for build 12:\n  stray.txt: ") + kStrayError);
    EXPECT_EQ(warnings(), std::string("WARN: Failed to parse idx file stray.txt: ") + kStrayError +
                              " (header: " + kStrayHeader + ")\n");
}

TEST_F(GameFolderTest, AStrayFileBesideAGoodIndexIsWarnedAboutAndSkipped) {
    write_build(game(), {12, testing::sample_game_files()});
    testing::write_bytes(idx_dir() / "stray.txt", std::string(kStrayText));
    // Folders and links in the idx folder are not index files.
    fs::create_directories(idx_dir() / "old");
    fs::create_symlink(idx_dir() / "resources.idx", idx_dir() / "link.idx");

    auto loaded = load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().full_text();
    // The total of 2 shows that just the two regular files were tried; following the link would
    // have counted resources.idx twice.
    EXPECT_EQ(warnings(), std::string("WARN: Failed to parse idx file stray.txt: ") + kStrayError +
                              " (header: " + kStrayHeader +
                              ")\n"
                              "WARN: 1/2 idx files failed to parse for build 12:\n"
                              "  stray.txt: " +
                              kStrayError + "\n");
    EXPECT_EQ(read(*loaded, "content/readme.txt"),
              "Synthetic game files for the Tidebell tests.\n");
}

TEST_F(GameFolderTest, TheHeaderDumpShowsAShortFileWhole) {
    write_build(game(), {12, testing::sample_game_files()});
    // Five bytes are fewer than the 16 of a full dump, so the dump has to stop at the end of the
    // file.
    testing::write_bytes(idx_dir() / "short.idx", std::string("ISFP\x01"));
    ASSERT_TRUE(load().ok());
    EXPECT_NE(warnings().find("WARN: Failed to parse idx file short.idx: Parse error: header: "
                              "Parsing Error: (no context) (header: 49 53 46 50 01)\n"),
              std::string::npos)
        << warnings();
}

TEST_F(GameFolderTest, AnIndexFileOverTheSizeCapIsSkippedLikeOneThatDoesNotParse) {
    write_build(game(), {12, testing::sample_game_files()});
    // Sparse: only the size says it is too large.
    testing::write_bytes(idx_dir() / "huge.idx", std::string("ISFP"));
    // One byte over the cap: 268435456 + 1 = 268435457. resize_file fills the new range with
    // zeros, which is why the dump shows 00 after the four written bytes.
    fs::resize_file(idx_dir() / "huge.idx", kMaxIdxFileSize + 1);
    ASSERT_TRUE(load().ok());
    EXPECT_NE(warnings().find("WARN: Failed to parse idx file huge.idx: Parse error: file of "
                              "268435457 bytes is larger than an index file may be (268435456 "
                              "bytes) (header: 49 53 46 50 00 00"),
              std::string::npos)
        << warnings();
    EXPECT_NE(warnings().find("WARN: 1/2 idx files failed"), std::string::npos);
}

TEST_F(GameFolderTest, AnEmptyIdxFolderLoadsAnEmptyFileSystemQuietly) {
    // Having no index files differs from having none that parse: nothing failed, so the load
    // succeeds without a warning, and not even the root exists in the result.
    fs::create_directories(idx_dir());
    fs::create_directories(game() / "res_packages");
    auto loaded = load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().full_text();
    EXPECT_EQ(warnings(), "");
    EXPECT_FALSE(*loaded->exists());
    EXPECT_EQ(loaded->join("content/GameParams.data")->open_file().error().kind,
              FsErrorKind::NotFound);
}

TEST_F(GameFolderTest, AnEmptyFileSystemFromParsedIndexesIsReported) {
    // One resource with an empty name at the top: the tree is only "/", which lists nothing.
    IdxFile idx;
    idx.resources = {{"", 0, 1, kRootParentId}};
    idx.volumes = {{"vol_01.pkg", 1}, {"missing.pkg", 2}};
    testing::write_bytes(idx_dir() / "a.idx", testing::write_idx_v2(idx).bytes);
    // Only names ending in lowercase .pkg are listed, so notes.txt and UPPER.PKG are absent and
    // the count is 3. The names are written out of order because the report sorts them.
    for (std::string name : {"vol_01.pkg", "b.pkg", "a.pkg", "notes.txt", "UPPER.PKG"})
        testing::write_bytes(game() / "res_packages" / name, std::string("x"));

    auto loaded = load();
    ASSERT_TRUE(loaded.ok()) << loaded.error().full_text();
    EXPECT_EQ(warnings(),
              "WARN: VFS is empty despite 1 idx files parsing successfully for build 12\n"
              "  pkg files on disk (3):\n"
              "    a.pkg\n"
              "    b.pkg\n"
              "    vol_01.pkg\n"
              "  idx[0]: 1 resources, 0 file_infos, 2 volumes\n"
              "    volume 1: vol_01.pkg (exists: true)\n"
              "    volume 2: missing.pkg (exists: false)\n");
}

TEST_F(GameFolderTest, IndexesThatDoNotJoinFailTheBuild) {
    IdxFile idx;
    // Parent 42 is in no index. The file parses on its own and fails only when the tree is joined,
    // so the error is FileTree and the file is not skipped like one that does not parse.
    idx.resources = {{"lost", 0, 2, 42}};
    testing::write_bytes(idx_dir() / "a.idx", testing::write_idx_v1(idx).bytes);
    fs::create_directories(game() / "res_packages");
    auto loaded = load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().display(), "Parse error: failed to find packed resource");
    const auto* error = std::get_if<GameDataError>(&loaded.error().context().value);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(std::holds_alternative<GameDataError::FileTree>(error->value));
}

TEST_F(GameFolderTest, TheAssetLayerServesFirstWhenItsDatabaseReads) {
    std::vector<GameFile> files = testing::sample_game_files();
    // Packed deflated here, yet the builder must receive plain DATABASE, so the file is unpacked
    // before the call.
    files.push_back({"content/assets.bin", "DATABASE", Packing::Deflated});
    files.push_back({"content/shared.txt", "from packages", Packing::Stored});
    write_build(game(), {12, files});

    std::vector<std::string> received;
    GameLoadOptions with_assets = options();
    with_assets.asset_layer =
        [&](std::vector<std::uint8_t> database) -> Result<std::shared_ptr<const FsOps>, Report> {
        received.emplace_back(database.begin(), database.end());
        return std::shared_ptr<const FsOps>(std::make_shared<const testing::StubLayer>(
            "assets",
            std::map<std::string, std::string>{{"/content/shared.txt", "from assets"},
                                               {"/content/models/ship.geometry", "mesh"}}));
    };
    auto loaded = load_game_data(game(), 12, with_assets);
    ASSERT_TRUE(loaded.ok()) << loaded.error().full_text();
    EXPECT_EQ(received, std::vector<std::string>{"DATABASE"});
    EXPECT_EQ(read(*loaded, "content/shared.txt"), "from assets");
    EXPECT_EQ(read(*loaded, "content/models/ship.geometry"), "mesh");
    EXPECT_EQ(read(*loaded, "content/readme.txt"),
              "Synthetic game files for the Tidebell tests.\n");
    // A listing merges both layers: models comes from the assets alone, and shared.txt is in both
    // but counts once.
    auto content = loaded->join("content")->read_dir();
    ASSERT_TRUE(content.ok());
    EXPECT_EQ(content->size(),
              6u);  // readme, gameplay, GameParams.data, assets.bin, shared, models

    // The default builder cannot parse "DATABASE": the index layer alone serves.
    auto alone = load();
    ASSERT_TRUE(alone.ok());
    EXPECT_EQ(read(*alone, "content/shared.txt"), "from packages");
    EXPECT_EQ(alone->join("content/models")->open_file().error().kind, FsErrorKind::NotFound);
}

TEST_F(GameFolderTest, WithoutAnAssetDatabaseTheBuilderIsNeverAsked) {
    write_build(game(), {12, testing::sample_game_files()});
    GameLoadOptions counting = options();
    int calls = 0;
    counting.asset_layer =
        [&](std::vector<std::uint8_t>) -> Result<std::shared_ptr<const FsOps>, Report> {
        ++calls;
        // A failing builder still lets the load succeed, so the counter, not the result of the
        // load, proves that it was not called.
        return fail(Report("unused"));
    };
    ASSERT_TRUE(load_game_data(game(), 12, counting).ok());
    EXPECT_EQ(calls, 0);
}

TEST(TranslationsPath, NamesTheBuildsEnglishCatalogue) {
    // The path is put together from its parts alone; /games/wows need not exist. The build number
    // is written in plain decimal.
    EXPECT_EQ(translations_path("/games/wows", 7654321),
              fs::path("/games/wows/bin/7654321/res/texts/en/LC_MESSAGES/global.mo"));
}

}  // namespace
}  // namespace hullkit
