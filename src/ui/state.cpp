#include "ui/state.hpp"

namespace tidebell::ui {

void reset_replay_caches(AppState& state) {
    state.battle_intel.reset();
    state.replay_pr = nullptr;
    state.ship_builds = nullptr;
    state.replay_chat = nullptr;
    state.replay_builds = nullptr;
    state.builds_key.clear();
    state.chat_file.clear();
    state.builds_file.clear();
}

}  // namespace tidebell::ui
