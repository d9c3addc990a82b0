// Sections: decisions · the list card · the report pane · the view.
#include "ui/report/history.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "core/text_util.hpp"
#include "ui/format.hpp"
#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/report/history_records.hpp"
#include "ui/report/report.hpp"
#include "ui/report/report_header_only.hpp"
#include "ui/report/report_toolbar.hpp"
#include "ui/report/results_table.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

// Cuts the listed battles into runs of one date and draws them as a scrolling card, with the
// selected battle's report beside it. show_history_view takes the records and hands them down to
// the list, whose rows resolve their outcome word, fit their texts and draw themselves. A clicked
// row writes state.nav.report_index; the pane is drawn after the list and reads that index
// clamped, so it follows a click within the same frame. Fitted texts persist between frames in the
// report's view state, while the day groups are rebuilt on each draw.
constexpr Colour kDraw = rgb(0xd6b05c);
constexpr Colour kNoOutcome = rgb(0x687684);

constexpr float kColumnGap = 12.0f;
constexpr float kListMargin = 8.0f;

// The match is exact and lower-case. Any other word, "unknown" and the empty one included, leaves
// the row untinted.
bool is_known_outcome(std::string_view outcome) {
    return outcome == "victory" || outcome == "defeat" || outcome == "draw";
}

}  // namespace

// ---- Decisions ----

std::string battle_date(const HistoryListRow& entry) {
    const std::string& date_time = entry.date_time;
    const auto blank = date_time.find(' ');
    return blank == std::string::npos ? date_time : date_time.substr(0, blank);
}

std::string battle_time(const HistoryListRow& entry) {
    const std::string& date_time = entry.date_time;
    const auto blank = date_time.find(' ');
    // The case without a blank is answered apart because npos + 1 wraps to 0 and would return the
    // whole text as the time. "Mon 18:30" gives "18:30".
    return blank == std::string::npos ? std::string() : date_time.substr(blank + 1);
}

std::vector<HistoryDayGroup> history_day_groups(const std::vector<HistoryListRow>& battles,
                                                const ReplayOutcomes& outcomes) {
    std::vector<HistoryDayGroup> groups;
    for (std::size_t i = 0; i < battles.size(); ++i) {
        const HistoryListRow& entry = battles[i];
        std::string date = battle_date(entry);
        // Only the last group is compared, so the result depends on list order: dates A, A, B, A
        // give three groups with counts 2, 1, 1, not two.
        if (groups.empty() || groups.back().date != date)
            groups.push_back(HistoryDayGroup{std::move(date), i, 0, 0, 0});
        // Taken after the push, which may reallocate the vector and has moved `date` away.
        HistoryDayGroup& group = groups.back();
        ++group.count;
        // Draws and other words raise only `count`. The selected report is not consulted here, so
        // a row can show a letter from it that its day header does not count.
        const std::string_view outcome = outcomes.of(entry.file);
        if (outcome == "victory") ++group.victories;
        if (outcome == "defeat") ++group.defeats;
    }
    return groups;
}

std::optional<DayWinShare> day_win_share(const HistoryDayGroup& group) {
    const std::size_t decided = group.victories + group.defeats;
    // A day of draws or unread battles has no share; this also keeps the division below from
    // having a zero divisor.
    if (decided == 0) return std::nullopt;
    // Computed in single precision, as the header has always shown it.
    const float pct = static_cast<float>(group.victories) * 100.0f / static_cast<float>(decided);
    // Two victories and one defeat give 66.67, shown as "67" in green. The colour tests the
    // unrounded value: 63 victories and 64 defeats give 49.6, shown as "50" but in red.
    return DayWinShare{format_opt(static_cast<double>(pct), false),
                       pct >= 50.0f ? palette::kVictory : palette::kDefeat};
}

std::string history_row_outcome(const HistoryListRow& entry, const ReplayOutcomes& outcomes,
                                const ReplayReport& report) {
    // Any non-empty word wins, so "unknown" also stops the fallback to the report.
    if (const std::string_view looked_up = outcomes.of(entry.file); !looked_up.empty())
        return std::string(looked_up);
    // Lower-cased because the colour, badge and tint tests compare exact lower-case words.
    if (report.kind == ReplayReportKind::Report && report.is_for(entry.file))
        return ascii_lower(report.outcome);
    return {};
}

Colour outcome_colour(std::string_view outcome) {
    if (outcome == "victory") return palette::kVictory;
    if (outcome == "defeat") return palette::kDefeat;
    if (outcome == "draw") return kDraw;
    return kNoOutcome;
}

std::optional<std::string_view> outcome_badge_letter(std::string_view outcome) {
    if (outcome == "victory") return "W";
    if (outcome == "defeat") return "L";
    if (outcome == "draw") return "D";
    return std::nullopt;
}

std::string history_row_title(const HistoryListRow& entry) {
    return entry.self_ship.empty() ? entry.map_name : entry.self_ship;
}

std::string history_row_subtitle(const HistoryListRow& entry) {
    return entry.map_name + " · " + battle_time(entry);
}

HistorySubtitle history_row_subtitle(const HistoryListRow& entry, std::string_view outcome) {
    if (outcome == kDamagedOutcome) return {"Damaged file · " + history_row_subtitle(entry), true};
    return {history_row_subtitle(entry), false};
}

std::size_t shown_battle_index(std::uint64_t selected, std::size_t count) {
    // Without this, count - 1 would wrap to the largest value and the clamp would let any
    // selection through.
    if (count == 0) return 0;
    // The minimum is taken in 64 bits before narrowing, so a large selection cannot be cut to a
    // small index. Selection 9 of 5 battles gives 4.
    return static_cast<std::size_t>(std::min<std::uint64_t>(count - 1, selected));
}

std::uint64_t selection_after_refresh(const std::vector<HistoryListRow>& battles,
                                      std::string_view shown_file, std::uint64_t selected) {
    if (shown_file.empty()) return selected;
    // Keeps the same battle selected when rows shift: if the shown file was at 0 and one new
    // replay lands above it, the result is 1. The first match wins.
    for (std::size_t i = 0; i < battles.size(); ++i)
        if (battles[i].file == shown_file) return i;
    return 0;
}

// ---- The list card ----

namespace {

constexpr TextStyle kDayStyle{FontFamily::Semibold, 11.0f, palette::kBodyText};
constexpr TextStyle kDayCountStyle{FontFamily::Proportional, 10.5f, kNoOutcome};
constexpr TextStyle kTitleStyle{FontFamily::Semibold, 12.0f, palette::kBrightText};
constexpr TextStyle kSubtitleStyle{FontFamily::Proportional, 10.0f, palette::kMutedText};
constexpr TextStyle kBadgeStyle{FontFamily::Semibold, 11.0f, palette::kBrightText};

// The row's title and subtitle fitted to `text_width`, fitted once while the records, the
// width and the fonts hold.
const HistoryListTexts::Row& fitted_row_texts(HistoryReport& report, const HistoryListRow& entry,
                                              const std::string& outcome, std::size_t index,
                                              std::size_t count, float text_width) {
    HistoryListTexts& kept = report.view.list_texts;
    const std::uint64_t build = fonts_build();
    // One mismatch drops the fitted texts of all rows, and a font build of 0 does so on every
    // call. The outcome is not part of the key: a changed outcome reaches a kept row only once
    // records_changed differs too.
    if (kept.records_key != report.records_changed || kept.fonts_build != build ||
        kept.text_width != text_width || kept.rows.size() != count || build == 0) {
        kept.records_key = report.records_changed;
        kept.fonts_build = build;
        kept.text_width = text_width;
        kept.rows.assign(count, HistoryListTexts::Row{});
    }
    // Needs index < count; the block above has made `rows` exactly `count` long. The reference
    // holds until a later call resets the rows.
    HistoryListTexts::Row& row = kept.rows[index];
    if (!row.fitted) {
        row.title = fitted_text(history_row_title(entry), kTitleStyle, text_width);
        const HistorySubtitle line = history_row_subtitle(entry, outcome);
        TextStyle subtitle_style = kSubtitleStyle;
        if (line.damaged) subtitle_style.colour = palette::kAmber;
        row.subtitle = fitted_text(line.text, subtitle_style, text_width);
        // Kept so that history_row can pick the same amber without building the subtitle again.
        row.subtitle_damaged = line.damaged;
        row.fitted = true;
    }
    return row;
}

void day_header(const HistoryDayGroup& group) {
    const float height = ImGui::GetFrameHeight();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Read before the Dummy, which reserves the line and moves the cursor below it; the texts are
    // then painted over the reserved space.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy(ImVec2(width, height));
    const Painter painter = Painter::window();
    const float middle = start.y + height * 0.5f;

    const std::string date = group.date.empty() ? "Recent" : group.date;
    const Rect date_box = painter.text(ImVec2(start.x, middle), date, kDayStyle, ImVec2(0, 0.5f));
    painter.text(ImVec2(date_box.right() + spacing, middle), "· " + std::to_string(group.count),
                 kDayCountStyle, ImVec2(0, 0.5f));

    const auto share = day_win_share(group);
    // The date and count are already painted, so a day without a share still has its left half.
    if (!share) return;
    // Right-aligned, reading left to right: victories, defeats, share.
    const RichText parts[] = {
        {std::to_string(group.victories) + "W",
         {FontFamily::Proportional, 10.0f, palette::kVictory}},
        {std::to_string(group.defeats) + "L", {FontFamily::Proportional, 10.0f, palette::kDefeat}},
        {"(" + share->percent + "%)", {FontFamily::Proportional, 10.0f, share->colour}},
    };
    // `x` is the right edge of the next part. Painting runs from the share back to the victories,
    // each part ending one spacing left of the one before; the index is signed so the loop can end
    // below 0.
    float x = start.x + width;
    for (int i = 2; i >= 0; --i) {
        const Rect box =
            painter.text(ImVec2(x, middle), parts[i].text, parts[i].style, ImVec2(1.0f, 0.5f));
        x = box.left() - spacing;
    }
}

void outcome_badge(const Painter& painter, ImVec2 right_middle, const std::string& outcome) {
    const Colour colour = outcome_colour(outcome);
    if (auto letter = outcome_badge_letter(outcome)) {
        // `right_middle` is the middle of the badge's right edge, so the box reaches 20 to the
        // left and 9 up and down.
        const Rect box = Rect::from_size(ImVec2(right_middle.x - 20.0f, right_middle.y - 9.0f),
                                         ImVec2(20.0f, 18.0f));
        painter.rect_filled(box, colour * 0.22f, 5.0f);
        TextStyle style = kBadgeStyle;
        style.colour = colour;
        painter.text(box.centre(), *letter, style, ImVec2(0.5f, 0.5f));
    } else {
        painter.disc(ImVec2(right_middle.x - 8.0f, right_middle.y), 2.5f, kNoOutcome);
    }
}

// One battle: bar, two lines of text, badge; a click selects it.
void history_row(AppState& state, const HistoryListRow& entry, std::size_t index, std::size_t count,
                 const std::string& outcome) {
    const bool known = is_known_outcome(outcome);
    const Colour colour = outcome_colour(outcome);
    FrameStyle style;
    style.fill = known ? colour * 0.07f : premultiplied(0, 0, 0, 0);
    style.radius = 7.0f;
    style.margins = Margins{8.0f, 8.0f, 6.0f, 6.0f};
    if (index == state.nav.report_index) {
        style.stroke = palette::kAccent;
        style.stroke_width = 1.5f;
    }
    const Rect outer = framed_full_width(style, [&] {
        constexpr float kLineHeight = 32.0f;
        const float width = ImGui::GetContentRegionAvail().x;
        const ImVec2 start = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(width, kLineHeight));
        const Painter painter = Painter::window();
        const float middle = start.y + kLineHeight * 0.5f;
        painter.rect_filled(Rect::from_size(ImVec2(start.x, middle - 15.0f), ImVec2(3.5f, 30.0f)),
                            colour, 2.0f);
        const float text_left = start.x + 3.5f + 4.0f;
        // The bar and its gap take 7.5 and the badge 20, which leaves half a point between text
        // and badge. The floor of 40 keeps the width positive in a very narrow row.
        const float text_width = std::max(width - 28.0f, 40.0f);
        const HistoryListTexts::Row& texts =
            fitted_row_texts(state.report, entry, outcome, index, count, text_width);
        const std::string& title = texts.title;
        const std::string& subtitle = texts.subtitle;
        TextStyle subtitle_style = kSubtitleStyle;
        if (texts.subtitle_damaged) subtitle_style.colour = palette::kAmber;
        const float title_height = text_size(title, kTitleStyle).y;
        const float subtitle_height = text_size(subtitle, kSubtitleStyle).y;
        // Half of the spare height goes between the lines and the other half stays below. Heights
        // 14 and 12 leave 6, so the gap is 3; lines taller than the row get no gap.
        const float gap = std::max(0.0f, kLineHeight - title_height - subtitle_height) * 0.5f;
        painter.text(ImVec2(text_left, start.y), title, kTitleStyle);
        painter.text(ImVec2(text_left, start.y + title_height + gap), subtitle, subtitle_style);
        outcome_badge(painter, ImVec2(start.x + width, middle), outcome);
    });
    // The id uses the index in the whole list, so it stays unique across day groups. The click is
    // read after the row is painted, so the outline moves on the next frame.
    if (interact(outer, "history_row_" + std::to_string(index)).clicked)
        state.nav.report_index = index;
}

void history_rows(AppState& state, const HistoryRecords& records) {
    const std::vector<HistoryListRow>& battles = records.list.battles;
    const auto groups = history_day_groups(battles, records.outcomes);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The space is skipped after a group without a date.
        if (g > 0 && !groups[g - 1].date.empty()) vertical_space(8.0f);
        day_header(groups[g]);
        vertical_space(3.0f);
        // The indices are positions in the whole list, as the selection, the fitted texts and the
        // click ids need: a group with first 3 and count 2 draws rows 3 and 4.
        for (std::size_t i = groups[g].first; i < groups[g].first + groups[g].count; ++i) {
            const HistoryListRow& entry = battles[i];
            history_row(state, entry, i, battles.size(),
                        history_row_outcome(entry, records.outcomes, records.report));
            vertical_space(2.0f);
        }
    }
}

void history_list(AppState& state, const HistoryRecords& records) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float height = std::max(available_height(), 1.0f);
    const Rect outer = Rect::from_size(origin, ImVec2(kHistoryListWidth, height));
    FrameStyle style = card_frame_style();
    style.margins = Margins::all(kListMargin);
    const Painter painter = Painter::window();
    // Painted before the child window begins, so the rows lie on top of the card.
    paint_frame_background(painter, outer, style);
    paint_card_top_line(painter, outer);
    ImGui::SetCursorScreenPos(ImVec2(origin.x + kListMargin, origin.y + kListMargin));
    // No backdrop behind the rows or the scroll bar's track: the card shows through.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, 0u);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, 0u);
    if (ImGui::BeginChild(
            "##history_list",
            ImVec2(kHistoryListWidth - 2 * kListMargin, std::max(height - 2 * kListMargin, 1.0f)),
            false))
        history_rows(state, records);
    // Dear ImGui requires EndChild even when BeginChild returns false, so it stands outside the
    // condition. The pop below must match the two colours pushed.
    ImGui::EndChild();
    ImGui::PopStyleColor(2);
    // Submits the whole card as the last item, so the caller's SameLine measures from the card's
    // outer edge and not from the inset child.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(outer.size());
}

// ---- The report pane ----

void selected_report(AppState& state, const HistoryCommands& commands, const ReplayReport& entry,
                     const HistoryRecords& records, std::string_view search,
                     WindowRequests& window) {
    at_least_tall(ImGui::GetFrameHeight(), [&] {
        report_toolbar(entry.file, state, commands, records.report, entry, window);
    });
    vertical_space(8.0f);
    // Comes after the toolbar because it fills the height that is left.
    fill_scroll_area(
        "##history_report", [&] { show_report(entry, state, search, window); }, true);
}

}  // namespace

// ---- The view ----

void show_history_view(AppState& state, const HistoryCommands& commands, std::string_view search,
                       WindowRequests& window) {
    const HistoryRecords records = history_records(state.report);
    const std::size_t count = records.list.battles.size();
    // Ends before an entry is looked up, since index 0 would name no battle in an empty list.
    if (count == 0) return;
    history_list(state, records);
    ImGui::SameLine(0.0f, kColumnGap);
    // The group holds the second column's left edge; without it the report would start below the
    // list, at the window's left.
    ImGui::BeginGroup();
    // The index is read here, after the list has handled clicks, and clamped in case the list has
    // become shorter than the selection.
    const ReplayReport& entry =
        shown_history_entry(state.report, shown_battle_index(state.nav.report_index, count));
    selected_report(state, commands, entry, records, search, window);
    ImGui::EndGroup();
}

}  // namespace tidebell::ui
