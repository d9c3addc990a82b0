// Loading the parameter database: `decode_game_params` (reverse, inflate, unpickle, free the
// tree) and `parse_game_params` (the same and every record) on a synthetic GameParams.data of
// about 15 MB of protocol-2 pickle (plain dicts, lists, tuples, texts, integers and floats;
// 3,000 ships and 20,000 small parameters), written with the test kit's pickle writer.
//
// The reference runs in the same run on the same file. With python3 on the machine it is
// `pickle.loads(zlib.decompress(data[::-1]))` in a subprocess, best of five, and the decode must
// take at most a third of it. Without python3 the floor is a bare inflate of the same data in
// this process, and the decode may take at most three times as long. After the benchmarks the
// run prints the decode's best of five beside the reference, their ratio, and the parse time.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "game_params/provider.hpp"
#include "support/game_params.hpp"

namespace {

namespace fs = std::filesystem;
using hullkit::testing::dict;
using hullkit::testing::list;
using hullkit::testing::Pv;
using hullkit::testing::tuple;

constexpr int kShips = 3000;
constexpr int kSmallParams = 20000;

// --- The synthetic database -------------------------------------------------------------------

class Generator {
  public:
    Pv database() {
        std::vector<std::pair<Pv, Pv>> entries;
        for (int i = 0; i < kShips; ++i) {
            const std::string index = "PXSB" + std::to_string(1000 + i);
            entries.emplace_back(index + "_Ship", ship(i, index));
        }
        for (int i = 0; i < kSmallParams; ++i) {
            const std::string index = "PXPA" + std::to_string(10000 + i);
            entries.emplace_back(index + "_Shell", projectile(i, index));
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

    Pv typeinfo(const char* type, const char* species) {
        return dict({{"nation", nations_[integer(0, 5)]}, {"species", species}, {"type", type}});
    }

    Pv armor(int plates) {
        std::vector<std::pair<Pv, Pv>> entries;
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

    Pv mount(const std::string& model, const char* species) {
        return dict(
            {{"model", model},
             {"armor", armor(6)},
             {"typeinfo", dict({{"species", species}, {"type", "Gun"}})},
             {"ammoList", list({"PXPA" + std::to_string(integer(10000, 29999)) + "_Shell"})},
             {"position", tuple({number(-100, 100), number(0, 20), number(-10, 10)})},
             {"rotationSpeed", list({number(1, 30), number(1, 30)})},
             {"pitchDeadZones", list({list({number(-180, 180), number(-180, 180), number(-10, 10),
                                            number(-10, 10)})})},
             {"numBarrels", integer(1, 4)},
             {"smokePenalty", number(0, 1)}});
    }

    Pv component(const std::string& prefix, int mounts, const char* species) {
        std::vector<std::pair<Pv, Pv>> entries{{"maxDist", number(5000, 25000)}};
        for (int m = 0; m < mounts; ++m) {
            entries.emplace_back("HP_" + prefix + "_" + std::to_string(m + 1),
                                 mount("content/gameplay/guns/" + prefix + ".model", species));
        }
        return dict(std::move(entries));
    }

    Pv hull() {
        std::vector<std::pair<Pv, Pv>> entries{
            {"model",
             "content/gameplay/ships/hull_" + std::to_string(integer(0, 99999)) + ".model"},
            {"armor", armor(80)},
            {"draft", number(3, 12)},
            {"visibilityFactor", number(5, 20)},
            {"visibilityFactorByPlane", number(3, 15)},
            {"health", integer(10000, 90000)},
            {"maxSpeed", number(25, 45)},
        };
        for (const char* part : {"Bow", "Stern", "Citadel", "Casemate", "SteeringGear", "Cas"}) {
            entries.emplace_back(part, dict({{"hlType", part},
                                             {"maxHP", integer(1000, 20000)},
                                             {"regeneratedHPPart", number(0, 1)},
                                             {"thickness", number(10, 50)},
                                             {"splashBoxes", list({std::string("SB_") + part})}}));
        }
        return dict(std::move(entries));
    }

    Pv ship(int i, const std::string& index) {
        const Pv upgrades = dict({
            {index + "_A_Hull",
             dict({{"ucType", "_Hull"},
                   {"components", dict({{"hull", list({"A_Hull"})},
                                        {"artillery", list({"A_Artillery"})},
                                        {"atba", list({"A_ATBA"})},
                                        {"airDefense", list({"A_AirDefense", "B_AirDefense"})}})},
                   {"prev", ""},
                   {"costCR", integer(0, 5000000)}})},
            {index + "_A_Artillery",
             dict({{"ucType", "_Artillery"},
                   {"components", dict({{"artillery", list({"A_Artillery"})}})},
                   {"costXP", integer(0, 200000)}})},
        });
        return dict({
            {"typeinfo", typeinfo("Ship", species_[i % 5])},
            {"id", std::int64_t{4000000000} + i},
            {"index", index},
            {"name", index + "_Ship"},
            {"level", integer(1, 11)},
            {"group", groups_[integer(0, 3)]},
            {"ShipUpgradeInfo", upgrades},
            {"A_Hull", hull()},
            {"A_Artillery", component("GM", 4, "Main")},
            {"A_ATBA", component("GS", 4, "Secondary")},
            {"A_AirDefense", component("AA", 2, "AAircraft")},
            {"ShipAbilities",
             dict({{"AbilitySlot0",
                    dict({{"slot", 0}, {"abils", list({list({"PXCA001_Repair", "RepairA"})})}})},
                   {"AbilitySlot1",
                    dict({{"slot", 1}, {"abils", list({list({"PXCA002_Smoke", "SmokeA"})})}})}})},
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
            {"alphaDamage", number(1000, 15000)},
            {"burnProb", number(0, 0.4)},
        });
    }

    std::mt19937_64 random_{20240605};
    const char* nations_[6] = {"usa", "germany", "japan", "uk", "france", "italy"};
    const char* species_[5] = {"Destroyer", "Cruiser", "Battleship", "AirCarrier", "Submarine"};
    const char* groups_[4] = {"start", "upgradeable", "premium", "special"};
};

struct Database {
    std::vector<std::uint8_t> file;  // GameParams.data: zlib, reversed
    std::size_t pickle_bytes = 0;
};

const Database& database() {
    static const Database db = [] {
        Generator generator;
        const auto pickle = hullkit::testing::write_pickle(generator.database(), {2, false, true});
        return Database{hullkit::testing::game_params_file(pickle), pickle.size()};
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

// The floor: the same zlib stream inflated in pieces into one reused buffer.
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

void BM_DecodeGameParams(benchmark::State& state) {
    const auto& db = database();
    for (auto _ : state) {
        if (!decode_once(db.file)) state.SkipWithError("decode failed");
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
    std::vector<std::uint8_t> forwards = database().file;
    std::reverse(forwards.begin(), forwards.end());
    for (auto _ : state) {
        if (!inflate_once(forwards)) state.SkipWithError("inflate failed");
    }
}
BENCHMARK(BM_BareInflate)->Unit(benchmark::kMillisecond);

// --- The reference and the verdict ------------------------------------------------------------

template <class F>
double best_of_five(F&& run) {
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Python's own decode of the file, best of five, in seconds; nothing without python3.
std::optional<double> python_reference(const std::vector<std::uint8_t>& file) {
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) return std::nullopt;
    std::string pattern = (fs::temp_directory_path() / "tidebell-params-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    const fs::path dir = pattern;
    std::ofstream(dir / "GameParams.data", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    std::ofstream(dir / "reference.py") << R"PY(
import pickle, sys, time, zlib
data = open(sys.argv[1], "rb").read()
best = None
for _ in range(5):
    start = time.perf_counter()
    pickle.loads(zlib.decompress(data[::-1]))
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
print(best)
)PY";
    const std::string command = "python3 '" + (dir / "reference.py").string() + "' '" +
                                (dir / "GameParams.data").string() + "'";
    std::optional<double> seconds;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        double value = 0;
        if (std::fscanf(pipe, "%lf", &value) == 1) seconds = value;
        ::pclose(pipe);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return seconds;
}

void print_verdict() {
    const auto& db = database();
    std::vector<std::uint8_t> forwards = db.file;
    std::reverse(forwards.begin(), forwards.end());
    const double decode = best_of_five([&] { decode_once(db.file); });
    const double parse = best_of_five([&] { parse_once(db.file); });
    std::printf("\nGameParams.data: %.1f MB of pickle, %.1f MB compressed\n",
                static_cast<double>(db.pickle_bytes) / 1e6,
                static_cast<double>(db.file.size()) / 1e6);
    std::printf("decode (best of 5): %.1f ms; parse with records (best of 5): %.1f ms\n",
                decode * 1e3, parse * 1e3);
    const double floor = best_of_five([&] { inflate_once(forwards); });
    std::printf("bare inflate of the same data (best of 5): %.1f ms, decode / inflate = %.2f\n",
                floor * 1e3, decode / floor);
    if (const auto python = python_reference(db.file)) {
        const double ratio = decode / *python;
        std::printf(
            "reference python3 pickle.loads(zlib.decompress(data[::-1])) (best of 5): "
            "%.1f ms\n",
            *python * 1e3);
        std::printf("ratio decode / python = %.3f (target <= 0.333): %s\n", ratio,
                    ratio <= 1.0 / 3.0 ? "met" : "NOT MET");
    } else {
        const double ratio = decode / floor;
        std::printf("no python3: ratio decode / bare inflate = %.2f (target <= 3): %s\n", ratio,
                    ratio <= 3.0 ? "met" : "NOT MET");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_verdict();
    return 0;
}
