// The "toasts" view: the toast stack over the central panel's colour, one card of each kind,
// both action buttons, a text that wraps, and one card in the middle of its fade-out.
#include "ui/chrome/toasts.hpp"

#include <imgui.h>

#include <chrono>
#include <memory>
#include <vector>

#include "render_view.hpp"

namespace tidebell::render_view {

namespace {

using std::chrono::milliseconds;

DrawFrame toast_frame(std::shared_ptr<std::vector<Toast>> toasts,
                      std::chrono::steady_clock::time_point now) {
    return [toasts, now] {
        const ImGuiViewport& viewport = *ImGui::GetMainViewport();
        ImGui::GetBackgroundDrawList()->AddRectFilled(
            viewport.Pos,
            ImVec2(viewport.Pos.x + viewport.Size.x, viewport.Pos.y + viewport.Size.y),
            ui::packed(ui::rgb(0x090d14)));
        ui::ToastRequests requests;
        ui::draw_toast_area(viewport, *toasts, now, requests);
    };
}

const ViewRegistration kToasts("toasts", [](const RenderArgs&) -> DrawFrame {
    const auto now = std::chrono::steady_clock::now();
    const auto shown = now - std::chrono::seconds(1);
    auto toasts = std::make_shared<std::vector<Toast>>(std::vector<Toast>{
        {ToastKind::Started,
         "Game 13.5 post-battle data looks new — an agent update may be needed for full stats. "
         "Live line-ups still work.",
         std::nullopt, shown, kToastLifetime},
        {ToastKind::Success, "Card saved — paste it anywhere.",
         ToastAction{ToastAction::Kind::RevealFile, "/home/me/cards/battle.png"}, shown,
         kActionToastLifetime},
        // 0.2 s of its lifetime left: half faded.
        {ToastKind::Failure, "Share card failed: disk full", std::nullopt, shown,
         std::chrono::seconds(1) + milliseconds(200)},
        {ToastKind::PersonalBest, "New damage record: 214,880 in Yamato",
         ToastAction{ToastAction::Kind::OpenReport, "20261217_201500_yamato.wowsreplay"}, shown,
         kActionToastLifetime},
    });
    return toast_frame(toasts, now);
});

// The notice a damaged settings file leaves: what happened and where the old file is.
const ViewRegistration kSettingsToast("toasts-settings", [](const RenderArgs&) -> DrawFrame {
    const auto now = std::chrono::steady_clock::now();
    auto toasts = std::make_shared<std::vector<Toast>>(std::vector<Toast>{
        {ToastKind::Failure,
         "Your settings file could not be read: it is not valid JSON (error at byte 151). "
         "Settings started afresh; the old file is kept as "
         "/home/player/.config/TidebellMonitor/config.json.bad.1.",
         std::nullopt, now - std::chrono::seconds(1), kSettingsNoticeLifetime},
    });
    return toast_frame(toasts, now);
});

}  // namespace

}  // namespace tidebell::render_view
