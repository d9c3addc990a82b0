#include "ui/fonts.hpp"

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "app/system_fonts.hpp"
#include "core/files.hpp"

// The two built-in faces, assembled into the program from assets/fonts (see embedded_fonts.cpp.in).
extern "C" const unsigned char tidebell_font_display[];
extern "C" const unsigned char tidebell_font_display_end[];
extern "C" const unsigned char tidebell_font_proportional[];
extern "C" const unsigned char tidebell_font_proportional_end[];

namespace tidebell::ui {

namespace {

// A font file larger than this is not a font the window can use.
constexpr std::uint64_t kMaxFontFileBytes = 64ull << 20;

// Names of the fonts in the set.
constexpr const char* kUi = "ui";
constexpr const char* kUiSemibold = "ui_sb";
constexpr const char* kDisplay = "display";
constexpr const char* kBuiltinProportional = "Ubuntu-Light";
constexpr const char* kMonospace = "monospace";
constexpr const char* kCjkFallback = "cjk";

// The system files the proportional faces come from, and the files of the other faces; the
// platform finds each by name.
constexpr const char* kUiFile = "segoeui.ttf";
constexpr const char* kUiSemiboldFile = "seguisb.ttf";
constexpr const char* kMonospaceFile = "DejaVuSansMono.ttf";
constexpr const char* kCjkFile = "DroidSansFallbackFull.ttf";

constexpr float kBodySize = 13.0f;

// clang-format off
constexpr std::array kBakedSizes{
    FontSize{FontFamily::Proportional, 9.5f}, FontSize{FontFamily::Proportional, 10.0f},
    FontSize{FontFamily::Proportional, 10.5f}, FontSize{FontFamily::Proportional, 11.0f},
    FontSize{FontFamily::Proportional, 11.5f}, FontSize{FontFamily::Proportional, 12.0f},
    FontSize{FontFamily::Proportional, 12.5f}, FontSize{FontFamily::Proportional, 13.0f},
    FontSize{FontFamily::Proportional, 14.0f}, FontSize{FontFamily::Proportional, 15.0f},
    FontSize{FontFamily::Proportional, 22.0f},
    FontSize{FontFamily::Semibold, 9.5f}, FontSize{FontFamily::Semibold, 10.5f},
    FontSize{FontFamily::Semibold, 11.0f}, FontSize{FontFamily::Semibold, 12.0f},
    FontSize{FontFamily::Semibold, 12.5f}, FontSize{FontFamily::Semibold, 13.0f},
    FontSize{FontFamily::Semibold, 14.0f}, FontSize{FontFamily::Semibold, 14.5f},
    FontSize{FontFamily::Semibold, 15.0f}, FontSize{FontFamily::Semibold, 15.5f},
    FontSize{FontFamily::Semibold, 18.0f}, FontSize{FontFamily::Semibold, 21.0f},
    FontSize{FontFamily::Semibold, 22.0f},
    FontSize{FontFamily::Display, 12.5f}, FontSize{FontFamily::Display, 14.0f},
    FontSize{FontFamily::Display, 15.0f}, FontSize{FontFamily::Display, 22.0f},
    FontSize{FontFamily::Display, 16.0f}, FontSize{FontFamily::Display, 60.0f},
    FontSize{FontFamily::Semibold, 7.5f}, FontSize{FontFamily::Semibold, 10.0f},
    FontSize{FontFamily::Semibold, 17.0f},
    FontSize{FontFamily::Monospace, 10.5f}, FontSize{FontFamily::Monospace, 12.0f},
};

// Baked from the start: the text styles' sizes. The other sizes of the table are baked, all
// together, when a frame first asks for one of them.
constexpr std::array kStartSizes{
    FontSize{FontFamily::Proportional, 13.0f}, FontSize{FontFamily::Proportional, 11.0f},
    FontSize{FontFamily::Semibold, 18.0f}, FontSize{FontFamily::Monospace, 12.0f},
};

// Inclusive ranges of the characters every font bakes.
// U+FFFD (what invalid text decodes to) is not among them: the highest character baked sizes each
// font's look-up table (six bytes a character up to it), and at U+FFFD that is 384 KiB for every
// baked size. It is baked once a text that needs it is drawn.
constexpr std::array<std::pair<char32_t, char32_t>, 14> kAlwaysBaked{{
    {0x0020, 0x024F},  // Basic Latin to Latin Extended-B
    {0x0370, 0x03FF},  // Greek
    {0x0400, 0x052F},  // Cyrillic and its supplement
    {0x2000, 0x206F},  // general punctuation: – — ‘ ’ “ ” … ·
    {0x2190, 0x2193},  // arrows: →
    {0x2212, 0x2212},  // minus sign
    {0x2248, 0x2248},  // ≈
    {0x2264, 0x2264},  // ≤
    {0x25B2, 0x25B2},  // ▲
    {0x25BC, 0x25BC},  // ▼
    {0x2713, 0x2713},  // ✓
    {0x2715, 0x2715},  // ✕
    {0x00B7, 0x00B7},  // ·
    {0x2022, 0x2022},  // •
}};
// clang-format on

FontBytes builtin_bytes(std::span<const unsigned char> data) {
    return FontBytes{nullptr, data};
}

void add_if_loaded(FontSet& set, const char* name, const char* file_name) {
    if (auto path = system_font_path(file_name)) load_font_file(set, name, *path);
}

// Keeps only the names the set holds: a family leaves out a font whose file was unreadable.
std::vector<std::string> present(const FontSet& set, std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const char* name : names) {
        if (set.fonts.contains(name)) out.emplace_back(name);
    }
    return out;
}

// --- The fonts of one atlas ---------------------------------------------------------------------

struct BakedFont {
    FontFamily family;
    float size_points;
    ImFont* font;
};

// The answers of `font_for` for the (family, size) pairs met since the atlas was last built:
// a frame asks for the same few pairs about a thousand times. Keyed by the bits of the size, so
// a key matches exactly the size it was computed for; a slot taken by another pair is
// overwritten. Only answers from a baked font of the wanted size are kept: a size not baked yet
// must be seen on every call (it is recorded for the next build).
class FontMemo {
  public:
    ImFont* find(FontFamily family, float size_points) const {
        const Slot& slot = slots_[index(family, size_points)];
        return slot.font != nullptr && slot.family == family && slot.bits == bits(size_points)
                   ? slot.font
                   : nullptr;
    }
    void keep(FontFamily family, float size_points, ImFont* font) {
        slots_[index(family, size_points)] = Slot{bits(size_points), family, font};
    }
    void clear() { slots_ = {}; }

  private:
    static constexpr int kSlotBits = 8;  // the sizes of the table take different slots
    struct Slot {
        std::uint32_t bits = 0;
        FontFamily family = FontFamily::Proportional;
        ImFont* font = nullptr;
    };
    static std::uint32_t bits(float size_points) {
        return std::bit_cast<std::uint32_t>(size_points);
    }
    static std::size_t index(FontFamily family, float size_points) {
        const std::uint32_t key = bits(size_points) ^ (static_cast<std::uint32_t>(family) << 7);
        return (key * 0x9E3779B1u) >> (32 - kSlotBits);
    }
    std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
};

// The sizes of the texts measured since the atlas was last built, by text, font, size and wrap
// width: a frame measures the same few hundred texts over and over, and a text's size in a font
// never changes while the font does. An open-addressing table over one buffer of the texts' bytes,
// so that a look-up touches one slot and one run of bytes instead of a chain of nodes; `noted`
// says a text's characters have been checked against the baked glyphs (`note_text_glyphs`).
class TextMemo {
  public:
    struct Entry {
        std::uint64_t hash = 0;  // 0: the slot is free
        ImFont* font = nullptr;
        float size_points = 0.0f;
        float wrap_width = 0.0f;
        ImVec2 size;
        std::uint32_t text_at = 0;
        std::uint32_t text_length = 0;
        bool noted = false;
    };

    // The entry of (text, font, size, wrap), or nullptr; `hash` is `hash_of` the four.
    Entry* find(std::uint64_t hash, std::string_view text, ImFont* font, float size_points,
                float wrap_width) {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            Entry& e = slots_[i];
            if (e.hash == 0) return nullptr;
            if (e.hash == hash && e.font == font && e.size_points == size_points &&
                e.wrap_width == wrap_width && e.text_length == text.size() &&
                std::string_view(texts_.data() + e.text_at, e.text_length) == text)
                return &e;
        }
    }

    Entry& add(std::uint64_t hash, std::string_view text, ImFont* font, float size_points,
               float wrap_width, ImVec2 size) {
        // Texts that change every frame (a clock, a progress figure) must not grow it without
        // end: past its bound the memo starts again.
        if (slots_.empty() || count_ + 1 > slots_.size() / 2) {
            if (slots_.size() >= kMaxSlots || texts_.size() + text.size() > kMaxTextBytes) {
                clear();
            } else {
                grow();
            }
        }
        if (texts_.size() + text.size() > kMaxTextBytes) clear();  // one text over the bound
        std::size_t i = hash & mask();
        while (slots_[i].hash != 0)
            i = (i + 1) & mask();
        Entry& e = slots_[i];
        e = Entry{hash,
                  font,
                  size_points,
                  wrap_width,
                  size,
                  static_cast<std::uint32_t>(texts_.size()),
                  static_cast<std::uint32_t>(text.size()),
                  false};
        texts_.append(text);
        ++count_;
        return e;
    }

    void clear() {
        std::fill(slots_.begin(), slots_.end(), Entry{});
        texts_.clear();
        count_ = 0;
    }

    static std::uint64_t hash_of(std::string_view text, ImFont* font, float size_points,
                                 float wrap_width) {
        std::uint64_t h = std::hash<std::string_view>{}(text);
        const auto mix = [&h](std::uint64_t v) {
            h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        };
        mix(reinterpret_cast<std::uintptr_t>(font));
        mix(std::bit_cast<std::uint32_t>(size_points));
        mix(std::bit_cast<std::uint32_t>(wrap_width));
        return h == 0 ? 1 : h;
    }

  private:
    static constexpr std::size_t kFirstSlots = 1024;
    static constexpr std::size_t kMaxSlots = std::size_t{1} << 15;
    static constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;

    std::size_t mask() const { return slots_.size() - 1; }

    void grow() {
        std::vector<Entry> old = std::move(slots_);
        slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, Entry{});
        for (const Entry& e : old) {
            if (e.hash == 0) continue;
            std::size_t i = e.hash & mask();
            while (slots_[i].hash != 0)
                i = (i + 1) & mask();
            slots_[i] = e;
        }
    }

    std::vector<Entry> slots_;
    std::string texts_;
    std::size_t count_ = 0;
};

struct AtlasFonts {
    FontSet set;
    float ppp = 1.0f;
    float built_ppp = 0.0f;  // 0 until the first build
    std::vector<char32_t> extra_glyphs;
    std::vector<char32_t> pending_glyphs;
    std::vector<FontSize> sizes{kStartSizes.begin(), kStartSizes.end()};  // to bake
    std::vector<FontSize> pending_sizes;  // asked for by a frame, baked before the next
    std::vector<BakedFont> baked;
    FontMemo memo;                // answers from `baked`: cleared whenever it changes
    TextMemo texts;               // measured in `baked`: cleared whenever it changes
    std::vector<ImWchar> ranges;  // zero-terminated pairs, as the atlas reads them
    bool uploaded = false;        // the last build has been handed to the renderer
    std::uint64_t build = 0;      // `fonts_build`: new at every build of any atlas
};

// The last build number handed out: never 0, which stands for "no fonts".
std::atomic<std::uint64_t> g_last_build{0};

std::unordered_map<ImFontAtlas*, AtlasFonts>& atlas_fonts() {
    static std::unordered_map<ImFontAtlas*, AtlasFonts> table;
    return table;
}

// The last atlas looked up and its fonts: every text of a frame asks for the same atlas. The
// table's entries keep their address until erased, and only `release_fonts` erases one.
struct LastAtlas {
    ImFontAtlas* atlas = nullptr;
    AtlasFonts* fonts = nullptr;
};
thread_local LastAtlas g_last_atlas;

AtlasFonts* current_fonts() {
    if (ImGui::GetCurrentContext() == nullptr) return nullptr;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (g_last_atlas.fonts != nullptr && g_last_atlas.atlas == atlas) return g_last_atlas.fonts;
    auto& table = atlas_fonts();
    auto it = table.find(atlas);
    if (it == table.end()) return nullptr;
    g_last_atlas = LastAtlas{atlas, &it->second};
    return &it->second;
}

void build_ranges(AtlasFonts& fonts) {
    ImFontGlyphRangesBuilder builder;
    for (auto [first, last] : kAlwaysBaked) {
        for (char32_t c = first; c <= last; ++c)
            builder.AddChar(static_cast<ImWchar>(c));
    }
    for (char32_t c : fonts.extra_glyphs)
        builder.AddChar(static_cast<ImWchar>(c));
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    fonts.ranges.assign(built.begin(), built.end());
}

// Drops what the atlas kept to build from (each face's settings and file bytes), keeping the
// baked glyphs and the texture: the font set's bytes, lent to the atlas, are taken back first so
// that the atlas does not free them. The toolkit's own built-in face it may free.
void release_font_inputs(ImFontAtlas* atlas, const FontSet& set) {
    for (ImFontConfig& config : atlas->ConfigData)
        for (const auto& [name, bytes] : set.fonts)
            if (config.FontData == bytes.data.data()) config.FontData = nullptr;
    atlas->ClearInputData();
}

// Bakes every (family, size) of the table at size × ppp into the atlas.
void build_atlas(ImFontAtlas* atlas, AtlasFonts& fonts) {
    atlas->Clear();
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    atlas->TexGlyphPadding = 1;
    build_ranges(fonts);
    fonts.baked.clear();
    fonts.memo.clear();
    fonts.texts.clear();
    fonts.build = ++g_last_build;
    for (const FontSize& entry : fonts.sizes) {
        auto family = fonts.set.families.find(entry.family);
        if (family == fonts.set.families.end() || family->second.empty()) continue;
        ImFont* font = nullptr;
        bool merge = false;
        for (const std::string& name : family->second) {
            auto bytes = fonts.set.fonts.find(name);
            if (bytes == fonts.set.fonts.end()) continue;
            ImFontConfig config;
            // The atlas only reads the bytes while it builds; the set keeps them alive across
            // rebuilds. Handed over as the atlas's own, they are not copied for every size and
            // face (a copy of each font file per baked size): `release_font_inputs` takes them
            // back once the atlas is built.
            config.FontData = const_cast<unsigned char*>(bytes->second.data.data());
            config.FontDataSize = static_cast<int>(bytes->second.data.size());
            config.FontDataOwnedByAtlas = true;
            config.SizePixels = entry.size_points * fonts.ppp;
            config.MergeMode = merge;
            config.PixelSnapH = true;
            config.OversampleH = 1;
            config.OversampleV = 1;
            config.GlyphRanges = fonts.ranges.data();
            ImFormatString(config.Name, IM_ARRAYSIZE(config.Name), "%s %.1f", name.c_str(),
                           static_cast<double>(entry.size_points));
            ImFont* added = atlas->AddFont(&config);
            if (!merge) font = added;
            merge = true;
        }
        if (font != nullptr) fonts.baked.push_back({entry.family, entry.size_points, font});
    }
    if (fonts.baked.empty()) atlas->AddFontDefault();
    atlas->Build();
    release_font_inputs(atlas, fonts.set);
    for (const BakedFont& baked : fonts.baked)
        baked.font->Scale = 1.0f / fonts.ppp;
    fonts.built_ppp = fonts.ppp;
    fonts.uploaded = false;
}

bool has_size(const std::vector<FontSize>& sizes, const FontSize& entry) {
    return std::any_of(sizes.begin(), sizes.end(), [&](const FontSize& s) {
        return s.family == entry.family && s.size_points == entry.size_points;
    });
}

// A rebuild bakes every size again and holds, while it runs, a copy of each glyph it renders
// (about 20 MiB for the whole table) and stalls its frame for a few hundred milliseconds. Baked
// one view at a time, the sizes rebuilt the atlas on the first visit of nearly every view (three
// times in the Armory, once while it loaded a ship). The rest of the table is a few more fonts
// in the atlas: the first size a frame asks for brings all of them, and no later size rebuilds
// it. The sizes asked for come first, in the order asked, then the table's others in its order.
void add_every_table_size(AtlasFonts& fonts) {
    for (const FontSize& entry : fonts.pending_sizes)
        if (!has_size(fonts.sizes, entry)) fonts.sizes.push_back(entry);
    fonts.pending_sizes.clear();
    for (const FontSize& entry : kBakedSizes)
        if (!has_size(fonts.sizes, entry)) fonts.sizes.push_back(entry);
}

void make_default_font() {
    ImGuiIO& io = ImGui::GetIO();
    io.FontDefault = font_for(FontFamily::Proportional, kBodySize);
}

}  // namespace

// --- The font set -----------------------------------------------------------------------------

bool load_font_file(FontSet& set, const std::string& name, const std::filesystem::path& path) {
    FileRead read = read_file_capped(path, kMaxFontFileBytes);
    if (!read.ok() || read.bytes.empty()) return false;
    auto owned = std::make_shared<const std::string>(std::move(read.bytes));
    std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>(owned->data()),
                                        owned->size());
    set.fonts[name] = FontBytes{std::move(owned), data};
    return true;
}

std::span<const unsigned char> builtin_display_font() {
    return {tidebell_font_display, tidebell_font_display_end};
}

std::span<const unsigned char> builtin_proportional_font() {
    return {tidebell_font_proportional, tidebell_font_proportional_end};
}

FontSet default_font_set() {
    FontSet set;
    set.fonts[kBuiltinProportional] = builtin_bytes(builtin_proportional_font());
    add_if_loaded(set, kMonospace, kMonospaceFile);
    add_if_loaded(set, kCjkFallback, kCjkFile);
    set.families[FontFamily::Proportional] = present(set, {kBuiltinProportional, kCjkFallback});
    set.families[FontFamily::Monospace] =
        present(set, {kMonospace, kBuiltinProportional, kCjkFallback});
    return set;
}

FontSet application_font_set() {
    FontSet set = default_font_set();
    if (auto path = system_font_path(kUiFile); path && load_font_file(set, kUi, *path)) {
        auto& proportional = set.families[FontFamily::Proportional];
        proportional.insert(proportional.begin(), kUi);
    }
    add_if_loaded(set, kUiSemibold, kUiSemiboldFile);
    set.fonts[kDisplay] = builtin_bytes(builtin_display_font());
    set.families[FontFamily::Semibold] =
        present(set, {kUiSemibold, kUi, kBuiltinProportional, kCjkFallback});
    set.families[FontFamily::Display] =
        present(set, {kDisplay, kUiSemibold, kUi, kBuiltinProportional, kCjkFallback});
    return set;
}

// --- Baked sizes --------------------------------------------------------------------------------

std::span<const FontSize> baked_font_sizes() {
    return kBakedSizes;
}

float nearest_baked_size(FontFamily family, float size_points) {
    float best = 0.0f;
    float best_distance = INFINITY;
    for (const FontSize& entry : kBakedSizes) {
        if (entry.family != family) continue;
        const float distance = std::fabs(entry.size_points - size_points);
        if (distance < best_distance || (distance == best_distance && entry.size_points > best)) {
            best = entry.size_points;
            best_distance = distance;
        }
    }
    return best;
}

// --- Glyphs -----------------------------------------------------------------------------------

bool is_always_baked(char32_t c) {
    return std::any_of(kAlwaysBaked.begin(), kAlwaysBaked.end(),
                       [c](const auto& range) { return c >= range.first && c <= range.second; });
}

std::vector<char32_t> glyphs_not_baked(std::string_view text, const std::vector<char32_t>& known) {
    std::vector<char32_t> out;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (p < end) {
        unsigned int c = 0;
        const int length = ImTextCharFromUtf8(&c, p, end);
        if (length <= 0) break;
        p += length;
        // The toolkit's glyph ranges hold 16-bit characters; an invalid sequence decodes to
        // U+FFFD, baked like any other character once met.
        const auto ch = static_cast<char32_t>(c);
        if (ch == 0 || ch > 0xFFFF || is_always_baked(ch)) continue;
        if (std::find(known.begin(), known.end(), ch) != known.end()) continue;
        if (std::find(out.begin(), out.end(), ch) != out.end()) continue;
        out.push_back(ch);
    }
    return out;
}

// --- Fonts in the toolkit -----------------------------------------------------------------------

void install_fonts() {
    install_fonts(application_font_set());
}

void install_fonts(FontSet set) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    AtlasFonts& fonts = atlas_fonts()[atlas];
    const float ppp = fonts.ppp;  // set before the first build, or kept from the last
    fonts = AtlasFonts{};
    fonts.set = std::move(set);
    fonts.ppp = ppp;
    build_atlas(atlas, fonts);
    make_default_font();
}

void release_fonts() {
    if (ImGui::GetCurrentContext() == nullptr) return;
    g_last_atlas = LastAtlas{};
    atlas_fonts().erase(ImGui::GetIO().Fonts);
}

void set_pixels_per_point(float ppp) {
    if (!(ppp > 0.0f) || !std::isfinite(ppp)) return;
    if (ImGui::GetCurrentContext() != nullptr) atlas_fonts()[ImGui::GetIO().Fonts].ppp = ppp;
}

float pixels_per_point() {
    const AtlasFonts* fonts = current_fonts();
    return fonts != nullptr ? fonts->ppp : 1.0f;
}

bool prepare_fonts() {
    AtlasFonts* fonts = current_fonts();
    if (fonts == nullptr) return false;
    if (fonts->built_ppp == fonts->ppp && fonts->pending_glyphs.empty() &&
        fonts->pending_sizes.empty()) {
        // An atlas installed since the last frame (the application's fonts replacing the ones
        // the window opened with) still has to reach the renderer.
        const bool upload = !fonts->uploaded;
        fonts->uploaded = true;
        return upload;
    }
    fonts->extra_glyphs.insert(fonts->extra_glyphs.end(), fonts->pending_glyphs.begin(),
                               fonts->pending_glyphs.end());
    fonts->pending_glyphs.clear();
    if (!fonts->pending_sizes.empty()) add_every_table_size(*fonts);
    build_atlas(ImGui::GetIO().Fonts, *fonts);
    make_default_font();
    fonts->uploaded = true;
    return true;
}

std::uint64_t fonts_build() {
    const AtlasFonts* fonts = current_fonts();
    return fonts != nullptr ? fonts->build : 0;
}

ImFont* font_for(FontFamily family, float size_points) {
    AtlasFonts* fonts = current_fonts();
    if (fonts == nullptr || fonts->baked.empty()) return ImGui::GetFont();
    if (ImFont* known = fonts->memo.find(family, size_points)) return known;
    const FontSize wanted{family, nearest_baked_size(family, size_points)};
    const BakedFont* best = nullptr;
    float best_distance = INFINITY;
    for (const BakedFont& baked : fonts->baked) {
        if (baked.family != family) continue;
        const float distance = std::fabs(baked.size_points - wanted.size_points);
        if (distance < best_distance) {
            best = &baked;
            best_distance = distance;
        }
    }
    if (best != nullptr && best_distance == 0.0f) {
        fonts->memo.keep(family, size_points, best->font);
    } else if (wanted.size_points > 0.0f) {
        // Not baked yet: this frame draws with the nearest baked font, scaled.
        if (!has_size(fonts->pending_sizes, wanted)) fonts->pending_sizes.push_back(wanted);
    }
    if (best == nullptr) {
        return family == FontFamily::Proportional ? fonts->baked.front().font
                                                  : font_for(FontFamily::Proportional, size_points);
    }
    return best->font;
}

void bake_every_font_size() {
    AtlasFonts* fonts = current_fonts();
    if (fonts == nullptr) return;
    for (const FontSize& entry : kBakedSizes)
        if (!has_size(fonts->sizes, entry) && !has_size(fonts->pending_sizes, entry))
            fonts->pending_sizes.push_back(entry);
}

FontScope::FontScope(FontFamily family, float size_points) {
    ImFont* font = font_for(family, size_points);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    previous_scale_ = window->FontWindowScale;
    ImGui::PushFont(font);
    const float baked_points = font->FontSize * font->Scale;
    ImGui::SetWindowFontScale(baked_points > 0.0f ? size_points / baked_points : 1.0f);
}

FontScope::~FontScope() {
    ImGui::SetWindowFontScale(previous_scale_);
    ImGui::PopFont();
}

namespace {

void note_glyphs(AtlasFonts& fonts, std::string_view text) {
    // Most texts are plain ASCII, which is always baked: no need to decode them.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return;
    for (char32_t c : glyphs_not_baked(text, fonts.extra_glyphs)) {
        if (std::find(fonts.pending_glyphs.begin(), fonts.pending_glyphs.end(), c) ==
            fonts.pending_glyphs.end())
            fonts.pending_glyphs.push_back(c);
    }
}

}  // namespace

void note_text_glyphs(std::string_view text) {
    if (AtlasFonts* fonts = current_fonts()) note_glyphs(*fonts, text);
}

ImVec2 measure_text(ImFont* font, float size_points, float wrap_width, std::string_view text,
                    bool note_glyphs_too) {
    AtlasFonts* fonts = current_fonts();
    if (fonts == nullptr) {
        if (note_glyphs_too) note_text_glyphs(text);
        return font->CalcTextSizeA(size_points, FLT_MAX, wrap_width, text.data(),
                                   text.data() + text.size());
    }
    const std::uint64_t hash = TextMemo::hash_of(text, font, size_points, wrap_width);
    TextMemo::Entry* known = fonts->texts.find(hash, text, font, size_points, wrap_width);
    if (known == nullptr) {
        const ImVec2 size = font->CalcTextSizeA(size_points, FLT_MAX, wrap_width, text.data(),
                                                text.data() + text.size());
        known = &fonts->texts.add(hash, text, font, size_points, wrap_width, size);
    }
    if (note_glyphs_too && !known->noted) {
        note_glyphs(*fonts, text);
        known->noted = true;
    }
    return known->size;
}

}  // namespace tidebell::ui
