// BattleData: the state of the battle the monitor shows, the one value its status is built from.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"

namespace tidebell {

inline constexpr std::string_view kLookingForGameMessage = "Looking for World of Warships...";

struct BattleData {
    std::string message{kLookingForGameMessage};
    std::string map_name;
    std::string mode;
    std::string season;
    std::string date_time;
    std::string self_name;
    std::string stats_error;
    std::string self_clan_tag;
    std::vector<PlayerRow> allies;
    std::vector<PlayerRow> enemies;
    nlohmann::json ally_summary = nlohmann::json::object();
    nlohmann::json enemy_summary = nlohmann::json::object();
    nlohmann::json clan_battle = nlohmann::json::object();
    nlohmann::json wg_auth = nlohmann::json::object();
    nlohmann::json match_quality = nlohmann::json::object();
    nlohmann::json battle_narrative = nlohmann::json::object();
    bool active = false;
    bool loading = false;
    bool source_connected = false;
    bool stats_configured = false;
    bool stats_mock = false;
    bool is_clan_battle = false;
    bool replays_path_missing = false;
    bool roster_enriching = false;
    bool ended = false;
    // The watched folder when the user chose it; empty when it was found automatically.
    std::string replays_path_configured;
    // The watched folder however it was found (chosen, configured or detected); empty while
    // none is watched.
    std::string replays_path_watched;
    std::string watch_warning;
    // The key of the roster the rows came from (not published): statistics that arrive for
    // another key are dropped.
    std::string battle_key;
};

}  // namespace tidebell
