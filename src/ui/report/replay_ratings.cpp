/*
 * Merges statistics and badges into the roster rows in place, leaving a row alone when neither map
 * has its name.
 */
#include "ui/report/replay_ratings.hpp"

#include <cstdint>
#include <optional>

namespace tidebell::ui {

namespace {

// A badge value: a whole number of 0 or more; none for anything else.
std::optional<std::int64_t> badge_value(std::optional<std::int64_t> value) {
    if (value && *value < 0) return std::nullopt;
    return value;
}

}  // namespace

void merge_replay_ratings(std::vector<PlayerRow>& rows, const ReplayRatings& ratings) {
    for (PlayerRow& row : rows) {
        // Statistics come first because the badge step below leaves the iteration early for a name
        // without badges.
        if (!row.stats)
            if (const auto entry = ratings.by_name.find(row.name); entry != ratings.by_name.end())
                row.stats = entry->second;
        const auto badges = ratings.badges_by_name.find(row.name);
        if (badges == ratings.badges_by_name.end()) continue;
        // All four are assigned, so a missing or negative value, such as -1, clears what the row
        // held.
        row.ship_leaderboard_rank = badge_value(badges->second.ship_leaderboard_rank);
        row.ranked_league = badge_value(badges->second.ranked_league);
        row.ranked_rank = badge_value(badges->second.ranked_rank);
        row.ranked_stars = badge_value(badges->second.ranked_stars);
    }
}

}  // namespace tidebell::ui
