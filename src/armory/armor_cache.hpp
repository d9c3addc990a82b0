// One ship's armour for the Armory: read from its cache file in "armor_cache", or exported from
// the game data and joined into one mesh, written back to the cache and published in the
// service's state. Also the cache file's text both ways and the pruning of the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "armory/armor_service.hpp"

namespace hullkit {
struct ArmorMesh;
}

namespace tidebell {

// Armour cache files larger than this are unusable (a 200,000-triangle ship takes about 25 MiB).
inline constexpr std::uint64_t kMaxArmorCacheFileBytes = 512ULL * 1024 * 1024;
// Longer cache file names are not used: the ship is extracted and shown but not cached.
inline constexpr std::size_t kMaxArmorCacheNameBytes = 200;
// The folder is cut back to this many armour files before a new one is written.
inline constexpr std::size_t kArmorFilesKept = 23;

inline constexpr const char* kNoArmorMeshText = "Ship has no armor mesh.";

// "<index>_<build key>.json", every byte of the index outside [A-Za-z0-9_-] written "%XX", so
// that no index reaches outside the folder and no two indexes share a file; none when the name
// would be longer than kMaxArmorCacheNameBytes.
std::optional<std::string> armor_cache_file_name(std::string_view index,
                                                 std::string_view build_key);
// The ship's cache file in "armor_cache" under the current build key.
std::optional<std::filesystem::path> armor_cache_file(std::string_view index);

// Names in order of first use with a hash look-up from name to position.
struct NameTable {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::vector<std::string>& names;
    std::unordered_map<std::string, std::uint16_t, Hash, std::equal_to<>> ids{};
};

// The name's id: its position in the table, appended on first use.
std::uint16_t intern_name(NameTable& table, std::string_view name);

// The meshes joined into one: each mesh's transform applied, normals made unit length, vertex
// numbers moved past the earlier meshes' vertices. None when no mesh has a vertex. Each mesh is
// let go as soon as it is joined, so the meshes and the joined mesh are not held whole together.
std::optional<ShipArmor> build_ship_armor(const std::string& index, const std::string& name,
                                          std::vector<hullkit::ArmorMesh>&& meshes);

// The cache file's text: one compact JSON object of the record's nine fields.
std::string armor_cache_json(const ShipArmor& armor);
// The same text handed to `flush` in pieces of about a mebibyte, the last one included: a file
// is written without the whole text in memory.
void write_armor_cache_json(const ShipArmor& armor,
                            const std::function<void(std::string_view)>& flush);
// The record a cache file holds; none when it is not usable (not the record's shape, or a
// vertex number, zone or material outside its lists, or normals and positions differ in count).
std::optional<ShipArmor> read_armor_cache_json(std::string_view text);

// Deletes the oldest armour files of the folder until kArmorFilesKept remain; ship list files
// ("ships_…") and files not ending in ".json" are never touched.
void prune_armor_cache(const std::filesystem::path& folder);

// Serves one ExtractArmor: the cache file, else the export; publishes the mesh or the failure.
void load_ship_armor(GameAssetsSlot& game_assets, SharedArmorState& shared,
                     const std::string& index);

}  // namespace tidebell
