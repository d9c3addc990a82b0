/*
 * Draws shapes and text through an ImGui draw list and, while a PaintRecorder is active on the
 * thread, keeps a description of them that can be searched afterwards. Painter's shape methods
 * share one path: return if the result could not be seen, add to the draw list, stop if nobody
 * records, then build the record. Text is measured before that path, so its rectangle comes back
 * even when nothing is drawn. Recorders form a chain through a thread-local pointer and have to
 * end in the reverse of the order they began. paint_textured_quad stands apart: it writes vertices
 * itself and leaves no record.
 */
#include "ui/paint.hpp"

#include <algorithm>
#include <cfloat>

namespace tidebell::ui {

namespace {

// Not owned: it points at the recorder that is currently alive on this thread, or is null. Drawing
// on another thread does not reach it.
thread_local PaintRecorder* g_recorder = nullptr;

bool invisible(Colour c) {
    return c.a == 0;
}

ImDrawFlags corner_flags(std::uint8_t corners) {
    // ImGui takes flags of 0 to mean that all corners are rounded, so "none" needs its own flag.
    if (corners == kCornerNone) return ImDrawFlags_RoundCornersNone;
    ImDrawFlags flags = 0;
    if (corners & kCornerTopLeft) flags |= ImDrawFlags_RoundCornersTopLeft;
    if (corners & kCornerTopRight) flags |= ImDrawFlags_RoundCornersTopRight;
    if (corners & kCornerBottomLeft) flags |= ImDrawFlags_RoundCornersBottomLeft;
    if (corners & kCornerBottomRight) flags |= ImDrawFlags_RoundCornersBottomRight;
    return flags;
}

Rect bounds_of(std::span<const ImVec2> points) {
    // Starts inside out so that the first point sets both corners. An empty span would return this
    // inverted box; the callers here pass at least two points.
    Rect box{ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX)};
    for (const ImVec2& p : points) {
        box.min = ImVec2(std::min(box.min.x, p.x), std::min(box.min.y, p.y));
        box.max = ImVec2(std::max(box.max.x, p.x), std::max(box.max.y, p.y));
    }
    return box;
}

// Records are built only while a test records: a frame of the program draws thousands of
// shapes and should not copy each one.
bool recording() {
    return g_recorder != nullptr;
}

// Dereferences the recorder without a check, so callers test recording() first.
void record(PaintRecord record) {
    g_recorder->add(std::move(record));
}

PaintRecord shape(PaintKind kind, Colour colour, const Rect& rect) {
    PaintRecord r;
    r.kind = kind;
    r.colour = colour;
    r.rect = rect;
    return r;
}

}  // namespace

ImVec2 text_size(std::string_view text, const TextStyle& style, float wrap_width) {
    // The last argument is false because this text is only measured; the drawing paths pass
    // whether it will be shown.
    return measure_text(font_for(style.family, style.size), style.size, wrap_width, text, false);
}

Painter Painter::window() {
    return Painter(ImGui::GetWindowDrawList());
}

MeasuredText measure_for_drawing(std::string_view text, const TextStyle& style) {
    ImFont* font = font_for(style.family, style.size);
    const bool shown = !text.empty() && !invisible(style.colour);
    // The font travels with the size, so the later draw uses the very font that was measured. The
    // measurement is unwrapped.
    return MeasuredText{font, measure_text(font, style.size, 0.0f, text, shown)};
}

MeasuredText measure_kept(std::string_view text, const TextStyle& style, KeptMeasure& kept) {
    const std::uint64_t build = fonts_build();
    const bool shown = !text.empty() && !invisible(style.colour);
    // The text itself is not compared, so a KeptMeasure must belong to one text that does not
    // change. A result taken while the text was invisible is not reused once it is visible, but
    // the reverse is allowed. A fonts build of 0 forces a new measurement.
    if (build != 0 && kept.fonts_build == build && kept.family == style.family &&
        kept.size_points == style.size && (kept.noted || !shown))
        return kept.measured;
    kept = KeptMeasure{build, style.family, style.size, shown, measure_for_drawing(text, style)};
    return kept.measured;
}

Rect Painter::text(ImVec2 anchor, std::string_view text, const TextStyle& style, ImVec2 align,
                   float wrap_width) const {
    ImFont* font = font_for(style.family, style.size);
    const bool shown = !text.empty() && !invisible(style.colour);
    const ImVec2 size = measure_text(font, style.size, wrap_width, text, shown);
    // `align` is the share of the size that lies before the anchor: with (0.5, 0.5), a text of 30
    // by 12 at anchor (100, 50) starts at (85, 44).
    const ImVec2 top_left(anchor.x - size.x * align.x, anchor.y - size.y * align.y);
    draw_text(top_left, text, style, font, size, wrap_width);
    return Rect::from_size(top_left, size);
}

Rect Painter::text(ImVec2 top_left, std::string_view text, const TextStyle& style,
                   const MeasuredText& measured) const {
    // Trusts `measured` to come from the same text and style, and draws without wrapping, as
    // measure_for_drawing measures.
    draw_text(top_left, text, style, measured.font, measured.size, 0.0f);
    return Rect::from_size(top_left, measured.size);
}

void Painter::draw_text(ImVec2 top_left, std::string_view text, const TextStyle& style,
                        ImFont* font, ImVec2 size, float wrap_width) const {
    if (text.empty() || invisible(style.colour)) return;
    // The end is passed explicitly because a string_view need not be null-terminated.
    list_->AddText(font, style.size, top_left, packed(style.colour), text.data(),
                   text.data() + text.size(), wrap_width);
    if (!recording()) return;
    PaintRecord r = shape(PaintKind::Text, style.colour, Rect::from_size(top_left, size));
    // Copied, since the record can outlive the characters behind the view.
    r.text = std::string(text);
    r.family = style.family;
    r.size = style.size;
    record(std::move(r));
}

void Painter::rect_filled(const Rect& rect, Colour fill, float radius, std::uint8_t corners) const {
    if (invisible(fill)) return;
    list_->AddRectFilled(rect.min, rect.max, packed(fill), radius, corner_flags(corners));
    if (!recording()) return;
    PaintRecord r = shape(PaintKind::FilledRect, fill, rect);
    r.radius = radius;
    r.corners = corners;
    record(std::move(r));
}

void Painter::rect_stroke(const Rect& rect, Colour colour, float width, float radius,
                          std::uint8_t corners) const {
    // The negated test rejects a NaN width along with zero and negative ones.
    if (invisible(colour) || !(width > 0.0f)) return;
    // AddRect would move the outline in by half a pixel; building the path directly centres the
    // stroke on the edges given.
    list_->PathRect(rect.min, rect.max, radius, corner_flags(corners));
    list_->PathStroke(packed(colour), ImDrawFlags_Closed, width);
    if (!recording()) return;
    PaintRecord r = shape(PaintKind::StrokedRect, colour, rect);
    r.width = width;
    r.radius = radius;
    r.corners = corners;
    record(std::move(r));
}

void Painter::line(ImVec2 from, ImVec2 to, Colour colour, float width) const {
    if (invisible(colour) || !(width > 0.0f)) return;
    list_->AddLine(from, to, packed(colour), width);
    if (!recording()) return;
    const ImVec2 ends[] = {from, to};
    // The recorded box spans the two end points and does not include the line's width.
    PaintRecord r = shape(PaintKind::Line, colour, bounds_of(ends));
    r.points.assign(std::begin(ends), std::end(ends));
    r.width = width;
    record(std::move(r));
}

void Painter::polyline(std::span<const ImVec2> points, Colour colour, float width,
                       bool closed) const {
    if (invisible(colour) || !(width > 0.0f) || points.size() < 2) return;
    list_->AddPolyline(points.data(), static_cast<int>(points.size()), packed(colour),
                       closed ? ImDrawFlags_Closed : ImDrawFlags_None, width);
    if (!recording()) return;
    PaintRecord r = shape(PaintKind::Polyline, colour, bounds_of(points));
    r.points.assign(points.begin(), points.end());
    r.width = width;
    r.closed = closed;
    record(std::move(r));
}

void Painter::convex_filled(std::span<const ImVec2> points, Colour fill) const {
    // Fewer than three points enclose no area. ImGui does not check the outline, so the caller has
    // to supply a convex one.
    if (invisible(fill) || points.size() < 3) return;
    list_->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), packed(fill));
    if (!recording()) return;
    PaintRecord r = shape(PaintKind::ConvexFill, fill, bounds_of(points));
    r.points.assign(points.begin(), points.end());
    record(std::move(r));
}

void Painter::circle(ImVec2 centre, float radius, Colour colour, float width) const {
    if (invisible(colour) || !(width > 0.0f) || !(radius > 0.0f)) return;
    // A segment count of 0 lets ImGui choose one from the radius.
    list_->AddCircle(centre, radius, packed(colour), 0, width);
    if (!recording()) return;
    PaintRecord r = shape(PaintKind::Circle, colour,
                          Rect{ImVec2(centre.x - radius, centre.y - radius),
                               ImVec2(centre.x + radius, centre.y + radius)});
    r.points = {centre};
    r.width = width;
    r.radius = radius;
    record(std::move(r));
}

void Painter::disc(ImVec2 centre, float radius, Colour fill) const {
    if (invisible(fill) || !(radius > 0.0f)) return;
    list_->AddCircleFilled(centre, radius, packed(fill), 0);
    if (!recording()) return;
    PaintRecord r = shape(PaintKind::Disc, fill,
                          Rect{ImVec2(centre.x - radius, centre.y - radius),
                               ImVec2(centre.x + radius, centre.y + radius)});
    r.points = {centre};
    r.radius = radius;
    record(std::move(r));
}

void paint_textured_quad(const Painter& painter, ImTextureID texture, const Rect& rect, bool flip_x,
                         bool flip_y, Colour top, Colour bottom) {
    if (texture == nullptr) return;
    ImDrawList* list = painter.draw_list();
    // A flip swaps the texture coordinates and leaves the corners in place: with flip_x the left
    // edge samples u = 1 and the right edge u = 0.
    const float u_left = flip_x ? 1.0f : 0.0f;
    const float u_right = 1.0f - u_left;
    const float v_top = flip_y ? 1.0f : 0.0f;
    const float v_bottom = 1.0f - v_top;
    // Bound before space is reserved, so the quad lands in a draw command that uses this texture.
    list->PushTextureID(texture);
    // Two triangles, 0-1-2 and 0-2-3, share four corners. Exactly this many indices and vertices
    // must be written below.
    list->PrimReserve(6, 4);
    // Read after PrimReserve, which may restart the numbering when 16-bit indices run out, and
    // before the vertex writes, which advance it.
    const auto first = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    for (int offset : {0, 1, 2, 0, 2, 3})
        list->PrimWriteIdx(static_cast<ImDrawIdx>(first + offset));
    // Corners go clockwise from the top left, matching the indices. The upper two take `top` and
    // the lower two `bottom`, which blends the tint vertically.
    list->PrimWriteVtx(rect.min, ImVec2(u_left, v_top), packed(top));
    list->PrimWriteVtx(ImVec2(rect.right(), rect.top()), ImVec2(u_right, v_top), packed(top));
    list->PrimWriteVtx(rect.max, ImVec2(u_right, v_bottom), packed(bottom));
    list->PrimWriteVtx(ImVec2(rect.left(), rect.bottom()), ImVec2(u_left, v_bottom),
                       packed(bottom));
    list->PopTextureID();
}

// Remembers the recorder it displaces, so the destructor can make that one current again when
// recorders are nested.
PaintRecorder::PaintRecorder() : previous_(g_recorder) {
    g_recorder = this;
}

PaintRecorder::~PaintRecorder() {
    g_recorder = previous_;
}

std::vector<PaintRecord> PaintRecorder::of_kind(PaintKind kind) const {
    std::vector<PaintRecord> found;
    for (const PaintRecord& r : records_)
        if (r.kind == kind) found.push_back(r);
    return found;
}

const PaintRecord* PaintRecorder::find_text(std::string_view text) const {
    // Searches from the end, so the latest match wins when a text was drawn more than once. The
    // pointer refers to the recorder's own list and must not outlive it.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        if (it->kind == PaintKind::Text && it->text == text) return &*it;
    return nullptr;
}

std::optional<Rect> PaintRecorder::widget_rect(std::string_view id) const {
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        if (it->kind == PaintKind::Widget && it->text == id) return it->rect;
    return std::nullopt;
}

PaintRecorder* active_paint_recorder() {
    return g_recorder;
}

void record_widget(std::string_view id, const Rect& rect) {
    // Callers need not test for a recorder themselves; without one this does nothing and copies
    // nothing.
    if (g_recorder == nullptr) return;
    PaintRecord r;
    r.kind = PaintKind::Widget;
    r.text = std::string(id);
    r.rect = rect;
    g_recorder->add(std::move(r));
}

}  // namespace tidebell::ui
