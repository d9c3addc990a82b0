// The Battle tab's pages between battles: "idle" (no game client, signed out, nothing
// configured), "idle-connected" (game client seen, signed in, a configured folder, a watch
// warning and a refused folder pick, the pointer over a shortcut), "idle-nodialog" (no folder
// dialog could open), "folder-picker" (the replays-folder card with a refused typed path; also
// "folder-picker-nodialog") and "demo-banner" (the first-run banner in its frame over a narrower
// copy of it).
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/battle/battle_idle.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "render_view.hpp"
#include "support/neutral_commands.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;
// A window over the whole viewport on the central panel's background, its content inset as
// the panel insets a view.
void on_panel(const char* id, const std::function<void()>& content) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    if (begin_filled_window(id, Rect::from_size(viewport->Pos, viewport->Size), rgb(0x090d14),
                            ImVec2(20.0f, 16.0f)))
        content();
    ImGui::End();
}

struct IdlePicture {
    AppState state;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    StillWindow window;
    bool connected = false;
    BattleStatus status;
    bool signed_in = false;
    SignInStatus wg_auth;
    std::optional<ImVec2> pointer;

    void draw() {
        on_panel("##battle_idle", [this] {
            // The pointer is placed for the page alone: the window system's own pointer is
            // elsewhere, so the window is marked hovered while the page draws.
            ImGuiContext& g = *ImGui::GetCurrentContext();
            const ImVec2 saved = g.IO.MousePos;
            if (pointer) {
                g.IO.MousePos = *pointer;
                g.HoveredWindow = g.CurrentWindow;
            }
            battle_idle_view(connected, status, state, signed_in, wg_auth, commands, window);
            if (pointer) {
                g.IO.MousePos = saved;
                g.HoveredWindow = nullptr;
                g.HoveredId = 0;
            }
        });
    }
};

const ViewRegistration kIdle("idle", [](const RenderArgs&) -> DrawFrame {
    auto picture = std::make_shared<IdlePicture>();
    return [picture] { picture->draw(); };
});

const ViewRegistration kIdleConnected("idle-connected", [](const RenderArgs&) -> DrawFrame {
    auto picture = std::make_shared<IdlePicture>();
    picture->connected = true;
    picture->signed_in = true;
    picture->wg_auth.signed_in = true;
    picture->wg_auth.display = "Kestrel_Sea";
    picture->wg_auth.region = "eu";
    picture->status.source_connected = true;
    picture->status.replays_path_configured = "/home/ann/Games/World_of_Warships/replays";
    picture->status.watch_warning = "The replays folder was recreated; watching it again.";
    picture->status.wg_auth = picture->wg_auth;
    picture->state.dialogs.folder_rejected = true;
    // Over the "Battle History" card, in points from the window's corner.
    picture->pointer = ImVec2(300.0f, 690.0f);
    return [picture] { picture->draw(); };
});

struct FolderPicture {
    AppCommands commands = tidebell::testing::neutral_app_commands();
    std::string input = "/home/ann/Downloads";
    std::string message =
        "Could not use that folder. Select your World of Warships install folder or its replays "
        "subfolder.";
    BattleStatus status = [] {
        BattleStatus s;
        s.replays_path_missing = true;
        s.replays_path_configured = "/home/ann/Games/World_of_Warships/replays";
        return s;
    }();

    void draw() {
        on_panel("##folder_picker", [this] {
            // As the replays-folder prompt places it: a 520-point card in the middle.
            vertical_space(round_to_32nds(std::min(available_height() * 0.12f, 70.0f)));
            centre_next(520.0f);
            ImGui::BeginGroup();
            ImGui::PushItemWidth(520.0f);
            const ImVec2 start = ImGui::GetCursorScreenPos();
            ImGuiWindow* window = ImGui::GetCurrentWindow();
            const float saved_work = window->WorkRect.Max.x;
            const float saved_content = window->ContentRegionRect.Max.x;
            window->WorkRect.Max.x = start.x + 520.0f - 18.0f;
            window->ContentRegionRect.Max.x = start.x + 520.0f - 18.0f;
            FrameStyle style = card_frame_style();
            style.fill_width = true;
            framed(style, [this] { game_folder_picker(input, message, status, commands); });
            window->WorkRect.Max.x = saved_work;
            window->ContentRegionRect.Max.x = saved_content;
            ImGui::PopItemWidth();
            ImGui::EndGroup();
        });
    }
};

const ViewRegistration kFolderPicker("folder-picker", [](const RenderArgs&) -> DrawFrame {
    auto picture = std::make_shared<FolderPicture>();
    return [picture] { picture->draw(); };
});

// "Browse folder…" found no folder dialog: the card says so under the path field.
const ViewRegistration kFolderPickerNoDialog("folder-picker-nodialog",
                                             [](const RenderArgs&) -> DrawFrame {
                                                 auto picture = std::make_shared<FolderPicture>();
                                                 picture->input.clear();
                                                 picture->message =
                                                     std::string(kNoFolderDialogText);
                                                 return [picture] { picture->draw(); };
                                             });

// "Change replays folder" found no folder dialog: the connection card says so.
const ViewRegistration kIdleNoDialog("idle-nodialog", [](const RenderArgs&) -> DrawFrame {
    auto picture = std::make_shared<IdlePicture>();
    picture->state.dialogs.no_folder_dialog = true;
    return [picture] { picture->draw(); };
});

struct BannerPicture {
    AppState state;
    AppCommands commands = tidebell::testing::neutral_app_commands();

    void banner() {
        FrameStyle style;
        style.fill = rgb(0xd6b05c) * 0.10f;
        style.stroke = rgb(0xd6b05c) * 0.45f;
        style.stroke_width = 1.0f;
        style.radius = 13.0f;
        style.margins = Margins::symmetric(14.0f, 10.0f);
        style.fill_width = true;
        framed(style, [this] { demo_banner(state, commands); });
    }

    void draw() {
        on_panel("##demo_banner", [this] {
            // The frame's content does not see its right margin: the row is told its width.
            const float width = ImGui::GetContentRegionAvail().x;
            ImGui::BeginChild("wide", ImVec2(width, 80.0f), false, ImGuiWindowFlags_NoBackground);
            ImGuiWindow* inner = ImGui::GetCurrentWindow();
            inner->ContentRegionRect.Max.x -= 14.0f;
            banner();
            ImGui::EndChild();
            vertical_space(20.0f);
            ImGui::BeginChild("narrow", ImVec2(480.0f, 120.0f), false,
                              ImGuiWindowFlags_NoBackground);
            ImGui::GetCurrentWindow()->ContentRegionRect.Max.x -= 14.0f;
            banner();
            ImGui::EndChild();
        });
    }
};

const ViewRegistration kDemoBanner("demo-banner", [](const RenderArgs&) -> DrawFrame {
    auto picture = std::make_shared<BannerPicture>();
    return [picture] { picture->draw(); };
});

}  // namespace

}  // namespace tidebell::render_view
