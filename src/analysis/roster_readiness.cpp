/*
 * Turns two teams of player rows into two separate verdicts, neither of which keeps state between
 * calls. The readiness path counts every non-bot row, counts those whose statistics are settled,
 * and walks a chain of tests whose order decides the phase. The scope path sorts the mode text
 * into a category, takes that category's thresholds, and compares them with the eligible rows of
 * both teams together. The two counts can differ: a player with hidden statistics counts as loaded
 * for readiness but is not eligible for scope.
 */
#include "analysis/roster_readiness.hpp"

#include <fmt/format.h>

#include "analysis/roster_rules.hpp"
#include "core/text_util.hpp"

namespace tidebell {

namespace {

// A player whose statistics have arrived, or who is known to have none to load.
bool is_loaded(const PlayerRow& row) {
    // The flags count as settled because no statistics need follow them. Without them one hidden
    // profile or timed-out preload would hold the roster at "partial".
    return row.stats.has_value() || row.stats_hidden || row.no_pvp_stats || row.ship_is_test ||
           row.stats_preload_timeout;
}

// The two thresholds are compared with the eligible players of both teams added up, while the team
// size is for one side. The note is a view of a string literal, so the struct can be returned and
// copied freely.
struct ModeRules {
    std::int64_t minimum;  // fewer eligible players than this: only a duel
    std::int64_t full;     // at least this many: a full team comparison
    std::int64_t team_size;
    std::int64_t min_class_players;
    std::string_view note;
};

// Training rooms and PvE are always a duel, so their counts only fill the record.
ModeRules mode_rules(BattleModeCategory category) {
    switch (category) {
        case BattleModeCategory::random:
            return {10, 20, 12, 2, "Random battles usually field 12 players per team."};
        case BattleModeCategory::ranked:
            return {4, 8, 6, 1, "Ranked battles field small teams, so each player weighs more."};
        case BattleModeCategory::clan:
            return {4, 6, 7, 1, "Clan battles pit two organised teams of seven."};
        case BattleModeCategory::brawl:
            return {4, 6, 5, 1, "Brawls field small teams, so each player weighs more."};
        case BattleModeCategory::event:
            return {4, 8, 8, 1, "Event battles can use their own team sizes and rules."};
        case BattleModeCategory::training:
            return {6, 10, 12, 2,
                    "Training rooms are set up by players — only direct player comparisons are "
                    "shown."};
        case BattleModeCategory::pve:
            return {6, 10, 12, 2,
                    "Co-op battles and operations are fought against bots — only direct player "
                    "comparisons are shown."};
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enumerators. With no default label, compilers can warn when a new category is not
        // handled here.
        case BattleModeCategory::other:
            break;
    }
    return {6, 10, 12, 2,
            "This battle type is not matchmade like random battles — read the comparison with "
            "care."};
}

}  // namespace

nlohmann::json analysis_status_json(const AnalysisStatus& status) {
    return nlohmann::json{
        {"ready", status.ready},
        {"phase", status.phase},
        {"message", status.message},
        {"hint", status.hint},
        {"loaded_players", status.loaded_players},
        {"total_players", status.total_players},
    };
}

AnalysisStatus assess_roster_readiness(std::span<const PlayerRow> allies,
                                       std::span<const PlayerRow> enemies, bool roster_present,
                                       bool stats_configured, bool demo_stats,
                                       std::string_view stats_error) {
    AnalysisStatus status;
    // Trimming comes first, so an error text of blanks only adds no hint.
    std::string_view error = trim_unicode(stats_error);
    // Both hints are gathered before any return below, so every phase carries them, including
    // "waiting" and "unavailable".
    if (!error.empty()) status.hint.push_back(fmt::format("Stats API issue: {}", error));
    if (demo_stats)
        status.hint.emplace_back("Using demo stats — connect brinedex for live player ratings.");

    // Returns before the count, so both player counts stay 0 in this phase even if rows were
    // passed in.
    if (!roster_present) {
        status.phase = "waiting";
        status.message = "Waiting for battle roster…";
        return status;
    }

    for (auto team : {allies, enemies}) {
        for (const PlayerRow& row : team) {
            // Bots stay out of both counts: 9 loaded players facing 9 bots read as 9 of 9, which
            // is "ready".
            if (row.is_bot) continue;
            ++status.total_players;
            if (is_loaded(row)) ++status.loaded_players;
        }
    }

    // The order of this chain matters. Missing configuration is tested first, so it is reported
    // whatever the counts are, and demo statistics lift that test.
    if (!stats_configured && !demo_stats) {
        status.phase = "unavailable";
        status.message = "Player stats are not configured.";
    } else if (status.total_players == 0) {
        // Must be tested before the loaded count: a roster of bots also has 0 loaded players and
        // would otherwise report "loading" with nothing left to arrive.
        status.phase = "unavailable";
        status.message = "No player stats to analyse — this roster has no human players.";
    } else if (status.loaded_players == 0) {
        status.phase = "loading";
        status.message = "Loading player stats…";
    } else if (status.loaded_players < status.total_players) {
        // Reached with at least one player loaded and at least one still open, for example 17 of
        // 24.
        status.phase = "partial";
        status.message = fmt::format("Stats loaded for {} of {} players.", status.loaded_players,
                                     status.total_players);
    } else {
        status.phase = "ready";
        // The one place where ready becomes true, so the flag and the "ready" phase stay in step.
        // The message keeps its empty default.
        status.ready = true;
    }
    return status;
}

std::string_view scope_kind_name(ScopeKind kind) {
    switch (kind) {
        case ScopeKind::full:
            return "full";
        case ScopeKind::partial:
            return "partial";
        case ScopeKind::duel:
            // The duel case shares the return after the switch, so a value outside the enumerators
            // also reads as "duel", the narrowest scope.
            break;
    }
    return "duel";
}

std::string_view battle_mode_category_name(BattleModeCategory category) {
    switch (category) {
        case BattleModeCategory::training:
            return "training";
        case BattleModeCategory::pve:
            return "pve";
        case BattleModeCategory::ranked:
            return "ranked";
        case BattleModeCategory::clan:
            return "clan";
        case BattleModeCategory::brawl:
            return "brawl";
        case BattleModeCategory::event:
            return "event";
        case BattleModeCategory::random:
            return "random";
        case BattleModeCategory::other:
            break;
    }
    return "other";
}

BattleModeCategory battle_mode_category(std::string_view mode) {
    // Whole texts are compared, not parts of them: " RANKED BATTLE " matches after trimming and
    // lowering, while "Ranked" alone falls through to other.
    std::string key = ascii_lower(trim_unicode(mode));
    if (key == "random battle" || key == "division") return BattleModeCategory::random;
    if (key == "ranked battle") return BattleModeCategory::ranked;
    if (key == "clan battle") return BattleModeCategory::clan;
    if (key == "co-op battle" || key == "operation") return BattleModeCategory::pve;
    if (key == "training") return BattleModeCategory::training;
    if (key == "brawl") return BattleModeCategory::brawl;
    return BattleModeCategory::other;
}

RosterScope roster_scope_note(std::string_view mode, std::span<const PlayerRow> allies,
                              std::span<const PlayerRow> enemies) {
    RosterScope scope;
    scope.mode = std::string(trim_unicode(mode));
    // Works on the trimmed text stored just above, which the waiting note further down also
    // prints.
    scope.category = battle_mode_category(scope.mode);
    for (const PlayerRow& row : allies)
        if (is_eligible(row)) ++scope.eligible_allies;
    for (const PlayerRow& row : enemies)
        if (is_eligible(row)) ++scope.eligible_enemies;
    scope.eligible_players = scope.eligible_allies + scope.eligible_enemies;

    const ModeRules rules = mode_rules(scope.category);
    scope.team_size = rules.team_size;
    scope.min_class_players = rules.min_class_players;

    // Hidden players are missing from this count. A random battle of 24 players with 5 hidden
    // gives 19, one short of the full threshold of 20, and so gets a partial scope.
    const std::int64_t count = scope.eligible_players;
    if (scope.category == BattleModeCategory::training ||
        scope.category == BattleModeCategory::pve) {
        // Decided before any count is looked at, so even a full training room stays a duel.
        scope.kind = ScopeKind::duel;
        scope.note = std::string(rules.note);
    } else if (count <= 4) {
        // Catches 4 before the mode minimum is compared. Modes with a minimum of 4 therefore go
        // from this note straight to partial at 5 players and do not show the waiting note.
        scope.kind = ScopeKind::duel;
        scope.note = "Very small roster — only direct player comparisons are shown.";
    } else if (count < rules.minimum) {
        // Reached by random battles with 5 to 9 eligible players and by the category other with
        // exactly 5.
        scope.kind = ScopeKind::duel;
        // An empty mode text is printed as "Battle". With 7 eligible players in "Random Battle"
        // the note says that about 12 per team are expected.
        scope.note = fmt::format("Waiting for more players — {} expects about {} per team.",
                                 scope.mode.empty() ? std::string_view("Battle") : scope.mode,
                                 rules.team_size);
    } else if (count >= rules.full) {
        // The full threshold may lie below two complete teams: 20 of 24 is enough for random
        // battles, so a few hidden players do not block the full comparison.
        scope.kind = ScopeKind::full;
        scope.note = std::string(rules.note);
    } else {
        scope.kind = ScopeKind::partial;
        scope.note = fmt::format("{} players loaded — {}", count, rules.note);
    }
    return scope;
}

}  // namespace tidebell
