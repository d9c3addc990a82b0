// The CB Live tab: a region's clan-battle ladder and its recent games, each game opening an end
// screen with both teams. `show_cb_live` draws the tab from the answers the window's update
// stored and decoded in the clan data, puts the demo data in place of empty lists in demo mode,
// and writes the user's clicks back.
#pragma once

#include "ui/clan/cb_live_parts.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

void show_cb_live(ClanData& clan, Navigation& nav, const CbLiveInputs& inputs);

}  // namespace tidebell::ui
