/*
 * Draws the penetration card once for AP, HE and SAP and checks its layout from the recorded
 * paint: caption, then label and value rows, then the wrapped summary. The expected order runs
 * from top to bottom, and the bottom of the last label separates the rows from the summary lines.
 */
#include "ui/armory/pen_card.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

using testing::HeadlessImGui;

// The labels are listed in the order they appear on the card; the summary is the full sentence
// before wrapping.
struct CardCase {
    ShellSpec shell;
    std::vector<std::string> labels;
    std::string summary;
};

TEST(PenetrationCard, ShowsTheRowsAndSummaryOfTheShellKind) {
    // 460 / 14.3 = 32.17, shown as 32.2. HE with IFHE: 152 / 6 floors to 25, times 1.25 floors to
    // 31.
    const CardCase cases[] = {
        {ShellSpec{460, 700, 6, ShellKind::AP, false},
         {"Overmatch", "Ricochet", "Normalize"},
         "460 mm AP overmatches ≤ 32.2 mm, normalizes 6.0°."},
        {ShellSpec{152, 0, 6, ShellKind::HE, true},
         {"HE pen", "Angle"},
         "152 mm HE penetrates ≤ 31 mm flat, at any angle."},
        {ShellSpec{203, 0, 6, ShellKind::SAP, false},
         {"Overmatch", "Ricochet", "Normalize"},
         "203 mm SAP — no overmatch, but IMPROVED ricochet angles (65–75°) bite far steeper "
         "plates than AP. Normalizes 7.0°."},
    };
    HeadlessImGui gui(500, 600);
    for (const CardCase& c : cases) {
        // A new recorder for each shell keeps one card's texts out of the next card's checks.
        PaintRecorder recorder;
        gui.frames(1, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration);
            penetration_card(c.shell);
            ImGui::End();
        });
        const PaintRecord* caption = recorder.find_text("PENETRATION MODEL");
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->size, 11.0f);

        const auto rows = penetration_card_rows(c.shell.kind);
        // Stops here on a mismatch, since the loop indexes both lists with the same i.
        ASSERT_EQ(rows.size(), c.labels.size());
        float previous = caption->rect.bottom();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].label, c.labels[i]);
            const PaintRecord* label = recorder.find_text(rows[i].label);
            const PaintRecord* value = recorder.find_text(rows[i].value);
            ASSERT_TRUE(label && value) << rows[i].label;
            EXPECT_EQ(label->colour, rgb(0xe23d4d));
            EXPECT_EQ(label->family, FontFamily::Semibold);
            EXPECT_EQ(value->size, 10.5f);
            EXPECT_GT(value->rect.left(), label->rect.right());
            EXPECT_GT(label->rect.top(), previous);
            previous = label->rect.bottom();
        }

        std::string summary;
        for (const PaintRecord& r : recorder.of_kind(PaintKind::Text)) {
            // Row values have the same size of 10.5, so the position below the last label is what
            // tells the summary lines apart.
            if (r.size == 10.5f && r.rect.top() > previous)
                summary += (summary.empty() ? "" : " ") + r.text;
        }
        EXPECT_EQ(summary, c.summary);  // wrapped at spaces into lines of the card's width

        const auto lines = recorder.of_kind(PaintKind::Line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].colour, premultiplied(40, 43, 46, 40));
    }
}

}  // namespace
}  // namespace tidebell::ui
