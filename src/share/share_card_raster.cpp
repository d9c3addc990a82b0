/*
 * Paints anti-aliased text and rounded rectangles into a canvas of four bytes per pixel, with
 * FreeType supplying the glyph outlines. Text is decoded into characters, a face is chosen for
 * each one, and its glyph is scaled, turned into coverage and blended at a pen that moves on by
 * the glyph's advance. Measuring and drawing use the same choice and the same advance, so layouts
 * computed beforehand fit what is drawn. Rectangles turn each pixel's distance from the outline
 * into coverage. Both routes end in blend_pixel, which clips to the canvas. The display face is
 * required, while the body face may be absent.
 */
#include "share/share_card_raster.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/files.hpp"
#include "core/text_util.hpp"
#include "platform/platform.hpp"

// The display face, assembled into the program from assets/fonts (see embedded_fonts.cpp.in).
extern "C" const unsigned char tidebell_font_display[];
// Marks the end of the font data: the face's size is the distance between the two symbols, as
// neither array has a declared length.
extern "C" const unsigned char tidebell_font_display_end[];

namespace tidebell {

namespace {

// The system UI face the body text uses; the platform maps the name to a file.
constexpr const char* kBodyFaceFile = "segoeui.ttf";
// A font file larger than this is not a face the card can use.
constexpr std::uint64_t kMaxBodyFaceBytes = std::uint64_t{64} << 20;
// The OS/2 table's flag asking for the typographic ascender and descender.
constexpr FT_UShort kUseTypoMetrics = 1u << 7;
constexpr char32_t kEllipsis = U'\u2026';
constexpr char32_t kReplacement = U'\uFFFD';

// One parsed face with its vertical metrics in font units.
struct Face {
    // A plain handle, so copying a Face doesn't duplicate the FreeType object. CardFonts::Faces
    // closes it, once.
    FT_Face face = nullptr;
    float ascender = 0.0f;
    float descender = 0.0f;

    // Pixels per font unit at text size `size`.
    float scale(float size) const {
        // The size is the height from ascender to descender, not the em. With 800 and -200 units,
        // size 20 gives 0.02 px per unit. A span that isn't positive gives 0, and such text has no
        // width and leaves no mark.
        const float span = ascender - descender;
        return span > 0.0f ? size / span : 0.0f;
    }
    FT_UInt glyph(char32_t character) const {
        // FreeType answers 0 for a character the face doesn't have; choose relies on that.
        return FT_Get_Char_Index(face, static_cast<FT_ULong>(character));
    }
};

void read_vertical_metrics(Face& face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.face, FT_SFNT_OS2));
    // FreeType sets version 0xFFFF when the font has no OS/2 table. The typographic values count
    // only if the font asks for them; otherwise the hhea table is used, and FreeType's own figures
    // come last.
    if (os2 != nullptr && os2->version != 0xFFFF && (os2->fsSelection & kUseTypoMetrics) != 0) {
        face.ascender = static_cast<float>(os2->sTypoAscender);
        face.descender = static_cast<float>(os2->sTypoDescender);
        return;
    }
    const auto* hhea =
        static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face.face, FT_SFNT_HHEA));
    if (hhea != nullptr) {
        face.ascender = static_cast<float>(hhea->Ascender);
        face.descender = static_cast<float>(hhea->Descender);
        return;
    }
    face.ascender = static_cast<float>(face.face->ascender);
    face.descender = static_cast<float>(face.face->descender);
}

std::optional<Face> open_face(FT_Library library, const std::uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr || size == 0 ||
        size > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()))
        return std::nullopt;
    Face face;
    // FreeType reads from these bytes for as long as the face is open and makes no copy, so the
    // caller must keep them alive and in place.
    if (FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), 0, &face.face) != 0)
        return std::nullopt;
    // A face with bitmaps only has no outlines for draw_glyph. It is already open here and must be
    // closed before it is given up.
    if (!FT_IS_SCALABLE(face.face)) {
        FT_Done_Face(face.face);
        return std::nullopt;
    }
    read_vertical_metrics(face);
    return face;
}

// A face chosen for one character, with its glyph.
struct Choice {
    // Points into a CardFonts::Faces, so a Choice is valid only while those faces live.
    const Face* face;
    FT_UInt glyph;
};

}  // namespace

// --- Canvas and colours -----------------------------------------------------------------------

Canvas::Canvas(std::uint32_t width, std::uint32_t height)
    : width(width), height(height), pixels(static_cast<std::size_t>(width) * height * 4, 0) {
    // Sets the alpha byte of each pixel, which makes a new canvas opaque black.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
}

std::uint8_t to_channel(float value) {
    // Rounds before clamping: 12.5 becomes 13, -3.2 becomes 0 and 300 becomes 255. The clamp has
    // to precede the cast, as converting a float outside the byte's range is undefined.
    return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f));
}

void blend_pixel(Canvas& canvas, int x, int y, CardColour colour, float a) {
    // The negative test comes first, because the casts would turn -1 into a huge column or row
    // number.
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= canvas.width ||
        static_cast<std::uint32_t>(y) >= canvas.height)
        return;
    // Only the upper end is limited here; both callers skip weights of zero. At 0.25, a channel of
    // 200 over 100 gives 125.
    a = std::min(a, 1.0f);
    std::uint8_t* pixel = canvas.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    const auto mix = [a](std::uint8_t old, std::uint8_t value) {
        return to_channel(static_cast<float>(old) * (1.0f - a) + a * static_cast<float>(value));
    };
    pixel[0] = mix(pixel[0], colour.r);
    pixel[1] = mix(pixel[1], colour.g);
    pixel[2] = mix(pixel[2], colour.b);
    pixel[3] = 255;
}

// --- Fonts ------------------------------------------------------------------------------------

struct CardFonts::Faces {
    FT_Library library = nullptr;
    Face display;
    std::optional<Face> body;
    // Destroyed only after the destructor's body has closed the faces, so FreeType never holds a
    // pointer to freed bytes.
    std::string body_bytes;  // FreeType reads the body face from here while it is open

    Faces() = default;
    // A copy would hold the same handles and release them a second time.
    Faces(const Faces&) = delete;
    Faces& operator=(const Faces&) = delete;
    ~Faces() {
        // Faces go before the library, since FT_Done_FreeType would itself destroy the faces still
        // open and leave these handles dangling.
        if (body) FT_Done_Face(body->face);
        if (display.face != nullptr) FT_Done_Face(display.face);
        if (library != nullptr) FT_Done_FreeType(library);
    }

    Choice choose(char32_t character, bool prefer_body) const {
        const FT_UInt display_glyph = display.glyph(character);
        if (body) {
            const FT_UInt body_glyph = body->glyph(character);
            // The body face wins if it has the glyph and is either preferred or the only one to
            // have it. A character missing from both falls through to glyph 0 of the display face,
            // its missing-character shape.
            if (body_glyph != 0 && (prefer_body || display_glyph == 0)) return {&*body, body_glyph};
        }
        return {&display, display_glyph};
    }
};

// Copies of a CardFonts share one set of faces, which is released with the last copy.
CardFonts::CardFonts(std::shared_ptr<Faces> faces) : faces_(std::move(faces)) {}

bool CardFonts::has_body() const {
    return faces_->body.has_value();
}

float CardFonts::display_ascender(float size) const {
    return faces_->display.ascender * faces_->display.scale(size);
}

float CardFonts::display_descender(float size) const {
    return faces_->display.descender * faces_->display.scale(size);
}

std::span<const std::uint8_t> embedded_display_face() {
    return {tidebell_font_display,
            static_cast<std::size_t>(tidebell_font_display_end - tidebell_font_display)};
}

std::variant<CardFonts, std::string> load_card_fonts_from(std::span<const std::uint8_t> display,
                                                          std::optional<std::string> body) {
    // Created before FreeType starts, so the early returns below release through its destructor
    // whatever has been opened so far.
    auto faces = std::make_shared<CardFonts::Faces>();
    if (FT_Init_FreeType(&faces->library) != 0) {
        // Keeps the destructor from shutting down a library that never started.
        faces->library = nullptr;
        return std::string(kEmbeddedFontFailed);
    }
    std::optional<Face> display_face = open_face(faces->library, display.data(), display.size());
    if (!display_face) return std::string(kEmbeddedFontFailed);
    faces->display = *display_face;
    if (body) {
        // The bytes must reach their final place before the face is opened: a short string keeps
        // its characters inside the object, so moving it afterwards would change their address.
        faces->body_bytes = std::move(*body);
        // A body face that can't be opened leaves this empty and isn't an error; the text is then
        // drawn in the display face.
        faces->body = open_face(faces->library,
                                reinterpret_cast<const std::uint8_t*>(faces->body_bytes.data()),
                                faces->body_bytes.size());
    }
    return CardFonts(std::move(faces));
}

std::variant<CardFonts, std::string> load_card_fonts() {
    std::optional<std::string> body;
    if (platform::SystemPaths* paths = platform::current().paths)
        if (auto path = paths->font_path(kBodyFaceFile)) {
            // A missing path provider, an unknown font or a failed read each leave body empty, so
            // only the embedded face can make loading fail.
            FileRead read = read_file_capped(*path, kMaxBodyFaceBytes);
            if (read.ok()) body = std::move(read.bytes);
        }
    return load_card_fonts_from(embedded_display_face(), std::move(body));
}

CardFace choose_card_face(const CardFonts& fonts, char32_t character, bool prefer_body) {
    const Choice choice = fonts.faces().choose(character, prefer_body);
    // Compares addresses, which works because choose returns pointers to the faces' own members
    // and not to copies.
    return choice.face == &fonts.faces().display ? CardFace::Display : CardFace::Body;
}

// --- Text -------------------------------------------------------------------------------------

namespace {

// The characters of the text with the byte offset each starts at, over its lossless form
// (invalid bytes already replaced).
struct Decoded {
    std::string text;
    std::vector<char32_t> characters;
    // Runs parallel to characters and counts bytes in text, not in the input, as replacing invalid
    // bytes can change the length.
    std::vector<std::size_t> offsets;
};

Decoded decode(std::string_view input) {
    Decoded out;
    out.text = utf8_lossy(input);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.text.data());
    const auto length = static_cast<std::int32_t>(out.text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Moves i past the whole sequence, so start has to be saved beforehand. "aé" takes three
        // bytes and yields the offsets 0 and 1. A negative c marks an ill-formed sequence.
        U8_NEXT(bytes, i, length, c);
        out.offsets.push_back(static_cast<std::size_t>(start));
        out.characters.push_back(c < 0 ? kReplacement : static_cast<char32_t>(c));
    }
    return out;
}

float advance_of(const Choice& choice, float size) {
    FT_Fixed advance = 0;
    // Asks for the advance in font units, unhinted, so widths grow in proportion to the size. On
    // an error the glyph takes no width.
    if (FT_Get_Advance(choice.face->face, choice.glyph, FT_LOAD_NO_SCALE, &advance) != 0)
        return 0.0f;
    return static_cast<float>(advance) * choice.face->scale(size);
}

// Rasterises one glyph with its pen at `pen` on `baseline` and blends it into the canvas.
void draw_glyph(FT_Library library, const Choice& choice, float size, float pen, float baseline,
                Canvas& canvas, CardColour colour) {
    FT_Face face = choice.face->face;
    // Loads the outline in font units; scaling and the pen's fraction are applied below, which
    // lets glyphs sit between whole pixels.
    if (FT_Load_Glyph(face, choice.glyph,
                      FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return;
    FT_GlyphSlot slot = face->glyph;
    // A space has no points and leaves no mark; the caller still moves the pen past it.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return;
    const float s = choice.face->scale(size);

    FT_BBox box;  // font units: the outline is unscaled
    FT_Outline_Get_CBox(&slot->outline, &box);
    // Whole and fractional parts are kept apart so that the box is rounded outwards around the
    // real position. At scale 0.02, pen 100.6 and an outline from 50 to 550 units, left is 101 and
    // right is 112.
    const float ix = std::trunc(pen);
    const float fx = pen - ix;
    const float iy = std::trunc(baseline);
    const float fy = baseline - iy;
    const int left = static_cast<int>(std::floor(static_cast<float>(box.xMin) * s + fx) + ix);
    const int top = static_cast<int>(std::floor(fy - static_cast<float>(box.yMax) * s) + iy);
    const int right = static_cast<int>(std::ceil(fx + static_cast<float>(box.xMax) * s) + ix);
    const int bottom = static_cast<int>(std::ceil(fy - static_cast<float>(box.yMin) * s) + iy);
    const int width = right - left;
    const int height = bottom - top;
    if (width <= 0 || height <= 0) return;

    // Into the box's own pixels, y up from its bottom edge, in 26.6 fixed point.
    const float shift_x = pen - static_cast<float>(left);
    // Canvas rows count downwards and font units upwards, so the baseline's height is measured
    // from the box's bottom edge: bottom 51 and baseline 50.25 give 0.75.
    const float shift_y = static_cast<float>(bottom) - baseline;
    for (short i = 0; i < slot->outline.n_points; ++i) {
        FT_Vector& point = slot->outline.points[i];
        const float x = static_cast<float>(point.x) * s + shift_x;
        const float y = static_cast<float>(point.y) * s + shift_y;
        // Changes the points in the face's glyph slot itself, which is harmless because
        // FT_Load_Glyph refills the slot for the next glyph. In 26.6 form, 1.5 px becomes 96.
        point.x = static_cast<FT_Pos>(std::lround(x * 64.0f));
        point.y = static_cast<FT_Pos>(std::lround(y * 64.0f));
    }

    // Has to start at zero, since FreeType draws into the bitmap without clearing it.
    std::vector<unsigned char> coverage(static_cast<std::size_t>(width) * height, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(height);
    bitmap.width = static_cast<unsigned>(width);
    // One byte per pixel without padding. A positive pitch puts the top row first, which is why
    // row 0 of the coverage lands on top below.
    bitmap.pitch = width;
    bitmap.buffer = coverage.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (FT_Outline_Get_Bitmap(library, &slot->outline, &bitmap) != 0) return;

    for (int row = 0; row < height; ++row) {
        const int y = top + row;
        // Skips whole rows off the canvas; columns beyond its sides are left to blend_pixel.
        if (y < 0 || static_cast<std::uint32_t>(y) >= canvas.height) continue;
        for (int column = 0; column < width; ++column) {
            const unsigned char a = coverage[static_cast<std::size_t>(row) * width + column];
            if (a != 0)
                blend_pixel(canvas, left + column, y, colour, static_cast<float>(a) / 255.0f);
        }
    }
}

}  // namespace

std::vector<char32_t> card_characters(std::string_view text) {
    return decode(text).characters;
}

float glyph_advance(const CardFonts& fonts, float size, char32_t character, bool prefer_body) {
    return advance_of(fonts.faces().choose(character, prefer_body), size);
}

float card_text_width(const CardFonts& fonts, float size, std::string_view text, bool prefer_body) {
    float width = 0.0f;
    for (char32_t character : decode(text).characters)
        width += glyph_advance(fonts, size, character, prefer_body);
    return width;
}

std::string fit_text(const CardFonts& fonts, float size, std::string_view text, float max_width,
                     bool prefer_body) {
    const Decoded decoded = decode(text);
    float width = 0.0f;
    for (char32_t character : decoded.characters)
        width += glyph_advance(fonts, size, character, prefer_body);
    // Text that fits comes back in its decoded form, so invalid bytes are replaced even when
    // nothing is cut.
    if (width <= max_width) return decoded.text;
    if (decoded.characters.empty() && max_width >= 0.0f) return decoded.text;

    const float ellipsis = glyph_advance(fonts, size, kEllipsis, prefer_body);
    float sum = 0.0f;
    for (std::size_t i = 0; i < decoded.characters.size(); ++i) {
        sum += glyph_advance(fonts, size, decoded.characters[i], prefer_body);
        // Cuts before the first character that would no longer fit together with the ellipsis, on
        // a character boundary. With advances of 10, an ellipsis of 8 and room for 35, five
        // characters become two and "…", 28 wide. If not even the first fits, the ellipsis stands
        // alone, however narrow the room.
        if (ellipsis + sum > max_width) return decoded.text.substr(0, decoded.offsets[i]) + "…";
    }
    return decoded.text + "…";
}

float draw_card_text(const CardFonts& fonts, Canvas& canvas, float size, float x, float baseline,
                     CardColour colour, std::string_view text, bool prefer_body) {
    float pen = x;
    for (char32_t character : decode(text).characters) {
        const Choice choice = fonts.faces().choose(character, prefer_body);
        draw_glyph(fonts.faces().library, choice, size, pen, baseline, canvas, colour);
        // Adds the advances in the same way as card_text_width, without kerning, so the returned
        // width matches the measured one up to float rounding.
        pen += advance_of(choice, size);
    }
    return pen - x;
}

float centred_baseline(const CardFonts& fonts, float size, float centre) {
    // The descender is normally negative. With 16 and -4 at size 20, centre 100 gives baseline
    // 106, and the line reaches from 90 to 110.
    return centre + (fonts.display_ascender(size) + fonts.display_descender(size)) / 2.0f;
}

// --- Rectangles -------------------------------------------------------------------------------

float rounded_rect_distance(float px, float py, float x, float y, float w, float h, float radius) {
    const float half_w = w / 2.0f;
    const float half_h = h / 2.0f;
    // Held to half the shorter side, as larger corner arcs would overlap; a negative radius counts
    // as square.
    const float r = std::max(0.0f, std::min({radius, half_w, half_h}));
    const float qx = std::fabs(px - (x + half_w)) - half_w + r;
    const float qy = std::fabs(py - (y + half_h)) - half_h + r;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    // Negative inside, 0 on the outline and positive outside. For a 10 by 10 square at the origin
    // with radius 0, (5, 5) gives -5, (12, 5) gives 2 and (13, 14), beyond the corner, gives 5.
    return std::min(std::max(qx, qy), 0.0f) + outside - r;
}

namespace {

// Visits the pixels from (x0, y0) to (x1, y1), both ends included, that lie on the canvas,
// blending each with the weight `weight` gives for its centre's distance.
template <class Weight>
void paint_area(Canvas& canvas, float x0, float y0, float x1, float y1, float x, float y, float w,
                float h, float radius, CardColour colour, const Weight& weight) {
    // Rounds outwards and then limits to the canvas. Extra pixels at the rim cost nothing but
    // time, because the weight decides whether they are painted.
    const int first_column = std::max(0, static_cast<int>(std::floor(x0)));
    const int last_column =
        std::min(static_cast<int>(canvas.width) - 1, static_cast<int>(std::ceil(x1)));
    const int first_row = std::max(0, static_cast<int>(std::floor(y0)));
    const int last_row =
        std::min(static_cast<int>(canvas.height) - 1, static_cast<int>(std::ceil(y1)));
    for (int row = first_row; row <= last_row; ++row)
        for (int column = first_column; column <= last_column; ++column) {
            const float d =
                rounded_rect_distance(static_cast<float>(column) + 0.5f,
                                      static_cast<float>(row) + 0.5f, x, y, w, h, radius);
            const float a = weight(d);
            if (a > 0.0f) blend_pixel(canvas, column, row, colour, a);
        }
}

}  // namespace

void fill_rounded_rect(Canvas& canvas, float x, float y, float w, float h, float radius,
                       CardColour colour, float opacity) {
    if (w <= 0.0f || h <= 0.0f || opacity <= 0.0f) return;
    // The edge fades over one pixel: a centre half a pixel inside gets the full opacity, one on
    // the outline half of it, and one half a pixel outside none.
    paint_area(canvas, x, y, x + w, y + h, x, y, w, h, radius, colour,
               [opacity](float d) { return std::clamp(0.5f - d, 0.0f, 1.0f) * opacity; });
}

void stroke_rounded_rect(Canvas& canvas, float x, float y, float w, float h, float radius,
                         float thickness, CardColour colour, float opacity) {
    if (thickness <= 0.0f || w <= 0.0f || h <= 0.0f || opacity <= 0.0f) return;
    // The line is centred on the outline and so reaches beyond the rectangle. The margin of 1 px,
    // with the rounding outwards, is enough for a thickness up to 2; a thicker line could lose its
    // outer pixels.
    paint_area(canvas, x - 1.0f, y - 1.0f, x + w + 1.0f, y + h + 1.0f, x, y, w, h, radius, colour,
               [thickness, opacity](float d) {
                   // With thickness 1.2, a centre on the outline is fully covered, one 0.6 px away
                   // on either side is half covered, and from 1.1 px on nothing is painted.
                   return std::clamp(thickness / 2.0f + 0.5f - std::fabs(d), 0.0f, 1.0f) * opacity;
               });
}

}  // namespace tidebell
