// The CB Live tab's decisions, pure and stateless: search filters, the own clan and name, the
// tab chosen while the user has chosen none, the order of the standings, the own clan's
// projection, reconstructed games, the end screen's roster and its streamer-mode aliases.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/clan/cb_leagues.hpp"
#include "ui/view_settings.hpp"

namespace tidebell::ui {

// --- Decisions --------------------------------------------------------------------------------

// The games whose "clanA" or "clanB", upper-cased, holds the query (all for an empty one).
std::vector<nlohmann::json> filter_matchups(const std::vector<nlohmann::json>& matchups,
                                            std::string_view query);
// The rows whose "tag" or "name", upper-cased, holds the query.
std::vector<nlohmann::json> filter_ladder_rows(const std::vector<nlohmann::json>& rows,
                                               std::string_view query);
// The names of the other players (trimmed name not empty, lower-cased not the own name).
std::vector<std::string> other_player_names(const nlohmann::json& players,
                                            std::string_view own_name_lower);
// a before b when both are lower-cased and compared byte by byte.
bool str_less_ci(std::string_view a, std::string_view b);

// The search text trimmed and upper-cased.
std::string cb_query(std::string_view search);
// The own clan tag: the status's "self_clan_tag", its sign-in's "clan_tag", else the clan
// dashboard's tag (each trimmed; the first non-empty).
std::string cb_own_clan_tag(const nlohmann::json& status, std::string_view dashboard_tag);
// The own name: "self_name", else the sign-in's "nickname" (trimmed).
std::string cb_own_name(const nlohmann::json& status);
// The list under `key` of an object answer; empty otherwise.
std::vector<nlohmann::json> cb_answer_list(const std::optional<nlohmann::json>& answer,
                                           std::string_view key);
// Not demo, and no answer yet or one whose "loading" is true.
bool cb_answer_loading(const std::optional<nlohmann::json>& answer, bool demo);
// The stored tab, else Matches when there are games, else Ladder.
CbView cb_effective_tab(std::optional<CbView> chosen, bool have_matchups);
// Rows by their "rank" (an integer of at least 1), stable; the others last in answer order.
void order_standings(std::vector<nlohmann::json>& rows);
// The own clan's projection from its ladder row, none without the row or a division rating.
std::optional<CbProjection> cb_own_projection(const std::vector<nlohmann::json>& ordered_rows,
                                              std::string_view own_tag,
                                              const nlohmann::json& matchups_answer);
// Known only from the public ladder: "source" "reconstructed", or no survivors and no map.
bool cb_game_reconstructed(const nlohmann::json& game);
// The roster the end screen shows: the demo teams for a demo game that is not reconstructed,
// else the parsed "roster" text of the detail answer, else null.
nlohmann::json cb_end_screen_roster(const nlohmann::json& game, bool reconstructed, bool demo,
                                    const std::optional<nlohmann::json>& detail);
// Streamer mode: other players renamed "Ally 3", "Enemy 1" or "Player 2" in a copy.
void cb_mask_roster(nlohmann::json& roster, const nlohmann::json& game, std::string_view own_tag,
                    std::string_view own_name);

// What the end screen shows where the teams go when it has no usable roster: loading while the
// game has an id and the detail is absent or loading; otherwise why it is not there.
enum class CbEndScreenBody { Reconstructed, Teams, Loading, Unavailable };
CbEndScreenBody cb_end_screen_body(const nlohmann::json& game, bool reconstructed,
                                   const nlohmann::json& roster, bool demo,
                                   const std::optional<nlohmann::json>& detail);
// "Couldn't load the end-screen: {error}" or "End-screen not available for this game.".
std::string cb_end_screen_unavailable_text(const std::optional<nlohmann::json>& detail);

// The season of the matchups answer: its "season" integer, else its first game's.
std::optional<std::int64_t> cb_season(const std::optional<nlohmann::json>& answer);

}  // namespace tidebell::ui
