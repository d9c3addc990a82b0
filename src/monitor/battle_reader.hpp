// The battle monitor: watches the replays folder for the live roster and finished replays.
#pragma once

#include <string_view>

namespace tidebell {

// True when a file name's extension (without the dot) is "wowsreplay" in any letter case.
bool is_replay_extension(std::string_view extension);

}  // namespace tidebell
