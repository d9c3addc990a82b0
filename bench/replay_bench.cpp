// The real 13.10 replay read two ways in one run: the bare decode (read the file, decipher,
// inflate) and the full report (the same, plus the packet walk, the results and the rows). The
// report may cost at most 1.5 times the bare decode.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/files.hpp"
#include "monitor/replay_reports.hpp"
#include "replay/replay_file.hpp"

namespace {

const std::filesystem::path kReplay = std::filesystem::path(TIDEBELL_TEST_FIXTURES) / "replays" /
                                      "20241107_152602_PWSD108-Oland_45_Zigzag.wowsreplay";

void BM_BareDecode(benchmark::State& state) {
    for (auto _ : state) {
        const tidebell::FileRead file =
            tidebell::read_file_capped(kReplay, tidebell::kMaxReplayFileBytes);
        const tidebell::ReplayHeaderRead header = tidebell::parse_replay_header(file.bytes);
        if (!header.header) state.SkipWithError("header");
        tidebell::ReplayStreamDecode decode =
            tidebell::decode_replay_stream(file.bytes, *header.header);
        if (!decode.error.empty()) state.SkipWithError(decode.error.c_str());
        benchmark::DoNotOptimize(decode.stream.data());
        state.counters["stream_bytes"] = static_cast<double>(decode.stream.size());
    }
}
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond);

void BM_ReadReplayBattle(benchmark::State& state) {
    const tidebell::ReplayReadContext context{tidebell::new_ship_db(), std::nullopt};
    for (auto _ : state) {
        nlohmann::json report = tidebell::read_replay_battle_file(kReplay, context);
        if (report.contains("error")) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_ReadReplayBattle)->Unit(benchmark::kMillisecond);

}  // namespace
