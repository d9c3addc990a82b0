// The ship exporter: the opened game installation (`ShipAssets`) with its camouflage
// catalogue, the lookup of a ship by model directory, parameter index or display name, the
// ship's scene (hull models, turret models on their hardpoints, camouflages, armour maps) and
// the interactive armour made from the scene's geometry.
//
// Sections: visual resolution; ship assets and camouflages; ship lookup; turrets; ship scene;
// ship camouflages; interactive armour.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/parser_utils.hpp"
#include "error/report.hpp"
#include "error/result.hpp"
#include "export/gltf_export.hpp"
#include "game_data/game_vfs.hpp"
#include "game_params/param.hpp"
#include "game_params/provider.hpp"
#include "game_params/vehicle.hpp"
#include "models/assets_bin.hpp"
#include "models/visual.hpp"

namespace hullkit {

// --- Visual resolution ------------------------------------------------------------------------

// The bytes of the Visual record that a path names, directly or through the
// `visualResourceId` of the Model record it names: from the record's start to the end of
// its blob.
Result<ByteSpan, Report> resolve_visual(const PrototypeDatabase& db, std::string_view query,
                                        const IdIndex& ids);

// --- Ship assets and camouflages ----------------------------------------------------------------

struct UvTransform {
    std::array<float, 2> scale{1.0f, 1.0f};
    std::array<float, 2> offset{0.0f, 0.0f};
};

using Color = std::array<float, 4>;

struct ColorScheme {
    std::string name;
    std::array<Color, 4> colors{};  // as written; a colour not given is (0, 0, 0, 0)
};

struct Camouflage {
    std::string name;
    std::vector<std::string> ship_groups;  // empty: any ship
    std::optional<std::string> color_scheme;
    std::unordered_map<std::string, std::string> textures;  // lower-cased slot → path
    std::unordered_map<std::string, UvTransform> uv;        // lower-cased key → transform
    bool tiled = false;
};

struct CamouflageDb {
    // Entries sharing a name are all kept, in document order.
    std::unordered_map<std::string, std::vector<Camouflage>> camouflages;
    std::unordered_map<std::string, ColorScheme> color_schemes;
    std::unordered_map<std::string, std::unordered_set<std::string>> ship_groups;
};

// One game installation, opened once and only read afterwards. The database bytes are shared
// with every scene exported from it.
struct ShipAssets {
    std::shared_ptr<const std::vector<std::uint8_t>> assets_bin;
    GameVfs vfs;
    std::shared_ptr<GameParamsProvider> game_params;
    std::optional<CamouflageDb> camouflages;  // none without a readable "camouflages.xml"
};

inline constexpr const char* kAssetsBinPath = "content/assets.bin";
inline constexpr const char* kCamouflagesPath = "camouflages.xml";
// A larger "camouflages.xml" counts as unreadable; the game's is a few MiB.
inline constexpr std::uint64_t kMaxCamouflagesSize = 64ULL * 1024 * 1024;

// The newest build of the game folder.
Result<ShipAssets, Report> open_ship_assets(const std::filesystem::path& game_dir);
Result<ShipAssets, Report> load_ship_assets(const GameVfs& root);
// Never fails: a missing, oversized or malformed file gives no catalogue.
std::optional<CamouflageDb> read_camouflages(const GameVfs& root);
// None when the XML reader rejects the text (a document type declaration included).
std::optional<CamouflageDb> parse_camouflages(std::string_view xml);
// The entry of that name meant for the ship: the only one, the first whose groups hold the
// ship, the first without groups, else the first.
const Camouflage* find_camouflage(const CamouflageDb& db, std::string_view name,
                                  std::optional<std::string_view> ship);
// The database with "Failed to parse assets.bin" around its failure.
Result<PrototypeDatabase, Report> parse_ship_assets_db(ByteSpan assets_bin);

// --- Ship lookup --------------------------------------------------------------------------------

struct ShipMatch {
    std::string model_dir;
    std::string index;  // empty for a model directory that no vehicle uses
    std::optional<std::string> display_name;
};

Result<ShipMatch, Report> find_ship(const ShipAssets& assets, std::string_view query);
// The first vehicle, in parameter order, whose model path contains the text.
Result<std::shared_ptr<const Param>, Report> find_vehicle_by_model(const GameParamsProvider& params,
                                                                   std::string_view text);
// The path component just above the model file.
std::string model_dir_of(std::string_view model_path);
std::optional<std::string> ship_display_name(const GameParamsProvider& params,
                                             const Param& vehicle);
// The text in plain ASCII: other scripts romanised, accents dropped, code points above U+FFFE
// and whatever has no ASCII form left out.
std::string transliterate_to_ascii(std::string_view text);

// --- Turrets ----------------------------------------------------------------------------------

// A hull sub-model or a turret model with its visual and its unparsed merged geometry.
struct SceneModel {
    std::string name;
    VisualPrototype visual;
    std::vector<std::uint8_t> geometry;
    std::optional<std::vector<std::uint8_t>> splash;  // hull models only
};

struct BarrelPitch {
    std::vector<std::uint8_t> bone_slots;  // positions in the first render set's bones
    Matrix4 transform{};                   // in the turret model's own space
};

inline constexpr std::uint8_t kNoMountSpecies = 9;

struct HardpointPlacement {
    std::string name;
    std::size_t turret = 0;  // position in the scene's turret models
    Matrix4 hardpoint_transform{};
    Matrix4 transform{};  // the hardpoint with the turret's base rotation undone
    std::optional<BarrelPitch> barrel_pitch;
    std::optional<ArmorMap> armor;
    std::uint8_t species = kNoMountSpecies;
};

// A mount's model path → its position in the turret models.
using TurretIndex = std::unordered_map<std::string, std::size_t>;

struct LoadedTurrets {
    std::vector<SceneModel> models;
    TurretIndex index;
};

// Each distinct mounted model once; a model that cannot be loaded is a warning line.
LoadedTurrets load_turrets(const ShipAssets& assets, const PrototypeDatabase& db,
                           const IdIndex& ids, const std::vector<HardpointMount>& mounts);
// One placement per placeable mount, in mount order; an unplaceable hardpoint is a warning.
std::vector<HardpointPlacement> place_mounts(const StringTable& strings,
                                             const std::vector<SceneModel>& hull_models,
                                             const std::vector<SceneModel>& turret_models,
                                             const TurretIndex& turret_index,
                                             const std::vector<HardpointMount>& mounts);

// --- Ship scene ---------------------------------------------------------------------------------

struct CamouflageOption {
    std::string name;
    std::vector<std::string> textures;
    std::unordered_map<std::string, UvTransform> uv;
    std::optional<std::array<Color, 4>> colors;
    bool tiled = false;
};

struct ExportOptions {
    std::optional<std::string> hull;  // none: the hull upgrade first in name order
    // Per component kind, a component to use instead of the hull's own.
    std::map<ComponentKind, std::string> components;
};

struct ShipScene {
    std::shared_ptr<const std::vector<std::uint8_t>> assets_bin;
    std::vector<SceneModel> hull_models;  // sorted by name
    std::vector<SceneModel> turret_models;
    std::vector<HardpointPlacement> placements;
    ShipMatch ship;
    std::vector<CamouflageOption> camouflages;
    std::optional<std::string> hull;
    std::map<ComponentKind, std::string> components;
    GameVfs vfs;
    std::optional<ArmorMap> armor;
    std::optional<std::unordered_map<std::string, HitLocation>> hit_locations;
};

Result<ShipScene, Report> export_ship(const ShipAssets& assets, std::string_view query,
                                      const ExportOptions& options);
// `vehicle` may be null: the scene then has no mounts, turrets or armour map.
Result<ShipScene, Report> build_ship_scene(const ShipAssets& assets, ShipMatch ship,
                                           const Vehicle* vehicle, const ExportOptions& options);

// --- Ship camouflages ---------------------------------------------------------------------------

// The camouflages the ship's own list names, then the general "PCEC" exteriors; never fails.
std::vector<CamouflageOption> list_ship_camouflages(const ShipAssets& assets,
                                                    std::string_view model_dir,
                                                    std::optional<std::string_view> ship_index);

// --- Interactive armour -------------------------------------------------------------------------

// Hull meshes by hull model and block, then turret meshes by placement and block, each turret
// mesh named "<block> [<hardpoint>]" and carrying its hardpoint transform mirrored in z.
Result<std::vector<ArmorMesh>, Report> build_interactive_armor(const ShipScene& scene);
// The same from a scene that is used up: each hull model's geometry bytes are let go once its
// meshes are built, so the scene and the meshes are not held whole side by side.
Result<std::vector<ArmorMesh>, Report> build_interactive_armor(ShipScene&& scene);

}  // namespace hullkit
