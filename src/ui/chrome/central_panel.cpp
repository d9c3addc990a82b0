// Sections: splash · background · view headers · history body · the panel.
#include "ui/chrome/central_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "ui/armory/armory_view.hpp"
#include "ui/battle/battle.hpp"
#include "ui/clan/cb_live.hpp"
#include "ui/clan/clan.hpp"
#include "ui/icons.hpp"
#include "ui/layout.hpp"
#include "ui/matchmaking/matchmaking.hpp"
#include "ui/matchmaking/simulator.hpp"
#include "ui/report/history.hpp"
#include "ui/report/report_damage.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kSplashFill = rgb(0x090c14);
constexpr Colour kSplashDisc = rgb(0x111622);
constexpr Colour kPanelFill = rgb(0x090d14);
constexpr Colour kGradientTop = rgb(0x0c131d);
// The channels are stored already multiplied by alpha: 0x44 is 68, and 68 × 13 / 255 = 3.5 is kept
// as 3. A new opacity therefore needs all four numbers worked out again.
constexpr Colour kGridLine = premultiplied(3, 4, 5, 13);   // #445566 at 5 %
constexpr Colour kRadarLine = premultiplied(4, 5, 6, 15);  // #445566 at 6 %
constexpr Colour kSignedIn = rgb(0x5cb892);

constexpr float kGridStep = 76.0f;
constexpr int kVignetteSteps = 16;
constexpr float kVignetteStroke = 3.0f;
constexpr float kTitleSize = 18.0f;

}  // namespace

// ---- Splash ----

bool splash_showing(std::chrono::nanoseconds since_start) {
    return since_start < kSplashDuration;
}

// The opacity is a ramp up, a plateau at 1 from 0.25 s to 1.3 s and a ramp down, so t = 0.1 gives
// 0.4 and t = 1.45 gives 0.5. The ramp down reaches 0 at 1.6 s, the moment splash_showing turns
// false, so a change to kSplashDuration needs the 1.3 and 1.6 here changed with it.
SplashLook splash_look(double t) {
    double fade = 1.0;
    if (t < 0.25)
        fade = 4.0 * t;
    else if (t > 1.3)
        fade = std::max(0.0, (1.6 - t) / 0.3);
    fade = std::clamp(fade, 0.0, 1.0);
    // Halving and shifting the sine turns its -1 to 1 into 0 to 1. One cycle takes 2π / 3.2, about
    // 1.96 s, which is longer than the splash: the glow peaks once near 0.49 s and is smallest
    // near 1.47 s.
    return SplashLook{static_cast<float>(fade), static_cast<float>(0.5 + 0.5 * std::sin(3.2 * t))};
}

void draw_splash(const Rect& area, double t, std::string_view version) {
    if (begin_filled_window("##splash", area, kSplashFill, ImVec2(0.0f, 0.0f))) {
        const SplashLook look = splash_look(t);
        const float a = look.fade;
        const float glow = 6.0f * look.pulse;
        const Painter painter = Painter::window();
        const ImVec2 c = area.centre();
        const Colour accent = palette::kAccent;

        // The glow discs overlap, so their faint tints add up towards the centre. At full opacity
        // the solid disc of radius 50 drawn after them hides their middle, and the third one shows
        // around it only while the glow is above 4, that is, while the pulse is above two thirds.
        painter.disc(c, 86.0f + glow, accent * (0.06f * a));
        painter.disc(c, 64.0f + glow, accent * (0.048f * a));
        painter.disc(c, 46.0f + glow, accent * (0.036f * a));
        painter.disc(c, 50.0f, kSplashDisc * a);
        painter.circle(c, 50.0f, accent * a, 3.0f);

        // Three rising bars standing on one line 16 below the centre.
        const float base = c.y + 16.0f;
        // Each pair is a bar's horizontal offset from the centre and its height. The tallest runs
        // from 16 below the centre to 28 above it, which keeps its corners inside the ring of
        // radius 50.
        const std::pair<float, float> bars[] = {{-16.0f, 20.0f}, {0.0f, 32.0f}, {16.0f, 44.0f}};
        for (const auto& [dx, height] : bars)
            painter.rect_filled(
                Rect{ImVec2(c.x + dx - 4.5f, base - height), ImVec2(c.x + dx + 4.5f, base)},
                accent * a, 2.0f);

        painter.text(ImVec2(c.x, c.y + 88.0f), "Tidebell Agent",
                     {FontFamily::Proportional, 22.0f, palette::kBrightText * a},
                     ImVec2(0.5f, 0.5f));
        painter.text(ImVec2(c.x, c.y + 112.0f), "v" + std::string(version),
                     {FontFamily::Proportional, 12.0f, palette::kMutedText * a},
                     ImVec2(0.5f, 0.5f));
        paint_wave_rule(painter, c.x - 150.0f, c.x + 150.0f, c.y + 134.0f, accent * a);
    }
    // Stands outside the if because ImGui wants one End for each Begin, even when Begin reports
    // that nothing is visible.
    ImGui::End();
}

// ---- Background ----

std::vector<float> grid_line_offsets(float extent) {
    std::vector<float> offsets;
    // Starting one step in leaves the near edge without a line, and the strict comparison does the
    // same for the far edge: an extent of 200 gives 76 and 152, and 228 gives just those two as
    // well. An extent of 76 or less gives none.
    for (float at = kGridStep; at < extent; at += kGridStep)
        offsets.push_back(at);
    return offsets;
}

std::vector<VignetteOutline> vignette_outlines() {
    std::vector<VignetteOutline> outlines;
    for (int j = 0; j < kVignetteSteps; ++j) {
        const double falloff = 1.0 - static_cast<double>(j) / kVignetteSteps;
        // The alpha falls with the square of the remaining steps, and the cast cuts off the
        // fraction: step 0 gives 18, step 1 gives 15 (from 15.8), step 8 gives 4 and step 12 gives
        // 1. Step 13 comes to 0.63 and becomes 0, so 13 outlines remain, the innermost 36 points
        // in. Each inset grows by one stroke width, so the outlines lie side by side.
        const auto alpha = static_cast<std::uint8_t>(18.0 * falloff * falloff);
        if (alpha != 0)
            outlines.push_back(VignetteOutline{kVignetteStroke * static_cast<float>(j), alpha});
    }
    return outlines;
}

void paint_central_background(const Painter& painter, const Rect& content) {
    // ImGui takes the corner colours clockwise from the top left, so the first two belong to the
    // top edge and the last two to the bottom, which makes the gradient vertical. It is opaque and
    // has to be painted first, or it would hide the other layers.
    painter.draw_list()->AddRectFilledMultiColor(content.min, content.max, packed(kGradientTop),
                                                 packed(kGradientTop), packed(kPanelFill),
                                                 packed(kPanelFill));

    for (float dx : grid_line_offsets(content.width()))
        painter.line(ImVec2(content.left() + dx, content.top()),
                     ImVec2(content.left() + dx, content.bottom()), kGridLine, 1.0f);
    for (float dy : grid_line_offsets(content.height()))
        painter.line(ImVec2(content.left(), content.top() + dy),
                     ImVec2(content.right(), content.top() + dy), kGridLine, 1.0f);

    for (const VignetteOutline& outline : vignette_outlines())
        painter.rect_stroke(content.expanded(-outline.inset), premultiplied(0, 0, 0, outline.alpha),
                            kVignetteStroke, 2.0f);

    // A quarter radar scope in the bottom-right corner: three rings and ticks fanning from
    // pointing left to pointing up.
    const ImVec2 centre(content.right() - 38.0f, content.bottom() - 28.0f);
    for (float radius : {70.0f, 140.0f, 210.0f})
        painter.circle(centre, radius, kRadarLine, 1.0f);
    for (int k = 0; k <= 6; ++k) {
        // Seven angles 15° apart run from π to 3π/2. Screen y grows downwards, so a sine of -1
        // points up: k = 0 points left, k = 3 halfway between left and up, and k = 6 straight up.
        // The ticks span 150 to 205 and so stay between the middle and the outer ring.
        const double angle = std::numbers::pi + std::numbers::pi / 2.0 * k / 6.0;
        const ImVec2 dir(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
        painter.line(ImVec2(centre.x + dir.x * 150.0f, centre.y + dir.y * 150.0f),
                     ImVec2(centre.x + dir.x * 205.0f, centre.y + dir.y * 205.0f), kRadarLine,
                     1.0f);
    }
}

// ---- View headers ----

std::string_view view_title(AppView view) {
    // There is no default case, so a compiler can warn when a new view has no title here. The
    // empty string after the switch answers a value outside the enum.
    switch (view) {
        case AppView::Battle:
            return "Battle";
        case AppView::History:
            return "Battle History";
        case AppView::Clan:
            return "Clan Dashboard";
        case AppView::CbLive:
            return "CB Live";
        case AppView::Matchmaking:
            return "Matchmaking Analysis";
        case AppView::WhatIf:
            return "What-if Simulator";
        case AppView::Armory:
            return "Armor Viewer";
    }
    return "";
}

std::optional<std::string> history_count_line(const std::optional<HistoryList>& history,
                                              bool demo) {
    const std::size_t n = listed_battle_count(history);
    if (n == 0) return std::nullopt;
    std::string line = n == 1 ? "1 recent battle" : std::to_string(n) + " recent battles";
    if (!demo) line += " · from replays";
    return line;
}

std::optional<std::string> region_chip_text(const std::optional<MatchmakingAnswer>& matchmaking) {
    if (!matchmaking || matchmaking->region.empty()) return std::nullopt;
    return ascii_upper(matchmaking->region);
}

std::optional<std::string> signed_in_chip_text(const SignInStatus& sign_in) {
    if (!sign_in.signed_in) return std::nullopt;
    return "Signed in · " + sign_in.display;
}

void signed_in_chip(const SignInStatus& sign_in) {
    if (const auto text = signed_in_chip_text(sign_in)) status_chip(*text, kSignedIn);
}

namespace {

// One item of a header row: its size, known before it is drawn, and how to draw it.
struct HeaderItem {
    ImVec2 size;
    // Called once the row has placed the item. It may hold references into the state, so an item
    // must not be kept for a later frame.
    std::function<void()> draw;
};

// The text is measured before it moves into the closure. The closure owns its text and style
// because the caller's may be gone by the time the row draws the item.
HeaderItem text_item(std::string text, const TextStyle& style) {
    const ImVec2 size = text_size(text, style);
    return HeaderItem{size, [text = std::move(text), style] { label(text, style); }};
}

// Only moves the row's next item along; `width` may be negative to close up the spacing.
HeaderItem space_item(float width) {
    return HeaderItem{ImVec2(width, 0.0f), [] {}};
}

// The size and the chip both come from signed_in_chip_text, so the space reserved matches what is
// drawn. The closure only refers to sign_in, which has to outlive the drawing; view_header passes
// the one inside the state.
std::optional<HeaderItem> signed_in_item(const SignInStatus& sign_in) {
    if (!signed_in_chip_text(sign_in)) return std::nullopt;
    return HeaderItem{status_chip_size(*signed_in_chip_text(sign_in)),
                      [&sign_in] { signed_in_chip(sign_in); }};
}

// The accent bar, the title and `extras` in one row centred vertically, then `right` placed
// against the row's right edge.
void header_row(std::string_view title, const std::vector<HeaderItem>& extras,
                const std::optional<HeaderItem>& right) {
    const RichText heading = strong_text(title, kTitleSize);
    const ImVec2 title_size = text_size(heading.text, heading.style);
    // The bar is painted 2 points below its slot, so its slot is 4 taller to stay centred.
    const ImVec2 bar_slot(3.0f + 9.0f, 22.0f);

    // The row gets the height of its tallest item, the right-hand one included, since items are
    // centred on that height: a 22-point bar slot beside a 26-point chip makes a 26-point row.
    float height = std::max(bar_slot.y, title_size.y);
    for (const HeaderItem& item : extras)
        height = std::max(height, item.size.y);
    if (right) height = std::max(height, right->size.y);

    // Both edges are read before the row places anything, because ImGui measures the available
    // width from the cursor, and it shrinks as the cursor moves right.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right_edge = start.x + ImGui::GetContentRegionAvail().x;
    Row row(ImGui::GetStyle().ItemSpacing.x, height);
    row.place(bar_slot);
    accent_bar();
    row.place(title_size);
    label(heading);
    for (const HeaderItem& item : extras) {
        row.place(item.size);
        item.draw();
    }
    // This item is positioned by hand and not by the row. It starts its own width short of the
    // right edge with half the spare height above it, so a 14-point text in a 22-point row starts
    // 4 points down.
    if (right) {
        ImGui::SetCursorScreenPos(
            ImVec2(right_edge - right->size.x, start.y + (height - right->size.y) * 0.5f));
        right->draw();
    }
    row.finish();
}

}  // namespace

// Collects the view's items first and draws them in one header_row call at the end, because the
// row needs all the sizes before it can centre the first item.
void view_header(AppView view, const AppState& state, bool demo) {
    const SignInStatus& sign_in = state.live.status.status.wg_auth;
    const TextStyle note{FontFamily::Proportional, 11.0f, palette::kMutedText};
    std::vector<HeaderItem> extras;
    std::optional<HeaderItem> right;
    switch (view) {
        case AppView::History:
            if (auto line = history_count_line(state.report.history.record, demo))
                right = text_item(std::move(*line), note);
            break;
        case AppView::Matchmaking:
            // The closure takes a copy of the text, since region ends with this if statement while
            // the chip is drawn after the switch.
            if (auto region = region_chip_text(state.clan.matchmaking.record))
                extras.push_back(HeaderItem{tinted_chip_size(*region), [text = *region] {
                                                tinted_chip(text, palette::kBodyText);
                                            }});
            right = signed_in_item(sign_in);
            break;
        case AppView::Clan:
        case AppView::WhatIf:
            right = signed_in_item(sign_in);
            break;
        case AppView::Armory:
            // The subtitle sits 8 points after the title on top of the row's own spacing.
            extras.push_back(space_item(8.0f - ImGui::GetStyle().ItemSpacing.x));
            extras.push_back(text_item("3D Armor Inspector",
                                       {FontFamily::Proportional, 13.0f, palette::kMutedText}));
            right = text_item("real ship meshes · per-plate overmatch / penetration", note);
            break;
        case AppView::Battle:
        case AppView::CbLive:
            break;
    }
    header_row(view_title(view), extras, right);
}

// ---- History body ----

std::size_t listed_battle_count(const std::optional<HistoryList>& history) {
    return history ? history->battles.size() : 0;
}

// A list that is not available counts as a missing folder even if it holds battles, just like no
// list at all. Only an available list that is empty gives NoBattles.
HistoryBody history_body(const std::optional<HistoryList>& history) {
    const bool available = history && history->available;
    if (available && listed_battle_count(history) > 0) return HistoryBody::Battles;
    return available ? HistoryBody::NoBattles : HistoryBody::FolderMissing;
}

std::uint64_t report_index_within(std::uint64_t index, std::size_t battle_count) {
    // With 3 battles, index 2 stays and index 3 becomes 0. With none the answer is still 0, which
    // names no battle, so history_panel asks only in its Battles case.
    return index < battle_count ? index : 0;
}

// ---- The panel ----

namespace {

// What a view shows when the panel is drawn without the window or the command layer it needs
// (a bare frame, as some tests and pictures draw it): its tab name as a title.
void view_title_only(AppView view) {
    Row row(ImGui::GetStyle().ItemSpacing.x, 22.0f);
    row.place(ImVec2(12.0f, 22.0f));
    accent_bar();
    // The Armory shows its tab name here, where view_title would give "Armor Viewer".
    const RichText heading =
        strong_text(view == AppView::Armory ? "Armory" : view_title(view), kTitleSize);
    row.place(text_size(heading.text, heading.style));
    label(heading);
    row.finish();
}

// The typed replays folder offered where a folder button found no dialog to open, centred.
void typed_folder_row(AppState& state, const CentralPanelInputs& inputs) {
    if (!inputs.commands) return;
    folder_path_row(state.dialogs.folder_input, state.dialogs.folder_message,
                    inputs.commands->settings.set_replays_path_from_user, 0.5f);
}

void history_panel(AppState& state, const CentralPanelInputs& inputs) {
    view_header(AppView::History, state, inputs.demo);
    vertical_space(12.0f);
    // The first run's demo battle is sample data here as on the Battle tab.
    if (inputs.demo && inputs.commands && inputs.commands->shell.first_run_demo_mode())
        demo_notice(state, *inputs.commands);
    switch (history_body(state.report.history.record)) {
        case HistoryBody::Battles:
            // The list may have become shorter since the battle was selected, so the index is
            // brought back into range before the views below use it.
            state.nav.report_index = report_index_within(
                state.nav.report_index, listed_battle_count(state.report.history.record));
            // The demo report takes precedence over the real list and is drawn even without
            // commands or a window. The real view needs both, and without them nothing follows the
            // header.
            if (inputs.demo) {
                fill_scroll_area(
                    "##history_demo_report", [&] { demo_damage_section(state, inputs.window); },
                    true);
            } else if (inputs.commands && inputs.window) {
                show_history_view(state, inputs.commands->history,
                                  unicode_lower(state.dialogs.search_query), *inputs.window);
            }
            break;
        case HistoryBody::NoBattles:
            empty_state_card(IconKind::Swords, "No battles found yet",
                             "Play a battle (or click Demo) — your recent battles, read from the "
                             "replay folder, will appear here.",
                             std::nullopt);
            break;
        case HistoryBody::FolderMissing:
            // The card comes first in the condition because evaluating it is what draws it; with
            // the operands swapped, a missing picker would hide the card too. The second test
            // keeps a click from calling an empty std::function, which would throw.
            if (empty_state_card(IconKind::Swords, "Replays folder not found",
                                 "Set your World of Warships replays folder so the report can "
                                 "read your battles.",
                                 "Choose replays folder") &&
                inputs.pick_folder)
                inputs.pick_folder();
            if (state.dialogs.no_folder_dialog) {
                no_folder_dialog_note(0.5f);
                vertical_space(8.0f);
                typed_folder_row(state, inputs);
            }
            break;
    }
}

// Serves the Clan and What-if views, and Matchmaking when the commands or the window are missing.
// A view whose needs are not met keeps the empty body, so its header and an empty scroll area
// still appear.
void headed_scroll_view(AppView view, AppState& state, const CentralPanelInputs& inputs) {
    view_header(view, state, inputs.demo);
    if (view == AppView::WhatIf)
        label("Rule-of-thumb projection from cross-player correlations — a guide, not a guarantee.",
              {FontFamily::Proportional, 11.0f, palette::kMutedText});
    vertical_space(8.0f);
    // The closures assigned below capture this function's arguments by reference, so the body may
    // run only before this function returns.
    std::function<void()> body = [] {};
    if (view == AppView::Clan && inputs.commands && inputs.window)
        body = [&] {
            const ShellCommands& shell = inputs.commands->shell;
            const RecruitLinks links{shell.stats_site_host, [&shell](const std::string& url) {
                                         if (shell.open_url) shell.open_url(url);
                                     }};
            show_clan_dashboard({state.sign_in.auth_status, state.dialogs.auth_open,
                                 inputs.commands->settings.get_wg_auth_status},
                                state.clan.clan_dashboard, inputs.demo, links, *inputs.window);
        };
    if (view == AppView::WhatIf && inputs.commands && inputs.window)
        body = [&] {
            const AnswerGate gate = whatif_gate(state.whatif.simulation);
            // A true answer ends only this closure: the simulator is skipped and the banner stands
            // in its place.
            if (answer_banner({state.sign_in.auth_status, state.dialogs.auth_open,
                               inputs.commands->settings.get_wg_auth_status},
                              gate.loading, gate.error, IconKind::Sliders, "What-if simulator",
                              *inputs.window))
                return;
            show_whatif_view(state.whatif, inputs.demo);
        };
    // Separate ids let ImGui keep a scroll position for each view. Matchmaking's is the id
    // matchmaking_panel uses, so both paths share it.
    fill_scroll_area(view == AppView::Clan          ? "##clan_scroll"
                     : view == AppView::Matchmaking ? "##matchmaking_scroll"
                                                    : "##whatif_scroll",
                     body);
}

// Dereferences the commands and the window without a test, so the caller must have checked both,
// as draw_central_panel does.
void matchmaking_panel(AppState& state, const CentralPanelInputs& inputs) {
    view_header(AppView::Matchmaking, state, inputs.demo);
    vertical_space(8.0f);
    fill_scroll_area("##matchmaking_scroll", [&] {
        const AnswerGate gate = matchmaking_gate(state.clan.matchmaking);
        if (answer_banner({state.sign_in.auth_status, state.dialogs.auth_open,
                           inputs.commands->settings.get_wg_auth_status},
                          gate.loading, gate.error, IconKind::Crosshair, "Matchmaking analysis",
                          *inputs.window))
            return;
        show_matchmaking_view(state.clan, state.nav, inputs.demo, *inputs.window);
    });
}

}  // namespace

void draw_central_panel(const Rect& panel, AppState& state, const CentralPanelInputs& inputs) {
    // A copy, so a view switch made by something drawn below does not disturb this frame and takes
    // effect in the next.
    const AppView view = state.nav.view;
    if (begin_filled_window("##central", panel, kPanelFill, ImVec2(20.0f, 10.0f))) {
        // Repeats the window padding of 20 and 10 given above, and the two must change together: a
        // panel from 0 to 1000 has its content from 20 to 980. The background is painted before
        // the view so that it lies underneath.
        const Rect content{ImVec2(panel.left() + 20.0f, panel.top() + 10.0f),
                           ImVec2(panel.right() - 20.0f, panel.bottom() - 10.0f)};
        paint_central_background(Painter::window(), content);
        switch (view) {
            case AppView::History:
                history_panel(state, inputs);
                break;
            case AppView::Matchmaking:
                // The view's sign-in banner needs the commands and the window.
                if (inputs.commands && inputs.window)
                    matchmaking_panel(state, inputs);
                else
                    headed_scroll_view(view, state, inputs);
                break;
            case AppView::Clan:
            case AppView::WhatIf:
                headed_scroll_view(view, state, inputs);
                break;
            case AppView::Armory:
                // Without a window to ask for repaints the view could not follow the armour
                // service, so only its name is shown.
                if (!inputs.window) {
                    view_title_only(view);
                    break;
                }
                {
                    // The header goes in as a closure, which leaves the moment of drawing it to
                    // the armory view. The closures refer to the state and the inputs, so they
                    // must not be used after this frame's call.
                    ArmoryInputs armory = program_armory_inputs(
                        [&] { view_header(AppView::Armory, state, inputs.demo); },
                        inputs.pick_folder, *inputs.window);
                    armory.no_folder_dialog = state.dialogs.no_folder_dialog;
                    armory.folder_path = [&] { typed_folder_row(state, inputs); };
                    show_armory(state.ui, armory);
                }
                break;
            case AppView::Battle:
                // The tab needs the commands for its buttons and the window for its spinners.
                if (inputs.commands && inputs.window)
                    show_battle_view(state, *inputs.commands, *inputs.window);
                else
                    view_title_only(view);
                break;
            case AppView::CbLive:
                // The view's spinners and live dot need the window for their repaints, its
                // region and tab switches the commands.
                if (inputs.commands && inputs.window) {
                    CbLiveInputs cb{inputs.demo, inputs.window};
                    cb.commands = &inputs.commands->clan;
                    cb.self = cb_self_of(state.live.status.status);
                    cb.streamer_mode = state.prefs.streamer_mode;
                    show_cb_live(state.clan, state.nav, cb);
                } else
                    view_title_only(view);
                break;
        }
    }
    ImGui::End();
}

}  // namespace tidebell::ui
