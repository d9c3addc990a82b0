// The battle narrative: a headline, bullet sentences (class matchups, carriers, clan stacks, the
// map's usual focal point) and up to three critical players, drawn from the two rosters with the
// same yardsticks as match quality.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/match_quality.hpp"
#include "analysis/roster_readiness.hpp"
#include "players/player_row.hpp"

namespace tidebell {

// --- Critical players -------------------------------------------------------------------------

struct CriticalPlayer {
    std::string name;        // trimmed, "Unknown" when empty
    std::string side;        // "ally" or "enemy"
    std::string ship_class;  // class bucket: CV, BB, CA or DD; empty when the class is unknown
    std::string reason;
    double pr = 0.0;
};

// Appends an entry for `row` unless it has no PR value or its side and lower-cased name are in
// `seen` already (the first reason given for a player wins).
void add_critical_player(std::vector<CriticalPlayer>& list, std::unordered_set<std::string>& seen,
                         const PlayerRow& row, std::string_view side, std::string_view reason);

// The strongest enemy, the strongest ally and everybody 110 PR or more away from their team's
// mean; at most three, highest PR first. Takes the rated rows of each team (rated_players).
std::vector<CriticalPlayer> select_critical_players(std::span<const PlayerRow* const> allies,
                                                    std::span<const PlayerRow* const> enemies);

// {"name", "side", "ship_class", "pr" (whole number, null when not finite), "reason"}.
nlohmann::json critical_player_json(const CriticalPlayer& player);

// --- Narrative --------------------------------------------------------------------------------

struct BattleNarrative {
    std::string headline;
    std::vector<std::string> bullets;
    std::vector<CriticalPlayer> critical_players;
    AnalysisStatus status;
    bool ready = false;
};

// The usual focal point of a map, by exact display name.
std::optional<std::string_view> map_note(std::string_view map_name);

// Rows whose class bucket is `code` upper-cased; a code that is not two characters matches none.
RowRefs players_of_class(std::span<const PlayerRow* const> rows, std::string_view code);
// Mean PR value of players_of_class, or none when none of them has one.
std::optional<double> class_mean_pr(std::span<const PlayerRow* const> rows, std::string_view code);

// Builds the narrative of a battle. The readiness inputs go to assess_roster_readiness unchanged.
BattleNarrative build_battle_narrative(std::span<const PlayerRow> allies,
                                       std::span<const PlayerRow> enemies, std::string_view mode,
                                       std::string_view map_name, bool roster_present,
                                       bool stats_configured, bool demo_stats,
                                       std::string_view stats_error);

// {"ready", "headline", "bullets", "critical_players", "status"}.
nlohmann::json battle_narrative_json(const BattleNarrative& narrative);

}  // namespace tidebell
