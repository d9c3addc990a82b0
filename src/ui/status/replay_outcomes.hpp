// The outcomes of the listed battles as the window holds them: the answer of
// `request_replay_player_lookups` ({file name: "victory" | "defeat" | "draw" | "unknown"})
// decoded once. A name the look-ups have not answered yet is absent.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "players/player_stats.hpp"

namespace tidebell::ui {

struct ReplayOutcomes {
    std::map<std::string, std::string, std::less<>> by_file;

    // The outcome word of `file`; empty when it has none yet.
    std::string_view of(std::string_view file) const;
};

// An object of texts; null (no answer yet) is no outcome. Anything else is an error naming the
// member ("x.wowsreplay: invalid type: ...").
JsonRead<ReplayOutcomes> decode_replay_outcomes(const nlohmann::json& answer);

}  // namespace tidebell::ui
