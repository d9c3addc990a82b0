// Sections: decisions · reading and gate · scouting report · the page.
#include "ui/report/report.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "players/rating.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/report/history_records.hpp"
#include "ui/report/report_damage.hpp"
#include "ui/report/report_header_only.hpp"
#include "ui/report/report_parts.hpp"
#include "ui/report/report_rows.hpp"
#include "ui/report/report_toolbar.hpp"
#include "ui/report/team_strength.hpp"
#include "ui/report/team_table.hpp"
#include "ui/roster/roster_cells.hpp"
#include "ui/streamer.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {}  // namespace

// ---- Decisions ----

ReportPageChoice choose_report_page(const ReplayReport& report, std::string_view entry_file,
                                    const ReplayRatings& ratings, double now,
                                    const ReportGate& gate) {
    // The page starts as HeaderOnly, so a return that sets nothing falls back to the header-only
    // roster.
    ReportPageChoice choice;
    if (report.kind == ReplayReportKind::Loading) {
        choice.page = ReportPage::Reading;
        return choice;
    }
    // A report read for another entry must not be shown here, nor may it restart the gate.
    if (report.kind != ReplayReportKind::Report || !report.is_for(entry_file)) return choice;
    // The reset is only returned; show_report stores it, which keeps this function free of side
    // effects.
    if (gate.key != entry_file) choice.gate_reset = ReportGate{std::string(entry_file), now, false};
    const ReportGate& current = choice.gate_reset ? *choice.gate_reset : gate;
    // With first_seen at 100.0 the wait is over at 108.0. A gate reset in this call has waited 0
    // seconds, so a new battle is held back unless its ratings are ready.
    const bool waited = now - current.first_seen >= kReportGateSecs;
    if (!ratings.ready && !waited && !current.skipped)
        choice.page = ReportPage::Gate;
    else
        choice.page = report.has_results ? ReportPage::Results : ReportPage::Scouting;
    return choice;
}

namespace {

// ---- Reading and gate ----

// Why a replay the list found damaged could not be read: the reader's text when the shown
// battle's report failed (the intel slot holds only the shown battle's answer), else a general
// one; empty for a replay not found damaged.
std::string_view damaged_replay_error(const HistoryRecords& records, std::string_view file) {
    // The list's outcome decides alone; a report that failed for a replay the list does not call
    // damaged gives no text here.
    if (records.outcomes.of(file) != kDamagedOutcome) return {};
    if (records.report.kind == ReplayReportKind::Failed && !records.report.error.empty())
        return records.report.error;
    return "cut short or corrupt";
}

// The outcome a report without results names: the list's outcome of the replay, else the
// report's own.
std::string_view scouting_outcome(const HistoryRecords& records, std::string_view file) {
    // The list comes first so that the report and the list name the same outcome; the report's own
    // may be empty, and then no pill is expected.
    if (const std::string_view listed = records.outcomes.of(file); !listed.empty()) return listed;
    return records.report.outcome;
}

void centred_spinner(WindowRequests& window) {
    // The width given here must match the spinner's size below, or it sits off centre.
    centre_next(24.0f);
    spinner(24.0f, palette::kAccent, window);
}

void reading_state(WindowRequests& window) {
    // The gap grows with the space but stops at 110 points: 400 points of height give 72, 800
    // would give 144 and are held to 110.
    ImGui::Dummy(ImVec2(0.0f, round_to_32nds(std::min(0.18f * available_height(), 110.0f))));
    centred_spinner(window);
    vertical_space(10.0f);
    centred_label("Reading the replay…", {FontFamily::Proportional, 13.0f, palette::kMutedText});
}

void gate_state(AppState& state, WindowRequests& window) {
    // The same placing as the reading state with a smaller share, since more lines follow: 500
    // points give 80, and the cap is 90.
    ImGui::Dummy(ImVec2(0.0f, round_to_32nds(std::min(0.16f * available_height(), 90.0f))));
    centred_spinner(window);
    vertical_space(10.0f);
    centred_label("Loading player ratings…",
                  {FontFamily::Proportional, 13.0f, palette::kMutedText});
    vertical_space(4.0f);
    centred_label("Ratings and builds reveal together in a moment.",
                  {FontFamily::Proportional, 11.0f, palette::kFaint});
    vertical_space(12.0f);
    centre_next(secondary_button_size("Show now").x);
    // The page of this frame is already chosen, so the click takes effect when show_report next
    // reads the flag. It stays set until the gate resets for another battle.
    if (secondary_button("Show now").clicked) state.report.report_gate_skipped = true;
}

// ---- Scouting report ----

// Labels side by side, 9 points apart, centred on one line.
void label_line(std::initializer_list<RichText> parts) {
    // The tallest part is measured first because the row needs its height before anything is
    // placed in it.
    float height = 0.0f;
    for (const RichText& part : parts)
        height = std::max(height, text_size(part.text, part.style).y);
    Row row(ImGui::GetStyle().ItemSpacing.x, height);
    for (const RichText& part : parts) {
        // An optional part arrives as an empty string; placing it would add a second gap to the
        // line.
        if (part.text.empty()) continue;
        row.place(text_size(part.text, part.style));
        label(part);
    }
    row.finish();
}

// Mode and map, then the date and the user's ship; at the right end the career-stats spinner
// while no row is rated yet.
void scouting_header(const ReplayReport& report, std::string_view outcome, std::int64_t rated_total,
                     WindowRequests& window) {
    report_card([&] {
        const float width = ImGui::GetContentRegionAvail().x;
        const ImVec2 start = ImGui::GetCursorScreenPos();
        // The group makes both lines one item, so that their joint height can be read after
        // EndGroup.
        ImGui::BeginGroup();
        // Only the vertical gap is tightened to 3 points. The horizontal spacing is passed through
        // because label_line reads it.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                            ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
        // A replay without results still names the outcome the History list shows for it.
        const auto pill = outcome_pill(outcome);
        label_line(
            {strong_text(report.mode, 15.0f),
             {"·  " + report.map_name, {FontFamily::Proportional, 13.0f, palette::kMutedText}},
             {pill ? "·  " + pill->first : std::string(),
              {FontFamily::Semibold, 13.0f, pill ? pill->second : palette::kMutedText}}});
        const std::string& ship = report.self_ship;
        label_line({{report.date_time, {FontFamily::Proportional, 12.0f, palette::kBodyText}},
                    {ship.empty() ? std::string() : "·  Your ship: " + ship,
                     {FontFamily::Semibold, 12.0f, palette::kAccent}}});
        ImGui::PopStyleVar();
        ImGui::EndGroup();
        const float block_height = ImGui::GetItemRectSize().y;
        // This return leaves only the card's lambda; with a rated player the group alone gives the
        // card its content.
        if (rated_total >= 1) return;
        const TextStyle style{FontFamily::Proportional, 11.0f, palette::kMutedText};
        const std::string_view text = "Loading career stats…";
        const ImVec2 size = text_size(text, style);
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float middle = start.y + block_height * 0.5f;
        // Text and spinner are placed from the right edge inwards. With a width of 600, spacing of
        // 9 and a text 100 wide, the text starts at 475 and the 16-point spinner at 584, both
        // centred on the block's height.
        ImGui::SetCursorScreenPos(
            ImVec2(start.x + width - 16.0f - spacing - size.x, middle - size.y * 0.5f));
        label(text, style);
        ImGui::SetCursorScreenPos(ImVec2(start.x + width - 16.0f, middle - 8.0f));
        spinner(16.0f, palette::kMutedText, window);
        // The absolute placing left the cursor beside the spinner. Going back and reserving the
        // whole block makes the layout continue below both header lines.
        ImGui::SetCursorScreenPos(start);
        ImGui::Dummy(ImVec2(width, block_height));
    });
}

void scouting_report(const ReplayReport& report, std::string_view outcome, const ScoutingRows& rows,
                     AppState& state, std::string_view search, WindowRequests& window) {
    if (report.patch_hint) {
        report_note(kPatchHintNote, palette::kAmber, 3.0f);
        vertical_space(8.0f);
    }
    // Both sides are added up, so one player with statistics on either side is enough to remove
    // the loading spinner.
    const std::int64_t rated_total =
        rows.ally_summary.players_with_stats + rows.enemy_summary.players_with_stats;

    scouting_header(report, outcome, rated_total, window);
    vertical_space(12.0f);
    report_card(
        [&] { team_strength_panel("Team strength", rows.ally_summary, rows.enemy_summary); });
    vertical_space(12.0f);

    label(caption_text("Scouting report"));
    vertical_space(6.0f);
    // The sort and the player detail live in state, not here, so what is chosen in the tables
    // outlasts the frame.
    report_team_tables(rows.allies, rows.ally_texts, rows.enemies, rows.enemy_texts,
                       rows.ally_summary, rows.enemy_summary, search, state.roster.team_sort,
                       state.dialogs.player_detail);
    vertical_space(10.0f);
    report_note(kScoutingNote, palette::kMutedText, ImGui::GetStyle().ItemSpacing.x);
}

}  // namespace

// ---- The page ----

void show_report(const ReplayReport& entry, AppState& state, std::string_view search,
                 WindowRequests& window) {
    // These are references into state.report. The writes below touch only the gate fields and the
    // view caches, so the references stay good for the whole call.
    const HistoryRecords records = history_records(state.report);
    const ReportGate gate{state.report.report_key, state.report.report_first_seen,
                          state.report.report_gate_skipped};
    const ReportPageChoice choice =
        choose_report_page(records.report, entry.file, records.ratings, ImGui::GetTime(), gate);
    // The reset is stored before drawing for two reasons. Without it first_seen would be taken
    // anew each frame and the wait would never end, and stored later it would overwrite a click on
    // "Show now" made in this same frame.
    if (choice.gate_reset) {
        state.report.report_key = choice.gate_reset->key;
        state.report.report_first_seen = choice.gate_reset->first_seen;
        state.report.report_gate_skipped = choice.gate_reset->skipped;
    }
    switch (choice.page) {
        case ReportPage::Reading:
            reading_state(window);
            break;
        case ReportPage::Gate:
            // The gate can open by time alone, so frames have to keep coming while the user does
            // nothing.
            window.request_repaint_after(kReportGateRepaintSecs);
            gate_state(state, window);
            break;
        case ReportPage::Results:
            report_note(kResultsNote, palette::kPositive, ImGui::GetStyle().ItemSpacing.x);
            vertical_space(8.0f);
            report_damage_section(
                state, records.report,
                report_rows(state.report, state.prefs.streamer_mode, state.roster.rating_metric)
                    .results,
                &window);
            break;
        case ReportPage::Scouting:
            scouting_report(
                records.report, scouting_outcome(records, entry.file),
                report_rows(state.report, state.prefs.streamer_mode, state.roster.rating_metric)
                    .scouting,
                state, search, window);
            break;
        case ReportPage::HeaderOnly:
            // The list entry is drawn here, not records.report, which may be empty, failed or read
            // for another battle.
            show_header_only_report(entry, state.prefs.streamer_mode, search,
                                    damaged_replay_error(records, entry.file));
            break;
    }
}

}  // namespace tidebell::ui
