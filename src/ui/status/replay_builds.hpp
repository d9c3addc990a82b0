// The players' ship builds of one replay as the window holds them: the answer of
// `request_replay_builds` decoded once. The answer's envelope is the program's own; each build
// is the statistics service's object as it sent it, kept whole for the player window's build
// column, which reads it when it opens on the player.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_stats.hpp"

namespace tidebell::ui {

struct ReplayBuilds {
    bool loading = false;
    bool ready = false;
    std::string error;
    std::vector<nlohmann::json> builds;

    // The first build whose "name" is exactly `player`; null when none is.
    const nlohmann::json* build_of(std::string_view player) const;
};

// {"ready", "builds": [...], "error"} or the loading answer; null reads as not ready. The envelope
// is read strictly; "builds" must be a list (of anything: the service's entries).
JsonRead<ReplayBuilds> decode_replay_builds(const nlohmann::json& answer);

}  // namespace tidebell::ui
