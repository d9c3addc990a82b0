// The CB Live tab's built-in demo data: thirteen ladder rows, six games and, for an opened demo
// game, seven players per side, as the records the service's answers decode into. Built anew for
// every frame that shows them, with ages counted back from the given UTC time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ui/status/cb_live.hpp"

namespace tidebell::ui {

CbLadderEntry demo_ladder_row(std::int64_t now, std::int64_t rank, std::string_view tag,
                              std::string_view name, std::int64_t league, std::int64_t division,
                              std::int64_t public_rating, std::int64_t division_rating,
                              std::int64_t wins, std::int64_t battles, std::int64_t minutes_ago);

// One side of a demo game.
struct DemoSide {
    std::string_view tag;
    std::string_view league;
    std::int64_t division = 0;
    std::int64_t rating = 0;
    std::int64_t delta = 0;
    std::string_view rank_change;
};

// A demo game; a reconstructed one gets survivors 0, an empty map and "source" "reconstructed"
// whatever is passed.
CbGame demo_matchup(std::int64_t now, const DemoSide& a, const DemoSide& b,
                    std::int64_t survivors_a, std::int64_t survivors_b, bool a_won,
                    std::string_view map, std::int64_t minutes_ago, bool reconstructed);

// The seven players of one demo side: names from the nickname table from `seed` on, ships in
// table order, the first `survivors` players alive.
std::vector<CbRosterPlayer> demo_team_roster(std::span<const std::string_view> nicknames,
                                             std::int64_t seed, std::string_view clan,
                                             std::span<const std::string_view> ships,
                                             std::int64_t survivors);

// The thirteen standings rows in rank order, and the six games.
std::vector<CbLadderEntry> demo_standings(std::int64_t now);
std::vector<CbGame> demo_matchups(std::int64_t now);
// The demo teams of a game.
CbRoster demo_roster_for(const CbGame& game);

}  // namespace tidebell::ui
