#include "ui/fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/fake/fake_platform.hpp"
#include "support/env_guard.hpp"
#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

namespace fs = std::filesystem;
using tidebell::testing::HeadlessImGui;
using tidebell::testing::TempDir;

// The fonts shipped in the source tree.
fs::path shipped_font(const char* name) {
    return fs::path(TIDEBELL_TEST_FIXTURES).parent_path().parent_path() / "assets" / "fonts" / name;
}

TEST(FontSizes, NearestBakedSizeOfEachFamily) {
    struct Case {
        FontFamily family;
        float asked;
        float baked;
    };
    for (const Case& c :
         {Case{FontFamily::Proportional, 13.0f, 13.0f},
          Case{FontFamily::Proportional, 12.6f, 12.5f},
          Case{FontFamily::Proportional, 12.75f, 13.0f},  // a tie takes the larger
          Case{FontFamily::Proportional, 3.0f, 9.5f}, Case{FontFamily::Semibold, 40.0f, 22.0f},
          Case{FontFamily::Semibold, 15.5f, 15.5f}, Case{FontFamily::Display, 1.0f, 12.5f},
          Case{FontFamily::Monospace, 10.5f, 10.5f}}) {
        EXPECT_EQ(nearest_baked_size(c.family, c.asked), c.baked)
            << static_cast<int>(c.family) << " " << c.asked;
    }
}

TEST(FontSizes, TitleSizesAreBakedExactly) {
    for (float size : {14.5f, 15.0f, 15.5f, 18.0f, 21.0f, 22.0f, 11.0f, 10.5f, 9.5f})
        EXPECT_EQ(nearest_baked_size(FontFamily::Semibold, size), size) << size;
    for (float size : {9.5f, 10.0f, 10.5f, 11.0f, 11.5f, 12.0f, 12.5f, 13.0f, 22.0f})
        EXPECT_EQ(nearest_baked_size(FontFamily::Proportional, size), size) << size;
}

TEST(Glyphs, TheTextsSymbolsAndScriptsAreAlwaysBaked) {
    for (char32_t c : {U'A', U'ž', U'ǿ', U'Я', U'ԯ', U'Δ', U'—', U'–', U'…', U'·',
                       U'×', U'≈', U'→', U'▲', U'▼',  U'✓', U'“', U'”', U'±', U'≤'})
        EXPECT_TRUE(is_always_baked(c)) << static_cast<unsigned>(c);
    // U+FFFD would size every font's look-up table for 65,534 characters: baked when met.
    for (char32_t c : {U'大', U'し', U'한', U'\U0001F600', U'\uFFFD'})
        EXPECT_FALSE(is_always_baked(c)) << static_cast<unsigned>(c);
}

TEST(Glyphs, NotBakedCharactersInOrderOnceEach) {
    EXPECT_EQ(glyphs_not_baked("[大和] 大 Кирилл ✓", {}), (std::vector<char32_t>{U'大', U'和'}));
    EXPECT_EQ(glyphs_not_baked("大和しま", {U'和'}), (std::vector<char32_t>{U'大', U'し', U'ま'}));
    // Invalid sequences decode to U+FFFD, noted once; characters beyond 16 bits cannot be baked.
    EXPECT_EQ(glyphs_not_baked("\xff\xfe abc \xF0\x9F\x98\x80", {}),
              (std::vector<char32_t>{U'\uFFFD'}));
    EXPECT_TRUE(glyphs_not_baked("", {}).empty());
}

TEST(LoadFontFile, RegistersTheBytesAndReplacesAFontOfTheSameName) {
    FontSet set;
    ASSERT_TRUE(load_font_file(set, "ui", shipped_font("Inter-Regular.otf")));
    const std::size_t regular = set.fonts.at("ui").data.size();
    EXPECT_EQ(regular, fs::file_size(shipped_font("Inter-Regular.otf")));
    ASSERT_TRUE(load_font_file(set, "ui", shipped_font("Inter-SemiBold.otf")));
    EXPECT_EQ(set.fonts.at("ui").data.size(), fs::file_size(shipped_font("Inter-SemiBold.otf")));
    EXPECT_EQ(set.fonts.size(), 1u);
}

TEST(LoadFontFile, AnUnreadableFileLeavesTheEarlierFontInPlace) {
    TempDir dir;
    std::ofstream(dir.path() / "empty.ttf").close();
    FontSet set;
    ASSERT_TRUE(load_font_file(set, "ui", shipped_font("Inter-Regular.otf")));
    const auto* before = set.fonts.at("ui").data.data();
    EXPECT_FALSE(load_font_file(set, "ui", dir.path() / "missing.ttf"));
    EXPECT_FALSE(load_font_file(set, "ui", dir.path()));  // a folder
    // An empty file reads, but holds no font the atlas could bake: it counts as unreadable.
    EXPECT_FALSE(load_font_file(set, "ui", dir.path() / "empty.ttf"));
    EXPECT_EQ(set.fonts.at("ui").data.data(), before);
}

TEST(FontSet, FamiliesWithAndWithoutTheSystemFaces) {
    platform::fake::FakePlatform fake;
    platform::ScopedPlatform scoped(fake.view());
    fake.paths.fonts["segoeui.ttf"] = shipped_font("Inter-Regular.otf");
    fake.paths.fonts["seguisb.ttf"] = shipped_font("Inter-SemiBold.otf");
    fake.paths.fonts["DejaVuSansMono.ttf"] = shipped_font("DejaVuSansMono.ttf");
    fake.paths.fonts["DroidSansFallbackFull.ttf"] = shipped_font("DroidSansFallbackFull.ttf");
    using Names = std::vector<std::string>;
    FontSet full = application_font_set();
    EXPECT_EQ(full.families[FontFamily::Proportional], (Names{"ui", "Ubuntu-Light", "cjk"}));
    EXPECT_EQ(full.families[FontFamily::Monospace], (Names{"monospace", "Ubuntu-Light", "cjk"}));
    EXPECT_EQ(full.families[FontFamily::Semibold], (Names{"ui_sb", "ui", "Ubuntu-Light", "cjk"}));
    EXPECT_EQ(full.families[FontFamily::Display],
              (Names{"display", "ui_sb", "ui", "Ubuntu-Light", "cjk"}));
    EXPECT_EQ(full.fonts.at("display").data.data(), builtin_display_font().data());

    // Unreadable system files are left out of every family; the built-in faces remain.
    fake.paths.fonts.clear();
    fake.paths.fonts["seguisb.ttf"] = "/nonexistent/seguisb.ttf";
    FontSet bare = application_font_set();
    EXPECT_EQ(bare.families[FontFamily::Proportional], (Names{"Ubuntu-Light"}));
    EXPECT_EQ(bare.families[FontFamily::Monospace], (Names{"Ubuntu-Light"}));
    EXPECT_EQ(bare.families[FontFamily::Semibold], (Names{"Ubuntu-Light"}));
    EXPECT_EQ(bare.families[FontFamily::Display], (Names{"display", "Ubuntu-Light"}));
}

TEST(BakedFonts, BakedAtSizeTimesPixelsPerPointAndDrawnInPoints) {
    HeadlessImGui gui(800, 600, 2.0f);
    float width_at_2 = 0;
    gui.frames(1, [&] {
        ImFont* body = font_for(FontFamily::Proportional, 13.0f);
        EXPECT_FLOAT_EQ(body->FontSize, 26.0f);
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 13.0f);  // the toolkit's own widgets: points
        EXPECT_FLOAT_EQ(font_for(FontFamily::Semibold, 18.0f)->FontSize, 36.0f);
        width_at_2 = body->CalcTextSizeA(13.0f, FLT_MAX, 0, "Battle 2 431").x;
    });
    gui.set_pixels_per_point(1.5f);
    gui.frames(1, [] {
        EXPECT_FLOAT_EQ(font_for(FontFamily::Proportional, 13.0f)->FontSize, 19.5f);
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 13.0f);
    });
    gui.set_pixels_per_point(1.0f);
    gui.frames(1, [&] {
        // Drawn at the asked size: the width in points hardly depends on the pixels per point.
        ImFont* body = font_for(FontFamily::Proportional, 13.0f);
        EXPECT_NEAR(body->CalcTextSizeA(13.0f, FLT_MAX, 0, "Battle 2 431").x, width_at_2, 2.0f);
    });
}

TEST(BakedFonts, TheFirstSizeAskedForBakesTheWholeTableTheFrameAfter) {
    HeadlessImGui gui;
    // The atlas is shared by every test of the process, and earlier ones may have asked for
    // these sizes: installing the fonts again starts from the sizes baked at start-up.
    install_fonts();
    gui.frames(1, [] {
        // Not baked yet: the nearest baked size of the family stands in.
        EXPECT_EQ(font_for(FontFamily::Semibold, 21.0f)->FontSize, 18.0f);
        // A size between table entries asks for the nearest entry.
        EXPECT_EQ(font_for(FontFamily::Proportional, 14.2f)->FontSize, 13.0f);
    });
    gui.frames(1, [] {
        EXPECT_EQ(font_for(FontFamily::Semibold, 21.0f)->FontSize, 21.0f);
        EXPECT_EQ(font_for(FontFamily::Proportional, 14.2f)->FontSize, 14.0f);
        // Every other size of the table came with them: a view met later (the Armory while it
        // loads a ship) asks for no rebuild.
        for (const FontSize& entry : baked_font_sizes())
            EXPECT_EQ(font_for(entry.family, entry.size_points)->FontSize, entry.size_points)
                << static_cast<int>(entry.family) << " " << entry.size_points;
    });
    EXPECT_FALSE(prepare_fonts());
}

// True when `font` is one of the fonts the current atlas holds (not one of an earlier build).
bool in_current_atlas(const ImFont* font) {
    const ImVector<ImFont*>& fonts = ImGui::GetIO().Fonts->Fonts;
    return std::find(fonts.begin(), fonts.end(), font) != fonts.end();
}

// font_for answers repeated questions from what it found before: every change of the baked fonts
// (new sizes, new glyphs, another pixels-per-point, another font set) must give the fonts of the
// new atlas, and a size not baked yet must be recorded however often it was asked for.
TEST(BakedFonts, RepeatedLookUpsFollowEveryRebuildOfTheAtlas) {
    HeadlessImGui gui;
    install_fonts();
    ImFont* body = nullptr;
    gui.frames(1, [&] {
        body = font_for(FontFamily::Proportional, 13.0f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(font_for(FontFamily::Proportional, 13.0f), body);
            EXPECT_EQ(font_for(FontFamily::Semibold, 21.0f)->FontSize, 18.0f);  // not baked yet
            EXPECT_EQ(font_for(FontFamily::Monospace, 12.0f)->FontSize, 12.0f);
        }
    });
    // Baked before this frame; the body font comes from the rebuilt atlas.
    gui.frames(1, [&] {
        EXPECT_EQ(font_for(FontFamily::Semibold, 21.0f)->FontSize, 21.0f);
        EXPECT_TRUE(in_current_atlas(font_for(FontFamily::Proportional, 13.0f)));
        EXPECT_TRUE(in_current_atlas(font_for(FontFamily::Monospace, 12.0f)));
        // Baked with the rest of the table, though not asked for before.
        EXPECT_EQ(font_for(FontFamily::Monospace, 10.5f)->FontSize, 10.5f);
        note_text_glyphs("艦");
    });
    gui.frames(1, [&] {
        EXPECT_EQ(font_for(FontFamily::Monospace, 10.5f)->FontSize, 10.5f);
        ImFont* now = font_for(FontFamily::Proportional, 13.0f);
        EXPECT_TRUE(in_current_atlas(now));
        EXPECT_NE(now->FindGlyphNoFallback(U'艦'), nullptr);
    });
    gui.set_pixels_per_point(2.0f);
    gui.frames(1, [&] {
        EXPECT_FLOAT_EQ(font_for(FontFamily::Proportional, 13.0f)->FontSize, 26.0f);
        EXPECT_FLOAT_EQ(font_for(FontFamily::Semibold, 21.0f)->FontSize, 42.0f);
    });
    gui.set_pixels_per_point(1.0f);
    gui.frames(
        1, [&] { EXPECT_FLOAT_EQ(font_for(FontFamily::Proportional, 13.0f)->FontSize, 13.0f); });
    // Another font set between frames: its fonts, and the sizes baked before start over.
    install_fonts();
    EXPECT_TRUE(in_current_atlas(font_for(FontFamily::Proportional, 13.0f)));
    gui.frames(1, [&] {
        EXPECT_TRUE(in_current_atlas(font_for(FontFamily::Proportional, 13.0f)));
        EXPECT_EQ(font_for(FontFamily::Semibold, 21.0f)->FontSize, 18.0f);
    });
}

// A measure a record keeps across frames is taken again after every rebuild of the atlas (new
// sizes, new glyphs, another pixels-per-point, another font set), never left on a font of an
// earlier build; between rebuilds it holds.
TEST(BakedFonts, AKeptMeasureFollowsEveryRebuildOfTheAtlas) {
    HeadlessImGui gui;
    install_fonts();
    const TextStyle style{FontFamily::Semibold, 21.0f, rgb(0xeef2f6)};
    KeptMeasure kept;
    const auto check = [&](const char* when) {
        gui.frames(1, [&] {
            const MeasuredText measured = measure_kept("Wide Text", style, kept);
            EXPECT_TRUE(in_current_atlas(measured.font)) << when;
            EXPECT_EQ(measured.font, font_for(style.family, style.size)) << when;
            EXPECT_EQ(measured.size.x, text_size("Wide Text", style).x) << when;
            EXPECT_EQ(measure_kept("Wide Text", style, kept).font, measured.font) << when;
        });
    };
    check("first frame, the size not baked yet");
    check("the size baked");
    gui.frames(1, [] { note_text_glyphs("艦"); });
    check("a glyph baked");
    gui.set_pixels_per_point(2.0f);
    check("another pixels-per-point");
    install_fonts();
    check("another font set");
}

TEST(BakedFonts, AnAtlasInstalledBetweenFramesIsHandedToTheRendererOnce) {
    HeadlessImGui gui;
    gui.frames(1, [] {});
    // The application object installs its fonts after the window's first frame: the next frame
    // must upload that atlas, and only that one.
    install_fonts();
    EXPECT_TRUE(prepare_fonts());
    EXPECT_FALSE(prepare_fonts());
}

TEST(BakedFonts, FontScopeSetsTheToolkitSizeAndRestoresIt) {
    HeadlessImGui gui;
    gui.frames(1, [] {
        ImGui::Begin("scope");
        {
            FontScope scope(FontFamily::Semibold, 18.0f);
            EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 18.0f);
            EXPECT_EQ(ImGui::GetFont(), font_for(FontFamily::Semibold, 18.0f));
            FontScope between(FontFamily::Proportional, 12.7f);  // scaled from 12.5
            EXPECT_NEAR(ImGui::GetFontSize(), 12.7f, 1e-4);
        }
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 13.0f);
        ImGui::End();
    });
}

TEST(BakedFonts, CharactersMetInAFrameAreBakedBeforeTheNext) {
    HeadlessImGui gui;
    gui.frames(1, [] {
        EXPECT_EQ(font_for(FontFamily::Proportional, 13.0f)->FindGlyphNoFallback(U'艦'), nullptr);
        note_text_glyphs("[艦隊] Кириллица");
    });
    gui.frames(1, [] {
        // Every family and size has it, from the CJK fallback at the end of each family.
        EXPECT_NE(font_for(FontFamily::Proportional, 13.0f)->FindGlyphNoFallback(U'艦'), nullptr);
        EXPECT_NE(font_for(FontFamily::Semibold, 18.0f)->FindGlyphNoFallback(U'隊'), nullptr);
    });
}

}  // namespace
}  // namespace tidebell::ui
