/*
 * Checks how armour triangles become a flat mesh: collision material ids turn into names, names
 * into zones, and build_armor_mesh adds thicknesses looked up in two maps. The mesh keeps material
 * and zone names in one list that its triangles refer to, so the tests read them back through
 * material_name and zone. Reports about unknown materials are remembered for the whole process,
 * and the tests therefore need a fixture that clears that memory.
 */
#include "export/gltf_export.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/game_files.hpp"

namespace hullkit {
namespace {

// The nine position values all differ, so a swapped axis or vertex would show. The normals have z
// values of 1, 0 and -1 to cover both signs when z is negated.
ArmorTriangle triangle(std::uint8_t material, std::uint8_t layer) {
    ArmorTriangle t;
    t.material_id = material;
    t.layer = layer;
    t.positions = {Vec3{1, 2, 3}, Vec3{4, 5, 6}, Vec3{7, 8, 9}};
    t.normals = {Vec3{0, 0, 1}, Vec3{0, 1, 0}, Vec3{1, 0, -1}};
    return t;
}

// Without the reset in the constructor, a report already made by an earlier test would be missing
// from a later one. The destructor clears the memory again for whatever runs next in the process.
class ArmorMeshTest : public ::testing::Test {
  protected:
    ArmorMeshTest() { reset_material_reports_for_testing(); }
    ~ArmorMeshTest() override { reset_material_reports_for_testing(); }
};

TEST_F(ArmorMeshTest, EveryTableNameFallsInAKnownZone) {
    testing::CapturedErrorStream errors;
    std::set<std::string_view> zones;
    // The table ends at 254, so 255 is left out. The counter is an int because a uint8_t would be
    // printed as a character in the failure message.
    for (int id = 0; id < 255; ++id) {
        const std::string_view name = collision_material_name(static_cast<std::uint8_t>(id));
        const std::string_view zone = zone_from_material_name(name);
        EXPECT_NE(zone, "Other") << id << " " << name;
        zones.insert(zone);
    }
    // Nine of these ten zones appear in the spot table of the next test; the tenth is Turret.
    EXPECT_EQ(zones.size(), 10u);
    EXPECT_TRUE(errors.lines().empty());
}

// A plain substring search would fail here. In the Dual_ rows the part right after the prefix
// decides: Dual_OCit_Bow_Trans is Citadel despite Bow, and Dual_Cas_OCit_Belt is Casemate despite
// Cit.
TEST_F(ArmorMeshTest, NamesAndZonesOfSpotIds) {
    const struct {
        std::uint8_t id;
        const char* name;
        const char* zone;
    } cases[] = {
        {0, "common", "Default"},
        {1, "zero", "Default"},
        {3, "Dual_SSC_St_Side", "Superstructure"},
        {4, "Dual_Cas_OCit_Belt", "Casemate"},
        {6, "Dual_OCit_Bow_Trans", "Citadel"},
        {12, "Bottom", "Hull"},
        {61, "Cit_Belt", "Citadel"},
        {73, "KdpBottom", "Hull"},
        {101, "Bulge", "TorpedoProtection"},
        {111, "SideCit", "Citadel"},
        {124, "DeckBow", "Bow"},
        {168, "Dual_Bow_SS_Deck", "Bow"},
        {170, "Dual_St_SS_Deck", "Stern"},
        {206, "Dual_SS_SS_Top", "Superstructure"},
        {239, "SS_SGDown", "Superstructure"},
        {240, "SGBarbetteSS", "SteeringGear"},
        {254, "Dual_Cit_SS_Deck", "Citadel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collision_material_name(c.id), c.name) << int(c.id);
        EXPECT_EQ(zone_from_material_name(c.name), c.zone) << c.name;
    }
}

// Each distinct bad id or name gives one line, however often it is met. Id 255 occurs in two
// triangles and the block is built twice, yet one line for the id and one for the name "unknown"
// remain.
TEST_F(ArmorMeshTest, UnknownIdsAndNamesAreReportedOncePerProcess) {
    testing::CapturedErrorStream errors;
    ArmorBlock block{"block", {triangle(255, 0), triangle(255, 1)}};
    const ArmorMesh mesh = build_armor_mesh(block, nullptr, nullptr);
    ASSERT_EQ(mesh.triangles.size(), 2u);
    EXPECT_EQ(mesh.material_name(mesh.triangles[0]), "unknown");
    EXPECT_EQ(mesh.zone(mesh.triangles[1]), "Other");
    EXPECT_EQ(mesh.names, (std::vector<std::string>{"unknown", "Other"}));
    build_armor_mesh(block, nullptr, nullptr);
    // These have the prefix but no known part behind it, so they get the message that mentions
    // Dual_. The repeated call adds no line.
    EXPECT_EQ(zone_from_material_name("Dual_"), "Other");
    EXPECT_EQ(zone_from_material_name("Dual_Xy"), "Other");
    EXPECT_EQ(zone_from_material_name("Dual_Xy"), "Other");
    EXPECT_EQ(zone_from_material_name(""), "Other");
    EXPECT_EQ(
        errors.lines(),
        (std::vector<std::string>{
            "BUG: collision material ID 255 is beyond the known table (max 254). The game's "
            "material table has likely been updated.",
            "BUG: unrecognized collision material 'unknown' — zone_from_material_name needs "
            "updating",
            "BUG: unrecognized Dual_ collision material 'Dual_' — zone_from_material_name needs "
            "updating",
            "BUG: unrecognized Dual_ collision material 'Dual_Xy' — zone_from_material_name needs "
            "updating",
            "BUG: unrecognized collision material '' — zone_from_material_name needs updating",
        }));
}

// The mount map wins only where it has the exact material and layer. Material 61 on layer 2 is not
// in it, so the ship's 150 applies, while layer 0 gives the mount's 80 instead of 300. Material 34
// has an empty layer list and 90 is in neither map; both give 0.
TEST_F(ArmorMeshTest, ThicknessComesFromTheMountMapThenTheShipMap) {
    const ArmorMap ship{{61, {{2, 150.0f}, {0, 300.0f}}}, {33, {{0, 40.0f}}}};
    const ArmorMap mount{{61, {{0, 80.0f}}}, {34, {}}};
    ArmorBlock block{
        "b", {triangle(61, 2), triangle(61, 0), triangle(33, 0), triangle(34, 0), triangle(90, 0)}};
    const auto thicknesses = [](const ArmorMesh& mesh) {
        std::vector<float> out;
        for (const auto& info : mesh.triangles)
            out.push_back(info.thickness);
        return out;
    };
    EXPECT_EQ(thicknesses(build_armor_mesh(block, &ship, &mount)),
              (std::vector<float>{150, 80, 40, 0, 0}));
    EXPECT_EQ(thicknesses(build_armor_mesh(block, &ship, nullptr)),
              (std::vector<float>{150, 300, 40, 0, 0}));
    EXPECT_EQ(thicknesses(build_armor_mesh(block, nullptr, nullptr)),
              (std::vector<float>(5, 0.0f)));
}

// Which index a name receives is left open. Equal names must share one, as triangles 0 and 5 do
// with id 61, and 1 and 4 with id 33.
TEST_F(ArmorMeshTest, EachNameIsKeptOnceAndTrianglesPointAtIt) {
    const std::vector<std::uint8_t> ids{61, 33, 61, 64, 33, 61};
    ArmorBlock block{"b", {}};
    for (const std::uint8_t id : ids)
        block.triangles.push_back(triangle(id, 0));
    const ArmorMesh mesh = build_armor_mesh(block, nullptr, nullptr);
    ASSERT_EQ(mesh.triangles.size(), ids.size());
    for (std::size_t t = 0; t < ids.size(); ++t) {
        const std::string_view material = collision_material_name(ids[t]);
        EXPECT_EQ(mesh.material_name(mesh.triangles[t]), material) << t;
        EXPECT_EQ(mesh.zone(mesh.triangles[t]), zone_from_material_name(material)) << t;
    }
    EXPECT_EQ(mesh.triangles[0].material, mesh.triangles[5].material);
    EXPECT_EQ(mesh.triangles[1].zone, mesh.triangles[4].zone);
    // std::unique finds only neighbouring duplicates, hence the sorted copy; getting the end back
    // means that no name was repeated.
    std::vector<std::string> distinct = mesh.names;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_LE(mesh.names.size(), 6u);  // three materials and at most three zones
}

// Vertices are not shared between triangles, so two triangles give six positions and the indices
// simply count up. Positions and normals must both be mirrored, or lighting would no longer match
// the surface.
TEST_F(ArmorMeshTest, ZIsNegatedAndTrianglesKeepTheirOrder) {
    ArmorBlock block{"hull_a", {triangle(61, 0), triangle(64, 0)}};
    const ArmorMesh mesh = build_armor_mesh(block, nullptr, nullptr);
    EXPECT_EQ(mesh.name, "hull_a");
    ASSERT_EQ(mesh.positions.size(), 6u);
    EXPECT_EQ(mesh.positions[0], (Vec3{1, 2, -3}));
    EXPECT_EQ(mesh.normals[0], (Vec3{0, 0, -1}));
    EXPECT_EQ(mesh.positions[5], (Vec3{7, 8, -9}));
    EXPECT_EQ(mesh.normals[5], (Vec3{1, 0, 1}));
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(mesh.material_name(mesh.triangles[1]), "Cit_Deck");
    EXPECT_FALSE(mesh.transform);
    // A block without triangles is valid and gives an empty mesh.
    EXPECT_TRUE(build_armor_mesh({"empty", {}}, nullptr, nullptr).positions.empty());
}

}  // namespace
}  // namespace hullkit
