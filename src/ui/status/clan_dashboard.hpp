// The clan dashboard answer (`get_clan_dashboard`) decoded into `ClanStats`: the dashboard the
// clan code writes, a loading answer, or a failure that carries only its error text.
#pragma once

#include <cstdint>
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
    bool has_activity = false;       // "activity" is an object: the "Activity" card shows
    bool has_recruitment = false;    // "recruitment" is an object: the "Recruitment" card shows
    // "members_total" when it is written as an integer of at least 1: the header's member count.
    std::optional<std::int64_t> member_count;
};

// The dashboard as the Clan tab reads it: every key optional, numbers of any JSON kind, the
// alternates ("battles_7d", "winRate"/"wr", "pr") tried in turn, a missing activity count left
// absent, a recruiting candidate's "account_id" and "region" kept for its link. Null is no answer
// yet (no dashboard); any other value that is not an object fails.
JsonRead<ClanDashboardAnswer> decode_clan_dashboard(const nlohmann::json& answer);

}  // namespace tidebell::ui
