// The Fleet layout of the Battle tab: the two team columns, each a card with its header, its
// averages strip and one panel per player. The cell rules it shares with the other roster
// layouts are in ui/roster/roster_cells.
//
// Sections: panel decisions (geometry, fill, name line, cells) · drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_row.hpp"
#include "ui/colour.hpp"
#include "ui/paint.hpp"
#include "ui/roster/roster_cells.hpp"
#include "ui/state.hpp"
#include "ui/status/battle_status.hpp"
#include "ui/status/replay_report.hpp"
#include "ui/textures.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- Panel decisions ----

// Where the pieces of a player panel go.
struct FleetPanelGeometry {
    float scale = 1.0f;    // s: text sizes and the box width scale with it
    Rect rating_box;       // the coloured box at the inner edge
    float text_left = 0;   // the text area, between the box and the silhouette
    float text_right = 0;  //
    float name_y = 0;      // centre line of the name line
    float cells_y = 0;     // centre line of the statistics cells
    ImVec2 tags_centre;    // the tag stack is centred here, over the silhouette
};

FleetPanelGeometry fleet_panel_geometry(const Rect& panel, bool is_enemy);

// The silhouette's rectangle for a texture of `texture_size`.
Rect fleet_silhouette_rect(const Rect& panel, bool is_enemy, ImVec2 texture_size);

// The panel's fill: bots darker, others blended with the rating tint; lighter while hovered.
Colour fleet_panel_fill(bool is_bot, std::optional<Colour> tint, bool hovered);

// One piece of the name line.
struct NamePiece {
    std::string text;
    TextStyle style;
};

// The name line of a panel in allies' order (enemies lay it out reversed), texts at scale `s`.
std::vector<NamePiece> fleet_name_pieces(const PlayerRow& row, bool is_top, float s,
                                         std::int64_t now_unix_seconds);

// A statistics cell laid out: its texts in their styles and widths.
struct LaidOutCell {
    ColumnCell cell;
    TextStyle header_style;
    TextStyle value_style;
    float header_width = 0;
    float value_width = 0;
};

struct StatCellsLayout {
    std::vector<LaidOutCell> cells;
    float total_width = 0;  // S: every header + 4 (when there is one) and every value
};

// Measures a text in a style (the painter's text_size in the window; a substitute in tests).
using TextWidth = std::function<float(std::string_view, const TextStyle&)>;

// The first `count` cells laid out at scale `scale` times `factor`.
StatCellsLayout layout_stat_cells(float scale, std::span<const ColumnCell> cells, std::size_t count,
                                  float factor, const TextWidth& width);

// The shrink factor k for cells of total width S in an area of width A (1 when they fit).
float stat_cells_factor(float area_width, float total_width, std::size_t count);
// The gap between cells: 12 for one, else the area spread evenly but at least 12.
float stat_cells_gap(float area_width, float total_width, std::size_t count);

// ---- Drawing ----

// What the Fleet body of one side's column card is given.
struct ColumnBody {
    float width = 0;
    Colour colour;
    std::string_view title;
    const std::vector<PlayerRow>& players;
    const TeamSummary& summary;
    std::string_view query;
    RosterSort sort = RosterSort::None;
    std::optional<ResultRow>& player_detail;
    RatingMetric metric = RatingMetric::Pr;
    std::span<const BattleColumn> columns;
    bool is_enemy = false;
    float row_height = 0;
    // Asked for repaints by the silhouettes' downloads; none: no silhouettes are drawn.
    WindowRequests* window = nullptr;
};

// The Fleet body of a column card: top line, header, averages strip, then one panel per
// player matching the query, sorted; a click on a player's panel replaces `player_detail`.
void team_column_body(const ColumnBody& body);

// The column's header row: the side bar, the title, "{} players · {} ships".
void team_column_header(Colour colour, std::string_view title, std::span<const PlayerRow> players);

// The averages strip: "AVG", then PR, WR and DMG.
void team_summary_strip(std::optional<double> pr, std::optional<double> wr,
                        std::string_view damage_text);

// One line of a team's averages in the Table layout: the 4-letter tag, the PR and WR pairs
// ("—" when absent) and a third pair with its caption and value.
void team_average_line(std::string_view tag, std::optional<double> pr, std::optional<double> wr,
                       std::string_view third_caption, std::string_view third_value);

// One player's panel, `width` × `height` at the cursor. True when it was clicked and the player
// is not a bot. `id` names the panel's pointer area.
bool show_fleet_panel(const PlayerRow& row, RatingMetric metric,
                      std::span<const BattleColumn> columns, bool is_enemy, bool is_top,
                      float width, float height, std::string_view id,
                      WindowRequests* window = nullptr);

// A caption and its value side by side (the horizontal item spacing apart), centred on one line.
void caption_value_pair(std::string_view caption, std::string_view value, Colour colour);
// The size caption_value_pair takes, for rows that place items before drawing them.
ImVec2 caption_value_pair_size(std::string_view caption, std::string_view value);

}  // namespace tidebell::ui
