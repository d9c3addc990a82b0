// The painter every view draws through: texts in a font family and size, rectangles with
// rounded corners, lines, paths and circles, in points and premultiplied colours. A test can
// install a PaintRecorder to see every shape and text a frame drew, and the rectangle each
// widget senses the pointer in.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colour.hpp"
#include "ui/fonts.hpp"

namespace tidebell::ui {

// A rectangle in points, from its top-left to its bottom-right corner.
struct Rect {
    ImVec2 min;
    ImVec2 max;

    static Rect from_size(ImVec2 top_left, ImVec2 size) {
        return Rect{top_left, ImVec2(top_left.x + size.x, top_left.y + size.y)};
    }
    float left() const { return min.x; }
    float top() const { return min.y; }
    float right() const { return max.x; }
    float bottom() const { return max.y; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    ImVec2 size() const { return ImVec2(width(), height()); }
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
    bool contains(ImVec2 p) const {
        return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y;
    }
    // The rectangle grown by `d` on every side (shrunk when `d` is negative).
    Rect expanded(float d) const {
        return Rect{ImVec2(min.x - d, min.y - d), ImVec2(max.x + d, max.y + d)};
    }
    Rect translated(ImVec2 d) const {
        return Rect{ImVec2(min.x + d.x, min.y + d.y), ImVec2(max.x + d.x, max.y + d.y)};
    }
};

// A label style: font family, size in points, colour.
struct TextStyle {
    FontFamily family = FontFamily::Proportional;
    float size = 13.0f;
    Colour colour = rgb(0xb4c0cc);
};

// A text with its style, as handed to a label or a button.
struct RichText {
    std::string text;
    TextStyle style;
};

// Which corners of a rectangle are rounded.
enum Corner : std::uint8_t {
    kCornerNone = 0,
    kCornerTopLeft = 1,
    kCornerTopRight = 2,
    kCornerBottomLeft = 4,
    kCornerBottomRight = 8,
    kCornersTop = kCornerTopLeft | kCornerTopRight,
    kCornersBottom = kCornerBottomLeft | kCornerBottomRight,
    kCornersLeft = kCornerTopLeft | kCornerBottomLeft,
    kCornersRight = kCornerTopRight | kCornerBottomRight,
    kCornersAll = 15,
};

// The size `text` takes in `style`; with a wrap width above 0, wrapped at that width.
ImVec2 text_size(std::string_view text, const TextStyle& style, float wrap_width = 0.0f);

// A text's font and size, measured once for a caller that places the text before drawing it.
struct MeasuredText {
    ImFont* font = nullptr;
    ImVec2 size;
};

// `text` measured in `style`, its characters noted for baking when it will show.
MeasuredText measure_for_drawing(std::string_view text, const TextStyle& style);

// The measure of a text kept beside it by the record that holds the text, so that the frames
// drawing it again look nothing up: it holds for one build of the fonts and one family and size,
// and is taken again when either changes. A record that changes its text starts a new one.
struct KeptMeasure {
    std::uint64_t fonts_build = 0;  // 0: not measured
    FontFamily family = FontFamily::Proportional;
    float size_points = 0.0f;
    bool noted = false;  // its characters were noted for baking
    MeasuredText measured;
};

// `text` measured in `style` as `measure_for_drawing` measures it, at most once for `kept` per
// build of the fonts.
MeasuredText measure_kept(std::string_view text, const TextStyle& style, KeptMeasure& kept);

// Draws into one draw list. Shapes that would not show (a stroke of width 0 or less, a colour
// with alpha 0, a circle of radius 0 or less) are neither drawn nor recorded.
class Painter {
  public:
    explicit Painter(ImDrawList* list) : list_(list) {}
    // The draw list of the window being built.
    static Painter window();

    ImDrawList* draw_list() const { return list_; }

    // Draws `text` so that the point `align` of its box (0,0 top-left … 1,1 bottom-right) lies
    // at `anchor`; returns the box. With a wrap width above 0 the text wraps at that width.
    Rect text(ImVec2 anchor, std::string_view text, const TextStyle& style,
              ImVec2 align = ImVec2(0, 0), float wrap_width = 0.0f) const;
    // Draws `text`, measured by `measure_for_drawing` in the same style, with its top-left
    // corner at `top_left`; returns its box.
    Rect text(ImVec2 top_left, std::string_view text, const TextStyle& style,
              const MeasuredText& measured) const;

    void rect_filled(const Rect& rect, Colour fill, float radius = 0.0f,
                     std::uint8_t corners = kCornersAll) const;
    // A stroke of `width` centred on the rectangle's edge.
    void rect_stroke(const Rect& rect, Colour colour, float width, float radius = 0.0f,
                     std::uint8_t corners = kCornersAll) const;
    void line(ImVec2 from, ImVec2 to, Colour colour, float width) const;
    // An open or closed path through `points`.
    void polyline(std::span<const ImVec2> points, Colour colour, float width,
                  bool closed = false) const;
    // A convex polygon filled with `fill`.
    void convex_filled(std::span<const ImVec2> points, Colour fill) const;
    // A circle's outline.
    void circle(ImVec2 centre, float radius, Colour colour, float width) const;
    // A filled circle.
    void disc(ImVec2 centre, float radius, Colour fill) const;

  private:
    void draw_text(ImVec2 top_left, std::string_view text, const TextStyle& style, ImFont* font,
                   ImVec2 size, float wrap_width) const;

    ImDrawList* list_;
};

// Paints `texture` into `rect` as two triangles. `flip_x` swaps the horizontal texture
// coordinates, `flip_y` the vertical ones. The two upper corners carry `top`, the two lower ones
// `bottom`; the colours multiply the texture. Nothing without a texture.
void paint_textured_quad(const Painter& painter, ImTextureID texture, const Rect& rect, bool flip_x,
                         bool flip_y, Colour top, Colour bottom);

// ---- Recording, for tests ----

enum class PaintKind : std::uint8_t {
    Text,
    FilledRect,
    StrokedRect,
    Line,
    Polyline,
    ConvexFill,
    Circle,
    Disc,
    Shadow,  // a soft shadow under a rectangle (layout.hpp)
    Widget,  // the rectangle a widget senses the pointer in, under its label or id
};

struct PaintRecord {
    PaintKind kind = PaintKind::Text;
    std::string text;                              // Text: the text; Widget: the label or id
    FontFamily family = FontFamily::Proportional;  // Text
    float size = 0.0f;                             // Text: size in points
    Colour colour;                                 // fill, stroke or text colour
    Rect rect;                                     // the box of a text, rectangle, circle or path
    std::vector<ImVec2> points;          // Line: both ends; paths: every point; circles: centre
    float width = 0.0f;                  // stroke width
    float radius = 0.0f;                 // corner radius or circle radius
    std::uint8_t corners = kCornersAll;  // rectangles
    bool closed = false;                 // Polyline
};

// While one exists, every painter call and widget rectangle is also recorded here (UI thread
// only). Recorders nest: the newest one records, the previous one is restored when it ends.
class PaintRecorder {
  public:
    PaintRecorder();
    ~PaintRecorder();
    PaintRecorder(const PaintRecorder&) = delete;
    PaintRecorder& operator=(const PaintRecorder&) = delete;

    const std::vector<PaintRecord>& records() const { return records_; }
    void clear() { records_.clear(); }

    std::vector<PaintRecord> of_kind(PaintKind kind) const;
    // The last text record whose text is `text`.
    const PaintRecord* find_text(std::string_view text) const;
    // The last rectangle a widget recorded under `id`.
    std::optional<Rect> widget_rect(std::string_view id) const;

    void add(PaintRecord record) { records_.push_back(std::move(record)); }

  private:
    std::vector<PaintRecord> records_;
    PaintRecorder* previous_ = nullptr;
};

// The recorder in use, or nullptr.
PaintRecorder* active_paint_recorder();

// Records the rectangle a widget senses the pointer in under `id` (its label, or a name the
// caller gives), so a test can find it and click it.
void record_widget(std::string_view id, const Rect& rect);

}  // namespace tidebell::ui
