// Armour blocks of a geometry file as armour meshes: triangles in the exporter's axes (z
// negated), each with its collision material's name, the armour zone that name belongs to and
// the plate thickness from the ship's and the mount's armour maps. A mesh keeps each name once
// and its triangles keep places in that list: a ship has hundreds of thousands of triangles but
// a few dozen names. Material ids and names that
// the tables here do not know degrade to "unknown" and "Other" and are reported once per
// process on the error stream as "BUG: " lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_params/ship_records.hpp"
#include "models/geometry.hpp"
#include "models/visual.hpp"

namespace hullkit {

struct ArmorTriangleInfo {
    std::uint16_t material = 0;  // places in the mesh's `names`
    std::uint16_t zone = 0;
    float thickness = 0;  // millimetres; 0 when no map knows the plate

    bool operator==(const ArmorTriangleInfo&) const = default;
};

struct ArmorMesh {
    std::string name;
    std::vector<Vec3> positions;  // three per triangle
    std::vector<Vec3> normals;    // one per position
    std::vector<std::uint32_t> indices;
    std::vector<ArmorTriangleInfo> triangles;
    std::vector<std::string> names;    // every material and zone name of the triangles, once
    std::optional<Matrix4> transform;  // turret meshes only: onto their hardpoint

    std::string_view material_name(const ArmorTriangleInfo& info) const {
        return names.at(info.material);
    }
    std::string_view zone(const ArmorTriangleInfo& info) const { return names.at(info.zone); }
};

// The name's place in the mesh's `names`, appended when it is not there yet.
std::uint16_t intern_armor_name(ArmorMesh& mesh, std::string_view name);

// One mesh per block; the mount's map is asked before the ship's. Never fails.
ArmorMesh build_armor_mesh(const ArmorBlock& block, const ArmorMap* ship_armor,
                           const ArmorMap* mount_armor);

// The game's name of collision material 0 to 254; "unknown" for 255.
std::string_view collision_material_name(std::uint8_t id);

// The armour zone a material name belongs to: "Citadel", "Casemate", "Superstructure", "Bow",
// "Stern", "SteeringGear", "Hull", "Turret", "TorpedoProtection", "Default" or "Other".
std::string_view zone_from_material_name(std::string_view name);

// Forgets which unknown ids and names were reported, so that a test sees the lines again.
void reset_material_reports_for_testing();

}  // namespace hullkit
