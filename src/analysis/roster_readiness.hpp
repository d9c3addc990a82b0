// How far a battle roster can be analysed: the readiness of the analysis panels (is there a
// roster, are statistics configured and loaded) and the scope of the roster (full team match,
// partial roster or only a duel of single players), by battle mode and roster size.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"

namespace tidebell {

// --- Readiness --------------------------------------------------------------------------------

// Readiness of the analysis panels. `phase` is one of "waiting", "loading", "partial", "ready"
// and "unavailable"; `message` is the line shown to the user (may be empty) and `hint` holds
// further lines.
struct AnalysisStatus {
    bool ready = false;
    std::string phase = "waiting";
    std::string message;
    std::vector<std::string> hint;
    std::int64_t loaded_players = 0;
    std::int64_t total_players = 0;
};

// {"ready", "phase", "message", "hint", "loaded_players", "total_players"}.
nlohmann::json analysis_status_json(const AnalysisStatus& status);

// Readiness of a roster. Players are counted as the Battle view counts them: every row that is
// not a bot, loaded when it has statistics or is known to have none to load (hidden profile,
// no PvP statistics, test ship, preload timed out).
//   no roster                      -> "waiting", "Waiting for battle roster…"
//   statistics not configured      -> "unavailable", "Player stats are not configured."
//     (demo statistics count as configured)
//   no player that could have any  -> "unavailable"
//   nobody loaded yet              -> "loading"
//   some loaded                    -> "partial"
//   everybody loaded               -> "ready" with an empty message
// A non-empty `stats_error` adds the hint "Stats API issue: " + error; demo statistics add a
// hint saying so.
AnalysisStatus assess_roster_readiness(std::span<const PlayerRow> allies,
                                       std::span<const PlayerRow> enemies, bool roster_present,
                                       bool stats_configured, bool demo_stats,
                                       std::string_view stats_error);

// --- Scope ------------------------------------------------------------------------------------

enum class ScopeKind { full, partial, duel };

// "full", "partial" or "duel".
std::string_view scope_kind_name(ScopeKind kind);

enum class BattleModeCategory { training, pve, ranked, clan, brawl, event, random, other };

// "training", "pve", "ranked", "clan", "brawl", "event", "random" or "other".
std::string_view battle_mode_category_name(BattleModeCategory category);

// Category of a battle-type display name, compared trimmed and ignoring ASCII case:
// "Random Battle" and "Division" are random, "Ranked Battle" ranked, "Clan Battle" clan,
// "Co-op Battle" and "Operation" pve, "Training" training, "Brawl" brawl; anything else
// (the generic "Battle", an empty text) is other.
BattleModeCategory battle_mode_category(std::string_view mode);

// What roster_scope_note answers for a roster.
struct RosterScope {
    ScopeKind kind = ScopeKind::duel;
    std::string note;
    std::string mode;  // the mode text, trimmed
    BattleModeCategory category = BattleModeCategory::other;
    std::int64_t eligible_players = 0;  // both teams
    std::int64_t eligible_allies = 0;
    std::int64_t eligible_enemies = 0;
    std::int64_t team_size = 0;  // the mode's usual players per team
    // Human players of one class each side needs before that class is compared.
    std::int64_t min_class_players = 2;
};

// The scope of a roster in a battle mode. Eligible players are those that are not bots, have an
// account id above 0 and do not hide their statistics. Training rooms and PvE are always a duel;
// otherwise 4 or fewer eligible players, or fewer than the mode's minimum, give a duel, at least
// the mode's full count a full scope, and counts between a partial one.
RosterScope roster_scope_note(std::string_view mode, std::span<const PlayerRow> allies,
                              std::span<const PlayerRow> enemies);

}  // namespace tidebell
