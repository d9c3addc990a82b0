#include "ui/report/replay_ratings.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace tidebell::ui {

namespace {

using nlohmann::json;

// A badge value: a whole number of 0 or more that fits the row's field; none for anything else
// (negative, a fraction, a text, a missing key).
std::optional<std::int64_t> badge_value(const json& entry, const char* key) {
    if (!entry.is_object()) return std::nullopt;
    const auto it = entry.find(key);
    if (it == entry.end()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value < 0) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

const json* object_member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

void merge_replay_ratings(std::vector<PlayerRow>& rows, const json& ratings) {
    if (!ratings.is_object()) return;
    if (const json* by_name = object_member(ratings, "by_name")) {
        for (PlayerRow& row : rows) {
            if (row.stats) continue;
            const auto entry = by_name->find(row.name);
            if (entry == by_name->end()) continue;
            auto read = player_stats_from_json(*entry);
            if (read.ok()) row.stats = std::move(*read.value);
        }
    }
    if (const json* badges = object_member(ratings, "badges_by_name")) {
        for (PlayerRow& row : rows) {
            const auto entry = badges->find(row.name);
            if (entry == badges->end()) continue;
            row.ship_leaderboard_rank = badge_value(*entry, "ship_leaderboard_rank");
            row.ranked_league = badge_value(*entry, "ranked_league");
            row.ranked_rank = badge_value(*entry, "ranked_rank");
            row.ranked_stars = badge_value(*entry, "ranked_stars");
        }
    }
}

}  // namespace tidebell::ui
