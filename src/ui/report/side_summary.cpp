/*
 * Folds one side's player rows into averages in a single pass. Rows that are bots, on test ships
 * or without statistics are skipped, and each remaining row feeds five separate means. Each mean
 * keeps its own count, so a row lacking one value still contributes to the others.
 */
#include "ui/report/side_summary.hpp"

#include <cmath>

namespace tidebell::ui {

namespace {

// The mean of the values present; none when there is none or it is not finite.
struct SideMean {
    double sum = 0.0;
    std::size_t count = 0;

    void add(std::optional<double> value) {
        if (!value) return;
        sum += *value;
        ++count;
    }
    std::optional<double> value() const {
        if (count == 0) return std::nullopt;
        const double mean = sum / static_cast<double>(count);
        return std::isfinite(mean) ? std::optional(mean) : std::nullopt;
    }
};

// A PR of 0 or below counts as absent, so it neither lowers the mean nor raises its count: 1200, 0
// and 1800 average 1500, not 1000.
std::optional<double> above_zero(std::optional<double> value) {
    if (value && *value > 0.0 && std::isfinite(*value)) return value;
    return std::nullopt;
}

}  // namespace

SideSummary side_stats_summary(const std::vector<PlayerRow>& rows) {
    SideMean ship_pr, account_pr, ship_wr, account_wr, damage;
    SideSummary summary;
    for (const PlayerRow& row : rows) {
        if (row.is_bot || row.ship_is_test || !row.stats) continue;
        ++summary.players_with_stats;
        ship_pr.add(above_zero(row.stats->pr));
        account_pr.add(above_zero(row.stats->account_pr));
        ship_wr.add(row.stats->ship_wr);
        account_wr.add(row.stats->account_wr);
        damage.add(row.stats->avg_damage);
    }
    summary.avg_ship_pr = ship_pr.value();
    summary.avg_account_pr = account_pr.value();
    summary.avg_ship_wr = ship_wr.value();
    summary.avg_account_wr = account_wr.value();
    summary.avg_damage = damage.value();
    return summary;
}

}  // namespace tidebell::ui
