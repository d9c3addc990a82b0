// The Armory view: the game-folder prompt, the ship picker with its search popup and shell
// controls, the 3D armour panel and the side column of cards. Everything it remembers lives in
// `UiState`; the armour service and the game-folder look-up are handed in, so tests and pictures
// drive the view from a prepared service.
//
// Sections: model · drawing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "armory/armor_service.hpp"
#include "armory/render/pen_rules.hpp"
#include "ui/state.hpp"

namespace tidebell::ui {

class WindowRequests;

// ---- Model ----

// The ship shown when none is chosen yet: "PJSB018", else the first tier 10 battleship, else
// the first ship; none for an empty list.
std::optional<std::string> default_ship(const std::vector<ShipMeta>& ships);

// The listed ship whose index is `index`, byte for byte.
const ShipMeta* selected_ship(const std::vector<ShipMeta>& ships,
                              const std::optional<std::string>& index);

// The picker button's text when no listed ship is selected.
std::string_view picker_placeholder(bool ships_loaded, bool list_failed);

// The search popup's rows: positions in `ships` of the first 250 matches of the lower-cased
// query (name, else class, else nation, as substrings), and whether more matched.
inline constexpr std::size_t kSearchRowCap = 250;
struct ShipSearch {
    std::vector<std::size_t> rows;
    bool capped = false;
};
ShipSearch search_ships(const std::vector<ShipMeta>& ships, std::string_view query);

// The calibre presets, and whether a calibre counts as the preset (within half a millimetre).
inline constexpr std::array<double, 5> kCalibrePresets = {460.0, 406.0, 380.0, 203.0, 152.0};
bool preset_current(double calibre, double preset);

// The side column's width for the body's width: 0.28 of it, held to 260 … 340.
float side_column_width(float body_width);

// The shell of this frame, copied from the view state.
ShellSpec shell_spec(const UiState& state);

// ---- Drawing ----

// What the view needs besides its state.
struct ArmoryInputs {
    std::function<ArmorService&()> service;  // the first call may start the service thread
    std::function<std::optional<std::filesystem::path>()> game_folder;
    std::function<void()> header;       // the view's title row
    std::function<void()> pick_folder;  // the folder picker behind "Choose game folder"
    WindowRequests* window = nullptr;
    bool no_folder_dialog = false;  // the last folder button found no dialog to open
    // Drawn under the note while no folder dialog can open: the typed path in the button's
    // place. None draws nothing.
    std::function<void()> folder_path;
};

// The whole view for one frame.
void show_armory(UiState& state, const ArmoryInputs& inputs);

// The inputs of the running program: the process-wide armour service and the game folder
// beside the configured or detected replays folder.
ArmoryInputs program_armory_inputs(std::function<void()> header, std::function<void()> pick_folder,
                                   WindowRequests& window);

// The selected ship's card: flag, name, class and tier; "No ship selected" without one.
void ship_card(const ShipMeta* ship);

// The frame around the picker bar and every card of the side column.
void card_frame(const std::function<void()>& content);

}  // namespace tidebell::ui
