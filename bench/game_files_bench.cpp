// Opening a game build: parsing the resource index files of a synthetic build of 150,000 and
// 300,000 resources in 20 files, joining them into the file tree and building the index file
// system's entries (doubling the build must cost at most 2.3 times as much); and opening an
// 8 MiB deflated entry, against a bare raw inflate of the same bytes.
//
// The index files are written here rather than with the test kit's writers: benchmarks link
// the program's libraries only.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/idx.hpp"
#include "data/idx_vfs.hpp"

namespace {

namespace fs = std::filesystem;
using hullkit::IdxFile;

constexpr int kIndexFiles = 20;

// --- A synthetic build ------------------------------------------------------------------------

void append_le(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out += static_cast<char>(value >> (8 * i));
}

// A version 2 index file: header, the three tables, then the names they point at.
std::string encode_v2(const IdxFile& idx) {
    const std::uint64_t resources = 56;
    const std::uint64_t files = resources + 32 * idx.resources.size();
    const std::uint64_t volumes = files + 48 * idx.file_infos.size();
    std::uint64_t names = volumes + 24 * idx.volumes.size();
    std::string out = "ISFP";
    append_le(out, hullkit::kIdxVersion2, 4);
    append_le(out, 0, 8);
    for (auto count : {idx.resources.size(), idx.file_infos.size(), idx.volumes.size()})
        append_le(out, count, 4);
    append_le(out, 0, 4);
    for (auto table : {resources, files, volumes})
        append_le(out, table - 16, 8);
    std::string pool;
    for (const auto& r : idx.resources) {
        const std::uint64_t at = out.size();
        for (auto field : {r.resource_ptr, names + pool.size() - at, r.id, r.parent_id})
            append_le(out, field, 8);
        pool += r.name + '\0';
    }
    for (const auto& f : idx.file_infos) {
        for (auto field : {f.resource_id, f.volume_id, f.offset, f.compression_info})
            append_le(out, field, 8);
        for (auto field : {f.size, f.crc32, f.unpacked_size, f.reserved})
            append_le(out, field, 4);
    }
    for (const auto& v : idx.volumes) {
        const std::uint64_t at = out.size();
        for (auto field : {std::uint64_t{0}, names + pool.size() - at, v.volume_id})
            append_le(out, field, 8);
        pool += v.name + '\0';
    }
    return out + pool;
}

// `count` resources: one in sixteen a folder (eight at the top, the rest eight to a parent),
// the others files spread over the folders, with names as long as the game's (too long to be
// kept inside a string object). Resource i goes to index file i % 20, so parents
// and children often lie in different files; each file describes its own volume.
std::vector<std::string> synthetic_build(std::uint64_t count) {
    std::vector<IdxFile> files(kIndexFiles);
    const std::uint64_t folders = count / 16;
    for (std::uint64_t id = 1; id <= count; ++id) {
        IdxFile& idx = files[id % kIndexFiles];
        if (id <= folders) {
            const std::uint64_t parent = id <= 8 ? hullkit::kRootParentId : id / 8;
            idx.resources.push_back({"folder_" + std::to_string(id), 0, id, parent});
            continue;
        }
        idx.resources.push_back(
            {"texture_" + std::to_string(10'000'000 + id) + "_n.dds", 0, id, id % folders + 1});
        idx.file_infos.push_back({id, id % kIndexFiles, id * 64, id % 3, 64, 0, 128, 0});
    }
    std::vector<std::string> encoded;
    for (int i = 0; i < kIndexFiles; ++i) {
        files[i].volumes.push_back(
            {"basecontent_" + std::to_string(1000 + i) + ".pkg", std::uint64_t(i)});
        encoded.push_back(encode_v2(files[i]));
    }
    return encoded;
}

const std::vector<std::string>& build_of(std::uint64_t count) {
    static std::map<std::uint64_t, std::vector<std::string>> builds;
    auto& build = builds[count];
    if (build.empty()) build = synthetic_build(count);
    return build;
}

// Parse every index file, join them into the tree, build the entries. The parsed files and
// the tree are dropped inside the measurement, as loading a build drops them; the entries live
// on in the loaded file system, so dropping them is left out.
void BM_OpenBuildIndex(benchmark::State& state) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    const auto& build = build_of(count);
    for (auto _ : state) {
        hullkit::IdxVfsEntries entries;
        {
            std::vector<IdxFile> parsed;
            for (const auto& file : build) {
                auto idx = hullkit::parse_idx(hullkit::as_bytes(file));
                if (!idx) state.SkipWithError("index file did not parse");
                parsed.push_back(std::move(idx).value());
            }
            auto tree = hullkit::build_file_tree(parsed);
            if (!tree) state.SkipWithError("file tree did not build");
            entries = hullkit::build_idx_vfs(std::move(tree).value());
        }
        benchmark::DoNotOptimize(entries.size());
        state.PauseTiming();
        entries = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_OpenBuildIndex)->Arg(150'000)->Arg(300'000)->Unit(benchmark::kMillisecond);

// What this machine takes for the least a path index must do: a hash map of copies of the same
// full paths (dropped outside the measurement, like the entries above). It puts the absolute
// times above in proportion.
void BM_PathMapBaseline(benchmark::State& state) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    std::vector<IdxFile> parsed;
    for (const auto& file : build_of(count))
        parsed.push_back(std::move(hullkit::parse_idx(hullkit::as_bytes(file))).value());
    const auto tree = hullkit::build_file_tree(parsed);
    std::vector<std::string> paths;
    for (const auto& entry : *tree)
        paths.push_back(entry.first);
    for (auto _ : state) {
        std::unordered_map<std::string, int> map;
        map.reserve(paths.size());
        for (const auto& path : paths)
            map.emplace(path, 0);
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        map = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_PathMapBaseline)->Arg(150'000)->Arg(300'000)->Unit(benchmark::kMillisecond);

// --- An 8 MiB deflated entry ------------------------------------------------------------------

constexpr std::size_t kEntrySize = 8 << 20;

// Text that deflates about as well as game data: words from a small vocabulary.
std::string entry_content() {
    static const char* words[] = {"ship", "armor", "plate", "hull",   "turret",  "0.25",
                                  "12.5", "true",  "false", "<node>", "</node>", "speed"};
    std::string text;
    text.reserve(kEntrySize + 16);
    std::uint32_t seed = 12345;
    while (text.size() < kEntrySize) {
        seed = seed * 1103515245 + 12345;
        text += words[(seed >> 16) % 12];
        text += (seed & 0x100) != 0 ? '\n' : ' ';
    }
    text.resize(kEntrySize);
    return text;
}

std::string raw_deflate(const std::string& content) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, content.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A package folder in a temporary directory holding one volume with the deflated entry, and
// the index file system over it; removed when the benchmark ends.
class DeflatedEntry {
  public:
    DeflatedEntry() : content_(entry_content()), packed_(raw_deflate(content_)) {
        std::string pattern = (fs::temp_directory_path() / "tidebell-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        root_ = pattern;
        std::ofstream(root_ / "vol.pkg", std::ios::binary) << packed_;
        hullkit::FileTree tree;
        tree.emplace("/", std::nullopt);
        tree.emplace("/entry.bin",
                     hullkit::PackedFile{{"vol.pkg", 1},
                                         {1, 1, 0, 1, static_cast<std::uint32_t>(packed_.size()), 0,
                                          static_cast<std::uint32_t>(content_.size()), 0}});
        vfs_ = std::make_unique<hullkit::IdxVfs>(root_, hullkit::build_idx_vfs(tree));
    }
    ~DeflatedEntry() {
        vfs_.reset();
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    bool ready() const { return vfs_ != nullptr; }
    const hullkit::IdxVfs& vfs() const { return *vfs_; }
    const std::string& packed() const { return packed_; }
    std::size_t size() const { return content_.size(); }

  private:
    std::string content_;
    std::string packed_;
    fs::path root_;
    std::unique_ptr<hullkit::IdxVfs> vfs_;
};

const DeflatedEntry& deflated_entry() {
    static DeflatedEntry entry;
    return entry;
}

void BM_OpenDeflatedEntry(benchmark::State& state) {
    const auto& entry = deflated_entry();
    if (!entry.ready()) state.SkipWithError("no temporary folder");
    for (auto _ : state) {
        auto stream = entry.vfs().open_file("/entry.bin");
        if (!stream || stream->size() != entry.size()) state.SkipWithError("entry did not open");
        benchmark::DoNotOptimize(stream->bytes().data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(entry.size()));
}
BENCHMARK(BM_OpenDeflatedEntry)->Unit(benchmark::kMillisecond);

// The baseline: one inflate call over the same bytes in memory into a buffer of the right size.
void BM_BareRawInflate(benchmark::State& state) {
    const auto& entry = deflated_entry();
    for (auto _ : state) {
        std::vector<std::uint8_t> out(entry.size());
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.packed().data()));
        z.avail_in = static_cast<uInt>(entry.packed().size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(entry.size()));
}
BENCHMARK(BM_BareRawInflate)->Unit(benchmark::kMillisecond);

}  // namespace
