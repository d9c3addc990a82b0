// Loading the parameter database: `decode_game_params` (reverse, inflate, unpickle, free the
// tree) and `parse_game_params` (the same and every record) on a synthetic GameParams.data
// written with the test kit's pickle writer in the form a Python 2 program writes: protocol 2,
// byte strings, every text and container memoized and repeated texts fetched from the memo.
// About 1,000 ships of a dozen sub-records each (hulls, guns with armour, engines, upgrades,
// abilities) and 30,000 small parameters (shells, exteriors, modernizations): 29 MB of pickle,
// 11 MB compressed, about 2 million dict entries. Parameters are plain dicts, not class instances:
// the test writer spells out the class of every instance afresh, which Python's own pickler fetches
// from the memo, and Python pays microseconds per class look-up; instances would make the reference
// look slower than it is.
//
// Python's `pickle.loads(zlib.decompress(…))` is the reference, measured on the same file in the
// same run under two conditions, each side under the same one:
//
// - Fresh process. The bench starts this executable again with `--decode-once <file>`, which
//   reads the reversed file and runs `decode_game_params` once (the tree freed at the end), and
//   `python3 -c "import pickle,zlib; pickle.loads(zlib.decompress(open(f,'rb').read()))"` on the
//   forward zlib stream (Python is spared the reversal). Each is timed whole, from spawning to
//   reaping, with the child's CPU time and page faults from wait4. Start-up is measured the same
//   way with processes that do everything but the work (`--start-only`; `python3 -c "import
//   pickle,zlib"`) and subtracted: "net" is whole minus start-up, medians of both. Both children
//   also time themselves from just before reading the file to the decoded value ("in-process").
//   Python is started as the interpreter itself, not through a launcher script.
// - Warm, in one process. This process decodes N times after one untimed decode (each decode
//   gets its copy of the file untimed, since it reverses it in place); python3 runs N loads in
//   one process after one untimed load, once with its garbage collector on and once with it off.
//   Medians per iteration of wall time and of the process's CPU time.
//
// The goal is a third of Python's time or less under both conditions. Run it pinned to two cores
// (`taskset -c N,M`), so the inflate beside the reader has one of its own; the children inherit
// the pinning. CPU times are the whole process's, both threads of a decode counted. On a shared
// machine the CPU times are the steadier figures: wall time counts whatever else ran on the core
// meanwhile.
#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game_params/pickle_reader.hpp"
#include "game_params/provider.hpp"
#include "support/game_params.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using hullkit::testing::dict;
using hullkit::testing::list;
using hullkit::testing::Pv;
using hullkit::testing::tuple;
using Entries = std::vector<std::pair<Pv, Pv>>;

constexpr int kShips = 1000;
constexpr int kSmallParams = 30000;
constexpr int kFreshRuns = 7;  // processes of each kind
constexpr int kWarmRuns = 9;   // timed decodes in one process

// --- The synthetic database -------------------------------------------------------------------

class Generator {
  public:
    Pv database() {
        Entries entries;
        for (int i = 0; i < kShips; ++i) {
            const std::string index = "PXSB" + std::to_string(1000 + i);
            entries.emplace_back(index + "_Ship", ship(i, index));
        }
        for (int i = 0; i < kSmallParams; ++i) {
            const std::string index = "PXPA" + std::to_string(10000 + i);
            switch (i % 3) {
                case 0:
                    entries.emplace_back(index + "_Shell", projectile(i, index));
                    break;
                case 1:
                    entries.emplace_back(index + "_Exterior", exterior(i, index));
                    break;
                default:
                    entries.emplace_back(index + "_Modernization", modernization(i, index));
            }
        }
        return dict(std::move(entries));
    }

  private:
    // Game figures mostly carry a few decimals.
    double number(double low, double high) {
        return std::round(std::uniform_real_distribution<double>(low, high)(random_) * 100) / 100;
    }
    std::int64_t integer(std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
    }
    const char* nation() { return nations_[integer(0, 5)]; }

    Pv typeinfo(const char* type, const char* species) {
        return dict({{"nation", nation()}, {"species", species}, {"type", type}});
    }

    Pv armor(int plates) {
        Entries entries;
        for (int p = 0; p < plates; ++p) {
            const std::int64_t key = integer(1, 300) | (integer(0, 3) << 16);
            if (p % 3 == 0) {
                entries.emplace_back(std::to_string(key), number(6, 400));
            } else {
                entries.emplace_back(key, static_cast<std::int64_t>(number(6, 400)));
            }
        }
        return dict(std::move(entries));
    }

    Pv mount(const std::string& model, const char* species, int plates) {
        return dict(
            {{"model", model},
             {"armor", armor(plates)},
             {"typeinfo", dict({{"species", species}, {"type", "Gun"}})},
             {"ammoList", list({"PXPA" + std::to_string(integer(10000, 39999)) + "_Shell",
                                "PXPA" + std::to_string(integer(10000, 39999)) + "_Shell"})},
             {"position", tuple({number(-100, 100), number(0, 20), number(-10, 10)})},
             {"rotationSpeed", list({number(1, 30), number(1, 30)})},
             {"horizSector", list({number(-180, 0), number(0, 180)})},
             {"vertSector", list({number(-10, 0), number(0, 45)})},
             {"pitchDeadZones", list({list({number(-180, 180), number(-180, 180), number(-10, 10),
                                            number(-10, 10)})})},
             {"deadZone", list({list({number(-180, 180), number(-180, 180)}),
                                list({number(-180, 180), number(-180, 180)})})},
             {"numBarrels", integer(1, 4)},
             {"barrelDiameter", number(0.02, 0.46)},
             {"shotDelay", number(1, 40)},
             {"smokePenalty", number(0, 1)},
             {"isAA", integer(0, 1) == 1},
             {"salvoParams", dict({{"delay", number(0, 1)}, {"count", integer(1, 4)}})},
             {"name", "HP_" + std::to_string(integer(0, 99))},
             {"id", integer(3000000000, 4000000000)}});
    }

    Pv component(const std::string& prefix, int mounts, const char* species, int plates) {
        Entries entries{{"maxDist", number(5000, 25000)},
                        {"sigmaCount", number(1, 3)},
                        {"taperDist", number(1000, 6000)},
                        {"normalDistribution", integer(0, 1) == 1}};
        for (int m = 0; m < mounts; ++m) {
            entries.emplace_back("HP_" + prefix + "_" + std::to_string(m + 1),
                                 mount("content/gameplay/guns/" + prefix +
                                           std::to_string(integer(1, 400)) + ".model",
                                       species, plates));
        }
        return dict(std::move(entries));
    }

    Pv hull() {
        Entries entries{
            {"model",
             "content/gameplay/ships/hull_" + std::to_string(integer(0, 99999)) + ".model"},
            {"armor", armor(200)},
            {"draft", number(3, 12)},
            {"visibilityFactor", number(5, 20)},
            {"visibilityFactorByPlane", number(3, 15)},
            {"health", integer(10000, 90000)},
            {"maxSpeed", number(25, 45)},
            {"rudderTime", number(5, 20)},
            {"turningRadius", number(300, 1000)},
            {"size", tuple({number(10, 40), number(10, 30), number(100, 300)})},
            {"burnNodes", list({list({number(0, 1), number(0, 1), number(0, 60), 0}),
                                list({number(0, 1), number(0, 1), number(0, 60), 1}),
                                list({number(0, 1), number(0, 1), number(0, 60), 2})})},
        };
        for (const char* part : {"Bow", "Stern", "Citadel", "Casemate", "SteeringGear", "Cas", "SS",
                                 "SSC", "Hull", "Superstructure"}) {
            entries.emplace_back(part, dict({{"hlType", part},
                                             {"maxHP", integer(1000, 20000)},
                                             {"regeneratedHPPart", number(0, 1)},
                                             {"thickness", number(10, 50)},
                                             {"floodNodes", list({number(0, 1), number(0, 1)})},
                                             {"splashBoxes", list({std::string("SB_") + part})}}));
        }
        return dict(std::move(entries));
    }

    Pv engine() {
        return dict({{"forwardEngineUpTime", number(5, 30)},
                     {"backwardEngineUpTime", number(5, 30)},
                     {"speedCoef", number(0, 0.2)},
                     {"histEnginePower", integer(10000, 200000)},
                     {"SteeringGear", dict({{"maxHP", integer(100, 5000)}, {"armor", armor(4)}})}});
    }

    Pv upgrade(const std::string& index, const char* uc_type, const std::string& slot) {
        return dict(
            {{"ucType", uc_type},
             {"components", dict({{"hull", list({slot + "_Hull"})},
                                  {"artillery", list({slot + "_Artillery"})},
                                  {"atba", list({slot + "_ATBA"})},
                                  {"engine", list({slot + "_Engine"})},
                                  {"airDefense", list({slot + "_AirDefense", "B_AirDefense"})}})},
             {"prev", index + "_A_Hull"},
             {"nextShips", list({})},
             {"costCR", integer(0, 5000000)},
             {"costXP", integer(0, 200000)}});
    }

    Pv ship(int i, const std::string& index) {
        Entries upgrades;
        for (const char* slot : {"A", "B"}) {
            upgrades.emplace_back(index + "_" + slot + "_Hull", upgrade(index, "_Hull", slot));
            upgrades.emplace_back(index + "_" + slot + "_Artillery",
                                  upgrade(index, "_Artillery", slot));
            upgrades.emplace_back(index + "_" + slot + "_Engine", upgrade(index, "_Engine", slot));
        }
        Entries abilities;
        for (int s = 0; s < 4; ++s) {
            abilities.emplace_back(
                "AbilitySlot" + std::to_string(s),
                dict({{"slot", s},
                      {"abils", list({list({"PXCA00" + std::to_string(s) + "_Consumable",
                                            "Type" + std::to_string(integer(1, 9))})})}}));
        }
        return dict({
            {"typeinfo", typeinfo("Ship", species_[i % 5])},
            {"id", std::int64_t{4000000000} + i},
            {"index", index},
            {"name", index + "_Ship"},
            {"level", integer(1, 11)},
            {"group", groups_[integer(0, 3)]},
            {"isPaperShip", false},
            {"ShipUpgradeInfo", dict(std::move(upgrades))},
            {"A_Hull", hull()},
            {"B_Hull", hull()},
            {"A_Artillery", component("GM", 4, "Main", 20)},
            {"B_Artillery", component("GM", 4, "Main", 20)},
            {"A_ATBA", component("GS", 8, "Secondary", 6)},
            {"A_AirDefense", component("AA", 6, "AAircraft", 2)},
            {"B_AirDefense", component("AA", 6, "AAircraft", 2)},
            {"A_Engine", engine()},
            {"B_Engine", engine()},
            {"ShipAbilities", dict(std::move(abilities))},
            {"permoflages", list({"PXPF001_Stripes", "PXPF002_Dots"})},
            {"tags", list({"ship", "regular"})},
        });
    }

    Pv projectile(int i, const std::string& index) {
        return dict({
            {"typeinfo", typeinfo("Projectile", "Artillery")},
            {"id", std::int64_t{4100000000} + i},
            {"index", index},
            {"name", index + "_Shell"},
            {"ammoType", i % 2 == 0 ? "AP" : "HE"},
            {"bulletDiametr", number(0.1, 0.5)},
            {"bulletMass", number(10, 1200)},
            {"bulletSpeed", number(500, 1000)},
            {"bulletKrupp", number(1500, 2800)},
            {"bulletDetonator", number(0, 0.05)},
            {"bulletDetonatorThreshold", number(0, 80)},
            {"bulletRicochetAt", number(45, 75)},
            {"bulletAlwaysRicochetAt", number(45, 80)},
            {"alphaDamage", number(1000, 15000)},
            {"alphaPiercingHE", number(0, 100)},
            {"burnProb", number(0, 0.4)},
            {"model", "content/gameplay/projectiles/shell_" + std::to_string(i % 50) + ".model"},
        });
    }

    Pv exterior(int i, const std::string& index) {
        return dict({
            {"typeinfo", typeinfo("Exterior", i % 2 == 0 ? "Camouflage" : "Flags")},
            {"id", std::int64_t{4200000000} + i},
            {"index", index},
            {"name", index + "_Exterior"},
            {"camouflage", "camo_" + std::to_string(i % 200)},
            {"costCR", integer(0, 500000)},
            {"modifiers", dict({{"expFactor", number(0, 1)}, {"creditsFactor", number(0, 1)}})},
            {"peculiarity", "default"},
        });
    }

    Pv modernization(int i, const std::string& index) {
        return dict({
            {"typeinfo", typeinfo("Modernization", "Modernization")},
            {"id", std::int64_t{4300000000} + i},
            {"index", index},
            {"name", index + "_Modernization"},
            {"slot", integer(0, 5)},
            {"shiplevel", list({integer(1, 5), integer(6, 11)})},
            {"ships", list({"PXSB1001_Ship", "PXSB1002_Ship"})},
            {"excludes", list({})},
            {"modifiers", dict({{"GMShotDelay", number(0.8, 1)},
                                {"GMMaxDist", number(1, 1.2)},
                                {"visibilityFactor", number(0.9, 1)}})},
        });
    }

    std::mt19937_64 random_{20240605};
    const char* nations_[6] = {"usa", "germany", "japan", "uk", "france", "italy"};
    const char* species_[5] = {"Destroyer", "Cruiser", "Battleship", "AirCarrier", "Submarine"};
    const char* groups_[4] = {"start", "upgradeable", "premium", "special"};
};

struct Database {
    std::vector<std::uint8_t> file;      // GameParams.data: zlib, reversed
    std::vector<std::uint8_t> forwards;  // the same zlib stream in reading order
    std::size_t pickle_bytes = 0;
};

const Database& database() {
    static const Database db = [] {
        Generator generator;
        hullkit::testing::PickleOptions options;
        options.protocol = 2;
        options.python2_strings = true;
        options.memo = true;
        const auto pickle = hullkit::testing::write_pickle(generator.database(), options);
        Database out{hullkit::testing::game_params_file(pickle), {}, pickle.size()};
        out.forwards.assign(out.file.rbegin(), out.file.rend());
        return out;
    }();
    return db;
}

// --- What is timed ----------------------------------------------------------------------------

bool decode_once(const std::vector<std::uint8_t>& file) {
    auto tree = hullkit::decode_game_params(file);
    return tree.ok();  // the tree is freed here, inside the timing
}

std::size_t parse_once(const std::vector<std::uint8_t>& file) {
    auto params = hullkit::parse_game_params(file);
    return params ? params->size() : 0;
}

// The same zlib stream inflated in pieces into one reused buffer: what inflating alone costs.
bool inflate_once(const std::vector<std::uint8_t>& forwards) {
    z_stream z{};
    inflateInit2(&z, 15);
    std::vector<std::uint8_t> out(256 * 1024);
    z.next_in = const_cast<Bytef*>(forwards.data());
    z.avail_in = static_cast<uInt>(forwards.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

// The same with ISA-L's inflate, the one the reader uses.
bool isal_inflate_once(const std::vector<std::uint8_t>& forwards) {
    const auto z = std::make_unique<inflate_state>();
    isal_inflate_init(z.get());
    z->crc_flag = ISAL_ZLIB;
    std::vector<std::uint8_t> out(256 * 1024);
    z->next_in = const_cast<std::uint8_t*>(forwards.data());
    z->avail_in = static_cast<std::uint32_t>(forwards.size());
    while (z->block_state != ISAL_BLOCK_FINISH) {
        z->next_out = out.data();
        z->avail_out = static_cast<std::uint32_t>(out.size());
        if (isal_inflate(z.get()) != ISAL_DECOMP_OK) return false;
        if (z->avail_out > 0 && z->block_state != ISAL_BLOCK_FINISH) return false;
    }
    return true;
}

void BM_DecodeGameParams(benchmark::State& state) {
    const auto& db = database();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::uint8_t> file = db.file;
        state.ResumeTiming();
        if (!hullkit::decode_game_params(std::move(file)).ok())
            state.SkipWithError("decode failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(db.pickle_bytes));
}
BENCHMARK(BM_DecodeGameParams)->Unit(benchmark::kMillisecond);

void BM_ParseGameParams(benchmark::State& state) {
    const auto& db = database();
    for (auto _ : state) {
        if (parse_once(db.file) != kShips + kSmallParams) state.SkipWithError("parse failed");
    }
}
BENCHMARK(BM_ParseGameParams)->Unit(benchmark::kMillisecond);

void BM_BareInflate(benchmark::State& state) {
    const auto& db = database();
    for (auto _ : state) {
        if (!inflate_once(db.forwards)) state.SkipWithError("inflate failed");
    }
}
BENCHMARK(BM_BareInflate)->Unit(benchmark::kMillisecond);

void BM_BareIsalInflate(benchmark::State& state) {
    const auto& db = database();
    for (auto _ : state) {
        if (!isal_inflate_once(db.forwards)) state.SkipWithError("inflate failed");
    }
}
BENCHMARK(BM_BareIsalInflate)->Unit(benchmark::kMillisecond);

// --- Child processes --------------------------------------------------------------------------

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole file in one read, as Python's read() does it.
std::vector<std::uint8_t> read_whole(const char* path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream(path, std::ios::binary)
        .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// `--decode-once <file>`: read and decode in this fresh process, print the seconds it took.
int decode_child(const char* path) {
    const auto start = std::chrono::steady_clock::now();
    auto file = read_whole(path);
    const bool ok = hullkit::decode_game_params(std::move(file)).ok();
    const double took = seconds_since(start);
    std::printf("%.9f\n", took);
    return ok ? 0 : 1;
}

// `--decode-loop <file> <n>`: n decodes of the file, for a profiler.
int decode_loop(const char* path, int count) {
    const auto file = read_whole(path);
    for (int i = 0; i < count; ++i) {
        if (!decode_once(file)) return 1;
    }
    return 0;
}

struct ChildRun {
    double wall = 0;  // spawn to reap
    double cpu = 0;   // user and system time of the child
    long minor_faults = 0;
    std::optional<double> reported;  // what the child printed
};

// Runs argv to its end with its standard output read back.
std::optional<ChildRun> run_child(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
    ChildRun run;
    run.wall = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.minor_faults = usage.ru_minflt;
    double value = 0;
    if (std::sscanf(out.c_str(), "%lf", &value) == 1) run.reported = value;
    return run;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Medians over runs of one kind of process.
struct ProcessFigures {
    double wall = 0;
    double cpu = 0;
    double reported = 0;
    double faults = 0;
    bool ok = false;
};

ProcessFigures summarise(const std::vector<ChildRun>& runs) {
    ProcessFigures out;
    if (runs.empty()) return out;
    std::vector<double> wall, cpu, reported, faults;
    for (const auto& run : runs) {
        wall.push_back(run.wall);
        cpu.push_back(run.cpu);
        if (run.reported) reported.push_back(*run.reported);
        faults.push_back(static_cast<double>(run.minor_faults));
    }
    out = {median(wall), median(cpu), median(reported), median(faults), true};
    return out;
}

// --- The comparison ---------------------------------------------------------------------------

constexpr const char* kPythonFresh =
    "import pickle, sys, time, zlib\n"
    "start = time.perf_counter()\n"
    "pickle.loads(zlib.decompress(open(sys.argv[1], 'rb').read()))\n"
    "print(time.perf_counter() - start)\n";
constexpr const char* kPythonStartOnly = "import time, pickle, sys, zlib\n";

constexpr const char* kPythonWarm = R"PY(
import gc, pickle, statistics, sys, time, zlib
data = open(sys.argv[1], "rb").read()
runs = int(sys.argv[2])
def timed():
    pickle.loads(zlib.decompress(data))  # untimed: the first load
    wall, cpu = [], []
    for _ in range(runs):
        start, start_cpu = time.perf_counter(), time.process_time()
        pickle.loads(zlib.decompress(data))
        wall.append(time.perf_counter() - start)
        cpu.append(time.process_time() - start_cpu)
    return statistics.median(wall), statistics.median(cpu)
with_gc = timed()
gc.disable()
without_gc = timed()
print(*with_gc, *without_gc)
)PY";

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tidebell-params-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The interpreter itself: `python3` may be a launcher script that would add its own start-up
// to every fresh process.
std::optional<std::string> python_executable() {
    FILE* pipe = ::popen("python3 -c 'import sys; print(sys.executable)' 2>/dev/null", "r");
    if (pipe == nullptr) return std::nullopt;
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    if (::pclose(pipe) != 0 || !read) return std::nullopt;
    std::string path(line);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    if (path.empty()) return std::nullopt;
    return path;
}

void print_ratio(const char* what, double ours, double python) {
    const double ratio = python > 0 ? ours / python : 0;
    std::printf("  %-34s ours %8.1f ms   python %8.1f ms   ratio %.3f (%.1fx)  %s\n", what,
                ours * 1e3, python * 1e3, ratio, ratio > 0 ? 1 / ratio : 0,
                ratio <= 1.0 / 3.0 ? "met" : "NOT MET");
}

void print_process(const char* what, const ProcessFigures& f) {
    std::printf("  %-34s wall %8.1f ms   cpu %8.1f ms   %8.0f minor page faults\n", what,
                f.wall * 1e3, f.cpu * 1e3, f.faults);
}

void compare_fresh(const std::string& python_path, const fs::path& self, const fs::path& reversed,
                   const fs::path& forwards) {
    std::vector<ChildRun> ours_whole, ours_start, python_whole, python_start;
    for (int i = 0; i < kFreshRuns; ++i) {
        // Interleaved, so a change in the machine's load falls on both sides alike.
        if (auto run = run_child({self.string(), "--start-only"})) ours_start.push_back(*run);
        if (auto run = run_child({self.string(), "--decode-once", reversed.string()}))
            ours_whole.push_back(*run);
        if (auto run = run_child({python_path, "-c", kPythonStartOnly}))
            python_start.push_back(*run);
        if (auto run = run_child({python_path, "-c", kPythonFresh, forwards.string()}))
            python_whole.push_back(*run);
    }
    const auto ours = summarise(ours_whole);
    const auto ours_base = summarise(ours_start);
    const auto python = summarise(python_whole);
    const auto python_base = summarise(python_start);
    std::printf("\n(a) fresh processes, medians of %d each:\n", kFreshRuns);
    if (!ours.ok || !ours_base.ok) {
        std::printf("  our decoding child failed\n");
        return;
    }
    print_process("ours, whole process", ours);
    print_process("ours, start-up only", ours_base);
    if (!python.ok || !python_base.ok) {
        std::printf("  python3 did not run: no reference\n");
        return;
    }
    print_process("python3, whole process", python);
    print_process("python3, start-up only", python_base);
    print_ratio("net wall (whole - start-up)", ours.wall - ours_base.wall,
                python.wall - python_base.wall);
    print_ratio("net cpu (whole - start-up)", ours.cpu - ours_base.cpu,
                python.cpu - python_base.cpu);
    print_ratio("in-process, read to decoded", ours.reported, python.reported);
    print_ratio("whole process, start-up included", ours.wall, python.wall);
}

double cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void compare_warm(const std::string& python_path, const Database& db, const fs::path& forwards,
                  const fs::path& script) {
    decode_once(db.file);  // untimed: the first decode
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < kWarmRuns; ++i) {
        // The decode reverses its own copy of the file in place; copying it is not timed, as
        // Python's loop reuses its bytes.
        std::vector<std::uint8_t> file = db.file;
        const auto start = std::chrono::steady_clock::now();
        const double start_cpu = cpu_seconds();
        if (!hullkit::decode_game_params(std::move(file)).ok()) return;
        cpu.push_back(cpu_seconds() - start_cpu);
        wall.push_back(seconds_since(start));
    }
    std::printf("\n(b) warm, in one process, medians of %d iterations after one untimed:\n",
                kWarmRuns);
    std::string command = "'" + python_path + "' '" + script.string() + "' '" + forwards.string() +
                          "' " + std::to_string(kWarmRuns);
    double python[4] = {};
    bool ran = false;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        ran = std::fscanf(pipe, "%lf %lf %lf %lf", &python[0], &python[1], &python[2],
                          &python[3]) == 4;
        ::pclose(pipe);
    }
    if (!ran) {
        std::printf("  ours %.1f ms; python3 did not run: no reference\n", median(wall) * 1e3);
        return;
    }
    print_ratio("wall, python gc on", median(wall), python[0]);
    print_ratio("cpu, python gc on", median(cpu), python[1]);
    print_ratio("wall, python gc off", median(wall), python[2]);
    print_ratio("cpu, python gc off", median(cpu), python[3]);
}

void print_comparison(const char* self_path) {
    const auto& db = database();
    std::printf("\nGameParams.data: %.1f MB of pickle, %.1f MB compressed\n",
                static_cast<double>(db.pickle_bytes) / 1e6,
                static_cast<double>(db.file.size()) / 1e6);
    std::vector<double> zlib_inflate;
    std::vector<double> inflate;
    std::vector<double> parse;
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        inflate_once(db.forwards);
        zlib_inflate.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        isal_inflate_once(db.forwards);
        inflate.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        parse_once(db.file);
        parse.push_back(seconds_since(start));
    }
    std::printf(
        "bare inflate (medians of 3): zlib %.1f ms, ISA-L %.1f ms (the reader's); parse with "
        "records (median of 3): %.1f ms\n",
        median(zlib_inflate) * 1e3, median(inflate) * 1e3, median(parse) * 1e3);
    // Where a decode's time goes: turning the file round, inflating and unpickling together as
    // decode_game_params does it (the inflate on a second thread beside the
    // reader) and with the inflate in the reader's own thread, wall and process CPU time, and
    // freeing the tree. "Unpickle alone" is the one-thread read less the bare ISA-L inflate.
    std::vector<double> reverse, read, read_cpu, in_line, in_line_cpu, release;
    std::size_t tree_bytes = 0;
    for (int i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> file = db.file;
        auto start = std::chrono::steady_clock::now();
        hullkit::reverse_file_bytes(file);
        reverse.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        double start_cpu = cpu_seconds();
        std::optional<decltype(hullkit::read_zlib_pickle(file))> tree;
        tree.emplace(hullkit::read_zlib_pickle(file));
        read_cpu.push_back(cpu_seconds() - start_cpu);
        read.push_back(seconds_since(start));
        if (*tree) tree_bytes = (*tree)->arena_bytes();
        start = std::chrono::steady_clock::now();
        tree.reset();
        release.push_back(seconds_since(start));
        start = std::chrono::steady_clock::now();
        start_cpu = cpu_seconds();
        tree.emplace(hullkit::read_zlib_pickle(file, hullkit::kMaxPickleStreamBytes, nullptr,
                                               hullkit::InflateThread::InLine));
        in_line_cpu.push_back(cpu_seconds() - start_cpu);
        in_line.push_back(seconds_since(start));
        tree.reset();
    }
    std::printf(
        "decode breakdown (medians of 3): reverse %.1f ms; inflate + unpickle, inflate "
        "beside: wall %.1f ms, cpu %.1f ms; in one thread: wall %.1f ms, cpu %.1f ms (unpickle "
        "alone about %.1f ms); free %.1f ms; tree %.1f MB\n",
        median(reverse) * 1e3, median(read) * 1e3, median(read_cpu) * 1e3, median(in_line) * 1e3,
        median(in_line_cpu) * 1e3, (median(in_line) - median(inflate)) * 1e3, median(release) * 1e3,
        static_cast<double>(tree_bytes) / 1e6);
    const std::optional<std::string> python = python_executable();
    if (!python) {
        std::printf("no python3: no reference\n");
        return;
    }
    std::printf("reference: %s\n", python->c_str());
    TempFolder dir;
    if (dir.path.empty()) return;
    write_file(dir.path / "GameParams.data", db.file);
    write_file(dir.path / "forwards.zlib", db.forwards);
    std::ofstream(dir.path / "warm.py") << kPythonWarm;
    std::error_code ec;
    const fs::path self = fs::canonical(self_path, ec);
    compare_fresh(*python, ec ? fs::path(self_path) : self, dir.path / "GameParams.data",
                  dir.path / "forwards.zlib");
    compare_warm(*python, db, dir.path / "forwards.zlib", dir.path / "warm.py");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--start-only") == 0) return 0;
    if (argc >= 3 && std::strcmp(argv[1], "--decode-once") == 0) return decode_child(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "--decode-loop") == 0)
        return decode_loop(argv[2], std::atoi(argv[3]));
    if (argc >= 3 && std::strcmp(argv[1], "--write") == 0) {
        // The reversed database file, for running the children by hand.
        write_file(argv[2], database().file);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_comparison(argv[0]);
    return 0;
}
