/*
 * Lays content out through the toolkit's groups and window state, and paints what belongs beneath
 * it afterwards, once its size is known. with_backdrop is the core: it splits the draw list, runs
 * the content in the upper channel, then has the backdrop painted into the lower one; framed, card
 * and section_card put a style on top of that. Several helpers write straight into the current
 * window's layout fields, which is why the toolkit's internal header is needed. Labels and the
 * spinner reserve their space first and then draw at absolute positions, while the two row classes
 * move the cursor by hand and reserve their space in finish().
 */
#include "ui/layout.hpp"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

// Rings of the shadow's fade; the colour between two rings is interpolated by the GPU, so
// a handful of rings on a smooth curve gives a band-free edge.
constexpr int kShadowRings = 8;
// Ten segments need 11 points per corner, so a ring has 44 points.
constexpr int kShadowCornerSegments = 10;

// Cubic ramp from 0 to 1 that is flat at both ends, so the fade meets the solid inside and the
// empty outside without a visible crease. For example 0.25 gives 0.156 and 0.5 gives 0.5; input
// outside 0 to 1 is clamped.
float smoothstep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Points on each ring of a shadow: four corner arcs of kShadowCornerSegments segments.
constexpr int kShadowRingPoints = 4 * (kShadowCornerSegments + 1);
using ShadowRing = std::array<ImVec2, kShadowRingPoints>;

// The directions of a ring's points (cosine, sine), the same for every shadow: computed once,
// by the same float operations a ring would otherwise repeat for every point of every shadow.
const ShadowRing& shadow_ring_directions() {
    static const ShadowRing directions = [] {
        ShadowRing out;
        int p = 0;
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i <= kShadowCornerSegments; ++i) {
                // Corner c covers the quarter turn that starts at c times 90°, both ends included:
                // c = 1, i = 5 gives 135°. The last direction of one corner equals the first of
                // the next; the different corner centres turn that pair into a straight edge.
                const float a =
                    (static_cast<float>(c) + static_cast<float>(i) / kShadowCornerSegments) *
                    std::numbers::pi_v<float> * 0.5f;
                out[p++] = ImVec2(std::cos(a), std::sin(a));
            }
        }
        return out;
    }();
    return directions;
}

// Points of a rounded rectangle whose corner circles have the given centres and radius, the
// same count for every radius so that rings can be joined point by point.
void rounded_outline(const Rect& centres, float radius, ShadowRing& out) {
    const ShadowRing& directions = shadow_ring_directions();
    // The order has to match the quarter turns of the directions. Screen y grows downwards, so 0°
    // to 90° is the bottom right corner, followed by bottom left, top left and top right.
    const ImVec2 corner[4] = {
        ImVec2(centres.max.x, centres.max.y), ImVec2(centres.min.x, centres.max.y),
        ImVec2(centres.min.x, centres.min.y), ImVec2(centres.max.x, centres.min.y)};
    int p = 0;
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i <= kShadowCornerSegments; ++i, ++p)
            out[p] = ImVec2(corner[c].x + directions[p].x * radius,
                            corner[c].y + directions[p].y * radius);
    }
}

// Splits the draw list into a background slot (channel 0) and the content (channel 1) and
// merges them again when the scope ends, also when the content throws. Slots nest (a chip in a
// card in a card): each depth keeps its splitter from frame to frame, so that splitting costs no
// allocation once the channels have grown to a frame's needs.
class BackgroundSlot {
  public:
    explicit BackgroundSlot(ImDrawList* list) : list_(list), splitter_(take_splitter()) {
        splitter_.Split(list_, 2);
        splitter_.SetCurrentChannel(list_, 1);
    }
    // The merge comes before the depth drops, so this splitter is back in its unsplit state by the
    // time another slot can take it.
    ~BackgroundSlot() {
        splitter_.Merge(list_);
        --depth();
    }
    BackgroundSlot(const BackgroundSlot&) = delete;
    BackgroundSlot& operator=(const BackgroundSlot&) = delete;

    void select_background() { splitter_.SetCurrentChannel(list_, 0); }

  private:
    // Number of slots alive on this thread, which is also the pool index of the next one. Slots
    // must end in the reverse order of their creation, as scoped objects do.
    static std::size_t& depth() {
        thread_local std::size_t d = 0;
        return d;
    }
    static ImDrawListSplitter& take_splitter() {
        // The pool holds pointers because enclosing slots keep a reference to their splitter while
        // a deeper slot may make the vector grow and move its elements.
        thread_local std::vector<std::unique_ptr<ImDrawListSplitter>> pool;
        const std::size_t d = depth()++;
        // Depth rises by one at a time and the pool does not shrink, so d is at most the pool's
        // size and one push is enough.
        if (d == pool.size()) pool.push_back(std::make_unique<ImDrawListSplitter>());
        return *pool[d];
    }

    ImDrawList* list_;
    ImDrawListSplitter& splitter_;
};

}  // namespace

void paint_shadow(const Painter& painter, const Rect& rect, float radius, const Shadow& shadow) {
    // All four channels are tested: a colour with zero alpha but some red, green or blue left is
    // still painted.
    if (shadow.colour.a == 0 && shadow.colour.r == 0 && shadow.colour.g == 0 &&
        shadow.colour.b == 0)
        return;
    // Recording comes on top of painting and does not replace it. The record keeps the rectangle
    // as passed in, before offset and spread are applied.
    if (PaintRecorder* recorder = active_paint_recorder()) {
        PaintRecord r;
        r.kind = PaintKind::Shadow;
        r.colour = shadow.colour;
        r.rect = rect;
        r.points = {shadow.offset};
        r.width = shadow.blur;
        r.size = shadow.spread;
        r.radius = radius;
        recorder->add(std::move(r));
    }
    ImDrawList* list = painter.draw_list();
    const Rect base = rect.translated(shadow.offset).expanded(shadow.spread);
    const float half_blur = std::max(0.0f, shadow.blur) * 0.5f;
    // Corner circles big enough that the innermost ring still has a radius of 0 or more.
    const float r0 = std::min(
        {std::max(radius + shadow.spread, 0.0f), base.width() * 0.5f, base.height() * 0.5f});
    // The innermost ring has radius corner_radius - half_blur, so the corner radius must not be
    // below half the blur. A large card with radius 13 and blur 27 gets 13.5, and its rings run
    // from radius 0 to 27.
    const float corner_radius = std::max(r0, half_blur);
    const ImVec2 mid = base.centre();
    Rect centres = base.expanded(-corner_radius);
    // On a small rectangle the inset by corner_radius would turn the box inside out. At width 20
    // and corner radius 13.5 the left side would land at 13.5 and the right at 6.5; both are
    // pulled to the middle, 10.
    centres.min = ImVec2(std::min(centres.min.x, mid.x), std::min(centres.min.y, mid.y));
    centres.max = ImVec2(std::max(centres.max.x, mid.x), std::max(centres.max.y, mid.y));

    // A blurred shadow has nine outlines with eight strips between them; without blur one outline
    // is enough and the strip loop below does not run.
    const int rings = half_blur > 0.0f ? kShadowRings + 1 : 1;
    std::array<ShadowRing, kShadowRings + 1> outlines;
    std::array<ImU32, kShadowRings + 1> colours;
    for (int k = 0; k < rings; ++k) {
        // A single ring would divide zero by zero here, hence the separate case.
        const float t = rings == 1 ? 0.0f : static_cast<float>(k) / (rings - 1);
        // Runs from half the blur inside the grown edge to half outside it. With blur 27 and nine
        // rings, ring 4 lies exactly on the edge and has half the colour.
        const float d = -half_blur + t * 2.0f * half_blur;
        rounded_outline(centres, corner_radius + d, outlines[k]);
        colours[k] = packed(shadow.colour * (1.0f - smoothstep(t)));
    }
    constexpr int n = kShadowRingPoints;
    // With the texture coordinate fixed on a white texel, the vertex colours alone decide what is
    // seen.
    const ImVec2 uv = list->_Data->TexUvWhitePixel;
    // The solid inside: a fan over the innermost ring.
    list->PrimReserve((n - 2) * 3, n);
    // Read after PrimReserve, which may start a new vertex offset and reset the index, and before
    // the vertex writes, which advance it.
    const ImDrawIdx first = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    for (const ImVec2& p : outlines[0])
        list->PrimWriteVtx(p, uv, colours[0]);
    // Triangles (0, i, i + 1) for i from 1 to 42 make the 42 triangles, or 126 indices, reserved
    // above. A fan works because the outline is convex.
    for (int i = 1; i + 1 < n; ++i) {
        list->PrimWriteIdx(first);
        list->PrimWriteIdx(static_cast<ImDrawIdx>(first + i));
        list->PrimWriteIdx(static_cast<ImDrawIdx>(first + i + 1));
    }
    // The fade: a strip of quads between each ring and the next.
    for (int k = 0; k + 1 < rings; ++k) {
        // Reserved strip by strip: 44 quads of two triangles take 264 indices and 88 vertices. The
        // counts must match the writes below exactly.
        list->PrimReserve(n * 6, n * 2);
        const ImDrawIdx base_idx = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
        // Inner and outer points alternate, so point i of the inner ring is vertex 2i and its
        // outer partner is 2i + 1.
        for (int i = 0; i < n; ++i) {
            list->PrimWriteVtx(outlines[k][i], uv, colours[k]);
            list->PrimWriteVtx(outlines[k + 1][i], uv, colours[k + 1]);
        }
        for (int i = 0; i < n; ++i) {
            // Wraps from point 43 back to point 0, which closes the ring.
            const int j = (i + 1) % n;
            const auto a = static_cast<ImDrawIdx>(base_idx + 2 * i);
            const auto b = static_cast<ImDrawIdx>(base_idx + 2 * i + 1);
            const auto c = static_cast<ImDrawIdx>(base_idx + 2 * j);
            const auto d = static_cast<ImDrawIdx>(base_idx + 2 * j + 1);
            list->PrimWriteIdx(a);
            list->PrimWriteIdx(b);
            list->PrimWriteIdx(d);
            list->PrimWriteIdx(a);
            list->PrimWriteIdx(d);
            list->PrimWriteIdx(c);
        }
    }
}

// Two nested groups do the measuring: the inner one yields the size of the content alone, the
// outer one grows by the margins and becomes the last item. The backdrop can only be painted after
// both have ended, which is why the content is drawn into a separate channel first.
Rect with_backdrop(const Margins& margins, bool fill_width, FunctionRef<void()> content,
                   FunctionRef<void(const Painter&, const Rect&)> backdrop) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImDrawList* list = window->DrawList;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float available = ImGui::GetContentRegionAvail().x;
    Rect outer;
    {
        BackgroundSlot slot(list);
        ImGui::BeginGroup();
        ImGui::SetCursorScreenPos(start + ImVec2(margins.left, margins.top));
        ImGui::BeginGroup();
        // Pretends that something already reached the right margin, so the group is at least that
        // wide. With 300 points available and margins of 18 the content ends at 282, and the right
        // margin added below brings the frame to 300.
        if (fill_width)
            window->DC.CursorMaxPos.x =
                std::max(window->DC.CursorMaxPos.x, start.x + available - margins.right);
        content();
        ImGui::EndGroup();
        const ImVec2 content_max = ImGui::GetItemRectMax();
        // An empty item of the margins' size, placed at the content's bottom right corner,
        // stretches the outer group over the right and bottom margins.
        ImGui::SetCursorScreenPos(content_max);
        ImGui::Dummy(ImVec2(margins.right, margins.bottom));
        ImGui::EndGroup();
        outer = Rect{start, ImGui::GetItemRectMax()};
        // Has to happen while the slot is alive: its destructor puts channel 0 beneath channel 1,
        // and what is drawn later lands on top.
        slot.select_background();
        backdrop(Painter(list), outer);
    }
    return outer;
}

// The order is the stacking order: the fill covers the solid inside of the shadow, and the border
// lies on the fill.
void paint_frame_background(const Painter& painter, const Rect& outer, const FrameStyle& style) {
    if (style.shadow) paint_shadow(painter, outer, style.radius, *style.shadow);
    painter.rect_filled(outer, style.fill, style.radius);
    painter.rect_stroke(outer, style.stroke, style.stroke_width, style.radius);
}

Rect framed(const FrameStyle& style, FunctionRef<void()> content) {
    return with_backdrop(style.margins, style.fill_width, content,
                         [&style](const Painter& painter, const Rect& outer) {
                             paint_frame_background(painter, outer, style);
                         });
}

FrameStyle control_frame_style(float radius, const Margins& margins) {
    FrameStyle style;
    style.fill = rgb(0x1e2a3a);
    style.stroke = rgb(0x273545);
    style.stroke_width = 1.0f;
    style.radius = radius;
    style.margins = margins;
    return style;
}

FrameStyle card_frame_style() {
    FrameStyle style;
    style.fill = rgb(0x151e2b);
    style.stroke = rgb(0x273545);
    style.stroke_width = 1.0f;
    style.radius = 13.0f;
    style.margins = Margins::all(18.0f);
    // Half the blur fades outwards, so with the offset of 7 the shadow reaches 20.5 points below
    // the card and 6.5 above it. Neighbours need about that much room for it to show fully.
    style.shadow = Shadow{ImVec2(0.0f, 7.0f), 27.0f, 0.0f, premultiplied(0, 0, 0, 80)};
    return style;
}

// The inset of 13 equals the radius in card_frame_style, so the line covers just the straight part
// of the top edge. Change the two together.
void paint_card_top_line(const Painter& painter, const Rect& outer) {
    painter.line(ImVec2(outer.left() + 13.0f, outer.top() + 1.0f),
                 ImVec2(outer.right() - 13.0f, outer.top() + 1.0f), premultiplied(40, 43, 46, 40),
                 1.0f);
}

void at_least_tall(float min_height, FunctionRef<void()> content) {
    ImGui::BeginGroup();
    const float top = ImGui::GetCursorScreenPos().y;
    content();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The group takes its size from the lowest position reached, so raising that before EndGroup
    // makes it taller: content of 30 with a minimum of 50 gives 50, content of 70 stays at 70.
    window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, top + min_height);
    ImGui::EndGroup();
}

void equal_columns(const char* id, int count, FunctionRef<void(int)> column) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Half the spacing on both sides of a cell adds up to one full spacing between neighbours, and
    // NoPadOuterX drops it at the outer edges. The padding stays pushed while the columns run, so
    // a table begun inside one takes it too.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(spacing * 0.5f, 0.0f));
    if (ImGui::BeginTable(id, count,
                          ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoPadOuterX |
                              ImGuiTableFlags_NoClip)) {
        ImGui::TableNextRow();
        for (int i = 0; i < count; ++i) {
            ImGui::TableNextColumn();
            // Gives each column its own id scope, so that the same widget ids can be used in
            // several columns.
            ImGui::PushID(i);
            column(i);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

void within_width(float width, FunctionRef<void()> content) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float limit = ImGui::GetCursorScreenPos().x + std::max(width, 1.0f);
    const float saved_region = window->ContentRegionRect.Max.x;
    const float saved_work = window->WorkRect.Max.x;
    // Both limits move because the toolkit reads the available width from the content region in a
    // plain window and from the work rectangle inside a table. The smaller value wins, so nested
    // calls can narrow the width but not widen it.
    window->ContentRegionRect.Max.x = std::min(saved_region, limit);
    window->WorkRect.Max.x = std::min(saved_work, limit);
    content();
    window->ContentRegionRect.Max.x = saved_region;
    window->WorkRect.Max.x = saved_work;
}

Rect framed_full_width(FrameStyle style, FunctionRef<void()> content) {
    style.fill_width = true;
    // Measured before the frame moves the cursor. With 400 points available and margins of 18 the
    // content gets 364, counted from the left margin.
    const float inner = ImGui::GetContentRegionAvail().x - style.margins.left - style.margins.right;
    return framed(style, [&] { within_width(inner, content); });
}

void fill_scroll_area(const char* id, FunctionRef<void()> content, bool keep_width) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, 0u);
    if (ImGui::BeginChild(id, ImVec2(0.0f, 0.0f), false)) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // Without a bar its width is taken off by hand; with one the toolkit has already done so.
        // Nothing is restored, since the toolkit sets these limits anew when the window begins in
        // the next frame.
        if (keep_width && !window->ScrollbarY) {
            const float bar = ImGui::GetStyle().ScrollbarSize;
            window->WorkRect.Max.x -= bar;
            window->ContentRegionRect.Max.x -= bar;
        }
        content();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// With fill_width the frame is widened but the content's available width is not narrowed;
// section_card does both.
Rect card(FunctionRef<void()> content, bool fill_width) {
    FrameStyle style = card_frame_style();
    style.fill_width = fill_width;
    const Rect outer = framed(style, content);
    paint_card_top_line(Painter::window(), outer);
    return outer;
}

void section_card(FunctionRef<void()> content) {
    const Rect outer = framed_full_width(card_frame_style(), content);
    paint_card_top_line(Painter::window(), outer);
}

// The rectangle must already have its space in the layout: this adds an item for it but does not
// advance the cursor.
Response interact(const Rect& rect, std::string_view id, bool clickable) {
    Response response;
    response.rect = rect;
    // Recorded before the clipping test, so a widget scrolled out of sight is still found under
    // its id.
    record_widget(id, rect);
    const ImGuiID imgui_id = ImGui::GetID(id.data(), id.data() + id.size());
    const ImRect bb(rect.min, rect.max);
    // A clipped rectangle answers with its rectangle and no interaction.
    if (!ImGui::ItemAdd(bb, imgui_id)) return response;
    if (clickable) {
        response.clicked =
            ImGui::ButtonBehavior(bb, imgui_id, &response.hovered, &response.pressed);
        if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    } else {
        response.hovered = ImGui::ItemHoverable(bb, imgui_id);
    }
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // Reported only while the navigation highlight is visible, so mouse use alone does not make a
    // widget look focused.
    response.focused = g.NavId == imgui_id && !g.NavDisableHighlight;
    return response;
}

void hover_text(const Response& response, std::string_view text) {
    if (!response.hovered || text.empty()) return;
    ImGui::BeginTooltip();
    label(text, TextStyle{FontFamily::Proportional, 13.0f, rgb(0xb4c0cc)});
    ImGui::EndTooltip();
}

void vertical_space(float points) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points);
}

namespace {

// The toolkit floors the cursor to whole points after each line, so items allocate their
// height rounded up to keep a fractional size (a 10.5-point text) inside its frame.
ImVec2 allocated(ImVec2 size) {
    // 10.5 becomes 11. The width may stay fractional, since the flooring concerns the step to the
    // next line.
    return ImVec2(size.x, std::ceil(size.y));
}

}  // namespace

Rect label(std::string_view text, const TextStyle& style) {
    return label(text, style, measure_for_drawing(text, style));
}

// The layout gets the rounded height, while the returned box keeps the exact size. A clipped label
// still takes its space and returns its box; it is just not painted.
Rect label(std::string_view text, const TextStyle& style, const MeasuredText& measured) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::ItemSize(allocated(measured.size));
    const Rect box = Rect::from_size(pos, measured.size);
    if (ImGui::ItemAdd(ImRect(box.min, box.max), 0))
        Painter::window().text(pos, text, style, measured);
    return box;
}

Rect label(const RichText& text) {
    return label(text.text, text.style);
}

// The lines are views into `text`, which must outlive them. An empty text gives one empty line,
// and a trailing newline adds an empty line at the end.
std::vector<std::string_view> wrap_lines(std::string_view text, const TextStyle& style,
                                         float width) {
    std::vector<std::string_view> lines;
    ImFont* font = font_for(style.family, style.size);
    // The font measures at its own size, so the wanted size is passed as a ratio: 13-point text in
    // a font of size 26 gives 0.5.
    const float scale = style.size / font->FontSize;
    std::size_t paragraph_start = 0;
    while (paragraph_start <= text.size()) {
        std::size_t paragraph_end = text.find('\n', paragraph_start);
        if (paragraph_end == std::string_view::npos) paragraph_end = text.size();
        const char* s = text.data() + paragraph_start;
        const char* end = text.data() + paragraph_end;
        if (s == end) lines.emplace_back(s, 0);
        while (s < end) {
            const char* eol = font->CalcWordWrapPositionA(scale, s, end, width);
            if (eol <= s) {
                // Not even one character fits: take one whole UTF-8 sequence.
                unsigned int codepoint = 0;
                // Guarantees progress: without at least one byte consumed, a width narrower than
                // one character would loop forever.
                eol = s + std::max(1, ImTextCharFromUtf8(&codepoint, s, end));
            }
            const char* line_end = eol;
            // Blanks at a break belong to neither line: they are cut here from the end of this one
            // and skipped below before the next, so alignment sees the words alone.
            while (line_end > s && (line_end[-1] == ' ' || line_end[-1] == '\t'))
                --line_end;
            lines.emplace_back(s, static_cast<std::size_t>(line_end - s));
            s = eol;
            while (s < end && (*s == ' ' || *s == '\t'))
                ++s;
        }
        if (paragraph_end == text.size()) break;
        paragraph_start = paragraph_end + 1;
    }
    return lines;
}

Rect wrapped_label(std::string_view text, const TextStyle& style, float width, float align_x) {
    const float available = ImGui::GetContentRegionAvail().x;
    // The negated test also catches a width that is not a number. The result is at least 1 point,
    // even when no space is left.
    if (!(width > 0.0f) || width > available) width = std::max(available, 1.0f);
    const std::vector<std::string_view> lines = wrap_lines(text, style, width);
    const float line_height = text_size("", style).y;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 size(width, line_height * static_cast<float>(lines.size()));
    ImGui::ItemSize(allocated(size));
    const Rect box = Rect::from_size(pos, size);
    if (!ImGui::ItemAdd(ImRect(box.min, box.max), 0)) return box;
    const Painter painter = Painter::window();
    float y = pos.y;
    for (std::string_view line : lines) {
        // The same fraction sets both the position in the box and the anchor of the line: at 0.5
        // in a box of 200 the middle of the line sits at 100.
        painter.text(ImVec2(pos.x + width * align_x, y), line, style, ImVec2(align_x, 0.0f));
        y += line_height;
    }
    return box;
}

Row::Row(float spacing, float height)
    : start_(ImGui::GetCursorScreenPos()), spacing_(spacing), height_(height), x_(start_.x) {}

// The gap goes before an item, except the first, so none trails the row. An item of height 20 in a
// row of 28 starts 4 points down.
void Row::place(ImVec2 item_size) {
    if (placed_any_) x_ += spacing_;
    placed_any_ = true;
    ImGui::SetCursorScreenPos(ImVec2(x_, start_.y + (height_ - item_size.y) * 0.5f));
    x_ += item_size.x;
}

// Goes back to the start and reserves the whole row as one item, since place() left the cursor
// beside it. Items of 40 and 30 with spacing 6 reserve 76; a second call does nothing.
void Row::finish() {
    if (finished_) return;
    finished_ = true;
    ImGui::SetCursorScreenPos(start_);
    ImGui::Dummy(ImVec2(x_ - start_.x, height_));
}

RowFromRight::RowFromRight(float spacing)
    : start_(ImGui::GetCursorScreenPos()),
      spacing_(spacing),
      right_(start_.x + ImGui::GetContentRegionAvail().x) {}

// right_ holds the right edge for the next item. In a row 300 wide, an item of 100 starts at 200
// and the next one ends at 194 with spacing 6.
void RowFromRight::place(ImVec2 item_size) {
    right_ -= item_size.x;
    ImGui::SetCursorScreenPos(ImVec2(right_, start_.y));
    right_ -= spacing_;
    height_ = std::max(height_, item_size.y);
}

void RowFromRight::finish() {
    ImGui::SetCursorScreenPos(start_);
    // Reserves the height of the tallest item but no width, so the row does not widen the group
    // around it.
    ImGui::Dummy(ImVec2(0.0f, height_));
}

void centre_next(float width) {
    const float available = ImGui::GetContentRegionAvail().x;
    // Something wider than the available space starts at the left edge instead of moving out of
    // it.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (available - width) * 0.5f));
}

void centred_label(std::string_view text, const TextStyle& style) {
    centre_next(text_size(text, style).x);
    label(text, style);
}

ImVec2 padded_text_size(std::string_view text, const TextStyle& style, const Margins& margins) {
    const ImVec2 t = text_size(text, style);
    return ImVec2(t.x + margins.left + margins.right, t.y + margins.top + margins.bottom);
}

// Call it after the cell's content and before the next column, because the table reads the lowest
// position when it leaves the cell. `bottom` is a screen position, not a height.
void cap_cell_height(float bottom) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->DC.CursorMaxPos.y = std::min(window->DC.CursorMaxPos.y, bottom);
}

void spinner(float size, Colour colour, WindowRequests& window) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::ItemSize(ImVec2(size, size));
    const Rect box = Rect::from_size(pos, ImVec2(size, size));
    // Asked before the clipping test, so a spinner outside the visible area keeps the frames
    // coming as well.
    window.request_repaint();
    if (!ImGui::ItemAdd(ImRect(box.min, box.max), 0)) return;
    // An arc of 240° turning once a second and a quarter.
    constexpr int kPoints = 25;
    const float time = static_cast<float>(ImGui::GetTime());
    const float stroke = std::max(1.5f, size / 10.0f);
    // Insets the path so that the stroke stays inside the box: size 24 has a stroke of 2.4 and a
    // radius of 9.6, so its outer edge is at 10.8 of 12.
    const float radius = size * 0.5f - stroke;
    const float start = time * 2.0f * std::numbers::pi_v<float> * 0.8f;
    const float sweep = std::numbers::pi_v<float> * 4.0f / 3.0f;
    ImVec2 points[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        // 25 points make 24 segments of 10° each.
        const float a = start + sweep * static_cast<float>(i) / (kPoints - 1);
        points[i] =
            ImVec2(box.centre().x + std::cos(a) * radius, box.centre().y + std::sin(a) * radius);
    }
    Painter::window().polyline(points, colour, stroke);
}

float available_height() {
    return ImGui::GetContentRegionAvail().y;
}

bool fitted_scroll_area(const char* id, float width, float max_height, ImVec2 min_size,
                        FunctionRef<void()> content) {
    // Taken before the child begins, so the height is kept in the surrounding window's storage.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID height_key = ImGui::GetID(id) ^ 0x5eedu;
    // With nothing measured yet the area starts at max_height and settles in the next frame.
    const float measured = storage->GetFloat(height_key, max_height);
    // A height of 0 would ask the toolkit for all the space left.
    const float height = std::max({1.0f, min_size.y, std::min(measured, max_height)});
    if (!(width > 0.0f)) width = ImGui::GetContentRegionAvail().x;
    bool changed = false;
    if (ImGui::BeginChild(id, ImVec2(std::max(width, min_size.x), height), false,
                          ImGuiWindowFlags_NoBackground)) {
        content();
        const ImGuiWindow* area = ImGui::GetCurrentWindow();
        // Both positions move with the scroll offset, so their difference is the full content
        // height even while scrolled.
        const float content_height = area->DC.CursorMaxPos.y - area->DC.CursorStartPos.y;
        // The height is stored before limiting, so growth beyond max_height also answers true.
        if (content_height != measured) {
            storage->SetFloat(height_key, content_height);
            changed = true;
        }
    }
    ImGui::EndChild();
    return changed;
}

bool begin_filled_window(const char* id, const Rect& rect, Colour fill, ImVec2 padding) {
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::SetNextWindowPos(rect.min);
    ImGui::SetNextWindowSize(rect.size());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(fill));
    const bool open = ImGui::Begin(id, nullptr, kFlags);
    // The style applies to this window alone: it is popped before the caller draws, so windows
    // opened by the content keep their own look.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    return open;
}

// For example 1.02 becomes 33/32, which is 1.03125.
float round_to_32nds(float x) {
    return std::round(x * 32.0f) / 32.0f;
}

}  // namespace tidebell::ui
