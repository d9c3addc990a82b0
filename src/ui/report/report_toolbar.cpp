#include "ui/report/report_toolbar.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>

#include "core/json_members.hpp"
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

using nlohmann::json;
using namespace palette;

constexpr float kEvenMargin = 40.0f;
constexpr std::string_view kCardTooltip =
    "Save a branded PNG of this matchup and copy it to the clipboard";

bool is_true(const json& object, std::string_view key) {
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::vector<PlayerRow> rows_of(const json& source, std::string_view key) {
    if (!source.is_object()) return {};
    const auto it = source.find(key);
    if (it == source.end()) return {};
    JsonRead<std::vector<PlayerRow>> read = player_rows_from_json(*it);
    return read.value ? std::move(*read.value) : std::vector<PlayerRow>{};
}

// A progress row in place of a button: a 13 pt spinner in the accent colour and its label,
// both centred on the height of the buttons of the row that starts at `top`.
void progress_row(std::string_view text, float top, WindowRequests& window) {
    const TextStyle style{FontFamily::Proportional, 12.5f, kBodyText};
    const float height = secondary_button_size(text).y;
    ImGui::SetCursorPosY(top + (height - 13.0f) / 2.0f);
    spinner(13.0f, kAccent, window);
    ImGui::SameLine();
    ImGui::SetCursorPosY(top + (height - text_size(text, style).y) / 2.0f);
    label(text, style);
}

}  // namespace

// ---- Decisions ----

bool report_has_results_for(const json& report, std::string_view file) {
    return report.is_object() && is_true(report, "has_results") &&
           text_member(report, "file") == file;
}

ReportToolbarModel report_toolbar_model(const ReportToolbarInputs& in) {
    ReportToolbarModel model;
    if (in.file.empty()) return model;
    model.visible = true;
    model.chat = ToolbarPart::Button;
    if (!in.demo) {
        model.render = in.renders_running > 0 ? ToolbarPart::Busy : ToolbarPart::Button;
        if (in.report != nullptr && report_has_results_for(*in.report, in.file))
            model.share = in.publishes_running > 0 ? ToolbarPart::Busy : ToolbarPart::Button;
    }
    model.card = in.card_busy ? ToolbarPart::Busy : ToolbarPart::Button;
    return model;
}

PendingShareStep pending_share_step(const std::optional<std::string>& pending,
                                    const ReportToolbarInputs& in) {
    if (!pending) return PendingShareStep::None;
    if (*pending != in.file) return PendingShareStep::Drop;
    if (in.demo || in.report == nullptr) return PendingShareStep::Wait;
    if (report_has_results_for(*in.report, in.file))
        return in.publishes_running == 0 ? PendingShareStep::Publish : PendingShareStep::Drop;
    // The report of this file is there and has no results: it never will, so the request ends.
    if (in.report->is_object() && text_member(*in.report, "file") == in.file &&
        !is_true(*in.report, "loading"))
        return PendingShareStep::NoResults;
    return PendingShareStep::Wait;
}

std::optional<double> average_effective_pr(const std::vector<PlayerRow>& rows) {
    double sum = 0.0;
    int count = 0;
    for (const PlayerRow& row : rows) {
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
    if (!a || !e) return std::nullopt;
    if (std::fabs(*a - *e) < kEvenMargin) return std::pair{std::string("EVEN MATCHUP"), kBodyText};
    if (*a > *e) return std::pair{fmt::format("ALLIES +{:.0f} PR", *a - *e), rgb(0x52bf9f)};
    return std::pair{fmt::format("ENEMIES +{:.0f} PR", *e - *a), rgb(0xe06b63)};
}

std::optional<std::pair<std::string, Colour>> outcome_pill(std::string_view outcome) {
    const std::string word = ascii_lower(outcome);
    if (word == "victory") return std::pair{std::string("VICTORY"), rgb(0x5cb892)};
    if (word == "defeat") return std::pair{std::string("DEFEAT"), rgb(0xe06b63)};
    if (word == "draw") return std::pair{std::string("DRAW"), rgb(0xd6b05c)};
    return std::nullopt;
}

// ---- The share card ----

ShareCard report_share_card(const json& report, const json& entry, bool streamer_mode,
                            RatingMetric metric, const MergeRatings& merge) {
    const std::string entry_file = text_member(entry, "file");
    const bool from_report = is_true(report, "intel") && !entry_file.empty() &&
                             text_member(report, "file") == entry_file;
    const json& source = from_report ? report : entry;

    std::vector<PlayerRow> allies = rows_of(source, "allies");
    std::vector<PlayerRow> enemies = rows_of(source, "enemies");
    if (from_report && merge) merge(allies, enemies);
    const StreamerMask mask = build_streamer_mask(streamer_mode, allies, enemies);
    streamer_apply_to_rows(mask, allies);
    streamer_apply_to_rows(mask, enemies);

    ShareCard card;
    std::optional<std::pair<std::string, Colour>> pill;
    if (from_report && is_true(report, "has_results"))
        pill = outcome_pill(text_member(report, "outcome"));
    if (!pill) pill = team_pr_verdict(allies, enemies);
    if (pill) {
        card.pill_text = pill->first;
        card.pill_colour = card_colour(pill->second);
    }
    card.mode = text_member(source, "mode");
    card.map_name = text_member(source, "map_name");
    card.date_time = text_member(source, "date_time");
    card.metric_label = std::string(rating_metric_label(metric));
    card.allies = share_card_rows(allies, metric, roster_share_stat);
    card.enemies = share_card_rows(enemies, metric, roster_share_stat);
    return card;
}

// ---- Drawing ----

void report_toolbar(const std::string& file, AppState& state, ApiState& api, const json& report,
                    const json& entry, WindowRequests& window) {
    const ReportToolbarInputs in{file,
                                 sharing_demo_mode(api),
                                 &report,
                                 api.site_renders_running.load(),
                                 api.report_publishes_running.load(),
                                 share_card_rendering()};
    const ReportToolbarModel model = report_toolbar_model(in);

    if (model.visible) {
        ImGui::PushID("report_toolbar");
        const float row_top = ImGui::GetCursorPosY();
        if (secondary_button("View in-game chat").clicked) {
            if (state.report.chat_file != file) {
                state.report.chat_file = file;
                state.report.replay_chat = nullptr;
            }
            state.dialogs.chat_open = true;
        }
        if (model.render != ToolbarPart::Hidden) {
            ImGui::SameLine();
            if (model.render == ToolbarPart::Busy)
                progress_row("Uploading replay\u2026", row_top, window);
            else if (secondary_button("Render on website").clicked)
                start_site_render(api, file);
        }
        if (model.share != ToolbarPart::Hidden) {
            ImGui::SameLine();
            if (model.share == ToolbarPart::Busy) {
                progress_row("Sharing battle\u2026", row_top, window);
            } else {
                const Response share = secondary_button("Share battle");
                hover_text(share, "Publish this battle report as a shareable " +
                                      std::string(stats_site_name()) +
                                      " page (opens in your browser, link copied)");
                if (share.clicked) share_battle_report(api, report, state.report.replay_pr);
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
                const MergeRatings merge = [&state](std::vector<PlayerRow>& allies,
                                                    std::vector<PlayerRow>& enemies) {
                    merge_replay_ratings(allies, state.report.replay_pr);
                    merge_replay_ratings(enemies, state.report.replay_pr);
                };
                start_share_card(report_share_card(report, entry, state.prefs.streamer_mode,
                                                   state.roster.rating_metric, merge));
            }
        }
        ImGui::PopID();
    }

    switch (pending_share_step(state.report.pending_report, in)) {
        case PendingShareStep::None:
        case PendingShareStep::Wait:
            break;
        case PendingShareStep::Drop:
            state.report.pending_report.reset();
            break;
        case PendingShareStep::Publish:
            state.report.pending_report.reset();
            share_battle_report(api, report, state.report.replay_pr);
            break;
        case PendingShareStep::NoResults:
            state.report.pending_report.reset();
            push_toast(api.toasts, ToastKind::Failure, std::string(kNoResultsShareText),
                       kToastLifetime);
            break;
    }
}

}  // namespace tidebell::ui
