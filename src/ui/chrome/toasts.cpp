/*
 * Paints a stack of message cards from the toast list and the current time, keeping no state of
 * its own between frames. draw_toast_area opens a floating window and runs draw_toast_stack in it,
 * which works out a card's opacity and colour, frames its body and adds the accent bar. A clicked
 * button only fills a slot in ToastRequests. apply_toast_requests then takes the slots, dismisses
 * the toast and changes the app state or calls the shell, and apply_toast_action enters the same
 * path without a click.
 */
#include "ui/chrome/toasts.hpp"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "ui/layout.hpp"
#include "ui/paint.hpp"
#include "ui/report/history_records.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

constexpr double kFadeInSecs = 0.16;
constexpr double kFadeOutSecs = 0.4;

// Serves as both the least and the greatest width of the area, so only its height follows the
// cards.
constexpr float kAreaWidth = 380.0f;
const ImVec2 kAreaCornerInset(14.0f, 34.0f);

constexpr Colour kCardFill = rgb(0x151e2b);
constexpr float kCardRadius = 10.0f;
constexpr Margins kCardMargins{13.0f, 14.0f, 10.0f, 10.0f};
// The shadow stays whole while the card fades, so a fading card keeps its footing.
const Shadow kCardShadow{ImVec2(0.0f, 7.0f), 27.0f, 0.0f, premultiplied(0, 0, 0, 80)};
// Shares of the card's own opacity: at opacity 0.5 the border is drawn at 0.275 and the accent bar
// at 0.425.
constexpr float kBorderShare = 0.55f;
constexpr float kAccentBarShare = 0.85f;
constexpr float kCardGap = 8.0f;

constexpr float kIconCell = 14.0f;
constexpr float kIconGap = 8.0f;
constexpr TextStyle kMessageStyle{FontFamily::Proportional, 12.5f, palette::kBrightText};
constexpr float kButtonGap = 6.0f;

constexpr const char* kOpenFolderHover = "Show the saved PNG in the file manager";
// The statistics service's site, as the share buttons name it.
constexpr const char* kShareBattleHover =
    "Publish this battle as a shareable Brinedex page (link copied)";

// The kind's glyph around the centre of its cell.
void paint_kind_icon(const Painter& painter, ImVec2 c, ToastKind kind, Colour colour) {
    // There is no default, so a kind without a case of its own would leave the icon cell empty.
    switch (kind) {
        case ToastKind::Started:
            painter.disc(c, 3.0f, colour);
            return;
        case ToastKind::Success: {
            const ImVec2 tick[] = {c + ImVec2(-4.5f, 0.5f), c + ImVec2(-1.2f, 3.8f),
                                   c + ImVec2(4.8f, -3.6f)};
            painter.polyline(tick, colour, 1.8f);
            return;
        }
        case ToastKind::Failure:
            // The bar ends 2 below the centre and the dot's top edge lies at 4.5 - 1.2 = 3.3,
            // which leaves a gap of 1.3 between them.
            painter.rect_filled(Rect{c + ImVec2(-1.0f, -5.0f), c + ImVec2(1.0f, 2.0f)}, colour,
                                1.0f);
            painter.disc(c + ImVec2(0.0f, 4.5f), 1.2f, colour);
            return;
        case ToastKind::PersonalBest: {
            // A star is not convex, so it is filled as two overlapping triangles. Their corners
            // lie 5.6 from the centre, as 5.6 × cos 30° is 4.85 and 5.6 × sin 30° is 2.8.
            const ImVec2 up[] = {c + ImVec2(0.0f, -5.6f), c + ImVec2(4.85f, 2.8f),
                                 c + ImVec2(-4.85f, 2.8f)};
            const ImVec2 down[] = {c + ImVec2(0.0f, 5.6f), c + ImVec2(-4.85f, -2.8f),
                                   c + ImVec2(4.85f, -2.8f)};
            painter.convex_filled(up, colour);
            painter.convex_filled(down, colour);
            return;
        }
    }
}

// The text is the only key handed over, so it must be the toast's text unchanged.
void dismiss(const AppCommands& commands, const std::string& text) {
    commands.shell.dismiss_toast(text);
}

}  // namespace

float toast_opacity(const Toast& toast, ToastClock::time_point now) {
    using Seconds = std::chrono::duration<double>;
    const double elapsed = std::max(0.0, Seconds(now - toast.created).count());
    const double remaining = Seconds(toast.lifetime).count() - elapsed;
    // The lowest of the three values wins. With a lifetime of 4 s, an age of 0.08 s gives 0.5 and
    // an age of 3.9 s gives 0.1 / 0.4 = 0.25. A lifetime under 0.56 s never reaches 1, and past
    // the lifetime the inner max holds the result at 0.
    const double opacity =
        std::min({1.0, elapsed / kFadeInSecs, std::max(0.0, remaining / kFadeOutSecs)});
    return static_cast<float>(opacity);
}

Colour toast_kind_colour(ToastKind kind) {
    switch (kind) {
        case ToastKind::Started:
            return rgb(0xe23d4d);
        case ToastKind::Success:
            return rgb(0x5cb892);
        case ToastKind::Failure:
            return rgb(0xe06b63);
        case ToastKind::PersonalBest:
            return rgb(0xd6b05c);
    }
    // Reached only by a value outside the listed kinds, which gets the colour of Started.
    return rgb(0xe23d4d);
}

// Lays out the text first, because its height decides where the icon goes, then returns to the
// start and reserves the whole row as one item.
void toast_message_row(const Toast& toast, float opacity, float width) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(start + ImVec2(kIconCell + kIconGap, 0.0f));
    // A copy, since the shared style is constant and the fade differs from card to card.
    TextStyle style = kMessageStyle;
    style.colour = style.colour * opacity;
    const Rect text =
        wrapped_label(toast.text, style, std::max(1.0f, width - kIconCell - kIconGap));
    // The icon sits in the middle of the row, beside a text of one line or several.
    const float row_height = std::max(kIconCell, text.height());
    // A text 45 high puts the icon's centre 22.5 down, while one lower than the 14-point cell puts
    // it 7 down.
    const ImVec2 centre(start.x + kIconCell * 0.5f, start.y + row_height * 0.5f);
    paint_kind_icon(Painter::window(), centre, toast.kind, toast_kind_colour(toast.kind) * opacity);
    ImGui::SetCursorScreenPos(start);
    // Painting the icon takes no layout space, so the dummy item covers icon, gap and text
    // together; a text 200 wide gives a row 222 wide.
    ImGui::Dummy(ImVec2(kIconCell + kIconGap + text.width(), row_height));
}

void toast_card_body(const Toast& toast, float opacity, float width, ToastRequests& requests) {
    toast_message_row(toast, opacity, width);
    if (!toast.action) return;
    vertical_space(kButtonGap);
    const std::string& target = toast.action->text;
    // Any kind other than RevealFile takes the share branch, here and in apply_toast_action, so a
    // new kind needs a case in both.
    if (toast.action->kind == ToastAction::Kind::RevealFile) {
        const Response open = secondary_button("Open folder");
        hover_text(open, kOpenFolderHover);
        // Nothing is carried out while the stack is being drawn. The request holds its own copies
        // of both strings, so it stays valid after the toast is gone.
        if (open.clicked) requests.open_folder = OpenFolderRequest{target, toast.text};
    } else {
        const Response share = secondary_button("Share battle");
        hover_text(share, kShareBattleHover);
        if (share.clicked) requests.share_battle = ShareBattleRequest{target, toast.text};
    }
}

void draw_toast_stack(const std::vector<Toast>& toasts, ToastClock::time_point now,
                      ToastRequests& requests) {
    for (std::size_t i = 0; i < toasts.size(); ++i) {
        const Toast& toast = toasts[i];
        const float opacity = toast_opacity(toast, now);
        const Colour kind = toast_kind_colour(toast.kind);
        // The gap goes between cards only, so the first one starts at the cursor.
        if (i > 0) vertical_space(kCardGap);
        FrameStyle style;
        style.fill = kCardFill * opacity;
        style.stroke = kind * (kBorderShare * opacity);
        style.stroke_width = 1.0f;
        style.radius = kCardRadius;
        style.margins = kCardMargins;
        style.shadow = kCardShadow;
        style.fill_width = true;
        // The frame's content does not see its right margin, so the text is told its width.
        const float inner =
            ImGui::GetContentRegionAvail().x - kCardMargins.left - kCardMargins.right;
        // Several cards can hold a button with the same label; the index keeps their ids apart.
        ImGui::PushID(static_cast<int>(i));
        const Rect card = framed(style, [&] { toast_card_body(toast, opacity, inner, requests); });
        ImGui::PopID();
        // The bar can be painted only now, as the card's height is known once its content is laid
        // out. It is 3 wide, just inside the 1-point border, and a card 60 high gets a bar 46
        // high.
        Painter::window().rect_filled(Rect{ImVec2(card.left() + 1.0f, card.top() + 7.0f),
                                           ImVec2(card.left() + 4.0f, card.bottom() - 7.0f)},
                                      kind * (kAccentBarShare * opacity), 2.0f, kCornersRight);
    }
}

void draw_toast_area(const ImGuiViewport& viewport, const std::vector<Toast>& toasts,
                     ToastClock::time_point now, ToastRequests& requests) {
    // A viewport at the origin, 1280 by 720, gives the corner (1266, 686).
    const ImVec2 corner = viewport.Pos + viewport.Size - kAreaCornerInset;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    // Input is switched for the window as a whole: one toast with an action makes the entire area
    // take the mouse, cards without a button included.
    if (!toast_strip_takes_clicks(toasts)) flags |= ImGuiWindowFlags_NoInputs;
    // The pivot (1, 1) pins the window's bottom-right corner, so the stack grows upwards as cards
    // are added.
    ImGui::SetNextWindowPos(corner, ImGuiCond_Always, ImVec2(1.0f, 1.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(kAreaWidth, 0.0f), ImVec2(kAreaWidth, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    if (ImGui::Begin("##toasts", nullptr, flags)) {
        // The cards float over the central panel, which is drawn after them, and their shadows
        // reach past the area's edges.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        // Passing false replaces the window's clip rectangle instead of narrowing it, which lets
        // the shadows show outside the area.
        ImGui::PushClipRect(viewport.Pos, viewport.Pos + viewport.Size, false);
        draw_toast_stack(toasts, now, requests);
        ImGui::PopClipRect();
    }
    // ImGui needs End after every Begin, whatever Begin returned.
    ImGui::End();
    ImGui::PopStyleVar(2);
}

bool toast_strip_takes_clicks(const std::vector<Toast>& toasts) {
    return std::any_of(toasts.begin(), toasts.end(),
                       [](const Toast& toast) { return toast.action.has_value(); });
}

void apply_toast_requests(AppState& state, const AppCommands& commands,
                          const ToastRequests& requests) {
    if (const auto& open = requests.open_folder) {
        dismiss(commands, open->toast_text);
        commands.shell.reveal_path(open->path);
    }
    const auto& share = requests.share_battle;
    if (!share) return;
    dismiss(commands, share->toast_text);
    // Set before the list is requested, so the file stays pending even when no list arrives or the
    // battle is not in it.
    state.report.pending_report = share->replay_file;
    state.nav.view = AppView::History;
    HistoryReport& report = state.report;
    store_report_answer(report, report.history, commands.history.request_history_list(),
                        decode_history_list);
    // Without a record the History view is still open, but the selected index stays as it was.
    if (!report.history.record) return;
    const std::vector<HistoryListRow>& battles = report.history.record->battles;
    for (std::size_t i = 0; i < battles.size(); ++i)
        if (battles[i].file == share->replay_file) {
            // The first row with this file is selected; with no match the earlier index is kept.
            state.nav.report_index = i;
            break;
        }
}

void apply_toast_action(AppState& state, const AppCommands& commands, const Toast& toast) {
    if (!toast.action) return;
    ToastRequests requests;
    if (toast.action->kind == ToastAction::Kind::RevealFile)
        requests.open_folder = OpenFolderRequest{toast.action->text, toast.text};
    else
        requests.share_battle = ShareBattleRequest{toast.action->text, toast.text};
    apply_toast_requests(state, commands, requests);
}

}  // namespace tidebell::ui
