/*
 * Draws the header, search bar, ladder cards, game cards and end screen, and reports what the user
 * clicked. Rows are lists of Item, each measured before it is drawn, so place_items can centre
 * them and lay them out from either edge; a row filled at both edges draws its right group, moves
 * the cursor back and draws its left group on the same line. Header and search bar write clicks
 * into clan and nav and tell the commands, while the lists and the end screen return theirs for
 * the caller to act on.
 */
#include "ui/clan/cb_live_parts.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/number_text.hpp"
#include "core/unicode_case.hpp"
#include "ui/clan/cb_texts.hpp"
#include "ui/fonts.hpp"
#include "ui/icons.hpp"
#include "ui/roster/roster_cells.hpp"
#include "ui/roster/ship_icon.hpp"
#include "ui/status/answer_fields.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kHeader = palette::kFaint;
constexpr Colour kFillA = palette::kControlFill;
constexpr Colour kFillB = palette::kPressedFill;
constexpr Colour kOnAccent = palette::kTextOnAccent;
constexpr std::string_view kDot = "   ·   ";

TextStyle semibold(float size, Colour colour) {
    return TextStyle{FontFamily::Semibold, size, colour};
}
TextStyle regular(float size, Colour colour) {
    return TextStyle{FontFamily::Proportional, size, colour};
}
TextStyle display(float size, Colour colour) {
    return TextStyle{FontFamily::Display, size, colour};
}

// One item of a row: its size, known before it is drawn, and how to draw it.
struct Item {
    // Must equal what draw really covers, because place_items puts the next item by this number
    // and not by what was drawn.
    ImVec2 size;
    std::function<void()> draw;
    float gap_after = -1.0f;  // below 0: the row's spacing
};

Item row_text_item(std::string text, TextStyle style) {
    // Measured before the text is moved into the lambda; afterwards the string would be empty. The
    // lambda owns its text, so an Item can outlive the caller's string.
    const ImVec2 size = text_size(text, style);
    return Item{size, [text = std::move(text), style] { label(text, style); }};
}

// The gap after it is 0, so the row's spacing is not added on top of the width; the gap of the
// item before it still applies.
Item row_space_item(float width) {
    return Item{ImVec2(width, 0.0f), [] {}, 0.0f};
}

// Items side by side, centred vertically in the row's height; right to left from the
// available width's right edge when `from_right` (the first item at the edge).
void place_items(const std::vector<Item>& items, float spacing, bool from_right) {
    // The tallest item sets the row height, and this pass has to finish before the first item is
    // drawn, since each one is centred in that height: an item 10 high in a row of 18 starts 4
    // lower.
    float height = 0.0f;
    for (const Item& item : items)
        height = std::max(height, item.size.y);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float available = ImGui::GetContentRegionAvail().x;
    float x = from_right ? start.x + available : start.x;
    for (const Item& item : items) {
        // From the right, x is an item's right edge, so its width comes off before drawing. From
        // the left, x is the left edge and the width is added after drawing.
        if (from_right) x -= item.size.x;
        ImGui::SetCursorScreenPos(ImVec2(x, start.y + (height - item.size.y) * 0.5f));
        // The group makes ImGui treat an item of several widgets as one, so a second line inside
        // it starts at the item's own left edge and not at the window's.
        ImGui::BeginGroup();
        item.draw();
        ImGui::EndGroup();
        // A gap of 0 is a real gap and means touching items; a negative one stands for the row's
        // spacing.
        const float gap = item.gap_after < 0.0f ? spacing : item.gap_after;
        x = from_right ? x - gap : x + item.size.x + gap;
    }
    // Placing items by hand leaves the cursor wherever the last one ended, so the row is claimed
    // afresh as one rectangle. From the left its width includes the last gap: items of 30 and 50
    // with spacing 8 claim 96.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(from_right ? available : std::max(0.0f, x - start.x), height));
}

// A frame whose whole rectangle senses clicks under `id`.
Response clickable_frame(std::string_view id, const FrameStyle& style,
                         const std::function<void()>& content, bool clickable = true) {
    // The content is drawn first because its size decides the rectangle that senses the click.
    const Rect rect = framed(style, content);
    return interact(rect, id, clickable);
}

FrameStyle chip_style(Colour fill, Colour stroke, float radius, Margins margins) {
    FrameStyle style;
    style.fill = fill;
    style.stroke = stroke;
    style.stroke_width = 1.0f;
    style.radius = radius;
    style.margins = margins;
    return style;
}

// Zero and below mean no division. The test comes before the cast, since a negative number would
// wrap to a huge unsigned one.
std::optional<std::uint64_t> division_of(std::int64_t division) {
    return division > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(division))
                        : std::nullopt;
}

// Repeats the text size 9.5 and the margins 7 and 2 that league_badge draws with, so both places
// must change together or the items after the badge overlap or drift. The colour has no part in
// the size.
ImVec2 league_badge_size(std::string_view league, std::int64_t division) {
    if (league.empty()) return ImVec2(0, 0);
    return padded_text_size(league_division_label(league, division_of(division).value_or(0)),
                            semibold(9.5f, palette::kBrightText), Margins::symmetric(7.0f, 2.0f));
}

// A zero size doubles as the answer that there is no pill: matchup_side and result_side test the
// width before they add the item.
ImVec2 rank_pill_size(std::string_view change) {
    if (change != "up" && change != "down") return ImVec2(0, 0);
    return padded_text_size(change == "up" ? "UPRANK" : "DOWNRANK",
                            semibold(8.0f, palette::kBrightText), Margins::symmetric(6.0f, 1.0f));
}

ImVec2 your_clan_size() {
    return padded_text_size("YOUR CLAN", semibold(8.0f, palette::kAccent),
                            Margins::symmetric(5.0f, 1.0f));
}

// The text is measured at 14, or at 13 for a change under 0.5 in size, so -24 is measured at 14
// and 0.3 at 13. It has to agree with what rating_change_label draws, or the row shifts.
ImVec2 change_label_size(double change) {
    return text_size(rating_change_text(change),
                     semibold(std::fabs(change) >= 0.5 ? 14.0f : 13.0f, palette::kBrightText));
}

// Same text, size 9 and margins as the pill in cb_points_projection; a change there needs the same
// change here.
ImVec2 projection_size(const CbProjection& p) {
    return padded_text_size(cb_projection_text(p), semibold(9.0f, palette::kBrightText),
                            Margins::symmetric(7.0f, 2.0f));
}

// The frame's outer rectangle once drawn, with a hover outline and a primary-click report.
bool card_clicks(const Rect& outer, std::string_view id, float outline_radius) {
    // Runs after the card's content, when the outer rectangle is known, so the outline is painted
    // on top of the card.
    const Response response = interact(outer, id, true);
    if (response.hovered)
        Painter::window().rect_stroke(outer, palette::kAccent * (140.0f / 255.0f), 1.0f,
                                      outline_radius);
    return response.clicked;
}

}  // namespace

// --- Header and search ------------------------------------------------------------------------

LiveDot live_dot(double input_time, bool animating) {
    // The sine is mapped from -1..1 to 0..1, one pulse taking 2π / 2.2, about 2.9 seconds. Over it
    // the halo grows from 3 to 6 and the core goes from 0.55 to full opacity; without animation p
    // stays 1, the fullest state.
    const float p = animating ? static_cast<float>(0.5 + 0.5 * std::sin(2.2 * input_time)) : 1.0f;
    return LiveDot{3.0f + 3.0f * p, 0.16f + 0.12f * p, 0.55f + 0.45f * p};
}

void cb_live_header(ClanData& clan, const CbLiveInputs& inputs) {
    std::vector<Item> left;
    // The width holds the 3 wide bar, the style's item spacing and 9 more, so the space before the
    // title is part of the item and its gap_after is 0.
    left.push_back(Item{ImVec2(3.0f + ImGui::GetStyle().ItemSpacing.x + 9.0f, 18.0f),
                        [] {
                            const Rect bar =
                                Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(3.0f, 18.0f));
                            ImGui::Dummy(bar.size());
                            Painter::window().rect_filled(bar, palette::kAccent, 2.0f);
                        },
                        0.0f});
    const RichText title = strong_text("CB Live", 18.0f);
    left.push_back(Item{text_size(title.text, title.style), [title] { label(title); }, 9.0f});
    // Capturing by reference works because the list is drawn before this function returns.
    left.push_back(Item{
        ImVec2(10.0f, 10.0f),
        [&] {
            const Rect area = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(10.0f, 10.0f));
            ImGui::Dummy(area.size());
            interact(area, "cb_live_dot", false);
            const LiveDot dot = live_dot(ImGui::GetTime(), inputs.animate);
            const Painter painter = Painter::window();
            painter.disc(area.centre(), dot.halo_radius, palette::kAccent * dot.halo_opacity);
            painter.disc(area.centre(), 4.0f, palette::kAccent * dot.core_opacity);
        },
        4.0f});
    left.push_back(row_text_item("LIVE", semibold(10.5f, palette::kAccent)));
    // The dot moves only if frames keep coming, so each animated frame asks for the next one.
    if (inputs.animate && inputs.window) inputs.window->request_repaint();

    // The right-hand group, drawn right to left.
    std::vector<Item> right;
    if (const auto season = cb_season(clan.cb_matchups)) {
        // The text is copied into the item, so a region click that clears cb_matchups while the
        // group is drawn does not touch it.
        const std::string text = "SEASON " + std::to_string(*season);
        const Margins m{9.0f, 9.0f, 3.0f, 3.0f};
        right.push_back(Item{padded_text_size(text, semibold(10.5f, palette::kBodyText), m),
                             [text, m] {
                                 framed(chip_style(kFillA, palette::kBorder, 5.0f, m),
                                        [&] { label(text, semibold(10.5f, palette::kBodyText)); });
                             },
                             0.0f});
    }
    right.push_back(row_space_item(12.0f));
    // Listed backwards because the group is placed from the right edge: on screen it reads REGION,
    // EU, NA, ASIA and then the season.
    static constexpr std::pair<std::string_view, std::string_view> kRegions[] = {
        {"asia", "ASIA"}, {"na", "NA"}, {"eu", "EU"}};
    for (const auto& region : kRegions) {
        const std::string_view code = region.first;
        const std::string_view text = region.second;
        // Fixed before any chip is drawn, so after a click the highlight moves to the new region
        // in the next frame.
        const bool selected = clan.cb_region == code;
        const Margins m{10.0f, 10.0f, 3.0f, 3.0f};
        right.push_back(Item{
            padded_text_size(text, semibold(11.0f, palette::kBodyText), m),
            [&clan, &inputs, code, text, selected, m] {
                const Colour fill = selected ? palette::kAccent : kFillA;
                const Colour stroke = selected ? palette::kAccent : palette::kBorder;
                const Response r = clickable_frame(
                    std::string("cb_region_") + std::string(code),
                    chip_style(fill, stroke, 5.0f, m), [&] {
                        label(text, semibold(11.0f, selected ? kOnAccent : palette::kBodyText));
                    });
                // A click on the chosen region does nothing, since acting on it would throw away
                // good answers and load them again.
                if (r.clicked && !selected) {
                    clan.cb_region = std::string(code);
                    inputs.commands->set_cb_region(clan.cb_region);
                    // Both answers belong to the region just left. Emptying them keeps its games
                    // and standings from showing under the new region's name.
                    clan.cb_matchups = {};
                    clan.cb_ladder = {};
                }
            },
            5.0f});
    }
    right.push_back(row_text_item("REGION", regular(10.0f, kHeader)));

    // The right-hand group first, so the taller title row below sets the row's height.
    float left_height = 0.0f;
    for (const Item& item : left)
        left_height = std::max(left_height, item.size.y);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    float right_height = 0.0f;
    for (const Item& item : right)
        right_height = std::max(right_height, item.size.y);
    // Lowers the right group by half the difference in height, so both groups share a centre line.
    // With heights of 24 and 20 it starts 2 lower; a taller right group is not raised above the
    // row.
    ImGui::SetCursorScreenPos(
        ImVec2(start.x, start.y + std::max(0.0f, (left_height - right_height) * 0.5f)));
    place_items(right, 0.0f, true);
    ImGui::SetCursorScreenPos(start);
    place_items(left, 0.0f, false);
}

void cb_search_bar(ClanData& clan, Navigation& nav, const ClanCommands& commands, CbView shown) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Tab switch.
    const Rect switch_rect =
        framed(chip_style(kFillA, palette::kBorder, 10.0f, Margins::all(3.0f)), [&] {
            static constexpr std::pair<CbView, std::string_view> kTabs[] = {
                {CbView::Ladder, "LADDER"}, {CbView::Matches, "MATCHES"}};
            bool first = true;
            for (const auto& segment : kTabs) {
                const CbView tab = segment.first;
                const std::string_view text = segment.second;
                // Puts each segment after the first beside the one before; without it ImGui would
                // start a new line.
                if (!first) ImGui::SameLine(0.0f, 3.0f);
                first = false;
                const bool on = tab == shown;
                FrameStyle style;
                style.fill = on ? palette::kAccent : premultiplied(0, 0, 0, 0);
                style.radius = 8.0f;
                style.margins = Margins::symmetric(14.0f, 8.0f);
                const Rect rect = framed(style, [&] {
                    label(text, semibold(11.0f, on ? kOnAccent : palette::kBodyText));
                });
                // The tab already shown gets no click area, so choosing it again sends no command.
                if (on) continue;
                if (interact(rect, std::string("cb_tab_") + std::string(text), true).clicked) {
                    // nav holds the choice for the coming frames and the command reports it by
                    // name. The shown argument does not change, so the highlight follows in the
                    // next frame.
                    nav.cb_view = tab;
                    commands.set_cb_view(tab == CbView::Ladder ? "ladder" : "matches");
                }
            }
        });
    ImGui::SetCursorScreenPos(ImVec2(switch_rect.right() + 10.0f, start.y));

    // Search box.
    const bool had_text = !clan.cb_clan.empty();
    const std::string_view hint = shown == CbView::Ladder
                                      ? "Search the ladder — clan tag or name"
                                      : "Search a clan tag — every game it played, ally or enemy";
    FrameStyle box = chip_style(kFillA, palette::kBorder, 10.0f, Margins::symmetric(15.0f, 11.0f));
    framed_full_width(box, [&] {
        {
            const ImVec2 row = ImGui::GetCursorScreenPos();
            const float row_width = ImGui::GetContentRegionAvail().x;
            const TextStyle field_style = semibold(13.5f, palette::kBrightText);
            const float field_height = text_size("", field_style).y;
            // Magnifier glyph.
            const Rect glyph = Rect::from_size(ImVec2(row.x, row.y + (field_height - 15.0f) * 0.5f),
                                               ImVec2(15.0f, 15.0f));
            // The lens and handle are placed as fractions of the inner square: at 15 wide the
            // inset is 1.8 and s is 11.4. The handle starts at 0.62, about 0.28 s from the lens
            // centre at 0.42, so it begins just outside the ring of radius 0.26 s.
            const float inset = glyph.width() * 0.12f;
            const float s = glyph.width() - 2.0f * inset;
            const ImVec2 m(glyph.left() + inset, glyph.top() + inset);
            const Painter painter = Painter::window();
            painter.circle(ImVec2(m.x + 0.42f * s, m.y + 0.42f * s), 0.26f * s, palette::kMutedText,
                           1.4f);
            painter.line(ImVec2(m.x + 0.62f * s, m.y + 0.62f * s),
                         ImVec2(m.x + 0.86f * s, m.y + 0.86f * s), palette::kMutedText, 1.4f);
            ImGui::SetCursorScreenPos(ImVec2(row.x + 15.0f + 11.0f, row.y));
            // Clear sits at the right end of the same row, so 54 is kept free for it and the field
            // does not run under it. The lower bound of 40 keeps the field usable in a narrow
            // window.
            const float reserve = had_text ? 54.0f : 6.0f;
            const float width = std::max(40.0f, ImGui::GetContentRegionAvail().x - reserve);
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
            ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
            ImGui::SetNextItemWidth(width);
            {
                // The inner block ends the font scope right after the field, so the larger font
                // does not reach what follows.
                FontScope font(field_style.family, field_style.size);
                // The hint is a string_view, which need not end in a zero byte, so it is copied
                // for c_str. The field edits clan.cb_clan in place, and the caller reads the query
                // from it after this call.
                ImGui::InputTextWithHint("##cb_search", std::string(hint).c_str(), &clan.cb_clan);
            }
            ImGui::PopStyleColor();
            ImGui::PopStyleVar(2);
            // GetItemRect describes the last item, so this has to come before Clear is drawn.
            record_widget("cb_search", Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
            if (had_text) {
                const TextStyle clear = semibold(11.0f, palette::kMutedText);
                const ImVec2 size = text_size("Clear", clear);
                ImGui::SetCursorScreenPos(
                    ImVec2(row.x + row_width - size.x, row.y + (field_height - size.y) * 0.5f));
                const Rect rect = label("Clear", clear);
                if (interact(rect, "cb_search_clear", true).clicked) clan.cb_clan.clear();
                // Clear was placed by hand at the right end. Claiming the full row again gives the
                // frame around it the same width and height as without Clear.
                ImGui::SetCursorScreenPos(ImVec2(row.x, row.y));
                ImGui::Dummy(ImVec2(row_width, field_height));
            }
        }
    });
}

// --- Ladder -----------------------------------------------------------------------------------

CbLadderRow cb_ladder_row(const CbLadderEntry& row, const UtcClock& now) {
    CbLadderRow out;
    // A rank under 1 is left out, and the ladder then shows a dash in its place.
    if (row.rank && *row.rank >= 1) out.rank = row.rank;
    out.tag = row.tag;
    // An index outside 0 to 4 gives an empty league, for which the ladder adds no badge.
    if (row.league) out.league = std::string(league_key(*row.league).value_or(""));
    out.division = row.division;
    out.name = row.name;
    const auto& rating = row.public_rating;
    // The public rating comes first, then the division rating, and 0 when the row has neither.
    out.rating = round_i64(rating ? *rating : row.division_rating.value_or(0.0));
    // battles is raised to 0 first, since clamp needs its upper bound not below its lower one.
    // Wins are then held to the battles so losses cannot turn negative: 96 of 131 gives 35 losses,
    // and 12 wins in 10 battles become 10 and 0.
    const std::int64_t battles = std::max<std::int64_t>(row.battles, 0);
    const std::int64_t wins = std::clamp<std::int64_t>(row.wins, 0, battles);
    out.wins = wins;
    out.losses = battles - wins;
    if (row.last_battle_at) out.last_battle = relative_age_text(*row.last_battle_at, now);
    return out;
}

// The first reason that applies is told: a search without a match comes before demo mode, and demo
// mode before a load error, so an error stays unmentioned while a search text is present.
std::string cb_ladder_empty_text(std::string_view search, bool demo, std::string_view error) {
    if (!search.empty())
        return "No ladder clans matching “" + std::string(search) +
               "” — check the tag, or switch region above.";
    if (demo) return "Demo: no sample ladder.";
    if (!error.empty()) return "Couldn't load the ladder: " + short_reason(error);
    return "No standings for this region yet — the ladder fills in once the server has polled "
           "this region's clan battles.";
}

namespace {

// The three right-hand cells of the ladder (rating, W–L, last battle), from the right edge.
void ladder_cells_from_right(const std::vector<Item>& cells) {
    std::vector<Item> right;
    // One width per cell, read by index without a check, so at most three cells may be passed. The
    // caption row and the clan rows both use these widths, which is what keeps the columns in
    // line.
    const float widths[] = {64.0f, 88.0f, 96.0f};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Item& cell = cells[i];
        const float w = widths[i];
        right.push_back(Item{ImVec2(w, 18.0f),
                             [cell, w] {
                                 const ImVec2 at = ImGui::GetCursorScreenPos();
                                 // Pushes the content to the cell's right edge and centres it in
                                 // the height of 18: text 30 wide in the cell of 64 starts 34 in.
                                 ImGui::SetCursorScreenPos(ImVec2(
                                     at.x + w - cell.size.x, at.y + (18.0f - cell.size.y) * 0.5f));
                                 cell.draw();
                                 // Claims the whole cell rather than just the text, so the drawn
                                 // group is as large as the Item says.
                                 ImGui::SetCursorScreenPos(at);
                                 ImGui::Dummy(ImVec2(w, 18.0f));
                             },
                             8.0f + 10.0f});
    }
    place_items(right, 0.0f, true);
}

// The same right alignment for a single cell. The rank column uses width 36 in both the caption
// row and the clan rows, so RANK and the numbers end at the same edge.
Item right_aligned_cell(float width, Item content) {
    return Item{ImVec2(width, 18.0f), [width, content] {
                    const ImVec2 at = ImGui::GetCursorScreenPos();
                    ImGui::SetCursorScreenPos(ImVec2(at.x + width - content.size.x,
                                                     at.y + (18.0f - content.size.y) * 0.5f));
                    content.draw();
                    ImGui::SetCursorScreenPos(at);
                    ImGui::Dummy(ImVec2(width, 18.0f));
                }};
}

}  // namespace

std::optional<std::string> cb_ladder_panel(const CbLadderInputs& in, const UtcClock& now,
                                           WindowRequests& window) {
    // Loading is tested before the empty list, or the notice about missing data would flash up
    // while the answer is still on its way.
    if (in.loading) {
        loading_row("Loading ladder…", window);
        return std::nullopt;
    }
    const std::vector<CbLadderEntry>& rows = *in.rows;
    if (rows.empty()) {
        empty_state_card(IconKind::Shield, "No ladder data",
                         cb_ladder_empty_text(in.search, in.demo, in.error), std::nullopt);
        return std::nullopt;
    }
    const TextStyle head = regular(8.5f, kHeader);
    FrameStyle header;
    header.margins = Margins{14.0f, 14.0f, 0.0f, 0.0f};
    header.fill_width = true;
    framed_full_width(header, [&] {
        const ImVec2 start = ImGui::GetCursorScreenPos();
        place_items(
            {right_aligned_cell(36.0f, row_text_item("RANK", head)), row_text_item("CLAN", head)},
            8.0f, false);
        // The captions at both edges share a line, so the cursor goes back to the row's start
        // before the right-hand cells are placed.
        ImGui::SetCursorScreenPos(start);
        ladder_cells_from_right({row_text_item("RATING", head), row_text_item("W–L", head),
                                 row_text_item("LAST BATTLE", head)});
    });
    vertical_space(3.0f);

    std::optional<std::string> clicked;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The cards share one widget id, so the row index on ImGui's id stack tells them apart;
        // PopID has to be reached on every pass.
        ImGui::PushID(static_cast<int>(i));
        const CbLadderRow row = cb_ladder_row(rows[i], now);
        // An empty own tag means the user's clan is unknown; without that test it would match a
        // row that has no tag either.
        const bool own = !in.own_tag.empty() && ascii_iequal(row.tag, in.own_tag);
        FrameStyle style;
        style.fill = i % 2 == 0 ? kFillA : kFillB;
        style.radius = 7.0f;
        style.margins = Margins::symmetric(14.0f, 8.0f);
        const Rect outer = framed_full_width(style, [&] {
            const ImVec2 start = ImGui::GetCursorScreenPos();
            std::vector<Item> left;
            left.push_back(right_aligned_cell(
                36.0f, row_text_item(row.rank ? "#" + std::to_string(*row.rank) : "—",
                                     semibold(12.5f, palette::kBodyText))));
            if (!row.league.empty()) {
                const std::string league = row.league;
                const std::int64_t division = row.division;
                left.push_back(Item{league_badge_size(league, division), [league, division] {
                                        league_badge(league, division_of(division));
                                    }});
            }
            left.push_back(row_text_item(row.tag, display(15.0f, palette::kBrightText)));
            if (own) {
                left.push_back(Item{your_clan_size(), [] { your_clan_pill(); }});
                // The projection describes the user's own clan, so its pill is added inside the
                // own branch and left out when there is no direction.
                if (in.projection && in.projection->direction != CbDirection::None) {
                    const CbProjection p = *in.projection;
                    left.push_back(Item{projection_size(p), [p] { cb_points_projection(p); }});
                }
            }
            if (!row.name.empty())
                left.push_back(row_text_item(row.name, regular(10.5f, palette::kMutedText)));
            const std::string wins = std::to_string(row.wins);
            const std::string losses = std::to_string(row.losses);
            std::vector<Item> wl = {
                row_text_item(wins, semibold(12.0f, palette::kVictory)),
                row_text_item("–", regular(11.0f, kHeader)),
                row_text_item(losses, semibold(12.0f, palette::kDefeat * (217.0f / 255.0f)))};
            // Starts at 6 for the two gaps of 3 between the three parts, matching the spacing that
            // place_items is given for them below.
            float wl_width = 6.0f;
            float wl_height = 0.0f;
            for (const Item& item : wl) {
                wl_width += item.size.x;
                wl_height = std::max(wl_height, item.size.y);
            }
            ladder_cells_from_right(
                {row_text_item(format_thousands(row.rating), semibold(13.0f, palette::kBrightText)),
                 Item{ImVec2(wl_width, wl_height), [wl] { place_items(wl, 3.0f, false); }},
                 row_text_item(row.last_battle.value_or("—"),
                               regular(10.0f, palette::kMutedText))});
            // The left-hand items last: the card ends under them without extra spacing.
            ImGui::SetCursorScreenPos(start);
            place_items(left, 8.0f, false);
        });
        const Painter painter = Painter::window();
        // Painted after the frame, so the marker lies on top of the card's fill: a strip 3 wide, 1
        // in from the left edge.
        if (own)
            painter.rect_filled(Rect{ImVec2(outer.left() + 1.0f, outer.top() + 5.0f),
                                     ImVec2(outer.left() + 4.0f, outer.bottom() - 5.0f)},
                                palette::kAccent * (204.0f / 255.0f), 2.0f);
        // Hands back the tag as shown on the card; the loop goes on so the remaining rows are
        // still drawn in this frame.
        if (card_clicks(outer, "cb_ladder_card", 7.0f)) clicked = row.tag;
        vertical_space(4.0f);
        ImGui::PopID();
    }
    return clicked;
}

// --- Games ------------------------------------------------------------------------------------

bool side_is_own_clan(const CbGame& game, char side, std::string_view own_tag) {
    // Without a known own clan neither side is marked, even when a side's tag is empty as well.
    if (own_tag.empty()) return false;
    return ascii_iequal(side == 'A' ? game.a.tag : game.b.tag, own_tag);
}

// The reasons are tried in the same order as for the ladder: search, demo mode, error, then the
// plain notice.
std::string cb_matchups_empty_text(std::string_view search, bool demo,
                                   std::string_view decode_error) {
    if (!search.empty()) return "No clan-battle games found for “" + std::string(search) + "” yet.";
    if (demo) return "Demo: no sample matchups.";
    if (!decode_error.empty()) return "Couldn't load the matchups: " + short_reason(decode_error);
    return "No clan-battle matchups yet — they appear here as signed-in players finish CB games.";
}

namespace {

// The facts of a game joined by a spaced middle dot: its map upper-cased, its clock time and,
// with `age`, how long ago it was played; the ready-made "ago" stands in for what is missing.
std::string game_facts(const CbGame& game, const UtcClock* age) {
    std::vector<std::string> parts;
    if (!game.map.empty()) parts.push_back(unicode_upper(game.map));
    const std::string& played = game.played_at;
    const std::string& ago = game.ago;
    const auto clock = local_clock_text(played);
    if (clock) parts.push_back(*clock);
    // With an age, the ready-made text replaces a relative age that could not be made, even if the
    // clock time is present. Without one, it appears only when there is no clock time, so the line
    // does not give the time twice.
    if (age) {
        if (auto relative = relative_age_text(played, *age))
            parts.push_back(*relative);
        else if (!ago.empty())
            parts.push_back(ago);
    } else if (!clock && !ago.empty()) {
        parts.push_back(ago);
    }
    std::string out;
    // The dot goes in front of every part but the first, so a missing map or time leaves no stray
    // separator.
    for (const std::string& part : parts)
        out += (out.empty() ? "" : std::string(kDot)) + part;
    return out;
}

}  // namespace

std::string matchup_facts(const CbGame& game) {
    return game_facts(game, nullptr);
}

namespace {

struct SideKeys {
    // The strings are copies, so the drawing lambdas can capture the whole struct without pointing
    // into the game.
    std::string tag, league, rank_change;
    std::int64_t division = 0;
    std::int64_t rating = 0;
    double delta = 0.0;
};

SideKeys side_keys(const CbGame& game, char side) {
    // Anything but 'A' counts as side B, as in side_is_own_clan.
    const CbGameSide& s = side == 'A' ? game.a : game.b;
    return SideKeys{s.tag, s.league, s.rank_change, s.division, round_i64(s.rating), s.delta};
}

void matchup_side(const CbGame& game, char side, bool won, bool left_side, bool own) {
    const SideKeys s = side_keys(game, side);
    std::vector<Item> items;
    items.push_back(row_text_item(
        s.tag, display(19.0f, won ? palette::kVictory : palette::kBrightText * 0.6f)));
    if (own) items.push_back(Item{your_clan_size(), [] { your_clan_pill(); }});
    if (!s.league.empty())
        items.push_back(Item{league_badge_size(s.league, s.division),
                             [s] { league_badge(s.league, division_of(s.division)); }});
    if (rank_pill_size(s.rank_change).x > 0.0f)
        items.push_back(
            Item{rank_pill_size(s.rank_change), [s] { rank_change_pill(s.rank_change); }});
    items.push_back(row_text_item(format_thousands(s.rating), semibold(13.0f, palette::kBodyText)));
    items.push_back(Item{change_label_size(s.delta), [s] { rating_change_label(s.delta); }});
    // The right side is both reversed and placed from the right edge, and the two cancel out: it
    // also reads from tag to rating change, but ends flush with the card's right edge.
    if (!left_side) std::reverse(items.begin(), items.end());
    place_items(items, 7.0f, !left_side);
}

void matchup_centre(const CbGame& game, bool a_won) {
    const std::int64_t a = game.a.survivors;
    const std::int64_t b = game.b.survivors;
    const float column = ImGui::GetContentRegionAvail().x;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Without survivors on either side there is no score to show, as for reconstructed demo games,
    // which hold 0 and 0, and VS takes its place.
    if (a + b > 0) {
        const TextStyle big = display(24.0f, palette::kVictory);
        const TextStyle small = display(19.0f, palette::kBrightText * (140.0f / 255.0f));
        const TextStyle colon = display(16.0f, kHeader);
        const std::string ta = std::to_string(a), tb = std::to_string(b);
        // The larger green figure goes to the winner as recorded, not to the side with more
        // survivors, so a game won on points with fewer ships left still marks the right side.
        const TextStyle sa = a_won ? big : small, sb = a_won ? small : big;
        const ImVec2 wa = text_size(ta, sa), wc = text_size(":", colon), wb = text_size(tb, sb);
        // 14 is the two gaps of 7 around the colon. In a column of 300, a score 80 wide starts 110
        // in; a score wider than the column starts at its left edge.
        const float width = wa.x + wc.x + wb.x + 14.0f;
        const float height = std::max(wa.y, wb.y);
        const float x0 = start.x + std::max(0.0f, (column - width) * 0.5f);
        const Painter painter = Painter::window();
        const float bottom = start.y + height;
        // The anchor (0, 1) hangs each text from its bottom edge, so the figures of size 24 and 19
        // and the colon stand on one line.
        painter.text(ImVec2(x0, bottom), ta, sa, ImVec2(0, 1));
        painter.text(ImVec2(x0 + wa.x + 7.0f, bottom), ":", colon, ImVec2(0, 1));
        painter.text(ImVec2(x0 + wa.x + wc.x + 14.0f, bottom), tb, sb, ImVec2(0, 1));
        // Painted text does not move ImGui's cursor, so the space is claimed here; without it the
        // facts would be drawn over the score.
        ImGui::Dummy(ImVec2(column, height));
    } else {
        const TextStyle vs = semibold(16.0f, kHeader);
        centre_next(text_size("VS", vs).x);
        label("VS", vs);
    }
    const std::string facts = matchup_facts(game);
    if (!facts.empty()) {
        const TextStyle style = regular(9.5f, palette::kMutedText);
        centre_next(text_size(facts, style).x);
        label(facts, style);
    }
}

}  // namespace

std::optional<CbGame> cb_matchup_list(bool loading, const std::vector<CbGame>& rows,
                                      std::string_view search, bool demo, std::string_view own_tag,
                                      std::string_view decode_error, WindowRequests& window) {
    if (loading) {
        loading_row("Loading matchups…", window);
        return std::nullopt;
    }
    if (rows.empty()) {
        empty_state_card(IconKind::Swords, "No matchups",
                         cb_matchups_empty_text(search, demo, decode_error), std::nullopt);
        return std::nullopt;
    }
    std::optional<CbGame> clicked;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // As with the ladder cards, the index keeps the shared ids of card and columns apart.
        ImGui::PushID(static_cast<int>(i));
        const CbGame& game = rows[i];
        const bool a_won = game.a_won;
        const bool own_a = side_is_own_clan(game, 'A', own_tag);
        const bool own_b = side_is_own_clan(game, 'B', own_tag);
        FrameStyle style =
            chip_style(kFillB, palette::kBorder, 13.0f, Margins::symmetric(18.0f, 10.0f));
        style.shadow = Shadow{ImVec2(0, 7), 27.0f, 0.0f, premultiplied(0, 0, 0, 80)};
        const Rect outer = framed_full_width(style, [&] {
            equal_columns("cb_game", 3, [&](int column) {
                if (column == 0) {
                    // Both outer columns start 6 lower, so their smaller text sits nearer the
                    // middle of the tall score between them.
                    vertical_space(6.0f);
                    matchup_side(game, 'A', a_won, true, own_a);
                } else if (column == 1) {
                    matchup_centre(game, a_won);
                } else {
                    vertical_space(6.0f);
                    // Side B's result is the opposite of side A's; a game has no third outcome
                    // here.
                    matchup_side(game, 'B', !a_won, false, own_b);
                }
            });
        });
        const Painter painter = Painter::window();
        paint_card_top_line(painter, outer);
        if (own_a || own_b)
            painter.rect_filled(Rect{ImVec2(outer.left() + 1.0f, outer.top() + 7.0f),
                                     ImVec2(outer.left() + 4.0f, outer.bottom() - 7.0f)},
                                palette::kAccent * (204.0f / 255.0f), 2.0f);
        // Copies the whole game, since rows belongs to the caller and is rebuilt every frame,
        // while the selection has to last as long as the end screen is open.
        if (card_clicks(outer, "cb_game_card", 10.0f)) clicked = game;
        vertical_space(8.0f);
        ImGui::PopID();
    }
    return clicked;
}

// --- End screen -------------------------------------------------------------------------------

std::string end_screen_score(std::int64_t a, std::int64_t b) {
    // 7 and 4 give the two figures with a spaced colon, 0 and 0 give VS.
    if (a + b <= 0) return "VS";
    return std::to_string(a) + "  :  " + std::to_string(b);
}

std::string end_screen_facts(const CbGame& game, const UtcClock& now) {
    return game_facts(game, &now);
}

std::string end_screen_damage(std::optional<double> damage) {
    // Unknown damage becomes a dash, which keeps it apart from a real 0.
    if (!damage) return "—";
    const double x = *damage;
    // The larger unit is tested first, as a million also passes the second test. 1,250,000 is
    // passed on as 1.25 with M, 111,000 as 111 with K, and 9,400 is written out in full.
    if (std::fabs(x) >= 1'000'000.0) return format_trimmed(x / 1'000'000.0, 'M', 2);
    if (std::fabs(x) >= 10'000.0) return format_trimmed(x / 1'000.0, 'K', 1);
    return format_thousands(round_i64(x));
}

namespace {

void result_side(const CbGame& game, char side, bool won, bool mirrored) {
    const SideKeys s = side_keys(game, side);
    // Lays out one line for either side. As in matchup_side, reversing and placing from the right
    // edge together keep the reading order and move the line to the right.
    const auto line = [&](std::vector<Item> items, float spacing) {
        if (mirrored) std::reverse(items.begin(), items.end());
        place_items(items, spacing, mirrored);
    };
    line({row_text_item(s.tag, display(23.0f, won ? palette::kBrightText : palette::kBodyText))},
         0.0f);
    vertical_space(4.0f);
    std::vector<Item> league;
    if (!s.league.empty())
        league.push_back(Item{league_badge_size(s.league, s.division),
                              [s] { league_badge(s.league, division_of(s.division)); }});
    if (rank_pill_size(s.rank_change).x > 0.0f)
        league.push_back(
            Item{rank_pill_size(s.rank_change), [s] { rank_change_pill(s.rank_change); }});
    if (league.empty()) league.push_back(row_space_item(0.0f));
    line(league, 6.0f);
    vertical_space(5.0f);
    line({row_text_item(format_thousands(s.rating), semibold(13.0f, palette::kMutedText)),
          Item{change_label_size(s.delta), [s] { rating_change_label(s.delta); }}},
         6.0f);
}

void result_centre(const CbGame& game, const UtcClock& now) {
    const std::int64_t a = game.a.survivors;
    const std::int64_t b = game.b.survivors;
    vertical_space(4.0f);
    const std::string score = end_screen_score(a, b);
    // Uses the same condition as end_screen_score, so VS gets the smaller grey style and a real
    // score the large bright one.
    const TextStyle style =
        a + b <= 0 ? display(26.0f, kHeader) : display(32.0f, palette::kBrightText);
    centre_next(text_size(score, style).x);
    label(score, style);
    vertical_space(3.0f);
    const std::string facts = end_screen_facts(game, now);
    if (!facts.empty()) {
        const TextStyle f = regular(10.0f, palette::kMutedText);
        centre_next(text_size(facts, f).x);
        label(facts, f);
    }
}

void player_row(const CbRosterPlayer& player, WindowRequests& window) {
    const bool survived = player.survived;
    const std::string& name = player.name;
    const std::string& ship = player.ship;
    const std::int64_t ship_id = player.ship_id.value_or(0);
    const std::string frags = fixed_text(player.frags, 0);
    const std::string damage = end_screen_damage(player.damage);

    const ImVec2 start = ImGui::GetCursorScreenPos();
    const TextStyle ship_style =
        semibold(12.5f, survived ? palette::kBrightText : palette::kMutedText);
    const TextStyle name_style = regular(10.0f, palette::kMutedText);
    // The 1 is the space between the two lines, which the name item below sets by hand; the two
    // have to agree for the row to be centred properly.
    const float names_height = text_size(ship, ship_style).y + 1.0f + text_size(name, name_style).y;
    std::vector<Item> items;
    items.push_back(Item{
        ImVec2(11.0f, 11.0f),
        [survived] {
            const Rect area = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(11.0f, 11.0f));
            ImGui::Dummy(area.size());
            const Painter painter = Painter::window();
            if (survived)
                painter.disc(area.centre(), 4.0f, palette::kVictory);
            else
                painter.circle(area.centre(), 3.5f, palette::kDefeat * (191.0f / 255.0f), 1.4f);
        },
        9.0f});
    items.push_back(Item{
        ImVec2(52.0f, 20.0f),
        [ship, ship_id, survived, &window] {
            const Rect area = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(52.0f, 20.0f));
            // The area is claimed before the icon is asked for, so a row without a texture keeps
            // an empty space of the same size and the names stay in line.
            ImGui::Dummy(area.size());
            const auto texture = request_ship_icon(window, ship, ship_id);
            if (!texture) return;
            const float h = static_cast<float>(texture->height);
            // Scales the icon to a height of 18 and caps the width at 52: 100 by 40 becomes 45
            // wide, 256 by 72 would be 64 and is cut to 52. The test on h avoids a division by
            // zero.
            const float w =
                h > 0.0f ? std::min(18.0f * static_cast<float>(texture->width) / h, 52.0f) : 52.0f;
            const float top = area.centre().y - 9.0f;
            const Colour tint =
                survived ? palette::kBodyText : palette::kMutedText * (179.0f / 255.0f);
            paint_textured_quad(
                Painter::window(), texture->id,
                Rect{ImVec2(area.left(), top), ImVec2(area.left() + w, top + 18.0f)}, false, false,
                tint, tint);
        },
        10.0f});
    items.push_back(
        Item{ImVec2(std::max(text_size(ship, ship_style).x, text_size(name, name_style).x),
                    names_height),
             [ship, name, ship_style, name_style] {
                 label(ship, ship_style);
                 // After a label the cursor stands one item spacing lower. That spacing is taken
                 // back and 1 added, so the name follows the ship closely.
                 ImGui::SetCursorScreenPos(ImVec2(
                     ImGui::GetCursorScreenPos().x,
                     ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y + 1.0f));
                 label(name, name_style);
             }});
    float height = 0.0f;
    for (const Item& item : items)
        height = std::max(height, item.size.y);
    // Frags and damage from the right edge first; the left-hand items end the row.
    const TextStyle stat = semibold(12.0f, palette::kBodyText);
    std::vector<Item> stats = {row_text_item(damage, stat), row_text_item(frags, stat)};
    // Damage is first in the list and so stands at the right edge; this gap separates it from the
    // frags to its left.
    stats[0].gap_after = 20.0f;
    // The figures are lower than the two-line names, so they start half the difference down and
    // sit in the middle of the row.
    ImGui::SetCursorScreenPos(
        ImVec2(start.x, start.y + std::max(0.0f, (height - text_size("0", stat).y) * 0.5f)));
    place_items(stats, 0.0f, true);
    ImGui::SetCursorScreenPos(start);
    place_items(items, 0.0f, false);
}

void team_list(const CbGame& game, const std::optional<CbRoster>& roster, char side, bool won,
               WindowRequests& window) {
    const SideKeys s = side_keys(game, side);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    std::vector<Item> head;
    head.push_back(row_text_item("[" + s.tag + "]",
                                 semibold(13.0f, won ? palette::kVictory : palette::kBodyText)));
    if (won) head.push_back(row_text_item("VICTORY", semibold(10.0f, palette::kVictory)));
    const TextStyle cap = regular(8.5f, kHeader);
    // The captions sit over the value columns: 20 pt between the values, 16 between captions.
    Item dmg = row_text_item("DMG", cap);
    dmg.gap_after = 16.0f;
    const float head_height = text_size("[", semibold(13.0f, palette::kBodyText)).y;
    ImGui::SetCursorScreenPos(
        ImVec2(start.x, start.y + (head_height - text_size("DMG", cap).y) * 0.5f));
    place_items({dmg, row_text_item("FRAGS", cap)}, 0.0f, true);
    ImGui::SetCursorScreenPos(start);
    place_items(head, 6.0f, false);
    vertical_space(6.0f);
    // The tag and captions stay even when there is no roster; just the player rows are left out.
    if (!roster) return;
    // A pointer avoids copying the team each frame; the roster outlives this call.
    const std::vector<CbRosterPlayer>* team = side == 'A' ? &roster->team_a : &roster->team_b;
    for (std::size_t i = 0; i < team->size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        FrameStyle style;
        style.fill = i % 2 == 0 ? kFillA : kFillB;
        style.radius = 5.0f;
        style.margins = Margins::symmetric(11.0f, 7.0f);
        framed_full_width(style, [&] { player_row((*team)[i], window); });
        vertical_space(4.0f);
        ImGui::PopID();
    }
}

void reconstructed_notice() {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const TextStyle title = semibold(13.0f, palette::kBrightText);
    // The taller of icon and title sets the line height, and both are centred in it, so the icon
    // keeps level with the text if the font changes.
    const float h = std::max(15.0f, text_size("R", title).y);
    const Rect icon =
        Rect::from_size(ImVec2(start.x, start.y + (h - 15.0f) * 0.5f), ImVec2(15, 15));
    paint_icon(Painter::window(), icon, IconKind::Info, palette::kAccent, 1.4f);
    ImGui::SetCursorScreenPos(
        ImVec2(start.x + 15.0f + 9.0f, start.y + (h - text_size("R", title).y) * 0.5f));
    label("Reconstructed from public standings", title);
    vertical_space(9.0f);
    wrapped_label(
        "This clan-battle was inferred from the public clan-battle ladder, so only the rating "
        "change (above) is known. The full end-screen — score, ships, damage — shows for games "
        "recorded by a signed-in player's Tidebell Agent.",
        regular(11.5f, palette::kBodyText), 0.0f);
}

// The loading state, or in its place and style why there is no end screen.
void end_screen_placeholder(bool loading, std::string_view text, WindowRequests& window) {
    vertical_space(26.0f);
    if (loading) {
        // centre_next gets the spinner's own width of 20; the two numbers have to stay equal for
        // it to sit in the middle.
        centre_next(20.0f);
        spinner(20.0f, palette::kAccent, window);
        vertical_space(9.0f);
    }
    const TextStyle style = regular(11.5f, palette::kMutedText);
    const float available = ImGui::GetContentRegionAvail().x;
    const float width = text_size(text, style).x;
    // A text that fits stays on one line and is centred by its measured width; a longer one wraps
    // at the available width, with 0.5 centring its lines.
    if (width <= available) {
        centre_next(width);
        label(text, style);
    } else {
        wrapped_label(text, style, available, 0.5f);
    }
    vertical_space(26.0f);
}

}  // namespace

bool cb_end_screen(const CbEndScreenInputs& in, const UtcClock& now, WindowRequests& window) {
    bool close = false;
    // The same limit as in end_screen_window, which adds 44 for the window padding, so the content
    // fills the window exactly.
    const float width = std::min(in.content_width, in.screen.width() - 80.0f);
    const CbGame& game = *in.game;
    within_width(width, [&] {
        // An item without height but of full width, which holds the layout at this width even if
        // the content is narrower.
        ImGui::Dummy(ImVec2(width, 0.0f));
        // Title row.
        const ImVec2 start = ImGui::GetCursorScreenPos();
        label(strong_text(in.title, 18.0f));
        // Noted before the close button moves the cursor back up, so the content below can start
        // under the taller of title and button.
        const float bottom = ImGui::GetCursorScreenPos().y;
        // The 22 is the room left for the button, whose right edge then meets the edge of the
        // content.
        ImGui::SetCursorScreenPos(ImVec2(start.x + width - 22.0f, start.y));
        if (close_button()) close = true;
        ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(bottom, ImGui::GetCursorScreenPos().y)));
        vertical_space(10.0f);

        // The title row stays outside the scroll area, so the close button remains in view when
        // long teams scroll. The area may grow to the screen height less 200, which is 880 on a
        // screen 1080 high.
        fitted_scroll_area(
            "##cb_end_screen", width, in.screen.height() - 200.0f, ImVec2(width, 40.0f), [&] {
                equal_columns("cb_result", 3, [&](int column) {
                    // Each column is one group, so the several lines of a side count as a single
                    // item for the column layout.
                    ImGui::BeginGroup();
                    if (column == 0) result_side(game, 'A', in.clan_a_won, false);
                    if (column == 1) result_centre(game, now);
                    if (column == 2) result_side(game, 'B', !in.clan_a_won, true);
                    ImGui::EndGroup();
                });
                vertical_space(12.0f);
                const Rect divider = Rect::from_size(
                    ImGui::GetCursorScreenPos(), ImVec2(ImGui::GetContentRegionAvail().x, 1.0f));
                ImGui::Dummy(divider.size());
                Painter::window().rect_filled(divider, rgb(0x1b2532));
                vertical_space(14.0f);
                // The body is picked anew each frame, so the loading state gives way to the teams
                // or to the notice once the stored detail changes.
                switch (
                    cb_end_screen_body(game, in.reconstructed, *in.roster, in.demo, *in.detail)) {
                    case CbEndScreenBody::Reconstructed: {
                        FrameStyle style = chip_style(kFillA, palette::kBorder, 8.0f,
                                                      Margins::symmetric(18.0f, 16.0f));
                        framed_full_width(style, reconstructed_notice);
                        break;
                    }
                    case CbEndScreenBody::Teams:
                        equal_columns("cb_teams", 2, [&](int column) {
                            if (column == 0)
                                team_list(game, *in.roster, 'A', in.clan_a_won, window);
                            // Side B gets the negated result, so one of the two team headings
                            // carries the VICTORY mark.
                            if (column == 1)
                                team_list(game, *in.roster, 'B', !in.clan_a_won, window);
                        });
                        break;
                    case CbEndScreenBody::Loading:
                        end_screen_placeholder(true, "Loading end-screen…", window);
                        break;
                    case CbEndScreenBody::Unavailable:
                        // The reason is worded from the stored detail and shown without a spinner,
                        // since nothing is being waited for.
                        end_screen_placeholder(false, cb_end_screen_unavailable_text(*in.detail),
                                               window);
                        break;
                }
                vertical_space(2.0f);
            });
    });
    return close;
}

}  // namespace tidebell::ui
