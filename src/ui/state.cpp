/*
 * Empties the answers and keys tied to a replay, in both the live and the report group.
 */
#include "ui/state.hpp"

namespace tidebell::ui {

void reset_replay_caches(AppState& state) {
    state.report.battle_intel = {};
    state.report.replay_pr = {};
    state.live.ship_builds = {};
    state.report.replay_chat = {};
    state.report.replay_builds = {};
    state.live.builds_key.clear();
    state.report.chat_file.clear();
    state.report.builds_file.clear();
    // Lets prepared views notice the emptied records.
    ++state.report.records_changed;
}

}  // namespace tidebell::ui
