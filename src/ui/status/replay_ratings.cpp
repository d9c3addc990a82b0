/*
 * Decodes the ratings answer by passing one reader through the envelope and then through two
 * objects keyed by player name. Both objects share a template that takes the decoder of a single
 * entry, and an entry's failure goes back into the shared reader. The reader is checked once at
 * the end, so a single bad entry fails the whole answer.
 */
#include "ui/status/replay_ratings.hpp"

#include <utility>

#include "core/json_strict.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

namespace {

using nlohmann::json;

// Each member of the object `key` through `decode` into `out`.
template <class T, class Decode>
void read_by_name(FieldReader& read, std::string_view key,
                  std::map<std::string, T, std::less<>>& out, Decode decode) {
    // An absent member leaves the map empty and is no error.
    const json* members = read.find(key);
    if (members == nullptr) return;
    if (const std::string error = expect_object(*members); !error.empty())
        return read.fail(key, error);
    for (const auto& [name, value] : members->items()) {
        std::string error;
        std::optional<T> decoded = decode(value, error);
        // The error grows outwards: the entry's text first gets the player's name, then `fail`
        // receives the member's key, as in "by_name: Cypky: pr: ...". Entries decoded before it
        // stay in `out`, which the caller discards on failure.
        if (!decoded) return read.fail(key, strict_json::at_field(name, error));
        out.emplace(name, std::move(*decoded));
    }
}

// Adapts the statistics reader to the form `read_by_name` expects: an empty optional signals
// failure and `error` carries the text.
std::optional<PlayerStats> stats_of(const json& value, std::string& error) {
    JsonRead<PlayerStats> stats = player_stats_from_json(value);
    error = std::move(stats.error);
    return std::move(stats.value);
}

std::optional<RatingBadges> badges_of(const json& value, std::string& error) {
    RatingBadges badges;
    FieldReader read(value, MissingMembers::Skip);
    read.integer("ship_leaderboard_rank", badges.ship_leaderboard_rank);
    read.integer("ranked_league", badges.ranked_league);
    read.integer("ranked_rank", badges.ranked_rank);
    read.integer("ranked_stars", badges.ranked_stars);
    // All four badges are read before this check, and a mistyped one rejects the player's whole
    // set.
    if (read.ok()) return badges;
    error = read.error();
    return std::nullopt;
}

}  // namespace

JsonRead<ReplayRatings> decode_replay_ratings(const json& answer) {
    ReplayRatings ratings;
    if (answer.is_null()) return {std::move(ratings), {}};
    FieldReader read(answer, MissingMembers::Skip);
    read.boolean("loading", ratings.loading);
    read.boolean("ready", ratings.ready);
    read.text("error", ratings.error);
    read_by_name(read, "by_name", ratings.by_name, stats_of);
    read_by_name(read, "badges_by_name", ratings.badges_by_name, badges_of);
    if (!read.ok()) return JsonRead<ReplayRatings>::failure(read.error());
    return {std::move(ratings), {}};
}

}  // namespace tidebell::ui
