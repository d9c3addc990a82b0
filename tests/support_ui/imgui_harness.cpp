#include "support_ui/imgui_harness.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <map>
#include <memory>
#include <string>

#include "ui/fonts.hpp"
#include "ui/textures.hpp"
#include "ui/theme.hpp"

// Test executables replace the C library's assertion handler: a failed assert() (ImGui's
// IM_ASSERT uses it) throws, so a test reports the broken ImGui call instead of aborting.
extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file,
                                           unsigned int line, const char* function) {
    throw tidebell::testing::ImGuiAssertion(std::string("assertion failed: ") + assertion + " at " +
                                            file + ":" + std::to_string(line) + " in " +
                                            (function != nullptr ? function : "?"));
}

namespace tidebell::testing {

namespace {

constexpr double kFrameStep = 1.0 / 60.0;
constexpr int kKeyIndexBase = 256;

// The toolkit's key index for the keys the toolkit's widgets react to (KeyMap below).
int toolkit_key(ui::Key key) {
    switch (key) {
        case ui::Key::Tab:
            return ImGuiKey_Tab;
        case ui::Key::Left:
            return ImGuiKey_LeftArrow;
        case ui::Key::Right:
            return ImGuiKey_RightArrow;
        case ui::Key::Up:
            return ImGuiKey_UpArrow;
        case ui::Key::Down:
            return ImGuiKey_DownArrow;
        case ui::Key::PageUp:
            return ImGuiKey_PageUp;
        case ui::Key::PageDown:
            return ImGuiKey_PageDown;
        case ui::Key::Home:
            return ImGuiKey_Home;
        case ui::Key::End:
            return ImGuiKey_End;
        case ui::Key::Delete:
            return ImGuiKey_Delete;
        case ui::Key::Backspace:
            return ImGuiKey_Backspace;
        case ui::Key::Space:
            return ImGuiKey_Space;
        case ui::Key::Enter:
            return ImGuiKey_Enter;
        case ui::Key::Escape:
            return ImGuiKey_Escape;
        case ui::Key::A:
            return ImGuiKey_A;
        case ui::Key::C:
            return ImGuiKey_C;
        case ui::Key::V:
            return ImGuiKey_V;
        case ui::Key::X:
            return ImGuiKey_X;
        case ui::Key::Y:
            return ImGuiKey_Y;
        case ui::Key::Z:
            return ImGuiKey_Z;
        default:
            return -1;
    }
}

// Fonts are baked once per process and shared by every headless context: tests that make
// several contexts pay for one atlas.
ImFontAtlas* shared_atlas() {
    static ImFontAtlas* atlas = [] {
        auto* made = IM_NEW(ImFontAtlas)();
        ImGuiContext* builder = ImGui::CreateContext(made);
        ui::install_fonts();
        ImGui::DestroyContext(builder);
        return made;
    }();
    return atlas;
}

}  // namespace

HeadlessImGui::HeadlessImGui(float width, float height, float pixels_per_point) {
    ImFontAtlas* atlas = shared_atlas();
    context_ = ImGui::CreateContext(atlas);
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = static_cast<float>(kFrameStep);
    // Key indices differ from the toolkit's key names, as the window's do (its keyboard codes of
    // the special keys start at 256): a check of ImGuiKey_… without GetKeyIndex fails here as it
    // does in the program.
    for (int key = 0; key < ImGuiKey_COUNT; ++key)
        io.KeyMap[key] = kKeyIndexBase + key;
    io.FontDefault = ui::font_for(ui::FontFamily::Proportional, 13.0f);
    ui::install_theme();
    set_pixels_per_point(pixels_per_point);
    ui::set_texture_uploader({[next = std::make_shared<std::uintptr_t>(0)](const std::uint8_t*, int,
                                                                           int) { return ++*next; },
                              [](std::uintptr_t) {}});
}

HeadlessImGui::~HeadlessImGui() {
    ui::set_texture_uploader({});
    // The shared atlas outlives the context; the fonts stay baked for the next one.
    ImGui::DestroyContext(context_);
}

void in_window(const std::function<void()>& body) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
}

void HeadlessImGui::set_pixels_per_point(float ppp) {
    ImGui::SetCurrentContext(context_);
    ui::set_pixels_per_point(ppp);
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(ppp, ppp);
}

void HeadlessImGui::frames(int count, const std::function<void()>& draw) {
    frames(count, [&](ui::FrameInput&) { draw(); });
}

void HeadlessImGui::frames(int count, const std::function<void(ui::FrameInput&)>& draw) {
    ImGui::SetCurrentContext(context_);
    for (int i = 0; i < count; ++i)
        run_frame(draw);
}

void HeadlessImGui::click(float x, float y, const std::function<void()>& draw) {
    click(x, y, [&](ui::FrameInput&) { draw(); });
}

void HeadlessImGui::click(float x, float y, const std::function<void(ui::FrameInput&)>& draw) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    run_frame(draw);
    io.MouseDown[0] = true;
    run_frame(draw);
    io.MouseDown[0] = false;
    run_frame(draw);
}

void HeadlessImGui::press_key(ui::Key key, ui::KeyModifiers modifiers) {
    ui::KeyEvent event;
    event.key = key;
    event.modifiers = modifiers;
    pending_keys_.push_back(event);
}

void HeadlessImGui::type_text(std::string_view text) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
}

void HeadlessImGui::set_time(double seconds) {
    time_ = seconds;
}

void HeadlessImGui::run_frame(const std::function<void(ui::FrameInput&)>& draw) {
    ImGuiIO& io = ImGui::GetIO();
    if (ui::prepare_fonts()) io.FontDefault = ui::font_for(ui::FontFamily::Proportional, 13.0f);
    // Keys pressed for this frame are held for it and released before the next.
    for (int key : released_keys_)
        io.KeysDown[key] = false;
    released_keys_.clear();
    ui::FrameInput input;
    input.keys.swap(pending_keys_);
    for (const ui::KeyEvent& event : input.keys) {
        const int named = toolkit_key(event.key);
        if (named < 0) continue;
        const int key = io.KeyMap[named];
        io.KeysDown[key] = true;
        released_keys_.push_back(key);
    }
    if (!input.keys.empty()) {
        io.KeyCtrl = input.keys.back().modifiers.ctrl;
        io.KeyShift = input.keys.back().modifiers.shift;
        io.KeyAlt = input.keys.back().modifiers.alt;
        io.KeySuper = input.keys.back().modifiers.super;
    } else {
        io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
    }
    ImGui::NewFrame();
    input.input_time = time_;
    input.wants_text_input = io.WantTextInput;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    input.viewport_x = viewport->WorkPos.x;
    input.viewport_y = viewport->WorkPos.y;
    input.viewport_width = viewport->WorkSize.x;
    input.viewport_height = viewport->WorkSize.y;
    try {
        draw(input);
    } catch (...) {
        // Leave the context usable for the next test, then report the failure.
        ImGui::ErrorCheckEndFrameRecover(nullptr);
        ImGui::EndFrame();
        throw;
    }
    ImGui::Render();
    time_ += kFrameStep;
}

}  // namespace tidebell::testing
