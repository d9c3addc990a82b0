/*
 * Turns a report and its ratings into rows that are ready to draw, and keeps them until one of the
 * cache's keys changes. `refresh_report_rows` is the entry: it fills the results form or the
 * scouting form, depending on whether the report has results, and empties the other. Both forms
 * work on copies and follow the same order: merge statistics by real name, mask the names, then
 * build the texts. Masking earlier would make the look-ups by name miss.
 */
#include "ui/report/report_rows.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/report/replay_ratings.hpp"
#include "ui/report/results_table.hpp"
#include "ui/report/team_table.hpp"
#include "ui/roster/roster_cells.hpp"
#include "ui/streamer.hpp"

namespace tidebell::ui {

namespace {

// Drops the battle results and keeps the order, so an index means the same row in both lists.
std::vector<PlayerRow> players_of(const std::vector<ResultRow>& rows) {
    std::vector<PlayerRow> players;
    players.reserve(rows.size());
    for (const ResultRow& row : rows)
        players.push_back(row.player);
    return players;
}

// The rows' statistics from the ratings when they have none, by exact name.
void merge_result_stats(std::vector<ResultRow>& rows, const ReplayRatings& ratings) {
    for (ResultRow& row : rows) {
        // Statistics that came with the report win over those from the ratings.
        if (row.player.stats) continue;
        const auto entry = ratings.by_name.find(row.player.name);
        if (entry != ratings.by_name.end()) row.player.stats = entry->second;
    }
}

}  // namespace

ResultsRows results_rows(const ReplayReport& report, const ReplayRatings& ratings,
                         bool streamer_mode) {
    // Copies both sides, so the report keeps its real names. The scale starts at 1, which keeps it
    // above zero when no row has a usable damage.
    ResultsRows out{report.allies, report.enemies, 1.0};
    // Statistics first, under the players' own names; only then are the names masked.
    merge_result_stats(out.allies, ratings);
    merge_result_stats(out.enemies, ratings);
    if (streamer_mode) {
        const StreamerMask mask =
            build_streamer_mask(true, players_of(out.allies), players_of(out.enemies));
        for (auto* side : {&out.allies, &out.enemies}) {
            for (ResultRow& row : *side) {
                // The user's own row keeps its name and clan tag even in streamer mode.
                if (row.player.is_self) continue;
                // The alias is looked up by the real name, which this same line then overwrites.
                row.player.name = streamer_alias(mask, row.player.name);
                row.player.clan_tag.clear();
                row.player.brinedex_nickname.reset();
            }
        }
    }
    // Test ships and non-finite values are left out: one infinite damage would become the scale
    // itself. Damages of 40000 and 95000 give a scale of 95000.
    for (const auto* side : {&out.allies, &out.enemies})
        for (const ResultRow& row : *side)
            if (!row.player.ship_is_test && row.result.damage && std::isfinite(*row.result.damage))
                out.scale = std::max(out.scale, *row.result.damage);
    out.ally_texts = result_rows_texts(out.allies, report.mvp_account_id);
    out.enemy_texts = result_rows_texts(out.enemies, report.mvp_account_id);
    return out;
}

ScoutingRows scouting_rows(const ReplayReport& report, const ReplayRatings& ratings,
                           bool streamer_mode, RatingMetric metric) {
    ScoutingRows out;
    out.allies = players_of(report.allies);
    out.enemies = players_of(report.enemies);
    merge_replay_ratings(out.allies, ratings);
    merge_replay_ratings(out.enemies, ratings);
    // One mask covers both sides and is built before either is renamed.
    const StreamerMask mask = build_streamer_mask(streamer_mode, out.allies, out.enemies);
    streamer_apply_to_rows(mask, out.allies);
    streamer_apply_to_rows(mask, out.enemies);
    out.ally_summary = side_stats_summary(out.allies);
    out.enemy_summary = side_stats_summary(out.enemies);
    out.ally_top = top_player_account(out.allies);
    out.enemy_top = top_player_account(out.enemies);
    // The texts need the top account found just above, so they are built last.
    out.ally_texts = team_rows_texts(out.allies, out.ally_top, metric);
    out.enemy_texts = team_rows_texts(out.enemies, out.enemy_top, metric);
    return out;
}

void refresh_report_rows(ReportRowsCache& cache, const ReplayReport& report,
                         const ReplayRatings& ratings, std::uint64_t records_key,
                         bool streamer_mode, RatingMetric metric) {
    // The report and the ratings are not compared themselves, so a change in either must come with
    // a new `records_key`, or the old rows stay on screen.
    if (cache.valid && cache.records_key == records_key && cache.streamer_mode == streamer_mode &&
        cache.metric == metric)
        return;
    cache.valid = true;
    cache.records_key = records_key;
    cache.streamer_mode = streamer_mode;
    cache.metric = metric;
    cache.results =
        report.has_results ? results_rows(report, ratings, streamer_mode) : ResultsRows{};
    cache.scouting =
        report.has_results ? ScoutingRows{} : scouting_rows(report, ratings, streamer_mode, metric);
}

}  // namespace tidebell::ui
