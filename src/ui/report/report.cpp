// Sections: decisions · reading and gate · scouting report · the page.
#include "ui/report/report.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "core/json_members.hpp"
#include "players/rating.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/report/replay_ratings.hpp"
#include "ui/report/report_damage.hpp"
#include "ui/report/report_header_only.hpp"
#include "ui/report/report_parts.hpp"
#include "ui/report/team_strength.hpp"
#include "ui/report/team_table.hpp"
#include "ui/roster/roster_cells.hpp"
#include "ui/streamer.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

using nlohmann::json;

constexpr Colour kAccent = rgb(0xe23d4d);
constexpr Colour kMuted = rgb(0x7e8c9a);
constexpr Colour kDim = rgb(0x687684);
constexpr Colour kSecondary = rgb(0xb4c0cc);
constexpr Colour kGreen = rgb(0x5cb892);
constexpr Colour kAmber = rgb(0xd6b05c);

// The mean of the values present, or null when there is none or it is not finite.
struct Mean {
    double sum = 0.0;
    std::size_t count = 0;

    void add(std::optional<double> value) {
        if (!value) return;
        sum += *value;
        ++count;
    }
    json value() const {
        if (count == 0) return nullptr;
        const double mean = sum / static_cast<double>(count);
        return std::isfinite(mean) ? json(mean) : json(nullptr);
    }
};

std::optional<double> positive_finite(std::optional<double> value) {
    if (value && *value > 0.0 && std::isfinite(*value)) return value;
    return std::nullopt;
}

}  // namespace

// ---- Decisions ----

ReportPage choose_report_page(const json& report, const json& entry, const json& ratings,
                              double now, AppState& state) {
    if (report.is_object() && bool_member(report, "loading")) return ReportPage::Reading;
    const std::string file = entry.is_object() ? text_member(entry, "file") : std::string();
    const bool for_this_battle =
        report.is_object() && bool_member(report, "intel") && text_member(report, "file") == file;
    if (!for_this_battle) return ReportPage::HeaderOnly;
    if (state.report.report_key != file) {
        state.report.report_key = file;
        state.report.report_first_seen = now;
        state.report.report_gate_skipped = false;
    }
    const bool ready = ratings.is_object() && bool_member(ratings, "ready");
    const bool waited = now - state.report.report_first_seen >= kReportGateSecs;
    if (!ready && !waited && !state.report.report_gate_skipped) return ReportPage::Gate;
    return bool_member(report, "has_results") ? ReportPage::Results : ReportPage::Scouting;
}

json side_stats_summary(const std::vector<PlayerRow>& rows) {
    Mean ship_pr, account_pr, ship_wr, account_wr, damage;
    std::int64_t rated = 0;
    for (const PlayerRow& row : rows) {
        if (row.is_bot || row.ship_is_test || !row.stats) continue;
        ++rated;
        ship_pr.add(positive_finite(row.stats->pr));
        account_pr.add(positive_finite(row.stats->account_pr));
        ship_wr.add(row.stats->ship_wr);
        account_wr.add(row.stats->account_wr);
        damage.add(row.stats->avg_damage);
    }
    return json{{"avg_ship_pr", ship_pr.value()}, {"avg_account_pr", account_pr.value()},
                {"avg_ship_wr", ship_wr.value()}, {"avg_account_wr", account_wr.value()},
                {"avg_damage", damage.value()},   {"players_with_stats", rated}};
}

std::pair<std::vector<PlayerRow>, std::vector<PlayerRow>> scouting_rosters(const json& report,
                                                                           const json& ratings,
                                                                           bool streamer_mode) {
    std::vector<PlayerRow> allies = roster_from_json(report, "allies");
    std::vector<PlayerRow> enemies = roster_from_json(report, "enemies");
    merge_replay_ratings(allies, ratings);
    merge_replay_ratings(enemies, ratings);
    const StreamerMask mask = build_streamer_mask(streamer_mode, allies, enemies);
    streamer_apply_to_rows(mask, allies);
    streamer_apply_to_rows(mask, enemies);
    return {std::move(allies), std::move(enemies)};
}

namespace {

// ---- Reading and gate ----

void centred_label(std::string_view text, const TextStyle& style) {
    centre_next(text_size(text, style).x);
    label(text, style);
}

void centred_spinner(WindowRequests& window) {
    centre_next(24.0f);
    spinner(24.0f, kAccent, window);
}

void reading_state(WindowRequests& window) {
    ImGui::Dummy(ImVec2(0.0f, round_to_32nds(std::min(0.18f * available_height(), 110.0f))));
    centred_spinner(window);
    vertical_space(10.0f);
    centred_label("Reading the replay…", {FontFamily::Proportional, 13.0f, kMuted});
}

void gate_state(AppState& state, WindowRequests& window) {
    ImGui::Dummy(ImVec2(0.0f, round_to_32nds(std::min(0.16f * available_height(), 90.0f))));
    centred_spinner(window);
    vertical_space(10.0f);
    centred_label("Loading player ratings…", {FontFamily::Proportional, 13.0f, kMuted});
    vertical_space(4.0f);
    centred_label("Ratings and builds reveal together in a moment.",
                  {FontFamily::Proportional, 11.0f, kDim});
    vertical_space(12.0f);
    centre_next(secondary_button_size("Show now").x);
    if (secondary_button("Show now").clicked) state.report.report_gate_skipped = true;
}

// ---- Scouting report ----

// Labels side by side, 9 points apart, centred on one line.
void label_line(std::initializer_list<RichText> parts) {
    float height = 0.0f;
    for (const RichText& part : parts)
        height = std::max(height, text_size(part.text, part.style).y);
    Row row(ImGui::GetStyle().ItemSpacing.x, height);
    for (const RichText& part : parts) {
        if (part.text.empty()) continue;
        row.place(text_size(part.text, part.style));
        label(part);
    }
    row.finish();
}

// Mode and map, then the date and the user's ship; at the right end the career-stats spinner
// while no row is rated yet.
void scouting_header(const json& report, std::int64_t rated_total, WindowRequests& window) {
    report_card([&] {
        const float width = ImGui::GetContentRegionAvail().x;
        const ImVec2 start = ImGui::GetCursorScreenPos();
        ImGui::BeginGroup();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                            ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
        label_line(
            {strong_text(text_member(report, "mode"), 15.0f),
             {"·  " + text_member(report, "map_name"), {FontFamily::Proportional, 13.0f, kMuted}}});
        const std::string ship = text_member(report, "self_ship");
        label_line(
            {{text_member(report, "date_time"), {FontFamily::Proportional, 12.0f, kSecondary}},
             {ship.empty() ? std::string() : "·  Your ship: " + ship,
              {FontFamily::Semibold, 12.0f, kAccent}}});
        ImGui::PopStyleVar();
        ImGui::EndGroup();
        const float block_height = ImGui::GetItemRectSize().y;
        if (rated_total >= 1) return;
        const TextStyle style{FontFamily::Proportional, 11.0f, kMuted};
        const std::string_view text = "Loading career stats…";
        const ImVec2 size = text_size(text, style);
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float middle = start.y + block_height * 0.5f;
        ImGui::SetCursorScreenPos(
            ImVec2(start.x + width - 16.0f - spacing - size.x, middle - size.y * 0.5f));
        label(text, style);
        ImGui::SetCursorScreenPos(ImVec2(start.x + width - 16.0f, middle - 8.0f));
        spinner(16.0f, kMuted, window);
        ImGui::SetCursorScreenPos(start);
        ImGui::Dummy(ImVec2(width, block_height));
    });
}

void scouting_report(const json& report, AppState& state, std::string_view search,
                     WindowRequests& window) {
    if (bool_member(report, "patch_hint")) {
        report_note(kPatchHintNote, kAmber, 3.0f);
        vertical_space(8.0f);
    }
    const auto [allies, enemies] =
        scouting_rosters(report, state.report.replay_pr, state.prefs.streamer_mode);
    const json ally_summary = side_stats_summary(allies);
    const json enemy_summary = side_stats_summary(enemies);
    const std::int64_t rated_total = ally_summary["players_with_stats"].get<std::int64_t>() +
                                     enemy_summary["players_with_stats"].get<std::int64_t>();

    scouting_header(report, rated_total, window);
    vertical_space(12.0f);
    report_card([&] { team_strength_panel("Team strength", ally_summary, enemy_summary); });
    vertical_space(12.0f);

    const std::int64_t ally_top = top_player_account(allies);
    const std::int64_t enemy_top = top_player_account(enemies);
    label(caption_text("Scouting report"));
    vertical_space(6.0f);
    report_team_tables(allies, enemies, ally_summary, enemy_summary, search, ally_top, enemy_top,
                       state.roster.team_sort, state.roster.rating_metric,
                       state.dialogs.player_detail);
    vertical_space(10.0f);
    report_note(kScoutingNote, kMuted, ImGui::GetStyle().ItemSpacing.x);
}

}  // namespace

// ---- The page ----

void show_report(const json& report, const json& entry, AppState& state, std::string_view search,
                 WindowRequests& window) {
    switch (choose_report_page(report, entry, state.report.replay_pr, ImGui::GetTime(), state)) {
        case ReportPage::Reading:
            reading_state(window);
            break;
        case ReportPage::Gate:
            window.request_repaint_after(kReportGateRepaintSecs);
            gate_state(state, window);
            break;
        case ReportPage::Results:
            report_note(kResultsNote, kGreen, ImGui::GetStyle().ItemSpacing.x);
            vertical_space(8.0f);
            report_damage_section(state, report, &window);
            break;
        case ReportPage::Scouting:
            scouting_report(report, state, search, window);
            break;
        case ReportPage::HeaderOnly:
            show_header_only_report(entry, state.prefs.streamer_mode, search);
            break;
    }
}

}  // namespace tidebell::ui
