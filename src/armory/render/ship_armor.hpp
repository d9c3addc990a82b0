// A ship's armour as one triangle mesh: the record the armour service extracts, caches and hands
// to the window, and the render draws.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tidebell {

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

}  // namespace tidebell
