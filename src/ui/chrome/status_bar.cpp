/*
 * Turns the app's state into a model of texts and colours, then paints that model in a strip
 * window. The overload taking live state gathers the inputs and builds the model, the next places
 * the strip at the bottom of the main viewport, and the last paints it over a given rectangle.
 * What the bar says is therefore settled before any drawing starts.
 */
#include "ui/chrome/status_bar.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/chrome/top_bar.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

constexpr float kTextSize = 11;
constexpr Colour kConnectedDot = rgb(0x5cb892);
// The shortcut reminder is the muted text at 80 % opacity.
constexpr Colour kReminder = premultiplied(101, 112, 123, 204);

}  // namespace

// With 2 uploads running, an available update stays hidden until the count is back at 0, and a
// present `install` hides both.
StatusText status_activity(const std::optional<UpdateState>& install, std::uint64_t uploads,
                           const std::optional<UpdateManifest>& available) {
    if (install) return {update_status_text(*install), palette::kAccent};
    if (uploads != 0) return {"Uploading replay…", palette::kAccent};
    if (!available) return {"Live stats", palette::kMutedText};
    return {"update v" + available->version + " ready", palette::kAccent};
}

StatusBarModel status_bar_model(const BattleStatus& status,
                                const std::optional<UpdateState>& install, std::uint64_t uploads,
                                const std::optional<UpdateManifest>& available,
                                std::string_view version) {
    StatusBarModel model;
    model.connected = status.source_connected;
    model.message = status.message;
    model.activity = status_activity(install, uploads, available);
    // This text and the shortcuts end in a separator because another label follows on their right;
    // the activity sits at the edge and needs none.
    model.version = {"v" + std::string(version) + "  ·  ", palette::kMutedText};
    model.shortcuts = {"1–7 tabs · F1 shortcuts  ·  ", kReminder};
    return model;
}

void draw_status_bar(const StatusBarModel& model) {
    const ImGuiViewport& viewport = *ImGui::GetMainViewport();
    // Measured from the viewport's own position, which need not be 0: a top of 100 and a height of
    // 800 put the bar at 100 + 800 − 24 = 876.
    draw_status_bar(
        model,
        Rect::from_size(ImVec2(viewport.Pos.x, viewport.Pos.y + viewport.Size.y - kStatusBarHeight),
                        ImVec2(viewport.Size.x, kStatusBarHeight)),
        "##status_bar");
}

void draw_status_bar(const StatusBarModel& model, const Rect& bar, const char* window_id) {
    if (begin_bar_window(window_id, bar)) {
        const Painter painter = Painter::window();
        paint_bar_frame(painter, bar, BarEdge::Top, std::nullopt);

        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float mid = bar.centre().y;
        const TextStyle style{FontFamily::Proportional, kTextSize, palette::kBodyText};

        // The right-hand labels first, so a long message is cut short before them.
        float right = bar.right() - kBarMargin;
        // Each label is anchored by its right edge, and its left edge less the spacing becomes the
        // next anchor. From 1000, a text 60 wide with spacing 8 leaves 932 for the next one, so
        // the list order runs from the edge inwards.
        for (const StatusText* item : {&model.activity, &model.version, &model.shortcuts}) {
            TextStyle item_style = style;
            item_style.colour = item->colour;
            right =
                painter.text(ImVec2(right, mid), item->text, item_style, ImVec2(1, 0.5f)).left() -
                spacing;
        }

        float x = bar.left() + kBarMargin;
        // The disc is centred in a cell 7 wide, which the step after it skips along with the
        // spacing.
        painter.disc(ImVec2(x + 3.5f, mid), 3,
                     model.connected ? kConnectedDot : palette::kMutedText);
        x += 7 + spacing;
        // In a narrow window the labels can reach past `x`; the maximum then gives an empty clip
        // instead of an inverted one, so `x` 30 and `right` 20 clip from 30 to 30.
        ImGui::PushClipRect(ImVec2(x, bar.top()), ImVec2(std::max(x, right), bar.bottom()), true);
        painter.text(ImVec2(x, mid), model.message, style, ImVec2(0, 0.5f));
        ImGui::PopClipRect();
    }
    // Stays outside the condition, as the toolkit wants an End for every Begin, even when the
    // window shows no content.
    ImGui::End();
}

void draw_status_bar(const LiveBattle& live, const SelfUpdateState& update,
                     std::string_view app_version, const ShellCommands& shell) {
    std::optional<UpdateState> install;
    // Both the outer value and the handle in it can be empty, and either case counts as no
    // install.
    if (update.update_install && *update.update_install) install = (*update.update_install)->copy();
    draw_status_bar(status_bar_model(live.status.status, install, shell.uploads_running(),
                                     update.available_update, app_version));
}

}  // namespace tidebell::ui
