// The clan dashboard answer (`get_clan_dashboard`) decoded into `ClanStats`: the dashboard the
// clan code writes, a loading answer, or a failure that carries only its error text.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "players/clan_records.hpp"
#include "players/player_stats.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

struct ClanDashboardAnswer {
    bool loading = false;
    std::string error;               // a failure's text, or the dashboard's own "error"
    std::optional<ClanStats> stats;  // the dashboard; none while loading or before an answer
    UnreadableElements unreadable;   // trend periods that were not objects
};

// The dashboard as the Clan tab reads it: every key optional, numbers of any JSON kind, the
// alternates ("battles_7d", "winRate"/"wr", "pr") tried in turn, a recruiting candidate's
// "account_id" and "region" kept for its link. Null is no answer yet (no dashboard); any other
// value that is not an object fails.
JsonRead<ClanDashboardAnswer> decode_clan_dashboard(const nlohmann::json& answer);

}  // namespace tidebell::ui
