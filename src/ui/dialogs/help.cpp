// Sections: typed inputs · decisions · drawing.
#include "ui/dialogs/help.hpp"

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "ui/dialogs/settings.hpp"
#include "ui/icons.hpp"
#include "ui/layout.hpp"
#include "ui/view_settings.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

// The count rests on Armory being the last AppView value and on the values running up from 0; a
// view added after it would be missing from both the key range and the text of the first shortcut
// row.
constexpr int kViewCount = static_cast<int>(AppView::Armory) + 1;
constexpr Colour kGood = rgb(0x5cb892);
constexpr TextStyle kRunningStyle{FontFamily::Proportional, 11.5f, palette::kMutedText};
constexpr TextStyle kResultStyle{FontFamily::Proportional, 11.0f, palette::kMutedText};
constexpr TextStyle kAboutNameStyle{FontFamily::Semibold, 12.5f, palette::kBodyText};
constexpr TextStyle kAboutLineStyle{FontFamily::Proportional, 11.5f, palette::kMutedText};
constexpr float kInfoGlyph = 12;
constexpr float kInfoStroke = 1.4f;

// A spinner and a muted label: a test that is running.
void running_row(float spinner_size, std::string_view message, WindowRequests& window) {
    // The label is measured before anything is drawn, because the row needs its height up front
    // and each item's size ahead of its place() call.
    const ImVec2 box = text_size(message, kRunningStyle);
    Row row(ImGui::GetStyle().ItemSpacing.x, std::max(spinner_size, box.y));
    row.place(ImVec2(spinner_size, spinner_size));
    spinner(spinner_size, palette::kMutedText, window);
    row.place(box);
    label(message, kRunningStyle);
    row.finish();
    // Asks for another frame for as long as the test runs, since its end is noticed only when a
    // new frame reads the status again.
    window.request_repaint();
}

// The info glyph, 3 points of space and a wrapping label, both in `colour`: a test's outcome.
void result_row(std::string_view message, Colour colour) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const TextStyle style{kResultStyle.family, kResultStyle.size, colour};
    // Only the height of one line is wanted, not that of the message, so a text that wraps does
    // not pull the glyph down to the middle of its block.
    const float line_height = text_size("Ag", style).y;
    const float glyph_top = start.y + std::max(0.0f, (line_height - kInfoGlyph) * 0.5f);
    paint_icon(Painter::window(),
               Rect::from_size(ImVec2(start.x, glyph_top), ImVec2(kInfoGlyph, kInfoGlyph)),
               IconKind::Info, colour, kInfoStroke);
    const float text_x = kInfoGlyph + 3;
    ImGui::SetCursorScreenPos(ImVec2(start.x + text_x, start.y));
    // Read after the cursor has moved past the glyph, so this is the width left for the text; the
    // floor of 1 keeps it positive in a very narrow window.
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const Rect box = wrapped_label(message, style, width);
    // The row is at least as tall as the glyph.
    if (box.height() < kInfoGlyph) ImGui::Dummy(ImVec2(0, kInfoGlyph - box.height()));
    // Only x returns to the row's left edge. The y left by the label or the filler stays, so the
    // next item starts below the outcome.
    ImGui::SetCursorScreenPos(ImVec2(start.x, ImGui::GetCursorScreenPos().y));
}

// A diagnostic: its spinner row while it runs, else its button; its outcome once it is done.
void diagnostic(const SelftestStatus& status, std::string_view running_text,
                Response (*button)(std::string_view), std::string_view button_text,
                const std::function<nlohmann::json()>& start, WindowRequests& window) {
    if (status.running) {
        running_row(14, running_text, window);
    } else if (button(button_text).clicked) {
        // An empty function is skipped, as calling one would throw. The status in hand was read
        // before the click, so the spinner row can appear in a later frame at the earliest, which
        // the repaint asks for.
        if (start) start();
        window.request_repaint();
    }
    // Tested apart from the branch above, so the outcome stands under the button and the test can
    // be started again with its last result still in view.
    if (status.done) {
        vertical_space(5);
        result_row(status.message, diagnostic_colour(status.ok));
    }
}

void section_heading(std::string_view heading, float gap) {
    label(caption_text(heading));
    vertical_space(gap);
}

}  // namespace

// --- Typed inputs -----------------------------------------------------------------------------

HelpInputs help_inputs(const AppCommands& commands, std::string_view app_version) {
    HelpInputs in;
    in.patch = patch_selftest_status_or_error(commands.settings.patch_selftest_status());
    in.builds = selftest_status_or_error(commands.settings.builds_selftest_status());
    in.livestats = selftest_status_or_error(commands.settings.livestats_selftest_status());
    // Read before the status text, which is made from this same value; the tooltip uses it later
    // too, so badge and tooltip speak of one version.
    in.game_version = commands.shell.last_seen_game_version();
    const bool drift = commands.shell.replay_schema_drift();
    std::tie(in.version_status, in.version_warns) =
        commands.settings.game_version_status_text(in.game_version, drift);
    in.app_version = std::string(app_version);
    return in;
}

// --- Decisions --------------------------------------------------------------------------------

Colour patch_outcome_colour(std::string_view overall) {
    if (overall == "ok") return kGood;
    if (overall == "fail") return palette::kAccent;
    return palette::kAmber;
}

Colour diagnostic_colour(bool ok) {
    return ok ? kGood : palette::kAmber;
}

Colour version_badge_colour(bool warns) {
    return warns ? palette::kAmber : kGood;
}

std::string game_version_tooltip(const SeenGameVersion& version) {
    if (!version) return "Play or open a battle and the agent detects your game version.";
    // A patch of 0 is left out: {12, 3, 0} reads "12.3", while {12, 3, 1} reads "12.3.1".
    std::string shown = std::to_string((*version)[0]) + "." + std::to_string((*version)[1]);
    if ((*version)[2] != 0) shown += "." + std::to_string((*version)[2]);
    return "Detected from your latest battle (game " + shown + ").";
}

// --- Drawing ----------------------------------------------------------------------------------

void help_panel(SettingsMirror& prefs, const AppCommands& commands, const HelpInputs& inputs,
                WindowRequests& window) {
    section_heading("SHORTCUTS", 8);
    shortcut_row("1 – " + std::to_string(kViewCount),
                 "Switch between the " + std::to_string(kViewCount) + " views");
    shortcut_row("/", "Player search (Battle & History)");
    shortcut_row("F1", "Toggle this shortcuts panel");
    shortcut_row("Esc", "Close this or any dialog");
    shortcut_row("Click", "Open a player's brinedex card");
    dialog_section_gap();

    section_heading("DATA UPLOAD", 2);
    dialog_hint(
        "Sends each battle's roster so brinedex can resolve ship builds, and unlocks reliable "
        "roster stats via the Monitor API.");
    vertical_space(8);
    stats_key_section(prefs, commands.settings);
    dialog_section_gap();

    section_heading("GAME VERSION", 6);
    badge_with_tooltip(inputs.version_status, version_badge_colour(inputs.version_warns),
                       game_version_tooltip(inputs.game_version));
    vertical_space(6);
    // Running is tested first, so a summary still held from an earlier run is not shown beside the
    // spinner. A finished run without a summary draws nothing here.
    if (inputs.patch.running) {
        running_row(13, "Running self-test…", window);
    } else if (inputs.patch.done && inputs.patch.summary) {
        result_row(*inputs.patch.summary, patch_outcome_colour(inputs.patch.overall));
    }
    vertical_space(6);
    // Drawn in every state, also during a run, unlike the diagnostics below, whose button gives
    // way to the spinner row.
    if (secondary_button("Re-run self-test").clicked) {
        commands.settings.start_patch_selftest();
        window.request_repaint();
    }
    dialog_section_gap();

    section_heading("DIAGNOSTICS", 6);
    // The button's look is passed in as a function, so both diagnostics share one flow and differ
    // only in emphasis, texts and command.
    diagnostic(inputs.builds, "Testing endpoint…", primary_button, "Test brinedex upload",
               commands.settings.start_builds_selftest, window);
    vertical_space(8);
    diagnostic(inputs.livestats, "Checking live stats…", secondary_button, "Test live stats",
               commands.settings.start_livestats_selftest, window);
    dialog_section_gap();

    section_heading("COMMUNITY & FEEDBACK", 6);
    community_links(commands);
    dialog_section_gap();

    section_heading("ABOUT", 6);
    paint_logo_mark(30);
    ImGui::SameLine(0, 9);
    // The group keeps both lines to the right of the logo. SameLine() holds for the next item
    // only, so without the group the second label would start at the left margin again.
    ImGui::BeginGroup();
    vertical_space(2);
    label("Tidebell Agent · v" + inputs.app_version, kAboutNameStyle);
    label("Live roster stats, post-battle scouting & 3D armor analysis.", kAboutLineStyle);
    ImGui::EndGroup();
    vertical_space(4);
}

// Reads the inputs once, before the layout runs the sections, so all of them show the same
// snapshot. When the layout reports a changed size, one more frame is requested to draw with it.
void help_body(SettingsMirror& prefs, std::string_view app_version, DialogFrame& frame,
               const AppCommands& commands, WindowRequests& window) {
    const HelpInputs inputs = help_inputs(commands, app_version);
    const bool resized =
        modal_body_layout(frame, [&] { help_panel(prefs, commands, inputs, window); });
    if (resized) window.request_repaint();
}

}  // namespace tidebell::ui
