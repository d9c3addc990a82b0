/*
 * Turns each side's player rows into a searchable, sortable table and hands clicks on headers and
 * players back to the caller. Badge, cell and pill texts are prepared first, one entry a row in
 * row order; drawing then filters and sorts pointers into the same rows and finds each row's texts
 * by its index. While the rows draw they only record rectangles and clicks in a shared overlay
 * record, which is painted once the table has ended. A clicked header changes the caller's sort
 * after both sides are drawn, so the new order shows from the next call.
 */
#include "ui/report/team_table.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/saturating.hpp"
#include "players/rating.hpp"
#include "ui/layout.hpp"
#include "ui/roster/roster_cells.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kTestHatch = premultiplied(14, 4, 5, 15);
constexpr Colour kStampBand = premultiplied(90, 24, 31, 102);
constexpr Colour kStampText = premultiplied(124, 34, 42, 140);
constexpr Colour kHiddenHatch = premultiplied(6, 7, 8, 13);
constexpr Colour kHiddenRowGlyph = premultiplied(107, 119, 131, 217);
constexpr Colour kTierWord = premultiplied(167, 169, 172, 179);

constexpr float kTeamHeaderHeight = 15.0f;
constexpr float kStatColumnWidth = 54.0f;
// Four stat columns of `kStatColumnWidth`, 4 × 54. Change it together with the column width or
// count, because the hatching and the stamp cover this much of the row's right end.
constexpr float kStatAreaWidth = 216.0f;
constexpr float kStampAngle = -0.1047f;  // 6°, rising to the right on a y-down screen
constexpr std::string_view kStampTextValue = "NDA \u00B7 UNDER TEST";

// A statistic only counts when it is there and finite.
std::optional<double> finite(std::optional<double> v) {
    return v && std::isfinite(*v) ? v : std::nullopt;
}

// A PR counts when it is there, finite and above zero.
std::optional<double> valid_pr(std::optional<double> v) {
    return v && std::isfinite(*v) && *v > 0.0 ? v : std::nullopt;
}

// Moves on to `second` when `first` is missing and also when it is there but not finite: NaN and
// 52.0 give 52.0. The result is therefore always finite or empty.
std::optional<double> either(std::optional<double> first, std::optional<double> second) {
    return finite(first) ? finite(first) : finite(second);
}

std::string win_rate_text(double v) {
    return fmt::format("{:.1f}%", v);
}

std::string whole_number_text(double v) {
    // Rounds halves away from zero, so 1499.5 reads "1500". The conversion goes through
    // `saturating_i64` because a plain cast of a double outside the 64-bit range is undefined.
    return std::to_string(saturating_i64(std::round(v)));
}

// The badge of a value with its tier word and colour; "—" in muted grey without a value.
RatingBadge graded(std::optional<double> value, FunctionRef<std::string(double)> text,
                   std::string_view tier, Colour colour) {
    if (!value) return RatingBadge{std::string(kMissingValue), std::nullopt, palette::kMutedText};
    std::optional<std::string> word;
    // An empty tier name leaves the word out altogether, and `paint_rating_badge` then centres the
    // value instead of keeping room for a second line.
    if (!tier.empty()) word = std::string(tier);
    return RatingBadge{text(*value), word, colour};
}

// Only presence is tested here. Whether a PR is valid has to be settled by the caller before it is
// passed in.
RatingBadge pr_badge(std::optional<double> pr, bool estimated) {
    if (!pr) return RatingBadge{std::string(kMissingValue), std::nullopt, palette::kMutedText};
    return RatingBadge{format_opt(pr, estimated), std::string(pr_tier_name(*pr)),
                       pr_scale_colour(*pr)};
}

RatingBadge wr_badge(std::optional<double> wr) {
    // The arguments are evaluated before `graded` can test for a value, so each one guards its own
    // dereference of `wr`. `damage_badge` does the same.
    return graded(wr, win_rate_text, wr ? wr_tier_name(*wr) : "",
                  wr ? wr_scale_colour(*wr) : palette::kMutedText);
}

RatingBadge damage_badge(std::optional<double> damage, std::int64_t tier) {
    return graded(
        damage, [](double v) { return format_compact(v); },
        damage ? damage_tier_name(*damage, tier) : "",
        damage ? damage_tier_color(*damage, tier) : palette::kMutedText);
}

// The account-wide value of a player without battles in this ship, in muted grey, no tier word.
RatingBadge no_ship_battles_badge(const PlayerStats& s, RatingMetric metric) {
    std::string text(kMissingValue);
    switch (metric) {
        case RatingMetric::Pr:
        case RatingMetric::AccPr:
            // The account PR comes first and the ship PR is only the fallback, the reverse of the
            // order in `team_stat_cells`. Each value travels with its own estimated flag.
            if (valid_pr(s.account_pr))
                text = format_opt(s.account_pr, s.account_pr_estimated);
            else if (valid_pr(s.pr))
                text = format_opt(s.pr, s.pr_estimated);
            break;
        case RatingMetric::Wr:
        case RatingMetric::AccWr:
            // There is no ship fallback for the win rate: without an account rate the badge stays
            // at the dash.
            if (finite(s.account_wr)) text = win_rate_text(*s.account_wr);
            break;
        case RatingMetric::Dmg:
        case RatingMetric::AccDmg:
            if (const auto d = either(s.account_avg_damage, s.avg_damage))
                text = format_compact(*d);
            break;
    }
    return RatingBadge{text, std::nullopt, palette::kMutedText};
}

}  // namespace

// ---- Decisions ----

std::optional<double> team_sort_value(const PlayerRow& row, RosterSort sort) {
    // Rows that leave here without a value are not dropped from the table; `team_row_compare` puts
    // them after the rows that have one.
    if (row.is_bot || row.stats_hidden || !row.stats) return std::nullopt;
    const PlayerStats& s = *row.stats;
    switch (sort) {
        case RosterSort::Pr:
            // On a test ship only the account PR is considered, so the ship's own PR never
            // influences where the row lands.
            if (row.ship_is_test) return valid_pr(s.account_pr);
            return valid_pr(s.pr) ? valid_pr(s.pr) : valid_pr(s.account_pr);
        case RosterSort::Wr:
            return s.ship_wr ? finite(s.ship_wr) : finite(s.account_wr);
        case RosterSort::Dmg:
            return s.avg_damage ? finite(s.avg_damage) : finite(s.account_avg_damage);
        case RosterSort::Btl:
            if (s.battles) return static_cast<double>(*s.battles);
            return std::nullopt;
        // These keys have no value for any row, so all rows compare as equal and the stable sort
        // leaves them in their given order.
        case RosterSort::None:
        case RosterSort::Frg:
            break;
    }
    return std::nullopt;
}

// True when `a` belongs strictly before `b`, highest value first. Rows without a value are equal
// to each other and come after all others: 1800, none, 2100 sorts to 2100, 1800, none. Because
// non-finite statistics never get through `team_sort_value`, this stays the strict weak ordering
// `std::stable_sort` requires.
bool team_row_compare(const PlayerRow& a, const PlayerRow& b, RosterSort sort) {
    const std::optional<double> va = team_sort_value(a, sort);
    if (!va) return false;
    const std::optional<double> vb = team_sort_value(b, sort);
    return !vb || *va > *vb;
}

std::vector<const PlayerRow*> shown_team_rows(std::span<const PlayerRow> rows,
                                              std::string_view search, RosterSort sort) {
    // The pointers refer into the caller's `rows`, which must outlive the result. `team_table`
    // also relies on this to work out a row's index from its address.
    std::vector<const PlayerRow*> shown;
    for (const PlayerRow& row : rows)
        if (player_row_matches(row, search)) shown.push_back(&row);
    // The sort is stable so that equal values keep their given order and do not swap places
    // between frames.
    if (sort != RosterSort::None && shown.size() > 1)
        std::stable_sort(shown.begin(), shown.end(),
                         [sort](const PlayerRow* a, const PlayerRow* b) {
                             return team_row_compare(*a, *b, sort);
                         });
    return shown;
}

// Clicking the header that is already current switches sorting off, which brings back the given
// order; there is no ascending direction.
RosterSort toggled_team_sort(RosterSort current, RosterSort clicked) {
    return current == clicked ? RosterSort::None : clicked;
}

std::size_t team_player_count(std::span<const PlayerRow> rows) {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [](const PlayerRow& r) { return !r.is_bot; }));
}

// Takes the ship average before the account average, the same choice `side_strength` makes for the
// team strength card.
std::string team_avg_pr_label(const SideSummary& summary) {
    const std::optional<double> pr =
        summary.avg_ship_pr ? summary.avg_ship_pr : summary.avg_account_pr;
    return "avg PR " + (pr ? whole_number_text(*pr) : std::string(kMissingValue));
}

// The order of the checks decides what wins: bot, hidden statistics, missing statistics, no
// battles in this ship, and only then the chosen metric. A hidden player on a test ship, for
// example, gets the clan value and never reaches the test ship handling.
RatingBadge team_rating_badge(const PlayerRow& row, RatingMetric metric) {
    const RatingBadge none{std::string(kMissingValue), std::nullopt, palette::kMutedText};
    if (row.is_bot) return RatingBadge{"BOT", std::nullopt, palette::kMutedText};
    if (row.stats_hidden) {
        // A hidden player is represented by the clan's average PR whatever metric is chosen. The
        // "≈" and the dimmed colour set it apart from the player's own rating: 1432.4 shows as
        // "≈1432".
        if (const auto clan = finite(row.clan_avg_pr))
            return RatingBadge{"\u2248" + whole_number_text(*clan), "CLAN",
                               pr_scale_colour(*clan) * 0.85f};
        return none;
    }
    if (!row.stats) return none;
    const PlayerStats& s = *row.stats;
    // Must stay ahead of the switch: it takes over for every metric and returns account-wide
    // values in grey without a tier.
    if (row.no_ship_battles) return no_ship_battles_badge(s, metric);
    switch (metric) {
        case RatingMetric::Pr:
            // Both calls need the same arguments, so that the estimated flag belongs to the PR
            // that is shown.
            return pr_badge(effective_pr(s, row.ship_is_test),
                            effective_pr_estimated(s, row.ship_is_test));
        case RatingMetric::Wr:
            // For a test ship the account rate stands alone, so a missing one gives a dash and not
            // the ship's own rate. Damage below follows the same rule.
            return wr_badge(row.ship_is_test ? finite(s.account_wr)
                                             : either(s.ship_wr, s.account_wr));
        case RatingMetric::Dmg:
            return damage_badge(row.ship_is_test ? finite(s.account_avg_damage)
                                                 : either(s.avg_damage, s.account_avg_damage),
                                row.tier);
        case RatingMetric::AccPr:
            return pr_badge(valid_pr(s.account_pr), s.account_pr_estimated);
        case RatingMetric::AccWr:
            return wr_badge(finite(s.account_wr));
        case RatingMetric::AccDmg:
            return damage_badge(finite(s.account_avg_damage), row.tier);
    }
    return none;
}

// The order PR, WR, DMG, BTL has to match the headers in `team_table_header` and the columns set
// up in `team_table`, since cells are drawn purely by position.
std::array<CellText, 4> team_stat_cells(const PlayerRow& row) {
    const CellText faint{std::string(kMissingValue), palette::kFaint};
    // Tested before the test ship, so a hidden player on such a ship gets dashes here and not
    // "NDA".
    if (row.is_bot || row.stats_hidden) return {faint, faint, faint, faint};
    if (row.ship_is_test) {
        const CellText nda{"NDA", palette::kAmber};
        return {nda, nda, nda, nda};
    }
    if (!row.stats) return {faint, faint, faint, faint};
    const PlayerStats& s = *row.stats;
    const CellText muted{std::string(kMissingValue), palette::kMutedText};

    CellText pr = muted;
    // Text, estimated flag and colour are all taken from the same source, so an account PR is
    // never shown in the colour of the ship's.
    if (valid_pr(s.pr))
        pr = CellText{format_opt(s.pr, s.pr_estimated), pr_scale_colour(*s.pr)};
    else if (valid_pr(s.account_pr))
        pr = CellText{format_opt(s.account_pr, s.account_pr_estimated),
                      pr_scale_colour(*s.account_pr)};

    CellText wr = muted;
    if (const auto v = either(s.ship_wr, s.account_wr))
        wr = CellText{win_rate_text(*v), wr_scale_colour(*v)};

    const CellText dmg{format_compact_opt(either(s.avg_damage, s.account_avg_damage)),
                       palette::kBrightText};
    // Unlike the other three cells this one has no account-wide fallback: it is the battle count
    // or a dash.
    const CellText btl{s.battles ? std::to_string(*s.battles) : std::string(kMissingValue),
                       palette::kBrightText};
    return {pr, wr, dmg, btl};
}

// The order is a priority. `fitted_name_line` leaves out the last badges first when the cell is
// narrow, so "YOU" and "TOP" outlast the tags and ranks added at the end.
std::vector<Badge> team_pills(const PlayerRow& row, bool top, RatingMetric metric) {
    std::vector<Badge> pills;
    if (row.is_self) pills.push_back({"YOU", palette::kAccent});
    if (top) pills.push_back({"TOP", palette::kAmber});
    if (row.is_bot) pills.push_back({"BOT", palette::kMutedText});
    if (row.ship_is_test) pills.push_back({"NDA", palette::kAmber});
    for (const PlayerTag& tag : player_tags(row, metric))
        pills.push_back({std::string(tag.text), tag.colour});
    std::optional<RankedEntry> ranked;
    // Stars are only passed on together with a rank; without one, no ranked entry is made at all.
    if (row.ranked_rank) ranked = RankedEntry{*row.ranked_rank, row.ranked_stars};
    // The leaderboard place belongs to the ship, so it is withheld for a test ship, while the
    // player's ranked league and rank remain.
    const auto leaderboard = row.ship_is_test ? std::nullopt : row.ship_leaderboard_rank;
    for (Badge& badge : player_badges(leaderboard, row.ranked_league, ranked))
        pills.push_back(std::move(badge));
    return pills;
}

TeamRowTexts team_row_texts(const PlayerRow& row, bool top, RatingMetric metric) {
    TeamRowTexts texts;
    // Serves as the id under which the row senses the pointer in `report_team_table_body`. Bots'
    // rows skip that step, so theirs goes unused.
    texts.row_id = fmt::format("team_row/{}", row.account_id);
    texts.badge = team_rating_badge(row, metric);
    const std::array<CellText, 4> cells = team_stat_cells(row);
    for (std::size_t i = 0; i < cells.size(); ++i)
        texts.stats[i].cell = cells[i];
    texts.pills = team_pills(row, top, metric);
    return texts;
}

// The result has one entry for each row in the same order. `team_table` depends on this and draws
// no rows when the two sizes differ.
std::vector<TeamRowTexts> team_rows_texts(std::span<const PlayerRow> rows,
                                          std::int64_t top_account_id, RatingMetric metric) {
    std::vector<TeamRowTexts> texts;
    texts.reserve(rows.size());
    for (const PlayerRow& row : rows) {
        // An id of 0 means that no one is top. Without that test, a row whose account id is 0
        // would be marked.
        const bool top = top_account_id != 0 && row.account_id == top_account_id && !row.is_bot;
        texts.push_back(team_row_texts(row, top, metric));
    }
    return texts;
}

// ---- Overlay geometry ----

Rect team_stat_area(const Rect& row) {
    return Rect{ImVec2(row.right() - kStatAreaWidth, row.top()), row.max};
}

namespace {

// Calls `each` with every hatching line of `rect` in order (see `hatch_lines`).
template <class Each>
void for_each_hatch_line(const Rect& rect, Each&& each) {
    // Lines rise at 45° from the bottom edge to the top, 7 apart. They start one height left of
    // the rectangle so that its upper left corner is covered too: 216 by 56 gives 39 lines, from x
    // = -56 to x = 210. The negated comparisons also turn away NaN sizes.
    const float h = rect.height();
    if (!(h > 0.0f) || !(rect.width() > 0.0f)) return;
    for (float x = rect.left() - h; x < rect.right(); x += 7.0f)
        each(ImVec2(x, rect.bottom()), ImVec2(x + h, rect.top()));
}

}  // namespace

// The end points are not clipped: the outermost lines reach past the left and right edges, which
// `hatch_rect` cuts off while drawing.
std::vector<std::array<ImVec2, 2>> hatch_lines(const Rect& rect) {
    std::vector<std::array<ImVec2, 2>> lines;
    for_each_hatch_line(rect, [&](ImVec2 from, ImVec2 to) { lines.push_back({from, to}); });
    return lines;
}

std::array<ImVec2, 4> nda_band(const Rect& rect) {
    const ImVec2 c = rect.centre();
    // The band is 86 % of the width but at most 150 long: an area 216 wide would give 185.76, so
    // it is held to 150 and `half` is 75.
    const float half = std::min(0.86f * rect.width(), 150.0f) * 0.5f;
    // `d` is the unit vector along the band, the cosine and sine of `kStampAngle`; `n` is
    // perpendicular to it with length 10, which makes the band 20 high. A new angle has to be
    // changed here as well, or text and frame no longer line up.
    const ImVec2 d(0.994524f, -0.104509f);
    const ImVec2 n(1.045088f, 9.945239f);
    const ImVec2 a(c.x - half * d.x, c.y - half * d.y);
    const ImVec2 b(c.x + half * d.x, c.y + half * d.y);
    return {ImVec2(a.x - n.x, a.y - n.y), ImVec2(b.x - n.x, b.y - n.y),
            ImVec2(b.x + n.x, b.y + n.y), ImVec2(a.x + n.x, a.y + n.y)};
}

void hatch_rect(const Painter& painter, const Rect& rect, Colour colour) {
    ImDrawList* list = painter.draw_list();
    // Passing true intersects with the clip already in force, so hatching on a partly scrolled row
    // does not spill out of the window.
    list->PushClipRect(rect.min, rect.max, true);
    for_each_hatch_line(rect,
                        [&](ImVec2 from, ImVec2 to) { painter.line(from, to, colour, 1.0f); });
    list->PopClipRect();
}

// ---- Drawing ----

namespace {

// What the rows of one table report, painted over it when it is done.
struct TeamOverlays {
    std::optional<Rect> self_row;
    std::vector<Rect> test_ship_areas;
    std::vector<Rect> hidden_areas;
    std::optional<Rect> hovered_row;
    // Points into the caller's rows, so it may be used only as long as they exist.
    const PlayerRow* clicked_player = nullptr;
};

// Text rotated about `centre` by turning the vertices the draw list just received.
void rotated_text(const Painter& painter, ImVec2 centre, std::string_view text,
                  const TextStyle& style, float angle) {
    ImDrawList* list = painter.draw_list();
    // Remembers where the new vertices begin, so that only this text is turned and everything
    // drawn earlier stays put.
    const int first = list->VtxBuffer.Size;
    painter.text(centre, text, style, ImVec2(0.5f, 0.5f));
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
        ImVec2& p = list->VtxBuffer[i].pos;
        const float dx = p.x - centre.x;
        const float dy = p.y - centre.y;
        // With y pointing down a negative angle lifts the right end: a vertex 50 right of the
        // centre moves about 5.2 up at `kStampAngle`.
        p = ImVec2(centre.x + dx * c - dy * s, centre.y + dx * s + dy * c);
    }
}

void paint_rating_badge(const Painter& painter, const Rect& box, const RatingBadge& badge) {
    painter.rect_filled(box, badge.colour * 0.2f, 10.0f);
    painter.rect_stroke(box.expanded(-0.5f), badge.colour * 0.7f, 1.0f, 10.0f);
    const TextStyle value{FontFamily::Semibold, 14.08f, badge.colour};
    // With a tier word below it the value moves above the middle: in the 44 high badge it sits at
    // 16.28 and the word at 34.32 from the top.
    const float value_y = badge.tier_word ? box.top() + 16.28f : box.centre().y;
    painter.text(ImVec2(box.centre().x, value_y), badge.text, value, ImVec2(0.5f, 0.5f));
    if (badge.tier_word)
        painter.text(ImVec2(box.centre().x, box.bottom() - 9.68f), *badge.tier_word,
                     TextStyle{FontFamily::Semibold, 7.48f, kTierWord}, ImVec2(0.5f, 0.5f));
}

// The player cell: class bar, rating badge, then the name line over the ship line.
void team_player_cell(const PlayerRow& row, const TeamRowTexts& texts, float row_top) {
    const Painter painter = Painter::window();
    const float x = ImGui::GetCursorScreenPos().x;
    const float width = ImGui::GetContentRegionAvail().x;
    const float mid = row_top + kReportRowHeight * 0.5f;
    const Colour class_colour = class_color(row.ship_class);
    painter.rect_filled(Rect{ImVec2(x, mid - 17.0f), ImVec2(x + 4.0f, mid + 17.0f)}, class_colour,
                        2.0f);
    const Rect badge{ImVec2(x + 12.0f, mid - 22.0f), ImVec2(x + 62.0f, mid + 22.0f)};
    paint_rating_badge(painter, badge, texts.badge);

    const TextStyle name_style{FontFamily::Semibold, 15.0f, palette::kBrightText};
    const TextStyle ship_style{FontFamily::Proportional, 10.5f, palette::kBrightText};
    // Measured from fixed samples and the height of a chip, not from this row's content, so names
    // sit at the same height whether or not the row has pills.
    const float name_h = std::max(text_size("Ag", name_style).y, tinted_chip_size("TOP").y);
    const float block_h = name_h + 3.0f + text_size("Ag", ship_style).y;
    ImGui::SetCursorScreenPos(ImVec2(badge.right() + 8.0f, mid - block_h * 0.5f));
    // The vertical 3 is the same gap that `block_h` counts between the two lines; if they differ,
    // the block is no longer centred.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(5.0f, 3.0f));
    ImGui::BeginGroup();
    // The 70 is what lies left of the name: 12 to the badge, 50 for the badge and 8 after it.
    fitted_name_line(row.clan_tag, row.name, texts.pills, width - 70.0f);
    ship_label(row.tier_roman, row.ship_class, class_colour, row.ship_name, std::nullopt);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// The rectangle of the table's current row, across all its columns.
Rect current_row_rect(float top) {
    // Reads ImGui's internal table state, so it may only be called between `BeginTable` and
    // `EndTable`.
    const ImGuiTable* table = ImGui::GetCurrentTable();
    return Rect{ImVec2(table->Columns[0].MinX, top),
                ImVec2(table->Columns[table->ColumnsCount - 1].MaxX, top + kReportRowHeight)};
}

void report_team_table_body(const PlayerRow& row, const TeamRowTexts& texts,
                            TeamOverlays& overlays) {
    ImGui::TableNextRow(ImGuiTableRowFlags_None, kReportRowHeight);
    ImGui::TableNextColumn();
    // The cursor stands exactly at the row's top only because `team_table` sets the vertical cell
    // padding to 0.
    const float row_top = ImGui::GetCursorScreenPos().y;
    const Rect rect = current_row_rect(row_top);
    // The row senses the pointer before its cells draw, so the chips on it do not take the
    // hover; across all its cells, not only within the first cell's clip.
    Response response;
    if (!row.is_bot) {
        ImGui::PushClipRect(rect.min, rect.max, false);
        response = interact(rect, texts.row_id);
        ImGui::PopClipRect();
    }
    team_player_cell(row, texts, row_top);
    // ImGui treats the height given to `TableNextRow` as a minimum, while all overlay rectangles
    // assume exactly `kReportRowHeight`. Each cell is therefore capped at the same bottom edge.
    cap_cell_height(row_top + kReportRowHeight);
    for (const PreparedCell& cell : texts.stats) {
        ImGui::TableNextColumn();
        cell_label(cell);
        cap_cell_height(row_top + kReportRowHeight);
    }
    // Bots report nothing, so their rows are never tinted, hatched, outlined or clickable.
    if (row.is_bot) return;

    if (row.is_self) overlays.self_row = rect;
    // The test ship goes first, so a row that is also hidden gets the stamp alone and not two
    // layers of hatching.
    if (row.ship_is_test)
        overlays.test_ship_areas.push_back(team_stat_area(rect));
    else if (row.stats_hidden)
        overlays.hidden_areas.push_back(team_stat_area(rect));
    if (response.clicked) overlays.clicked_player = &row;
    if (response.hovered) overlays.hovered_row = rect;
}

void team_table_header(RosterSort sort, std::optional<RosterSort>& clicked) {
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kTeamHeaderHeight);
    ImGui::TableNextColumn();
    const TextStyle plain{FontFamily::Proportional, 9.5f, palette::kMutedText};
    // Centres the label in the header height; the floor of 0 keeps text taller than the header
    // from being pushed upwards.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() +
                         std::max(0.0f, (kTeamHeaderHeight - text_size("PLAYER", plain).y) * 0.5f));
    label("PLAYER", plain);
    constexpr std::array<std::pair<std::string_view, RosterSort>, 4> kHeaders{{
        {"PR", RosterSort::Pr},
        {"WR", RosterSort::Wr},
        {"DMG", RosterSort::Dmg},
        {"BTL", RosterSort::Btl},
    }};
    for (const auto& [text, key] : kHeaders) {
        ImGui::TableNextColumn();
        // Written only on a click, so `clicked` stays empty in a frame where no header is pressed.
        if (sort_header(text, sort == key)) clicked = key;
    }
}

// The order is the stacking: the own-row tint lies lowest, the hatching above it, and the hover
// outline comes last so nothing covers it. The colours are translucent because the cells are
// already drawn underneath.
void paint_team_overlays(const Painter& painter, const TeamOverlays& o) {
    if (o.self_row) {
        painter.rect_filled(*o.self_row, kOwnRowTint, 7.0f);
        painter.rect_filled(
            Rect{o.self_row->min, ImVec2(o.self_row->left() + 3.0f, o.self_row->bottom())},
            palette::kAccent, 1.0f);
    }
    for (const Rect& r : o.test_ship_areas) {
        hatch_rect(painter, r, kTestHatch);
        const std::array<ImVec2, 4> band = nda_band(r);
        painter.polyline(band, kStampBand, 2.0f, true);
        rotated_text(painter, r.centre(), kStampTextValue,
                     TextStyle{FontFamily::Semibold, 11.0f, kStampText}, kStampAngle);
    }
    for (const Rect& r : o.hidden_areas) {
        hatch_rect(painter, r, kHiddenHatch);
        const ImVec2 c = r.centre();
        painter.line(ImVec2(c.x - 3.0f, c.y + 6.0f), ImVec2(c.x - 3.0f, c.y - 3.0f),
                     kHiddenRowGlyph, 1.4f);
        painter.line(ImVec2(c.x - 3.0f, c.y - 3.0f), ImVec2(c.x + 4.0f, c.y - 3.0f),
                     kHiddenRowGlyph, 1.4f);
        painter.circle(ImVec2(c.x + 5.5f, c.y - 3.0f), 1.8f, kHiddenRowGlyph, 1.4f);
    }
    if (o.hovered_row) {
        const Rect r{ImVec2(o.hovered_row->left() + 1.0f, o.hovered_row->top() + 0.5f),
                     ImVec2(o.hovered_row->right() - 1.0f, o.hovered_row->bottom() - 0.5f)};
        painter.rect_stroke(r.expanded(-0.5f), kHoveredRowOutline, 1.0f, 7.0f);
    }
}

// The card's content: hairline, title line, then the table or the no-match line.
void team_table(std::string_view title, Colour side_colour, std::span<const PlayerRow> rows,
                std::span<const TeamRowTexts> texts, const SideSummary& summary,
                std::string_view search, RosterSort sort, TeamTableClicks& clicks) {
    // Position and width are read before the title line is drawn, since that moves the cursor on.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const Painter painter = Painter::window();
    // On the card's top edge, in its margin: above the title line, never through it.
    const float hairline = origin.y - card_frame_style().margins.top + 1.0f;
    painter.line(ImVec2(origin.x + 13.0f, hairline), ImVec2(origin.x + width - 13.0f, hairline),
                 palette::kHairline, 1.0f);

    // Players and ships are counted over all rows and not the shown ones, so typing a search does
    // not change the title line.
    report_table_title_line(
        title, side_colour, results_count_text(team_player_count(rows), rows.size()),
        RichText{team_avg_pr_label(summary),
                 TextStyle{FontFamily::Proportional, 11.0f, palette::kMutedText}});
    vertical_space(8.0f - ImGui::GetStyle().ItemSpacing.y);

    // The texts come prepared with the rows, one a row; rows without them are not drawn.
    if (texts.size() != rows.size()) return;
    const std::vector<const PlayerRow*> shown = shown_team_rows(rows, search, sort);
    if (shown.empty()) {
        label(kNoMatchingPlayers, TextStyle{FontFamily::Proportional, 12.0f, palette::kMutedText});
        return;
    }
    TeamOverlays overlays;
    // `BeginTable` needs a terminated string, which a `string_view` does not promise. The title
    // doubles as the table's id.
    const std::string id(title);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4.0f, 0.0f));
    // `EndTable` may only be called when this returns true, whereas the style variable has to be
    // popped in either case.
    if (ImGui::BeginTable(id.c_str(), 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_PadOuterX)) {
        ImGui::TableSetupColumn("PLAYER", ImGuiTableColumnFlags_WidthStretch);
        for (const char* name : {"PR", "WR", "DMG", "BTL"})
            ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, kStatColumnWidth);
        team_table_header(sort, clicks.sort);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const PlayerRow& row = *shown[i];
            ImGui::PushID(static_cast<int>(i));
            // After filtering and sorting, the place on screen says nothing about the texts, so
            // the index comes from the row's address: if `rows[7]` is shown first, it still uses
            // `texts[7]`.
            report_team_table_body(row, texts[static_cast<std::size_t>(&row - rows.data())],
                                   overlays);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    // Painted after `EndTable`, because inside the table each column clips its own drawing and
    // marks across the whole row would be cut.
    paint_team_overlays(painter, overlays);
    if (overlays.clicked_player != nullptr) clicks.player = overlays.clicked_player;
}

}  // namespace

TeamTableClicks show_team_table(std::string_view title, Colour side_colour,
                                std::span<const PlayerRow> rows,
                                std::span<const TeamRowTexts> texts, const SideSummary& summary,
                                std::string_view search, RosterSort sort) {
    TeamTableClicks clicks;
    framed_full_width(card_frame_style(), [&] {
        team_table(title, side_colour, rows, texts, summary, search, sort, clicks);
    });
    return clicks;
}

void report_team_tables(std::span<const PlayerRow> allies, std::span<const TeamRowTexts> ally_texts,
                        std::span<const PlayerRow> enemies,
                        std::span<const TeamRowTexts> enemy_texts, const SideSummary& ally_summary,
                        const SideSummary& enemy_summary, std::string_view search,
                        RosterSort& team_sort, std::optional<ResultRow>& selected_player) {
    TeamTableClicks sides[2];
    const RosterSort sort = team_sort;
    equal_columns("report_team_tables", 2, [&](int column) {
        if (column == 0)
            sides[0] = show_team_table("ALLIES", rgb(0x52bf9f), allies, ally_texts, ally_summary,
                                       search, sort);
        else
            sides[1] = show_team_table("ENEMIES", rgb(0xe06b63), enemies, enemy_texts,
                                       enemy_summary, search, sort);
    });
    // When both tables report a click the allies' wins, as with `first_click` for the results
    // tables. The same holds for the clicked player.
    const std::optional<RosterSort> clicked = sides[0].sort ? sides[0].sort : sides[1].sort;
    if (clicked) team_sort = toggled_team_sort(team_sort, *clicked);
    // Without a click the earlier selection is left alone. The second part stays empty, because
    // these rows carry no values from a battle.
    if (const PlayerRow* clicked_row = sides[0].player ? sides[0].player : sides[1].player)
        selected_player = ResultRow{*clicked_row, {}};
}

void report_team_tables(const std::vector<PlayerRow>& allies, const std::vector<PlayerRow>& enemies,
                        const SideSummary& ally_summary, const SideSummary& enemy_summary,
                        std::string_view search, std::int64_t ally_top_account,
                        std::int64_t enemy_top_account, RosterSort& team_sort, RatingMetric metric,
                        std::optional<ResultRow>& selected_player) {
    // The prepared texts are temporaries that live until the whole call has finished, so the spans
    // made from them stay valid while the tables draw. This overload rebuilds them on every call;
    // the one above lets a caller keep them.
    report_team_tables(allies, team_rows_texts(allies, ally_top_account, metric), enemies,
                       team_rows_texts(enemies, enemy_top_account, metric), ally_summary,
                       enemy_summary, search, team_sort, selected_player);
}

}  // namespace tidebell::ui
