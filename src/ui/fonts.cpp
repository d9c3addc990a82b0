#include "ui/fonts.hpp"

#include <imgui.h>

namespace tidebell::ui {

void install_fonts() {}

// Until the font set is built, every family draws with the toolkit's default font, scaled.
ImFont* font_for(FontFamily /*family*/, float /*size_points*/) {
    return ImGui::GetFont();
}

FontScope::FontScope(FontFamily family, float size_points) {
    ImFont* font = font_for(family, size_points);
    ImGui::PushFont(font);
    ImGui::SetWindowFontScale(size_points / font->FontSize);
}

FontScope::~FontScope() {
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
}

void note_text_glyphs(std::string_view /*text*/) {}

}  // namespace tidebell::ui
