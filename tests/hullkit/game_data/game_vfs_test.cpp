/*
 * Checks path handles over in-memory file systems, first on a single layer and then on two layers
 * stacked in an overlay. Each test builds its layers from a map of paths to contents, joins
 * relative paths onto the root handle, and reads files, metadata or listings through the handles
 * it gets back. Failures are compared as display text, so the operation and path named in an error
 * are part of what is fixed here. The overlay is itself wrapped in a handle, so it is driven
 * through the same calls as a plain layer.
 */
#include "game_data/game_vfs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/game_files.hpp"

namespace hullkit {
namespace {

using testing::StubLayer;

// The map's keys are full paths with a leading slash, and directories exist only by being part of
// a key: "/content/assets.bin" also makes "/content" listable.
GameVfs stub_root(std::string name, std::map<std::string, std::string> files) {
    return GameVfs(std::make_shared<const StubLayer>(std::move(name), std::move(files)));
}

// Folds success and failure into one string, so a single comparison covers both. An unexpected
// error then shows up in angle brackets in the mismatch instead of the stream being dereferenced
// without a value.
std::string contents(const Result<MemoryStream, FsError>& stream) {
    if (!stream) return "<" + display(stream.error()) + ">";
    return std::string(stream->bytes().begin(), stream->bytes().end());
}

std::vector<std::string> paths_of(const std::vector<GameVfs>& handles) {
    std::vector<std::string> paths;
    for (const auto& handle : handles)
        paths.push_back(handle.path());
    return paths;
}

TEST(GameVfsHandles, JoiningTakesPlainRelativeComponentsOnly) {
    const GameVfs root = stub_root("a", {{"/content/assets.bin", "db"}});
    EXPECT_EQ(root.path(), "");
    auto joined = root.join("content/assets.bin");
    ASSERT_TRUE(joined.ok());
    EXPECT_EQ(joined->path(), "/content/assets.bin");
    EXPECT_EQ(joined->filename(), "assets.bin");
    EXPECT_EQ(contents(joined->open_file()), "db");
    auto content = root.join("content");
    EXPECT_EQ(content->join("assets.bin")->path(), "/content/assets.bin");
    EXPECT_EQ(content->join(".hidden")->path(), "/content/.hidden");

    // One bad component refuses the whole path, even when it would resolve to something that
    // exists, as "content/../content" would. Only the exact names "." and ".." are refused, which
    // is why ".hidden" passes above. A doubled or trailing slash counts as an empty component.
    for (std::string bad : {"", "/content", "content//assets.bin", "content/", ".", "./content",
                            "content/../content", "..", "content\\assets.bin"}) {
        auto refused = root.join(bad);
        ASSERT_FALSE(refused.ok()) << bad;
        EXPECT_EQ(display(refused.error()), "FileSystem error: invalid path") << bad;
    }
}

TEST(GameVfsHandles, FailuresNameTheOperationAndTheHandlesPath) {
    const GameVfs root = stub_root("a", {{"/content/readme.txt", "hi"}});
    EXPECT_EQ(display(root.join("nothing")->open_file().error()),
              "Could not open file for '/nothing': The file or directory could not be found");
    EXPECT_EQ(display(root.join("content/readme.txt")->read_dir().error()),
              "Could not read directory for '/content/readme.txt': FileSystem error: not a "
              "directory");
    EXPECT_EQ(display(root.join("gone")->metadata().error()),
              "Could not get metadata for '/gone': The file or directory could not be found");
    // A layer without an exists slot: its refusal reaches the caller as "Could not read path".
    struct NoExists final : FsOps {
        // The one override here; the operations left to the base class answer that they are not
        // supported.
        std::string debug_text() const override { return "NoExists"; }
    };
    const GameVfs bare(std::make_shared<const NoExists>());
    EXPECT_EQ(display(bare.join("x")->exists().error()),
              "Could not read path for '/x': Functionality not supported by this filesystem");
}

TEST(GameVfsHandles, ListingGivesHandlesOfTheChildrenSharingTheFileSystem) {
    const GameVfs root = stub_root("a", {{"/content/readme.txt", "hi"}, {"/gui/x.dds", "x"}});
    auto top = root.read_dir();
    ASSERT_TRUE(top.ok());
    EXPECT_EQ(paths_of(*top), (std::vector<std::string>{"/content", "/gui"}));
    // front() is "/content" because the listing was just compared in that order.
    auto inner = top->front().read_dir();
    EXPECT_EQ(paths_of(*inner), std::vector<std::string>{"/content/readme.txt"});
    // Compares addresses, not contents: a handle two levels down must still refer to the root's
    // own file system object.
    EXPECT_EQ(&inner->front().fs(), &root.fs());
    EXPECT_EQ(inner->front().metadata()->len, 2u);
}

TEST(OverlayLayers, TheFirstLayerThatHasAPathServesIt) {
    // The two layers collide on purpose: shared.txt is a file in both, while "/content/models" is
    // a directory here and a file in the other layer.
    const GameVfs assets = stub_root("assets", {{"/content/shared.txt", "from assets"},
                                                {"/content/models/ship.geometry", "mesh"}});
    const GameVfs packages = stub_root("packages", {{"/content/shared.txt", "from packages"},
                                                    {"/content/GameParams.data", "params"},
                                                    {"/content/models", "a file here"}});
    // The vector's order is the priority order, so assets is asked before packages.
    const GameVfs overlay(
        std::make_shared<const OverlayFs>(std::vector<GameVfs>{assets, packages}));

    EXPECT_EQ(contents(overlay.join("content/shared.txt")->open_file()), "from assets");
    EXPECT_EQ(contents(overlay.join("content/GameParams.data")->open_file()), "params");
    // 11 is the length of "from assets"; the copy in packages would give 13, so metadata is shown
    // to come from the same layer as the contents.
    EXPECT_EQ(overlay.join("content/shared.txt")->metadata()->len, 11u);
    EXPECT_TRUE(*overlay.join("content/models/ship.geometry")->exists());
    EXPECT_FALSE(*overlay.join("content/none")->exists());
    EXPECT_EQ(display(overlay.join("content/none")->open_file().error()),
              "Could not open file for '/content/none': The file or directory could not be found");
    // A directory in the first layer shadows a file of the same path in the second.
    EXPECT_EQ(overlay.join("content/models")->metadata()->file_type, VfsFileType::Directory);

    // Listings join the layers that list the directory, each name once.
    auto listed = overlay.join("content")->read_dir();
    ASSERT_TRUE(listed.ok());
    auto names = paths_of(*listed);
    // Sorted first, so the comparison does not depend on the order in which the overlay merges its
    // layers.
    std::sort(names.begin(), names.end());
    // The layers hold two and three children under "/content". "models" and "shared.txt" are in
    // both, so the merged listing has three names.
    EXPECT_EQ(names, (std::vector<std::string>{"/content/GameParams.data", "/content/models",
                                               "/content/shared.txt"}));
    // Only the second layer has this path, as a file. The answer must be "not a directory" and not
    // the first layer's "not found"; a path in neither layer does give NotFound, as the next check
    // shows.
    EXPECT_EQ(display(overlay.join("content/GameParams.data")->read_dir().error()),
              "Could not read directory for '/content/GameParams.data': FileSystem error: not a "
              "directory");
    EXPECT_EQ(overlay.join("nowhere")->read_dir().error().kind, FsErrorKind::NotFound);

    // Read-only like its layers.
    EXPECT_FALSE(overlay.fs().create_file("/new").ok());
    EXPECT_EQ(overlay.fs().debug_text(),
              "OverlayFs { layers: [StubLayer(assets), StubLayer(packages)] }");
}

}  // namespace
}  // namespace hullkit
