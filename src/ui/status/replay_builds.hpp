// The players' ship builds of one replay as the window holds them: the answer of
// `request_replay_builds` decoded once. The answer's envelope is the program's own and is read
// strictly; each build is the statistics service's object as it sent it, read by the rules the
// player window's build column shows it by (what it cannot use is left out, never an error).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "players/player_stats.hpp"

namespace tidebell::ui {

// One element of a build's upgrade, consumable or signal list that is an object: its texts.
struct BuildItem {
    std::string name;                  // "" when missing or not a text
    std::optional<std::string> icon;   // none when missing or not a text
    std::optional<std::string> index;  // none when missing or not a text
    friend bool operator==(const BuildItem&, const BuildItem&) = default;
};

// One player's build in the battle. An element of "builds" that is not an object reads as a
// build without a name or lists.
struct RecordedBuild {
    std::string name;     // "" when missing or not a text
    std::string species;  // "" when missing or not a text
    // (id's low 32 bits, badge number) of each "skills" element with an unsigned integer "id";
    // the badge is "order" when that is an unsigned integer, else the element's 1-based position
    // in the list (elements left out still count a position).
    std::vector<std::pair<std::uint32_t, std::uint64_t>> skills;
    std::vector<BuildItem> upgrades;
    std::vector<BuildItem> consumables;
    std::vector<BuildItem> signals;
    // One of "skills", "upgrades", "consumables", "signals" and "modules" is a list with an
    // element of any kind.
    bool has_lists = false;
    friend bool operator==(const RecordedBuild&, const RecordedBuild&) = default;
};

struct ReplayBuilds {
    bool loading = false;
    bool ready = false;
    std::string error;
    std::vector<RecordedBuild> builds;

    // The first build whose name is exactly `player`; nullptr when none is.
    const RecordedBuild* build_of(std::string_view player) const;
    friend bool operator==(const ReplayBuilds&, const ReplayBuilds&) = default;
};

// {"ready", "builds": [...], "error"} or the loading answer; null reads as not ready. The envelope
// is read strictly; "builds" must be a list (of anything: the service's entries).
JsonRead<ReplayBuilds> decode_replay_builds(const nlohmann::json& answer);

}  // namespace tidebell::ui
