// One named state of tests/fixtures/ui/player_detail.json put into the application state the
// way the window stores its answers: the clicked row decoded as a report row, the battle's
// recorded builds and the community builds kept with their records (null stands for no answer
// yet), the streamer switch and, when given, the battle status. Shared by the window tests, the
// picture tool and the benchmark.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "ui/state.hpp"

namespace tidebell::testing {

// The reader's error when the state's row is not a report row; empty otherwise.
inline std::string load_player_detail_state(ui::AppState& app, const nlohmann::json& state) {
    const auto row = ui::decode_report_row(state.at("row"));
    if (!row.ok()) return row.error;
    app.dialogs.player_detail = *row.value;
    app.report.replay_builds = {};
    const nlohmann::json builds = state.value("replay_builds", nlohmann::json());
    if (!builds.is_null())
        ui::store_report_answer(app.report, app.report.replay_builds, builds,
                                ui::decode_replay_builds);
    app.live.ship_builds = {};
    const nlohmann::json ship_builds = state.value("ship_builds", nlohmann::json());
    if (!ship_builds.is_null())
        ui::store_answer(app.live.ship_builds, ship_builds, ui::decode_ship_builds);
    app.prefs.streamer_mode = state.value("streamer_mode", false);
    if (state.contains("status")) ui::store_battle_status(app.live.status, state.at("status"));
    return {};
}

}  // namespace tidebell::testing
