// Sections: volume mappings · building the entries · inflating · the layer's operations ·
// diagnostic text forms
#include "data/idx_vfs.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <system_error>

#include "diag/diag_log.hpp"

namespace hullkit {

// --- Volume mappings --------------------------------------------------------------------------

bool is_plain_file_name(std::string_view name) {
    // The set is given with an explicit length of 3 because a plain literal would end at its NUL,
    // and the NUL would then not be searched for. "data.pkg" passes; "a/b", "..\x" and the empty
    // name do not.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Takes the lock even to count, since another thread may be inserting. The count can be out of
// date as soon as it is returned.
std::size_t MmapPkgSource::mapped_volume_count() const {
    std::shared_lock lock(lock_);
    return pkgs_.size();
}

// Checks run from cheapest to dearest: the name, the order of the range, the map of known volumes,
// and only then the file system. The range is compared with the volume's length last, because the
// length is known only once a mapping exists.
Result<MappedRange, FsError> map_volume_range(const MmapPkgSource& source,
                                              const std::string& volume, std::uint64_t start,
                                              std::uint64_t end) {
    // The name comes from an index file: anything but a plain name could reach outside the
    // package folder, so it is treated as a volume that is not there.
    if (!is_plain_file_name(volume)) return fail(fs_not_found());
    // `MappedRange::bytes` computes `end - start` unsigned, so a reversed range must not get that
    // far. An empty range, with start equal to end, is allowed.
    if (start > end) {
        return fail(fs_io_error({IoErrorKind::InvalidInput,
                                 "range " + std::to_string(start) + ".." + std::to_string(end) +
                                     " ends before it starts in volume '" + volume + "'"}));
    }

    // Holds its own share of the mapping, so it stays valid after the lock is released, even if
    // another thread replaces the map's element.
    std::shared_ptr<const MappedFile> mapping;
    {
        // The inner scope ends this shared lock before any file work starts and before the
        // exclusive lock below is taken. A thread that asked for the exclusive lock while still
        // holding the shared one would wait for itself.
        std::shared_lock lock(source.lock_);
        if (auto found = source.pkgs_.find(volume); found != source.pkgs_.end())
            mapping = found->second;
    }
    if (!mapping) {
        const auto path = source.pkgs_dir_ / volume;
        std::error_code ec;
        // The overload with an error code does not throw for file system errors. A failed query
        // counts as not found, while a file that exists but cannot be mapped is reported as an I/O
        // error.
        const auto status = std::filesystem::status(path, ec);
        if (ec || status.type() == std::filesystem::file_type::not_found)
            return fail(fs_not_found());
        auto mapped = MappedFile::map(path);
        if (!mapped) return fail(fs_io_error(std::move(mapped).error()));
        mapping = std::move(mapped).value();
        std::unique_lock lock(source.lock_);
        // If another thread mapped the same volume meanwhile, its mapping is replaced here. Ranges
        // already handed out keep the older one alive until they are dropped.
        source.pkgs_.insert_or_assign(volume, mapping);
    }

    // `end` is exclusive, so it may equal the length: in a volume of 100 bytes, 90..100 is
    // accepted and 90..101 is not. The new mapping is already stored by now and stays so when this
    // check fails.
    if (end > mapping->size()) {
        return fail(fs_io_error({IoErrorKind::UnexpectedEof,
                                 "range " + std::to_string(start) + ".." + std::to_string(end) +
                                     " out of bounds for volume '" + volume + "' of length " +
                                     std::to_string(mapping->size()) + " (truncated package?)"}));
    }
    return MappedRange{std::move(mapping), start, end};
}

// --- Building the entries ---------------------------------------------------------------------

std::vector<std::string> VfsDirectory::children() const {
    std::vector<std::string> list;
    list.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        list.emplace_back(name(i));
    return list;
}

// Works in three passes: turn each key into an entry, pair each key with its parent directory,
// then pack the names of each directory. Names can be packed only after all pairs are known,
// because the tree gives its keys in no particular order.
IdxVfsEntries build_idx_vfs(FileTree tree) {
    IdxVfsEntries entries;
    entries.reserve(tree.size());
    std::vector<const std::string*> keys;
    keys.reserve(tree.size());
    // One copy of each volume name, shared by all files of the volume.
    std::unordered_map<std::string, std::shared_ptr<const std::string>> volume_names;
    // Each key moves out of the tree into its entry.
    while (!tree.empty()) {
        // Extracting the node gives access to a key that can be modified, so its text can be moved
        // instead of copied. It also shrinks the tree by one element, which is what ends the loop.
        auto node = tree.extract(tree.begin());
        // Starts as an empty directory, which is what a key without a packed file remains.
        IdxVfsEntry entry = VfsDirectory{};
        if (const auto& packed = node.mapped()) {
            // The first file of a volume finds a null pointer here and creates the string; later
            // files of that volume only share it.
            auto& name = volume_names[packed->volume.name];
            if (!name) name = std::make_shared<const std::string>(packed->volume.name);
            const IdxFileInfo& info = packed->file_info;
            // The values are positional and must follow the field order of `VfsFileEntry`.
            entry = VfsFileEntry{
                name,      info.offset, info.size, info.unpacked_size, info.compression_info,
                info.crc32};
        }
        keys.push_back(&entries.try_emplace(std::move(node.key()), std::move(entry)).first->first);
    }

    // Hang every key under its parent. Elements keep their place while the map grows, so the
    // collected keys, the directories and the names viewed in the keys stay valid.
    std::vector<std::pair<VfsDirectory*, std::string_view>> links;
    links.reserve(keys.size());
    for (const std::string* key : keys) {
        const std::string_view path = *key;
        const auto slash = path.rfind('/');
        // "/content/gui/x.dds" gives the parent "/content/gui". "/content", whose only slash is
        // the first character, and "content", which has none, both give "/".
        const std::string_view parent =
            slash == std::string_view::npos || slash == 0 ? "/" : path.substr(0, slash);
        auto found = entries.find(parent);
        if (found == entries.end())
            found = entries.try_emplace(std::string(parent), VfsDirectory{}).first;
        // Null when the parent is a file. The child is then listed in no directory, though its own
        // entry can still be found by its full path.
        auto* directory = std::get_if<VfsDirectory>(&found->second);
        const std::string_view child =
            slash == std::string_view::npos ? path : path.substr(slash + 1);
        // The key "/" has an empty last component, so this test keeps the root from becoming its
        // own child.
        if (directory != nullptr && !child.empty()) links.emplace_back(directory, child);
    }

    // Then pack each directory's names, sorted and each once.
    std::stable_sort(links.begin(), links.end(), [](const auto& a, const auto& b) {
        // `std::less` gives a total order over pointers to unrelated objects, which plain `<` does
        // not promise. The order itself does not matter; it only brings the links of one directory
        // together.
        return std::less<VfsDirectory*>()(a.first, b.first);
    });
    for (auto group = links.begin(); group != links.end();) {
        const auto group_end = std::find_if(
            group, links.end(), [&](const auto& link) { return link.first != group->first; });
        std::vector<std::string_view> names;
        names.reserve(static_cast<std::size_t>(group_end - group));
        std::size_t length = 0;
        for (auto link = group; link != group_end; ++link) {
            names.push_back(link->second);
            // Summed before duplicates are removed, so it is an upper bound on the text needed and
            // appending below does not reallocate.
            length += link->second.size();
        }
        std::sort(names.begin(), names.end());
        // `unique` removes only neighbours that are equal, so the sort must come first. Duplicates
        // are possible: the keys "x" and "/x" both give the child "x" of "/".
        names.erase(std::unique(names.begin(), names.end()), names.end());
        VfsDirectory& directory = *group->first;
        directory.names.reserve(length);
        directory.ends.reserve(names.size());
        for (const auto name : names) {
            directory.names += name;
            // Records the end after appending. For "a" and "bcd" the text is "abcd" and the ends
            // are 1 and 4, so name 1 begins at 1 and is 3 bytes long.
            directory.ends.push_back(directory.names.size());
        }
        directory.names.shrink_to_fit();
        group = group_end;
    }
    return entries;
}

// --- Inflating --------------------------------------------------------------------------------

namespace {

// Compressed input is handed to the inflater in pieces of this size.
constexpr std::size_t kInflateChunk = 32 * 1024;
// Deflate cannot expand its input by much more than this factor, so a larger unpacked size
// read from an index file is never reserved up front.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

FsError corrupt_deflate() {
    return fs_io_error({IoErrorKind::InvalidInput, "corrupt deflate stream"});
}

FsError truncated_deflate() {
    return fs_io_error({IoErrorKind::UnexpectedEof, "truncated deflate stream"});
}

// Releases zlib's state on every way out of `inflate_raw`, including the early error returns.
// `started` is set only after initialisation succeeds, so a stream that was never set up is not
// ended.
struct RawInflateStream {
    z_stream stream{};
    bool started = false;
    ~RawInflateStream() {
        if (started) inflateEnd(&stream);
    }
};

// Raw deflate (15-bit window, no header) into exactly `unpacked_size` bytes. A stream that
// would produce more is corrupt; one that ends early, or stops before its end marker, is
// truncated: a damaged package never passes for a whole file.
Result<std::vector<std::uint8_t>, FsError> inflate_raw(std::span<const std::uint8_t> packed,
                                                       std::uint32_t unpacked_size) {
    RawInflateStream inflater;
    z_stream& z = inflater.stream;
    if (inflateInit2(&z, -15) != Z_OK) return fail(corrupt_deflate());
    inflater.started = true;

    // Capping the packed size keeps the product well inside 64 bits. For 100 packed bytes the
    // bound is 103264, so a record that claims 4000000000 unpacked bytes begins with a buffer of
    // only that size.
    const std::uint64_t bound =
        std::min<std::uint64_t>(packed.size(), UINT32_MAX) * kMaxDeflateRatio + 64;
    std::vector<std::uint8_t> out(std::min<std::uint64_t>(unpacked_size, bound));
    std::size_t produced = 0;
    std::size_t fed = 0;
    std::uint8_t probe = 0;  // takes output once `unpacked_size` bytes are there
    for (;;) {
        if (z.avail_in == 0 && fed < packed.size()) {
            const std::size_t piece = std::min(kInflateChunk, packed.size() - fed);
            // zlib may declare its input pointer as non-const, but inflating does not write to the
            // input, so casting away const on the mapped bytes is harmless.
            z.next_in = const_cast<Bytef*>(packed.data() + fed);
            z.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        // Grows only when the buffer is full but still short of the declared size, and never
        // beyond that size. A buffer of 64 bytes would grow to 64 * 2 + 32768 = 32896.
        if (produced == out.size() && out.size() < unpacked_size) {
            out.resize(std::min<std::uint64_t>(unpacked_size, out.size() * 2 + kInflateChunk));
        }
        // After the growth step, a full buffer means that all `unpacked_size` bytes are there.
        // inflate must still run to reach the end marker, so it gets the one-byte probe as output;
        // a byte landing there proves that the stream is too long. With an unpacked size of 0 this
        // holds from the first round.
        const bool full = produced == out.size();
        const std::size_t room = full ? 1 : std::min<std::size_t>(out.size() - produced, UINT_MAX);
        z.next_out = full ? &probe : out.data() + produced;
        z.avail_out = static_cast<uInt>(room);

        const int status = inflate(&z, Z_NO_FLUSH);
        const std::size_t made = room - z.avail_out;
        if (full && made > 0) return fail(corrupt_deflate());
        produced += made;
        if (status == Z_STREAM_END) break;
        // `Z_BUF_ERROR` means only that no progress was possible with the present buffers, and the
        // next round may supply input or room. Any other status here is final.
        if (status != Z_OK && status != Z_BUF_ERROR) return fail(corrupt_deflate());
        // Room to write and nothing left to read: the stream stopped before its end marker.
        if (z.avail_out > 0 && z.avail_in == 0 && fed == packed.size())
            return fail(truncated_deflate());
    }
    // The end marker was reached, but with fewer bytes than the index declares. Past this check
    // `produced`, `out.size()` and `unpacked_size` are equal, so the vector needs no trimming.
    if (produced < unpacked_size) return fail(truncated_deflate());
    return out;
}

}  // namespace

// --- The layer's operations -------------------------------------------------------------------

Result<const IdxVfsEntry*, FsError> find_vfs_entry(const IdxVfs& vfs, std::string_view path) {
    const auto& entries = vfs.entries();
    // Paths are matched exactly as stored, with no normalising: "content" does not find
    // "/content", nor does "/content/". The returned pointer refers into the layer's own map and
    // is valid as long as the layer lives.
    const auto found = entries.find(path.empty() ? std::string_view("/") : path);
    if (found == entries.end()) return fail(fs_not_found());
    return &found->second;
}

Result<std::vector<std::string>, FsError> IdxVfs::read_dir(const std::string& path) const {
    auto entry = find_vfs_entry(*this, path);
    if (!entry) return fail(std::move(entry).error());
    const auto* directory = std::get_if<VfsDirectory>(*entry);
    if (directory == nullptr) return fail(fs_other("not a directory"));
    return directory->children();
}

// Reads the whole file into memory: find the entry, map its range of the volume, then copy or
// inflate it. The stream owns its bytes, so it does not depend on the mapping afterwards.
Result<MemoryStream, FsError> IdxVfs::open_file(const std::string& path) const {
    if (diag_enabled()) diag(DiagLevel::Debug, "data::idx_vfs", "requesting file: " + path);
    auto entry = find_vfs_entry(*this, path);
    if (!entry) return fail(std::move(entry).error());
    const auto* file = std::get_if<VfsFileEntry>(*entry);
    if (file == nullptr) return fail(fs_other("not a file"));

    // Offset and size come from the index unchecked. A wrapped sum could yield a small `end` that
    // no longer describes the record, so overflow is reported before the volume is touched.
    const auto end = checked_add(file->offset, file->size);
    if (!end) {
        return fail(fs_io_error({IoErrorKind::InvalidData, "range " + std::to_string(file->offset) +
                                                               "+" + std::to_string(file->size) +
                                                               " overflows in volume '" +
                                                               *file->volume_filename + "'"}));
    }
    auto range = map_volume_range(source_, *file->volume_filename, file->offset, *end);
    if (!range) return fail(std::move(range).error());
    const auto packed = range->bytes();

    if (file->compression_info == 0)
        return MemoryStream(std::vector<std::uint8_t>(packed.begin(), packed.end()));
    auto unpacked = inflate_raw(packed, file->unpacked_size);
    if (!unpacked) return fail(std::move(unpacked).error());
    return MemoryStream(std::move(unpacked).value());
}

// Answers from the entry alone, without opening the volume, so it can succeed for a file whose
// package is absent.
Result<VfsMetadata, FsError> IdxVfs::metadata(const std::string& path) const {
    auto entry = find_vfs_entry(*this, path);
    if (!entry) return fail(std::move(entry).error());
    if (const auto* file = std::get_if<VfsFileEntry>(*entry))
        return VfsMetadata{VfsFileType::File, file->unpacked_size};
    return VfsMetadata{VfsFileType::Directory, 0};
}

// A path that is not found is the value false here, not an error. Only the entry is looked up; the
// volume file is not.
Result<bool, FsError> IdxVfs::exists(const std::string& path) const {
    return find_vfs_entry(*this, path).ok();
}

// --- Diagnostic text forms --------------------------------------------------------------------

std::string debug(const VfsFileEntry& entry, DebugForm form) {
    return debug_fields(
        "VfsFileEntry",
        {{"volume_filename", debug_quote(entry.volume_filename ? *entry.volume_filename : "")},
         {"offset", std::to_string(entry.offset)},
         {"size", std::to_string(entry.size)},
         {"unpacked_size", std::to_string(entry.unpacked_size)},
         {"compression_info", std::to_string(entry.compression_info)},
         {"crc32", std::to_string(entry.crc32)}},
        form);
}

std::string debug(const IdxVfsEntry& entry, DebugForm form) {
    if (const auto* file = std::get_if<VfsFileEntry>(&entry))
        return debug_tuple("File", debug(*file, form), form);
    const auto& directory = std::get<VfsDirectory>(entry);
    std::vector<std::string> children;
    // The names are already sorted, so equal directories print the same text.
    for (std::size_t i = 0; i < directory.size(); ++i)
        children.push_back(debug_quote(directory.name(i)));
    return debug_fields("Directory", {{"children", debug_list(children, form)}}, form);
}

std::string MmapPkgSource::debug_text() const {
    std::vector<std::string> names;
    {
        // The names are copied under the lock and formatted after it is released, which keeps the
        // locked stretch short. They are then sorted because the map's order is unspecified.
        std::shared_lock lock(lock_);
        for (const auto& pkg : pkgs_)
            names.push_back(pkg.first);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> mapped;
    for (const auto& name : names)
        mapped.push_back(debug_quote(name));
    return debug_fields("MmapPkgSource",
                        {{"pkgs_dir", debug_quote(pkgs_dir_.string())},
                         {"pkgs", debug_list(mapped, DebugForm::OneLine)}},
                        DebugForm::OneLine);
}

std::string IdxVfs::debug_text() const {
    // Sorted by path, so that two forms of one file system compare equal.
    std::vector<const IdxVfsEntries::value_type*> sorted;
    sorted.reserve(entries_.size());
    for (const auto& entry : entries_)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string entries = "{";
    for (const auto* entry : sorted) {
        // The text starts as "{", so a length above 1 means that an entry has been written and a
        // separator is due.
        if (entries.size() > 1) entries += ", ";
        entries += debug_quote(entry->first) + ": " + debug(entry->second);
    }
    entries += '}';
    return debug_fields("IdxVfs", {{"source", source_.debug_text()}, {"entries", entries}},
                        DebugForm::OneLine);
}

}  // namespace hullkit
