/*
 * Puts each side's roster in a card and sets the two cards next to each other or one above the
 * other. Both arrangements run the same two lambdas, which call team_roster_column, so a column is
 * built alike in either. That function measures the card's inside and hands it to the table or to
 * the Fleet body. A click reaches the shared state through the player_detail reference passed
 * down.
 */
#include "ui/battle/battle_columns.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ui/battle/battle_fleet.hpp"
#include "ui/battle/battle_table.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

void team_roster_column(AppState& state, std::string_view title, Colour colour,
                        const std::vector<PlayerRow>& players, const TeamSummary& summary,
                        std::string_view query, bool table_mode, bool is_enemy, float row_height,
                        WindowRequests& window) {
    // Copied for the frame: a panel click must not change what the rest of the column shows.
    const std::vector<BattleColumn> columns = state.roster.battle_columns;
    FrameStyle style = card_frame_style();
    style.fill_width = true;
    // Measured before the frame opens, hence the margins taken off by hand: 600 px with 12 px on
    // each side leaves 576.
    const float width =
        std::max(0.0f, ImGui::GetContentRegionAvail().x - style.margins.left - style.margins.right);
    framed(style, [&] {
        if (table_mode) {
            // The table takes the width it is given: the card's inside, margins kept.
            within_width(width, [&] {
                roster_table(colour, title, players, summary, query, state.roster.roster_sort,
                             state.roster.rating_metric, state.dialogs.player_detail, columns,
                             row_height, window);
            });
            // Leaves only the lambda, so the frame around it is still finished.
            return;
        }
        team_column_body(ColumnBody{width, colour, title, players, summary, query,
                                    state.roster.roster_sort, state.dialogs.player_detail,
                                    state.roster.rating_metric, columns, is_enemy, row_height,
                                    &window});
    });
}

void team_columns(bool wide, AppState& state, const std::vector<PlayerRow>& allies,
                  const TeamSummary& ally_summary, std::string_view query, BattleViewMode mode,
                  float row_height, const std::vector<PlayerRow>& enemies,
                  const TeamSummary& enemy_summary, WindowRequests& window) {
    const bool table_mode = mode == BattleViewMode::Table;
    auto allies_column = [&] {
        team_roster_column(state, "ALLIES", palette::kAlly, allies, ally_summary, query, table_mode,
                           false, row_height, window);
    };
    auto enemies_column = [&] {
        team_roster_column(state, "ENEMIES", palette::kEnemy, enemies, enemy_summary, query,
                           table_mode, true, row_height, window);
    };
    if (!wide) {
        allies_column();
        vertical_space(10.0f);
        enemies_column();
        return;
    }
    // Two equal columns the item spacing apart; the cards' shadows may reach past them.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Rounded down to whole pixels, so the two columns never exceed the space: 1001 px with a
    // spacing of 8 gives 496 each.
    const float column_width =
        std::floor(std::max(0.0f, ImGui::GetContentRegionAvail().x - spacing) * 0.5f);
    // Half the spacing on each side of a cell adds up to one full spacing between the columns. The
    // push and pop stand outside the if, so they balance even when BeginTable returns false.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(spacing * 0.5f, 0.0f));
    if (ImGui::BeginTable("team_columns", 2,
                          ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoClip)) {
        ImGui::TableSetupColumn("allies", ImGuiTableColumnFlags_WidthFixed, column_width);
        ImGui::TableSetupColumn("enemies", ImGuiTableColumnFlags_WidthFixed, column_width);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        allies_column();
        ImGui::TableNextColumn();
        enemies_column();
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

}  // namespace tidebell::ui
