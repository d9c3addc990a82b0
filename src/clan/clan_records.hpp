// What the clan code does with its plain records (players/clan_records.hpp): the empty
// dashboard, its JSON form, the order of the clan-battle teams and the placeholder clan entries.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "players/clan_records.hpp"

namespace tidebell {

// The empty dashboard every source starts from: region "eu", mode "clan", the rest empty.
ClanStats clan_stats_default();

// The dashboard object the window reads: camelCase keys at the top, snake_case inside, every
// object's keys in byte order, absent or non-finite numbers as null.
nlohmann::json clan_dashboard_json(const ClanStats& stats);

// The overview object: "account_id", "nickname", "region", "battles", "win_rate", "pr",
// "avg_damage", "clan_tag".
nlohmann::json player_overview_object(const PlayerOverview& overview);

// 0 for a team named exactly "Alpha", 1 for exactly "Bravo", 99 for any other name.
int division_rank(const DivisionRow& row);

// Alpha, then Bravo, then the others in the order given (a stable sort by division_rank).
void order_divisions(std::vector<DivisionRow>& rows);

// One entry per tag knowing only its tag; a repeated tag gives one entry.
std::map<std::string, ClanEntry> clan_entries_for_tags(const std::vector<std::string>& tags);

}  // namespace tidebell
