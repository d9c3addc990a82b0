// The game's ship list for the Armory: where the game lives, the build key the caches are filed
// under, opening the game data once (with its English names), the ships a player can meet, and
// the "ships_<key>.json" file that lets later runs show the list without opening the game data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "armory/armor_service.hpp"

namespace hullkit {
class GameParamsProvider;
class Report;
}  // namespace hullkit

namespace tidebell {

// Ship list files larger than this are unusable (the game's list is well under a MiB).
inline constexpr std::uint64_t kMaxShipListFileBytes = 16ULL * 1024 * 1024;

inline constexpr const char* kInstallNotFoundText = "World of Warships install not found.";

// The folder holding both the replays folder and "res_packages": the configured replays
// folder's parent, else the detected replays folder's parent. Looks again on every call.
std::optional<std::filesystem::path> find_game_folder();

// A listing entry's name as a build number: an optional "+" and decimal digits only, within
// 64 bits.
std::optional<std::uint64_t> parse_build_dir_name(const std::filesystem::path& entry);

// "3_" and the highest build number under the game folder's "bin" (files count too), or 0.
std::string game_build_key();

// The text a failed step over the game data shows in the window: `prefix`, then the report's
// messages from the outer to the innermost cause, without the source places. The whole report,
// places included, goes to the error log.
std::string shown_failure(std::string_view prefix, const hullkit::Report& report);

// Opens the game data into the slot unless it holds some: the ship assets of the game folder,
// then its English catalogue (any failure there is ignored). Marks the state as reading the
// game data meanwhile. None on success, else the failure text.
std::optional<std::string> open_game_data(GameAssetsSlot& game_assets, SharedArmorState& shared);

// True for a text that looks like an untranslated identifier: it starts with "IDS_", holds "_",
// or is made of ASCII capitals and digits only.
bool looks_like_text_id(std::string_view text);

// The listed ships in the provider's parameter order; with `translated_only` a ship without an
// English name is left out, otherwise its name comes from the parameter name.
std::vector<ShipMeta> list_ships(const hullkit::GameParamsProvider& params, bool translated_only);

// Tier high to low, then name by bytes; of neighbours alike in name and tier the first stays.
void sort_ship_list(std::vector<ShipMeta>& ships);

// The ship list file's text: compact JSON, one object per ship.
std::string ship_list_json(const std::vector<ShipMeta>& ships);
// The list a ship list file holds; none when the file is not usable as a whole.
std::optional<std::vector<ShipMeta>> read_ship_list_json(std::string_view text);

// "armor_cache/ships_<key>.json".
std::filesystem::path ship_list_file();

// The ship list from its file, else built from the game data (and written to the file).
ShipListAnswer load_ship_list(GameAssetsSlot& game_assets, SharedArmorState& shared);

}  // namespace tidebell
