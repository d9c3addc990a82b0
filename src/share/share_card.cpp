/*
 * Draws the card at fixed pixel positions, saves it as a PNG and hands the outcome to whoever
 * polls the slot. A render starts in spawn_share_card_render, which claims the busy flag and
 * starts a thread; that thread runs save_share_card, which calls make_share_card and through it
 * render_share_card. Drawing goes from back to front, because the raster calls blend over the
 * pixels already there. Row geometry is worked out in share_card_row_layout before draw_row paints
 * it, and the two share column offsets that have to stay equal. The busy flag and the slot are the
 * state shared between threads.
 */
#include "share/share_card.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <system_error>

#include "core/files.hpp"
#include "core/image_io.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "settings/settings_defaults.hpp"

namespace tidebell {

namespace fs = std::filesystem;

namespace {

constexpr CardColour kAccent = card_rgb(0xe23d4d);
constexpr CardColour kFrame = card_rgb(0x273545);
constexpr CardColour kBright = card_rgb(0xeef2f6);
constexpr CardColour kSubtitle = card_rgb(0xb4c0cc);
constexpr CardColour kMuted = card_rgb(0x7e8c9a);
constexpr CardColour kFooter = card_rgb(0x687684);
constexpr CardColour kAllies = card_rgb(0x52bf9f);
constexpr CardColour kEnemies = card_rgb(0xe06b63);
constexpr CardColour kTestShip = card_rgb(0xd6b05c);
constexpr CardColour kRowEven = card_rgb(0x151e2b);
constexpr CardColour kRowOdd = card_rgb(0x243344);

// Values for the prefer_body argument of the text calls. With kDisplay the body face only fills in
// characters the display face lacks; with kBody it comes first wherever it has the glyph.
constexpr bool kDisplay = false;
constexpr bool kBody = true;

// The columns start at 36 and 612, so they cover 36 to 588 and 612 to 1164. That leaves a gap of
// 24 px with its middle at 600, where the vertical rule stands.
constexpr float kColumnWidth = 552.0f;
constexpr float kRowsTop = 148.0f;
// The rows have 471 px, from 148 to 619. The extra half pixel absorbs float rounding, so that a
// last row ending at 619 in theory isn't dropped by the check in draw_team_column.
constexpr float kRowsBottom = 619.5f;
constexpr float kRowGap = 4.0f;

constexpr std::string_view kSubtitleSeparator = "  \u00b7  ";

// Draws the text centred on the height c; returns its drawn width.
float text_at(Canvas& canvas, const CardFonts& fonts, float size, float x, float c,
              CardColour colour, std::string_view text, bool body) {
    // The baseline comes from the display face's metrics even for body text, so both faces in a
    // row share one baseline when their sizes match.
    return draw_card_text(fonts, canvas, size, x, centred_baseline(fonts, size, c), colour, text,
                          body);
}

void draw_background(Canvas& canvas) {
    for (std::uint32_t row = 0; row < canvas.height; ++row) {
        // Runs from 0 on the first row to 1 on row 674, the last of the card, taking the colour
        // from (12, 19, 29) at the top to (9, 13, 20) at the bottom.
        const float t = static_cast<float>(row) / 674.0f;
        const std::uint8_t r = to_channel(12.0f - 3.0f * t);
        const std::uint8_t g = to_channel(19.0f - 6.0f * t);
        const std::uint8_t b = to_channel(29.0f - 9.0f * t);
        for (std::uint32_t column = 0; column < canvas.width; ++column) {
            std::uint8_t* pixel = canvas.at(column, row);
            pixel[0] = r;
            pixel[1] = g;
            pixel[2] = b;
            pixel[3] = 255;
        }
    }
}

void draw_row(Canvas& canvas, const CardFonts& fonts, float x, float y, float h, std::size_t i,
              const ShareCardRow& row) {
    const float c = y + h / 2.0f;
    // The stripe must come first: the tints and frames below are translucent and take part of
    // their colour from it.
    fill_rounded_rect(canvas, x, y, kColumnWidth, h, 7.0f, i % 2 == 0 ? kRowEven : kRowOdd, 1.0f);
    if (row.is_self) {
        fill_rounded_rect(canvas, x, y, kColumnWidth, h, 7.0f, kAccent, 0.12f);
        stroke_rounded_rect(canvas, x, y, kColumnWidth, h, 7.0f, 1.2f, kAccent, 0.55f);
    }
    fill_rounded_rect(canvas, x + 8.0f, y + 4.0f, 3.5f, h - 8.0f, 1.5f,
                      card_class_colour(row.ship_class), 1.0f);
    // The stat box spans x + 18 to x + 110. The layout centres the value using the same 18 and 92,
    // so a change here has to be made there too.
    fill_rounded_rect(canvas, x + 18.0f, y + 4.0f, 92.0f, h - 8.0f, 6.0f, row.stat_colour, 0.16f);
    stroke_rounded_rect(canvas, x + 18.0f, y + 4.0f, 92.0f, h - 8.0f, 6.0f, 1.2f, row.stat_colour,
                        0.55f);

    const ShareCardRowLayout layout = share_card_row_layout(fonts, row, x, h);
    text_at(canvas, fonts, layout.stat_size, layout.stat_pen, c, row.stat_colour, layout.stat_text,
            kDisplay);
    // The layout starts the ship name at this same x + 122 and moves it right by the tier's width
    // at size 12, so position and size must match on both sides.
    if (!row.tier_roman.empty())
        text_at(canvas, fonts, 12.0f, x + 122.0f, c, kMuted, row.tier_roman, kDisplay);
    text_at(canvas, fonts, 14.0f, layout.ship_pen, c, kSubtitle, layout.ship_name, kBody);
    // This is name_left in the layout, which places the player's name directly after the clan
    // text's width.
    if (!layout.clan_text.empty())
        text_at(canvas, fonts, 14.0f, x + 317.0f, c, kMuted, layout.clan_text, kBody);
    text_at(canvas, fonts, 15.0f, layout.name_pen, c, kBright, layout.name, kBody);
    if (layout.you_chip) draw_tag_chip(canvas, fonts, *layout.you_chip, c, "YOU", kAccent);
    if (layout.nda_chip) draw_tag_chip(canvas, fonts, *layout.nda_chip, c, "NDA", kTestShip);
}

// The subtitle: the non-blank pieces, untrimmed, joined by the separator.
std::string subtitle_of(const ShareCard& card) {
    std::string out;
    for (const std::string* piece : {&card.mode, &card.map_name, &card.date_time}) {
        // Trimming only decides whether a piece counts. With a blank map name, mode and date are
        // joined by a single separator instead of two in a row.
        if (trim_unicode(*piece).empty()) continue;
        if (!out.empty()) out += kSubtitleSeparator;
        out += *piece;
    }
    return out;
}

}  // namespace

// --- Drawing ----------------------------------------------------------------------------------

ShareCardRowLayout share_card_row_layout(const CardFonts& fonts, const ShareCardRow& row, float x,
                                         float h) {
    ShareCardRowLayout layout;
    // The text grows with the row's inner height between 12 and 18 px: a 46 px row gives 20.9,
    // held to 18; a 38 px row gives 16.5; a 22 px row gives 7.7, raised to 12.
    layout.stat_size = std::min(18.0f, std::max(12.0f, 0.55f * (h - 8.0f)));
    // 82 px in a box of 92 keeps at least 5 px free on either side of a value that fits.
    layout.stat_text = fit_text(fonts, layout.stat_size, row.stat_text, 82.0f, kDisplay);
    layout.stat_pen =
        x + 18.0f +
        (92.0f - card_text_width(fonts, layout.stat_size, layout.stat_text, kDisplay)) / 2.0f;

    layout.ship_pen = x + 122.0f;
    if (!row.tier_roman.empty())
        layout.ship_pen += card_text_width(fonts, 12.0f, row.tier_roman, kDisplay) + 6.0f;
    // The name has to end by x + 307, 10 px before the clan column. A tier 20 px wide puts
    // ship_pen at x + 148 and leaves 159 px; the floor of 20 keeps the room positive after a very
    // wide tier.
    layout.ship_name =
        fit_text(fonts, 14.0f, row.ship_name, std::max(20.0f, x + 307.0f - layout.ship_pen), kBody);

    // Clan and name share the room the chips leave; the clan takes at most half of it.
    float tags = 0.0f;
    // A chip takes its word's width plus 12 px of padding, as in draw_tag_chip, and a 6 px gap.
    // The room has to be reduced before the name is fitted, or the chips would be pushed past the
    // column's edge.
    if (row.is_self) tags += card_text_width(fonts, 10.0f, "YOU", kDisplay) + 18.0f;
    if (row.ship_is_test) tags += card_text_width(fonts, 10.0f, "NDA", kDisplay) + 18.0f;
    const float room = std::max(20.0f, 225.0f - tags);
    const float name_left = x + 317.0f;
    layout.name_pen = name_left;
    if (!row.clan_tag.empty()) {
        // The closing space is part of the measured text and forms the gap before the name.
        // Without chips the room is 225, so the clan may take 112.5; if it needs 50, the name gets
        // the other 175.
        layout.clan_text = fit_text(fonts, 14.0f, "[" + row.clan_tag + "] ", room / 2.0f, kBody);
        layout.name_pen += card_text_width(fonts, 14.0f, layout.clan_text, kBody);
    }
    layout.name = fit_text(fonts, 15.0f, row.name,
                           std::max(10.0f, room - (layout.name_pen - name_left)), kBody);
    // Chips follow the name as shortened, 8 px after it, so they move left with a short name. With
    // a name that fills its room, the last chip ends at about x + 544, inside the 552 px column.
    float chip_pen = layout.name_pen + card_text_width(fonts, 15.0f, layout.name, kBody) + 8.0f;
    if (row.is_self) {
        layout.you_chip = chip_pen;
        // Skips the first chip's width and a 6 px gap. Without the YOU chip, NDA takes the first
        // place.
        chip_pen += card_text_width(fonts, 10.0f, "YOU", kDisplay) + 12.0f + 6.0f;
    }
    if (row.ship_is_test) layout.nda_chip = chip_pen;
    return layout;
}

CardColour card_class_colour(std::string_view class_code) {
    const std::string code = ascii_upper(class_code);
    if (code == "CV") return card_rgb(0xb693d2);
    if (code == "BB") return card_rgb(0xd2a070);
    if (code == "CA" || code == "CL") return card_rgb(0x78b0d0);
    if (code == "DD") return card_rgb(0x6fbfa2);
    if (code == "SS") return card_rgb(0xa69b82);
    return kMuted;
}

float share_card_row_height(std::size_t rows) {
    // Counting no rows as one avoids a division by zero. One row gives 46, 12 rows give about 35.6
    // and 18 give about 22.4. From 19 on the floor of 22 applies and the column no longer holds
    // them all.
    const float m = static_cast<float>(std::max<std::size_t>(rows, 1));
    return std::min(46.0f, std::max(22.0f, (471.0f - kRowGap * (m - 1.0f)) / m));
}

float draw_tag_chip(Canvas& canvas, const CardFonts& fonts, float x, float c, std::string_view word,
                    CardColour colour) {
    // The layout repeats this width sum to reserve room and to place the second chip, so padding
    // and text size must change together in both functions.
    const float w = card_text_width(fonts, 10.0f, word, kDisplay) + 12.0f;
    fill_rounded_rect(canvas, x, c - 8.0f, w, 16.0f, 5.0f, colour, 0.18f);
    stroke_rounded_rect(canvas, x, c - 8.0f, w, 16.0f, 5.0f, 1.0f, colour, 0.55f);
    text_at(canvas, fonts, 10.0f, x + 6.0f, c, colour, word, kDisplay);
    return w;
}

void draw_team_column(Canvas& canvas, const CardFonts& fonts, std::string_view metric_label,
                      float x, std::string_view title, CardColour team_colour,
                      const std::vector<ShareCardRow>& rows) {
    fill_rounded_rect(canvas, x, 124.0f, 4.0f, 18.0f, 2.0f, team_colour, 1.0f);
    const float title_width =
        text_at(canvas, fonts, 20.0f, x + 12.0f, 133.0f, team_colour, title, kDisplay);
    // The count is that of the rows passed in, not of those drawn, so a list cut short below still
    // shows its full size.
    if (!rows.empty())
        text_at(canvas, fonts, 14.0f, x + 12.0f + title_width + 8.0f, 133.0f, kMuted,
                "\u00b7 " + std::to_string(rows.size()), kDisplay);
    if (!metric_label.empty()) {
        // Upper-cased before measuring, since the capitals have other widths and the label is
        // right-aligned to the column's edge.
        const std::string label = unicode_upper(metric_label);
        const float width = card_text_width(fonts, 12.0f, label, kDisplay);
        text_at(canvas, fonts, 12.0f, x + kColumnWidth - width, 133.0f, kMuted, label, kDisplay);
    }
    const float h = share_card_row_height(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const float y = kRowsTop + static_cast<float>(i) * (h + kRowGap);
        // Stops at the first row that would cross the bottom. With 20 rows of 22 px the step is
        // 26, so the row at index 17 ends at 612 and the next would end at 638: 18 are drawn.
        if (y + h > kRowsBottom) break;
        draw_row(canvas, fonts, x, y, h, i, rows[i]);
    }
}

Canvas render_share_card(const ShareCard& card, const CardFonts& fonts) {
    Canvas canvas(kShareCardWidth, kShareCardHeight);
    draw_background(canvas);
    fill_rounded_rect(canvas, 0.0f, 0.0f, 1200.0f, 3.0f, 0.0f, kAccent, 1.0f);
    // The half-pixel offset puts the line through the centres of the outermost pixels, which gives
    // a sharp frame one pixel wide. It is drawn after the accent strip and so stays visible across
    // it.
    stroke_rounded_rect(canvas, 0.5f, 0.5f, 1199.0f, 674.0f, 0.0f, 1.0f, kFrame, 1.0f);

    const float first = text_at(canvas, fonts, 34.0f, 36.0f, 52.0f, kBright, "TIDEBELL", kDisplay);
    text_at(canvas, fonts, 34.0f, 36.0f + first + 10.0f, 52.0f, kAccent, "AGENT", kDisplay);

    // Stays 0 without a pill, which lets the subtitle's room below be computed by one formula for
    // both cases.
    float pill_width = 0.0f;
    if (card.pill_text) {
        const std::string pill = unicode_upper(*card.pill_text);
        pill_width = card_text_width(fonts, 18.0f, pill, kDisplay) + 36.0f;
        const float left = 1164.0f - pill_width;
        fill_rounded_rect(canvas, left, 38.0f, pill_width, 36.0f, 9.0f, card.pill_colour, 0.16f);
        stroke_rounded_rect(canvas, left, 38.0f, pill_width, 36.0f, 9.0f, 1.5f, card.pill_colour,
                            0.6f);
        text_at(canvas, fonts, 18.0f, left + 18.0f, 56.0f, card.pill_colour, pill, kDisplay);
    }

    // The subtitle starts at 36 and has to end 16 px before the pill's left edge at 1164 -
    // pill_width. Without a pill it may use 1112 px.
    const std::string subtitle =
        fit_text(fonts, 16.0f, subtitle_of(card), 1128.0f - pill_width - 16.0f, kBody);
    text_at(canvas, fonts, 16.0f, 36.0f, 84.0f, kSubtitle, subtitle, kBody);
    fill_rounded_rect(canvas, 36.0f, 104.0f, 1128.0f, 1.0f, 0.0f, kFrame, 1.0f);

    draw_team_column(canvas, fonts, card.metric_label, 36.0f, "ALLIES", kAllies, card.allies);
    draw_team_column(canvas, fonts, card.metric_label, 612.0f, "ENEMIES", kEnemies, card.enemies);
    fill_rounded_rect(canvas, 599.5f, 148.0f, 1.0f, 471.0f, 0.0f, kFrame, 1.0f);
    fill_rounded_rect(canvas, 36.0f, 629.0f, 1128.0f, 1.0f, 0.0f, kFrame, 1.0f);

    text_at(canvas, fonts, 13.0f, 36.0f, 652.0f, kFooter, "Generated by Tidebell Agent", kBody);
    // The site's name, its domain ending in the accent colour, right-aligned to 1164.
    const std::string_view site = kStatsSiteName;
    const std::size_t dot = site.rfind('.');
    // Splits at the last dot, which goes with the ending: "one.two" becomes "one" and ".two".
    // Without a dot, substr takes the whole name and the ending is empty.
    const std::string_view name = site.substr(0, dot);
    const std::string_view ending = dot == std::string_view::npos ? "" : site.substr(dot);
    // Measured in the same two pieces as they are drawn, so that the second one ends at 1164.
    const float total = card_text_width(fonts, 18.0f, name, kDisplay) +
                        card_text_width(fonts, 18.0f, ending, kDisplay);
    const float pen = 1164.0f - total;
    const float drawn = text_at(canvas, fonts, 18.0f, pen, 652.0f, kBright, name, kDisplay);
    text_at(canvas, fonts, 18.0f, pen + drawn, 652.0f, kAccent, ending, kDisplay);
    return canvas;
}

// --- Saving -----------------------------------------------------------------------------------

std::string share_card_file_name(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // The reentrant form fills a local struct; plain localtime shares a static buffer, which
    // another thread could overwrite.
    localtime_r(&seconds, &local);
    const auto since_second = when - std::chrono::system_clock::from_time_t(seconds);
    long long millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count();
    // to_time_t may round up instead of truncating, which would make the difference negative. The
    // clamp keeps the field at three digits, such as 007.
    millis = std::clamp(millis, 0LL, 999LL);
    return fmt::format("tidebell-agent_{:04}-{:02}-{:02}_{:02}-{:02}-{:02}-{:03}.png",
                       local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec, millis);
}

ShareCardOutcome make_share_card(const ShareCard& card,
                                 const std::variant<CardFonts, std::string>& fonts,
                                 const fs::path& cards_folder,
                                 std::chrono::system_clock::time_point when) {
    ShareCardOutcome outcome;
    // A font failure becomes the outcome's text before anything is drawn or any folder is created.
    if (const auto* failure = std::get_if<std::string>(&fonts)) {
        outcome.error = *failure;
        return outcome;
    }
    Canvas image = render_share_card(card, std::get<CardFonts>(fonts));

    std::error_code ec;
    fs::create_directories(cards_folder, ec);
    if (ec || !fs::is_directory(cards_folder)) {
        // The path may turn out not to be a folder although no error was reported; setting a code
        // here gives the message a text in that case too.
        if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
        outcome.error = "couldn't create the cards folder: " + ec.message();
        return outcome;
    }
    const fs::path path = cards_folder / share_card_file_name(when);
    const std::vector<std::uint8_t> png =
        encode_png(image.pixels, static_cast<int>(image.width), static_cast<int>(image.height));
    if (png.empty()) {
        outcome.error = "couldn't save the PNG: cannot encode the image";
        return outcome;
    }
    fs::path kept;
    const std::string problem = write_file_atomic(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
        default_atomic_write_ops(), &kept);
    if (!problem.empty()) {
        // Nothing half-written stays behind under either name; the name is this card's own.
        if (!kept.empty()) fs::remove(kept, ec);
        // The cleanup calls reuse ec and their result is ignored: the text reported stays that of
        // the failed write.
        if (fs::is_regular_file(path, ec)) fs::remove(path, ec);
        outcome.error = "couldn't save the PNG: " + problem;
        return outcome;
    }
    // Path and image are set only here, so a failed outcome carries an error and nothing else.
    outcome.path = path;
    outcome.image = std::move(image);
    return outcome;
}

void save_share_card(ShareCard card) {
    ShareCardOutcome outcome;
    // An exception that leaves a thread's function ends the program. Catching everything also
    // makes sure that the lines below run; otherwise the busy flag would stay set and later cards
    // would be refused.
    try {
        outcome = make_share_card(card, load_card_fonts(), config_dir() / "cards",
                                  std::chrono::system_clock::now());
    } catch (...) {
        outcome = ShareCardOutcome{};
        outcome.error = "internal error (render panicked)";
    }
    // If the flag were cleared first, another render could start and finish before this put, and
    // the older outcome would then replace the newer one.
    share_card_slot().put(std::move(outcome));
    share_card_busy().store(false);
}

// --- The render thread and its slot -----------------------------------------------------------

std::atomic<bool>& share_card_busy() {
    static std::atomic<bool> busy{false};
    return busy;
}

SharedSlot<ShareCardOutcome>& share_card_slot() {
    static SharedSlot<ShareCardOutcome> slot;
    return slot;
}

std::optional<ShareCardOutcome> take_share_card_result() {
    return share_card_slot().take();
}

bool spawn_share_card_render(ShareCard card, const ThreadStarter& start) {
    // exchange tests and sets in one step, so two callers at the same moment can't both start a
    // render. The loser leaves the slot and the running render's flag alone.
    if (share_card_busy().exchange(true)) return false;
    // The card is moved into the closure, so the thread doesn't depend on the caller's objects;
    // mutable lets the body move it on.
    const ThreadStart started = start(
        "share-card", [card = std::move(card)]() mutable { save_share_card(std::move(card)); });
    // save_share_card won't run here, so this branch does its hand-over: first the outcome, then
    // the flag. False therefore has two meanings, and only this one leaves a failure in the slot.
    if (!started) {
        ShareCardOutcome outcome;
        outcome.error = "couldn't start render thread: " + started.error;
        share_card_slot().put(std::move(outcome));
        share_card_busy().store(false);
        return false;
    }
    return true;
}

}  // namespace tidebell
