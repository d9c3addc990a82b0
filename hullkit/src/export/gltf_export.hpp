// Armour blocks of a geometry file as armour meshes: triangles in the exporter's axes (z
// negated), each with its collision material's name, the armour zone that name belongs to and
// the plate thickness from the ship's and the mount's armour maps. Material ids and names that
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
    std::string material_name;
    std::string zone;
    float thickness = 0;  // millimetres; 0 when no map knows the plate
};

struct ArmorMesh {
    std::string name;
    std::vector<Vec3> positions;  // three per triangle
    std::vector<Vec3> normals;    // one per position
    std::vector<std::uint32_t> indices;
    std::vector<ArmorTriangleInfo> triangles;
    std::optional<Matrix4> transform;  // turret meshes only: onto their hardpoint
};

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
