// The "fleet" views: both team columns of the monitor's demo battle in the Fleet layout, side by
// side from 980 points of width and stacked below, with the row states the demo lacks made here:
// a bot, hidden profiles with and without clan averages, no ship battles, a test ship, statistics
// still loading or missing, old statistics. "fleet-streamer" draws the same rows streamer-masked.
#include <imgui.h>

#include <memory>
#include <vector>

#include "monitor/demo.hpp"
#include "render_view.hpp"
#include "ui/battle/battle_columns.hpp"
#include "ui/colour.hpp"
#include "ui/streamer.hpp"

namespace tidebell::render_view {

namespace {

// An update in 2001: old statistics whatever the clock says.
constexpr std::int64_t kLongAgo = 1'000'000'000;

struct FleetView {
    ui::AppState state;
    StillWindow window;
    std::vector<PlayerRow> allies = demo_roster(kDemoAllyOffset, 1, true);
    std::vector<PlayerRow> enemies = demo_roster(kDemoEnemyOffset, 2, false);
    ui::TeamSummary ally_summary{.avg_ship_pr = 1523, .avg_ship_wr = 54.0, .avg_damage = 61'250};
    ui::TeamSummary enemy_summary{.avg_ship_pr = 1688.4, .avg_ship_wr = 51.2};

    explicit FleetView(bool streamer) {
        // The n-th row that is neither the user's own nor hidden in the demo.
        auto plain = [](std::vector<PlayerRow>& rows, std::size_t n) -> PlayerRow& {
            for (PlayerRow& row : rows)
                if (!row.is_self && !row.stats_hidden && n-- == 0) return row;
            return rows.back();
        };
        PlayerRow& bot = plain(allies, 2);
        bot.is_bot = true;
        bot.name = ":Bot_Gunner:";
        bot.clan_tag.clear();
        bot.stats.reset();
        PlayerRow& fresh = plain(allies, 5);
        fresh.no_ship_battles = true;
        if (fresh.stats) fresh.stats->ship_battles = 0;
        PlayerRow& pending = plain(allies, 7);
        pending.stats.reset();
        pending.stats_pending = true;
        plain(allies, 8).stats.reset();
        if (auto& stats = plain(allies, 9).stats) stats->stats_updated_at = kLongAgo;

        PlayerRow& clan = plain(enemies, 2);
        clan.stats_hidden = true;
        clan.clan_avg_pr = 1612;
        clan.clan_avg_wr = 52.4;
        clan.clan_avg_damage = 48'300;
        PlayerRow& hidden = plain(enemies, 4);
        hidden.stats_hidden = true;
        hidden.clan_avg_pr.reset();
        hidden.clan_avg_wr.reset();
        hidden.clan_avg_damage.reset();
        plain(enemies, 5).ship_is_test = true;
        plain(enemies, 6).name = "Ёжик_Капитан";
        plain(enemies, 8).name = "Kapitän_Müller";

        state.prefs.streamer_mode = streamer;
        if (streamer) {
            const ui::StreamerMask mask = ui::build_streamer_mask(true, allies, enemies);
            ui::streamer_apply_to_rows(mask, allies);
            ui::streamer_apply_to_rows(mask, enemies);
        }
    }

    void draw() {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->WorkPos);
        ImGui::SetNextWindowSize(viewport->WorkSize);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::packed(ui::rgb(0x090d14)));
        constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration |
                                            ImGuiWindowFlags_NoMove |
                                            ImGuiWindowFlags_NoSavedSettings;
        if (ImGui::Begin("##fleet", nullptr, kFlags)) {
            const bool wide = ImGui::GetContentRegionAvail().x >= 980.0f;
            ui::team_columns(wide, state, allies, ally_summary, "", ui::BattleViewMode::Fleet,
                             56.0f, enemies, enemy_summary, window);
        }
        ImGui::End();
        ImGui::PopStyleColor();
    }
};

const ViewRegistration kFleet("fleet", [](const RenderArgs&) -> DrawFrame {
    auto view = std::make_shared<FleetView>(false);
    return [view] { view->draw(); };
});

const ViewRegistration kFleetStreamer("fleet-streamer", [](const RenderArgs&) -> DrawFrame {
    auto view = std::make_shared<FleetView>(true);
    return [view] { view->draw(); };
});

}  // namespace

}  // namespace tidebell::render_view
