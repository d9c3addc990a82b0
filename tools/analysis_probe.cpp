// Runs the Matchmaking and What-if tabs' four commands (the personal matchmaking analysis, the
// server-wide sample of its region, the simulation and the ship builds of the roster's ships)
// for a battle status file, as the window calls them, and prints their answers as JSON: a first
// round as the window sees it at once (loading answers), then the queued background jobs run one
// after another on this thread, then a second round from the stored results. With --demo the
// demo battle stands in for the file's roster and the answers come at once, without any request.
// Otherwise it refuses to run unless BRINEDEX_API_URL and TIDEBELL_WG_PROXY_URL both name
// loopback hosts, so it never reaches a real service. Links the core only.
//
//   analysis_probe [--demo] <status.json>
//
// The status file holds the keys the commands read: "allies" and "enemies" (player rows),
// "self_name", and optionally "date_time", "mode" and "map_name" for the ship-builds label.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands/api_state.hpp"
#include "commands/command_runner.hpp"
#include "commands/matchmaking_commands.hpp"
#include "commands/whatif_commands.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/json_members.hpp"
#include "monitor/battle_reader.hpp"
#include "players/stats_mapping.hpp"
#include "probe_loopback.hpp"
#include "stats/stats_provider.hpp"

namespace {

using namespace tidebell;
using nlohmann::json;

constexpr std::uint64_t kMaxStatusBytes = 4 << 20;

struct Probe {
    std::shared_ptr<ApiState> state;
    std::vector<BackgroundJob> queued;
};

json round_of_answers(Probe& probe, const json& status) {
    json out = json::object();
    const json analysis = get_matchmaking_analysis(probe.state, 0, "");
    out["get_matchmaking_analysis"] = analysis;
    out["request_mm_global"] = request_mm_global(probe.state, text_member(analysis, "region"));
    out["simulate_stats"] = simulate_stats(probe.state, json::object());
    std::vector<std::int64_t> ship_ids;
    std::string region;
    for (const char* team : {"allies", "enemies"}) {
        for (const PlayerRow& row : roster_rows_from_json(status, team)) {
            if (row.ship_id > 0 &&
                std::find(ship_ids.begin(), ship_ids.end(), row.ship_id) == ship_ids.end())
                ship_ids.push_back(row.ship_id);
            if (region.empty() && !row.is_bot)
                region = region_from_account_id(row.account_id).value_or("");
        }
    }
    const std::string label = "live|" + text_member(status, "date_time") + "|" +
                              text_member(status, "mode") + "|" + text_member(status, "map_name");
    out["request_ship_builds"] =
        request_ship_builds(probe.state, label, ship_ids, region.empty() ? "eu" : region);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool demo = argc == 3 && std::string_view(argv[1]) == "--demo";
    if (argc != 2 && !demo) {
        std::fprintf(stderr, "usage: analysis_probe [--demo] <status.json>\n");
        return 2;
    }
    if (!demo) {
        for (const char* variable : {"BRINEDEX_API_URL", "TIDEBELL_WG_PROXY_URL"}) {
            if (!probe::names_loopback(variable)) {
                std::fprintf(stderr,
                             "analysis_probe: %s must name a loopback host (127.0.0.1 or "
                             "*.localhost); refusing to reach a real service\n",
                             variable);
                return 2;
            }
        }
    }
    const char* path = argv[argc - 1];
    FileRead read = read_file_capped(path, kMaxStatusBytes);
    JsonParse parsed = read.ok() ? parse_json_guarded(read.bytes) : JsonParse{};
    if (!parsed || !parsed.value->is_object()) {
        std::fprintf(stderr, "analysis_probe: %s is no readable status file\n", path);
        return 1;
    }
    json status = *parsed.value;

    Probe probe;
    auto reader =
        new_battle_reader({}, demo ? std::make_shared<StatsProvider>() : create_stats_client());
    probe.state = api_state_new(reader, [&probe](BackgroundJob job) {
        probe.queued.push_back(std::move(job));
        return std::string();
    });
    if (demo) {
        status = set_demo_battle(*reader, true);
    } else {
        update_battle(*reader, [&status](BattleData& battle) {
            battle.active = true;
            battle.allies = roster_rows_from_json(status, "allies");
            battle.enemies = roster_rows_from_json(status, "enemies");
            battle.self_name = text_member(status, "self_name");
        });
    }

    json out = json::object();
    out["mode"] = demo ? "demo" : "service";
    out["first"] = round_of_answers(probe, status);
    out["jobs_run"] = probe.queued.size();
    while (!probe.queued.empty()) {
        std::vector<BackgroundJob> jobs = std::move(probe.queued);
        probe.queued.clear();
        for (BackgroundJob& job : jobs)
            job();
    }
    out["second"] = round_of_answers(probe, status);
    std::printf("%s\n", indented_json(out).c_str());
    return 0;
}
