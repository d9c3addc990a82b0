// The report of a battle while only its replay header is known: mode, map, date and the user's
// ship, a note that per-player results are not available here, and both rosters as cards of
// player rows, all from the battle's History entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"
#include "ui/colour.hpp"
#include "ui/format.hpp"
#include "ui/status/replay_report.hpp"

namespace tidebell::ui {

// ---- Decisions ----

inline constexpr std::string_view kHeaderOnlyNote =
    "Roster from the replay header. Per-player damage, kills and the outcome live in the "
    "encrypted replay body and aren't available here.";

// The title line's count: "5 players · 7 ships" (players are the rows that are not bots),
// taken over all rows before the search.
std::string roster_count_text(const std::vector<PlayerRow>& rows);

// The badges after a roster row's name: "YOU", "BOT", "NDA", in this order, for the row's flags.
std::vector<Badge> roster_row_badges(const PlayerRow& row);

// The right end of the header: "Your ship · " and the ship with three blanks (empty when the
// entry has no ship).
std::string header_ship_text(const ReplayReport& entry);

// ---- Drawing ----

// One side's card: the title line, then each row that matches `search` (lower-cased).
void roster_card(std::string_view title, Colour colour, const std::vector<PlayerRow>& rows,
                 std::string_view search);

// The outcome word the History list's look-up gives a replay whose body is cut short or corrupt.
inline constexpr std::string_view kDamagedOutcome = "damaged";

// The note over the header-only report: why only the header shows. `read_error` is the
// reader's text when the replay could not be read in full (a file cut short, say): the note then
// says so instead of the general one.
std::string header_only_note(std::string_view read_error);

// The whole header-only report for the History entry `entry`; `read_error` as above.
void show_header_only_report(const ReplayReport& entry, bool streamer_mode, std::string_view search,
                             std::string_view read_error = {});

}  // namespace tidebell::ui
