#include "ui/state.hpp"

namespace tidebell::ui {

void reset_replay_caches(AppState& state) {
    state.report.battle_intel.reset();
    state.report.replay_pr = nullptr;
    state.live.ship_builds = nullptr;
    state.report.replay_chat = nullptr;
    state.report.replay_builds = nullptr;
    state.live.builds_key.clear();
    state.report.chat_file.clear();
    state.report.builds_file.clear();
}

}  // namespace tidebell::ui
