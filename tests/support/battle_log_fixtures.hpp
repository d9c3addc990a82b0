// Builders for the battle-log tests: battle status objects as the monitor publishes them, and
// match-log lines written straight into a log file.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "players/player_row.hpp"
#include "support/roster_builder.hpp"

namespace tidebell::testing {

// An active battle with its roster loaded, the teams in their JSON row form.
inline nlohmann::json battle_status(const std::string& date_time,
                                    const std::vector<PlayerRow>& allies,
                                    const std::vector<PlayerRow>& enemies) {
    nlohmann::json status = {{"active", true},
                             {"roster_enriching", false},
                             {"date_time", date_time},
                             {"mode", "Random Battle"},
                             {"allies", nlohmann::json::array()},
                             {"enemies", nlohmann::json::array()}};
    for (const auto& row : allies)
        status["allies"].push_back(serialize_player_row(row));
    for (const auto& row : enemies)
        status["enemies"].push_back(serialize_player_row(row));
    return status;
}

// A battle of two human teams of four destroyers whose account PRs are given.
inline nlohmann::json simple_battle(
    const std::string& date_time, std::initializer_list<double> ally_prs = {1000, 1100, 1200, 1300},
    std::initializer_list<double> enemy_prs = {900, 1000, 1100, 1200}) {
    std::vector<PlayerRow> allies, enemies;
    for (double pr : ally_prs)
        allies.push_back(player("ally").account_pr(pr).cls("DD"));
    for (double pr : enemy_prs)
        enemies.push_back(player("enemy").account_pr(pr).cls("DD"));
    return battle_status(date_time, allies, enemies);
}

// One match-log line as the log writes it.
inline nlohmann::json log_line(const std::string& key, std::vector<double> ally_pr,
                               std::vector<double> enemy_pr, std::optional<bool> outcome,
                               const std::string& region = "eu") {
    return {{"ally_cls", {"BB", "CA", "DD", "CV"}},
            {"ally_pr", ally_pr},
            {"enemy_cls", {"BB", "CL", "DD", "SS"}},
            {"enemy_pr", enemy_pr},
            {"key", key},
            {"mode", "Random Battle"},
            {"outcome", outcome ? nlohmann::json(*outcome) : nlohmann::json(nullptr)},
            {"region", region}};
}

// Writes the lines (values as compact JSON, texts as they are) to a file, replacing it; the
// folder is created when missing.
inline void write_lines(const std::filesystem::path& path,
                        const std::vector<nlohmann::json>& lines) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& line : lines)
        out << (line.is_string() ? line.get<std::string>() : line.dump()) << '\n';
}

}  // namespace tidebell::testing
