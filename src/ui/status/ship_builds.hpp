// The community builds of a battle's ships as the window holds them: the answer of
// `request_ship_builds` decoded once. The envelope is the program's own ({"ready", "builds"},
// the loading answer or a failure with its text) and is read strictly; each ship's build is the
// statistics service's summary of its most-run setup, read by the rules the player window
// shows it by (an entry it cannot use is left out, never an error).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_stats.hpp"

namespace tidebell::ui {

// One entry of a community build: a name and its share of games in percent.
struct BuildEntry {
    std::string name;
    double pct = 0.0;
    friend bool operator==(const BuildEntry&, const BuildEntry&) = default;
};

// One ship's community build.
struct CommunityBuild {
    // The games counted: "total" when it is a JSON integer above 0, else 0.
    std::uint64_t total = 0;
    // The list's entries in the service's order: objects whose "name" is a text that is not
    // blank, with "pct" from any number, else 0.
    std::vector<BuildEntry> skills;
    std::vector<BuildEntry> upgrades;
    friend bool operator==(const CommunityBuild&, const CommunityBuild&) = default;
};

struct ShipBuilds {
    bool loading = false;
    bool ready = false;
    std::string error;
    std::map<std::string, CommunityBuild, std::less<>> builds;  // by ship id in decimal

    // The build of the ship, or nullptr when the answer has none.
    const CommunityBuild* build_of(std::int64_t ship_id) const;
};

// {"ready", "builds": {ship id: build}} (the service's answer may carry more members), the
// loading answer or a failure; null reads as not ready. "loading" and "ready" must be booleans,
// "error" a text (null or false: none), "builds" a map; a build that is not a map has no games.
JsonRead<ShipBuilds> decode_ship_builds(const nlohmann::json& answer);

}  // namespace tidebell::ui
