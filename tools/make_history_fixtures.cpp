// Writes the History tab's fixtures that come from real files into <fixtures>/ui/: the list
// entries and report objects of the two real replays of <fixtures>/replays, read as the program
// reads them (header index entry, full replay read). Ships are named from an empty ship
// database, as on a first start without game files.
//   make_history_fixtures tests/fixtures
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/files.hpp"
#include "core/json.hpp"
#include "monitor/replay_reports.hpp"
#include "refdata/ship_db.hpp"
#include "replay/replay_file.hpp"

int main(int argc, char** argv) {
    using namespace tidebell;
    using nlohmann::json;
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::cerr << "usage: make_history_fixtures <fixtures folder>\n";
        return 2;
    }
    const fs::path fixtures = argv[1];
    const ReplayReadContext context{new_ship_db(), std::nullopt};
    json battles = json::array();
    json reports = json::object();
    for (const char* file : {"20241107_152602_PWSD108-Oland_45_Zigzag.wowsreplay",
                             "20201117_104604_PWSD508-Orkan_50_Gold_harbor.wowsreplay"}) {
        const fs::path path = fixtures / "replays" / file;
        const ReplayHeaderRead header = read_replay_header_file(path);
        if (!header.header) {
            std::cerr << file << ": " << header.error << "\n";
            return 1;
        }
        auto entry = replay_list_entry(file, *header.header, context.ships);
        if (!entry) {
            std::cerr << file << ": no vehicles in the header\n";
            return 1;
        }
        battles.push_back(std::move(*entry));
        reports[file] = read_replay_battle_file(path, context);
    }
    const json out = {{"list", {{"available", true}, {"battles", battles}}}, {"reports", reports}};
    const fs::path target = fixtures / "ui" / "history_replays.json";
    if (const std::string error = write_file_atomic(target, indented_json(out) + "\n");
        !error.empty()) {
        std::cerr << target << ": " << error << "\n";
        return 1;
    }
    return 0;
}
