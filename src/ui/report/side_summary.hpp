// The averages of one side's rated rows, which the scouting report's title lines and its team
// strength panel show.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "players/player_row.hpp"

namespace tidebell::ui {

// The averages of one side's rated rows (not a bot, not on a ship under test, with statistics):
// ship PR and account PR (values above 0 and finite), ship and account win rates and damage (none
// when no row has one, or the mean is not finite), and the number of rated rows.
struct SideSummary {
    std::optional<double> avg_ship_pr;
    std::optional<double> avg_account_pr;
    std::optional<double> avg_ship_wr;
    std::optional<double> avg_account_wr;
    std::optional<double> avg_damage;
    std::int64_t players_with_stats = 0;

    friend bool operator==(const SideSummary&, const SideSummary&) = default;
};
SideSummary side_stats_summary(const std::vector<PlayerRow>& rows);

}  // namespace tidebell::ui
