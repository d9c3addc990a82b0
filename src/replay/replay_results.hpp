// The post-battle results of a replay (games 12.6 and later): which position of a player's
// result array holds which value, told apart by the array's length; each player's values; and
// the recording player's outcome, with the older games' end-of-battle call as a fallback.
//
// Sections: layouts · per-player values · outcome.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "replay/replay_file.hpp"

namespace tidebell {

// --- Layouts ----------------------------------------------------------------------------------

struct IndexRange {
    std::size_t first = 0;
    std::size_t last = 0;  // inclusive
};

// The positions of one layout of the per-player array.
struct ResultsLayout {
    std::size_t length = 0;
    std::size_t clan_tag = 3, team = 6, ship_id = 7, survived = 21, survival_time = 22,
                distance = 23, frags = 32;
    std::vector<std::size_t> main_hits{62, 63, 64};
    std::vector<std::size_t> secondary_hits{66, 67};
    std::vector<std::size_t> main_damage;  // AP, CS, HE
    std::vector<std::size_t> secondary_damage;
    std::size_t torpedo_damage = 0, fire_damage = 0, total_damage = 0;
    // Received damage: the block's sum without the aircraft entries repeating their group's sum.
    IndexRange received;
    std::vector<std::size_t> received_skipped;
    std::size_t xp = 0, base_xp = 0, spotting_damage = 0;
    std::vector<std::size_t> potential_damage;  // artillery, torpedo, other
    std::size_t ribbons = 0;                    // the count of ribbon r is at ribbons + r
};

// The layout of an array of this length (468 or 485), none for any other.
const ResultsLayout* results_layout(std::size_t array_length);

// --- Per-player values ------------------------------------------------------------------------

struct PlayerBattleResult {
    std::int64_t account_id = 0;  // negative for a bot
    std::string name;
    std::string clan_tag;
    std::int64_t team = -1;
    std::int64_t ship_id = 0;
    bool survived = false;
    double survival_time = 0.0;  // seconds of battle time
    double distance = 0.0;       // km
    double damage = 0.0;
    double dmg_main = 0.0;
    double dmg_secondary = 0.0;
    double dmg_torpedo = 0.0;
    double dmg_fire = 0.0;
    double xp = 0.0;
    double base_xp = 0.0;
    double frags = 0.0;
    double hits = 0.0;
    double spotting_damage = 0.0;
    double potential_damage = 0.0;
    double received_damage = 0.0;
    std::int64_t torpedo_hits = 0;
    std::int64_t planes_killed = 0;
    std::int64_t crits = 0;
    std::int64_t fires = 0;
    std::int64_t floods = 0;
    std::int64_t citadels = 0;
    std::int64_t spotted = 0;
    std::int64_t secondary_hits = 0;
};

// What the results object holds, judged before anything is taken from it.
struct BattleResults {
    bool known_layout = false;                  // every player array has a known length
    std::size_t array_length = 0;               // of the first player array (for the drift report)
    std::vector<PlayerBattleResult> players;    // empty for an unknown layout
    std::optional<std::int64_t> winner_team;    // commonList[3]
    std::optional<std::int64_t> finish_reason;  // commonList[4]
    std::optional<double> duration;             // commonList[8], seconds
    std::optional<std::int64_t> recorder_team;  // the recording player's team id
    std::optional<std::int64_t> account_id;     // "accountDBID"
};

// Reads the results object: "playersPublicInfo" and "commonList" must be there for a known
// layout; the recorder's team comes from its own array's position 6 and must agree with
// privateDataList[0] when the layout is unknown.
BattleResults read_battle_results(const nlohmann::json& results);

// --- Outcome ----------------------------------------------------------------------------------

enum class ReplayOutcome { Victory, Defeat, Draw };

// "Victory", "Defeat", "Draw".
std::string replay_outcome_text(ReplayOutcome outcome);

// Winner -1 is a draw; otherwise victory when the winner is the recorder's team.
std::optional<ReplayOutcome> outcome_from_teams(std::int64_t winner, std::int64_t recorder_team);

// The end-of-battle call of games before 12.6: winning team (-1 draw) and finish reason.
struct EndOfBattle {
    std::int64_t winner = 0;
    std::int64_t reason = 0;
};

// The last two-byte method call on the recording player's avatar (by the version's method index
// when it is known); none when the recording stops before the end.
std::optional<EndOfBattle> end_of_battle_call(const ReplayFile& file, std::uint32_t major,
                                              std::uint32_t minor);

// The recording player's team id from the arena-state call on the avatar, found by name; none
// when no call parses.
std::optional<std::int64_t> recorder_team_from_stream(const ReplayFile& file,
                                                      const std::string& player_name);

}  // namespace tidebell
