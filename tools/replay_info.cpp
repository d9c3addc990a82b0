// Prints what the program reads from one finished replay file as JSON: the game version, the
// recording player, the outcome, and each player's ship, team and results where the game version
// stores them. Links only the core library (no GUI); ships are named by id, no database is loaded.
#include <cstdio>

#include "core/json.hpp"
#include "monitor/arena_info.hpp"
#include "monitor/replay_reports.hpp"

int main(int argc, char** argv) {
    using namespace tidebell;
    using nlohmann::json;
    if (argc != 2) {
        std::fprintf(stderr, "usage: replay_info <file.wowsreplay>\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const json report = read_replay_battle_file(path, {new_ship_db(), std::nullopt});
    if (report.contains("error")) {
        std::printf("%s\n", indented_json(report).c_str());
        return 1;
    }
    json out = json::object();
    const ReplayHeaderRead header = read_replay_header_file(path);
    const auto version = header.header ? arena_game_version(header.header->arena) : std::nullopt;
    out["game_version"] = version ? game_version_text(*version) : std::string();
    out["player"] = report["self_name"];
    out["outcome"] = report["outcome"];
    out["has_results"] = report["has_results"];
    json players = json::array();
    for (const char* side : {"allies", "enemies"}) {
        for (const json& row : report[side]) {
            json player{{"name", row["name"]},
                        {"ship_id", row["ship_id"]},
                        {"team", side == std::string_view("allies") ? "ally" : "enemy"}};
            for (const char* key : {"damage", "frags", "xp"}) {
                if (row.contains(key)) player[key] = row[key];
            }
            players.push_back(std::move(player));
        }
    }
    out["players"] = std::move(players);
    std::printf("%s\n", indented_json(out).c_str());
    return 0;
}
