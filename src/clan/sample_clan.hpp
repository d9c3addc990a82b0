// The sample clan dashboard shown when there are no real clan statistics (demo mode, a service
// without a dashboard). Its numbers follow from the clan tag by fixed arithmetic, so one tag
// always shows the same sample and different clans show different ones.
#pragma once

#include <string_view>

#include "players/clan_records.hpp"

namespace tidebell {

// The sample dashboard of a tag ("CLAN" when blank), marked `mock`; the region is kept as given.
ClanStats clan_ratings_view(std::string_view tag, std::string_view region);

}  // namespace tidebell
