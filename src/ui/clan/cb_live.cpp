/*
 * Draws the whole tab each frame from top to bottom: header, search bar, scrolling body and, when
 * a game is selected, the end screen over it. The lists are the stored answers or, in demo mode,
 * demo records put in for an empty answer, and are then filtered by the search text. The list
 * parts return clicks, which show_cb_live turns into changes of clan and nav, such as cb_selected,
 * which opens the end screen.
 */
#include "ui/clan/cb_live.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "ui/clan/cb_demo.hpp"
#include "ui/clan/cb_live_rules.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

// --- The view ---------------------------------------------------------------------------------

namespace {

void horizontal_row(const std::function<void()>& content) {
    ImGui::BeginGroup();
    content();
    ImGui::EndGroup();
}

// The modal end screen over a click-closing backdrop; true when it asks to close.
bool end_screen_window(const CbEndScreenInputs& in, const UtcClock& now, WindowRequests& window) {
    bool close = false;
    const Rect& screen = in.screen;
    ImGui::SetNextWindowPos(screen.min);
    ImGui::SetNextWindowSize(screen.size());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    constexpr ImGuiWindowFlags kLayer = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoScrollWithMouse;
    if (ImGui::Begin("##cb_detail_backdrop", nullptr, kLayer)) {
        // Both windows are brought to the front every frame, backdrop first, so the modal ends up
        // above the backdrop and both above the tab.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        const Painter painter = Painter::window();
        painter.rect_filled(screen, premultiplied(0, 0, 0, 140));
        // The modal is drawn later, so its place is taken from the previous frame; in the frame it
        // opens, WasActive is false and no shadow is painted. Painting here puts the shadow over
        // the dimming but under the modal.
        if (ImGuiWindow* last = ImGui::FindWindowByName("cb_detail"); last && last->WasActive)
            paint_shadow(
                painter,
                Rect{last->Pos, ImVec2(last->Pos.x + last->Size.x, last->Pos.y + last->Size.y)},
                13.0f, Shadow{ImVec2(0, 7), 27.0f, 0.0f, premultiplied(0, 0, 0, 80)});
        ImGui::SetCursorScreenPos(screen.min);
        // The button spans the whole layer, so a click beside the modal lands on it and closes the
        // end screen instead of reaching the tab.
        ImGui::InvisibleButton("##cb_backdrop", screen.size());
        record_widget("cb_detail_backdrop", screen);
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) close = true;
    }
    // ImGui needs End even when Begin returned false, so it stands outside the if.
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);

    // 44 is twice the horizontal window padding of 22 pushed below. A content width of 916 on a
    // screen 1920 wide gives a window of 960; on a screen 900 wide, 852 is cut to 820 and the
    // window is 864.
    const float width = std::min(in.content_width, screen.width() - 80.0f) + 44.0f;
    ImGui::SetNextWindowPos(screen.centre(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, screen.height()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(22.0f, 18.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 13.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0x15 / 255.f, 0x1e / 255.f, 0x2b / 255.f, 1));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0x27 / 255.f, 0x35 / 255.f, 0x45 / 255.f, 1));
    constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
    if (ImGui::Begin("cb_detail", nullptr, kModal)) {
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        if (cb_end_screen(in, now, window)) close = true;
    }
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    return close;
}

}  // namespace

void show_cb_live(ClanData& clan, Navigation& nav, const CbLiveInputs& inputs) {
    WindowRequests& window = *inputs.window;
    const bool demo = inputs.demo;
    const std::int64_t now = inputs.now();

    horizontal_row([&] { cb_live_header(clan, inputs); });
    vertical_space(8.0f);

    // Must follow the header: a region click there replaces clan.cb_matchups, and a span taken
    // earlier would still refer to the old answer.
    const std::span<const CbGame> stored_games = cb_matchup_rows(clan.cb_matchups);
    std::vector<CbGame> demo_games;
    if (stored_games.empty() && demo) demo_games = demo_matchups(now);
    const std::span<const CbGame> matchups = demo_games.empty() ? stored_games : demo_games;
    const auto& dashboard = clan.clan_dashboard.record;
    const std::string own_tag = cb_own_clan_tag(
        inputs.self, dashboard && dashboard->stats ? std::string_view(dashboard->stats->tag) : "");
    const bool matchups_loading = cb_answer_loading(clan.cb_matchups, demo);
    const CbView tab = cb_effective_tab(nav.cb_view, !matchups.empty());

    horizontal_row([&] { cb_search_bar(clan, nav, *inputs.commands, tab); });
    vertical_space(12.0f);
    // Read after the search bar, so a key typed in this frame already filters the rows of this
    // frame.
    const std::string query = cb_query(clan.cb_clan);

    // The body scrolls above the end screen's layer; it leaves room for nothing else.
    if (!nav.cb_view && matchups_loading) {
        // Without a chosen tab the default depends on whether there are games, so neither list is
        // shown while those load.
        fill_scroll_area("##cb_live_scroll", [&] { loading_row("Loading matchups…", window); });
    } else if (tab == CbView::Matches) {
        const std::vector<CbGame> rows = filter_matchups(matchups, query);
        std::optional<CbGame> clicked;
        fill_scroll_area("##cb_live_scroll", [&] {
            clicked = cb_matchup_list(matchups_loading, rows, query, demo, own_tag,
                                      clan.cb_matchups.error, window);
        });
        if (clicked) {
            // The stored detail belongs to the game opened before, so it is cleared together with
            // the new selection, or it could show up under this one.
            clan.cb_selected = std::move(*clicked);
            clan.cb_detail = {};
        }
    } else {
        const std::span<const CbLadderEntry> stored = cb_standing_rows(clan.cb_ladder);
        std::vector<CbLadderEntry> standings(stored.begin(), stored.end());
        if (standings.empty() && demo) standings = demo_standings(now);
        order_standings(standings);
        // Taken from the full standings before the search filter, so the own clan's outlook does
        // not depend on the query.
        const auto projection =
            cb_own_projection(standings, own_tag, cb_matchup_rows(clan.cb_matchups));
        const std::vector<CbLadderEntry> rows = filter_ladder_rows(standings, query);
        CbLadderInputs ladder{cb_answer_loading(clan.cb_ladder, demo),
                              &rows,
                              query,
                              cb_answer_error(clan.cb_ladder),
                              demo,
                              own_tag,
                              projection};
        std::optional<std::string> clicked;
        fill_scroll_area("##cb_live_scroll",
                         [&] { clicked = cb_ladder_panel(ladder, inputs.now, window); });
        if (clicked) {
            // The clicked tag becomes the search text, so the next frame lists that clan's games.
            clan.cb_clan = *clicked;
            nav.cb_view = CbView::Matches;
        }
    }

    // End screen.
    const std::string own_name = cb_own_name(inputs.self);
    if (!clan.cb_selected) return;
    const CbGame game = *clan.cb_selected;
    const bool reconstructed = cb_game_reconstructed(game);
    // A local roster, so masking names in streamer mode changes what this frame draws and leaves
    // the stored detail as it is.
    std::optional<CbRoster> roster =
        cb_end_screen_roster(game, reconstructed, demo, clan.cb_detail);
    if (inputs.streamer_mode && roster) cb_mask_roster(*roster, game, own_tag, own_name);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const Rect screen{ImVec2(round_to_32nds(viewport->Pos.x), round_to_32nds(viewport->Pos.y)),
                      ImVec2(round_to_32nds(viewport->Pos.x + viewport->Size.x),
                             round_to_32nds(viewport->Pos.y + viewport->Size.y))};
    CbEndScreenInputs end{std::min(screen.width() - 48.0f, 916.0f),
                          screen,
                          "Clan Battle · Final",
                          &game,
                          game.a_won,
                          &roster,
                          reconstructed,
                          demo,
                          &clan.cb_detail};
    const bool close = end_screen_window(end, inputs.now, window);
    // The false turns key repeat off. Escape and the click paths share one exit, which drops the
    // detail along with the selection.
    if (close || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        clan.cb_selected.reset();
        clan.cb_detail = {};
    }
}

}  // namespace tidebell::ui
