// Armour extraction and its cache: cache file names, joining the armour meshes into one, the
// cache file's text both ways (a golden file, the reading rules), pruning the folder, and
// load_ship_armor's use of the cache without the game.
#include "armory/armor_cache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "armory/game_assets.hpp"
#include "export/gltf_export.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;
using hullkit::ArmorMesh;

// Letters, digits, underscore and hyphen stay; any other byte becomes a percent sign and two
// upper-case hex digits. The percent sign is escaped as well, which keeps different indexes from
// sharing a file name.
TEST(ArmorCacheName, EscapesEveryByteOutsideThePlainSet) {
    // The limit is 200 bytes for the whole name after escaping. The ending "_3_12.json" takes 10,
    // so 190 plain letters just fit and 191 don't. 64 dots grow to 192 bytes, which with the
    // ending makes 202.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"PJSB018", "PJSB018_3_12.json"},
        {"Az09_-", "Az09_-_3_12.json"},
        {"../x", "%2E%2E%2Fx_3_12.json"},
        {"a/b", "a%2Fb_3_12.json"},
        {"a%2Fb", "a%252Fb_3_12.json"},  // never the same file as "a/b"
        {"/etc/passwd", "%2Fetc%2Fpasswd_3_12.json"},
        {"\xC3\xA9 \\", "%C3%A9%20%5C_3_12.json"},
        {std::string(190, 'A'), std::string(190, 'A') + "_3_12.json"},  // 200 bytes
        {std::string(191, 'A'), std::nullopt},
        {std::string(64, '.'), std::nullopt},  // 192 bytes escaped
    };
    for (const auto& [index, name] : cases)
        EXPECT_EQ(armor_cache_file_name(index, "3_12"), name) << index;
}

// The returned numbers point into this mesh's own name lists, so the result belongs only in the
// triangles of the mesh passed in. Braced values are evaluated left to right, so the material is
// entered before the zone.
hullkit::ArmorTriangleInfo info(ArmorMesh& mesh, const char* zone, const char* material, float mm) {
    return {hullkit::intern_armor_name(mesh, material), hullkit::intern_armor_name(mesh, zone), mm};
}

// Builds a mesh with its vertices along the x axis at 0, 1, 2 and so on, and all normals along z.
// A mesh with triangles needs at least one vertex, because the vertex numbers are taken modulo the
// vertex count.
ArmorMesh mesh_of(std::size_t vertices, std::size_t triangles, const char* zone = "Hull") {
    ArmorMesh mesh;
    for (std::size_t i = 0; i < vertices; ++i) {
        mesh.positions.push_back({float(i), 0, 0});
        mesh.normals.push_back({0, 0, 1});
    }
    for (std::size_t k = 0; k < triangles; ++k) {
        // The modulo lets a test ask for more triangles than the vertices could fill separately:
        // with 10 vertices, triangle 3 gets 9, 0 and 1.
        mesh.indices.insert(mesh.indices.end(),
                            {std::uint32_t(3 * k) % std::uint32_t(vertices),
                             std::uint32_t(3 * k + 1) % std::uint32_t(vertices),
                             std::uint32_t(3 * k + 2) % std::uint32_t(vertices)});
        mesh.triangles.push_back(info(mesh, zone, "Hull_Side", 25));
    }
    return mesh;
}

// Vertex numbers of the second mesh move up by the 30 vertices of the first, while zone and
// material numbers are looked up again in joined lists that hold each name once.
TEST(BuildShipArmor, JoinsMeshesMovingVertexNumbersAndInterningNames) {
    ArmorMesh first = mesh_of(30, 2, "Citadel");
    first.triangles[1] = info(first, "Bow", "Bow_Side", 32);
    ArmorMesh second = mesh_of(12, 4, "Hull");
    second.indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    second.triangles[1] = info(second, "Citadel", "Cit_Belt", 305);
    const auto armor = build_ship_armor("PXSD108", "Tidebell", {first, second});
    ASSERT_TRUE(armor);
    EXPECT_EQ(armor->index, "PXSD108");
    EXPECT_EQ(armor->name, "Tidebell");
    EXPECT_EQ(armor->positions.size(), 42u);
    EXPECT_EQ(armor->normals.size(), 42u);
    ASSERT_EQ(armor->tris.size(), 6u);
    // A triangle lists its three vertices, zone, material and thickness. This is the second mesh's
    // first one: 0, 1, 2 became 30, 31, 32, and its zone "Hull", number 0 in its own mesh, is
    // number 2 here, after "Citadel" and "Bow".
    EXPECT_EQ(armor->tris[2], (Tri{30, 31, 32, 2, 0, 25}));
    EXPECT_EQ(armor->tris[5], (Tri{39, 40, 41, 2, 0, 25}));
    // "Citadel" is already known from the first mesh and keeps number 0, whereas "Cit_Belt" is new
    // and becomes material 2.
    EXPECT_EQ(armor->tris[3], (Tri{33, 34, 35, 0, 2, 305}));
    EXPECT_EQ(armor->zones, (std::vector<std::string>{"Citadel", "Bow", "Hull"}));
    EXPECT_EQ(armor->materials, (std::vector<std::string>{"Hull_Side", "Bow_Side", "Cit_Belt"}));
    EXPECT_EQ(armor->bbox_min, (Vec3f{0, 0, 0}));
    EXPECT_EQ(armor->bbox_max, (Vec3f{29, 0, 0}));
}

TEST(BuildShipArmor, UnevenListsNormalsTransformsAndBounds) {
    ArmorMesh uneven = mesh_of(10, 5);
    // Vertices are counted by the shorter list, so 10 positions with 8 normals leave 8.
    uneven.normals.resize(8);
    uneven.indices.resize(12);  // five triangle entries, four triangles' indices
    const auto cut = build_ship_armor("X", "", {uneven});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->positions.size(), 8u);
    EXPECT_EQ(cut->tris.size(), 4u);

    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    ArmorMesh normals = mesh_of(5, 0);
    // Normals are scaled to length 1: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). The zero,
    // the tiny and the NaN normal give no usable direction and are replaced by (0, 1, 0).
    normals.normals = {{0, 0, 0}, {0.000001f, 0, 0}, {0, 2, 0}, {kNan, 0, 0}, {3, 0, 4}};
    // Bounds are kept for each axis separately, so the -5 and the 7 of this vertex still count
    // although its x doesn't.
    normals.positions[3] = {kNan, -5, 7};
    const auto unit = build_ship_armor("X", "", {normals});
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->tris.empty());  // vertices without triangles still make a record
    const std::vector<Vec3f> expected{{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0.6f, 0, 0.8f}};
    EXPECT_EQ(unit->normals, expected);
    EXPECT_EQ(unit->bbox_min, (Vec3f{0, -5, 0}));  // the NaN x leaves the bounds alone
    EXPECT_EQ(unit->bbox_max, (Vec3f{4, 0, 7}));

    // Column by column: scale 2, translate (10, 20, 30); the bottom row is not used.
    ArmorMesh moved = mesh_of(1, 0);
    moved.positions = {{1, 2, 3}};
    moved.normals = {{0, 0, 5}};
    moved.transform = hullkit::Matrix4{2, 0, 0, 9, 0, 2, 0, 9, 0, 0, 2, 9, 10, 20, 30, 9};
    const auto placed = build_ship_armor("X", "", {moved});
    ASSERT_TRUE(placed);
    // Each axis is doubled and then shifted: 2 * 1 + 10 = 12, 2 * 2 + 20 = 24, 2 * 3 + 30 = 36.
    EXPECT_EQ(placed->positions[0], (Vec3f{12, 24, 36}));
    // A normal is a direction, so the shift must not touch it. Doubling gives (0, 0, 10), which is
    // scaled back to length 1.
    EXPECT_EQ(placed->normals[0], (Vec3f{0, 0, 1}));

    EXPECT_FALSE(build_ship_armor("X", "", {}));
    ArmorMesh empty;
    // One normal without a position makes no vertex, and joined meshes without a single vertex
    // give no record.
    empty.normals = {{0, 0, 1}};
    EXPECT_FALSE(build_ship_armor("X", "", {empty, ArmorMesh{}}));
}

// A record full of values that are hard to write: a negative zero, a very large number, a quote, a
// line break and a NaN thickness. Tests that want to read it back must set a thickness first,
// since NaN is written as null and null is refused.
ShipArmor golden_armor() {
    ShipArmor armor;
    armor.index = "PXSD108";
    armor.name = "Tidebell \"Sloop\"";
    armor.positions = {{0.1f, -2.0f, 305.0f}, {1.0f, 0.0f, -0.0f}, {0.0f, 1.0f, 1e20f}};
    armor.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    armor.tris = {{0, 1, 2, 0, 1, std::numeric_limits<float>::quiet_NaN()}};
    armor.zones = {"Citadel"};
    armor.materials = {"Hull", "Bow\n"};
    armor.bbox_min = {0, -2, -0.0f};
    armor.bbox_max = {1, 1, 1e20f};
    return armor;
}

TEST(ArmorCacheFile, GoldenTextWithShortestNumbersAndNullForNaN) {
    ShipArmor armor = golden_armor();
    const std::string text = armor_cache_json(armor);
    // Floats are written with the fewest digits that read back as the same float, hence 0.1 and
    // not the longer digits of its stored value. Whole numbers have no fraction, except negative
    // zero, which is written as -0.0.
    EXPECT_EQ(text, R"({"index":"PXSD108","name":"Tidebell \"Sloop\"",)"
                    R"("positions":[[0.1,-2,305],[1,0,-0.0],[0,1,1e+20]],)"
                    R"("normals":[[0,0,1],[0,0,1],[0,0,1]],)"
                    R"("tris":[{"a":0,"b":1,"c":2,"zone":0,"material":1,"thickness":null}],)"
                    R"("zones":["Citadel"],"materials":["Hull","Bow\n"],)"
                    R"("bbox_min":[0,-2,-0.0],"bbox_max":[1,1,1e+20]})");
    // null is refused, so a NaN thickness is never read back.
    EXPECT_FALSE(read_armor_cache_json(text));

    armor.tris[0].thickness = 0.1f;
    const auto back = read_armor_cache_json(armor_cache_json(armor));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, armor);
    // Comparing floats treats 0.0 and -0.0 as equal, so the check above would miss a lost sign.
    EXPECT_TRUE(std::signbit(back->positions[1][2]));
    EXPECT_EQ(back->tris[0].thickness, 0.1f);
}

TEST(ArmorCacheFile, ControlCharactersInTextsAreEscapedAndReadBack) {
    using namespace std::string_literals;
    ShipArmor armor = golden_armor();
    armor.tris[0].thickness = 25;
    // The s suffix keeps the length of the literal. Without it the text would end at the zero
    // byte, and neither that byte nor the z would be tested.
    armor.name = "a\b\f\x01\x1f\x7f\t\\\"\0z"s;
    const std::string text = armor_cache_json(armor);
    EXPECT_NE(text.find(R"("name":"a\b\f\u0001\u001f)"
                        "\x7f"
                        R"(\t\\\"\u0000z")"),
              std::string::npos)
        << text;
    const auto back = read_armor_cache_json(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, armor);
}

// A valid record's fields as JSON texts, in field order, for variations.
using Fields = std::vector<std::pair<std::string, std::string>>;

// The smallest record with a triangle: three vertices, one zone, one material. It is valid as it
// stands, so a variation is refused only for the one thing it changes.
Fields valid_fields() {
    return {{"index", R"("PX")"},
            {"name", R"("n")"},
            {"positions", "[[0,0,0],[1,0,0],[0,1,0]]"},
            {"normals", "[[0,0,1],[0,0,1],[0,0,1]]"},
            {"tris", R"([{"a":0,"b":1,"c":2,"zone":0,"material":0,"thickness":25}])"},
            {"zones", R"(["Hull"])"},
            {"materials", R"(["M"])"},
            {"bbox_min", "[0,0,0]"},
            {"bbox_max", "[1,1,0]"}};
}

// Joins the fields exactly as given, without checking or escaping, so that doubled keys and broken
// values reach the reader. A length above 1 means a field has already been written and a comma is
// due.
std::string object_text(const Fields& fields) {
    std::string out = "{";
    for (const auto& [key, value] : fields)
        out += (out.size() > 1 ? ",\"" : "\"") + key + "\":" + value;
    return out + "}";
}

// Swaps the value of one field. A key that matches no field changes nothing and leaves a valid
// record, so spell it as in valid_fields().
Fields with_field(const std::string& key, const std::string& value) {
    Fields fields = valid_fields();
    for (auto& field : fields)
        if (field.first == key) field.second = value;
    return fields;
}

std::string with_tris(const std::string& tris) {
    return object_text(with_field("tris", tris));
}

TEST(ArmorCacheFile, ReadingRules) {
    Fields reversed = valid_fields();
    std::reverse(reversed.begin(), reversed.end());
    Fields extra = valid_fields();
    // The nested "index" must be skipped with the value it sits in and not be taken for the
    // record's own key.
    extra.insert(extra.begin() + 3, {"extra", R"({"a":[1,{"index":2}],"b":null})"});
    Fields missing = valid_fields();
    missing.pop_back();
    Fields doubled = valid_fields();
    // The second value equals the first, so the refusal is for the repeated key alone.
    doubled.push_back({"zones", R"(["Hull"])"});
    const std::string valid = object_text(valid_fields());

    // Keys may come in any order and unknown ones are ignored. The record and its triangles may
    // also be plain arrays, and then position alone tells the values apart, so their order and
    // number are fixed.
    const std::vector<std::pair<std::string, std::string>> usable{
        {"as written", valid},
        {"white space around", " \r\n\t" + valid + "\n "},
        {"keys in another order", object_text(reversed)},
        {"an extra key", object_text(extra)},
        {"an array of the nine values",
         R"(["PX","n",[[0,0,0],[1,0,0],[0,1,0]],[[0,0,1],[0,0,1],[0,0,1]],)"
         R"([[0,1,2,0,0,25.5]],["Hull"],["M"],[0,0,0],[1,1,0]])"},
        {"a triangle in another order with an extra key",
         with_tris(R"([{"thickness":1e3,"x":[],"material":0,"zone":0,"c":2,"b":1,"a":0}])")},
        {"no triangles", with_tris("[]")},
    };
    for (const auto& [what, text] : usable)
        EXPECT_TRUE(read_armor_cache_json(text)) << what;

    // 4294967296 is one more than 32 bits can hold. Cut to 32 bits it would become 0, a valid
    // vertex, so the range has to be checked on the full number. Vertex 3, zone 1 and material 1
    // are each the first number past the end of their list.
    const std::vector<std::pair<std::string, std::string>> unusable{
        {"a missing key", object_text(missing)},
        {"a key twice", object_text(doubled)},
        {"text after the closing brace", valid + " x"},
        {"a second value", valid + valid},
        {"zone 70000", with_tris(R"([[0,1,2,70000,0,25]])")},
        {"a vertex 4294967296", with_tris(R"([[0,1,4294967296,0,0,25]])")},
        {"a negative vertex", with_tris(R"([[-1,1,2,0,0,25]])")},
        {"a fractional vertex", with_tris(R"([[0.5,1,2,0,0,25]])")},
        {"a null thickness", with_tris(R"([[0,1,2,0,0,null]])")},
        {"a triangle of five values", with_tris(R"([[0,1,2,0,0]])")},
        {"a triangle without thickness",
         with_tris(R"([{"a":0,"b":1,"c":2,"zone":0,"material":0}])")},
        {"a vertex outside the positions", with_tris(R"([[0,1,3,0,0,25]])")},
        {"a zone outside the zones", with_tris(R"([[0,1,2,1,0,25]])")},
        {"a material outside the materials", with_tris(R"([[0,1,2,0,1,25]])")},
        {"fewer normals than positions", object_text(with_field("normals", "[[0,0,1],[0,0,1]]"))},
        {"a position of two numbers",
         object_text(with_field("positions", "[[0,0,0],[1,0],[0,1,0]]"))},
        {"a bound of four numbers", object_text(with_field("bbox_max", "[1,1,0,0]"))},
        {"a number as the name", object_text(with_field("name", "7"))},
        {"an array of eight values", R"(["PX","n",[],[],[],[],[],[0,0,0]])"},
        {"not JSON", "{"},
        {"empty", ""},
    };
    for (const auto& [what, text] : unusable)
        EXPECT_FALSE(read_armor_cache_json(text)) << what;
}

TEST(PruneArmorCache, KeepsTheNewestTwentyThreeArmourFiles) {
    testing::TempDir dir;
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 30; ++i) {
        const fs::path file = dir.write("ship" + std::to_string(i) + "_3_12.json", "{}");
        // Ages are set by hand because files written in quick succession could carry the same
        // time. ship0 is the oldest at 100 hours and ship29 the newest at 71.
        fs::last_write_time(file, now - std::chrono::hours(100 - i));
    }
    for (const char* other : {"ships_3_12.json", "ships_3_11.json", "notes.txt", "UPPER.JSON"}) {
        const fs::path file = dir.write(other, "[]");
        // These are older than every armour file. If pruning counted them at all they would be the
        // first to go, so their survival shows they are passed over.
        fs::last_write_time(file, now - std::chrono::hours(500));
    }
    prune_armor_cache(dir.path());
    // 30 files less the 23 newest leaves 7 to delete, ship0 to ship6.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(fs::exists(dir.path() / ("ship" + std::to_string(i) + "_3_12.json")), i >= 7)
            << i;
    for (const char* other : {"ships_3_12.json", "ships_3_11.json", "notes.txt", "UPPER.JSON"})
        EXPECT_TRUE(fs::exists(dir.path() / other)) << other;

    prune_armor_cache(dir.path());  // 23 armour files: nothing more goes
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left += entry.path().filename().string().starts_with("ship") ? 1 : 0;
    // The prefix also matches the two "ships_" files, which explains the 2 added to the 23 armour
    // files.
    EXPECT_EQ(left, 23u + 2u);
    prune_armor_cache(dir.path() / "missing");  // nothing to list: nothing happens
}

// No game installed: whatever is not in the cache fails with the install text.
class CachedArmorTest : public ::testing::Test {
  protected:
    testing::TempSettings settings;
    GameAssetsSlot slot;
    SharedArmorState shared;

    // A stream creates no folders and reports no failure here, so the folder from
    // armor_cache_dir() must exist; otherwise the test would go on without its file.
    void write_cache(const std::string& file_name, const std::string& text) {
        std::ofstream(armor_cache_dir() / file_name, std::ios::binary) << text;
    }
};

TEST_F(CachedArmorTest, ACachedRecordIsStoredUnderTheRequestedIndex) {
    ShipArmor written = golden_armor();
    written.tris[0].thickness = 76;
    // The file is named for the requested ship but holds a record with another index, which lets
    // the test tell the two apart. With no game installed, the loader looks for names ending in
    // "_3_0.json".
    write_cache("PJSB018_3_0.json", armor_cache_json(written));
    shared.state.pending_index = "PJSB018";
    // The ship list has a different name for this index, and the name in the cached record is the
    // one that counts.
    shared.state.ships = {{"PJSB018", "Another Name", "Japan", "BB", 10}};

    load_ship_armor(slot, shared, "PJSB018");
    ASSERT_TRUE(shared.state.meshes.contains("PJSB018"));
    const ShipArmor& mesh = *shared.state.meshes.at("PJSB018");
    EXPECT_EQ(mesh.index, "PXSD108");  // as written
    EXPECT_EQ(mesh.name, written.name);
    // The pending mark is cleared on success here and on failure in the last test; left set, the
    // ship would still count as being loaded.
    EXPECT_FALSE(shared.state.pending_index);
    // A usable cache file is enough by itself: the game's assets are not opened.
    EXPECT_FALSE(slot.assets);
}

TEST_F(CachedArmorTest, IndexesThatNamePathsStayInsideTheCacheFolder) {
    ShipArmor written = golden_armor();
    written.tris[0].thickness = 76;
    // A file where an unescaped "../x" would have led.
    std::ofstream(settings.dir() / "x_3_0.json", std::ios::binary) << armor_cache_json(written);
    // The planted file is a valid record, so the failure below can only mean that it was never
    // read.
    load_ship_armor(slot, shared, "../x");
    EXPECT_FALSE(shared.state.meshes.contains("../x"));
    // The failure is kept under the index as requested, not under its escaped form.
    EXPECT_EQ(shared.state.failed_ships.at("../x"), "World of Warships install not found.");

    // The counterpart: an index with a slash is found under its escaped name and stored under the
    // plain one.
    write_cache("a%2Fb_3_0.json", armor_cache_json(written));
    load_ship_armor(slot, shared, "a/b");
    EXPECT_TRUE(shared.state.meshes.contains("a/b"));
}

TEST_F(CachedArmorTest, AnUnusableFileIsExtractedAgainAndLeftInPlace) {
    // Well-formed JSON whose only fault is zone 70000 in a record with a single zone, so it is
    // refused by the reading rules and not as broken text.
    write_cache("PJSB018_3_0.json", object_text(with_field("tris", "[[0,1,2,70000,0,1]]")));
    shared.state.pending_index = "PJSB018";
    load_ship_armor(slot, shared, "PJSB018");
    EXPECT_TRUE(shared.state.meshes.empty());
    EXPECT_FALSE(shared.state.pending_index);
    // The install text shows that the loader went on from the refused file to extraction, which
    // fails here without a game.
    EXPECT_EQ(shared.state.error_text, "World of Warships install not found.");
    // Nothing was extracted to replace the file, and the loader doesn't delete it either.
    EXPECT_TRUE(fs::exists(armor_cache_dir() / "PJSB018_3_0.json"));
}

}  // namespace
}  // namespace tidebell
