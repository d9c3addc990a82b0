// Times the road from the roster file to statistics: the program's own start-up and battle
// monitor watch a temporary replays folder, with the fake statistics and publisher service in the
// same process holding every request 20 ms. For each battle the tool writes a fresh roster of 24
// new players into the folder, timestamps every status line the monitor publishes, and reports
// when the roster was shown (the first active status of that battle) and when every player had
// statistics (enrichment over, every row with statistics); then it removes the file and waits
// for the battle's end. One warm-up battle is not counted.
//
//   roster_timing [--path service|plain] [--battles N] [--delay-ms N] [--half-written]
//
// service: the statistics service's own provider (a key, healthy service) with the publisher
// proxy; plain: the plain client of any "/api/players" server. Prints one JSON line per battle
// and a closing summary line (median, minimum and maximum in ms). Everything it talks to is on
// 127.0.0.1; its settings, home and replays folders are temporary. With --half-written each roster
// is written in two halves 100 ms apart (the times still count from the first byte), and each
// battle line tells whether any status in between showed the last battle as ended. Links the
// core only.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.hpp"
#include "core/failure.hpp"
#include "core/json.hpp"
#include "fake_services/fake_stats_service.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kTeamSize = 12;
constexpr auto kBattleTimeout = std::chrono::seconds(30);

struct Options {
    bool service = true;
    int battles = 12;
    int delay_ms = 20;
    bool half_written = false;
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--path" && i + 1 < argc) {
            const std::string path = argv[++i];
            if (path != "service" && path != "plain") return std::nullopt;
            options.service = path == "service";
        } else if (arg == "--battles" && i + 1 < argc) {
            options.battles = std::atoi(argv[++i]);
            if (options.battles < 1 || options.battles > 1000) return std::nullopt;
        } else if (arg == "--half-written") {
            options.half_written = true;
        } else if (arg == "--delay-ms" && i + 1 < argc) {
            options.delay_ms = std::atoi(argv[++i]);
            if (options.delay_ms < 0 || options.delay_ms > 1000) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// What the monitor published, each status line with the moment it arrived.
struct StatusLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<Clock::time_point, json>> lines;
};

// A roster of 24 players never seen before: battle `number` of this run, the ships of the
// fixture roster, the recording player first.
json make_roster(const json& fixture, int number) {
    json arena = fixture;
    json vehicles = json::array();
    const json& ships = fixture.at("vehicles");
    for (int i = 0; i < 2 * kTeamSize; ++i) {
        const int relation = i == 0 ? 0 : (i < kTeamSize ? 1 : 2);
        json vehicle;
        vehicle["id"] = 700'000'000 + number * 100 + i;
        vehicle["name"] = "Timing_" + std::to_string(number) + "_Sailor_" + std::to_string(i);
        vehicle["relation"] = relation;
        vehicle["shipId"] = ships.at(static_cast<std::size_t>(i) % ships.size()).at("shipId");
        vehicles.push_back(std::move(vehicle));
    }
    arena["vehicles"] = std::move(vehicles);
    arena["playerName"] = "Timing_" + std::to_string(number) + "_Sailor_0";
    char date[32];
    std::snprintf(date, sizeof date, "27.12.2026 %02d:%02d:%02d", (number / 3600) % 24,
                  (number / 60) % 60, number % 60);
    arena["dateTime"] = date;
    return arena;
}

bool every_human_has_statistics(const json& status) {
    for (const char* team : {"allies", "enemies"}) {
        const json& rows = status.value(team, json::array());
        for (const json& row : rows) {
            if (row.value("is_bot", false)) continue;
            if (!row.contains("stats") || !row["stats"].is_object()) return false;
        }
    }
    return true;
}

struct BattleTiming {
    double shown_ms = -1;
    double stats_ms = -1;
    bool ended_while_reading = false;  // a status before the roster showed the last battle ended
};

// Waits until the battle with this date-time shows with statistics; the times from `written`.
BattleTiming time_battle(StatusLog& log, std::size_t from, const std::string& date_time,
                         Clock::time_point written) {
    BattleTiming timing;
    const auto ms = [&](Clock::time_point at) {
        return std::chrono::duration<double, std::milli>(at - written).count();
    };
    std::unique_lock lock(log.mutex);
    const auto deadline = Clock::now() + kBattleTimeout;
    std::size_t seen = from;
    for (;;) {
        for (; seen < log.lines.size(); ++seen) {
            const auto& [at, status] = log.lines[seen];
            if (timing.shown_ms < 0 && status.value("ended", false) == true)
                timing.ended_while_reading = true;
            if (status.value("active", false) != true ||
                status.value("date_time", std::string()) != date_time)
                continue;
            if (timing.shown_ms < 0) timing.shown_ms = ms(at);
            if (status.value("roster_enriching", true) == false &&
                every_human_has_statistics(status)) {
                timing.stats_ms = ms(at);
                return timing;
            }
        }
        if (log.changed.wait_until(lock, deadline) == std::cv_status::timeout) return timing;
    }
}

// Waits until a status after `from` is no longer active (the battle ended).
bool wait_for_end(StatusLog& log, std::size_t from) {
    std::unique_lock lock(log.mutex);
    const auto deadline = Clock::now() + kBattleTimeout;
    for (std::size_t seen = from;;) {
        for (; seen < log.lines.size(); ++seen)
            if (log.lines[seen].second.value("active", false) != true) return true;
        if (log.changed.wait_until(lock, deadline) == std::cv_status::timeout) return false;
    }
}

double percentile(std::vector<double> values, double part) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const double at = part * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The file written as a game that is slow about it might: half, a pause, the rest.
void write_in_halves(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text.substr(0, text.size() / 2) << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out << text.substr(text.size() / 2);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tidebell;
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: roster_timing [--path service|plain] [--battles N] [--delay-ms N]\n");
        return 2;
    }
    mark_main_thread();

    // Every folder the program writes to is a temporary one.
    const fs::path root =
        fs::temp_directory_path() / ("roster_timing_" + std::to_string(::getpid()));
    const fs::path replays = root / "replays";
    fs::create_directories(replays);
    fs::create_directories(root / "home");
    fs::create_directories(root / "appdata" / "TidebellMonitor");
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "home" / ".local" / "share").c_str(), 1);
    ::setenv("APPDATA", (root / "appdata").c_str(), 1);
    ::setenv("TIDEBELL_REPLAYS_PATH", replays.c_str(), 1);
    ::unsetenv("TIDEBELL_DEMO");
    // An existing settings file: no first-run demo, nothing uploaded.
    write_file(root / "appdata" / "TidebellMonitor" / "config.json",
               R"({"first_run_done": true, "share_battle_data": false})");

    testing::FakeStatsService fake;
    const auto delay = std::chrono::milliseconds(options->delay_ms);
    fake.http().set_observer(
        [delay](const testing::RecordedRequest&) { std::this_thread::sleep_for(delay); });
    ::setenv("BRINEDEX_API_URL", (options->service ? fake.site_url() : fake.base_url()).c_str(), 1);
    if (options->service) {
        ::setenv("BRINEDEX_API_KEY", "timing-key", 1);
    } else {
        ::unsetenv("BRINEDEX_API_KEY");
    }
    ::setenv("TIDEBELL_WG_PROXY_URL", fake.wg_proxy_url().c_str(), 1);
    ::setenv("TIDEBELL_ENCYCLOPEDIA_URL", fake.encyclopedia_url().c_str(), 1);

    std::ifstream fixture_file(fs::path(TIDEBELL_TEST_FIXTURES) / "arena" / "tempArenaInfo.json");
    const json fixture = json::parse(fixture_file);

    auto log = std::make_shared<StatusLog>();
    StatusListener listener;
    listener.full = [log](const json& status) {
        const auto at = Clock::now();
        std::lock_guard guard(log->mutex);
        log->lines.emplace_back(at, status);
        log->changed.notify_all();
    };
    const bool config_missing = run_startup_steps();
    const auto reader = start_battle_reader(config_missing, std::move(listener));

    std::vector<double> shown, stats;
    int failures = 0;
    const fs::path arena_path = replays / "tempArenaInfo.json";
    for (int battle = 0; battle <= options->battles; ++battle) {
        // Between battles the monitor idles for a varying part of its period.
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + (battle * 733) % 2700));
        const json roster = make_roster(fixture, battle + 1);
        std::size_t from = 0;
        {
            std::lock_guard guard(log->mutex);
            from = log->lines.size();
        }
        fake.http().clear_requests();
        const auto written = Clock::now();
        if (options->half_written) {
            write_in_halves(arena_path, roster.dump());
        } else {
            write_file(arena_path, roster.dump());
        }
        const BattleTiming timing =
            time_battle(*log, from, roster.at("dateTime").get<std::string>(), written);
        {
            std::lock_guard guard(log->mutex);
            from = log->lines.size();
        }
        std::size_t requests = 0, name_searches = 0;
        for (const testing::RecordedRequest& request : fake.http().requests()) {
            ++requests;
            name_searches += request.path.ends_with("/wows/account/list/");
        }
        fs::remove(arena_path);
        const bool ended = wait_for_end(*log, from);
        if (battle == 0) continue;  // the warm-up: ship database, health check, connections
        std::printf(
            "{\"battle\": %d, \"roster_shown_ms\": %.1f, \"statistics_ms\": %.1f, "
            "\"requests\": %zu, \"name_searches\": %zu%s%s}\n",
            battle, timing.shown_ms, timing.stats_ms, requests, name_searches,
            ended ? "" : ", \"no_end\": true",
            timing.ended_while_reading ? ", \"ended_while_reading\": true" : "");
        std::fflush(stdout);
        if (timing.shown_ms < 0 || timing.stats_ms < 0) {
            ++failures;
            continue;
        }
        shown.push_back(timing.shown_ms);
        stats.push_back(timing.stats_ms);
    }
    std::printf(
        "{\"path\": \"%s\", \"battles\": %zu, \"failed\": %d, "
        "\"roster_shown_ms\": {\"median\": %.1f, \"min\": %.1f, \"max\": %.1f}, "
        "\"statistics_ms\": {\"median\": %.1f, \"min\": %.1f, \"max\": %.1f}}\n",
        options->service ? "service" : "plain", shown.size(), failures, percentile(shown, 0.5),
        percentile(shown, 0), percentile(shown, 1), percentile(stats, 0.5), percentile(stats, 0),
        percentile(stats, 1));
    std::fflush(stdout);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    // The monitor thread never ends: leave without running the statics' destructors under it.
    std::_Exit(failures == 0 ? 0 : 1);
}
