/*
 * Decides which roster rows count and which figure speaks for each, so that the analyses built on
 * it agree. The row tests build on one another: an eligible row is a human row that does not hide
 * its statistics. The PR and win-rate pickers drop non-finite numbers before choosing between ship
 * and account figures, and the list builders, coverage counts and readiness test all go through
 * these same helpers. A change to one test or picker therefore reaches every count made from it.
 */
#include "analysis/roster_rules.hpp"

#include <algorithm>
#include <cmath>

#include "core/text_util.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {

namespace {

// Turning NaN and infinities into an empty value here lets the pickers below test for presence
// alone.
std::optional<double> finite(const std::optional<double>& value) {
    if (value && std::isfinite(*value)) return value;
    return std::nullopt;
}

// Expects a name made by class_bucket and gives its place in ClassCounts. A raw "SS" would land in
// slot 2 with CA instead of slot 3, so class texts must go through class_bucket first.
std::size_t bucket_index(std::string_view bucket) {
    if (bucket == "CV") return 0;
    if (bucket == "BB") return 1;
    if (bucket == "DD") return 3;
    return 2;
}

}  // namespace

bool is_human(const PlayerRow& row) {
    return !row.is_bot && row.account_id > 0;
}

bool is_eligible(const PlayerRow& row) {
    return is_human(row) && !row.stats_hidden;
}

std::optional<double> pr_value(const PlayerRow& row) {
    if (!row.stats) return std::nullopt;
    const PlayerStats& stats = *row.stats;
    const auto ship = finite(stats.pr);
    const auto account = finite(stats.account_pr);
    if (!ship && !account) return std::nullopt;
    // Ship PR 1500 and account PR 1300 give 1300 here; the ship PR serves only when there is no
    // account PR.
    if (row.no_ship_battles) return account ? account : ship;
    // A missing battle count is treated like 0. Ship PR 1900 without a count and account PR 1400
    // give 1400, and without the account PR the result is 1900.
    if (ship && stats.ship_battles && *stats.ship_battles > 0) return ship;
    return account ? account : ship;
}

std::optional<double> wr_value(const PlayerRow& row) {
    if (!row.stats) return std::nullopt;
    const PlayerStats& stats = *row.stats;
    // Stricter than the PR rule: there is no way back to the ship win rate, so the result may be
    // empty although one is present.
    if (row.no_ship_battles) return finite(stats.account_wr);
    if (auto ship = finite(stats.ship_wr)) return ship;
    return finite(stats.account_wr);
}

RowRefs rated_players(std::span<const PlayerRow> team) {
    RowRefs out;
    out.reserve(team.size());
    for (const PlayerRow& row : team)
        if (is_eligible(row)) out.push_back(&row);
    return out;
}

RowRefs players_with_class(std::span<const PlayerRow> team) {
    RowRefs out;
    out.reserve(team.size());
    // Tests for human rather than eligible rows, because a hidden profile does not hide the ship's
    // class.
    for (const PlayerRow& row : team)
        if (is_human(row) && !row.ship_class.empty()) out.push_back(&row);
    return out;
}

RatedCoverage rated_coverage(std::span<const PlayerRow> allies,
                             std::span<const PlayerRow> enemies) {
    RatedCoverage coverage;
    for (const PlayerRow& row : allies) {
        if (!is_human(row)) continue;
        ++coverage.human_allies;
        // Counted only after the human test, so the rated count cannot exceed the human count of
        // its side. Hidden players raise the human count alone.
        if (is_eligible(row) && pr_value(row)) ++coverage.rated_allies;
    }
    for (const PlayerRow& row : enemies) {
        if (!is_human(row)) continue;
        ++coverage.human_enemies;
        if (is_eligible(row) && pr_value(row)) ++coverage.rated_enemies;
    }
    return coverage;
}

std::vector<double> pr_values(std::span<const PlayerRow* const> rows) {
    std::vector<double> out;
    out.reserve(rows.size());
    // Rows without a PR are left out, so the result may be shorter than the input and positions in
    // the two lists need not match.
    for (const PlayerRow* row : rows)
        if (auto pr = pr_value(*row)) out.push_back(*pr);
    return out;
}

std::vector<double> wr_values(std::span<const PlayerRow* const> rows) {
    std::vector<double> out;
    out.reserve(rows.size());
    for (const PlayerRow* row : rows)
        if (auto wr = wr_value(*row)) out.push_back(*wr);
    return out;
}

std::string_view class_bucket(std::string_view ship_class) {
    // Any text that is not two bytes long is CA at once, the empty text included, before a
    // lower-case copy is made.
    if (ship_class.size() != 2) return "CA";
    std::string code = ascii_lower(ship_class);
    if (code == "cv") return "CV";
    if (code == "bb") return "BB";
    if (code == "dd" || code == "ss") return "DD";
    return "CA";
}

ClassCounts class_counts(std::span<const PlayerRow* const> rows) {
    // The braces set all four counters to 0; a plain declaration would leave them indeterminate
    // before the increments.
    ClassCounts counts{};
    for (const PlayerRow* row : rows)
        ++counts[bucket_index(class_bucket(row->ship_class))];
    return counts;
}

std::vector<std::pair<std::string, std::int64_t>> clan_tag_groups(
    std::span<const PlayerRow* const> rows) {
    std::vector<std::pair<std::string, std::int64_t>> groups;
    // Maps each tag to its position in the result, which gives quick lookup while the vector keeps
    // the order of first appearance.
    std::unordered_map<std::string, std::size_t> index;
    for (const PlayerRow* row : rows) {
        std::string_view trimmed = trim_unicode(row->clan_tag);
        if (trimmed.empty()) continue;
        std::string tag = unicode_upper(trimmed);
        // The map copies the tag, so it can still be moved into the group below. The current size
        // is the position the new group will take. Tags "abc", "XYZ", "ABC" give ("ABC", 2),
        // ("XYZ", 1).
        auto [it, inserted] = index.try_emplace(tag, groups.size());
        if (inserted)
            groups.emplace_back(std::move(tag), 1);
        else
            ++groups[it->second].second;
    }
    return groups;
}

bool analysis_roster_ready(std::span<const PlayerRow> allies, std::span<const PlayerRow> enemies) {
    const RowRefs rated_allies = rated_players(allies);
    const RowRefs rated_enemies = rated_players(enemies);
    if (rated_allies.empty() || rated_enemies.empty()) return false;
    for (const RowRefs* team : {&rated_allies, &rated_enemies}) {
        bool any_pr = false;
        for (const PlayerRow* row : *team) {
            const bool has_pr = pr_value(*row).has_value();
            // One row that is still loading without a PR blocks the whole roster at once, even if
            // its team-mates already have theirs.
            if (row->stats_preloading && !has_pr) return false;
            any_pr = any_pr || has_pr;
        }
        // Covers a team whose loading has ended without any PR: there is nothing to compare, so
        // the roster stays not ready.
        if (!any_pr) return false;
    }
    return true;
}

}  // namespace tidebell
