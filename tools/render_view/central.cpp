// The central panel's pictures: "splash" (the start-up splash at --time seconds),
// "history-empty" and "history-nofolder" (the History view's two empty states), and "headers"
// (the title rows of History, Clan, Matchmaking with an "EU" chip, What-if and Armory, one
// under the other on the panel's background).
#include <imgui.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "core/version.hpp"
#include "render_view.hpp"
#include "ui/chrome/central_panel.hpp"
#include "ui/layout.hpp"
#include "ui/report/history_records.hpp"
#include "ui/widgets.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;
using nlohmann::json;

// Each registration pairs a picture's name with a function that prepares its state once and
// returns a closure that does the drawing. The History pictures and the title rows keep that state
// in a shared_ptr captured by the closure, so it outlives the function that built it. Made-up JSON
// answers pass through the list decoder before the panel reads them. The splash has no state
// beyond the time.
constexpr float kTopBarHeight = 46.0f;
constexpr float kStatusBarHeight = 24.0f;

// The panel's place in a window of the viewport's size, between the two bars.
Rect panel_rect() {
    // In an 800 point high window at the origin the panel runs from y 46 to 776; the viewport's
    // own position is added because it need not be zero.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    return Rect{ImVec2(viewport->Pos.x, viewport->Pos.y + kTopBarHeight),
                ImVec2(viewport->Pos.x + viewport->Size.x,
                       viewport->Pos.y + viewport->Size.y - kStatusBarHeight)};
}

const ViewRegistration kSplash("splash", [](const RenderArgs& args) -> DrawFrame {
    // The time is copied, since the reference to the arguments may be gone when the closure runs.
    return [time = args.time] {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        draw_splash(Rect::from_size(viewport->Pos, viewport->Size), time, kVersion);
    };
});

struct HistoryPicture {
    AppState state;
};

DrawFrame history_picture(json history) {
    auto picture = std::make_shared<HistoryPicture>();
    picture->state.nav.view = AppView::History;
    store_report_answer(picture->state.report, picture->state.report.history, std::move(history),
                        decode_history_list);
    return [picture] {
        draw_central_panel(panel_rect(), picture->state, CentralPanelInputs{false, [] {}});
    };
}

const ViewRegistration kHistoryEmpty("history-empty", [](const RenderArgs&) -> DrawFrame {
    return history_picture(json{{"battles", json::array()}, {"available", true}});
});

const ViewRegistration kHistoryNoFolder("history-nofolder", [](const RenderArgs&) -> DrawFrame {
    return history_picture(json{{"loading", true}});
});

struct HeadersPicture {
    AppState state;
    SignInStatus signed_in = [] {
        SignInStatus status;
        status.signed_in = true;
        status.display = "Kestrel_Sea";
        return status;
    }();

    void draw() {
        const Rect panel = panel_rect();
        ImGui::SetNextWindowPos(panel.min);
        ImGui::SetNextWindowSize(panel.size());
        // Begin reads padding and border size, so both are pushed before it; the two style
        // variables and one colour are popped again after End.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20.0f, 10.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(rgb(0x090d14)));
        constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration |
                                            ImGuiWindowFlags_NoMove |
                                            ImGuiWindowFlags_NoSavedSettings;
        if (ImGui::Begin("##headers", nullptr, kFlags)) {
            // The inset repeats the window padding of 20 and 10, so the background fills just the
            // content area.
            paint_central_background(Painter::window(),
                                     Rect{ImVec2(panel.left() + 20.0f, panel.top() + 10.0f),
                                          ImVec2(panel.right() - 20.0f, panel.bottom() - 10.0f)});
            // The sign-in chip reads the sign-in status of the battle status.
            const auto row = [&](AppView view, const SignInStatus& sign_in) {
                // All rows share one state, so each row sets the sign-in before its header is
                // drawn; an empty status also clears the name left by the row above.
                state.live.status.status.wg_auth = sign_in;
                view_header(view, state, false);
                vertical_space(28.0f);
            };
            row(AppView::History, SignInStatus{});
            row(AppView::Clan, signed_in);
            row(AppView::Matchmaking, signed_in);
            row(AppView::WhatIf, SignInStatus{});
            row(AppView::Armory, SignInStatus{});
        }
        // End must be called even when Begin returns false, so it stands outside the condition.
        ImGui::End();
        ImGui::PopStyleColor();
        ImGui::PopStyleVar(2);
    }
};

const ViewRegistration kHeaders("headers", [](const RenderArgs&) -> DrawFrame {
    auto picture = std::make_shared<HeadersPicture>();
    // The parentheses pick the vector's count-and-value constructor: twelve battles, each an empty
    // object.
    store_report_answer(picture->state.report, picture->state.report.history,
                        json{{"battles", json::array_t(12, json::object())}, {"available", true}},
                        decode_history_list);
    // The record has to exist before its region can be set, so emplace creates it and hands back a
    // reference.
    picture->state.clan.matchmaking.record.emplace().region = "eu";
    return [picture] { picture->draw(); };
});

}  // namespace

}  // namespace tidebell::render_view
