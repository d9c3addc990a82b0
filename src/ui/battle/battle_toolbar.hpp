// The Battle tab's toolbar: the Roster / Analysis switch, the display-settings popup and the
// share-card button, at the right end of the battle header row.
//
// Sections: decisions (pure) · share card · drawing.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_commands.hpp"
#include "commands/report_sharing.hpp"
#include "players/player_row.hpp"
#include "ui/colour.hpp"
#include "ui/roster/share_rows.hpp"
#include "ui/state.hpp"
#include "ui/status/battle_status.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- Decisions ----

// At most this many stat columns can be shown at once.
inline constexpr std::size_t kMaxBattleColumns = 8;

// Every stat column, in declared order: what the STATS SHOWN chooser offers.
std::span<const BattleColumn> all_battle_columns();
// The chip caption ("ACC WR") and the settings word ("acc_wr") of a column.
std::string_view battle_column_caption(BattleColumn column);
std::string_view battle_column_key(BattleColumn column);
// The settings words of `columns`, in list order.
std::vector<std::string> battle_column_keys(const std::vector<BattleColumn>& columns);

// The chosen list after a click on `column`'s chip: a chosen column is removed; another one is
// added and the list put in declared order. None when the list is full and `column` is not in
// it (the click does nothing).
std::optional<std::vector<BattleColumn>> toggle_battle_column(
    const std::vector<BattleColumn>& chosen, BattleColumn column);

// ---- Share card ----

// Everything the share card renderer draws.
struct ShareCardRequest {
    std::vector<PlayerRow> allies;  // streamer-masked
    std::vector<PlayerRow> enemies;
    std::vector<ShareCardRow> ally_rows;
    std::vector<ShareCardRow> enemy_rows;
    std::optional<std::string> quality_text;  // "QUALITY 72"; none when it does not apply
    Colour quality_colour;
    std::string metric_label;
    std::string mode;
    std::string map_name;
    std::string date_time;
};

ShareCardRequest share_card_request(const BattleStatus& status, RatingMetric metric,
                                    bool streamer_mode, const ShareCardStatCell& stat_cell);

// The card of a request: its rows, texts and the quality pill.
ShareCard share_card_of(const ShareCardRequest& request);

// ---- Drawing ----

// Draws the toolbar on the current row, its right end at the right edge of the content region.
// Changes of the display settings go to `state` and are stored through `commands`.
void battle_toolbar(AppState& state, const BattleStatus& status, const AppCommands& commands,
                    WindowRequests& window);

// Opens the display-settings popup, as a click on its button does; call it inside the window
// that draws the toolbar (views that show the popup open from the start).
void open_battle_display_settings();
bool battle_display_settings_open();

// The popup's content.
void battle_display_settings(AppState& state, const AppCommands& commands);

// A section caption of the display settings ("VIEW", "COLOR BY", …).
void menu_section_label(std::string_view text);

// The STATS SHOWN chips, four to a row; each toggle is saved at once.
void stats_shown_chooser(std::span<const BattleColumn> offered, std::vector<BattleColumn>& chosen,
                         const AppCommands& commands);

}  // namespace tidebell::ui
