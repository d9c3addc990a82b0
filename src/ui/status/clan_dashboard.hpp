// The clan dashboard answer (`get_clan_dashboard`) decoded into `ClanStats`: the dashboard the
// clan code writes, a loading answer, or a failure that carries only its error text.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "players/clan_records.hpp"
#include "players/player_stats.hpp"

namespace tidebell::ui {

struct ClanDashboardAnswer {
    bool loading = false;
    std::string error;               // a failure's text, or the dashboard's own "error"
    std::optional<ClanStats> stats;  // the dashboard; none while loading or for a bare failure
};

// The dashboard's keys exactly as the clan code writes them; any other shape is an error.
JsonRead<ClanDashboardAnswer> decode_clan_dashboard(const nlohmann::json& answer);

}  // namespace tidebell::ui
