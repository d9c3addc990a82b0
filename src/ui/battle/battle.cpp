// Sections: decisions · frames and small pieces · screens · battle body · the view.
#include "ui/battle/battle.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "players/player_row.hpp"
#include "ui/battle/battle_analysis.hpp"
#include "ui/battle/battle_capabilities.hpp"
#include "ui/battle/battle_clan.hpp"
#include "ui/battle/battle_columns.hpp"
#include "ui/battle/battle_fleet.hpp"
#include "ui/battle/battle_idle.hpp"
#include "ui/battle/battle_toolbar.hpp"
#include "ui/icons.hpp"
#include "ui/layout.hpp"
#include "ui/streamer.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kBalanceTrack = rgb(0x1e2a3a);
constexpr Colour kEmblemSquare = rgb(0xb82a39);

// From this roster width on, the layout is the wide one, which also gets the divider between the
// teams.
constexpr float kWideWidth = 980.0f;
constexpr float kMinRowHeight = 44.0f;
constexpr float kMaxRowHeight = 84.0f;
constexpr float kRosterChrome = 98.0f;  // column header, averages strip and margins
constexpr float kRowGap = 3.0f;
constexpr float kMinDividerHeight = 80.0f;
constexpr float kRadarEmblemSize = 84.0f;  // the standby page's emblem, as the gate shows it

// Stands in for a side without a summary. It lives as long as the program, so roster_section can
// bind a reference to it instead of copying a summary.
const TeamSummary kNoSummary;

// Treats NaN, infinity, zero and negative averages as absent, so that balance_bar divides by a sum
// of two positive numbers.
std::optional<double> positive_avg_ship_pr(const TeamSummary& summary) {
    const auto pr = summary.avg_ship_pr;
    if (!pr || !std::isfinite(*pr) || *pr <= 0.0) return std::nullopt;
    return pr;
}

}  // namespace

// ---- Decisions ----

PreloadCounts preload_counts(const BattleStatus& status) {
    PreloadCounts counts;
    for (const std::vector<PlayerRow>* side : {&status.allies, &status.enemies})
        for (const PlayerRow& player : *side) {
            // Bots are left out of the total as well, so they can't hold back the progress.
            if (player.is_bot) continue;
            ++counts.total;
            const bool timed_out = player.stats_preload_timeout;
            // A player counts as loaded once there is an outcome, not just when stats arrived. A
            // timed-out player therefore adds to both loaded and timed_out: of 22 humans, 18 with
            // stats, 1 hidden and 3 timed out give 22 loaded and 3 timed out, and the bar is full.
            if (player.stats || player.stats_hidden || player.no_pvp_stats || player.ship_is_test ||
                timed_out)
                ++counts.loaded;
            if (timed_out) ++counts.timed_out;
        }
    return counts;
}

// Picks one screen by priority: missing replays folder, active battle, ended battle not yet
// dismissed, loading, idle. It also writes to live, since the gate needs to know when the current
// battle was first seen.
BattleScreenChoice choose_battle_screen(const BattleStatus& status, LiveBattle& live,
                                        double frame_time, bool first_run_demo) {
    BattleScreenChoice choice;
    if (status.replays_path_missing) {
        choice.screen = BattleScreen::FolderPrompt;
        return choice;
    }
    choice.demo_notice = first_run_demo;

    if (status.active) {
        std::string key = battle_key_text(status);
        // A new key starts the gate's clock again and forgets an earlier request to show the
        // roster. For the same key the start time is kept, or the time limit would never run out.
        if (key != live.seen_battle_key) {
            live.seen_battle_key = std::move(key);
            live.battle_first_seen = frame_time;
            live.roster_shown_early = false;
        }
        choice.counts = preload_counts(status);
        // All four conditions must hold, so the gate ends when enriching stops, when the time
        // limit passes or when the user asks for the roster. It doesn't open merely because loaded
        // reaches total, and a roster without human players is not held back.
        const bool gate = status.roster_enriching && choice.counts.total > 0 &&
                          frame_time - live.battle_first_seen < kPreloadGateSeconds &&
                          !live.roster_shown_early;
        choice.screen = gate ? BattleScreen::PreloadGate : BattleScreen::Running;
    } else if (status.ended && battle_key_text(status) != live.dismissed_ended_key) {
        choice.screen = BattleScreen::Ended;
    } else if (status.loading) {
        choice.screen = BattleScreen::Loading;
    } else {
        choice.screen = BattleScreen::Idle;
    }
    return choice;
}

// Gives the one warning to show, or nothing. A reported error takes precedence over the count of
// timed-out lookups.
std::optional<std::string> stats_warning_text(const BattleStatus& status, bool analysis_open,
                                              bool demo) {
    if (analysis_open || demo || status.stats_mock || status.roster_enriching) return std::nullopt;
    // Trimming makes an error of nothing but white space count as no error, so the time-out test
    // below still runs.
    const std::string error(trim_unicode(status.stats_error));
    if (!error.empty()) return "Player stats are unavailable — " + error;
    const std::size_t timed_out = preload_counts(status).timed_out;
    // A few time-outs are tolerated: three give no warning, four do.
    if (timed_out >= 4)
        return "Stats lookups timed out for " + std::to_string(timed_out) +
               " players — their ratings may be missing.";
    return std::nullopt;
}

// Returns a cached copy of both teams with the streamer mask applied. It is rebuilt when the
// status has been decoded anew or streamer mode changed; a different capability lookup alone
// doesn't cause that. The reference is to the caller's own roster object, so its contents change
// at the next rebuild.
const MaskedRoster& masked_roster(MaskedRoster& roster, const BattleStatusCache& status,
                                  bool streamer_mode, const ShipCapabilityLookup& capabilities) {
    // The made flag is needed for the first call, when the stored count and mode could match by
    // chance although nothing has been built.
    if (roster.made && roster.decode == status.decode_count && roster.streamer == streamer_mode)
        return roster;
    roster.enemy_capabilities.clear();
    // Ship names are taken from the unmasked status rows. There is one entry per enemy row,
    // repeated ships included, and without a lookup each entry holds no capabilities.
    for (const PlayerRow& row : status.status.enemies)
        roster.enemy_capabilities.emplace_back(
            row.ship_name, capabilities ? capabilities(row.ship_name) : std::nullopt);
    // The mask is built from the real rows and then applied to copies, so the status itself keeps
    // the original text.
    roster.mask = build_streamer_mask(streamer_mode, status.status.allies, status.status.enemies);
    roster.allies = status.status.allies;
    roster.enemies = status.status.enemies;
    streamer_apply_to_rows(roster.mask, roster.allies);
    streamer_apply_to_rows(roster.mask, roster.enemies);
    roster.decode = status.decode_count;
    roster.streamer = streamer_mode;
    roster.made = true;
    return roster;
}

RosterSizes roster_sizes(float width, float height, std::size_t ally_rows, std::size_t enemy_rows) {
    // The longer team sets the row height for both. Counting at least one row avoids a division by
    // zero for empty teams.
    const auto rows = static_cast<float>(std::max<std::size_t>({ally_rows, enemy_rows, 1}));
    // Shares out the height left after the fixed parts, less the gap. With 12 rows, a height of
    // 800 gives (800 − 98) / 12 − 3 = 55.5; a height of 500 gives 30.5, which is raised to 44, so
    // the rows then need scrolling.
    const float row_height =
        std::clamp((height - kRosterChrome) / rows - kRowGap, kMinRowHeight, kMaxRowHeight);
    return RosterSizes{row_height, width >= kWideWidth};
}

float share_prompt_room(float area_bottom, std::optional<float> prompt_top) {
    constexpr float kGapAbovePrompt = 8.0f;
    if (!prompt_top) return 0.0f;
    // The height that the prompt and the gap above it take from the area. An area ending at 900
    // with a prompt at 820 gives 900 − 812 = 88; a prompt below the area gives a negative number,
    // cut to 0.
    return std::max(0.0f, area_bottom - (*prompt_top - kGapAbovePrompt));
}

bool divider_shown(float top, float bottom) {
    return bottom - top >= kMinDividerHeight;
}

std::optional<BalanceBar> balance_bar(const TeamSummary& ally_summary,
                                      const TeamSummary& enemy_summary, float top, float bottom) {
    const auto a = positive_avg_ship_pr(ally_summary);
    const auto e = positive_avg_ship_pr(enemy_summary);
    // Without a usable average on both sides there is nothing to compare, so no bar is made.
    if (!a || !e) return std::nullopt;
    const float h = bottom - top;
    BalanceBar bar;
    // The bar keeps 18% of the height free at each end. From 100 to 600 it runs from 190 to 510.
    bar.y0 = top + 0.18f * h;
    bar.y1 = bottom - 0.18f * h;
    // The limits keep a piece of each colour visible however uneven the teams are. Averages of
    // 1500 and 500 give 0.75, which puts the split of the bar above at 190 + 320 × 0.75 = 430;
    // 9000 and 500 would give about 0.95 and are held at 0.88.
    bar.ally_share = std::clamp(*a / (*a + *e), 0.12, 0.88);
    bar.split = bar.y0 + std::max(bar.y1 - bar.y0, 1.0f) * static_cast<float>(bar.ally_share);
    return bar;
}

// ---- Frames and small pieces ----

namespace {

// The frame shared by the demo notice and the stats warning: one amber at two strengths, weaker
// for the fill than for the edge.
FrameStyle amber_frame(const Margins& margins, float radius) {
    FrameStyle style;
    style.fill = palette::kAmber * 0.10f;
    style.stroke = palette::kAmber * 0.45f;
    style.stroke_width = 1.0f;
    style.radius = radius;
    style.margins = margins;
    style.fill_width = true;
    return style;
}

// A space of `fraction` of the available height, at most `limit`, snapped to 1/32 point.
void proportional_space(float fraction, float limit) {
    ImGui::Dummy(ImVec2(0.0f, round_to_32nds(std::min(fraction * available_height(), limit))));
}

// An 8 × 8 square holding a dot of radius 3.4.
void dot_cell(Colour colour) {
    // Read before the Dummy, which moves the cursor on. The Dummy reserves the space, as painting
    // takes none in the layout.
    const ImVec2 square = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(8.0f, 8.0f));
    Painter::window().disc(ImVec2(square.x + 4.0f, square.y + 4.0f), 3.4f, colour);
}

// The loading screen's 132-point emblem: the radar glyph around a red square with the chart.
void loading_emblem() {
    constexpr float kSize = 132.0f;
    centre_next(kSize);
    const Rect box = Rect::from_size(ImGui::GetCursorScreenPos(), ImVec2(kSize, kSize));
    interact(box, "##loading_emblem", false);
    ImGui::Dummy(box.size());
    const Painter painter = Painter::window();
    paint_radar_glyph(painter, box.centre(), 60.72f);
    // Starts as an empty rectangle at the centre and grows by 22 on each side, which makes a
    // 44-point square.
    const Rect square = Rect{box.centre(), box.centre()}.expanded(22.0f);
    painter.rect_filled(square, kEmblemSquare, 8.0f);
    paint_icon(painter, square, IconKind::BarChart, palette::kTextOnAccent, 2.2f);
}

}  // namespace

void demo_notice(AppState& state, const AppCommands& commands) {
    // Once dismissed, the notice shrinks to a chip rather than vanishing, so sample data stays
    // marked as such.
    if (state.prefs.demo_banner_dismissed) {
        status_chip("Demo data — sample battle", palette::kAmber);
        vertical_space(8.0f);
        return;
    }
    framed_full_width(amber_frame(Margins{14.0f, 14.0f, 10.0f, 10.0f}, 13.0f),
                      [&] { demo_banner(state, commands); });
    vertical_space(10.0f);
}

void back_to_standby_button(std::string& dismissed_ended_key, const BattleStatus& status) {
    // Only records the key. The screen changes when choose_battle_screen next compares it with the
    // ended battle.
    if (secondary_button("Back to Standby").clicked) dismissed_ended_key = battle_key_text(status);
}

void battle_ended_banner(std::string& dismissed_ended_key, const BattleStatus& status) {
    constexpr std::string_view kChip = "Battle ended — showing last roster";
    const ImVec2 chip = status_chip_size(kChip);
    const ImVec2 button = secondary_button_size("Back to Standby");
    // Both pieces are measured before either is drawn, because each is centred in the height of
    // the taller one.
    const float height = std::max(chip.y, button.y);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (height - chip.y) * 0.5f));
    status_chip(kChip, palette::kAmber);
    ImGui::SetCursorScreenPos(ImVec2(right - button.x, start.y + (height - button.y) * 0.5f));
    back_to_standby_button(dismissed_ended_key, status);
    // The chip and the button were placed by absolute position. Going back to the start and
    // reserving the whole row as one item puts what follows below both of them.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(right - start.x, height));
}

void stats_warning_banner(AppState& state, const AppCommands& commands, const std::string& text) {
    const TextStyle style{FontFamily::Proportional, 12.0f, palette::kAmber};
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 button = secondary_button_size("Test connection");
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + ImGui::GetContentRegionAvail().x;
    // Leaves room for the 8-point dot, the item spacing and 2 points more.
    const float text_left = start.x + 8.0f + spacing + 2.0f;
    // The text gets what the dot and the button leave, and at least 1 point so that wrapping has a
    // positive width. With 600 points, a spacing of 8 and a 120-point button, the text starts at
    // 18 and is 600 − 120 − 8 − 6 − 18 = 448 wide.
    const float text_width = std::max(1.0f, right - button.x - spacing - 6.0f - text_left);
    const ImVec2 text_box = text_size(text, style, text_width);
    // The wrapped text may be taller than the button, so the row takes the tallest of the three
    // and centres each piece in it.
    const float height = std::max({8.0f, text_box.y, button.y});

    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (height - 8.0f) * 0.5f));
    dot_cell(palette::kAmber);
    ImGui::SetCursorScreenPos(ImVec2(right - button.x, start.y + (height - button.y) * 0.5f));
    const Response test = secondary_button("Test connection");
    hover_text(test, "Check whether this PC can reach Wargaming (login + stats)");
    if (test.clicked) {
        // The status is stored before the dialog is marked open, so the dialog has this result to
        // show from the start.
        store_sign_in_status(state.sign_in.auth_status, commands.settings.get_wg_auth_status());
        state.dialogs.auth_open = true;
    }
    ImGui::SetCursorScreenPos(ImVec2(text_left, start.y + (height - text_box.y) * 0.5f));
    wrapped_label(text, style, text_width);
    // As in the ended banner, one item covers the row that was laid out by hand.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(right - start.x, height));
}

// ---- Screens ----

void battle_status_line(bool loading, std::string_view message, bool source_connected,
                        WindowRequests& window) {
    proportional_space(0.18f, 110.0f);
    loading_emblem();
    vertical_space(20.0f);
    const RichText title = strong_text(loading ? "Loading battle…" : "Watching for battle", 22.0f);
    centred_label(title.text, title.style);
    vertical_space(6.0f);
    centred_label(message, {FontFamily::Proportional, 13.0f, palette::kBodyText});
    vertical_space(18.0f);
    // The loading state ends with a spinner; the connection chip below belongs to the watching
    // state.
    if (loading) {
        centre_next(22.0f);
        spinner(22.0f, palette::kAccent, window);
        return;
    }
    const std::string_view chip = source_connected ? "Connected — enter a battle" : "Not connected";
    centre_next(status_chip_size(chip).x);
    status_chip(chip, source_connected ? palette::kVictory : palette::kEnemy);
}

// Draws the waiting page and returns true in the frame in which the button is clicked. It doesn't
// remember the click; the caller has to.
bool stats_preload_gate(const PreloadCounts& counts, const std::string& mode,
                        const std::string& map_name, WindowRequests& window) {
    proportional_space(0.16f, 96.0f);
    centre_next(kRadarEmblemSize);
    // In a group, so the next line starts at the left edge whatever the emblem draws.
    ImGui::BeginGroup();
    radar_emblem();
    ImGui::EndGroup();
    vertical_space(20.0f);
    const RichText title = strong_text("Loading player profiles…", 22.0f);
    centred_label(title.text, title.style);
    // Joins mode and map with a dot when both are known, and otherwise uses the one that is. If
    // both are empty the line and its space are left out.
    const std::string subtitle = !mode.empty() && !map_name.empty() ? mode + " · " + map_name
                                 : mode.empty()                     ? map_name
                                                                    : mode;
    if (!subtitle.empty()) {
        vertical_space(6.0f);
        centred_label(subtitle, {FontFamily::Proportional, 13.0f, palette::kBodyText});
    }
    vertical_space(4.0f);
    centred_label("Fetching every player's stats so the whole roster appears at once.",
                  {FontFamily::Proportional, 12.0f, palette::kMutedText});
    vertical_space(18.0f);
    centre_next(24.0f);
    spinner(24.0f, palette::kAccent, window);
    vertical_space(16.0f);

    const ImVec2 bar_size(260.0f, 6.0f);
    centre_next(bar_size.x);
    const Rect bar = Rect::from_size(ImGui::GetCursorScreenPos(), bar_size);
    ImGui::Dummy(bar_size);
    const Painter painter = Painter::window();
    painter.rect_filled(bar, kBalanceTrack, 3.0f);
    // An empty roster shows an empty bar instead of dividing by zero, and the fraction is capped
    // so the fill can't run past the track. With 11 of 22 loaded, 130 of the 260 points are
    // filled.
    const double fraction =
        counts.total == 0
            ? 0.0
            : std::min(1.0, static_cast<double>(counts.loaded) / static_cast<double>(counts.total));
    const float filled = bar_size.x * static_cast<float>(fraction);
    // A fill of half a point or less is skipped, so no sliver shows at the start.
    if (filled > 0.5f)
        painter.rect_filled(Rect::from_size(bar.min, ImVec2(filled, bar_size.y)), palette::kAccent,
                            3.0f);
    vertical_space(8.0f);
    centred_label(
        std::to_string(counts.loaded) + " / " + std::to_string(counts.total) + " profiles ready",
        {FontFamily::Semibold, 13.0f, palette::kBrightText});
    vertical_space(16.0f);
    centre_next(secondary_button_size("Show roster now").x);
    return secondary_button("Show roster now").clicked;
}

void replays_folder_prompt(LiveBattle& live, const BattleStatus& status,
                           const AppCommands& commands) {
    constexpr float kWidth = 520.0f;
    proportional_space(0.12f, 70.0f);
    centre_next(kWidth);
    within_width(kWidth, [&] {
        framed_full_width(card_frame_style(), [&] {
            // The typed folder and the message are kept in live, because the prompt is drawn
            // afresh each frame and would otherwise lose them.
            game_folder_picker(live.folder_input, live.folder_message, status, commands);
        });
    });
}

// ---- Battle body ----

namespace {

constexpr float kToolbarRowHeight = 34.0f;  // the toolbar's buttons

}  // namespace

void paint_team_divider(const Painter& painter, float x, float top, float bottom,
                        const TeamSummary& ally_summary, const TeamSummary& enemy_summary) {
    // The same test that divider_shown gives other callers: below 80 points neither the line nor
    // the bar is drawn.
    if (!divider_shown(top, bottom)) return;
    painter.line(ImVec2(x, top + 10.0f), ImVec2(x, bottom - 10.0f), palette::kBorder, 1.0f);
    const auto bar = balance_bar(ally_summary, enemy_summary, top, bottom);
    if (!bar) return;
    // The track goes down first, the two team colours over it, and the split mark last so that it
    // lies on the border between them.
    painter.rect_filled(Rect{ImVec2(x - 3.0f, bar->y0), ImVec2(x + 3.0f, bar->y1)}, kBalanceTrack,
                        2.0f);
    // Each colour is rounded only at its outer end, so the two meet in a straight edge at the
    // split.
    painter.rect_filled(Rect{ImVec2(x - 3.0f, bar->y0), ImVec2(x + 3.0f, bar->split)},
                        palette::kAlly, 2.0f, kCornersTop);
    painter.rect_filled(Rect{ImVec2(x - 3.0f, bar->split), ImVec2(x + 3.0f, bar->y1)},
                        palette::kEnemy, 2.0f, kCornersBottom);
    painter.line(ImVec2(x - 4.5f, bar->split), ImVec2(x + 4.5f, bar->split), palette::kBrightText,
                 2.0f);
}

namespace {

void roster_section(AppState& state, const BattleStatus& status, const AppCommands& commands,
                    WindowRequests& window) {
    // The teams come from the masked copies, while the summaries are read from the status passed
    // in.
    const MaskedRoster& roster =
        masked_roster(state.live.roster, state.live.status, state.prefs.streamer_mode,
                      commands.battle.ship_capabilities);
    const std::vector<PlayerRow>& allies = roster.allies;
    const std::vector<PlayerRow>& enemies = roster.enemies;
    // Both branches are existing objects, so this binds a reference and copies nothing. It holds
    // as long as the status does.
    const TeamSummary& ally_summary = status.ally_summary ? *status.ally_summary : kNoSummary;
    const TeamSummary& enemy_summary = status.enemy_summary ? *status.enemy_summary : kNoSummary;
    // Lower-cased once here and passed on for both teams.
    const std::string query = unicode_lower(state.dialogs.search_query);

    // Only enemy ships feed the chips; the sizes below are measured in the space they leave.
    enemy_capability_strip(roster.enemy_capabilities);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // The rows fit above the data-sharing prompt while it is shown, and the area scrolls the
    // last ones out from under it where they cannot shrink further.
    const float room = share_prompt_room(
        ImGui::GetCursorScreenPos().y + available.y,
        state.dialogs.share_prompt_open ? state.dialogs.share_prompt_top : std::nullopt);
    // The prompt's share is taken off before the rows are sized. For an area 888 high and a room
    // of 88, the rows are fitted to 800.
    const RosterSizes sizes =
        roster_sizes(available.x, available.y - room, allies.size(), enemies.size());
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = left + available.x;

    float top = 0.0f;
    float bottom = 0.0f;
    fill_scroll_area("##battle_roster", [&] {
        // Measured inside the scroll area, so that the divider moves with the rows when they are
        // scrolled.
        top = ImGui::GetCursorScreenPos().y;
        team_columns(sizes.wide, state, allies, ally_summary, query, state.roster.battle_view_mode,
                     sizes.row_height, enemies, enemy_summary, window);
        // ImGui leaves the cursor one item spacing below the last item; taking it off gives the
        // real end of the columns.
        bottom = ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y;
        if (sizes.wide)
            paint_team_divider(Painter::window(), (left + right) * 0.5f, top, bottom, ally_summary,
                               enemy_summary);
        // Added after bottom is read, so the divider isn't lengthened. The extra space extends the
        // scroll range, which lets the last rows be moved up clear of the prompt.
        if (room > 0.0f) ImGui::Dummy(ImVec2(1.0f, room));
    });
}

}  // namespace

void battle_header_row(const BattleStatus& status, AppState& state, const AppCommands& commands,
                       WindowRequests& window) {
    const RichText mode = strong_text(status.mode, 18.0f);
    const std::string& map_name = status.map_name;
    const TextStyle map_style{FontFamily::Proportional, 13.0f, palette::kMutedText};
    const std::string map_text = "· " + map_name;
    const std::optional<MatchQualityBadge> badge = match_quality_badge_info(status.match_quality);

    // The title row and the toolbar both start here, so the position is kept for going back after
    // the row is finished.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 mode_size = text_size(mode.text, mode.style);
    // The row is at least as high as the toolbar buttons, which keeps the title level with them; a
    // taller mode text makes it grow.
    const float height = std::max(kToolbarRowHeight, mode_size.y);

    Row row(spacing, height);
    // The bar is painted 2 points below its slot, so its slot is 4 taller to stay centred.
    row.place(ImVec2(3.0f + 9.0f, 22.0f));
    accent_bar();
    row.place(mode_size);
    label(mode);
    if (!map_name.empty()) {
        row.place(ImVec2(2.0f - spacing, 0.0f));
        const ImVec2 map_size = text_size(map_text, map_style);
        row.place(map_size);
        label(map_text, map_style);
    }
    if (badge) {
        // The badge's height is known once drawn; it is centred with last frame's.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID height_key = ImGui::GetID("##badge_height");
        row.place(ImVec2(10.0f - spacing, 0.0f));
        // The first time no height is stored yet, so the row's own height is used instead.
        row.place(ImVec2(0.0f, storage->GetFloat(height_key, height)));
        ImGui::BeginGroup();
        // The badge also works as a button: a click opens the analysis, which battle_body then
        // shows in place of the roster.
        if (match_quality_badge(*badge)) state.nav.analysis_open = true;
        ImGui::EndGroup();
        // The group makes the badge a single item whose size can be read here, ready for centring
        // it in the next frame.
        storage->SetFloat(height_key, ImGui::GetItemRectSize().y);
    }
    row.finish();
    const float row_bottom = ImGui::GetCursorScreenPos().y;

    // The toolbar places itself from the row's right edge.
    ImGui::SetCursorScreenPos(start);
    ImGui::BeginGroup();
    battle_toolbar(state, status, commands, window);
    ImGui::EndGroup();
    // The group's rectangle ends at the last button, while row_bottom already includes the space
    // after the row. Adding the item spacing makes the two comparable.
    const float toolbar_bottom = ImGui::GetItemRectMax().y + ImGui::GetStyle().ItemSpacing.y;
    // The content below starts under whichever is lower, so a toolbar that takes more height than
    // the title isn't overlapped.
    ImGui::SetCursorScreenPos(ImVec2(start.x, std::max(row_bottom, toolbar_bottom)));
}

namespace {

// The content shared by the running and the ended battle: header, clan panel, an optional warning,
// and then either the analysis or the roster.
void battle_body(AppState& state, const BattleStatus& status, const AppCommands& commands,
                 WindowRequests& window) {
    battle_header_row(status, state, commands, window);
    vertical_space(8.0f);

    const auto& matchups = state.clan.cb_matchups.record;
    // The panel gets an empty span when no matchup record is held. Otherwise the span looks into
    // the record in the state and owns nothing.
    clan_battle_panel(
        status, matchups ? std::span<const CbGame>(matchups->matchups) : std::span<const CbGame>());

    const bool demo = commands.shell.demo_mode();
    if (const auto warning = stats_warning_text(status, state.nav.analysis_open, demo)) {
        framed_full_width(amber_frame(Margins{12.0f, 12.0f, 7.0f, 7.0f}, 10.0f),
                          [&] { stats_warning_banner(state, commands, *warning); });
        vertical_space(8.0f);
    }

    // The analysis takes the place of the roster. It uses the mask from the same cache, so both
    // views hide names in the same way, and the cache is brought up to date here because
    // roster_section doesn't run.
    if (state.nav.analysis_open) {
        const StreamerMask& mask =
            masked_roster(state.live.roster, state.live.status, state.prefs.streamer_mode,
                          commands.battle.ship_capabilities)
                .mask;
        fill_scroll_area("##battle_analysis", [&] {
            battle_analysis_pane(status.match_quality, status.battle_narrative, mask);
        });
        return;
    }
    roster_section(state, status, commands, window);
}

}  // namespace

// Draws one frame of the battle page. The screen is chosen first from the status and the current
// time, and the click handlers below change the state that the next frame's choice reads.
void show_battle_view(AppState& state, const AppCommands& commands, WindowRequests& window) {
    const BattleStatus& status = state.live.status.status;
    const bool first_run_demo = commands.shell.first_run_demo_mode();
    const BattleScreenChoice choice =
        choose_battle_screen(status, state.live, ImGui::GetTime(), first_run_demo);

    // Handled before the demo notice, so the folder prompt stands alone on the page.
    if (choice.screen == BattleScreen::FolderPrompt) {
        replays_folder_prompt(state.live, status, commands);
        return;
    }
    if (choice.demo_notice) demo_notice(state, commands);

    switch (choice.screen) {
        case BattleScreen::PreloadGate:
            // The time limit can pass without any input, so a repaint is asked for; otherwise the
            // gate could stay on screen until something else caused a frame.
            window.request_repaint_after(kPreloadRepaintSeconds);
            // The roster appears with the next choice of screen, and the flag holds until a battle
            // with another key is seen.
            if (stats_preload_gate(choice.counts, status.mode, status.map_name, window))
                state.live.roster_shown_early = true;
            break;
        case BattleScreen::Running:
            battle_body(state, status, commands, window);
            break;
        case BattleScreen::Ended:
            // The last roster stays readable under the banner until the user dismisses this
            // battle.
            framed_full_width(card_frame_style(),
                              [&] { battle_ended_banner(state.live.dismissed_ended_key, status); });
            vertical_space(10.0f);
            battle_body(state, status, commands, window);
            break;
        case BattleScreen::Loading:
            battle_status_line(true, status.message, status.source_connected, window);
            break;
        case BattleScreen::Idle:
            fill_scroll_area("##battle_idle", [&] {
                battle_idle_view(status.source_connected, status, state, status.wg_auth.signed_in,
                                 status.wg_auth, commands, window);
            });
            break;
        // Already dealt with by the early return above; it is listed so that the switch names each
        // screen without a default.
        case BattleScreen::FolderPrompt:
            break;
    }
}

}  // namespace tidebell::ui
