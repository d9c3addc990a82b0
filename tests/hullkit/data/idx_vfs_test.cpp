/*
 * Checks a file system that serves paths out of package volumes on disk and refuses changes. Most
 * tests pack small files in memory, write the volumes to a temporary folder, turn the index into a
 * tree and open paths through the result; a few build the tree by hand to choose keys or offsets
 * directly. Volumes are mapped when a file is opened, so tests can count mappings, add a volume
 * late or let threads race for the first open.
 */
#include "data/idx_vfs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/env_guard.hpp"
#include "support/game_files.hpp"

namespace hullkit {
namespace {

namespace fs = std::filesystem;
using testing::GameFile;
using testing::Packing;

// Goes through bytes() instead of read(), so the stream's read position stays where it was.
std::string text_of(const MemoryStream& stream) {
    return std::string(stream.bytes().begin(), stream.bytes().end());
}

// An index file system over volumes written into a temporary "res_packages".
class IdxVfsTest : public ::testing::Test {
  protected:
    fs::path pkgs() const { return dir_.path() / "res_packages"; }

    // Packs the files; `rename` gives the volumes other names in the index than on disk.
    std::unique_ptr<IdxVfs> vfs_of(const std::vector<GameFile>& files, bool write_volumes = true,
                                   const std::optional<std::string>& rename = std::nullopt) {
        auto packages = testing::pack_game_files(files);
        // Made even when no volume is written, so that a test without volumes lacks the volume
        // file and not the whole folder.
        fs::create_directories(pkgs());
        if (write_volumes) {
            for (const auto& [name, bytes] : packages.volumes)
                testing::write_bytes(pkgs() / name, bytes);
        }
        if (rename) {
            for (auto& volume : packages.idx.volumes)
                volume.name = *rename;
        }
        auto tree = build_file_tree({packages.idx});
        // ASSERT_TRUE returns without a value, which a function returning a pointer does not
        // allow, so a failed build is recorded with EXPECT_TRUE.
        EXPECT_TRUE(tree.ok());
        return std::make_unique<IdxVfs>(pkgs(), build_idx_vfs(std::move(tree).value()));
    }

    std::string open_error(const IdxVfs& vfs, const std::string& path) {
        auto stream = vfs.open_file(path);
        return stream ? "<opened>" : display(stream.error());
    }

    tidebell::testing::TempDir dir_;
};

TEST_F(IdxVfsTest, PathsAreKeysCompareByteForByteAndTheEmptyPathIsTheRoot) {
    auto vfs = vfs_of({{"content/readme.txt", "hello", Packing::Stored}});
    for (std::string path : {"", "/", "/content", "/content/readme.txt"})
        EXPECT_TRUE(*vfs->exists(path)) << path;
    // No path is tidied before the lookup: a missing leading slash, a trailing or doubled one, or
    // a different letter case gives a key that is not there.
    for (std::string path : {"content", "/content/", "/Content", "//content", "/content/./x"})
        EXPECT_FALSE(*vfs->exists(path)) << path;
    EXPECT_EQ(*vfs->read_dir(""), std::vector<std::string>{"content"});
    EXPECT_EQ(*vfs->read_dir("/"), std::vector<std::string>{"content"});
    auto missing = vfs->read_dir("/nothing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, FsErrorKind::NotFound);

    // Nothing exists in an empty file system, not even its root.
    IdxVfs empty(pkgs(), {});
    EXPECT_FALSE(*empty.exists(""));
    EXPECT_FALSE(*empty.exists("/"));
    EXPECT_EQ(empty.read_dir("").error().kind, FsErrorKind::NotFound);
}

TEST_F(IdxVfsTest, DirectoriesListTheirChildrenInByteOrder) {
    FileTree tree;
    for (std::string key : {"/", "/b", "/a/x", "/a", "/B", "/a/x/deep"})
        tree.emplace(key, std::nullopt);
    PackedFile file{{"v.pkg", 1}, {}};
    // Assignment replaces the directory entry stored by the loop; on a standard map a second
    // emplace would have left it in place.
    tree["/a/x"] = file;  // a file with a key below it
    IdxVfs vfs(pkgs(), build_idx_vfs(tree));
    // Upper case sorts first because 'B' is 0x42 and 'a' is 0x61. Names come without their path,
    // and the deeper /a/x is left to its own parent.
    EXPECT_EQ(*vfs.read_dir("/"), (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_EQ(*vfs.read_dir("/a"), std::vector<std::string>{"x"});
    // The key below a file is reachable but listed nowhere.
    EXPECT_TRUE(*vfs.exists("/a/x/deep"));
    EXPECT_EQ(display(vfs.read_dir("/a/x").error()), "FileSystem error: not a directory");
    EXPECT_EQ(display(vfs.open_file("/a").error()), "FileSystem error: not a file");
    // The empty path means the root, which exists, so the answer is the wrong kind of entry and
    // not a missing one.
    EXPECT_EQ(display(vfs.open_file("").error()), "FileSystem error: not a file");
}

TEST_F(IdxVfsTest, OpenedFilesHoldTheirWholeContentAndMetadataTheUnpackedSize) {
    std::string large;
    for (int i = 0; i < 20'000; ++i)
        large += std::to_string(i * 7919) + ",";  // well past one 32 KiB input piece
    auto vfs = vfs_of({
        {"stored.bin", "stored bytes", Packing::Stored, "vol_01.pkg", 999},
        {"content/large.txt", large, Packing::Deflated},
        {"content/empty.txt", "", Packing::Deflated},
    });
    auto stored = vfs->open_file("/stored.bin");
    ASSERT_TRUE(stored.ok()) << display(stored.error());
    // A stored file is its `size` bytes, whatever the unpacked size says.
    EXPECT_EQ(text_of(*stored), "stored bytes");
    EXPECT_EQ(vfs->metadata("/stored.bin")->len, 999u);
    EXPECT_EQ(vfs->metadata("/stored.bin")->file_type, VfsFileType::File);
    EXPECT_EQ(vfs->metadata("/content")->file_type, VfsFileType::Directory);
    EXPECT_EQ(vfs->metadata("/content")->len, 0u);
    EXPECT_FALSE(vfs->metadata("/content")->modified.has_value());

    auto inflated = vfs->open_file("/content/large.txt");
    ASSERT_TRUE(inflated.ok()) << display(inflated.error());
    EXPECT_EQ(text_of(*inflated), large);
    EXPECT_EQ(text_of(*vfs->open_file("/content/empty.txt")), "");

    // The stream reads and seeks over the bytes.
    MemoryStream& stream = *stored;
    // Trace over the 12 bytes: reading 6 moves to 6, seeking 5 back from the end moves to 7, and
    // the next read asks for 6 but gets the 5 that remain. The seek to before the start is refused
    // and leaves the position at 12.
    std::uint8_t piece[6] = {};
    EXPECT_EQ(stream.read(piece), 6u);
    EXPECT_EQ(std::string(piece, piece + 6), "stored");
    EXPECT_TRUE(stream.seek(-5, MemoryStream::SeekFrom::End));
    EXPECT_EQ(stream.read(piece), 5u);
    EXPECT_EQ(std::string(piece, piece + 5), "bytes");
    EXPECT_FALSE(stream.seek(-1, MemoryStream::SeekFrom::Start));
    EXPECT_EQ(stream.position(), 12u);
}

TEST_F(IdxVfsTest, ARangePastTheEndOfItsVolumeNamesTheRangeAndTheVolume) {
    // The second file ends exactly at the end of the volume (20 bytes); then one byte more.
    auto vfs = vfs_of({{"a.bin", "0123456789", Packing::Stored},
                       {"b.bin", "abcdefghij", Packing::Stored, "vol_01.pkg", {}, 1}});
    EXPECT_EQ(text_of(*vfs->open_file("/a.bin")), "0123456789");
    auto past = vfs->open_file("/b.bin");
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error().kind, FsErrorKind::Io);
    EXPECT_EQ(past.error().io.kind, IoErrorKind::UnexpectedEof);
    // The range excludes its end: offset 10 plus a size of 10 + 1 gives 21, one more than the
    // volume's 20 bytes.
    EXPECT_EQ(display(past.error()),
              "IO error: range 10..21 out of bounds for volume 'vol_01.pkg' of length 20 "
              "(truncated package?)");

    // With the true size the range ends at 10 + 10 = 20, equal to the volume length, which is
    // still allowed.
    auto exact = vfs_of(
        {{"a.bin", "0123456789", Packing::Stored}, {"b.bin", "abcdefghij", Packing::Stored}});
    EXPECT_EQ(text_of(*exact->open_file("/b.bin")), "abcdefghij");
}

TEST_F(IdxVfsTest, AnOffsetAndSizeBeyond64BitsIsRefused) {
    FileTree tree;
    tree.emplace("/", std::nullopt);
    // Added in 64 bits, UINT64_MAX - 2 and 10 wrap round to 7, which would look like an end well
    // inside the 64-byte volume. The sum itself has to be checked, not just its result against the
    // length.
    tree.emplace("/x", PackedFile{{"vol_01.pkg", 1}, {1, 1, UINT64_MAX - 2, 0, 10, 0, 10, 0}});
    testing::write_bytes(pkgs() / "vol_01.pkg", std::string(64, 'x'));
    IdxVfs vfs(pkgs(), build_idx_vfs(tree));
    auto opened = vfs.open_file("/x");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, FsErrorKind::Io);
    EXPECT_NE(display(opened.error()).find("overflows"), std::string::npos);
}

TEST_F(IdxVfsTest, AMissingVolumeIsNotFoundUntilItAppears) {
    const std::vector<GameFile> files = {{"a.txt", "first", Packing::Stored},
                                         {"b.txt", "second", Packing::Deflated}};
    auto vfs = vfs_of(files, false);
    EXPECT_EQ(open_error(*vfs, "/a.txt"), "The file or directory could not be found");
    EXPECT_EQ(open_error(*vfs, "/b.txt"), "The file or directory could not be found");
    EXPECT_EQ(vfs->source().mapped_volume_count(), 0u);

    // Packing the same files again gives volumes that fit the index already held by vfs, so its
    // offsets still apply.
    for (const auto& [name, bytes] : testing::pack_game_files(files).volumes)
        testing::write_bytes(pkgs() / name, bytes);
    // Uses the same vfs as the failed opens: the earlier failure is not remembered, and the volume
    // is looked for again.
    EXPECT_EQ(text_of(*vfs->open_file("/b.txt")), "second");
    EXPECT_EQ(vfs->source().mapped_volume_count(), 1u);
}

TEST_F(IdxVfsTest, EveryChangingOperationIsNotSupported) {
    auto vfs = vfs_of({{"a.txt", "x", Packing::Stored}});
    const FsOps& ops = *vfs;
    const auto now = std::chrono::system_clock::now();
    const std::vector<FsStatus> results = {
        ops.create_dir("/new"),
        ops.create_file("/new.txt"),
        ops.append_file("/a.txt"),
        ops.set_creation_time("/a.txt", now),
        ops.set_modification_time("/a.txt", now),
        ops.set_access_time("/a.txt", now),
        ops.remove_file("/a.txt"),
        ops.remove_dir("/"),
        ops.copy_file("/a.txt", "/b.txt"),
        ops.move_file("/a.txt", "/b.txt"),
        ops.move_dir("/", "/x"),
    };
    for (const auto& result : results) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(display(result.error()), "Functionality not supported by this filesystem");
    }
    // remove_file and move_file were both aimed at this path, so it also shows that the refused
    // calls left the entry alone.
    EXPECT_TRUE(*vfs->exists("/a.txt"));
}

TEST_F(IdxVfsTest, ThreadsOpeningOneUnmappedVolumeAllReadIt) {
    std::vector<GameFile> files;
    for (int i = 0; i < 8; ++i) {
        // Length and letter differ per file, so content taken from a neighbour's range fails the
        // comparison. Deflated and stored files alternate, so both ways of reading run side by
        // side.
        files.push_back({"f" + std::to_string(i) + ".txt", std::string(5000 + i, 'a' + i),
                         i % 2 == 0 ? Packing::Deflated : Packing::Stored});
    }
    auto vfs = vfs_of(files);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by copy because the loop goes on changing its own i while the
        // thread runs.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                auto stream = vfs->open_file("/f" + std::to_string(i) + ".txt");
                if (stream && text_of(*stream) == files[i].content) ++good;
            }
        });
    }
    // Joining comes before the count is read and before vfs, files and good go out of scope, since
    // the threads hold references to them.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 8 * 20);
    // Nothing was opened before the threads started, so their first opens compete to map the
    // volume and still end with one mapping.
    EXPECT_EQ(vfs->source().mapped_volume_count(), 1u);
}

TEST_F(IdxVfsTest, VolumeNamesThatAreNotPlainFileNamesOpenNothing) {
    // A readable file beside the package folder and one elsewhere: a name from an index file
    // must never reach either.
    testing::write_bytes(dir_.path() / "outside.pkg", std::string("secret"));
    const fs::path absolute = dir_.path() / "elsewhere" / "abs.pkg";
    testing::write_bytes(absolute, std::string("secret"));
    // Joining an absolute path to a folder with std::filesystem drops the folder, and ".." climbs
    // out of it. The last name is given its length of 12 so that the zero byte and the x stay in
    // the string; cut at the zero it would read vol_01.pkg, a volume that does exist here.
    const std::vector<std::string> names = {"../outside.pkg",
                                            absolute.string(),
                                            "",
                                            ".",
                                            "..",
                                            "sub/../../outside.pkg",
                                            "..\\outside.pkg",
                                            std::string("vol_01.pkg\0x", 12)};
    for (const auto& name : names) {
        auto vfs = vfs_of({{"a.txt", "secret", Packing::Stored}}, true, name);
        auto opened = vfs->open_file("/a.txt");
        ASSERT_FALSE(opened.ok()) << name;
        EXPECT_EQ(opened.error().kind, FsErrorKind::NotFound) << name;
        EXPECT_EQ(vfs->source().mapped_volume_count(), 0u) << name;
    }
    EXPECT_TRUE(is_plain_file_name("vol_01.pkg"));
    // Two leading dots are fine as part of a longer name; it is the whole name ".." that is
    // refused.
    EXPECT_TRUE(is_plain_file_name("..pkg"));
}

TEST_F(IdxVfsTest, DeflatedEntriesYieldExactlyTheirUnpackedSize) {
    const std::string zeros(1 << 20, '\0');
    struct Case {
        GameFile file;
        std::string error;  // empty: opens to the content
        IoErrorKind kind = IoErrorKind::Other;
    };
    // The unpacked size is an exact promise: 12 bytes against a recorded 20 count as truncated,
    // 1,048,576 zeros against a recorded 1000 as corrupt.
    const std::vector<Case> cases = {
        {{"whole.bin", "whole content", Packing::Deflated}, ""},
        // A stream cut before its end marker is not a whole file.
        {{"cut.bin", std::string(3000, 'q') + "tail", Packing::DeflateCutShort},
         "IO error: truncated deflate stream",
         IoErrorKind::UnexpectedEof},
        // A complete stream that yields fewer bytes than the record promises.
        {{"short.bin", "twelve bytes", Packing::Deflated, "vol_01.pkg", 20},
         "IO error: truncated deflate stream",
         IoErrorKind::UnexpectedEof},
        // An unpacked size of 4 GiB - 1 on a few bytes is never reserved, and the stream falls
        // short of it.
        {{"huge.bin", "small", Packing::Deflated, "vol_01.pkg", 0xFFFFFFFF},
         "IO error: truncated deflate stream",
         IoErrorKind::UnexpectedEof},
        // A stream that expands past the unpacked size is stopped there.
        {{"bomb.bin", zeros, Packing::Deflated, "vol_01.pkg", 1000},
         "IO error: corrupt deflate stream",
         IoErrorKind::InvalidInput},
        {{"garbage.bin", "anything", Packing::Garbage},
         "IO error: corrupt deflate stream",
         IoErrorKind::InvalidInput},
    };
    for (const auto& c : cases) {
        auto vfs = vfs_of({c.file});
        auto opened = vfs->open_file("/" + c.file.path);
        if (c.error.empty()) {
            ASSERT_TRUE(opened.ok()) << display(opened.error());
            EXPECT_EQ(text_of(*opened), c.file.content);
            continue;
        }
        ASSERT_FALSE(opened.ok()) << c.file.path;
        EXPECT_EQ(display(opened.error()), c.error) << c.file.path;
        EXPECT_EQ(opened.error().io.kind, c.kind) << c.file.path;
    }
}

TEST_F(IdxVfsTest, DiagnosticTextsNameTheTypesAndTheirFields) {
    auto vfs = vfs_of({{"a.txt", "x", Packing::Stored}});
    const std::string text = vfs->debug_text();
    // rfind with start 0 can match only at the front, which makes this a prefix test.
    EXPECT_EQ(text.rfind("IdxVfs { source: MmapPkgSource { pkgs_dir: ", 0), 0u) << text;
    // The expected text stops before the checksum value, so it does not have to be worked out
    // here.
    EXPECT_NE(
        text.find(
            R"("/a.txt": File(VfsFileEntry { volume_filename: "vol_01.pkg", offset: 0, size: 1, unpacked_size: 1, compression_info: 0, crc32: )"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("/": Directory { children: ["a.txt"] })"), std::string::npos) << text;
}

}  // namespace
}  // namespace hullkit
