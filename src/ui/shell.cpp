/*
 * Fills the main viewport's work area with one fixed, undecorated ImGui window and writes the
 * program's name and version on one line.
 */
#include "ui/shell.hpp"

#include <imgui.h>

#include "core/version.hpp"

namespace tidebell::ui {

void draw_shell_frame() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("##shell", nullptr, kFlags)) {
        ImGui::TextUnformatted(kAppName);
        ImGui::SameLine();
        ImGui::TextDisabled("%s", kVersion);
    }
    // ImGui needs End after Begin even when Begin returned false.
    ImGui::End();
}

}  // namespace tidebell::ui
