#include "support_ui/imgui_harness.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

// Test executables replace the C library's assertion handler: a failed assert() (ImGui's
// IM_ASSERT uses it) throws, so a test reports the broken ImGui call instead of aborting.
extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file,
                                           unsigned int line, const char* function) {
    throw tidebell::testing::ImGuiAssertion(std::string("assertion failed: ") + assertion + " at " +
                                            file + ":" + std::to_string(line) + " in " +
                                            (function != nullptr ? function : "?"));
}

namespace tidebell::testing {

HeadlessImGui::HeadlessImGui(float width, float height) {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

HeadlessImGui::~HeadlessImGui() {
    ImGui::DestroyContext(context_);
}

void HeadlessImGui::frames(int count, const std::function<void()>& draw) {
    ImGui::SetCurrentContext(context_);
    for (int i = 0; i < count; ++i) {
        ImGui::NewFrame();
        try {
            draw();
        } catch (...) {
            // Leave the context usable for the next test, then report the failure.
            ImGui::ErrorCheckEndFrameRecover(nullptr);
            ImGui::EndFrame();
            throw;
        }
        ImGui::Render();
    }
}

}  // namespace tidebell::testing
