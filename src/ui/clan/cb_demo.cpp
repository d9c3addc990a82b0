/*
 * Builds made-up standings, games and teams from fixed tables, so the same time gives the same
 * records. A game names its clans by rank: side_of turns a rank into a DemoSide out of kClans,
 * demo_matchup turns two sides into a CbGame, and demo_roster_for later rebuilds both teams from
 * the tags and survivor counts stored in that game. Times are UTC seconds less an age in minutes,
 * and no state is kept between calls.
 */
#include "ui/clan/cb_demo.hpp"

#include <array>
#include <string>

#include "ui/clan/cb_leagues.hpp"
#include "ui/clan/cb_texts.hpp"

namespace tidebell::ui {

namespace {

// demo_team_roster wraps its picks at a literal 14, the length of this table, so names added here
// stay unused until that number grows too. Seeds 0 and 7 split the table into two halves of seven,
// which keeps the two teams of a game from sharing a name.
constexpr std::array<std::string_view, 14> kNicknames = {
    "Bilge_Rat",   "Keelhauler",    "Stern_Watch", "Port_Lookout", "Flak_Fan",
    "Gunner_Vega", "Starboard_Sam", "Helm_Hero",   "Mast_Climber", "Salvo_Sue",
    "Wake_Rider",  "Anchor_Ann",    "Compass_Kid", "Lee_Shore"};
constexpr std::array<std::string_view, 7> kShips = {
    "Petropavlovsk", "Shimakaze", "Yamato", "Halland", "Gearing", "Daring", "Moskva"};

struct DemoClan {
    std::int64_t rank;
    std::string_view tag;
    std::string_view name;
    std::int64_t league;
    std::int64_t division;
    std::int64_t public_rating;
    std::int64_t division_rating;
    std::int64_t wins;
    std::int64_t battles;
    std::int64_t minutes_ago;
};

// Rows stand in rank order without gaps, because side_of and demo_matchups take rank - 1 as the
// index: rank 10 must be element 9, KELP. The league is an index into kLeagueKeys, and the
// Hurricane rows carry division 0 and the same number in both ratings.
constexpr std::array<DemoClan, 13> kClans = {{
    {1, "ORCA", "Orca Company", 0, 0, 2184, 2184, 96, 131, 12},
    {2, "-KRAK-", "The Kraken Reach", 0, 0, 2098, 2098, 88, 126, 12},
    {3, "MARL", "Marlin Line", 1, 1, 1988, 88, 74, 112, 55},
    {4, "SKERY", "Skerry Guard", 1, 2, 1871, 71, 70, 109, 95},
    {5, "REEFS", "Coral Reefs", 1, 2, 1862, 62, 66, 105, 55},
    {6, "GULLS", "Gull Point", 2, 1, 1555, 55, 54, 98, 95},
    {7, "BSWN", "Bosun Crew", 2, 2, 1370, 70, 49, 92, 130},
    {8, "LANTR", "Lantern Fleet", 2, 2, 1320, 20, 45, 90, 260},
    {9, "FJORD", "Fjord Sentinels", 2, 3, 1288, 88, 41, 85, 260},
    {10, "KELP", "Kelp Drifters", 2, 3, 1206, 6, 38, 84, 130},
    {11, "SURGE", "Surge Line", 3, 1, 976, 40, 33, 80, 400},
    {12, "ANCHR", "Anchor Rock", 3, 1, 940, 4, 29, 77, 130},
    {13, "MSTRL", "Mistral Coast", 4, 2, 447, 47, 21, 62, 2000},
}};

// The rank must lie in 1 to 13, since the index is not checked. The views in the result point at
// static tables, apart from rank_change, which belongs to the caller.
DemoSide side_of(std::int64_t rank, std::int64_t delta, std::string_view rank_change) {
    const DemoClan& c = kClans[static_cast<std::size_t>(rank - 1)];
    return DemoSide{c.tag,      league_key(c.league).value_or(""),
                    c.division, c.division_rating,
                    delta,      rank_change};
}

CbGameSide game_side(const DemoSide& side, std::int64_t survivors) {
    CbGameSide out;
    out.tag = side.tag;
    out.league = side.league;
    out.division = side.division;
    out.rating = static_cast<double>(side.rating);
    out.delta = static_cast<double>(side.delta);
    out.rank_change = side.rank_change;
    out.survivors = survivors;
    return out;
}

}  // namespace

CbLadderEntry demo_ladder_row(std::int64_t now, std::int64_t rank, std::string_view tag,
                              std::string_view name, std::int64_t league, std::int64_t division,
                              std::int64_t public_rating, std::int64_t division_rating,
                              std::int64_t wins, std::int64_t battles, std::int64_t minutes_ago) {
    CbLadderEntry row;
    row.rank = rank;
    row.tag = tag;
    row.name = name;
    row.league = league;
    row.division = division;
    row.public_rating = static_cast<double>(public_rating);
    row.division_rating = static_cast<double>(division_rating);
    row.wins = wins;
    row.battles = battles;
    row.last_battle_at = rfc3339_utc(now - minutes_ago * 60);
    return row;
}

CbGame demo_matchup(std::int64_t now, const DemoSide& a, const DemoSide& b,
                    std::int64_t survivors_a, std::int64_t survivors_b, bool a_won,
                    std::string_view map, std::int64_t minutes_ago, bool reconstructed) {
    CbGame game;
    game.a = game_side(a, reconstructed ? 0 : survivors_a);
    game.b = game_side(b, reconstructed ? 0 : survivors_b);
    game.a_won = a_won;
    game.map = reconstructed ? std::string_view() : map;
    game.played_at = rfc3339_utc(now - minutes_ago * 60);
    game.source = reconstructed ? "reconstructed" : "agent";
    game.season = 34;
    return game;
}

std::vector<CbRosterPlayer> demo_team_roster(std::span<const std::string_view> nicknames,
                                             std::int64_t seed, std::string_view clan,
                                             std::span<const std::string_view> ships,
                                             std::int64_t survivors) {
    std::vector<CbRosterPlayer> team;
    team.reserve(7);
    for (std::int64_t i = 0; i < 7; ++i) {
        // The seed must not be negative, or the cast gives a huge index, and the list must not be
        // empty, or the modulo divides by zero. The second modulo keeps a list shorter than 14 in
        // range: seed 7 with i 6 gives 13, which in a list of five becomes 3.
        const auto pick = static_cast<std::size_t>((seed + i) % 14) % nicknames.size();
        CbRosterPlayer& player = team.emplace_back();
        player.name = nicknames[pick];
        player.clan = clan;
        player.ship = ships[static_cast<std::size_t>(i) % ships.size()];
        player.survived = i < survivors;
        player.frags = (seed + i) % 4;
        // The operators run left to right, so the remainder 0 to 91 is scaled to thousands before
        // the base is added, giving 38,000 to 129,000. Seed 7 and i 2 give 165, remainder 73,
        // damage 111,000.
        player.damage = static_cast<double>((13 * seed + 37 * i) % 92 * 1000 + 38000);
    }
    return team;
}

std::vector<CbLadderEntry> demo_standings(std::int64_t now) {
    std::vector<CbLadderEntry> rows;
    rows.reserve(kClans.size());
    for (const DemoClan& c : kClans)
        rows.push_back(demo_ladder_row(now, c.rank, c.tag, c.name, c.league, c.division,
                                       c.public_rating, c.division_rating, c.wins, c.battles,
                                       c.minutes_ago));
    return rows;
}

std::vector<CbGame> demo_matchups(std::int64_t now) {
    struct Game {
        std::int64_t a, a_delta;
        std::string_view a_change;
        std::int64_t b, b_delta;
        std::string_view b_change;
        std::int64_t survivors_a, survivors_b;
        bool a_won;
        std::string_view map;
        std::int64_t minutes_ago;
        bool reconstructed;
    };
    // a and b are ranks in kClans, and the sign of each delta agrees with a_won. The zero
    // survivors and empty map of the last row match what demo_matchup stores for a reconstructed
    // game.
    constexpr Game kGames[] = {
        {1, 24, "", 2, -22, "", 7, 4, true, "Hotspot", 0, false},
        {5, -21, "", 3, 23, "", 2, 7, false, "Trap", 2, false},
        {10, 19, "up", 12, -18, "down", 7, 3, true, "Mountain Range", 4, false},
        {4, 22, "", 6, -20, "", 6, 2, true, "Loop", 7, false},
        {11, -17, "", 7, 21, "", 1, 7, false, "Sleeping Giant", 11, false},
        {8, 20, "", 9, -19, "", 0, 0, true, "", 15, true},
    };
    std::vector<CbGame> games;
    games.reserve(std::size(kGames));
    for (const Game& g : kGames) {
        DemoSide a = side_of(g.a, g.a_delta, g.a_change);
        DemoSide b = side_of(g.b, g.b_delta, g.b_change);
        // Hurricane clans are rated by their public rating.
        if (a.league == "hurricane")
            a.rating = kClans[static_cast<std::size_t>(g.a - 1)].public_rating;
        if (b.league == "hurricane")
            b.rating = kClans[static_cast<std::size_t>(g.b - 1)].public_rating;
        games.push_back(demo_matchup(now, a, b, g.survivors_a, g.survivors_b, g.a_won, g.map,
                                     g.minutes_ago, g.reconstructed));
    }
    return games;
}

CbRoster demo_roster_for(const CbGame& game) {
    // The two seeds give the sides different names and damage, and the survivor counts come from
    // the game itself, so the teams agree with the score on its card.
    return {demo_team_roster(kNicknames, 0, game.a.tag, kShips, game.a.survivors),
            demo_team_roster(kNicknames, 7, game.b.tag, kShips, game.b.survivors)};
}

}  // namespace tidebell::ui
