// The "icons" view: every icon at 34 points and at stroke 0, the radar glyph, the logo mark at
// 34 and 30, the wave rule (the accent one too), and the bar chart with and without a
// reference line, one bar at exactly 50 %.
#include "ui/icons.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

#include "render_view.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;

// Registers one view at start-up; its factory makes a shared IconsView, and the closure it returns
// draws that view on each frame. The frame is a single window over the viewport's work area, laid
// out from top to bottom by the toolkit's cursor, with painter calls placed at positions read from
// that cursor. The names here and the IconKind values are indexed by the same k in icon_row, so
// their order must match. Raising kIconKindCount without adding a name would leave a null pointer
// at the end of the table.
constexpr const char* kIconNames[kIconKindCount] = {"Refresh", "Folder",    "Person",  "Search",
                                                    "Shield",  "Crosshair", "Sliders", "Swords",
                                                    "Cup",     "BarChart",  "Info",    "Share"};

// One row of icons in `size`-point squares on a control-coloured tile.
void icon_row(float size, float stroke) {
    for (int k = 0; k < kIconKindCount; ++k) {
        // SameLine cancels the line break after the previous tile. Before the first tile it would
        // pull the row up beside the caption, so k = 0 skips it.
        if (k > 0) ImGui::SameLine(0.0f, 14.0f);
        // The group turns the square and its name into one item, so the next SameLine clears the
        // wider of the two.
        ImGui::BeginGroup();
        // Read before Dummy, which moves the cursor on. Dummy reserves the space and the painter
        // then fills it at this position.
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(size, size));
        const Rect square = Rect::from_size(pos, ImVec2(size, size));
        const Painter painter = Painter::window();
        painter.rect_filled(square, palette::kControlFill, 6.0f);
        paint_icon(painter, square, static_cast<IconKind>(k), palette::kBodyText, stroke);
        label(kIconNames[k], TextStyle{FontFamily::Proportional, 9.5f, palette::kMutedText});
        ImGui::EndGroup();
    }
}

struct IconsView {
    StillWindow window;

    void draw() {
        // A second of toolkit time per frame, so the chart's bars have grown in the picture.
        ImGui::GetCurrentContext()->Time += 1.0;
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->WorkPos);
        ImGui::SetNextWindowSize(viewport->WorkSize);
        // Popped after End and outside the if, so the style stack balances even when Begin returns
        // false.
        ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(rgb(0x090d14)));
        constexpr ImGuiWindowFlags kFlags =
            ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
        if (ImGui::Begin("##icons", nullptr, kFlags)) {
            label(caption_text("ICONS AT 34, STROKE 1.7"));
            icon_row(34.0f, 1.7f);
            label(caption_text("ICONS AT 34, STROKE 0 (FILLED PARTS ONLY)"));
            icon_row(34.0f, 0.0f);
            label(caption_text("ICONS AT 68, STROKE 1.87"));
            icon_row(68.0f, 1.87f);

            label(caption_text("RADAR GLYPH, LOGO MARK AT 34 AND 30"));
            const ImVec2 pos = ImGui::GetCursorScreenPos();
            // The glyph's centre is half of this 104-point square, 52 points in from its corner on
            // both axes.
            ImGui::Dummy(ImVec2(104.0f, 104.0f));
            paint_radar_glyph(Painter::window(), ImVec2(pos.x + 52.0f, pos.y + 52.0f), 46.0f);
            ImGui::SameLine(0.0f, 24.0f);
            paint_logo_mark(34.0f);
            ImGui::SameLine(0.0f, 24.0f);
            paint_logo_mark(30.0f);

            label(caption_text("WAVE RULES: 300 PT, ACCENT, 48 PT, 47 PT (NOTHING)"));
            const Painter painter = Painter::window();
            ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::Dummy(ImVec2(400.0f, 40.0f));
            paint_wave_rule(painter, at.x, at.x + 300.0f, at.y + 8.0f, palette::kBodyText);
            paint_wave_rule(painter, at.x, at.x + 300.0f, at.y + 22.0f, palette::kAccent);
            // This span is 368 - 320 = 48 points and the next is 367 - 320 = 47, one on each side
            // of the length below which the caption expects nothing.
            paint_wave_rule(painter, at.x + 320.0f, at.x + 368.0f, at.y + 8.0f, palette::kBodyText);
            paint_wave_rule(painter, at.x + 320.0f, at.x + 367.0f, at.y + 22.0f,
                            palette::kBodyText);

            const std::vector<ChartBar> bars = {
                {"00–04", 47.5, rgb(0xfb923c)}, {"04–08", 50.0, rgb(0xfacc15)},
                {"08–12", 53.2, rgb(0x4ade80)}, {"12–16", 58.9, rgb(0x22d3ee)},
                {"16–20", 44.1, rgb(0xf87171)}, {"20–24", 61.0, rgb(0xc084fc)}};
            ImGui::BeginGroup();
            label(caption_text("LINE CHART, NO REFERENCE (ONE BAR AT 50 %)"));
            // Each chart needs its own child name, since the name gives the child its ID within
            // the window. Side by side they take 560 + 24 + 560 = 1144 points.
            ImGui::BeginChild("chart1", ImVec2(560.0f, 240.0f));
            paint_line_chart(bars, 176.0f, std::nullopt, window);
            ImGui::EndChild();
            ImGui::EndGroup();
            ImGui::SameLine(0.0f, 24.0f);
            ImGui::BeginGroup();
            label(caption_text("LINE CHART WITH REFERENCE"));
            ImGui::BeginChild("chart2", ImVec2(560.0f, 240.0f));
            // The reference of 55 falls among the values: 58.9 and 61.0 lie above it, the other
            // four bars below.
            paint_line_chart(bars, 176.0f, ChartReference{55.0, "Server 55%"}, window);
            ImGui::EndChild();
            ImGui::EndGroup();
        }
        ImGui::End();
        ImGui::PopStyleColor();
    }
};

const ViewRegistration kIcons("icons", [](const RenderArgs&) -> DrawFrame {
    auto view = std::make_shared<IconsView>();
    return [view] { view->draw(); };
});

}  // namespace

}  // namespace tidebell::render_view
