// Sections: finding builds · reading index files · warnings · loading a build
#include "game_data/game_data.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "data/idx.hpp"
#include "data/idx_vfs.hpp"
#include "data/parser_utils.hpp"
#include "data/utf8.hpp"
#include "data/wrappers/read_only_file.hpp"

namespace hullkit {

namespace fs = std::filesystem;

namespace {

// --- Finding builds ---------------------------------------------------------------------------

// A whole unsigned 32-bit decimal number: an optional "+", then digits only.
std::optional<std::uint32_t> parse_build_number(std::string_view name) {
    const auto value = parse_unsigned_decimal(name);
    // The range check comes before the cast, so no bits can be lost: 4294967295 is accepted, while
    // 4294967296 gives nothing instead of wrapping round to 0.
    if (!value || *value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// True when the path exists and its metadata can be read.
bool metadata_readable(const fs::path& path) {
    std::error_code ec;
    // This follows links, unlike is_listed_directory, so an "idx" or "res_packages" folder that is
    // itself a link is accepted. Only existence is tested, not the type.
    const auto status = fs::status(path, ec);
    return !ec && fs::exists(status);
}

// Entry types as the listing reports them: a link is a link, never what it points at.
bool is_listed_directory(const fs::directory_entry& entry, std::error_code& ec) {
    // An entry whose type cannot be read leaves its error in ec, so the caller must look at ec
    // before it trusts a false result.
    return entry.symlink_status(ec).type() == fs::file_type::directory;
}

// --- Reading index files ----------------------------------------------------------------------

struct IndexFileBytes {
    std::vector<std::uint8_t> bytes;  // the whole file, or its first 16 bytes when too large
    // The size from the file's metadata, not the length of bytes: the two differ for a file that
    // is too large, and the error message needs this one.
    std::uint64_t size = 0;
    bool too_large = false;
};

// Serves both as the read limit for a file that is too large and as the length of the dump, so
// even a file that is never loaded can show its header in the warning.
constexpr std::size_t kHeaderDumpBytes = 16;

// An error from here means the file could not be opened, examined or read, and load_game_data
// gives up on it. A file that is too large is a successful result with a flag, so that it can be
// skipped instead.
Result<IndexFileBytes, IoError> read_index_file(const fs::path& path) {
    auto file = ReadOnlyFile::open(path);
    if (!file) return fail(std::move(file).error());
    auto info = file->status();
    if (!info) return fail(std::move(info).error());
    IndexFileBytes result;
    result.size = static_cast<std::uint64_t>(info->st_size);
    // The size is checked before anything is read, which keeps a huge file out of memory. A file
    // of exactly 268435456 bytes is still read whole; one byte more sets the flag.
    result.too_large = result.size > kMaxIdxFileSize;
    auto bytes = file->read_up_to(result.too_large ? kHeaderDumpBytes : result.size);
    if (!bytes) return fail(std::move(bytes).error());
    result.bytes = std::move(bytes).value();
    return result;
}

// Reports an oversized file as a parse error, so the loader handles it just like bad content. The
// check must come first, because bytes then holds only the header and parsing it would give a
// misleading error.
Result<IdxFile, IdxError> parse_index_file(const IndexFileBytes& file) {
    if (file.too_large) {
        return fail(IdxError{IdxError::ParseError{"file of " + std::to_string(file.size) +
                                                  " bytes is larger than an index file may be (" +
                                                  std::to_string(kMaxIdxFileSize) + " bytes)"}});
    }
    return parse_idx(file.bytes);
}

// The first 16 bytes as lower-case hex pairs separated by single spaces.
std::string header_dump(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // A file shorter than 16 bytes gives fewer pairs and an empty one gives an empty string. The
    // bytes 0x49 and 0x0a become "49 0a".
    const std::size_t count = std::min(bytes.size(), kHeaderDumpBytes);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        out += fmt::format("{:02x}", bytes[i]);
    }
    return out;
}

// --- Warnings ---------------------------------------------------------------------------------

struct IdxFailure {
    std::string name;
    IdxError error;
};

// The volume files in the package folder, sorted: valid UTF-8 names ending in ".pkg".
std::vector<std::string> package_names(const fs::path& pkgs_dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // A listing error ends the loop and the names gathered so far are returned, as the result only
    // fills out a warning.
    for (auto it = fs::directory_iterator(pkgs_dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (is_valid_utf8(name) && name.ends_with(".pkg")) names.push_back(std::move(name));
    }
    // Directory order is unspecified, so sorting keeps the warning text the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the volumes named by the indexes against the package files found on disk, to show whether
// missing packages explain the empty file system. A volume "exists" when its name matches an entry
// of that list exactly, including case.
void warn_empty_file_system(std::ostream& out, std::uint32_t build, const fs::path& pkgs_dir,
                            const std::vector<IdxFile>& parsed) {
    out << "WARN: VFS is empty despite " << parsed.size()
        << " idx files parsing successfully for build " << build << '\n';
    const auto packages = package_names(pkgs_dir);
    out << "  pkg files on disk (" << packages.size() << "):\n";
    for (const auto& name : packages)
        out << "    " << name << '\n';
    // The number i is the position in parsed, which follows the directory listing and leaves out
    // files that failed, so it does not identify a file by name.
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        const IdxFile& idx = parsed[i];
        out << "  idx[" << i << "]: " << idx.resources.size() << " resources, "
            << idx.file_infos.size() << " file_infos, " << idx.volumes.size() << " volumes\n";
        for (const auto& volume : idx.volumes) {
            const bool exists =
                std::find(packages.begin(), packages.end(), volume.name) != packages.end();
            out << "    volume " << volume.volume_id << ": " << volume.name
                << " (exists: " << (exists ? "true" : "false") << ")\n";
        }
    }
}

void warn_failed_indexes(std::ostream& out, std::uint32_t build, std::size_t parsed,
                         const std::vector<IdxFailure>& failures) {
    // The second number is the total tried: with 5 parsed and 3 failed the line reads "3/8".
    out << "WARN: " << failures.size() << "/" << parsed + failures.size()
        << " idx files failed to parse for build " << build << ":\n";
    for (const auto& failure : failures)
        out << "  " << failure.name << ": " << display(failure.error) << '\n';
}

}  // namespace

// --- Finding builds ---------------------------------------------------------------------------

Result<std::vector<std::uint32_t>, GameDataError> find_builds(const fs::path& game_dir) {
    std::vector<std::uint32_t> builds;
    std::error_code ec;
    // If "bin" cannot be opened, ec is set and the loop body never runs, so the single check after
    // the loop covers opening, stepping and reading entry types.
    auto it = fs::directory_iterator(game_dir / "bin", ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const bool directory = is_listed_directory(*it, ec);
        // Leaves before the loop can call increment, which would clear ec on success and lose this
        // error.
        if (ec) break;
        if (!directory) continue;
        const std::string name = it->path().filename().string();
        if (!is_valid_utf8(name)) continue;
        // A folder with any other kind of name is passed over and does not fail the search.
        if (auto number = parse_build_number(name)) builds.push_back(*number);
    }
    if (ec) return fail(GameDataError{GameDataError::Io{io_error_from(ec)}});
    // The order is numeric, so 9 comes before 10, and open_game_dir relies on the last element
    // being the highest build.
    std::sort(builds.begin(), builds.end());
    return builds;
}

Result<GameVfs, Report> open_game_dir(const fs::path& game_dir, const GameLoadOptions& options) {
    auto builds = find_builds(game_dir);
    if (!builds) {
        Report report(std::move(builds).error());
        // The error code carries no path, so the folder is attached here.
        report.attach("game_dir: " + game_dir.string());
        return fail(std::move(report));
    }
    // This must precede back(), which is undefined on an empty vector.
    if (builds->empty()) return fail(Report("No builds found in " + game_dir.string() + "/bin"));
    return load_game_data(game_dir, builds->back(), options);
}

fs::path translations_path(const fs::path& game_dir, std::uint32_t build) {
    return game_dir / "bin" / std::to_string(build) / "res/texts/en/LC_MESSAGES/global.mo";
}

// --- Loading a build --------------------------------------------------------------------------

Result<GameVfs, Report> load_game_data(const fs::path& game_dir, std::uint32_t build,
                                       const GameLoadOptions& options) {
    // A null stream pointer in the options falls back to std::cerr; it does not silence the
    // warnings.
    std::ostream& warnings = options.warnings != nullptr ? *options.warnings : std::cerr;
    const fs::path idx_dir = game_dir / "bin" / std::to_string(build) / "idx";
    std::error_code ec;
    if (!metadata_readable(idx_dir))
        return fail(Report("idx directory not found: " + idx_dir.string()));

    auto it = fs::directory_iterator(idx_dir, ec);
    if (ec) {
        Report report("Failed to read idx dir: " + idx_dir.string());
        report.set_causes(single_cause_list(Report(io_error_from(ec))));
        return fail(std::move(report));
    }
    std::vector<IdxFile> parsed;
    std::vector<IdxFailure> failures;
    // When increment fails it moves the iterator to the end, so the loop stops with ec set and the
    // check below it reports the error.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto type = it->symlink_status(ec).type();
        if (ec) break;
        // What remains is read as an index file whatever its name or extension, so a stray file
        // here ends up as a parse warning.
        if (type == fs::file_type::directory || type == fs::file_type::symlink) continue;

        const fs::path& path = it->path();
        auto file = read_index_file(path);
        // A read failure abandons the whole load, whereas a parse failure is recorded and the loop
        // goes on to the next file.
        if (!file) {
            Report report(std::move(file).error());
            report.attach("path: " + path.string());
            return fail(std::move(report));
        }
        auto idx = parse_index_file(*file);
        if (idx) {
            parsed.push_back(std::move(idx).value());
            continue;
        }
        std::string name = utf8_lossy(path.filename().string());
        warnings << "WARN: Failed to parse idx file " << name << ": " << display(idx.error())
                 << " (header: " << header_dump(file->bytes) << ")\n";
        // The moves come last because the warning above still uses both the name and the error.
        failures.push_back({std::move(name), std::move(idx).error()});
    }
    if (ec) return fail(Report(io_error_from(ec)));

    // Fatal only when files were found and none parsed. One good index is enough to continue, and
    // a folder without files is not an error at this point.
    if (parsed.empty() && !failures.empty()) {
        std::string text = "All idx files failed to parse for build " + std::to_string(build) + ":";
        for (const auto& failure : failures)
            text += "\n  " + failure.name + ": " + display(failure.error);
        return fail(Report(std::move(text)));
    }

    const fs::path pkgs_dir = game_dir / "res_packages";
    if (!metadata_readable(pkgs_dir))
        return fail(Report("res_packages not found: " + pkgs_dir.string()));

    auto tree = build_file_tree(parsed);
    if (!tree) return fail(Report(GameDataError{GameDataError::FileTree{std::move(tree).error()}}));
    auto index_layer =
        std::make_shared<const IdxVfs>(pkgs_dir, build_idx_vfs(std::move(tree).value()));
    const GameVfs index_root(index_layer);

    // Listing the root fails when the file system has no entries at all; that case is quiet.
    if (auto root = index_layer->read_dir(""); root && root->empty() && !parsed.empty())
        warn_empty_file_system(warnings, build, pkgs_dir, parsed);
    if (!failures.empty()) warn_failed_indexes(warnings, build, parsed.size(), failures);
    // Cleared only now, since both warnings need the list; the indexes are then gone before the
    // asset database is read.
    parsed.clear();

    // An empty function turns the asset layer off. From here on nothing fails the load: a missing
    // database, one that cannot be opened or a builder error returns the index layer alone,
    // without a warning.
    if (!options.asset_layer) return index_root;
    auto database = index_root.join("content/assets.bin");
    if (!database) return index_root;
    auto stream = database->open_file();
    if (!stream) return index_root;
    auto asset_layer = options.asset_layer(std::move(stream).value().take_bytes());
    if (!asset_layer) return index_root;
    // Order decides precedence: with the asset layer first, its version of a path hides the one in
    // the index layer.
    std::vector<GameVfs> layers{GameVfs(std::move(asset_layer).value()), index_root};
    return GameVfs(std::make_shared<const OverlayFs>(std::move(layers)));
}

}  // namespace hullkit
