// The clans of a battle and of the user, decided from what is at hand: the clan tag of a roster
// row, the tag most of a team carries, the user's own clan (configured tag, own row, name match,
// sign-in, team majority), and each team's clan-battle standing with its status JSON. Pure: no
// input or output, so the battle monitor and the clan code both use it.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "players/clan_records.hpp"
#include "players/player_row.hpp"

namespace tidebell {

// The tag in square brackets in front of a name ("[ IRON ] Skipper" gives "IRON"); "" when the
// trimmed name does not start with "[" or has no "]".
std::string clan_tag_from_name(std::string_view name);

// The row's `clan_tag` trimmed, else the tag in front of its name.
std::string row_clan_tag(const PlayerRow& row);

// The tag most human players of the team carry (exact text); a tie goes to the tag seen first.
std::string most_common_clan_tag(const std::vector<PlayerRow>& rows);

// The user's clan tag, first answer wins: the preferred tag (the "clan_tag" setting); the own
// row's tag, allies first; the first human row whose name contains the player name (any case)
// and carries a tag; the sign-in's tag; without a known account the allies' majority tag. With a
// known account id the answer is "" so that a look-up by account can follow.
std::string resolve_own_clan_tag(const std::vector<PlayerRow>& allies,
                                 const std::vector<PlayerRow>& enemies,
                                 std::string_view player_name, std::string_view preferred_tag,
                                 std::string_view signed_in_tag, std::int64_t account_id);

// The ally and enemy clan of a battle with their clan-battle standing.
struct BattleClanLeagues {
    std::optional<double> ally_ratings_winrate;
    std::optional<double> enemy_ratings_winrate;
    std::string ally_tag;
    std::string enemy_tag;
    std::string ally_last_season_league;
    std::string enemy_last_season_league;
};

// Each team's majority tag, looked up by exact text in the entries.
BattleClanLeagues battle_clan_leagues(const std::vector<PlayerRow>& allies,
                                      const std::vector<PlayerRow>& enemies,
                                      const std::map<std::string, ClanEntry>& entries);

// The six clan keys of the battle status; absent or non-finite win rates are null.
nlohmann::json clan_battle_leagues_json(const BattleClanLeagues& leagues);

}  // namespace tidebell
