// The window's fonts: four families, baked crisp at the window's pixels-per-point, looked up by
// family and size in points.
//
// Sections: the font set (named font files and the families built from them), the table of
// baked sizes, the glyphs always baked, and the fonts installed in the toolkit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;
struct ImFontAtlas;
struct ImVec2;

namespace tidebell::ui {

// Proportional and Monospace are the toolkit's two default families; Semibold and Display are
// the named families "semibold" and "display".
enum class FontFamily { Proportional, Monospace, Semibold, Display };

// --- The font set -----------------------------------------------------------------------------

// The bytes of one font file. Built-in faces point into the program's own data.
struct FontBytes {
    std::shared_ptr<const std::string> owned;  // a file read from disk
    std::span<const unsigned char> data;       // what the bytes are (into `owned` or built in)
};

// Named fonts and the families: each family lists font names, the first font that has a glyph
// draws it.
struct FontSet {
    std::map<std::string, FontBytes> fonts;
    std::map<FontFamily, std::vector<std::string>> families;
};

// Reads the whole file at `path` and registers it under `name` (replacing a font of that name).
// False, with the set unchanged, when the file cannot be read.
bool load_font_file(FontSet& set, const std::string& name, const std::filesystem::path& path);

// The toolkit's defaults: the built-in proportional face ("Ubuntu-Light") and the monospace face
// in their families, each family ending in the CJK fallback when its file is found.
FontSet default_font_set();

// The program's set: the defaults with the two system faces found through the platform
// ("ui" in front of the proportional family), the built-in "display" face and the families
// "semibold" and "display". Unreadable files are left out of every family.
FontSet application_font_set();

// The built-in faces compiled into the program.
std::span<const unsigned char> builtin_display_font();
std::span<const unsigned char> builtin_proportional_font();

// --- Baked sizes --------------------------------------------------------------------------------

struct FontSize {
    FontFamily family;
    float size_points;
};

// Every (family, size) pair the views draw with. Each is baked at size × pixels-per-point: the
// text styles' sizes from the start, all the others together when a frame first asks for one of
// them (that frame draws with the nearest size already baked, scaled).
std::span<const FontSize> baked_font_sizes();

// The size of the table for `family` nearest to `size_points` (the larger one on a tie).
float nearest_baked_size(FontFamily family, float size_points);

// --- Glyphs -----------------------------------------------------------------------------------

// True for characters every font bakes from the start: Latin up to Extended-B, Greek, Cyrillic,
// general punctuation and the symbols of the program's texts.
bool is_always_baked(char32_t c);

// The characters of UTF-8 `text` that are neither always baked nor in `known`, in order of first
// appearance. Invalid sequences are skipped.
std::vector<char32_t> glyphs_not_baked(std::string_view text, const std::vector<char32_t>& known);

// --- Fonts in the toolkit -----------------------------------------------------------------------

// Builds the font set (the system faces shipped with the program, the built-in display face,
// the families) and installs it in the current toolkit context at its pixels-per-point.
void install_fonts();

// Installs `set` in place of the application set (tests and tools).
void install_fonts(FontSet set);

// Forgets the fonts of the current context's atlas; called before the context is destroyed.
void release_fonts();

// The pixels-per-point the fonts are baked for. Changing it rebuilds the fonts before the next
// frame (`prepare_fonts`).
void set_pixels_per_point(float ppp);
float pixels_per_point();

// Asks for every size of the table to be baked before the next frame (tools, benchmarks).
void bake_every_font_size();

// Rebuilds the atlas of the current context when the pixels-per-point changed or new glyphs were
// noted or new sizes asked for. Called before a frame starts; true when the atlas was rebuilt, here
// or by an `install_fonts` since the last call (and must be uploaded).
bool prepare_fonts();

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

  private:
    float previous_scale_ = 1.0f;
};

// Tells the font set about a text about to be drawn, so characters it has not baked yet (CJK,
// kana, Hangul) are baked before the next frame.
void note_text_glyphs(std::string_view text);

// The number of the current atlas's last build: different after every build of any atlas, so a
// text measured at one number keeps its size while the number holds. 0 without fonts.
std::uint64_t fonts_build();

// The size `text` takes in `font` at `size_points`, wrapped at `wrap_width` when above 0: measured
// once after each build of the atlas and then remembered. With `note_glyphs_too` its characters
// are noted as `note_text_glyphs` does (also once a build).
ImVec2 measure_text(ImFont* font, float size_points, float wrap_width, std::string_view text,
                    bool note_glyphs_too);

}  // namespace tidebell::ui
