/*
 * Draws the window's icons, glyphs and charts through `Painter`, each call issuing its shapes anew
 * for the current frame. Icon shapes are written as fractions of an inset square that `IconBox`
 * turns into screen positions, while `arc` supplies the points of round strokes for both icons and
 * the logo. `paint_logo_mark` and `paint_line_chart` take their place from the ImGui cursor and
 * reserve space there; the other painters draw only at the coordinates they are given. For a
 * chart, `chart_scale` first fixes the value range, and every height is then measured from that
 * one scale. The only state kept between frames is the time a chart first showed, held in ImGui's
 * storage.
 */
#include "ui/icons.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "ui/layout.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

// Maps the icon table's fractional coordinates into the inset square.
struct IconBox {
    float left;
    float top;
    float w;
    float h;

    // Nothing is clamped, so fractions outside 0 to 1 land outside the inset square. For a
    // 100-point square at the origin the inset is 12 and `w` is 76, so 0.5 maps to 12 + 38 = 50.
    ImVec2 at(float fx, float fy) const { return ImVec2(left + fx * w, top + fy * h); }
};

// Points on the circle around `centre` from `from_deg` in `count` steps of `step_deg`
// (0° right, 90° down).
std::vector<ImVec2> arc(ImVec2 centre, float radius, float from_deg, float step_deg, int count) {
    std::vector<ImVec2> points;
    // `count` is the number of points, one more than the number of steps drawn between them. It
    // must not be negative, as the cast would turn it into a huge reservation.
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Screen y grows downwards, so a positive step runs clockwise.
        const float a = (from_deg + step_deg * static_cast<float>(i)) * kDegree;
        points.push_back(ImVec2(centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius));
    }
    return points;
}

ImVec2 add(ImVec2 a, ImVec2 b) {
    return ImVec2(a.x + b.x, a.y + b.y);
}

// The line from `from` towards `to`, shortened at both ends by `cut` along its direction.
void shortened_line(const Painter& p, ImVec2 from, ImVec2 to, float cut, Colour colour,
                    float width) {
    ImVec2 dir(to.x - from.x, to.y - from.y);
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    // When both ends coincide the direction stays (0, 0), which avoids a division by zero. `cut`
    // is not checked against the length: ends closer than twice `cut` would cross over.
    if (length > 0.0f) dir = ImVec2(dir.x / length, dir.y / length);
    p.line(ImVec2(from.x + dir.x * cut, from.y + dir.y * cut),
           ImVec2(to.x - dir.x * cut, to.y - dir.y * cut), colour, width);
}

// The bar's colour moved 45 % of the way to white, opaque.
Colour towards_white(Colour c) {
    auto channel = [](std::uint8_t v) {
        // A channel of 100 becomes 100 + 155 × 0.45 = 169.75, rounded to 170. The result stays
        // between `v` and 255, so the narrowing cast cannot overflow.
        return static_cast<std::uint8_t>(std::lround(v + (255.0 - v) * 0.45));
    };
    return Colour{channel(c.r), channel(c.g), channel(c.b), 255};
}

}  // namespace

void paint_icon(const Painter& p, const Rect& rect, IconKind kind, Colour colour,
                float stroke_width) {
    // The inset comes from the width alone and is used for the height too, and the radii below
    // scale with the width. Callers should pass a square: in any other shape points stretch with
    // the box while circles stay round.
    const float inset = rect.width() * 0.12f;
    const IconBox b{rect.left() + inset, rect.top() + inset, rect.width() - 2.0f * inset,
                    rect.height() - 2.0f * inset};
    const float w = b.w;
    const float sw = stroke_width;
    auto line = [&](float x1, float y1, float x2, float y2) {
        p.line(b.at(x1, y1), b.at(x2, y2), colour, sw);
    };
    auto path = [&](std::initializer_list<std::array<float, 2>> fractions, bool closed) {
        std::vector<ImVec2> points;
        for (const auto& f : fractions)
            points.push_back(b.at(f[0], f[1]));
        p.polyline(points, colour, sw, closed);
    };
    // There is no default case, so a kind added to the enum draws nothing until it gets a case
    // here.
    switch (kind) {
        case IconKind::Refresh: {
            const float r = 0.34f * w;
            // 29 points make 28 steps, which cover 342° from -63° to 279° and leave an 18° gap
            // just right of the top. The arrowhead's two strokes start at the last point, so they
            // follow the arc if its angles change.
            const std::vector<ImVec2> points = arc(b.at(0.5f, 0.5f), r, -63.0f, 342.0f / 28, 29);
            p.polyline(points, colour, sw);
            const ImVec2 end = points.back();
            p.line(end, add(end, ImVec2(-0.45f * r, -0.05f * r)), colour, sw);
            p.line(end, add(end, ImVec2(0.1f * r, -0.5f * r)), colour, sw);
            break;
        }
        case IconKind::Folder:
            path({{0.08f, 0.3f},
                  {0.4f, 0.3f},
                  {0.5f, 0.44f},
                  {0.92f, 0.44f},
                  {0.92f, 0.82f},
                  {0.08f, 0.82f}},
                 true);
            break;
        case IconKind::Person:
            p.circle(b.at(0.5f, 0.34f), 0.17f * w, colour, sw);
            // 20 steps of 9° from 180° pass through 270°, which is up on screen, so this is the
            // upper half of a circle: the shoulders below the head.
            p.polyline(arc(b.at(0.5f, 0.95f), 0.34f * w, 180.0f, 9.0f, 21), colour, sw);
            break;
        case IconKind::Search:
            p.circle(b.at(0.42f, 0.42f), 0.26f * w, colour, sw);
            line(0.62f, 0.62f, 0.86f, 0.86f);
            break;
        case IconKind::Shield:
            path({{0.5f, 0.1f},
                  {0.86f, 0.24f},
                  {0.86f, 0.55f},
                  {0.5f, 0.9f},
                  {0.14f, 0.55f},
                  {0.14f, 0.24f}},
                 true);
            break;
        case IconKind::Crosshair:
            p.circle(b.at(0.5f, 0.5f), 0.34f * w, colour, sw);
            p.circle(b.at(0.5f, 0.5f), 0.14f * w, colour, sw);
            line(0.5f, 0.02f, 0.5f, 0.18f);
            line(0.5f, 0.82f, 0.5f, 0.98f);
            line(0.02f, 0.5f, 0.18f, 0.5f);
            line(0.82f, 0.5f, 0.98f, 0.5f);
            break;
        case IconKind::Sliders:
            line(0.1f, 0.26f, 0.9f, 0.26f);
            line(0.1f, 0.5f, 0.9f, 0.5f);
            line(0.1f, 0.74f, 0.9f, 0.74f);
            p.disc(b.at(0.66f, 0.26f), 0.07f * w, colour);
            p.disc(b.at(0.34f, 0.5f), 0.07f * w, colour);
            p.disc(b.at(0.58f, 0.74f), 0.07f * w, colour);
            break;
        case IconKind::Swords:
            line(0.16f, 0.84f, 0.78f, 0.18f);
            line(0.84f, 0.84f, 0.22f, 0.18f);
            line(0.66f, 0.14f, 0.86f, 0.34f);
            line(0.14f, 0.34f, 0.34f, 0.14f);
            break;
        case IconKind::Cup:
            path({{0.16f, 0.28f}, {0.22f, 0.7f}, {0.5f, 0.86f}, {0.78f, 0.7f}, {0.84f, 0.28f}},
                 false);
            line(0.16f, 0.42f, 0.84f, 0.42f);
            break;
        case IconKind::BarChart:
            line(0.26f, 0.78f, 0.26f, 0.48f);
            line(0.5f, 0.78f, 0.5f, 0.28f);
            line(0.74f, 0.78f, 0.74f, 0.08f);
            break;
        case IconKind::Info:
            p.circle(b.at(0.5f, 0.5f), 0.42f * w, colour, sw);
            // The dot's radius follows the stroke, not the box, to match the stem below it: a
            // stroke of 2 gives a radius of 1.7.
            p.disc(b.at(0.5f, 0.28f), 0.85f * sw, colour);
            line(0.5f, 0.46f, 0.5f, 0.74f);
            break;
        case IconKind::Share: {
            const ImVec2 a = b.at(0.78f, 0.2f);
            const ImVec2 bb = b.at(0.22f, 0.5f);
            const ImVec2 c = b.at(0.78f, 0.8f);
            const float r = 0.115f * w;
            p.circle(a, r, colour, sw);
            p.circle(bb, r, colour, sw);
            p.circle(c, r, colour, sw);
            // The lines are aimed from centre to centre, so the cut takes off the circle's radius
            // plus one stroke width to keep them out of the rings.
            shortened_line(p, bb, a, r + sw, colour, sw);
            shortened_line(p, bb, c, r + sw, colour, sw);
            break;
        }
    }
}

void paint_radar_glyph(const Painter& p, ImVec2 c, float r) {
    const Colour faint = premultiplied(17, 21, 27, 71);
    p.circle(c, r / 3.0f, faint, 1.0f);
    p.circle(c, 2.0f * r / 3.0f, faint, 1.0f);
    p.circle(c, r, faint, 1.0f);
    p.line(ImVec2(c.x - r, c.y), ImVec2(c.x + r, c.y), faint, 1.0f);
    p.line(ImVec2(c.x, c.y - r), ImVec2(c.x, c.y + r), faint, 1.0f);
    // An offset of 0.7 on both axes has a length of about 0.99 r, so the sweep ends just inside
    // the outer ring.
    p.line(c, ImVec2(c.x + 0.7f * r, c.y - 0.7f * r), premultiplied(30, 38, 48, 128), 1.0f);
}

void paint_logo_mark(float s) {
    // The position must be read before `Dummy`, which reserves the square and moves the cursor on.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(s, s));
    const Painter p = Painter::window();
    const ImVec2 c(pos.x + s * 0.5f, pos.y + s * 0.5f);
    p.disc(c, 0.456f * s, rgb(0x05080d));
    // The lower bound takes over below a size of 20, where 0.07 × s falls under 1.4, so the ring
    // stays visible in small marks.
    const float ring_width = std::max(0.07f * s, 1.4f);
    // Two half circles of 28 steps each: the upper half from 180° to 360°, then the lower from 0°
    // to 180°, meeting at the left and right.
    p.polyline(arc(c, 0.412f * s, 180.0f, 180.0f / 28, 29), rgb(0xcfd6de), ring_width);
    p.polyline(arc(c, 0.412f * s, 0.0f, 180.0f / 28, 29), rgb(0xe23d4d), ring_width);
    const float half = 0.28f * s;
    paint_icon(p, Rect{ImVec2(c.x - half, c.y - half), ImVec2(c.x + half, c.y + half)},
               IconKind::BarChart, rgb(0xe23d4d), std::max(0.065f * s, 1.6f));
}

void paint_wave_rule(const Painter& p, float x0, float x1, float baseline_y, Colour colour) {
    const float width = x1 - x0;
    // NaN compares false with 48, so it needs its own test; a width that is not finite would make
    // the integer cast below undefined. The comparison also turns away reversed ends.
    if (!std::isfinite(width) || width < 48.0f) return;
    // The factor is 2π / 96, one wave every 96 points, starting on the baseline at `x0`.
    auto wave = [&](float x) { return baseline_y + 0.8f * std::sin((x - x0) * 0.06544985f); };
    auto fade = [&](float x) {
        // `t` is the position along the rule. Opacity rises over the first 18 % and falls over the
        // last 18 %: at t = 0.09 it is half, from 0.18 to 0.82 it is full.
        const float t = std::clamp((x - x0) / width, 0.0f, 1.0f);
        return std::min(1.0f, std::max(0.0f, std::min(t, 1.0f - t) / 0.18f));
    };
    const int segments = static_cast<int>(std::ceil(width / 12.0f));
    ImVec2 previous(x0, baseline_y);
    for (int k = 1; k <= segments; ++k) {
        // The last segment is cut off at `x1`: a width of 100 gives 9 segments, the last running
        // from 96 to 100.
        const float x = std::min(x0 + 12.0f * static_cast<float>(k), x1);
        const ImVec2 next(x, wave(x));
        const float alpha = 0.34f * fade((previous.x + x) * 0.5f);
        if (alpha > 0.01f) p.line(previous, next, colour * alpha, 1.0f);
        previous = next;
    }
    int tick = 0;
    // Ticks start a quarter wave in and follow every half wave, so they sit on the wave's extremes
    // in turn. `tick` advances even when a faint one is skipped, which keeps the pattern of taller
    // ticks in place.
    for (float x = x0 + 24.0f; x < x1 - 8.0f; x += 48.0f, ++tick) {
        const float alpha = 0.28f * fade(x);
        if (alpha <= 0.01f) continue;
        const float height = tick % 4 == 0 ? 3.0f : 2.0f;
        const float y = wave(x) + 1.0f;
        p.rect_filled(Rect{ImVec2(x, y), ImVec2(x + 1.0f, y + height)}, colour * alpha);
    }
}

ChartScale chart_scale(std::span<const ChartBar> bars,
                       const std::optional<ChartReference>& reference) {
    // Starting both ends at 50 keeps the 50 % line on the scale even when every bar lies on one
    // side of it, or there are no bars.
    double smallest = 50.0;
    double largest = 50.0;
    for (const ChartBar& bar : bars) {
        if (std::isnan(bar.value)) continue;
        smallest = std::min(smallest, bar.value);
        largest = std::max(largest, bar.value);
    }
    ChartScale scale{smallest - 2.0, largest + 2.0, 1.0};
    if (reference) {
        // Bars of 44 and 61 give 42 to 63; a reference of 40 then lowers `lo` to 39, for a span of
        // 24.
        scale.lo = std::min(scale.lo, reference->value - 1.0);
        scale.hi = std::max(scale.hi, reference->value + 1.0);
    }
    scale.span = std::max(scale.hi - scale.lo, 1.0);
    return scale;
}

void paint_line_chart(std::span<const ChartBar> bars, float height,
                      const std::optional<ChartReference>& reference, WindowRequests& window) {
    // This must come first: `bars.front()` and the division by the number of bars below need at
    // least one.
    if (bars.empty()) return;
    const ChartScale scale = chart_scale(bars, reference);

    // Growth: the first time this data set shows is kept in the toolkit's state storage.
    const std::string identity = fmt::format("line_chart/{}/{}", bars.front().label, bars.size());
    // The key holds only the first label and the number of bars, so a change of values alone does
    // not start the growth again.
    const ImGuiID id = ImGui::GetID(identity.c_str());
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const double now = ImGui::GetTime();
    // -1 marks a chart not shown before, as ImGui's time is never negative. The pointer holds only
    // until another value is added to the storage, so it is used up here, before any drawing.
    float* first_shown = storage->GetFloatRef(id, -1.0f);
    if (*first_shown < 0.0f) *first_shown = static_cast<float>(now);
    const double f = std::clamp(4.0 * (now - static_cast<double>(*first_shown)), 0.0, 1.0);
    // Growth takes a quarter of a second and slows towards its end: after 0.125 s, f is 0.5 and
    // the bars stand at 1 - 0.125 = 87.5 % of their length.
    const float growth = static_cast<float>(1.0 - std::pow(1.0 - f, 3.0));
    if (f < 1.0) window.request_repaint();

    framed(control_frame_style(10.0f, Margins::all(12.0f)), [&] {
        const float chart_width = std::max(1.0f, ImGui::GetContentRegionAvail().x - 12.0f);
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        // The extra 18 points below the plot hold the bars' labels.
        ImGui::Dummy(ImVec2(chart_width, height + 18.0f));
        const Painter p = Painter::window();
        const float left = pos.x;
        const float right = pos.x + chart_width;
        const float top = pos.y;
        const float y0 = top + height;
        auto y_of = [&](double v) {
            // `lo` falls on the base line and `hi` 16 points below the top, which leaves room for
            // the value texts. With a height of 120 and a scale from 39 to 63, 50 % lies 11 / 24 ×
            // 104, about 47.7 points, above the base.
            return static_cast<float>(y0 - (v - scale.lo) / scale.span * (height - 16.0f));
        };
        const TextStyle axis_text{FontFamily::Semibold, 9.0f, rgb(0xb4c0cc)};

        p.line(ImVec2(left, y0), ImVec2(right, y0), rgb(0x273545), 1.0f);
        const float y50 = y_of(50.0);
        p.line(ImVec2(left, y50), ImVec2(right, y50), rgb(0x4d637d), 1.2f);
        p.text(ImVec2(left + 1.0f, y50 - 2.0f), "50%", axis_text, ImVec2(0.0f, 1.0f));

        if (reference) {
            const float yr = y_of(reference->value);
            const Colour dash = premultiplied(144, 154, 163, 204);
            // Dashes are 5 points long with gaps of 4, the last one clipped at the right edge.
            for (float x = left; x < right; x += 9.0f)
                p.line(ImVec2(x, yr), ImVec2(std::min(x + 5.0f, right), yr), dash, 1.0f);
            p.text(ImVec2(right - 1.0f, yr - 2.0f), reference->label, axis_text,
                   ImVec2(1.0f, 1.0f));
        }

        const float slot = chart_width / static_cast<float>(bars.size());
        const float bar_width = std::clamp(slot / 2.0f, 22.0f, 60.0f);
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const ChartBar& bar = bars[i];
            const float x = left + (static_cast<float>(i) + 0.5f) * slot;
            const bool up = bar.value >= 50.0;
            // Growth is applied to the distance on screen from the 50 % line, so bars above and
            // below it reach full length together.
            const float value_end = y50 + (y_of(bar.value) - y50) * growth;
            const float bar_left = x - bar_width / 2.0f;
            const float bar_right = x + bar_width / 2.0f;
            // A bar shorter than a point has no body or cap, but its value and label are still
            // drawn.
            if (std::fabs(value_end - y50) >= 1.0f) {
                const Rect body{ImVec2(bar_left, std::min(value_end, y50)),
                                ImVec2(bar_right, std::max(value_end, y50))};
                p.rect_filled(body, bar.colour * 0.85f, 4.0f, up ? kCornersTop : kCornersBottom);
                // The 2-point cap line is moved one point back towards the 50 % line so that it
                // lies within the bar's end.
                const float cap_y = up ? value_end + 1.0f : value_end - 1.0f;
                p.line(ImVec2(bar_left, cap_y), ImVec2(bar_right, cap_y), towards_white(bar.colour),
                       2.0f);
            }
            // A value that is not a number has no place on the scale: no bar and no text.
            if (std::isfinite(bar.value)) {
                const TextStyle value_text{FontFamily::Display, 12.5f, bar.colour};
                // The text shows the final value from the first frame; only its position moves
                // with the growing bar.
                p.text(ImVec2(x, up ? value_end - 3.0f : value_end + 3.0f),
                       fmt::format("{:.0f}%", bar.value), value_text,
                       ImVec2(0.5f, up ? 1.0f : 0.0f));
            }
            p.text(ImVec2(x, top + height + 18.0f), bar.label,
                   TextStyle{FontFamily::Proportional, 9.5f, rgb(0x7e8c9a)}, ImVec2(0.5f, 1.0f));
        }
    });
}

}  // namespace tidebell::ui
