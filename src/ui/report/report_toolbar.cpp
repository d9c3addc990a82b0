/*
 * Decides which buttons a battle's report offers, draws them, and carries out a share request that
 * was waiting for its report. Each frame `report_toolbar` gathers one set of inputs, which both
 * `report_toolbar_model` and `pending_share_step` read, so the buttons and the waiting request
 * follow the same state. The decisions are free of drawing; clicks go out through
 * `HistoryCommands`. The share card is built separately from copied rows, with ratings merged
 * before names are masked.
 */
#include "ui/report/report_toolbar.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>

#include "core/text_util.hpp"
#include "players/rating.hpp"
#include "ui/layout.hpp"
#include "ui/report/replay_ratings.hpp"
#include "ui/roster/share_rows.hpp"
#include "ui/streamer.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

using namespace palette;

// The gap in average PR below which neither team is called ahead.
constexpr float kEvenMargin = 40.0f;
constexpr std::string_view kCardTooltip =
    "Save a branded PNG of this matchup and copy it to the clipboard";

// Copies, because the share card merges ratings into the players and masks their names.
std::vector<PlayerRow> players_from(const std::vector<ResultRow>& rows) {
    std::vector<PlayerRow> players;
    players.reserve(rows.size());
    for (const ResultRow& row : rows)
        players.push_back(row.player);
    return players;
}

// A progress row in place of a button: a 13 pt spinner in the accent colour and its label,
// both centred on the height of the buttons of the row that starts at `top`.
void progress_row(std::string_view text, float top, WindowRequests& window) {
    const TextStyle style{FontFamily::Proportional, 12.5f, kBodyText};
    // Takes the height a button with this text would have, so the row does not change height when
    // a button turns into a progress row.
    const float height = secondary_button_size(text).y;
    ImGui::SetCursorPosY(top + (height - 13.0f) / 2.0f);
    spinner(13.0f, kAccent, window);
    ImGui::SameLine();
    // The label is centred anew from `top`, since the spinner was placed lower in the row. With a
    // height of 26 the spinner starts 6.5 points down and a 15-point text 5.5.
    ImGui::SetCursorPosY(top + (height - text_size(text, style).y) / 2.0f);
    label(text, style);
}

}  // namespace

// ---- Decisions ----

bool report_has_results_for(const ReplayReport& report, std::string_view file) {
    // The file is compared as well, because the report held may still belong to a battle opened
    // earlier.
    return report.kind == ReplayReportKind::Report && report.has_results && report.file == file;
}

ReportToolbarModel report_toolbar_model(const ReportToolbarInputs& in) {
    ReportToolbarModel model;
    // Without a file there is no battle to act on, so the model stays at its defaults.
    if (in.file.empty()) return model;
    model.visible = true;
    model.chat = ToolbarPart::Button;
    // Demo mode offers neither rendering nor sharing; the chat and the card remain.
    if (!in.demo) {
        model.render = in.renders_running > 0 ? ToolbarPart::Busy : ToolbarPart::Button;
        // Sharing needs the results of this very file, so the button appears only once they have
        // arrived.
        if (in.report != nullptr && report_has_results_for(*in.report, in.file))
            model.share = in.publishes_running > 0 ? ToolbarPart::Busy : ToolbarPart::Button;
    }
    model.card = in.card_busy ? ToolbarPart::Busy : ToolbarPart::Button;
    return model;
}

// The order of the tests matters: a request for another file is dropped before anything else is
// looked at, and only a request for the current file can wait, publish or fail.
PendingShareStep pending_share_step(const std::optional<std::string>& pending,
                                    const ReportToolbarInputs& in) {
    if (!pending) return PendingShareStep::None;
    if (*pending != in.file) return PendingShareStep::Drop;
    if (in.demo || in.report == nullptr) return PendingShareStep::Wait;
    if (report_has_results_for(*in.report, in.file))
        return in.publishes_running == 0 ? PendingShareStep::Publish : PendingShareStep::Drop;
    // The report of this file is there and has no results: it never will, so the request ends.
    if (in.report->file == in.file && in.report->kind != ReplayReportKind::Loading)
        return PendingShareStep::NoResults;
    // Reached while the report is still loading or the one held belongs to another file; the
    // request is tested again on the next call.
    return PendingShareStep::Wait;
}

std::optional<double> average_effective_pr(const std::vector<PlayerRow>& rows) {
    double sum = 0.0;
    int count = 0;
    for (const PlayerRow& row : rows) {
        // Rows left out do not count in the divisor either: 1200, 1600 and a bot average 1400. A
        // side with no usable row has no average, rather than one of zero.
        if (row.is_bot || row.ship_is_test || !row.stats) continue;
        const std::optional<double> pr = effective_pr(*row.stats, false);
        if (!pr) continue;
        sum += *pr;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

std::optional<std::pair<std::string, Colour>> team_pr_verdict(
    const std::vector<PlayerRow>& allies, const std::vector<PlayerRow>& enemies) {
    const std::optional<double> a = average_effective_pr(allies);
    const std::optional<double> e = average_effective_pr(enemies);
    // One side without an average leaves nothing to compare, so there is no verdict.
    if (!a || !e) return std::nullopt;
    // The margin itself already counts as a lead: 1500 against 1461 is even, 1500 against 1460
    // gives "ALLIES +40 PR".
    if (std::fabs(*a - *e) < kEvenMargin) return std::pair{std::string("EVEN MATCHUP"), kBodyText};
    if (*a > *e) return std::pair{fmt::format("ALLIES +{:.0f} PR", *a - *e), rgb(0x52bf9f)};
    return std::pair{fmt::format("ENEMIES +{:.0f} PR", *e - *a), rgb(0xe06b63)};
}

std::optional<std::pair<std::string, Colour>> outcome_pill(std::string_view outcome) {
    const std::string word = ascii_lower(outcome);
    if (word == "victory") return std::pair{std::string("VICTORY"), rgb(0x5cb892)};
    if (word == "defeat") return std::pair{std::string("DEFEAT"), rgb(0xe06b63)};
    if (word == "draw") return std::pair{std::string("DRAW"), rgb(0xd6b05c)};
    // Any other word, an empty one included, gives no pill, which lets the share card fall back on
    // the PR verdict.
    return std::nullopt;
}

// ---- The share card ----

ShareCard report_share_card(const ReplayReport& report, const ReplayReport& entry,
                            bool streamer_mode, RatingMetric metric, const MergeRatings& merge) {
    // The report is used only when it is for the entry's file; otherwise the card is made from the
    // list entry. An entry without a file name never matches.
    const bool from_report =
        report.kind == ReplayReportKind::Report && !entry.file.empty() && report.is_for(entry.file);
    const ReplayReport& source = from_report ? report : entry;

    std::vector<PlayerRow> allies = players_from(source.allies);
    std::vector<PlayerRow> enemies = players_from(source.enemies);
    // Ratings are found by real name, so they are merged before the mask is applied. `merge` may
    // be empty, in which case the rows keep the statistics they have.
    if (from_report && merge) merge(allies, enemies);
    const StreamerMask mask = build_streamer_mask(streamer_mode, allies, enemies);
    streamer_apply_to_rows(mask, allies);
    streamer_apply_to_rows(mask, enemies);

    ShareCard card;
    std::optional<std::pair<std::string, Colour>> pill;
    // A known outcome takes precedence. The PR comparison fills in when there is no result or its
    // word is not recognised, and the card goes without a pill when that fails too.
    if (from_report && report.has_results) pill = outcome_pill(report.outcome);
    if (!pill) pill = team_pr_verdict(allies, enemies);
    if (pill) {
        card.pill_text = pill->first;
        card.pill_colour = card_colour(pill->second);
    }
    card.mode = source.mode;
    card.map_name = source.map_name;
    card.date_time = source.date_time;
    card.metric_label = std::string(share_card_metric_label(metric));
    card.allies = share_card_rows(allies, metric, roster_share_stat);
    card.enemies = share_card_rows(enemies, metric, roster_share_stat);
    return card;
}

// ---- Drawing ----

void report_toolbar(const std::string& file, AppState& state, const HistoryCommands& commands,
                    const ReplayReport& report, const ReplayReport& entry, WindowRequests& window) {
    HistoryReport& held = state.report;
    // The publication takes the answers as they came.
    static const nlohmann::json kNoAnswer;
    const nlohmann::json& report_answer =
        held.battle_intel.answer ? *held.battle_intel.answer : kNoAnswer;
    const nlohmann::json& ratings_answer =
        held.replay_pr.answer ? *held.replay_pr.answer : kNoAnswer;
    // The values are given by position, so their order must match the fields of
    // `ReportToolbarInputs`.
    const ReportToolbarInputs in{file,
                                 commands.sharing_demo_mode(),
                                 &report,
                                 commands.site_renders_running(),
                                 commands.report_publishes_running(),
                                 commands.share_card_rendering()};
    const ReportToolbarModel model = report_toolbar_model(in);

    if (model.visible) {
        ImGui::PushID("report_toolbar");
        // Taken before the first button, because the progress rows move the cursor vertically and
        // need the row's original top.
        const float row_top = ImGui::GetCursorPosY();
        if (secondary_button("View in-game chat").clicked) {
            // Another battle's chat is thrown away and the change count raised; for the same file
            // the chat already held is shown again.
            if (held.chat_file != file) {
                held.chat_file = file;
                held.replay_chat = {};
                ++held.records_changed;
            }
            state.dialogs.chat_open = true;
        }
        if (model.render != ToolbarPart::Hidden) {
            ImGui::SameLine();
            if (model.render == ToolbarPart::Busy)
                progress_row("Uploading replay\u2026", row_top, window);
            else if (secondary_button("Render on website").clicked)
                commands.start_site_render(file);
        }
        if (model.share != ToolbarPart::Hidden) {
            ImGui::SameLine();
            if (model.share == ToolbarPart::Busy) {
                progress_row("Sharing battle\u2026", row_top, window);
            } else {
                const Response share = secondary_button("Share battle");
                hover_text(share, "Publish this battle report as a shareable " +
                                      commands.stats_site_host +
                                      " page (opens in your browser, link copied)");
                if (share.clicked) commands.share_battle_report(report_answer, ratings_answer);
            }
        }
        ImGui::SameLine();
        if (model.card == ToolbarPart::Busy) {
            progress_row("Rendering card\u2026", row_top, window);
        } else {
            const Response card = secondary_button("Share card");
            hover_text(card, kCardTooltip);
            if (card.clicked) {
                // The card shows the ratings the report shows: the ratings job's statistics and
                // badges merged into both teams.
                static const ReplayRatings kNoRatings;
                const ReplayRatings& ratings =
                    held.replay_pr.record ? *held.replay_pr.record : kNoRatings;
                // Holds a reference to `ratings`, which is enough because `report_share_card`
                // calls it before returning.
                const MergeRatings merge = [&ratings](std::vector<PlayerRow>& allies,
                                                      std::vector<PlayerRow>& enemies) {
                    merge_replay_ratings(allies, ratings);
                    merge_replay_ratings(enemies, ratings);
                };
                commands.start_share_card(report_share_card(
                    report, entry, state.prefs.streamer_mode, state.roster.rating_metric, merge));
            }
        }
        ImGui::PopID();
    }

    // Runs even when no toolbar is drawn, so a request left from another battle is still dropped
    // when `file` is empty.
    switch (pending_share_step(held.pending_report, in)) {
        case PendingShareStep::None:
        case PendingShareStep::Wait:
            break;
        case PendingShareStep::Drop:
            held.pending_report.reset();
            break;
        case PendingShareStep::Publish:
            // The request is cleared before the command is sent, so the next frame does not
            // publish the same battle again.
            held.pending_report.reset();
            commands.share_battle_report(report_answer, ratings_answer);
            break;
        case PendingShareStep::NoResults:
            held.pending_report.reset();
            commands.show_failure(std::string(kNoResultsShareText));
            break;
    }
}

}  // namespace tidebell::ui
