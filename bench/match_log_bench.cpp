// Reading a match log of 10,000 battles for the win-chance calibration (the start-up job), and
// the other whole-log reads that run on a worker after every battle.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/win_chance.hpp"
#include "analysis/win_scale_calibration.hpp"
#include "battlelog/match_log.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds one temporary match log and times three reads of it: the PR samples, the win-scale
// calibration and the summary. The three benchmarks share a single LogFolder, created when the
// first of them asks for it, so writing the log falls outside every timed loop. Each iteration
// works from the whole log.
constexpr int kBattles = 10'000;

// A settings folder in a temporary directory holding a log of kBattles full random battles
// (12 against 12), removed when the benchmark ends.
class LogFolder {
  public:
    LogFolder() {
        std::string pattern = (fs::temp_directory_path() / "tidebell-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real path afterwards. On failure
        // root_ stays empty, which makes ready() false and leaves the destructor nothing to
        // remove.
        if (::mkdtemp(pattern.data()) == nullptr) return;
        root_ = pattern;
        ::setenv("APPDATA", root_.c_str(), 1);
        // Opened only after APPDATA points at the new folder. The stream closes when the
        // constructor returns, so the benchmarks find the log fully written.
        std::ofstream out(tidebell::match_log_path(), std::ios::binary);
        const char* classes[] = {"CV", "BB", "BB", "CA", "CA", "CL", "DD", "DD", "DD", "SS"};
        for (int b = 0; b < kBattles; ++b) {
            tidebell::MatchLogEntry entry;
            entry.key = "01.01.2026 00:00:00 #" + std::to_string(b);
            entry.mode = "Random Battle";
            entry.region = "eu";
            // Battle 7 has no outcome, battle 3 is a loss and battle 1 a win.
            entry.outcome = b % 7 == 0 ? std::nullopt : std::optional<bool>(b % 3 != 0);
            for (int p = 0; p < 12; ++p) {
                entry.ally_cls.push_back(classes[(b + p) % 10]);
                entry.enemy_cls.push_back(classes[(b + 2 * p) % 10]);
                // For b = 1, p = 2: 900 + (37 + 262) % 1700 + 0.5 = 1199.5.
                entry.ally_pr.push_back(900.0 + (b * 37 + p * 131) % 1700 + 0.25 * p);
                entry.enemy_pr.push_back(900.0 + (b * 53 + p * 97) % 1700 + 0.5 * p);
            }
            out << tidebell::match_log_entry_json(entry).dump() << '\n';
        }
    }
    ~LogFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    bool ready() const { return !root_.empty(); }

  private:
    fs::path root_;
};

const LogFolder& log_folder() {
    static LogFolder folder;
    return folder;
}

void BM_MatchLogPrSamples(benchmark::State& state) {
    // After this call the timed loop runs no iterations.
    if (!log_folder().ready()) state.SkipWithError("no temporary folder");
    for (auto _ : state) {
        auto samples = tidebell::match_log_pr_samples();
        benchmark::DoNotOptimize(samples);
    }
    state.SetItemsProcessed(state.iterations() * kBattles);
}
BENCHMARK(BM_MatchLogPrSamples)->Unit(benchmark::kMillisecond);

void BM_CalibrateWinScale(benchmark::State& state) {
    if (!log_folder().ready()) state.SkipWithError("no temporary folder");
    for (auto _ : state)
        tidebell::calibrate_win_scale();
    benchmark::DoNotOptimize(tidebell::win_chance_scale());
    state.SetItemsProcessed(state.iterations() * kBattles);
}
BENCHMARK(BM_CalibrateWinScale)->Unit(benchmark::kMillisecond);

void BM_MatchLogSummary(benchmark::State& state) {
    if (!log_folder().ready()) state.SkipWithError("no temporary folder");
    for (auto _ : state) {
        auto summary = tidebell::match_log_summary();
        benchmark::DoNotOptimize(summary);
    }
}
BENCHMARK(BM_MatchLogSummary)->Unit(benchmark::kMillisecond);

}  // namespace
