#include "support/synthetic_armor.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "export/gltf_export.hpp"
#include "support/game_files.hpp"

namespace tidebell::testing {

namespace {

// A typical plate thickness in mm for a collision material of the synthetic ship.
float base_thickness(std::uint8_t material) {
    switch (material) {
        case 61:
            return 330.0f;  // citadel belt
        case 64:
            return 60.0f;  // citadel deck
        case 60:
            return 300.0f;  // barbettes
        case 46:
            return 32.0f;  // bow belt
        case 91:
            return 26.0f;  // stern belt
        case 56:
            return 152.0f;  // casemate
        case 89:
            return 16.0f;  // superstructure
        case 32:
            return 406.0f;  // turret sides
        case 80:
            return 254.0f;  // steering gear
        case 101:
            return 19.0f;  // torpedo bulge
        case 103:
            return 25.0f;  // hull deck
        case 0:
            return 6.0f;  // common plating
        default:
            return 0.0f;
    }
}

// Parts the procedural hull lacks, each laid out like its zones: a strip along x at height
// y0…y1 on both sides (vertical) or a deck at y0 (horizontal).
struct ExtraPart {
    std::uint8_t material;  // 255: a plate whose material is unknown
    float x0, x1, y0, y1, beam;
    bool horizontal;
};
constexpr ExtraPart kExtraParts[] = {
    {32, 14, 26, 5, 8, 2.5f, false},     // forward turret
    {80, -48, -44, -3, 0, 1, false},     // rudder, below the waterline
    {101, -28, 28, -3, 0, 6.5f, false},  // torpedo bulge, below the waterline
    {103, 30, 50, 4, 4, 4, true},        // forecastle deck
    {0, -30, 30, -4, -4, 6, true},       // bottom plating
    {255, -4, 4, 12, 14, 1, false},      // mast plates of no known material
};

struct Builder {
    ShipArmor armor;
    std::map<std::string, std::uint16_t> zone_ids;
    std::map<std::string, std::uint16_t> material_ids;

    static std::uint16_t intern(std::vector<std::string>& names,
                                std::map<std::string, std::uint16_t>& ids,
                                const std::string& name) {
        const auto [it, added] = ids.emplace(name, static_cast<std::uint16_t>(names.size()));
        if (added) names.push_back(name);
        return it->second;
    }

    // Parts are laid out along x; the ship is stored lying along z, as exported ships lie.
    void add(std::uint8_t material, const std::array<Vec3f, 3>& along_x, std::size_t serial) {
        std::array<Vec3f, 3> v;
        for (std::size_t k = 0; k < 3; ++k)
            v[k] = {along_x[k][2], along_x[k][1], along_x[k][0]};
        const std::string material_name =
            material == 255 ? "unknown" : std::string(hullkit::collision_material_name(material));
        const std::string zone = material == 255
                                     ? "Other"
                                     : std::string(hullkit::zone_from_material_name(material_name));
        // Plates of one part differ by up to ±15 % in a fixed, scattered pattern.
        const float spread = std::fmod(static_cast<float>(serial) * 0.618034f, 1.0f);
        Tri tri;
        tri.a = static_cast<std::uint32_t>(armor.positions.size());
        tri.b = tri.a + 1;
        tri.c = tri.a + 2;
        tri.zone = intern(armor.zones, zone_ids, zone);
        tri.material = intern(armor.materials, material_ids, material_name);
        tri.thickness = std::round(base_thickness(material) * (0.85f + 0.3f * spread));
        armor.tris.push_back(tri);

        const Vec3f e1{v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
        const Vec3f e2{v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
        Vec3f n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                e1[0] * e2[1] - e1[1] * e2[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0f)
            for (float& c : n)
                c /= length;
        for (const Vec3f& p : v) {
            armor.positions.push_back(p);
            armor.normals.push_back(n);
        }
    }

    void finish_box() {
        if (armor.positions.empty()) return;
        armor.bbox_min = armor.positions.front();
        armor.bbox_max = armor.positions.front();
        for (const Vec3f& p : armor.positions) {
            for (int i = 0; i < 3; ++i) {
                armor.bbox_min[i] = std::min(armor.bbox_min[i], p[i]);
                armor.bbox_max[i] = std::max(armor.bbox_max[i], p[i]);
            }
        }
    }
};

// The k-th of `count` triangles of a part, as the procedural hull lays out its own.
std::array<Vec3f, 3> part_triangle(const ExtraPart& part, std::size_t k, std::size_t count) {
    const float u = count > 1 ? static_cast<float>(k) / static_cast<float>(count) : 0.5f;
    const float x = part.x0 + (part.x1 - part.x0) * u;
    const float step = (part.x1 - part.x0) / static_cast<float>(std::max<std::size_t>(count, 1));
    const float side = k % 2 == 0 ? 1.0f : -1.0f;
    if (part.horizontal) {
        const float z = part.beam * side * 0.5f;
        return {{{x, part.y0, z}, {x + step, part.y0, z}, {x, part.y0, z + side}}};
    }
    const float z = part.beam * side;
    return {{{x, part.y0, z}, {x + step, part.y0, z}, {x, part.y1, z}}};
}

}  // namespace

ShipArmor synthetic_ship_armor(std::size_t triangles, const std::string& index,
                               const std::string& name) {
    constexpr std::size_t kExtraCount = std::size(kExtraParts);
    // About a fifth of the plates go to the extra parts; from 13 triangles each part has one.
    const std::size_t extra = triangles >= 13 ? std::max(triangles / 5, kExtraCount) : 0;
    Builder builder;
    builder.armor.index = index;
    builder.armor.name = name;

    std::size_t serial = 0;
    for (const hullkit::testing::ArmorNodeSpec& node :
         hullkit::testing::procedural_hull(triangles - extra)) {
        for (std::size_t i = 0; i + 2 < node.vertices.size(); i += 3) {
            std::array<Vec3f, 3> v;
            for (std::size_t k = 0; k < 3; ++k)
                v[k] = {node.vertices[i + k].x, node.vertices[i + k].y, node.vertices[i + k].z};
            builder.add(node.material_id, v, serial++);
        }
    }
    for (std::size_t p = 0; p < kExtraCount; ++p) {
        const std::size_t count = extra / kExtraCount + (p < extra % kExtraCount ? 1 : 0);
        for (std::size_t k = 0; k < count; ++k)
            builder.add(kExtraParts[p].material, part_triangle(kExtraParts[p], k, count), serial++);
    }
    builder.finish_box();
    return std::move(builder.armor);
}

}  // namespace tidebell::testing
