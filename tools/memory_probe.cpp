// Measures the program's memory and start-up against the bare window (tools/bare_window) in the
// same run, under a virtual screen (Mesa's software OpenGL):
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/tools/memory_probe [--runs N]
//
// It makes a new user's folders in a temporary folder: settings with the replays folder of a
// synthetic game installation (one ship of 200,000 armour triangles, written with the test
// kit's writers) holding 13 copies of the real replays of tests/fixtures/replays. Then it starts,
// each in a process of its own with the settings and home folders there and every HTTPS request
// sent to a closed port on 127.0.0.1:
//   - the bare window and the program, alternately, N times each (default 3): launch to first
//     frame on screen, and the memory after it;
//   - the program once more for the tour: standby (splash over), a live battle (the demo
//     battle), History with the 13 reports opened one after another, the same 13 again, and
//     the Armory loading the ship (the peak resident memory while it loads, against the
//     ship's own mesh data).
// Every child prints its figures; the probe prints them and the targets' verdicts. While the
// Armory loads, a thread of the tour reads the memory every 2 ms, so the peak can be told apart
// into anonymous, file-backed and heap in use; TIDEBELL_PROBE_TIMELINE=1 prints each of its
// readings where the heap moved by a MiB.
// The program runs as src/main.cpp starts it (same start-up steps, services, window options
// and application object); the probe only wraps its frame client to take readings and to walk
// the views.
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/crash_handler.hpp"
#include "app/startup.hpp"
#include "app/window_options.hpp"
#include "armory/shared_armor_service.hpp"
#include "commands/api_state.hpp"
#include "core/env.hpp"
#include "core/failure.hpp"
#include "core/version.hpp"
#include "monitor/battle_reader.hpp"
#include "process_memory.hpp"
#include "support/game_files.hpp"
#include "support/game_params.hpp"
#include "ui/app.hpp"
#include "ui/program_window.hpp"
#include "ui/window.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tidebell;
using nlohmann::json;

const std::int64_t kProcessStart = probe::monotonic_ns();

constexpr std::size_t kReports = 13;
constexpr std::size_t kArmoryTriangles = 200'000;

// --- The program, wrapped -----------------------------------------------------------------------

// The bytes of the mesh the Armory keeps for a ship: positions, normals, triangles, names.
std::size_t mesh_bytes(const ShipArmor& mesh) {
    std::size_t bytes = mesh.positions.capacity() * sizeof(Vec3f) +
                        mesh.normals.capacity() * sizeof(Vec3f) +
                        mesh.tris.capacity() * sizeof(Tri);
    for (const auto& name : mesh.zones)
        bytes += name.capacity();
    for (const auto& name : mesh.materials)
        bytes += name.capacity();
    return bytes;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The program's frame client with readings around it: in tour mode it walks the views and
// prints the memory at each step. (The first frame is read when the program's window reports
// it on screen, before this client exists: see `run_program`.)
class ProbeClient final : public ui::FrameClient {
  public:
    ProbeClient(std::unique_ptr<ui::FrameClient> program, std::shared_ptr<ApiState> api, bool tour)
        : program_(std::move(program)), api_(std::move(api)), tour_(tour) {
        app_ = dynamic_cast<ui::AppClient*>(program_.get());
    }

    void frame(ui::FrameContext& context) override {
        program_->frame(context);
        ++frames_;
        if (frames_ == 2) step_started_ = std::chrono::steady_clock::now();
        if (frames_ >= 2 && tour_ && app_ != nullptr) tour_step(context);
        // Frames keep coming while the tour runs; the program's own pacing applies between.
        context.window.request_repaint_after(0.05);
    }

  private:
    enum class Step { Standby, Battle, History, HistoryAgain, Armory, Done };

    ui::AppState& state() { return app_->app().state; }

    // TIDEBELL_PROBE_STOP_AFTER names the step after which the tour ends, so a heap profiler's
    // "not freed at exit" is what that step holds.
    bool stop_after(const char* step, ui::FrameContext& context) {
        if (env_text("TIDEBELL_PROBE_STOP_AFTER").value_or("") != step) return false;
        finish(context);
        return true;
    }

    void next(Step step) {
        step_ = step;
        step_started_ = std::chrono::steady_clock::now();
        step_frames_ = 0;
    }

    // The file of the report at `index` of the History list, once the list is there.
    std::optional<std::string> report_file(std::size_t index) {
        const auto& history = state().report.history.answer;
        if (!history || !history->is_object()) return std::nullopt;
        auto battles = history->find("battles");
        if (battles == history->end() || !battles->is_array() || battles->size() <= index)
            return std::nullopt;
        return (*battles)[index].value("file", std::string());
    }

    std::size_t listed_reports() {
        const auto& history = state().report.history.answer;
        if (!history || !history->is_object()) return 0;
        auto battles = history->find("battles");
        return battles != history->end() && battles->is_array() ? battles->size() : 0;
    }

    // True once the open report's answer is there (or failed) and a few frames drew it.
    bool report_shown(const std::string& file) {
        const auto& intel = state().report.battle_intel.answer;
        if (!intel || !intel->is_object() || intel->value("file", std::string()) != file)
            return false;
        if (intel->value("loading", false)) return false;
        if (intel->contains("error") && !reported_error_) {
            reported_error_ = true;
            std::printf("note: report %s: %s\n", file.c_str(), intel->at("error").dump().c_str());
        }
        return ++report_frames_ > 6;
    }

    // One report after another; true when all have been shown.
    bool walk_reports() {
        if (report_ < kReports) {
            const auto file = report_file(report_);
            if (!file) return seconds_since(step_started_) > 60.0;
            state().nav.report_index = report_;
            if (report_shown(*file) || seconds_since(step_started_) > 60.0 * (report_ + 1)) {
                ++report_;
                report_frames_ = 0;
            }
            return false;
        }
        return true;
    }

    void tour_step(ui::FrameContext& context) {
        ++step_frames_;
        const double elapsed = seconds_since(step_started_);
        switch (step_) {
            case Step::Standby:
                // The splash takes 1.6 s; the standby view then settles.
                if (elapsed < 3.5) return;
                probe::print_figures("standby", probe::memory_now());
                if (stop_after("standby", context)) return;
                if (api_->monitor) set_demo_battle(*api_->monitor, true);
                state().nav.view = ui::AppView::Battle;
                next(Step::Battle);
                return;
            case Step::Battle:
                if (elapsed < 5.0) return;
                probe::print_figures("live_battle", probe::memory_now());
                if (stop_after("live_battle", context)) return;
                if (api_->monitor) set_demo_battle(*api_->monitor, false);
                state().nav.view = ui::AppView::History;
                report_ = 0;
                next(Step::History);
                return;
            case Step::History:
                if (!walk_reports()) return;
                std::printf("reports_listed=%zu\n", listed_reports());
                probe::print_figures("history_13", probe::memory_now());
                if (stop_after("history_13", context)) return;
                report_ = 0;
                state().nav.report_index = 0;
                next(Step::HistoryAgain);
                return;
            case Step::HistoryAgain:
                if (!walk_reports()) return;
                probe::print_figures("history_13_again", probe::memory_now());
                if (stop_after("history_13_again", context)) return;
                state().nav.view = ui::AppView::Armory;
                before_armory_ = probe::memory_now();
                before_anon_kib_ = probe::status_kib("RssAnon:");
                before_file_kib_ = probe::status_kib("RssFile:");
                probe::print_figures("before_armory", before_armory_);
                probe::reset_peak();
                start_sampler();
                next(Step::Armory);
                return;
            case Step::Armory: {
                std::shared_ptr<const ShipArmor> mesh;
                {
                    SharedArmorState& shared = shared_armor_service().shared();
                    std::lock_guard lock(shared.mutex);
                    if (!shared.state.meshes.empty()) mesh = shared.state.meshes.begin()->second;
                    if (!mesh && shared.state.error_text && elapsed > 5.0) {
                        std::printf("note: armory: %s\n", shared.state.error_text->c_str());
                        finish(context);
                        return;
                    }
                }
                if (!mesh) {
                    armory_frames_ = 0;
                    if (elapsed > 300.0) finish(context);
                    return;
                }
                mesh_shown_.store(true);
                if (++armory_frames_ < 10) return;
                stop_sampler();
                std::printf("armory_triangles=%zu armory_mesh_kib=%zu\n", mesh->tris.size(),
                            mesh_bytes(*mesh) / 1024);
                for (const Sample& t : timeline_)
                    std::printf("note: t=%.0f ms heap=%.1f MiB anon=%.1f MiB drawn=%d\n", t.ms,
                                t.heap_bytes / 1048576.0, t.anon_kib / 1024.0, t.drawn ? 1 : 0);
                // What the resident peak is made of (see start_sampler).
                std::printf(
                    "armory_peak_anon_kib=%ld armory_peak_file_kib=%ld "
                    "armory_peak_heap_kib=%lld armory_peak_ms=%.0f armory_peak_drawn=%d\n",
                    peak_.anon_kib - before_anon_kib_, peak_.file_kib - before_file_kib_,
                    (static_cast<long long>(peak_.heap_bytes) -
                     static_cast<long long>(before_armory_.heap_bytes)) /
                        1024,
                    peak_.ms, peak_.drawn ? 1 : 0);
                probe::print_figures("armory", probe::memory_now());
                finish(context);
                return;
            }
            case Step::Done:
                return;
        }
    }

    // The resident memory while the Armory loads, read every 2 ms on a thread of its own: the
    // reading with the most anonymous memory, with the heap in use then, when it came and
    // whether the ship was on screen by then.
    struct Sample {
        long anon_kib = 0;
        long file_kib = 0;
        std::uint64_t heap_bytes = 0;
        double ms = 0;
        bool drawn = false;
    };

    void start_sampler() {
        sampler_ = std::thread([this] {
            const auto start = std::chrono::steady_clock::now();
            while (!stop_.load()) {
                Sample now{probe::status_kib("RssAnon:"), probe::status_kib("RssFile:"),
                           probe::memory_now().heap_bytes, seconds_since(start) * 1e3,
                           mesh_shown_.load()};
                if (now.anon_kib > peak_.anon_kib) peak_ = now;
                if (std::getenv("TIDEBELL_PROBE_TIMELINE") != nullptr &&
                    (timeline_.empty() ||
                     std::llabs(static_cast<long long>(now.heap_bytes) -
                                static_cast<long long>(timeline_.back().heap_bytes)) > (1 << 20) ||
                     now.drawn != timeline_.back().drawn))
                    timeline_.push_back(now);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }

    void stop_sampler() {
        stop_.store(true);
        if (sampler_.joinable()) sampler_.join();
    }

    void finish(ui::FrameContext& context) {
        step_ = Step::Done;
        std::fflush(stdout);
        context.window.close();
        end_process(0);
    }

    std::unique_ptr<ui::FrameClient> program_;
    ui::AppClient* app_ = nullptr;
    std::shared_ptr<ApiState> api_;
    bool tour_ = false;
    int frames_ = 0;
    Step step_ = Step::Standby;
    std::chrono::steady_clock::time_point step_started_ = std::chrono::steady_clock::now();
    int step_frames_ = 0;
    std::size_t report_ = 0;
    int report_frames_ = 0;
    bool reported_error_ = false;
    int armory_frames_ = 0;
    probe::MemoryFigures before_armory_;
    long before_anon_kib_ = 0;
    long before_file_kib_ = 0;
    std::thread sampler_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> mesh_shown_{false};
    Sample peak_;                   // written by the sampler until it is joined
    std::vector<Sample> timeline_;  // the same, each change of the heap by a MiB
};

// The program as src/main.cpp runs it, with its frame client wrapped.
int run_program(bool tour) {
    mark_main_thread();
    init_crash_logging(kVersion);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // as src/main.cpp sets it
    const std::vector<std::string> args{"tidebell_agent"};
    const WindowOptions options = make_window_options(parse_win_size(env_text("TIDEBELL_WIN_SIZE")),
                                                      false, parse_zoom(env_text("TIDEBELL_ZOOM")));
    const std::string error = ui::run_program_window(
        options, args,
        [tour](std::unique_ptr<ui::FrameClient> program, const ProgramServices& services) {
            return std::make_unique<ProbeClient>(std::move(program), services.api, tour);
        },
        [tour] {
            // The splash's first frame is on screen; nothing else has started yet.
            std::printf("first_frame_ms=%.1f loaded_ms=%.1f\n",
                        probe::ms_since_launch(kProcessStart), probe::loaded_ms(kProcessStart));
            probe::print_figures("first_frame", probe::memory_now());
            if (!tour) end_process(0);
        });
    if (!error.empty()) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        end_process(1);
    }
    end_process(0);
}

// --- The new user's folders ---------------------------------------------------------------------

fs::path make_temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "memory_probe.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// A game installation with the 200,000-triangle ship, its replays folder holding 13 replays,
// and the settings that point at it.
void make_user(const fs::path& root) {
    namespace kit = hullkit::testing;
    const fs::path game = root / "game";
    kit::ShipInstallSpec spec;
    spec.hull_triangles = kArmoryTriangles;
    kit::write_build(game, kit::ship_build(12, spec));
    const fs::path replays = game / "replays";
    fs::create_directories(replays);
    const fs::path fixtures = fs::path(TIDEBELL_TEST_FIXTURES) / "replays";
    const char* sources[] = {"20241107_152602_PWSD108-Oland_45_Zigzag.wowsreplay",
                             "20201117_104604_PWSD508-Orkan_50_Gold_harbor.wowsreplay"};
    for (std::size_t i = 0; i < kReports; ++i) {
        // Distinct names, one minute apart, so the list holds 13 battles.
        std::string name = sources[i % 2];
        const std::string minute = (i < 10 ? "0" : "") + std::to_string(i);
        name.replace(11, 2, minute);
        fs::copy_file(fixtures / sources[i % 2], replays / name,
                      fs::copy_options::overwrite_existing);
    }
    fs::create_directories(root / "settings" / "TidebellMonitor");
    fs::create_directories(root / "home");
    const json config = {{"replays_path", replays.string()},
                         {"first_run_done", true},
                         {"share_prompt_done", true},
                         {"share_battle_data", false}};
    std::ofstream(root / "settings" / "TidebellMonitor" / "config.json") << config.dump();
}

// --- Children -----------------------------------------------------------------------------------

struct ChildRun {
    std::map<std::string, std::string> values;          // key=value lines
    std::map<std::string, probe::MemoryFigures> steps;  // "<step> rss_kib=…" lines
    std::vector<std::string> notes;
    int status = -1;
};

probe::MemoryFigures parse_figures(std::istringstream& in) {
    probe::MemoryFigures m;
    std::string field;
    while (in >> field) {
        const auto eq = field.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = field.substr(0, eq);
        const long long value = std::atoll(field.c_str() + eq + 1);
        if (key == "rss_kib") m.rss_kib = value;
        if (key == "hwm_kib") m.hwm_kib = value;
        if (key == "heap_kib") m.heap_bytes = static_cast<std::uint64_t>(value) * 1024;
        if (key == "mmap_kib") m.mmap_bytes = static_cast<std::uint64_t>(value) * 1024;
        if (key == "free_kib") m.free_bytes = static_cast<std::uint64_t>(value) * 1024;
    }
    return m;
}

ChildRun parse_child(const std::string& out) {
    ChildRun run;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("note:", 0) == 0) {
            run.notes.push_back(line);
            continue;
        }
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first.find('=') == std::string::npos) {
            run.steps[first] = parse_figures(words);
            continue;
        }
        std::istringstream all(line);
        std::string field;
        while (all >> field) {
            const auto eq = field.find('=');
            if (eq != std::string::npos) run.values[field.substr(0, eq)] = field.substr(eq + 1);
        }
    }
    return run;
}

// Starts `argv` with the user's folders and the launch time in its environment and reads its
// standard output until it ends.
ChildRun run_child(const std::vector<std::string>& argv, const fs::path& root) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        static const char* kReplaced[] = {
            "APPDATA",       "HOME",         "XDG_CONFIG_HOME", "HTTPS_PROXY",
            "https_proxy",   "HTTP_PROXY",   "http_proxy",      "ALL_PROXY",
            "all_proxy",     "NO_PROXY",     "no_proxy",        "TIDEBELL_PROBE_LAUNCH_NS",
            "TIDEBELL_DEMO", "TIDEBELL_VIEW"};
        if (std::none_of(std::begin(kReplaced), std::end(kReplaced),
                         [&](const char* r) { return name == r; }))
            env.push_back(entry);
    }
    // Every outside request goes to a closed port on this machine.
    const std::string proxy = "http://127.0.0.1:9";
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY"})
        env.push_back(std::string(name) + "=" + proxy);
    env.push_back("APPDATA=" + (root / "settings").string());
    env.push_back("HOME=" + (root / "home").string());

    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    env.push_back("TIDEBELL_PROBE_LAUNCH_NS=" + std::to_string(probe::monotonic_ns()));
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string out;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    ChildRun run = parse_child(out);
    if (spawned == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    return run;
}

// --- The report ---------------------------------------------------------------------------------

double mib(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

const char* verdict(bool ok) {
    return ok ? "met" : "MISSED";
}

int run_probe(int runs) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path bare = self.parent_path() / "bare_window";
    const fs::path root = make_temp_dir();
    std::printf("user folders: %s\n", root.c_str());
    make_user(root);

    std::vector<double> bare_first;
    std::vector<double> app_first;
    std::vector<double> bare_loaded;
    std::vector<double> app_loaded;
    std::vector<long> bare_rss;
    std::vector<double> bare_heap;
    std::vector<long> app_first_rss;
    for (int i = 0; i < runs; ++i) {
        ChildRun b = run_child({bare.string()}, root);
        ChildRun a = run_child({self.string(), "--first-frame"}, root);
        if (b.status != 0 || !b.values.contains("first_frame_ms") || a.status != 0 ||
            !a.values.contains("first_frame_ms")) {
            std::fprintf(stderr, "a child failed (bare %d, program %d)\n", b.status, a.status);
            return 1;
        }
        bare_first.push_back(std::atof(b.values.at("first_frame_ms").c_str()));
        app_first.push_back(std::atof(a.values.at("first_frame_ms").c_str()));
        bare_loaded.push_back(std::atof(b.values["loaded_ms"].c_str()));
        app_loaded.push_back(std::atof(a.values["loaded_ms"].c_str()));
        bare_rss.push_back(b.steps.at("bare_window").rss_kib);
        bare_heap.push_back(static_cast<double>(b.steps.at("bare_window").heap_bytes));
        app_first_rss.push_back(a.steps.at("first_frame").rss_kib);
        std::printf("run %d: first frame bare %.1f ms, program %.1f ms\n", i + 1, bare_first.back(),
                    app_first.back());
    }
    std::sort(bare_rss.begin(), bare_rss.end());
    const long base_kib = bare_rss[bare_rss.size() / 2];
    const double base_heap = median(bare_heap);

    std::vector<std::string> tour_command;
    // TIDEBELL_PROBE_TOUR_UNDER: a command the tour runs under (a heap profiler), words split at
    // spaces.
    if (auto under = env_text("TIDEBELL_PROBE_TOUR_UNDER")) {
        std::istringstream words(*under);
        for (std::string word; words >> word;)
            tour_command.push_back(word);
    }
    tour_command.push_back(self.string());
    tour_command.push_back("--tour");
    const ChildRun tour = run_child(tour_command, root);
    for (const auto& note : tour.notes)
        std::printf("%s\n", note.c_str());
    if (tour.status != 0) std::fprintf(stderr, "the tour ended with %d\n", tour.status);

    std::printf("\n%-20s %10s %12s %10s %12s %10s\n", "step", "RSS MiB", "above bare", "heap MiB",
                "peak MiB", "free MiB");
    std::printf("%-20s %10.1f %12s %10.1f %12s\n", "bare window", mib(base_kib), "-",
                base_heap / 1048576.0, "-");
    for (const char* step : {"first_frame", "standby", "live_battle", "history_13",
                             "history_13_again", "before_armory", "armory"}) {
        auto it = tour.steps.find(step);
        if (it == tour.steps.end()) {
            std::printf("%-20s %10s\n", step, "(missing)");
            continue;
        }
        const auto& m = it->second;
        std::printf("%-20s %10.1f %+12.1f %10.1f %12.1f %10.1f\n", step, mib(m.rss_kib),
                    mib(m.rss_kib - base_kib), static_cast<double>(m.heap_bytes) / 1048576.0,
                    mib(m.hwm_kib), static_cast<double>(m.free_bytes) / 1048576.0);
    }

    std::printf("\ntargets (against the bare window, same run):\n");
    const double first_gap = median(app_first) - median(bare_first);
    std::printf(
        "  first frame: program %.1f ms, bare %.1f ms (medians of %d): %+.1f ms, at most "
        "150: %s\n",
        median(app_first), median(bare_first), runs, first_gap, verdict(first_gap <= 150.0));
    std::printf(
        "    of which loading the program (libraries, static initialisers): program %.1f "
        "ms, bare %.1f ms\n",
        median(app_loaded), median(bare_loaded));
    auto above = [&](const char* step) -> std::optional<double> {
        auto it = tour.steps.find(step);
        if (it == tour.steps.end()) return std::nullopt;
        return mib(it->second.rss_kib - base_kib);
    };
    if (auto battle = above("live_battle"))
        std::printf("  live battle: %+.1f MiB, at most 60: %s\n", *battle,
                    verdict(*battle <= 60.0));
    if (auto history = above("history_13"))
        std::printf("  13 reports: %+.1f MiB, at most 120: %s\n", *history,
                    verdict(*history <= 120.0));
    if (tour.steps.contains("history_13") && tour.steps.contains("history_13_again")) {
        const auto& first = tour.steps.at("history_13");
        const auto& again = tour.steps.at("history_13_again");
        const double rss_growth = mib(again.rss_kib - first.rss_kib);
        const double heap_growth =
            (static_cast<double>(again.heap_bytes) - static_cast<double>(first.heap_bytes)) /
            1048576.0;
        std::printf("  second pass: RSS %+.1f MiB, heap %+.1f MiB, no growth (within 2 MiB): %s\n",
                    rss_growth, heap_growth, verdict(rss_growth <= 2.0 && heap_growth <= 2.0));
    }
    if (tour.steps.contains("before_armory") && tour.steps.contains("armory") &&
        tour.values.contains("armory_mesh_kib")) {
        const long mesh_kib = std::atol(tour.values.at("armory_mesh_kib").c_str());
        const long peak = tour.steps.at("armory").hwm_kib - tour.steps.at("before_armory").rss_kib;
        std::printf(
            "  Armory: %s triangles, mesh %.1f MiB, peak %.1f MiB above the resident "
            "memory before loading (%.2fx), at most 3x: %s\n",
            tour.values.count("armory_triangles") ? tour.values.at("armory_triangles").c_str()
                                                  : "?",
            mib(mesh_kib), mib(peak), mesh_kib > 0 ? static_cast<double>(peak) / mesh_kib : 0.0,
            verdict(peak <= 3 * mesh_kib));
        if (tour.values.contains("armory_peak_anon_kib"))
            std::printf(
                "    the reading with the most anonymous memory (every 2 ms), above before "
                "loading: anonymous %.1f MiB, file-backed %.1f MiB, heap in use %.1f MiB, "
                "%s ms after the view opened, ship %s\n",
                mib(std::atol(tour.values.at("armory_peak_anon_kib").c_str())),
                mib(std::atol(tour.values.at("armory_peak_file_kib").c_str())),
                mib(std::atol(tour.values.at("armory_peak_heap_kib").c_str())),
                tour.values.at("armory_peak_ms").c_str(),
                tour.values.at("armory_peak_drawn") == "1" ? "on screen" : "not yet drawn");
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return tour.status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--first-frame") return run_program(false);
    if (mode == "--tour") return run_program(true);
    int runs = 3;
    if (mode == "--runs" && argc > 2) runs = std::max(1, std::atoi(argv[2]));
    return run_probe(runs);
}
