// Reading a replay as a whole process: tools/replay_info (start-up, read, decipher, inflate, the
// packet walk, the results and the printed report) against bare_replay_decode, a plain C program
// on libc and zlib that only reads, deciphers and inflates the same file. Both run as fresh
// processes over every replay of the test fixtures, interleaved in the same run, so load on the
// machine falls on both alike. Prints per replay the median wall time (and CPU time) of each and
// their ratio, then the worst ratio against the target: the whole process no slower than the bare
// decode (ours inflates with ISA-L, the bare decode with zlib).
//
// Usage: replay_process_bench [runs per program and replay, default 41]
// Pin it for steadier figures: taskset -c 3 build/bench/bench/replay_process_bench 61
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kTargetRatio = 1.0;

struct Run {
    double wall_ms = 0.0;
    double cpu_ms = 0.0;
    bool ok = false;
};

// One fresh process with its output thrown away: wall time from spawn to reaped, and the CPU
// time the kernel charged it.
Run run_once(const std::string& program, const std::string& replay) {
    Run run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                               const_cast<char*>(replay.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    run.wall_ms = took.count();
    run.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    const std::string whole = TIDEBELL_REPLAY_INFO;
    const std::string bare = TIDEBELL_BARE_REPLAY_DECODE;
    std::vector<fs::path> replays;
    for (const auto& entry : fs::recursive_directory_iterator(TIDEBELL_TEST_FIXTURES)) {
        if (entry.is_regular_file() && entry.path().extension() == ".wowsreplay")
            replays.push_back(entry.path());
    }
    std::sort(replays.begin(), replays.end());
    if (replays.empty()) {
        std::fprintf(stderr, "no replays under %s\n", TIDEBELL_TEST_FIXTURES);
        return 1;
    }

    std::printf("whole process: %s\nbare decode:   %s\n%d runs of each per replay, interleaved\n",
                whole.c_str(), bare.c_str(), runs);
    std::printf("load average before: %s\n\n", load_average().c_str());
    std::printf("%-58s %9s %9s %7s %9s %9s\n", "replay", "bare ms", "whole ms", "ratio", "bare cpu",
                "whole cpu");
    double worst = 0.0;
    bool failed = false;
    for (const fs::path& replay : replays) {
        std::vector<double> bare_wall, bare_cpu, whole_wall, whole_cpu;
        // One run of each first, uncounted: both find the file and the programs in the page cache.
        run_once(bare, replay.string());
        run_once(whole, replay.string());
        for (int i = 0; i < runs; ++i) {
            // Alternate which goes first, so neither always runs right after the other.
            for (int k = 0; k < 2; ++k) {
                const bool bare_turn = (i + k) % 2 == 0;
                const Run run = run_once(bare_turn ? bare : whole, replay.string());
                if (!run.ok) {
                    std::fprintf(stderr, "%s failed on %s\n", (bare_turn ? bare : whole).c_str(),
                                 replay.filename().c_str());
                    failed = true;
                    break;
                }
                (bare_turn ? bare_wall : whole_wall).push_back(run.wall_ms);
                (bare_turn ? bare_cpu : whole_cpu).push_back(run.cpu_ms);
            }
            if (failed) break;
        }
        if (failed) break;
        const double ratio = median(whole_wall) / median(bare_wall);
        worst = std::max(worst, ratio);
        std::printf("%-58s %9.2f %9.2f %7.2f %9.2f %9.2f\n", replay.filename().c_str(),
                    median(bare_wall), median(whole_wall), ratio, median(bare_cpu),
                    median(whole_cpu));
    }
    if (failed) return 1;
    std::printf("\nload average after: %s\n", load_average().c_str());
    std::printf("worst ratio whole / bare = %.2f (target <= %.1f): %s\n", worst, kTargetRatio,
                worst <= kTargetRatio ? "met" : "NOT MET");
    return 0;
}
