/*
 * Lays out and paints the Fleet view of one side: a header, an averages strip and one panel per
 * player. Pure functions first decide geometry, colours, name pieces and cell sizes, and the
 * drawing functions then paint from those results. team_column_body filters and sorts row indices,
 * calls show_fleet_panel for each and stores a clicked row after the loop. Enemy panels mirror
 * ally panels: the rating box moves to the right, the silhouette to the left, and the name line
 * runs from right to left. The averages line at the end is shared with the Table layout, which
 * passes its own tag and third pair.
 */
#include "ui/battle/battle_fleet.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numeric>

#include "players/rating.hpp"
#include "ui/format.hpp"
#include "ui/layout.hpp"
#include "ui/roster/ship_icon.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

// The smallest gap between two stat cells. stat_cells_factor reserves it and stat_cells_gap
// enforces it, so both must use the same value.
constexpr float kFleetCellGap = 12.0f;

}  // namespace

// ---- Panel decisions ----

FleetPanelGeometry fleet_panel_geometry(const Rect& panel, bool is_enemy) {
    const float w = panel.width();
    const float h = panel.height();
    const float cy = (panel.top() + panel.bottom()) * 0.5f;
    FleetPanelGeometry g;
    // Text shrinks with panels lower than 56 px, but not below 82%: a height of 48 gives 0.857, a
    // height of 40 gives 0.82.
    g.scale = std::clamp(h / 56.0f, 0.82f, 1.0f);

    // For a height of 48 the box is 33.6 px high and 44 px wide. The width has its own lower limit
    // of 0.88, so the box narrows less than the text shrinks.
    const float bh = std::clamp(0.7f * h, 28.0f, 44.0f);
    const float bw = 50.0f * std::max(g.scale, 0.88f);
    const float box_left = is_enemy ? panel.right() - 8.0f - bw : panel.left() + 8.0f;
    g.rating_box = Rect{ImVec2(box_left, cy - bh * 0.5f), ImVec2(box_left + bw, cy + bh * 0.5f)};

    // The silhouette's reserve; a narrow panel keeps none.
    const float z = std::max(0.0f, std::min(0.36f * w, w - 160.0f));
    if (is_enemy) {
        g.text_left = panel.left() + z + 8.0f;
        g.text_right = g.rating_box.left() - 12.0f;
    } else {
        // An ally panel 300 px wide and 56 px high, starting at 0, has its box from 8 to 58 and
        // its text from 70 to 184.
        g.text_left = g.rating_box.right() + 12.0f;
        g.text_right = panel.right() - z - 8.0f;
    }
    g.name_y = panel.top() + 0.28f * h;
    g.cells_y = panel.bottom() - 0.27f * h;
    // A silhouette starts 10 px from the outer edge and is at most 36% of the width wide, so 10 px
    // plus 18% is the middle of the widest one.
    g.tags_centre =
        ImVec2(is_enemy ? panel.left() + 10.0f + 0.18f * w : panel.right() - 10.0f - 0.18f * w, cy);
    return g;
}

Rect fleet_silhouette_rect(const Rect& panel, bool is_enemy, ImVec2 texture_size) {
    const float w = panel.width();
    const float h = panel.height();
    // A texture without height would divide by zero, so it is treated as four times as wide as
    // high.
    const float aspect = texture_size.y == 0.0f ? 4.0f : texture_size.x / texture_size.y;
    float ih = 0.82f * h;
    float iw = ih * aspect;
    // The height decides first, and the width limit then shrinks both while keeping the
    // proportions. A 300 by 56 panel with aspect 4 would need about 184 px, so the picture becomes
    // 108 by 27.
    if (iw > 0.36f * w) {
        iw = 0.36f * w;
        ih = iw / std::max(aspect, 0.01f);
    }
    // Sits 6% of the height above the middle, which leaves more room underneath for the
    // reflection.
    const float centre_y = (panel.top() + panel.bottom()) * 0.5f - 0.06f * h;
    const float left = is_enemy ? panel.left() + 10.0f : panel.right() - 10.0f - iw;
    return Rect{ImVec2(left, centre_y - ih * 0.5f), ImVec2(left + iw, centre_y + ih * 0.5f)};
}

Colour fleet_panel_fill(bool is_bot, std::optional<Colour> tint, bool hovered) {
    constexpr Colour kBase = rgb(0x1e2a3a);
    Colour fill = is_bot ? rgb(0x151e2b) : kBase;
    if (!is_bot && tint) {
        // 42% tint over 58% base, cut to a whole number: a tint channel of 200 over a base of 30
        // gives 101. Bots skip the mixing even when a tint is passed.
        auto mix = [](std::uint8_t c, std::uint8_t b) {
            return static_cast<std::uint8_t>(static_cast<float>(c) * 0.42f +
                                             static_cast<float>(b) * 0.58f);
        };
        fill = Colour{mix(tint->r, kBase.r), mix(tint->g, kBase.g), mix(tint->b, kBase.b), 255};
    }
    // Applied last, so hovering brightens whichever fill was chosen above.
    if (hovered)
        fill = Colour{scaled_channel(fill.r, 1.18f), scaled_channel(fill.g, 1.18f),
                      scaled_channel(fill.b, 1.18f), fill.a};
    return fill;
}

std::vector<NamePiece> fleet_name_pieces(const PlayerRow& row, bool is_top, float s,
                                         std::int64_t now) {
    // The order is outward from the rating box. paint_name_line walks it leftwards for enemies, so
    // the ship name stays nearest the box on both sides.
    std::vector<NamePiece> pieces;
    auto add = [&](std::string text, FontFamily family, float size, Colour colour) {
        pieces.push_back({std::move(text), TextStyle{family, size * s, colour}});
    };
    // An empty ship or player name becomes the missing-value mark, so the line keeps its place for
    // it.
    add(row.ship_name.empty() ? std::string(kMissingValue) : row.ship_name, FontFamily::Semibold,
        15.0f, palette::kBrightText);
    std::string tier_class = row.tier_roman;
    // The space goes in only when both parts exist, so a lone tier or class has no stray blank.
    if (!row.tier_roman.empty() && !row.ship_class.empty()) tier_class += ' ';
    tier_class += row.ship_class;
    add(std::move(tier_class), FontFamily::Semibold, 10.0f, palette::kBodyText);
    if (!row.clan_tag.empty())
        add("[" + row.clan_tag + "]", FontFamily::Proportional, 11.0f, palette::kMutedText);
    add(row.name.empty() ? std::string(kMissingValue) : row.name, FontFamily::Proportional, 11.5f,
        row.is_self ? palette::kBrightText : palette::kBodyText);
    if (is_top) add("TOP", FontFamily::Semibold, 9.5f, palette::kAmber);
    if (row.is_self) add("YOU", FontFamily::Semibold, 9.5f, palette::kAccent);
    if (row.stats_hidden && !row.is_bot) add("HIDDEN", FontFamily::Semibold, 9.5f, palette::kAmber);
    if (const auto days = stats_age_days(row, now))
        add(fmt::format("stats {}d old", *days), FontFamily::Proportional, 9.0f,
            palette::kMutedText);
    return pieces;
}

StatCellsLayout layout_stat_cells(float scale, std::span<const ColumnCell> cells, std::size_t count,
                                  float factor, const TextWidth& width) {
    StatCellsLayout layout;
    // A count larger than the number of cells is harmless, since the smaller of the two ends the
    // loop.
    for (std::size_t i = 0; i < std::min(count, cells.size()); ++i) {
        LaidOutCell out;
        out.cell = cells[i];
        out.header_style =
            TextStyle{FontFamily::Proportional, 9.5f * factor * scale, palette::kMutedText};
        out.value_style = TextStyle{FontFamily::Semibold, 14.5f * factor * scale, cells[i].colour};
        if (!out.cell.header.empty()) {
            out.header_width = width(out.cell.header, out.header_style);
            // The 4 px between header and value belong to the total, while the gaps between cells
            // do not. Widths of 20 and 30 make a cell of 54 px.
            layout.total_width += out.header_width + 4.0f;
        }
        out.value_width = width(out.cell.value, out.value_style);
        layout.total_width += out.value_width;
        layout.cells.push_back(std::move(out));
    }
    return layout;
}

float stat_cells_factor(float area_width, float total_width, std::size_t count) {
    // Returning early for zero cells also keeps count - 1 from wrapping round, as the type is
    // unsigned.
    if (count == 0) return 1.0f;
    const float gaps = kFleetCellGap * static_cast<float>(count - 1);
    if (!(total_width > 0.0f) || area_width >= total_width + gaps) return 1.0f;
    const float lowest = count <= 5 ? 0.8f : 0.7f;
    // Only the text shrinks, never the gaps. Four cells of 240 px in total with 250 px available
    // need 276 with their gaps, so the factor is 214 / 240, about 0.89. The floor is 0.8 for up to
    // five cells and 0.7 for more; at the floor the row may be wider than its area.
    return std::clamp((area_width - gaps) / total_width, lowest, 1.0f);
}

float stat_cells_gap(float area_width, float total_width, std::size_t count) {
    if (count <= 1) return kFleetCellGap;
    // Spare width is shared out between the cells: 300 px for four cells of 240 px in total gives
    // gaps of 20. With too little room the gap stays at 12.
    return std::max((area_width - total_width) / static_cast<float>(count - 1), kFleetCellGap);
}

// ---- Drawing ----

namespace {

// Passed to layout_stat_cells as its measuring function, which keeps that function free of any
// ImGui call.
float measured_width(std::string_view text, const TextStyle& style) {
    return text_size(text, style).x;
}

void paint_silhouette(const Painter& painter, const Texture& texture, const Rect& panel,
                      bool is_enemy) {
    const Rect icon = fleet_silhouette_rect(
        panel, is_enemy,
        ImVec2(static_cast<float>(texture.width), static_cast<float>(texture.height)));
    const Colour light = from_unmultiplied(0xb4, 0xc3, 0xd7, 230);
    const ImTextureID id = texture.id;
    // A light copy 1.4 px higher goes down first. The darker picture painted last covers all but
    // its upper rim.
    paint_textured_quad(painter, id, icon.translated(ImVec2(0.0f, -1.4f)), is_enemy, false, light,
                        light);
    // The reflection is at most 42% of the picture's height and stops 2 px above the panel's
    // bottom. If 2 px or less would remain, it is left out.
    const float reflection_bottom =
        std::min(icon.bottom() + 0.42f * icon.height(), panel.bottom() - 2.0f);
    if (reflection_bottom > icon.bottom() + 2.0f)
        paint_textured_quad(
            painter, id,
            Rect{ImVec2(icon.left(), icon.bottom()), ImVec2(icon.right(), reflection_bottom)},
            is_enemy, true, from_unmultiplied(0x96, 0xa5, 0xb9, 46), premultiplied(0, 0, 0, 0));
    paint_textured_quad(painter, id, icon, is_enemy, false, light,
                        from_unmultiplied(0x5a, 0x63, 0x6f, 195));
}

void paint_rating_box(const Painter& painter, const Rect& box, const StatCell& cell) {
    const float bh = box.height();
    painter.rect_filled(box, cell.colour * 0.2f, 7.0f);
    painter.rect_stroke(box, cell.colour * 0.7f, 1.0f, 7.0f);
    // The tier word needs a box at least 31 px high, which means a panel of a little over 44 px.
    // Without it the figure moves to the middle of the box.
    const bool with_word = bh >= 31.0f && !cell.tier_word.empty();
    const float text_y = with_word ? box.top() + 0.38f * bh : box.centre().y;
    painter.text(ImVec2(box.centre().x, text_y), cell.text,
                 TextStyle{FontFamily::Display, std::clamp(0.35f * bh, 11.5f, 15.5f), cell.colour},
                 ImVec2(0.5f, 0.5f));
    if (with_word)
        painter.text(ImVec2(box.centre().x, box.bottom() - 0.24f * bh), cell.tier_word,
                     TextStyle{FontFamily::Semibold, 7.5f, palette::kBrightText * 0.7f},
                     ImVec2(0.5f, 0.5f));
}

// Lays the name line out from the text area's inner edge; returns where a next piece would
// start.
float paint_name_line(const Painter& painter, const FleetPanelGeometry& g,
                      const std::vector<NamePiece>& pieces, bool is_enemy) {
    float x = is_enemy ? g.text_right : g.text_left;
    for (const NamePiece& piece : pieces) {
        const float w = measured_width(piece.text, piece.style);
        painter.text(ImVec2(x, g.name_y), piece.text, piece.style,
                     ImVec2(is_enemy ? 1.0f : 0.0f, 0.5f));
        x += is_enemy ? -(w + 5.0f) : w + 5.0f;
    }
    return x;
}

void paint_form_badge(const Painter& painter, const FleetPanelGeometry& g, float next_x,
                      bool is_enemy, float s, const RecentFormBadge& badge, std::string_view id) {
    const TextStyle style{FontFamily::Semibold, 9.0f * s, badge.colour};
    const ImVec2 size = text_size(badge.text, style);
    const float w = size.x + 10.0f;
    const float h = size.y + 4.0f;
    const float left = is_enemy ? next_x - 2.0f - w : next_x + 2.0f;
    const Rect pill{ImVec2(left, g.name_y - h * 0.5f), ImVec2(left + w, g.name_y + h * 0.5f)};
    // The badge is dropped as a whole when it would leave the text area. Half a pixel of tolerance
    // keeps rounding from hiding one that just fits.
    if (pill.left() < g.text_left - 0.5f || pill.right() > g.text_right + 0.5f) return;
    painter.rect_filled(pill, badge.colour * 0.16f, 5.0f);
    painter.rect_stroke(pill, badge.colour * 0.45f, 1.0f, 5.0f);
    painter.text(ImVec2(pill.left() + 5.0f, pill.top() + 2.0f), badge.text, style);
    // The panel's ID with a suffix gives the badge an ID of its own, so its tooltip is separate
    // from the panel's hover.
    hover_text(interact(pill, std::string(id) + "/form", false), badge.tooltip);
}

void paint_tags(const Painter& painter, const FleetPanelGeometry& g,
                const std::vector<PlayerTag>& tags) {
    if (tags.empty()) return;
    auto style = [](const PlayerTag& tag) {
        return TextStyle{FontFamily::Semibold, 11.5f, tag.colour};
    };
    // All tags share one font size, so the first one's height serves for the whole stack.
    const float pill_h = text_size(tags.front().text, style(tags.front())).y + 6.0f;
    const auto n = static_cast<float>(tags.size());
    // Centres the stack, counting one gap of 4 px fewer than there are pills: two pills of 20 px
    // make 44 px and start 22 px above the centre.
    float top = g.tags_centre.y - (n * pill_h + (n - 1.0f) * 4.0f) * 0.5f;
    for (const PlayerTag& tag : tags) {
        const float w = measured_width(tag.text, style(tag)) + 16.0f;
        const Rect pill{ImVec2(g.tags_centre.x - w * 0.5f, top),
                        ImVec2(g.tags_centre.x + w * 0.5f, top + pill_h)};
        painter.rect_filled(pill, rgb(0x090c11), 6.0f);
        painter.rect_stroke(pill, tag.colour, 1.5f, 6.0f);
        painter.text(ImVec2(pill.left() + 8.0f, pill.top() + 3.0f), tag.text, style(tag));
        top += pill_h + 4.0f;
    }
}

void paint_cells(const Painter& painter, const FleetPanelGeometry& g,
                 const std::vector<ColumnCell>& cells, bool is_enemy) {
    const std::size_t n = cells.size();
    const float area = g.text_right - g.text_left;
    StatCellsLayout layout = layout_stat_cells(g.scale, cells, n, 1.0f, measured_width);
    const float k = stat_cells_factor(area, layout.total_width, n);
    // Measured again instead of multiplying the old widths, because the 4 px after each header do
    // not shrink with the text.
    if (k < 1.0f) layout = layout_stat_cells(g.scale, cells, n, k, measured_width);
    const float gap = stat_cells_gap(area, layout.total_width, n);
    // Enemy cells still read left to right; only the block is set against the right edge. When the
    // gaps stretch, the block fills the area and both sides start at text_left. The difference
    // shows with a single cell, or when the cells are too wide and enemy ones run out to the left.
    float x = is_enemy ? g.text_right - (layout.total_width + static_cast<float>(n - 1) * gap)
                       : g.text_left;
    for (const LaidOutCell& cell : layout.cells) {
        if (!cell.cell.header.empty()) {
            painter.text(ImVec2(x, g.cells_y), cell.cell.header, cell.header_style,
                         ImVec2(0.0f, 0.5f));
            x += cell.header_width + 4.0f;
        }
        painter.text(ImVec2(x, g.cells_y), cell.cell.value, cell.value_style, ImVec2(0.0f, 0.5f));
        x += cell.value_width + gap;
    }
}

}  // namespace

void team_column_body(const ColumnBody& body) {
    // With no vertical item spacing, the vertical_space calls alone set the distances. Both ways
    // out of this function have to pop it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    const ImVec2 top = ImGui::GetCursorScreenPos();
    paint_card_top_line(Painter::window(), Rect{top, ImVec2(top.x + body.width, top.y)});

    // The header and the averages describe the whole side and do not change with the search.
    team_column_header(body.colour, body.title, body.players);
    vertical_space(6.0f);
    team_summary_strip(body.summary.avg_ship_pr, body.summary.avg_ship_wr,
                       format_compact_opt(body.summary.avg_damage));
    vertical_space(6.0f);

    // Holds indices, so filtering and sorting leave the caller's rows untouched and copy none of
    // them.
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < body.players.size(); ++i)
        if (player_row_matches(body.players[i], body.query)) shown.push_back(i);
    if (shown.empty()) {
        label("No players match your search.",
              TextStyle{FontFamily::Proportional, 12.0f, palette::kMutedText});
        ImGui::PopStyleVar();
        return;
    }
    // Chosen over the whole side, not only the rows the search keeps.
    const std::int64_t top_account = top_player_account(body.players);
    // The sort is stable, so rows that compare equal stay in roster order.
    if (body.sort != RosterSort::None && shown.size() > 1)
        std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
            return roster_sort_compare(body.players[a], body.players[b], body.sort);
        });

    const PlayerRow* clicked = nullptr;
    const std::string side = body.is_enemy ? "enemy" : "ally";
    for (std::size_t n = 0; n < shown.size(); ++n) {
        const PlayerRow& row = body.players[shown[n]];
        // Account 0 stands for "no top player"; without this test rows whose account is 0 would
        // all be marked.
        const bool is_top = top_account != 0 && row.account_id == top_account;
        // The IDs count displayed positions, not players, so a row's ID changes when the search or
        // the sort moves it.
        ImGui::PushID(static_cast<int>(n));
        const bool panel_clicked = show_fleet_panel(
            row, body.metric, body.columns, body.is_enemy, is_top, body.width, body.row_height,
            fmt::format("fleet_panel/{}/{}", side, n), body.window);
        ImGui::PopID();
        vertical_space(3.0f);
        if (panel_clicked) clicked = &row;
    }
    // The row is copied into the detail state only after the loop, so all panels of this frame are
    // drawn before that state changes.
    if (clicked != nullptr) body.player_detail = ResultRow{*clicked, {}};
    ImGui::PopStyleVar();
}

bool show_fleet_panel(const PlayerRow& row, RatingMetric metric,
                      std::span<const BattleColumn> columns, bool is_enemy, bool is_top,
                      float width, float height, std::string_view id, WindowRequests* window) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const Rect panel = Rect::from_size(pos, ImVec2(width, height));
    // Reserves the space before the visibility test, so panels scrolled out of view still count
    // towards the column's height.
    ImGui::ItemSize(panel.size());
    const Response response = interact(panel, id, !row.is_bot);
    // Past this point there is only painting. A panel out of view costs no text measuring and asks
    // for no ship icon.
    if (!ImGui::IsItemVisible()) return response.clicked && !row.is_bot;

    const Painter painter = Painter::window();
    painter.rect_filled(
        panel, fleet_panel_fill(row.is_bot, rating_row_tint(metric, row), response.hovered), 10.0f);
    if (row.is_self)
        painter.rect_stroke(panel, palette::kAccent, 2.0f, 10.0f);
    else
        painter.rect_stroke(panel, rgb(0x1b2532), 1.0f, 10.0f);

    // Bots have no silhouette, nor does a call without a window to request the icon from. Until a
    // texture is available the panel is drawn without one.
    if (!row.is_bot && window != nullptr) {
        if (const auto texture = request_ship_icon(*window, row.ship_name, row.ship_id))
            paint_silhouette(painter, *texture, panel, is_enemy);
    }

    const FleetPanelGeometry g = fleet_panel_geometry(panel, is_enemy);
    paint_rating_box(painter, g.rating_box, stat_cell(row, metric));

    // The name line comes first because its end position tells the form badge where to start.
    const float next_x = paint_name_line(
        painter, g, fleet_name_pieces(row, is_top, g.scale, now_unix_seconds()), is_enemy);
    if (const auto badge = recent_form_badge(row))
        paint_form_badge(painter, g, next_x, is_enemy, g.scale, *badge, id);

    // Painted after the silhouette, since the tags lie on top of it.
    paint_tags(painter, g, player_tags(row, metric));
    paint_cells(painter, g, fleet_stat_cells(row, columns), is_enemy);

    return response.clicked && !row.is_bot;
}

void team_column_header(Colour colour, std::string_view title, std::span<const PlayerRow> players) {
    const TextStyle title_style{FontFamily::Display, 15.0f, colour};
    // Bots are left out of the players but counted among the ships: 12 rows with 3 bots read "9
    // players · 12 ships".
    const std::size_t people = static_cast<std::size_t>(std::count_if(
        players.begin(), players.end(), [](const PlayerRow& r) { return !r.is_bot; }));
    const std::string count = fmt::format("{} players · {} ships", people, players.size());
    const TextStyle count_style{FontFamily::Proportional, 11.0f, palette::kMutedText};
    const ImVec2 title_size = text_size(title, title_style);
    const ImVec2 count_size = text_size(count, count_style);

    // The row is at least as high as the 16 px colour bar, even if both texts are lower.
    Row row(ImGui::GetStyle().ItemSpacing.x, std::max({16.0f, title_size.y, count_size.y}));
    row.place(ImVec2(4.0f, 16.0f));
    const ImVec2 bar = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(4.0f, 16.0f));
    Painter::window().rect_filled(Rect::from_size(bar, ImVec2(4.0f, 16.0f)), colour, 2.0f);
    row.place(title_size);
    label(title, title_style);
    row.place(count_size);
    label(count, count_style);
    row.finish();
}

// Fonts and spacing must match caption_value_pair, which reserves exactly this size. The colours
// used here have no effect on the result.
ImVec2 caption_value_pair_size(std::string_view caption, std::string_view value) {
    const ImVec2 c =
        text_size(caption, TextStyle{FontFamily::Proportional, 9.5f, palette::kMutedText});
    const ImVec2 v = text_size(value, TextStyle{FontFamily::Display, 14.0f, palette::kMutedText});
    return ImVec2(c.x + ImGui::GetStyle().ItemSpacing.x + v.x, std::max(c.y, v.y));
}

void caption_value_pair(std::string_view caption, std::string_view value, Colour colour) {
    const TextStyle caption_style{FontFamily::Proportional, 9.5f, palette::kMutedText};
    const TextStyle value_style{FontFamily::Display, 14.0f, colour};
    const ImVec2 size = caption_value_pair_size(caption, value);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The space is taken before the visibility test, so a hidden pair still holds its place in the
    // row.
    ImGui::Dummy(size);
    if (!ImGui::IsItemVisible()) return;
    const Painter painter = Painter::window();
    const float mid = pos.y + size.y * 0.5f;
    const Rect c = painter.text(ImVec2(pos.x, mid), caption, caption_style, ImVec2(0.0f, 0.5f));
    // The value starts from the right edge of the caption as painted, one item spacing further on.
    painter.text(ImVec2(c.right() + ImGui::GetStyle().ItemSpacing.x, mid), value, value_style,
                 ImVec2(0.0f, 0.5f));
}

namespace {

// The tag cell, then the PR, WR and third pairs, 5 px apart with 6 px more between the pairs.
void average_line(std::string_view tag, std::optional<double> pr, std::optional<double> wr,
                  std::string_view third_caption, std::string_view third_value, Colour pr_green,
                  Colour wr_green) {
    // Has to come before the measuring below, because caption_value_pair_size and
    // caption_value_pair both read this spacing for the gap between caption and value.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(5.0f, ImGui::GetStyle().ItemSpacing.y));
    const std::string pr_text = pr ? format_opt(*pr, false) : std::string(kMissingValue);
    const std::string wr_text = wr ? percent_text(*wr, 2) : std::string(kMissingValue);
    const ImVec2 pr_size = caption_value_pair_size("PR", pr_text);
    const ImVec2 wr_size = caption_value_pair_size("WR", wr_text);
    const ImVec2 third_size = caption_value_pair_size(third_caption, third_value);

    Row row(5.0f, std::max({15.0f, pr_size.y, wr_size.y, third_size.y}));
    // A gap of `extra` between two items: the row's own spacing plus the rest.
    auto gap = [&row](float extra) {
        // The row adds 5 px on either side of this filler. For an extra of 6 the filler is 1 px
        // wide, which makes 5 + 1 + 5 = 11 px between the pairs. The extra must not be below 5, or
        // the width turns negative.
        row.place(ImVec2(extra - 5.0f, 0.0f));
        ImGui::Dummy(ImVec2(extra - 5.0f, 0.0f));
    };
    // The tag cell has a fixed width, so the pairs of several lines start at the same x whatever
    // their tags say.
    row.place(ImVec2(32.0f, 15.0f));
    const ImVec2 box = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(32.0f, 15.0f));
    Painter::window().text(ImVec2(box.x, box.y + 7.5f), tag,
                           TextStyle{FontFamily::Semibold, 9.5f, palette::kMutedText},
                           ImVec2(0.0f, 0.5f));
    row.place(pr_size);
    caption_value_pair("PR", pr_text,
                       pr ? rating_tier_colour(pr_tier(*pr), pr_green) : palette::kBodyText);
    gap(6.0f);
    row.place(wr_size);
    caption_value_pair("WR", wr_text,
                       wr ? rating_tier_colour(wr_tier(*wr), wr_green) : palette::kBodyText);
    gap(6.0f);
    row.place(third_size);
    caption_value_pair(third_caption, third_value, palette::kBrightText);
    row.finish();
    ImGui::PopStyleVar();
}

}  // namespace

void team_summary_strip(std::optional<double> pr, std::optional<double> wr,
                        std::string_view damage_text) {
    average_line("AVG", pr, wr, "DMG", damage_text, kPrScaleGreen, kWrScaleGreen);
}

void team_average_line(std::string_view tag, std::optional<double> pr, std::optional<double> wr,
                       std::string_view third_caption, std::string_view third_value) {
    // The averages line of the Table layout has its own, lighter fourth-step greens.
    average_line(tag, pr, wr, third_caption, third_value, rgb(0x10a56b), rgb(0x22a04f));
}

}  // namespace tidebell::ui
