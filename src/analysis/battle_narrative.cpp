/*
 * Compares two rosters and puts the outcome into words, then into JSON. build_battle_narrative
 * first gets a readiness status and leaves early with its message when there is no roster or a
 * side has no rated rows. Otherwise it passes one narrative object to the duel or the full writer,
 * which set the headline and append bullets in reading order. The lists handed between the helpers
 * hold pointers to rows, some covering rated rows and some rows with a class, and the difference
 * matters for what is counted. Critical players come last and need a ready roster; without one the
 * status message replaces the headline.
 */
#include "analysis/battle_narrative.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/text_util.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {

namespace {

// Gap from the own team's mean PR that makes a player critical.
constexpr double kOutlierGap = 110.0;

// The fallback is chosen after trimming, so a name made of blanks also reads "Unknown".
std::string display_name(std::string_view name) {
    std::string_view trimmed = trim_unicode(name);
    return trimmed.empty() ? std::string("Unknown") : std::string(trimmed);
}

// Rows without a PR value stay out of both the sum and the count, so they do not pull the mean
// towards zero: 1000, none and 1400 give 1200.
std::optional<double> mean_pr(std::span<const PlayerRow* const> rows) {
    double sum = 0.0;
    std::size_t count = 0;
    for (const PlayerRow* row : rows) {
        if (auto pr = pr_value(*row)) {
            sum += *pr;
            ++count;
        }
    }
    // Covers an empty list as well as a list in which no row has a value; the division below needs
    // a count above zero.
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count);
}

// `d` is the allied mean minus the enemy mean, so a positive gap favours the own team. On each
// side the wider limit must be tested first, or its sentence could not be reached: 80 takes the
// first line, 40 the second, -35 the fourth. NaN fails each comparison and ends in the even
// sentence.
std::string_view headline_for_gap(double d) {
    if (d >= 75.0) return "Your team enters with a measurable statistical advantage.";
    if (d >= 35.0) return "Your team has a slight edge on paper.";
    if (d <= -75.0) return "The enemy team looks stronger on paper.";
    if (d <= -35.0) return "The enemy team has a slight statistical edge.";
    return "Teams look evenly matched — execution will matter more than stats.";
}

// Holds the size of the gap beside the finished sentence. The direction is already in the wording,
// so ranking needs the size alone.
struct ClassMatchup {
    double gap;  // |allied mean − enemy mean|
    std::string sentence;
};

// Up to two class matchup sentences, largest gap first.
std::vector<std::string> class_matchup_bullets(const RowRefs& rated_allies,
                                               const RowRefs& rated_enemies,
                                               const RowRefs& classed_allies,
                                               const RowRefs& classed_enemies,
                                               std::int64_t min_class_players) {
    struct ClassWord {
        std::string_view code;
        std::string_view word;
    };
    // Carriers are absent because carrier_bullet speaks for them. The order of this table also
    // decides between equal gaps in the stable sort below.
    static constexpr ClassWord kClasses[] = {
        {"BB", "battleships"}, {"CA", "cruisers"}, {"DD", "destroyers"}};
    std::vector<ClassMatchup> matchups;
    for (const ClassWord& cls : kClasses) {
        // Head counts come from the classed lists and the means further down from the rated lists,
        // so a player with a known class but no rating still helps a class reach the minimum.
        const auto ally_count =
            static_cast<std::int64_t>(players_of_class(classed_allies, cls.code).size());
        const auto enemy_count =
            static_cast<std::int64_t>(players_of_class(classed_enemies, cls.code).size());
        // Both teams must field enough ships of the class; one well-filled side gives nothing to
        // compare with.
        if (ally_count < min_class_players || enemy_count < min_class_players) continue;
        const auto ally_mean = class_mean_pr(rated_allies, cls.code);
        const auto enemy_mean = class_mean_pr(rated_enemies, cls.code);
        // A class can reach the head count and still have no rated player on one side, which
        // leaves that mean empty.
        if (!ally_mean || !enemy_mean) continue;
        const double d = *ally_mean - *enemy_mean;
        // Means of absurdly large ratings can overflow; such a gap is no matchup to rank.
        if (!std::isfinite(d) || std::fabs(d) < 45.0) continue;
        std::string sentence;
        // Gaps under 45 are gone by now, so the last branch can only mean -90 < d <= -45. Means of
        // 1500 and 1380 give 120, a clear edge; 1400 and 1460 give -60, a slight enemy edge.
        if (d >= 90.0)
            sentence = fmt::format("Your team has a clear edge in the {} matchup.", cls.word);
        else if (d >= 45.0)
            sentence = fmt::format("Your team looks slightly stronger in {}.", cls.word);
        else if (d <= -90.0)
            sentence = fmt::format("The enemy team has a clear edge in the {} matchup.", cls.word);
        else
            sentence = fmt::format("The enemy team looks slightly stronger in {}.", cls.word);
        // Stored without its sign so that an enemy edge of 120 ranks above an own edge of 60.
        matchups.push_back({std::fabs(d), std::move(sentence)});
    }
    // The sort is stable, so equal gaps keep the battleship, cruiser, destroyer order.
    std::stable_sort(matchups.begin(), matchups.end(),
                     [](const ClassMatchup& a, const ClassMatchup& b) { return a.gap > b.gap; });
    std::vector<std::string> bullets;
    for (std::size_t i = 0; i < matchups.size() && i < 2; ++i)
        bullets.push_back(std::move(matchups[i].sentence));
    return bullets;
}

// Presence is judged on the classed rows, so a carrier without a rating still counts as fielded.
// Ratings matter only once both teams have one.
std::optional<std::string> carrier_bullet(const RowRefs& classed_allies,
                                          const RowRefs& classed_enemies) {
    const RowRefs ally_cvs = players_of_class(classed_allies, "CV");
    const RowRefs enemy_cvs = players_of_class(classed_enemies, "CV");
    if (ally_cvs.empty() && enemy_cvs.empty()) return std::nullopt;
    if (enemy_cvs.empty())
        return "Your team has a carrier; the enemy does not — leverage spotting and strikes.";
    if (ally_cvs.empty())
        return "The enemy has a carrier and you do not — expect sustained air pressure.";
    // Both lists hold at least one carrier here, yet either mean may be missing when none of them
    // has a PR value. The neutral sentence at the end then serves, as it does for gaps under 45.
    const auto ally_mean = mean_pr(ally_cvs);
    const auto enemy_mean = mean_pr(enemy_cvs);
    if (ally_mean && enemy_mean) {
        const double d = *ally_mean - *enemy_mean;
        if (d >= 45.0) return "Both teams field a carrier — yours has the higher CV rating.";
        if (d <= -45.0) return "Both teams field a carrier — the enemy CV player looks stronger.";
    }
    return "Both teams field a carrier — air control may swing the game.";
}

// Joins the stacks of both teams into one bullet, such as "Division stacks: Your team stacked ABC
// (3 players); Enemy team stacked XYZ (4 players)." A tag shared by two players is not reported;
// the count must be three or more.
std::optional<std::string> clan_stack_bullet(const RowRefs& rated_allies,
                                             const RowRefs& rated_enemies) {
    std::vector<std::string> stacks;
    // Pointers avoid copying the lists, and the array order puts the own team's stacks first in
    // the sentence.
    const std::pair<std::string_view, const RowRefs*> sides[] = {{"Your team", &rated_allies},
                                                                 {"Enemy team", &rated_enemies}};
    for (const auto& [label, rows] : sides) {
        for (const auto& [tag, count] : clan_tag_groups(*rows))
            if (count > 2)
                stacks.push_back(fmt::format("{} stacked {} ({} players)", label, tag, count));
    }
    if (stacks.empty()) return std::nullopt;
    return fmt::format("Division stacks: {}.", fmt::join(stacks, "; "));
}

// Unlike the other bullet helpers this one has a sentence for any input: a blank name, "Unknown
// Map" and a map without a note all get the general advice.
std::string map_bullet(std::string_view map_name) {
    // Trimming must come before the lookup, since map_note compares the whole name exactly.
    std::string_view name = trim_unicode(map_name);
    if (!name.empty() && name != "Unknown Map") {
        if (auto note = map_note(name)) return std::string(*note);
    }
    return "Cap control, vision, and which flank wins first will likely decide the outcome.";
}

// Serves every scope that is not a duel. The bullets are appended, so the order of the steps is
// the order the reader sees. Class matchups and the map sentence need a full scope, while carriers
// and clan stacks are reported for smaller rosters too.
void full_narrative(BattleNarrative& narrative, const RosterScope& scope,
                    std::span<const PlayerRow> allies, std::span<const PlayerRow> enemies,
                    const RowRefs& rated_allies, const RowRefs& rated_enemies,
                    std::string_view map_name) {
    const auto ally_mean = mean_pr(rated_allies);
    const auto enemy_mean = mean_pr(rated_enemies);
    if (ally_mean && enemy_mean)
        narrative.headline = std::string(headline_for_gap(*ally_mean - *enemy_mean));
    else
        narrative.headline = "Waiting for enough player stats to read the matchup.";

    const bool full = scope.kind == ScopeKind::full;
    // Goes in first so that the reader learns about the limited scope before reading any
    // comparison.
    if (scope.kind == ScopeKind::partial) narrative.bullets.push_back(scope.note);
    // Built from the complete rosters rather than the rated rows, so the class counts do not
    // depend on who has a rating.
    const RowRefs classed_allies = players_with_class(allies);
    const RowRefs classed_enemies = players_with_class(enemies);
    if (full) {
        for (std::string& bullet :
             class_matchup_bullets(rated_allies, rated_enemies, classed_allies, classed_enemies,
                                   scope.min_class_players))
            narrative.bullets.push_back(std::move(bullet));
    }
    if (auto bullet = carrier_bullet(classed_allies, classed_enemies))
        narrative.bullets.push_back(std::move(*bullet));
    if (auto bullet = clan_stack_bullet(rated_allies, rated_enemies))
        narrative.bullets.push_back(std::move(*bullet));
    if (full) narrative.bullets.push_back(map_bullet(map_name));
}

// The label views a string literal, so it stays valid after the row it was made from is gone.
struct LabelledPr {
    double value;
    std::string_view label;
};

// The PR a duel compares and what it is: the same value pr_value takes, with its kind.
std::optional<LabelledPr> duel_pr(const PlayerRow& row) {
    // The number itself comes from pr_value; the rest of the function works out which kind it is.
    // Both must follow the same selection rule, or a duel would print a value under the wrong
    // label.
    const auto value = pr_value(row);
    if (!value) return std::nullopt;
    // This dereference relies on pr_value having returned nothing for a row without stats.
    const PlayerStats& stats = *row.stats;
    // The flag settles the kind before the individual stats are looked at.
    if (row.no_ship_battles) return LabelledPr{*value, "account PR"};
    const bool ship = stats.pr && std::isfinite(*stats.pr);
    const bool account = stats.account_pr && std::isfinite(*stats.account_pr);
    const bool ship_played = stats.ship_battles && *stats.ship_battles > 0;
    // Ship PR counts when the ship has been played, or when there is no usable account PR to
    // prefer. A ship PR of 1200 with zero ship battles and an account PR of 1500 is labelled
    // account PR; without the account PR it is labelled ship PR.
    if (ship && (ship_played || !account)) return LabelledPr{*value, "ship PR"};
    return LabelledPr{*value, "account PR"};
}

// Takes the first rated row of each team as the two players, so neither list may be empty;
// build_battle_narrative checks that before calling.
void duel_narrative(BattleNarrative& narrative, const RosterScope& scope, std::string_view mode,
                    const RowRefs& rated_allies, const RowRefs& rated_enemies) {
    const PlayerRow& you = *rated_allies.front();
    const PlayerRow& opponent = *rated_enemies.front();
    const std::string opponent_name = display_name(opponent.name);
    // The mode named by the scope wins over the caller's raw text. If both are blank, the headline
    // speaks of a small roster instead.
    const std::string_view mode_text = scope.mode.empty() ? trim_unicode(mode) : scope.mode;
    narrative.headline = mode_text.empty()
                             ? fmt::format("Small roster — you vs {}.", opponent_name)
                             : fmt::format("{} — you vs {}.", mode_text, opponent_name);

    const auto mine = duel_pr(you);
    const auto theirs = duel_pr(opponent);
    if (mine && theirs) {
        // Rounding is for display; the comparison uses the exact values. 1234.6 against 1200
        // prints as 1235 vs 1200 but counts as similar, because the gap of 34.6 is under 35.
        const std::string a_text = fmt::format("{:.0f}", round_half_even(mine->value));
        const std::string e_text = fmt::format("{:.0f}", round_half_even(theirs->value));
        const double d = mine->value - theirs->value;
        // Ship PR and account PR measure different things, so with unlike labels the two numbers
        // are stated without calling either higher.
        if (mine->label != theirs->label)
            narrative.bullets.push_back(fmt::format("Your {} {} vs {}'s {} {}.", mine->label,
                                                    a_text, opponent_name, theirs->label, e_text));
        else if (std::fabs(d) < 35.0)
            narrative.bullets.push_back(
                fmt::format("Similar {} ({} vs {}).", mine->label, a_text, e_text));
        else if (d > 0.0)
            narrative.bullets.push_back(
                fmt::format("Your {} is higher ({} vs {}).", mine->label, a_text, e_text));
        else
            narrative.bullets.push_back(fmt::format("{} has higher {} ({} vs your {}).",
                                                    opponent_name, theirs->label, e_text, a_text));
    }
    if (opponent.no_ship_battles)
        narrative.bullets.push_back(fmt::format(
            "No public stats for {} on this ship — account PR is shown instead.", opponent_name));
}

}  // namespace

// --- Critical players -------------------------------------------------------------------------

void add_critical_player(std::vector<CriticalPlayer>& list, std::unordered_set<std::string>& seen,
                         const PlayerRow& row, std::string_view side, std::string_view reason) {
    // Leaving before the key is stored means a row without PR does not mark its name as seen.
    const auto pr = pr_value(row);
    if (!pr) return;
    std::string name = display_name(row.name);
    // The side is part of the key, so players of the same name on opposite teams stay two entries.
    // Lower-casing makes spellings that differ only in case one player.
    std::string key = fmt::format("{}:{}", side, unicode_lower(name));
    // The insert tests and records in one step; its second result is false when the key was there
    // already.
    if (!seen.insert(std::move(key)).second) return;
    // Without ship data the class is unknown: no bucket rather than the catch-all cruiser.
    std::string bucket =
        row.ship_class.empty() ? std::string() : std::string(class_bucket(row.ship_class));
    list.push_back(CriticalPlayer{std::move(name), std::string(side), std::move(bucket),
                                  std::string(reason), *pr});
}

// Gathers candidates in order of importance of their reason, then sorts and cuts. `seen` is shared
// by all the additions, so a player who qualifies twice appears once, with the earlier reason.
std::vector<CriticalPlayer> select_critical_players(std::span<const PlayerRow* const> allies,
                                                    std::span<const PlayerRow* const> enemies) {
    // Keeps the PR beside its row so that the later passes need not ask pr_value again.
    struct Candidate {
        const PlayerRow* row;
        double pr;
    };
    auto candidates_of = [](std::span<const PlayerRow* const> rows) {
        std::vector<Candidate> out;
        for (const PlayerRow* row : rows)
            if (auto pr = pr_value(*row)) out.push_back({row, *pr});
        return out;
    };
    // Needs a non-empty list, which both callers check. The strict comparison keeps the first of
    // several equal ratings.
    auto strongest = [](const std::vector<Candidate>& candidates) {
        const Candidate* best = &candidates.front();
        for (const Candidate& c : candidates)
            if (c.pr > best->pr) best = &c;
        return best->row;
    };
    const std::vector<Candidate> ally_candidates = candidates_of(allies);
    const std::vector<Candidate> enemy_candidates = candidates_of(enemies);

    std::vector<CriticalPlayer> list;
    std::unordered_set<std::string> seen;
    // The strongest players are added ahead of the outliers, so someone who is both keeps the
    // reason given here.
    if (!enemy_candidates.empty())
        add_critical_player(list, seen, *strongest(enemy_candidates), "enemy",
                            "Highest enemy rating");
    if (!ally_candidates.empty())
        add_critical_player(list, seen, *strongest(ally_candidates), "ally",
                            "Top carry potential on your side");
    const std::pair<std::string_view, const std::vector<Candidate>*> sides[] = {
        {"ally", &ally_candidates}, {"enemy", &enemy_candidates}};
    for (const auto& [side, candidates] : sides) {
        if (candidates->empty()) continue;
        double sum = 0.0;
        for (const Candidate& c : *candidates)
            sum += c.pr;
        // The mean includes the player being measured. PRs of 1000, 1100 and 1500 average 1200, so
        // the gaps are -200, -100 and 300; the first and last reach 110 and are added.
        const double mean = sum / static_cast<double>(candidates->size());
        for (const Candidate& c : *candidates) {
            const double gap = c.pr - mean;
            if (std::fabs(gap) >= kOutlierGap)
                add_critical_player(
                    list, seen, *c.row, side,
                    gap > 0.0 ? "Well above team average" : "Well below team average");
        }
    }
    // PR values are finite, so the order is a strict weak one.
    std::stable_sort(list.begin(), list.end(),
                     [](const CriticalPlayer& a, const CriticalPlayer& b) { return a.pr > b.pr; });
    // The cut follows the sort, so the lowest PRs drop out first. Being the strongest of a side
    // does not guarantee a place when three others rate higher.
    if (list.size() > 3) list.resize(3);
    return list;
}

nlohmann::json critical_player_json(const CriticalPlayer& player) {
    nlohmann::json pr = nullptr;
    // JSON has no number for NaN or infinity, so such a value stays null.
    if (std::isfinite(player.pr)) {
        // Ties go to the even number: 1200.5 becomes 1200 and 1201.5 becomes 1202. The limit
        // tested next lies just below the 64-bit maximum, beyond which the cast would be
        // undefined.
        const double rounded = round_half_even(player.pr);
        // Whole numbers are written as integers while they fit one.
        if (std::fabs(rounded) < 9.2e18)
            pr = static_cast<std::int64_t>(rounded);
        else
            pr = rounded;
    }
    return nlohmann::json{
        {"name", player.name}, {"side", player.side},     {"ship_class", player.ship_class},
        {"pr", std::move(pr)}, {"reason", player.reason},
    };
}

// --- Narrative --------------------------------------------------------------------------------

std::optional<std::string_view> map_note(std::string_view map_name) {
    // The table is static and its views point at literals, so a returned note outlives the call.
    // Names match with exact case and spelling.
    static constexpr std::pair<std::string_view, std::string_view> kNotes[] = {
        {"Two Brothers", "Cap B and mid control usually decide this map."},
        {"Hotspot", "The central B cap and crossfire lanes are the usual focal point."},
        {"Islands of Ice", "C cap and the southern push often swing the match."},
        {"Fault Line", "A and C caps split the map — early vision on the flanks matters."},
        {"Solomon Islands", "B cap in the channel is frequently the tipping point."},
        {"Land of Fire", "Mid and B cap trades decide most games here."},
        {"Sleeping Giant", "B cap and the narrow middle are where teams collide."},
        {"Mountain Range", "Side caps and cross-map spotting decide the tempo."},
        {"Shatter", "Ice lanes make B cap and mid pushes high risk, high reward."},
        {"Ocean", "Open water — spotting and cap timing matter more than a single lane."},
        {"Estuary", "River control and the inner caps often decide the outcome."},
        {"Trident", "Three caps in close range — first secure cap usually snowballs."},
        {"Warrior's Path", "The long middle and B cap are typical choke points."},
        {"Neighbors", "Close spawns make early cap fights and DD vision decisive."},
        {"Haven", "Harbor caps reward coordinated pushes into confined waters."},
        {"The Atlantic", "Wide flanks mean cap trades and crossfires set the pace."},
        {"Tears of the Desert", "Mid island and B cap control shape most games."},
        {"Northern Waters", "Tight channels — DD play and cap denial are critical."},
        {"Crash Zone Alpha", "Rocky lanes make cap control and radar timing key."},
    };
    for (const auto& [map, note] : kNotes)
        if (map == map_name) return note;
    return std::nullopt;
}

RowRefs players_of_class(std::span<const PlayerRow* const> rows, std::string_view code) {
    RowRefs out;
    // A code of another length cannot equal a two-letter bucket, so the rows need not be scanned.
    if (code.size() != 2) return out;
    // Upper-cases ASCII letters by hand, independent of the locale: "bb" matches the bucket "BB".
    // The rows themselves are compared through class_bucket, not by their raw class text.
    std::string wanted(code);
    for (char& c : wanted)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const PlayerRow* row : rows)
        if (class_bucket(row->ship_class) == wanted) out.push_back(row);
    return out;
}

std::optional<double> class_mean_pr(std::span<const PlayerRow* const> rows, std::string_view code) {
    // The temporary list lives until mean_pr has returned, so the span made from it stays valid.
    return mean_pr(players_of_class(rows, code));
}

BattleNarrative build_battle_narrative(std::span<const PlayerRow> allies,
                                       std::span<const PlayerRow> enemies, std::string_view mode,
                                       std::string_view map_name, bool roster_present,
                                       bool stats_configured, bool demo_stats,
                                       std::string_view stats_error) {
    BattleNarrative narrative;
    // Computed before any exit because each returned narrative carries the status.
    narrative.status = assess_roster_readiness(allies, enemies, roster_present, stats_configured,
                                               demo_stats, stats_error);
    // Replaces whatever was written with the status message and its hints, so an early exit still
    // tells the reader what is awaited.
    auto not_ready = [&narrative] {
        narrative.headline = narrative.status.message;
        narrative.bullets = narrative.status.hint;
        narrative.critical_players.clear();
        narrative.ready = false;
        return narrative;
    };
    if (!roster_present) return not_ready();
    const RowRefs rated_allies = rated_players(allies);
    const RowRefs rated_enemies = rated_players(enemies);
    // One rated side is not enough for a comparison. This check also protects the front() calls in
    // duel_narrative.
    if (rated_allies.empty() || rated_enemies.empty()) return not_ready();
    if (narrative.status.phase == "unavailable") return not_ready();

    // Both sides having rated rows does not make the roster ready. The text is written either way
    // and adjusted at the end.
    narrative.ready = analysis_roster_ready(allies, enemies);
    const RosterScope scope = roster_scope_note(mode, allies, enemies);
    if (scope.kind == ScopeKind::duel)
        duel_narrative(narrative, scope, mode, rated_allies, rated_enemies);
    else
        full_narrative(narrative, scope, allies, enemies, rated_allies, rated_enemies, map_name);

    if (narrative.ready) {
        narrative.critical_players = select_critical_players(rated_allies, rated_enemies);
    } else {
        // Must run after the writers, which set their own headline. In phases other than those
        // tested below, the bullets remain under the status message as a preliminary reading.
        narrative.headline = narrative.status.message;
        const std::string& phase = narrative.status.phase;
        if (phase == "unavailable" || phase == "loading" || phase == "waiting")
            narrative.bullets.clear();
    }
    return narrative;
}

nlohmann::json battle_narrative_json(const BattleNarrative& narrative) {
    // Starts as an array so that no critical players gives [] and not null.
    nlohmann::json players = nlohmann::json::array();
    for (const CriticalPlayer& player : narrative.critical_players)
        players.push_back(critical_player_json(player));
    return nlohmann::json{
        {"ready", narrative.ready},
        {"headline", narrative.headline},
        {"bullets", narrative.bullets},
        {"critical_players", std::move(players)},
        {"status", analysis_status_json(narrative.status)},
    };
}

}  // namespace tidebell
