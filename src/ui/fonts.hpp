// The window's fonts: four families, baked crisp at the window's pixels-per-point, looked up by
// family and size in points.
#pragma once

#include <string_view>

struct ImFont;

namespace tidebell::ui {

// Proportional and Monospace are the toolkit's two default families; Semibold and Display are
// the named families "semibold" and "display".
enum class FontFamily { Proportional, Monospace, Semibold, Display };

// Builds the font set (the system faces shipped with the program, the built-in display face,
// the families) and installs it in the current toolkit context.
void install_fonts();

// The font to draw `family` at `size_points` with. Pass `size_points` as the draw size to
// ImDrawList::AddText. Always returns a usable font.
ImFont* font_for(FontFamily family, float size_points);

// Pushes the font of (family, size) for ImGui's own widgets until the scope ends.
class FontScope {
  public:
    FontScope(FontFamily family, float size_points);
    ~FontScope();
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
};

// Tells the font set about a text about to be drawn, so characters it has not baked yet (CJK,
// kana, Hangul) are baked before the next frame.
void note_text_glyphs(std::string_view text);

}  // namespace tidebell::ui
