// The CB Live tab's decisions, pure and stateless, on the decoded answers: search filters, the
// own clan and name, the tab chosen while the user has chosen none, the order of the standings,
// the own clan's projection, reconstructed games, the end screen's roster and its streamer-mode
// aliases.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/clan/cb_leagues.hpp"
#include "ui/status/answer_fields.hpp"
#include "ui/status/cb_live.hpp"
#include "ui/view_settings.hpp"

namespace tidebell::ui {

// --- Decisions --------------------------------------------------------------------------------

// The games whose side tags, upper-cased, hold the query (all for an empty one).
std::vector<CbGame> filter_matchups(std::span<const CbGame> matchups, std::string_view query);
// The rows whose tag or name, upper-cased, holds the query.
std::vector<CbLadderEntry> filter_ladder_rows(std::span<const CbLadderEntry> rows,
                                              std::string_view query);
// The names of the other players (trimmed name not empty, lower-cased not the own name).
std::vector<std::string> other_player_names(std::span<const CbRosterPlayer> players,
                                            std::string_view own_name_lower);
// a before b when both are lower-cased and compared byte by byte.
bool str_less_ci(std::string_view a, std::string_view b);

// The search text trimmed and upper-cased.
std::string cb_query(std::string_view search);
// The own clan tag: the battle's own clan tag, the sign-in's clan tag, else the clan dashboard's
// tag (each trimmed; the first non-empty).
std::string cb_own_clan_tag(const CbSelf& self, std::string_view dashboard_tag);
// The own name: the battle's own name, else the sign-in's nickname (trimmed).
std::string cb_own_name(const CbSelf& self);

// The rows of a stored answer; empty without a decoded one.
std::span<const CbGame> cb_matchup_rows(const AnswerSlot<CbMatchupsAnswer>& answer);
std::span<const CbLadderEntry> cb_standing_rows(const AnswerSlot<CbLadderAnswer>& answer);
// Not demo, and no answer yet or a loading one.
template <class Answer>
bool cb_answer_loading(const AnswerSlot<Answer>& answer, bool demo) {
    if (demo) return false;
    if (!answer.answer) return true;
    return answer.record && answer.record->state.loading;
}
// The failure text of a stored answer: its error, or why it did not decode.
template <class Answer>
std::string_view cb_answer_error(const AnswerSlot<Answer>& answer) {
    if (answer.record) return answer.record->state.error;
    return answer.error;
}
// The stored tab, else Matches when there are games, else Ladder.
CbView cb_effective_tab(std::optional<CbView> chosen, bool have_matchups);
// Rows by their rank (at least 1), stable; the others last in answer order.
void order_standings(std::vector<CbLadderEntry>& rows);
// The own clan's projection from its ladder row, none without the row or a division rating;
// the swings come from the stored games.
std::optional<CbProjection> cb_own_projection(std::span<const CbLadderEntry> ordered_rows,
                                              std::string_view own_tag,
                                              std::span<const CbGame> matchups);
// Known only from the public ladder: source "reconstructed", or no survivors and no map.
bool cb_game_reconstructed(const CbGame& game);
// The roster the end screen shows: the demo teams for a demo game that is not reconstructed,
// else the detail answer's teams, else none.
std::optional<CbRoster> cb_end_screen_roster(const CbGame& game, bool reconstructed, bool demo,
                                             const AnswerSlot<CbDetailAnswer>& detail);
// Streamer mode: other players renamed "Ally 3", "Enemy 1" or "Player 2".
void cb_mask_roster(CbRoster& roster, const CbGame& game, std::string_view own_tag,
                    std::string_view own_name);

// What the end screen shows where the teams go when it has no usable roster: loading while the
// game has an id and the detail is absent or loading; otherwise why it is not there.
enum class CbEndScreenBody { Reconstructed, Teams, Loading, Unavailable };
CbEndScreenBody cb_end_screen_body(const CbGame& game, bool reconstructed,
                                   const std::optional<CbRoster>& roster, bool demo,
                                   const AnswerSlot<CbDetailAnswer>& detail);
// "Couldn't load the end-screen: {error}" or "End-screen not available for this game.".
std::string cb_end_screen_unavailable_text(const AnswerSlot<CbDetailAnswer>& detail);

// The season of the matchups answer: its own, else its first game's.
std::optional<std::int64_t> cb_season(const AnswerSlot<CbMatchupsAnswer>& answer);

}  // namespace tidebell::ui
