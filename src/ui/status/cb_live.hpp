// The CB Live tab's three answers decoded: the region's ladder (`request_cb_ladder`), its games
// (`request_cb_matchups`) and one game's end screen (`request_cb_detail`), as the statistics
// service and the demo data write them. Each can also be loading or a failure with its text.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "players/player_stats.hpp"
#include "ui/status/battle_status.hpp"

namespace tidebell::ui {

// One clan of the ladder.
struct CbLadderEntry {
    std::optional<std::int64_t> rank;
    std::string tag;
    std::string name;
    std::optional<std::int64_t> league;  // 0 Hurricane … 4 Squall
    std::int64_t division = 0;
    std::optional<double> public_rating;
    std::optional<double> division_rating;
    std::int64_t wins = 0;
    std::int64_t battles = 0;
    std::optional<std::string> last_battle_at;  // RFC 3339
};

// One side of a game.
struct CbGameSide {
    std::string tag;
    std::string league;  // key word ("typhoon"), empty when unknown
    std::int64_t division = 0;
    double rating = 0.0;
    double delta = 0.0;
    std::string rank_change;  // "up", "down" or empty
    std::int64_t survivors = 0;
};

// One finished game.
struct CbGame {
    std::optional<std::int64_t> id;  // the demo games have none
    CbGameSide a;
    CbGameSide b;
    bool a_won = false;
    std::string map;
    std::string played_at;  // RFC 3339
    std::string source;     // "agent", "reconstructed"
    std::string ago;        // a ready-made age text, when the service sends one
    std::optional<std::int64_t> season;
};

// One player of an end screen's team.
struct CbRosterPlayer {
    std::string name;
    std::string clan;
    std::string ship;
    bool survived = false;
    std::optional<std::int64_t> ship_id;  // "shipId", else "ship_id"
    double frags = 0.0;
    std::optional<double> damage;
};

struct CbRoster {
    std::vector<CbRosterPlayer> team_a;
    std::vector<CbRosterPlayer> team_b;
};

// The answers' common envelope: loading, the failure text, and whether the service answered.
struct CbAnswerState {
    bool loading = false;
    bool ready = false;
    std::string error;
};

struct CbLadderAnswer {
    CbAnswerState state;
    std::vector<CbLadderEntry> standings;
};
struct CbMatchupsAnswer {
    CbAnswerState state;
    std::vector<CbGame> matchups;
    std::optional<std::int64_t> season;
};
struct CbDetailAnswer {
    CbAnswerState state;
    std::optional<CbRoster> roster;  // none when the answer carries no roster
};

// Each answer is an object; its list ("standings", "matchups") may be missing, and anything but
// an array there fails the answer. Every key of a row is optional and read as the views read it
// (numbers of any JSON kind, truncated or rounded where a count is meant); a key missing or of
// another type keeps the default, and a row that is not an object is a row of defaults.
JsonRead<CbLadderAnswer> decode_cb_ladder(const nlohmann::json& answer);
JsonRead<CbMatchupsAnswer> decode_cb_matchups(const nlohmann::json& answer);
// The detail's "roster" text must parse as a roster object; a missing or null one is no roster.
JsonRead<CbDetailAnswer> decode_cb_detail(const nlohmann::json& answer);
// One game as the matches list and the end screen hold it; never fails.
JsonRead<CbGame> decode_cb_game(const nlohmann::json& game);
// The roster object ({"teamA": […], "teamB": […]}), as the detail's "roster" text holds it; a
// team that is missing or not an array has no players.
JsonRead<CbRoster> decode_cb_roster(const nlohmann::json& roster);

// Who the player is, as the battle status names them: the battle's own clan tag and name
// ("self_clan_tag", "self_name") and the sign-in's ("wg_auth": "clan_tag", "nickname"); a
// member that is missing or not a text is empty.
struct CbSelf {
    std::string clan_tag;
    std::string sign_in_clan_tag;
    std::string name;
    std::string nickname;
};
CbSelf cb_self_from_status(const nlohmann::json& status);
// The same from the decoded battle status.
CbSelf cb_self_of(const BattleStatus& status);

}  // namespace tidebell::ui
