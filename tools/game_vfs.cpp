// Opens a game installation through hullkit alone and shows what it serves: the builds found,
// the build opened and the loader's warnings go to stderr; a folder's listing (folders end in
// "/") or a file's exact bytes go to stdout.
//
//   game_vfs <game folder> [path]      path relative to the build's root; none lists the root
#include <cstdio>
#include <string>
#include <string_view>

#include "game_data/game_data.hpp"

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "game_vfs: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: game_vfs <game folder> [path]\n");
        return 2;
    }
    const std::filesystem::path game_dir = argv[1];
    std::string_view path = argc == 3 ? argv[2] : "";
    while (path.starts_with('/'))
        path.remove_prefix(1);

    auto builds = hullkit::find_builds(game_dir);
    if (!builds) return fail(hullkit::display(builds.error()));
    std::string listed;
    for (auto build : *builds)
        listed += " " + std::to_string(build);
    std::fprintf(stderr, "builds:%s\n", listed.empty() ? " (none)" : listed.c_str());

    auto root = hullkit::open_game_dir(game_dir);
    if (!root) return fail(root.error().full_text());
    std::fprintf(stderr, "opened build %u\n", builds->back());

    hullkit::GameVfs target = *root;
    if (!path.empty()) {
        auto joined = root->join(path);
        if (!joined) return fail(hullkit::display(joined.error()));
        target = *joined;
    }
    auto info = target.metadata();
    if (!info) return fail(hullkit::display(info.error()));

    if (info->file_type == hullkit::VfsFileType::File) {
        auto stream = target.open_file();
        if (!stream) return fail(hullkit::display(stream.error()));
        const auto& bytes = stream->bytes();
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
            return fail("could not write to stdout");
        return 0;
    }
    auto children = target.read_dir();
    if (!children) return fail(hullkit::display(children.error()));
    for (const auto& child : *children) {
        auto child_info = child.metadata();
        const bool folder = child_info && child_info->file_type == hullkit::VfsFileType::Directory;
        std::printf("%s%s\n", child.path().c_str(), folder ? "/" : "");
    }
    return 0;
}
