// The window's vector icons and small decorations, drawn from lines, circles and paths so
// they scale with the zoom and take any colour: the icon painter, the radar glyph, the logo
// mark, the wave rule under the title, and the win-rate bar chart.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ui/paint.hpp"

namespace tidebell::ui {

class WindowRequests;

enum class IconKind : std::uint8_t {
    Refresh,
    Folder,
    Person,
    Search,
    Shield,
    Crosshair,
    Sliders,
    Swords,
    Cup,
    BarChart,
    Info,
    Share,
};
inline constexpr int kIconKindCount = 12;

// Paints an icon inside `rect` (inset by 12 % of its width on every side). Strokes use
// `stroke_width`; with 0 only the filled parts show.
void paint_icon(const Painter& painter, const Rect& rect, IconKind kind, Colour colour,
                float stroke_width);

// Three rings, a cross and a sweep line: the backdrop of empty states and status lines.
void paint_radar_glyph(const Painter& painter, ImVec2 centre, float radius);

// The program's round logo mark; allocates a `size` × `size` square at the cursor.
void paint_logo_mark(float size);

// A faint wavy rule from `x0` to `x1` around `baseline_y`, fading in and out at its ends.
void paint_wave_rule(const Painter& painter, float x0, float x1, float baseline_y, Colour colour);

struct ChartBar {
    std::string label;
    double value = 0.0;  // a percentage
    Colour colour;
};

struct ChartReference {
    double value = 0.0;  // a percentage
    std::string label;
};

// The value range a chart's height shows: 50 % and every bar (and the reference) with room
// to spare.
struct ChartScale {
    double lo = 0.0;
    double hi = 0.0;
    double span = 1.0;
};
ChartScale chart_scale(std::span<const ChartBar> bars,
                       const std::optional<ChartReference>& reference);

// The bar chart of win rates in a frame, full width, `height` + 18 points tall plus the
// frame's margins. Bars grow from the 50 % line when a data set first shows; `window` is asked
// for frames until they have grown.
void paint_line_chart(std::span<const ChartBar> bars, float height,
                      const std::optional<ChartReference>& reference, WindowRequests& window);

}  // namespace tidebell::ui
