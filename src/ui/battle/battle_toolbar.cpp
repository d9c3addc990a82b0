/*
 * Lays out a right-aligned row of pane tabs and two icon buttons, and turns clicks into changes of
 * the app state and commands that store them. The settings button flips a slot in the host
 * window's storage; while that slot is set, the popup window is drawn under the button and edits
 * the view, the metric, the columns and two preferences. The share button copies the battle's
 * rows, masks the copies, and hands a finished card to the renderer. Column lists pass through a
 * pure toggle, so the chooser and the saved keys stay in the enumeration's order.
 */
#include "ui/battle/battle_toolbar.hpp"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <utility>

#include "ui/battle/battle_analysis.hpp"
#include "ui/battle/battle_fleet.hpp"
#include "ui/dialogs/settings.hpp"
#include "ui/layout.hpp"
#include "ui/streamer.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

using namespace palette;

constexpr std::array<BattleColumn, 8> kToolbarColumns = {
    BattleColumn::ShipWr,  BattleColumn::AccWr,  BattleColumn::Dmg, BattleColumn::Frags,
    BattleColumn::ShipBtl, BattleColumn::AccBtl, BattleColumn::Xp,  BattleColumn::Wins};

// An entry pairs the text shown on a chip with the word written to the settings, so rewording a
// caption leaves saved choices readable.
struct ColumnNames {
    std::string_view caption;
    std::string_view key;
};
// Indexed by the enumerator's numeric value, so inserting or reordering a BattleColumn needs the
// same change here: AccWr is 1 and finds "ACC WR".
constexpr std::array<ColumnNames, 8> kColumnNames = {{{"WR", "ship_wr"},
                                                      {"ACC WR", "acc_wr"},
                                                      {"DMG", "dmg"},
                                                      {"FRAGS", "frags"},
                                                      {"BTL", "ship_btl"},
                                                      {"ACC BTL", "acc_btl"},
                                                      {"XP", "xp"},
                                                      {"WINS", "wins"}}};

constexpr std::string_view kDisplaySettingsTooltip = "Display settings";
constexpr std::string_view kShareTooltip =
    "Share card — save a branded PNG of this matchup and copy it to the clipboard";
// The public name of the statistics site that receives shared battle data.
constexpr std::string_view kStatsSiteName = "brinedex";
constexpr Colour kFootnote = rgb(0x687684);
// The width of the popup's content; the frame's margins of 10 on either side bring the frame to
// 272.
constexpr float kDisplaySettingsWidth = 252.0f;

// The popup's open state: one slot in the window's memory holding the identifier of the open
// popup (0 when none), as the toolkit keeps its own popups.
constexpr const char* kPopupSlot = "battle_toolbar/open_popup";
constexpr const char* kPopupName = "battle_display_settings";

// The root window's storage is used so that a caller in a child window reaches the same slot as
// the toolbar. The popup is a root window of its own, so the slot must not be read or written
// between its Begin and End.
ImGuiStorage& popup_memory() {
    return ImGui::GetCurrentWindow()->RootWindow->StateStorage;
}
// Hashed without the ID stack, unlike GetID, so the key is the same inside and outside the
// toolbar's PushID.
ImGuiID popup_slot_key() {
    return ImHashStr(kPopupSlot);
}
ImGuiID popup_id() {
    return ImHashStr(kPopupName);
}
void set_popup_open(bool open) {
    popup_memory().SetInt(popup_slot_key(), open ? static_cast<int>(popup_id()) : 0);
}

// The segmented tabs' width: 3 points of frame margin around buttons 3 points apart, each its
// text in "semibold" 13 with 13 points either side.
float segmented_tabs_width(std::span<const std::string> labels) {
    // n tabs have n + 1 gaps: two labels take 3 · 3 = 9 points, plus 26 points of padding and the
    // text width for each.
    float width = 3.0f * static_cast<float>(labels.size() + 1);
    for (const std::string& text : labels)
        width += text_size(text, TextStyle{FontFamily::Semibold, 13.0f, kBodyText}).x + 26.0f;
    return width;
}

// A note under a choice chip.
void footnote(std::string_view text) {
    wrapped_label(text, TextStyle{FontFamily::Proportional, 9.5f, kFootnote}, 0.0f);
}

// Draws the popup under the button; closes it on Escape or a click outside both.
void display_settings_popup(AppState& state, const AppCommands& commands, const Rect& button) {
    // The window is larger than the frame by the shadow's reach, so the shadow is not clipped;
    // only a little above the frame, so the window does not cover the button.
    constexpr float kShadowSide = 12.0f;
    constexpr float kShadowTop = 4.0f;
    constexpr float kShadowBottom = 18.0f;
    FrameStyle style;
    style.fill = rgb(0x151e2b);
    style.stroke = kBorder;
    style.stroke_width = 1.0f;
    style.radius = 13.0f;
    style.margins = Margins::all(10.0f);
    style.shadow = Shadow{ImVec2(0.0f, 3.0f), 11.0f, 0.0f, premultiplied(0, 0, 0, 48)};

    // Under the button's lower left corner; moved left as far as needed to stay on the screen,
    // since the toolbar sits at the right end of the row.
    const float frame_width = kDisplaySettingsWidth + style.margins.left + style.margins.right;
    const float screen_right =
        ImGui::GetMainViewport()->WorkPos.x + ImGui::GetMainViewport()->WorkSize.x;
    // With the screen's right edge at 1280 and a button at 1200, x becomes 1280 − 8 − 272 = 1000.
    // On a screen too narrow for the frame the left edge wins and x is 0.
    const float x = std::max(0.0f, std::min(button.left(), screen_right - 8.0f - frame_width));
    // Shifting the window back by the shadow margins puts the frame itself at x, 6 points below
    // the button; the window starts 2 points below it.
    ImGui::SetNextWindowPos(ImVec2(x - kShadowSide, button.bottom() + 6.0f - kShadowTop));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kShadowSide, kShadowTop));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration |
                                        ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
    Rect frame;
    if (ImGui::Begin("##battle_display_settings", nullptr, kFlags)) {
        // Repeated each frame, because a click on another window could otherwise raise that window
        // over the popup.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        frame = framed(style, [&] { battle_display_settings(state, commands); });
        // The item spacing above this spacer and the window's bottom padding of 4 already count
        // towards the 18 points of shadow room, so both are subtracted: with a spacing of 4 the
        // spacer is 10 high.
        ImGui::Dummy(ImVec2(0.0f, kShadowBottom - kShadowTop - ImGui::GetStyle().ItemSpacing.y));
    }
    // End is needed even when Begin returns false. It also makes the host window current again,
    // which the slot write below relies on.
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);

    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The button is excluded because it toggles the popup itself: a press counted as outside would
    // close the popup, and the button's click could then open it again. The shadow's margin counts
    // as outside, since the frame is tested and not the window.
    const bool clicked_outside = ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                                 !frame.contains(mouse) && !button.contains(mouse);
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) || clicked_outside)
        set_popup_open(false);
}

}  // namespace

// ---- Decisions ----

std::span<const BattleColumn> all_battle_columns() {
    // The span views a constant array with static lifetime, so callers may keep it.
    return kToolbarColumns;
}

std::string_view battle_column_caption(BattleColumn column) {
    return kColumnNames[static_cast<std::size_t>(column)].caption;
}

std::string_view battle_column_key(BattleColumn column) {
    return kColumnNames[static_cast<std::size_t>(column)].key;
}

std::vector<std::string> battle_column_keys(const std::vector<BattleColumn>& columns) {
    std::vector<std::string> keys;
    keys.reserve(columns.size());
    for (BattleColumn column : columns)
        keys.emplace_back(battle_column_key(column));
    return keys;
}

// Works on a copy and leaves `chosen` untouched; the caller decides whether to adopt and store the
// result.
std::optional<std::vector<BattleColumn>> toggle_battle_column(
    const std::vector<BattleColumn>& chosen, BattleColumn column) {
    std::vector<BattleColumn> next = chosen;
    // Removal is tried before the limit is checked, so a full list can still shrink. There is no
    // lower limit: removing the last column yields an empty list, not nullopt.
    if (const auto it = std::find(next.begin(), next.end(), column); it != next.end()) {
        next.erase(it);
        return next;
    }
    if (chosen.size() >= kMaxBattleColumns) return std::nullopt;
    next.push_back(column);
    // Orders by enumerator value: adding AccWr to {ShipWr, Dmg} gives {ShipWr, AccWr, Dmg}. The
    // whole list is sorted, so one that arrives in another order is rearranged by an addition.
    std::stable_sort(next.begin(), next.end());
    return next;
}

// ---- Share card ----

ShareCardRequest share_card_request(const BattleStatus& status, RatingMetric metric,
                                    bool streamer_mode, const ShareCardStatCell& stat_cell) {
    ShareCardRequest request;
    // The teams are copied because masking rewrites rows in place; `status` keeps the real names.
    request.allies = status.allies;
    request.enemies = status.enemies;
    // The mask is built from both teams before either is changed, and the card rows are made after
    // masking, so they take their names from the masked copies.
    const StreamerMask mask = build_streamer_mask(streamer_mode, request.allies, request.enemies);
    streamer_apply_to_rows(mask, request.allies);
    streamer_apply_to_rows(mask, request.enemies);
    request.ally_rows = share_card_rows(request.allies, metric, stat_cell);
    request.enemy_rows = share_card_rows(request.enemies, metric, stat_cell);
    // Without a badge the text stays empty and the colour keeps its default, so the presence of
    // the text decides whether there is a pill.
    if (const auto badge = match_quality_badge_info(status.match_quality)) {
        request.quality_text = "QUALITY " + std::to_string(badge->score);
        request.quality_colour = badge->colour;
    }
    request.metric_label = std::string(share_card_metric_label(metric));
    request.mode = status.mode;
    request.map_name = status.map_name;
    request.date_time = status.date_time;
    return request;
}

// Takes the prepared card rows, not the PlayerRow lists, so masking and formatting must be
// finished in the request.
ShareCard share_card_of(const ShareCardRequest& request) {
    ShareCard card;
    card.mode = request.mode;
    card.map_name = request.map_name;
    card.date_time = request.date_time;
    card.metric_label = request.metric_label;
    card.allies = request.ally_rows;
    card.enemies = request.enemy_rows;
    card.pill_text = request.quality_text;
    card.pill_colour = card_colour(request.quality_colour);
    return card;
}

// ---- Drawing ----

void open_battle_display_settings() {
    set_popup_open(true);
}

bool battle_display_settings_open() {
    // A slot that was never written reads as 0, which means closed.
    return static_cast<ImGuiID>(popup_memory().GetInt(popup_slot_key(), 0)) == popup_id();
}

void menu_section_label(std::string_view text) {
    label(text, TextStyle{FontFamily::Semibold, 9.5f, kMutedText});
}

void stats_shown_chooser(std::span<const BattleColumn> offered, std::vector<BattleColumn>& chosen,
                         const AppCommands& commands) {
    ImGui::PushID("stats_shown_chooser");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(5.0f, 5.0f));
    for (std::size_t i = 0; i < offered.size(); ++i) {
        const BattleColumn column = offered[i];
        // Starts a new line before chips 0, 4, 8 and so on, so eight columns make two rows of
        // four.
        if (i % 4 != 0) ImGui::SameLine();
        const bool selected = std::find(chosen.begin(), chosen.end(), column) != chosen.end();
        const Response chip = choice_chip(battle_column_caption(column), selected);
        // A selected chip is never blocked by the limit, so a full list can still be reduced.
        const bool full = !selected && chosen.size() >= kMaxBattleColumns;
        if (full) hover_text(chip, "Up to 8 stats");
        if (!chip.clicked || full) continue;
        // The list changes before it is stored, so the keys sent describe the new choice, and the
        // chips after this one already see it in the same frame.
        if (auto next = toggle_battle_column(chosen, column)) {
            chosen = std::move(*next);
            commands.battle.set_battle_columns(battle_column_keys(chosen));
        }
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void battle_display_settings(AppState& state, const AppCommands& commands) {
    constexpr float kWidth = kDisplaySettingsWidth;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 4.0f));
    ImGui::BeginGroup();
    // An empty item of full width holds the group at 252 points, so the auto-sized window does not
    // shrink to its widest chip.
    ImGui::Dummy(ImVec2(kWidth, 0.0f));
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float saved_region = window->ContentRegionRect.Max.x;
    // An auto-sized window has no fixed width to wrap against, so the region's right edge is set
    // by hand while the content is drawn. It belongs to the window and must be restored before
    // returning.
    window->ContentRegionRect.Max.x = ImGui::GetCursorScreenPos().x + kWidth;

    menu_section_label("VIEW");
    {
        ImGui::PushID("view");
        static const std::array<std::string, 2> kViews = {"Fleet", "Table"};
        // The enumerator doubles as the tab index, so Fleet must stay 0 and Table 1.
        const auto current = static_cast<std::size_t>(state.roster.battle_view_mode);
        if (const auto picked = segmented_tabs(kViews, current, false);
            picked && *picked != current) {
            state.roster.battle_view_mode =
                *picked == 0 ? BattleViewMode::Fleet : BattleViewMode::Table;
            commands.battle.set_battle_view(*picked == 0 ? "fleet" : "table");
        }
        ImGui::PopID();
    }

    vertical_space(6.0f);
    menu_section_label("COLOR BY");
    // Six metrics are shown as two rows of three tabs, starting at values 0 and 3; the tab
    // positions follow the numeric order of RatingMetric. The pushed start value keeps the two
    // rows' widget identifiers apart.
    for (std::size_t start : {std::size_t{0}, std::size_t{3}}) {
        ImGui::PushID(static_cast<int>(start));
        const auto caption = [start](std::size_t i) {
            return std::string(rating_metric_label(static_cast<RatingMetric>(start + i)));
        };
        const std::array<std::string, 3> labels = {caption(0), caption(1), caption(2)};
        const auto metric = static_cast<std::size_t>(state.roster.rating_metric);
        // An index of 3 matches no tab, so the row without the current metric highlights nothing:
        // metric 4 gives 3 in the first row and 4 − 3 = 1 in the second.
        const std::size_t current = metric >= start && metric < start + 3 ? metric - start : 3;
        if (const auto picked = segmented_tabs(labels, current, false);
            picked && start + *picked != metric) {
            state.roster.rating_metric = static_cast<RatingMetric>(start + *picked);
            commands.battle.set_battle_rating_metric(
                std::string(rating_metric_key(state.roster.rating_metric)));
        }
        vertical_space(3.0f);
        ImGui::PopID();
    }

    vertical_space(6.0f);
    menu_section_label("STATS SHOWN");
    stats_shown_chooser(all_battle_columns(), state.roster.battle_columns, commands);

    vertical_space(6.0f);
    menu_section_label("DATA");
    // The settings window's action: the chip flips only once the choice is saved.
    if (choice_chip("Share battle data", state.prefs.share_battle_data).clicked)
        toggle_share_battle_data(state.prefs, commands.settings);
    footnote("Contributes ship builds & anonymous matchmaking samples to " +
             std::string(kStatsSiteName));

    vertical_space(6.0f);
    menu_section_label("STREAMER");
    if (choice_chip("Streamer mode", state.prefs.streamer_mode).clicked) {
        // The state flips first and is then stored, so masking follows the chip without waiting
        // for the command.
        state.prefs.streamer_mode = !state.prefs.streamer_mode;
        commands.settings.set_streamer_mode(state.prefs.streamer_mode);
    }
    footnote(
        "Hides other players' names & clans (Ally 2 / Enemy 5). Display only — shared data "
        "stays real.");

    window->ContentRegionRect.Max.x = saved_region;
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

void battle_toolbar(AppState& state, const BattleStatus& status, const AppCommands& commands,
                    WindowRequests& window) {
    ImGui::PushID("battle_toolbar");
    static const std::array<std::string, 2> kPanes = {"Roster", "Analysis"};
    constexpr float kButton = 34.0f;
    // Read before the tabs can change it, so the width and the buttons agree for the whole frame;
    // a click on a tab alters the layout in the next one.
    const bool roster = !state.nav.analysis_open;
    const float tabs_width = segmented_tabs_width(kPanes);
    // The roster pane adds 6 + 34 + 4 + 34 = 78 points for the two buttons and their gaps.
    const float width = tabs_width + (roster ? 6.0f + kButton + 4.0f + kButton : 0.0f);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // When the row is too narrow the toolbar starts at the row's left edge instead of moving
    // further left.
    const float left = start.x + std::max(0.0f, ImGui::GetContentRegionAvail().x - width);

    // The tabs are 32 points tall, the icon buttons 34: the tabs sit a point lower.
    ImGui::SetCursorScreenPos(ImVec2(left, start.y + 1.0f));
    if (const auto picked = segmented_tabs(kPanes, state.nav.analysis_open ? 1 : 0, false)) {
        state.nav.analysis_open = *picked == 1;
        // The popup belongs to the roster: it does not come back with it.
        if (state.nav.analysis_open) set_popup_open(false);
    }

    if (roster) {
        ImGui::SetCursorScreenPos(ImVec2(left + tabs_width + 6.0f, start.y));
        const bool open = battle_display_settings_open();
        // While its panel is open the button names nothing: the hover text would lie over the
        // panel's corner.
        const Response settings =
            icon_button(IconKind::Sliders, kDisplaySettingsTooltip, open, !open);
        if (settings.clicked) set_popup_open(!open);

        ImGui::SetCursorScreenPos(ImVec2(left + tabs_width + 6.0f + kButton + 4.0f, start.y));
        // While a card is being rendered the spinner takes the button's place, so a second one
        // cannot be started from here.
        if (share_card_rendering()) {
            spinner(15.0f, kAccent, window);
            ImGui::SameLine();
            label("Rendering share card…", TextStyle{FontFamily::Proportional, 12.0f, kMutedText});
        } else if (icon_button(IconKind::Share, kShareTooltip, false).clicked) {
            start_share_card(share_card_of(share_card_request(
                status, state.roster.rating_metric, state.prefs.streamer_mode, roster_share_stat)));
        }
        // The slot is read again instead of using `open`, so a click on the button shows or hides
        // the popup in the same frame.
        if (battle_display_settings_open()) display_settings_popup(state, commands, settings.rect);
    }
    // The pieces were placed by absolute position, so the cursor returns to the start and one item
    // claims the row; what follows is laid out below its 34 points.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(std::max(width, ImGui::GetContentRegionAvail().x), kButton));
    ImGui::PopID();
}

}  // namespace tidebell::ui
