/*
 * Works out and draws the report of a battle with results: a damage card above one results table
 * for each side. The deciding functions come first and turn rows and totals into colours, ranks
 * and texts without drawing. The card is built from blocks that are measured when made and drawn
 * later, because the height of the header must be known before its parts can be centred. Clicks in
 * the tables are written to the state only after both are drawn. The demo section feeds the list's
 * first entry through the same path.
 */
#include "ui/report/report_damage.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "core/saturating.hpp"
#include "core/unicode_case.hpp"
#include "ui/format.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/report/history_records.hpp"
#include "ui/report/results_table.hpp"
#include "ui/roster/roster_cells.hpp"
#include "ui/roster/ship_icon.hpp"
#include "ui/streamer.hpp"
#include "ui/textures.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kDividerLine = premultiplied(61, 61, 61, 12);
constexpr Colour kBarBackground = rgb(0x1e2a3a);
constexpr Colour kSplitHalo = premultiplied(90, 90, 90, 26);

constexpr float kBannerSize = 60.0f;
constexpr float kBannerLetterSpacing = 4.8f;
// The watermark needs a card wider than this; exactly 940 points is still too narrow.
constexpr float kWatermarkMinWidth = 940.0f;

}  // namespace

// ---- Decisions ----

Colour outcome_accent(std::string_view outcome) {
    // Letter case is ignored, and whatever is neither victory nor draw, an empty outcome included,
    // takes the red of a loss.
    const std::string lower = unicode_lower(outcome);
    if (lower == "victory") return rgb(0x5cb892);
    if (lower == "draw") return rgb(0xd6b05c);
    return rgb(0xe06b63);
}

double damage_scale(std::span<const ResultRow> allies, std::span<const ResultRow> enemies) {
    // Starting at 1 keeps the scale positive when no row has usable damage.
    double scale = 1.0;
    for (const auto side : {allies, enemies})
        for (const ResultRow& row : side) {
            // A test ship's damage must not set the scale the other rows are measured against.
            if (row.player.ship_is_test) continue;
            const auto d = row.result.damage;
            // Without the finite check one infinite value would become the scale and flatten every
            // other row.
            if (d && std::isfinite(*d)) scale = std::max(scale, *d);
        }
    return scale;
}

const ResultRow* own_result_row(std::span<const ResultRow> allies,
                                std::span<const ResultRow> enemies) {
    // Allies are searched first. The pointer leads into the caller's rows and is good only as long
    // as they are.
    for (const auto side : {allies, enemies})
        for (const ResultRow& row : side)
            if (row.player.is_self) return &row;
    return nullptr;
}

void result_stats_by_name(std::vector<ResultRow>& rows, const ReplayRatings& ratings) {
    for (ResultRow& row : rows) {
        // Statistics a row already has win over those of the ratings.
        if (row.player.stats) continue;
        const auto entry = ratings.by_name.find(row.player.name);
        if (entry != ratings.by_name.end()) row.player.stats = entry->second;
    }
}

DamageRank own_damage_rank(double own_damage, std::span<const ResultRow> allies,
                           std::span<const ResultRow> enemies) {
    // Say the damages are 90000, 70000 (the own row) and 50000, plus one test ship. Then ranked is
    // 3, greater is 1 and total is 4, which reads "#2 / 4".
    std::size_t ranked = 0;
    std::size_t greater = 0;
    std::size_t total = 0;
    for (const auto side : {allies, enemies}) {
        total += side.size();
        for (const ResultRow& row : side) {
            // Test ships and rows without damage cannot be ranked, yet they stay in the total,
            // which counts the players of the battle.
            if (row.player.ship_is_test || !row.result.damage) continue;
            ++ranked;
            // Only strictly greater damage counts, so players with equal damage share the better
            // place.
            if (*row.result.damage > own_damage) ++greater;
        }
    }
    // The caller passes 0 for missing own damage. If all three ranked rows did more, greater + 1
    // would be 4, and the limit holds it at 3. With no ranked row the rank is 0.
    return DamageRank{std::min(greater + 1, ranked), total};
}

std::string rank_text(const DamageRank& rank) {
    return fmt::format("#{} / {}", rank.rank, rank.total);
}

Colour rank_colour(const DamageRank& rank) {
    // The first three places are green.
    return rank.rank < 4 ? rgb(0x5cb892) : palette::kBrightText;
}

PersonalTiles personal_tiles(const ResultRow& own_row) {
    // Missing damage or kills are shown as 0, while missing XP is handed on as missing so that the
    // formatter can tell it from a real 0.
    const double damage = own_row.result.damage.value_or(0.0);
    const double frags = own_row.result.frags.value_or(0.0);
    // Kills round ties to even and are held to the 64-bit range.
    return PersonalTiles{format_compact(damage), results_damage_colour(damage),
                         std::to_string(saturating_i64(std::nearbyint(frags))),
                         format_compact_opt(own_row.result.xp)};
}

std::string outcome_banner_text(const ReplayReport& report) {
    return unicode_upper(report.outcome);
}

std::string strip_info_line(const ReplayReport& report) {
    return report.map_name + " \u00B7 " + report.date_time;
}

std::string header_info_line(const ReplayReport& report) {
    return report.map_name + "  \u00B7  " + report.date_time;
}

double damage_split(double ally_damage, double enemy_damage) {
    // The allies' share of all damage: 300 against 100 gives 0.75. The lower bound of 1 on the
    // divisor keeps two zero totals from dividing by zero, and the share is then 0.
    const double ratio = ally_damage / std::max(ally_damage + enemy_damage, 1.0);
    // NaN has to be caught first, since clamp would let it through and the bar would get no usable
    // position.
    return std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0);
}

const ResultRow* start_detail_row(std::span<const ResultRow> allies) {
    // Two passes are needed: the user's own row wins even when another human stands before it.
    // With bots alone, or no rows, the result is null.
    for (const ResultRow& row : allies)
        if (row.player.is_self) return &row;
    for (const ResultRow& row : allies)
        if (!row.player.is_bot) return &row;
    return nullptr;
}

// ---- Drawing ----

namespace {

// ---- Letter-spaced text ----

// Calls `each` with the UTF-8 characters of `text`, each on its own.
template <class Each>
void for_each_character(std::string_view text, Each&& each) {
    // The pieces are views into text, so they must not be kept longer than it.
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        unsigned int c = 0;
        // Stepping at least one byte guarantees that the loop ends, even if the decoder reports a
        // length of 0.
        const int length = std::max(1, ImTextCharFromUtf8(&c, p, end));
        each(std::string_view(p, static_cast<std::size_t>(length)));
        p += length;
    }
}

ImVec2 spaced_text_size(std::string_view text, const TextStyle& style, float spacing) {
    float width = 0.0f;
    std::size_t letters = 0;
    for_each_character(text, [&](std::string_view letter) {
        width += text_size(letter, style).x;
        ++letters;
    });
    // Spacing lies between letters only: 7 letters at 4.8 points have 6 gaps, 28.8 points in all.
    // The test for more than one letter also keeps letters - 1 from wrapping round for an empty
    // text.
    if (letters > 1) width += spacing * static_cast<float>(letters - 1);
    // The height depends on the style alone, so an empty text still takes up a line.
    return ImVec2(width, text_size("", style).y);
}

// Draws the text glyph by glyph with `spacing` between letters.
void paint_spaced_text(const Painter& painter, ImVec2 pos, std::string_view text,
                       const TextStyle& style, float spacing) {
    // The steps are the same as in spaced_text_size, so the painted width agrees with the measured
    // one; the spacing added after the last letter moves nothing visible.
    float x = pos.x;
    for_each_character(text, [&](std::string_view letter) {
        painter.text(ImVec2(x, pos.y), letter, style);
        x += text_size(letter, style).x + spacing;
    });
}

// ---- Header blocks ----

struct Block {
    // Known before drawing, so that the header can find its height and centre each block.
    ImVec2 size;
    // Draws at the current ImGui cursor, which the caller must set first.
    std::function<void()> draw;
};

// The banner: six glow copies and the letter-spaced outcome, then the reason line.
Block outcome_banner(const ReplayReport& report, Colour accent) {
    const std::string text = outcome_banner_text(report);
    const std::string reason = report.outcome_reason;
    const TextStyle banner{FontFamily::Display, kBannerSize, accent};
    const TextStyle reason_style{FontFamily::Proportional, 12.0f, palette::kMutedText};
    const ImVec2 banner_size = spaced_text_size(text, banner, kBannerLetterSpacing);
    const ImVec2 reason_size = text_size(reason, reason_style);
    const ImVec2 size(std::max(banner_size.x, reason_size.x), banner_size.y + reason_size.y);
    // The lambda runs after this function has returned, so it captures texts and styles by value;
    // the strings are local copies for the same reason.
    return Block{size, [=] {
                     const ImVec2 at = ImGui::GetCursorScreenPos();
                     // The painter does not advance the ImGui layout, so the space of the banner
                     // is reserved here.
                     ImGui::Dummy(banner_size);
                     const Painter painter = Painter::window();
                     TextStyle glow = banner;
                     // The glow has a fifth of the accent's strength and is painted first, so the
                     // sharp letters end up on top of it.
                     glow.colour = accent * 0.2f;
                     for (const auto& offset : kBannerGlowOffsets)
                         paint_spaced_text(painter, ImVec2(at.x + offset[0], at.y + offset[1]),
                                           text, glow, kBannerLetterSpacing);
                     paint_spaced_text(painter, at, text, banner, kBannerLetterSpacing);
                     // Setting the cursor leaves out ImGui's item spacing. The reason then starts
                     // exactly where the measured size expects it.
                     ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + banner_size.y));
                     label(reason, reason_style);
                 }};
}

// A value over its label, at least 74 points wide.
Block stat_tile(std::string label_text, std::string value, Colour colour) {
    const TextStyle value_style{FontFamily::Semibold, 17.0f, colour};
    const TextStyle label_style{FontFamily::Proportional, 10.0f, palette::kMutedText};
    const ImVec2 v = text_size(value, value_style);
    const ImVec2 l = text_size(label_text, label_style);
    // The minimum of 74 keeps short values from making narrow tiles; a longer value or label
    // widens its tile instead.
    const ImVec2 size(std::max({74.0f, v.x, l.x}), v.y + 1.0f + l.y);
    return Block{size, [=] {
                     const ImVec2 at = ImGui::GetCursorScreenPos();
                     const Painter painter = Painter::window();
                     painter.text(at, value, value_style);
                     painter.text(ImVec2(at.x, at.y + v.y + 1.0f), label_text, label_style);
                     ImGui::Dummy(size);
                 }};
}

// Mode over "map · date" (the strip's form) or, 2 points lower, mode over "map  ·  date".
Block battle_info(const ReplayReport& report, bool header_form) {
    const std::string mode = report.mode;
    const std::string line = header_form ? header_info_line(report) : strip_info_line(report);
    const TextStyle mode_style{FontFamily::Semibold, 13.0f, palette::kBrightText};
    const TextStyle line_style{FontFamily::Proportional, header_form ? 11.0f : 10.0f,
                               palette::kMutedText};
    const ImVec2 m = text_size(mode, mode_style);
    const ImVec2 l = text_size(line, line_style);
    // The extra 2 points are in both forms: above the mode in the header form, between the two
    // lines in the strip form. One size formula therefore fits both.
    const ImVec2 size(std::max(m.x, l.x), 2.0f + m.y + l.y);
    return Block{size, [=] {
                     const ImVec2 at = ImGui::GetCursorScreenPos();
                     const Painter painter = Painter::window();
                     const float mode_y = header_form ? at.y + 2.0f : at.y;
                     const float line_y = header_form ? mode_y + m.y : mode_y + m.y + 2.0f;
                     painter.text(ImVec2(at.x, mode_y), mode, mode_style);
                     painter.text(ImVec2(at.x, line_y), line, line_style);
                     ImGui::Dummy(size);
                 }};
}

// The personal strip's items, 14 points apart.
std::vector<Block> personal_strip(const ResultRow& own_row, const ReplayReport& report,
                                  std::span<const ResultRow> allies,
                                  std::span<const ResultRow> enemies) {
    std::vector<Block> items;
    // For a test ship no figure may appear, so the three tiles read "NDA" and the rank, which
    // would hint at the damage, is left out.
    if (own_row.player.ship_is_test) {
        for (const char* name : {"YOUR DAMAGE", "KILLS", "XP"})
            items.push_back(stat_tile(name, "NDA", palette::kAmber));
        items.push_back(battle_info(report, false));
        return items;
    }
    const PersonalTiles tiles = personal_tiles(own_row);
    // The rank is taken over both teams, with missing own damage counted as 0 just as in the tile.
    const DamageRank rank = own_damage_rank(own_row.result.damage.value_or(0.0), allies, enemies);
    items.push_back(stat_tile("YOUR DAMAGE", tiles.damage, tiles.damage_colour));
    items.push_back(stat_tile("KILLS", tiles.kills, palette::kBrightText));
    items.push_back(stat_tile("XP", tiles.xp, palette::kBrightText));
    items.push_back(battle_info(report, false));
    items.push_back(stat_tile("RANK", rank_text(rank), rank_colour(rank)));
    return items;
}

// The header row: accent swatch, banner, then the personal strip or, at the row's right end,
// the battle's information.
// The header row's parts: the outcome banner, then the personal strip when the recorder's row
// is there, else the battle information.
struct DamageCardHeader {
    Block banner;
    std::vector<Block> strip;
    // Set exactly when no own row was found; damage_card_header chooses its layout by it.
    std::optional<Block> info;
    float height = 46.0f;  // the swatch's height at least
};

DamageCardHeader damage_card_header_parts(Colour accent, const ReplayReport& report,
                                          std::span<const ResultRow> allies,
                                          std::span<const ResultRow> enemies) {
    DamageCardHeader parts{outcome_banner(report, accent), {}, std::nullopt, 46.0f};
    // Either the strip or the information is filled, never both.
    if (const ResultRow* own = own_result_row(allies, enemies))
        parts.strip = personal_strip(*own, report, allies, enemies);
    else
        parts.info = battle_info(report, true);
    // The tallest block sets the height of the row, and it never falls below the 46 points of the
    // swatch.
    parts.height = std::max(parts.height, parts.banner.size.y);
    for (const Block& item : parts.strip)
        parts.height = std::max(parts.height, item.size.y);
    if (parts.info) parts.height = std::max(parts.height, parts.info->size.y);
    return parts;
}

void damage_card_header(const DamageCardHeader& parts, Colour accent) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const Block& banner = parts.banner;
    const std::vector<Block>& strip = parts.strip;
    const std::optional<Block>& info = parts.info;
    const bool own = !info;
    const float height = parts.height;

    // Centres a block of this size in the row's height and moves the cursor there, so it has to be
    // called right before the block's draw.
    auto centred = [&](float x, ImVec2 size) {
        ImGui::SetCursorScreenPos(ImVec2(x, start.y + (height - size.y) * 0.5f));
    };
    Painter::window().rect_filled(
        Rect::from_size(ImVec2(start.x, start.y + (height - 46.0f) * 0.5f), ImVec2(5.0f, 46.0f)),
        accent, 3.0f);
    // The swatch is 5 points wide and has a gap of 8 after it.
    float x = start.x + 5.0f + 8.0f;
    centred(x, banner.size);
    banner.draw();
    x += banner.size.x;
    if (own) {
        x += 24.0f;
        for (std::size_t i = 0; i < strip.size(); ++i) {
            if (i > 0) x += 14.0f;
            centred(x, strip[i].size);
            strip[i].draw();
            x += strip[i].size.x;
        }
    } else if (info) {
        // The block is aligned to the right edge but never starts before the banner's end, so on a
        // narrow card it runs over the edge instead of over the outcome.
        ImGui::SetCursorScreenPos(ImVec2(std::max(x, start.x + width - info->size.x), start.y));
        info->draw();
    }
    // The blocks moved the cursor about freely. Reserving the full row from its start gives the
    // layout one item of the measured height.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, height));
}

// One side's damage chip; `paint` false only measures.
ImVec2 side_damage_chip(std::string_view side, std::string_view value, Colour colour, bool paint) {
    const TextStyle label_style{FontFamily::Semibold, 10.0f, colour * 0.9f};
    const TextStyle value_style{FontFamily::Display, 16.0f, colour};
    const ImVec2 l = text_size(side, label_style);
    const ImVec2 v = text_size(value, value_style);
    // The 25 points are 9 on the left, 7 between the texts and 9 on the right: texts of 40 and 50
    // points make a chip 115 wide.
    const ImVec2 size(l.x + v.x + 25.0f, std::max(l.y, v.y) + 8.0f);
    if (!paint) return size;
    const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), size);
    ImGui::Dummy(size);
    const Painter painter = Painter::window();
    painter.rect_filled(rect, colour * 0.12f, 7.0f);
    // Drawn half a point inwards so that the one-point stroke stays inside the chip's rectangle.
    painter.rect_stroke(rect.expanded(-0.5f), colour * 0.5f, 1.0f, 7.0f);
    const float mid = rect.centre().y;
    painter.text(ImVec2(rect.left() + 9.0f, mid), side, label_style, ImVec2(0.0f, 0.5f));
    painter.text(ImVec2(rect.left() + 9.0f + l.x + 7.0f, mid), value, value_style,
                 ImVec2(0.0f, 0.5f));
    return size;
}

void paint_split_bar(const Painter& painter, const Rect& bar, double a, double b) {
    painter.rect_filled(bar, kBarBackground, 6.0f);
    // The border between the sides: a bar 200 points wide with a split of 0.75 changes colour 150
    // points from its left.
    const float x = bar.left() + bar.width() * static_cast<float>(damage_split(a, b));
    painter.rect_filled(Rect{bar.min, ImVec2(x, bar.bottom())}, palette::kAlly * 0.9f, 6.0f,
                        kCornersLeft);
    painter.rect_filled(Rect{ImVec2(x, bar.top()), bar.max}, palette::kEnemy * 0.9f, 6.0f,
                        kCornersRight);
    // The halo and the narrower bright marker are centred on the border and painted last, so they
    // cover the seam between the two colours.
    painter.rect_filled(
        Rect{ImVec2(x - 2.75f, bar.top() - 3.5f), ImVec2(x + 2.75f, bar.bottom() + 3.5f)},
        kSplitHalo, 3.0f);
    painter.rect_filled(
        Rect{ImVec2(x - 1.25f, bar.top() - 2.0f), ImVec2(x + 1.25f, bar.bottom() + 2.0f)},
        palette::kBrightText, 1.0f);
}

// The two damage chips with the split bar between them, 8 points apart, vertically centred.
void team_damage_row(double a, double b) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const std::string ally_text = format_compact(a);
    const std::string enemy_text = format_compact(b);
    // Both chips are measured before anything is drawn, because the bar gets the width they leave
    // over.
    const ImVec2 ally = side_damage_chip("ALLIES", ally_text, palette::kAlly, false);
    const ImVec2 enemy = side_damage_chip("ENEMIES", enemy_text, palette::kEnemy, false);
    const float height = std::max({ally.y, enemy.y, 12.0f});
    const float bar_left = start.x + ally.x + 8.0f;
    // For a row of 500 points and chips of 120 and 130 the bar gets 500 - 120 - 8 - 130 - 8 = 234.
    // Below 60 it stops shrinking, and the enemies' chip moves past the row's right edge instead.
    const float bar_width = std::max(start.x + width - bar_left - enemy.x - 8.0f, 60.0f);

    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (height - ally.y) * 0.5f));
    side_damage_chip("ALLIES", ally_text, palette::kAlly, true);
    const Rect bar = Rect::from_size(ImVec2(bar_left, start.y + (height - 12.0f) * 0.5f),
                                     ImVec2(bar_width, 12.0f));
    paint_split_bar(Painter::window(), bar, a, b);
    // Placed from the bar's end rather than the row's right edge, so it keeps its gap when the bar
    // is at its minimum width.
    ImGui::SetCursorScreenPos(ImVec2(bar.right() + 8.0f, start.y + (height - enemy.y) * 0.5f));
    side_damage_chip("ENEMIES", enemy_text, palette::kEnemy, true);
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, height));
}

// The own ship's silhouette at the card's right, standing on the divider at `divider` with a
// brighter band where it meets it. Only on wide cards and when the image is there.
void ship_watermark(WindowRequests& window, const Painter& painter, const PlayerRow& own,
                    Colour accent, float left, float divider, float right) {
    const float top = divider - 30.0f;
    const auto texture = request_ship_icon(window, own.ship_name, own.ship_id);
    // Without a usable image the card is drawn complete but for the watermark.
    if (!texture || texture->id == nullptr) return;
    // The image is always 40 points high and keeps its proportions: 300 by 100 pixels become 120
    // points wide. The bound on the height avoids a division by zero.
    const float w = 40.0f * static_cast<float>(texture->width) /
                    static_cast<float>(std::max(texture->height, 1));
    // The rectangle ends at top + 33, which is 3 points below the divider, so the image crosses
    // the line a little.
    const Rect rect{ImVec2(right - 18.0f - w, top - 7.0f), ImVec2(right - 18.0f, top + 33.0f)};
    const ImTextureID id = texture->id;
    paint_textured_quad(painter, id, rect, false, false, accent * 0.2f, accent * 0.2f);
    ImDrawList* list = painter.draw_list();
    // The second, stronger pass is clipped to a strip that begins 1 point above the divider.
    // Pushing and popping the clip must stay paired, or later drawing would be cut off too.
    list->PushClipRect(ImVec2(std::min(left, rect.left()), top + 29.0f),
                       ImVec2(rect.right(), top + 34.0f), true);
    paint_textured_quad(painter, id, rect, false, false, accent * 0.45f, accent * 0.45f);
    list->PopClipRect();
}

void damage_card_content(std::span<const ResultRow> allies, std::span<const ResultRow> enemies,
                         Colour accent, const ReplayReport& report, double a, double b,
                         WindowRequests* window) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float left = origin.x;
    const float top = origin.y;
    const float right = left + width;
    const Painter painter = Painter::window();
    // The hairline lies on the card's top edge, in its margin above the first row; the divider
    // runs between the header row and the damage row, never through the header's texts.
    const float hairline = top - card_frame_style().margins.top + 1.0f;
    painter.line(ImVec2(left + 13.0f, hairline), ImVec2(right - 13.0f, hairline),
                 palette::kHairline, 1.0f);
    // The parts are built but not drawn yet: the divider's position needs their height, and the
    // watermark and lines must be painted before the header to lie beneath its texts.
    const DamageCardHeader header = damage_card_header_parts(accent, report, allies, enemies);
    const float divider = top + header.height + 4.0f;
    const ResultRow* own = own_result_row(allies, enemies);
    // A test ship gets no watermark, as its picture would give it away; a null window means no
    // icon can be requested.
    if (window != nullptr && width > kWatermarkMinWidth && own != nullptr &&
        !own->player.ship_is_test)
        ship_watermark(*window, painter, own->player, accent, left, divider, right);
    painter.line(ImVec2(left, divider), ImVec2(right, divider), kDividerLine, 1.0f);
    painter.line(ImVec2(left + 0.2f * width, divider), ImVec2(right - 0.2f * width, divider),
                 accent * 0.16f, 2.0f);

    damage_card_header(header, accent);
    // ImGui's own spacing is taken off so that the whole gap comes to 8 points; the two gaps
    // around the tables below are worked out in the same way.
    vertical_space(8.0f - ImGui::GetStyle().ItemSpacing.y);
    team_damage_row(a, b);
}

}  // namespace

void report_damage_section(AppState& state, const ReplayReport& report, const ResultsRows& rows,
                           WindowRequests* window) {
    // Missing team totals count as 0, in the split bar as well as in the tables.
    const double a = report.ally_damage.value_or(0.0);
    const double b = report.enemy_damage.value_or(0.0);
    const Colour accent = outcome_accent(report.outcome);

    FrameStyle card = card_frame_style();
    card.stroke = accent * 0.5f;
    framed_full_width(card, [&] {
        damage_card_content(rows.allies, rows.enemies, accent, report, a, b, window);
    });

    // Lower-cased once here, so both tables search for the same text.
    const std::string search = unicode_lower(state.dialogs.search_query);
    vertical_space(12.0f - ImGui::GetStyle().ItemSpacing.y);
    // Both tables are drawn with the same sort key and scale, so the sides can be compared. A
    // click is only remembered here, because changing the sort now would order the second table
    // differently within one frame.
    const ResultsTableClicks ally_clicks =
        show_results_table(state.roster.results_sort, "ALLIES", palette::kAlly, rows.allies,
                           rows.ally_texts, a, rows.scale, search);
    vertical_space(10.0f - ImGui::GetStyle().ItemSpacing.y);
    const ResultsTableClicks enemy_clicks =
        show_results_table(state.roster.results_sort, "ENEMIES", palette::kEnemy, rows.enemies,
                           rows.enemy_texts, b, rows.scale, search);

    const ResultsTableClicks clicked = first_click(ally_clicks, enemy_clicks);
    // None and a null row mean no click, and then the present sort and the open player stay as
    // they are.
    if (clicked.key != ResultsSortKey::None) state.roster.results_sort = clicked.key;
    if (clicked.row != nullptr) state.dialogs.player_detail = *clicked.row;

    // The request is served once and cleared even when no row fits, so the window does not open
    // again in a later frame. A player already chosen, for instance by a click just above, is
    // kept.
    if (state.dialogs.open_detail_on_start) {
        if (!state.dialogs.player_detail)
            if (const ResultRow* row = start_detail_row(rows.allies))
                state.dialogs.player_detail = *row;
        state.dialogs.open_detail_on_start = false;
    }
}

void demo_damage_section(AppState& state, WindowRequests* window) {
    const HistoryRecords records = history_records(state.report);
    // Without a first entry there is nothing to draw, and the rows would be prepared from an empty
    // report.
    if (records.list.battles.empty()) return;
    // The section writes only the sort, the player window and the start-up request, never the
    // records it draws.
    const ResultsRows& rows =
        demo_entry_rows(state.report, state.prefs.streamer_mode, state.roster.rating_metric)
            .results;
    // The rows were prepared from this same entry just before, so this call finds it in the cache
    // and decodes nothing.
    report_damage_section(state, shown_history_entry(state.report, 0), rows, window);
}

}  // namespace tidebell::ui
