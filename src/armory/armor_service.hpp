// The Armory's armour service: the records passed between the "armor-service" thread and the
// window, and the "armor_cache" folder both of them use.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidebell {

// One entry of the ship list.
struct ShipMeta {
    std::string index;       // game parameter index, e.g. "PJSB018"; the key armour is cached by
    std::string name;        // display name
    std::string nation;      // display text of the nation
    std::string ship_class;  // "CV", "BB", "Cruiser", "DD", "SS" or "Ship"
    std::uint32_t tier = 0;  // 1 to 11

    bool operator==(const ShipMeta&) const = default;
};

// One armour triangle: three vertex numbers, its zone and material as positions in the mesh's
// name lists, and the plate thickness in millimetres.
struct Tri {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
    std::uint16_t zone = 0;
    std::uint16_t material = 0;
    float thickness = 0;

    bool operator==(const Tri&) const = default;
};

using Vec3f = std::array<float, 3>;

// One ship's armour as a single mesh in ship coordinates (y up, y = 0 the waterline). A mesh
// the extraction built has one normal per position and valid zone and material positions; a
// mesh read back from the cache is used as read. Published meshes are immutable and shared.
struct ShipArmor {
    std::string index;
    std::string name;  // from the ship list; empty when the ship is not listed
    std::vector<Vec3f> positions;
    std::vector<Vec3f> normals;
    std::vector<Tri> tris;
    std::vector<std::string> zones;      // each zone name once, in order of first use
    std::vector<std::string> materials;  // each material name once, in order of first use
    Vec3f bbox_min{};
    Vec3f bbox_max{};

    bool operator==(const ShipArmor&) const = default;
};

// The state the service thread and the window share, behind one mutex. The lock is held only to
// read or write these fields: never during file access, game data reading or extraction.
struct ArmorState {
    std::vector<ShipMeta> ships;
    std::optional<std::string> pending_index;
    std::optional<std::string> error_text;
    std::map<std::string, std::shared_ptr<const ShipArmor>> meshes;
    bool reading_game_data = false;
    bool ships_loaded = false;
};

// "armor_cache" in the settings folder, created with its parents on the way; a failure to
// create it is ignored, so callers meet it when they read or write there.
std::filesystem::path armor_cache_dir();

}  // namespace tidebell
