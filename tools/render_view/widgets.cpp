// The "widgets" view: every widget of the kit in each of its looks, hovered and pressed ones
// included (the pointer is placed over them while they draw).
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render_view.hpp"
#include "ui/layout.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;

// Draws `widget` with the pointer over the point `offset` from the cursor, pressed or not.
void with_pointer(ImVec2 offset, bool pressed, const std::function<void()>& widget) {
    // Widgets find the pointer through ImGui's per-frame input state, which NewFrame has already
    // settled by now. This function overwrites that state just before the widget runs and undoes
    // it right after, so one frame can hold many hovered and pressed widgets side by side.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 saved = io.MousePos;
    // The cursor is the top-left corner of the next item, so the offset counts from the widget's
    // own corner: with the cursor at (100, 40), an offset of (6, 6) puts the pointer at (106, 46).
    io.MousePos = ImGui::GetCursorScreenPos() + offset;
    // ImGui picks the hovered window when the frame starts, from the real pointer. Moving the
    // pointer now does not change that choice, and items in a window that is not the hovered one
    // fail the hover test.
    g.HoveredWindow = g.CurrentWindow;
    if (pressed) {
        // Held and just-clicked are separate flags that ImGui derives from each other only at the
        // start of a frame, so both are set by hand.
        io.MouseDown[0] = true;
        io.MouseClicked[0] = true;
    }
    widget();
    // The button is put back to up, not to an earlier state; the pointer position is restored from
    // the saved value.
    io.MouseDown[0] = false;
    io.MouseClicked[0] = false;
    io.MousePos = saved;
    // The ids must go too. While one item is recorded as hovered or active, ImGui refuses hover to
    // the others, so the next widget drawn through here would look idle. Without a hovered window,
    // plain widgets drawn later do not react to the real pointer either.
    g.HoveredId = 0;
    g.HoveredWindow = nullptr;
    ImGui::ClearActiveID();
}

// The widget has to start at the cursor and be larger than 6 px both ways, or the pointer misses
// it; with_pointer takes another offset where a different spot is wanted.
void hovered(const std::function<void()>& widget) {
    with_pointer(ImVec2(6, 6), false, widget);
}

// The widget sees the button go down but no release, since the press is dropped as soon as it
// returns. The same press is played again in the next frame.
void pressed(const std::function<void()>& widget) {
    with_pointer(ImVec2(6, 6), true, widget);
}

void heading(const char* text) {
    vertical_space(6.0f);
    label(caption_text(text));
    accent_rule();
}

// Call this before hovered or pressed, not inside their lambda: with_pointer reads the cursor
// before the widget runs, and without this step the cursor still stands at the start of the next
// line.
void same_line() {
    ImGui::SameLine();
}

// Holds what the widgets need from one frame to the next. draw opens a window over the viewport
// and a table of three cells, and each column function fills one cell from top to bottom.
struct WidgetsView {
    StillWindow window;
    // Nothing here is clicked: the status the sign-in button would fetch is never asked for.
    std::function<nlohmann::json()> fetch_status = [] { return nlohmann::json::object(); };
    // The loading and the error banner in column three are both given this cache and the flag
    // below, so they draw from one sign-in state.
    SignInStatusCache wg_status;
    bool show_wg_auth = false;

    void column_one() {
        heading("TEXT STYLES");
        label(strong_text("Strong 22", 22.0f));
        label(strong_text("Strong 18 — the usual title", 18.0f));
        label(strong_text("Strong 14.5", 14.5f));
        label(caption_text("Caption 11"));

        heading("TINTED CHIPS AND BADGES");
        tinted_chip("LB #12", palette::kAmber);
        same_line();
        tinted_chip("R1 ***", rgb(0xe6c25a));
        same_line();
        hovered([] { tinted_chip("hovered", rgb(0x52bf9f)); });
        same_line();
        badge_with_tooltip("badge", rgb(0xc084fc), "A hover text");

        heading("CHOICE CHIPS");
        choice_chip("Fleet", false);
        same_line();
        choice_chip("Table", true);
        same_line();
        hovered([] { choice_chip("hovered", false); });
        same_line();
        hovered([] { choice_chip("hovered sel.", true); });

        heading("STATUS CHIPS");
        status_chip("Connected", rgb(0x5cb892));
        same_line();
        status_chip("Waiting", palette::kAmber);
        same_line();
        hovered([] { status_chip("hovered", rgb(0xe06b63)); });

        heading("BUTTONS");
        secondary_button("Secondary");
        same_line();
        hovered([] { secondary_button("Hovered"); });
        same_line();
        pressed([] { secondary_button("Pressed"); });
        // "Hovered" and "Pressed" are labels in the row of secondary buttons as well. The extra id
        // scope keeps ids made from those labels apart.
        ImGui::PushID("primary");
        primary_button("Primary");
        same_line();
        hovered([] { primary_button("Hovered"); });
        same_line();
        pressed([] { primary_button("Pressed"); });
        ImGui::PopID();

        heading("SEGMENTED TABS");
        const std::vector<std::string> tabs = {"Battle", "History", "Clan", "Matchmaking"};
        // The second strip selects index 1 while the pointer is over index 2, so the selected and
        // the hovered look appear next to each other.
        segmented_tabs(tabs, 0, true);
        // The pointer over the third tab: the hover slot and the key hint.
        with_pointer(ImVec2(170, 12), false, [&] { segmented_tabs(tabs, 1, true); });
    }

    void column_two() {
        heading("ICON BUTTONS");
        icon_button(IconKind::Sliders, "", false);
        same_line();
        hovered([] { icon_button(IconKind::Refresh, "", false); });
        same_line();
        pressed([] { icon_button(IconKind::Folder, "", false); });
        same_line();
        icon_button(IconKind::Person, "", true);
        same_line();
        icon_button(IconKind::Info, "", false);
        same_line();
        icon_button(IconKind::Search, "", false);

        heading("CLOSE AND WINDOW BUTTONS");
        close_button();
        same_line();
        with_pointer(ImVec2(11, 11), false, [] { close_button(); });
        same_line();
        window_control_button(WindowControl::Minimise);
        same_line();
        window_control_button(WindowControl::Maximise);
        same_line();
        window_control_button(WindowControl::Close);
        same_line();
        hovered([] { window_control_button(WindowControl::Minimise); });
        same_line();
        hovered([] { window_control_button(WindowControl::Close); });

        heading("NOTICE BANNER");
        notice_banner("Statistics are delayed: the service answers slowly.");

        heading("TITLED CARDS");
        titled_card("Avg PR", "1,742", rgb(0x22d3ee), false, 20.0f);
        same_line();
        titled_card("Avg WR", "—", rgb(0x7e8c9a), false, 20.0f);
        const StatCard cards[] = {{"Battles", "1,204", rgb(0xeef2f6)},
                                  {"Win rate", "54.2%", rgb(0x047857)},
                                  {"Damage", "48.4K", rgb(0xc084fc)}};
        stat_card_row(cards);

        heading("NAME AND SHIP LINES");
        const Badge badges[] = {{"LB #3", palette::kAmber}, {"R1 ***", rgb(0xe6c25a)}};
        // The three calls go from full to empty: clan, name and badges, then a name without a
        // clan, then neither.
        player_name_line("SEAL", "Captain_Longname", badges);
        player_name_line("", "NoClan", {});
        player_name_line("", "", {});
        ship_label("X", "BB", rgb(0xd2a070), "Montana", ShipNote{"premium", palette::kAmber});
        ship_label("VIII", "DD", rgb(0x6fbfa2), "Akizuki", std::nullopt);

        heading("TABLE CELLS");
        // EndTable sits inside the condition because ImGui allows it only after BeginTable
        // returned true. The fixed widths, 120 + 80 + 80 = 280 px before padding, do not follow
        // the width of the surrounding column.
        if (ImGui::BeginTable("cells", 3, ImGuiTableFlags_SizingFixedFit)) {
            ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthFixed, 120.0f);
            ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthFixed, 80.0f);
            ImGui::TableSetupColumn("c", ImGuiTableColumnFlags_WidthFixed, 80.0f);
            // The header is an ordinary row filled by hand, so the names "a", "b" and "c" given to
            // the columns are not drawn. The 22 px is a minimum height.
            ImGui::TableNextRow(0, 22.0f);
            ImGui::TableNextColumn();
            table_header_cell("PLAYER", false);
            ImGui::TableNextColumn();
            table_header_cell("PR", true);
            ImGui::TableNextColumn();
            table_header_with_tooltip("WR", "Win rate");
            ImGui::TableNextRow(0, 26.0f);
            ImGui::TableNextColumn();
            label("someone", TextStyle{});
            ImGui::TableNextColumn();
            table_cell_text("2,214", rgb(0xc084fc));
            ImGui::TableNextColumn();
            table_cell_text("57.3%", rgb(0x22d3ee));
            ImGui::EndTable();
        }

        heading("DECORATIONS");
        accent_bar();
        label(strong_text("View title", 18.0f));
        // Child windows of 23 and 30 px show the rule where there is little room, while heading
        // draws it in the full column. Unlike EndTable, EndChild must follow whatever BeginChild
        // returned.
        ImGui::BeginChild("narrow23", ImVec2(23, 10));
        accent_rule();
        ImGui::EndChild();
        same_line();
        ImGui::BeginChild("narrow30", ImVec2(30, 10));
        accent_rule();
        ImGui::EndChild();
    }

    void column_three() {
        heading("EMPTY STATE");
        // A width of 0 takes what is left of the column. The fixed height keeps the sections below
        // in place whatever the card draws.
        ImGui::BeginChild("empty", ImVec2(0, 330));
        empty_state_card(IconKind::Shield, "No battle yet",
                         "Start a battle in the game client and the roster shows up here with "
                         "each player's ratings.",
                         "Open replays folder");
        ImGui::EndChild();
        heading("SIGN-IN BANNER: LOADING");
        // The same banner is drawn twice in this column; separate child windows give each its own
        // id scope.
        ImGui::BeginChild("loading", ImVec2(0, 110));
        answer_banner({wg_status, show_wg_auth, fetch_status}, true, "", IconKind::Swords,
                      "Clan battles", window);
        ImGui::EndChild();
        heading("SIGN-IN BANNER: ERROR");
        ImGui::BeginChild("error", ImVec2(0, 330));
        answer_banner({wg_status, show_wg_auth, fetch_status}, false,
                      "Sign in to see your clan's battles.", IconKind::Swords, "Clan battles",
                      window);
        ImGui::EndChild();
        heading("CARD FRAME WITH ITS SHADOW (ON A LIGHT GROUND TO SHOW IT)");
        // This covers the transparent child colour that draw has pushed, until the pop below.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, packed(rgb(0x5a6b80)));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(36, 24));
        // A child without a border ignores WindowPadding unless this flag is set. The padding of
        // 36 and 24 px leaves room around the card for its shadow, which the child's edge would
        // otherwise cut off.
        ImGui::BeginChild("card ground", ImVec2(0, 210), false,
                          ImGuiWindowFlags_AlwaysUseWindowPadding);
        vertical_space(8.0f);
        card(
            [] {
                label(strong_text("Card title", 18.0f));
                wrapped_label(
                    "A card frames the Battle tab's cards, the team columns and the "
                    "player detail cards.",
                    TextStyle{}, 0.0f);
            },
            false);
        ImGui::EndChild();
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
    }

    void draw() {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        // Position and size apply to the next Begin, so they have to be set before it.
        ImGui::SetNextWindowPos(viewport->WorkPos);
        ImGui::SetNextWindowSize(viewport->WorkSize);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(rgb(0x090d14)));
        // Child windows are see-through by default here, so the window's dark ground shows behind
        // them.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, packed(premultiplied(0, 0, 0, 0)));
        // NoSavedSettings keeps this window out of ImGui's settings file, so an earlier run cannot
        // change its layout.
        constexpr ImGuiWindowFlags kFlags =
            ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
        if (ImGui::Begin("##widgets", nullptr, kFlags)) {
            // The three columns share the width equally whatever they contain: 1500 px gives about
            // 500 px each, less padding.
            if (ImGui::BeginTable("columns", 3, ImGuiTableFlags_SizingStretchSame)) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                column_one();
                ImGui::TableNextColumn();
                column_two();
                ImGui::TableNextColumn();
                column_three();
                ImGui::EndTable();
            }
        }
        // End is called even when Begin returned false, and the pop count matches the two colours
        // pushed above.
        ImGui::End();
        ImGui::PopStyleColor(2);
    }
};

// The frame function outlives this call and may be copied, so it holds the view by shared pointer:
// copies draw the same view, and its state carries over between frames.
const ViewRegistration kWidgets("widgets", [](const RenderArgs&) -> DrawFrame {
    auto view = std::make_shared<WidgetsView>();
    return [view] { view->draw(); };
});

}  // namespace

}  // namespace tidebell::render_view
