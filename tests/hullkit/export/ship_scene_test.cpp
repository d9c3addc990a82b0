// The ship scene, its turrets and camouflages and the interactive armour, on the synthetic
// installation with the armoured test ship and on variations of its asset database.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "export/ship.hpp"
#include "game_data/game_data.hpp"
#include "game_params/mo_catalogue.hpp"
#include "support/env_guard.hpp"
#include "support/game_files.hpp"

namespace hullkit {
namespace {

using testing::Bytes;

// Absolute tolerance for a matrix entry or coordinate. The transforms pass through float products,
// sines and cosines, so exact comparison would be too strict.
constexpr float kTolerance = 1e-4f;

// Matrices are stored by columns, so a failure at entries 12 to 14 concerns the translation and
// one in the first rows of the other columns the rotation.
void expect_near(const Matrix4& actual, const Matrix4& expected) {
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], kTolerance) << "entry " << i;
}

// Treats v as a point: the translation in entries 12 to 14 is added in full. The bottom row is
// ignored, so this holds only for affine matrices.
Vec3 apply(const Matrix4& m, const Vec3& v) {
    Vec3 out{};
    for (int row = 0; row < 3; ++row)
        out[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row];
    return out;
}

// Keeps the order of the models, which the tests compare along with the names.
std::vector<std::string> model_names(const std::vector<SceneModel>& models) {
    std::vector<std::string> names;
    for (const auto& model : models)
        names.push_back(model.name);
    return names;
}

class ShipSceneTest : public ::testing::Test {
  protected:
    // Writes the installation and opens it with the English catalogue installed.
    ShipAssets open(const testing::SyntheticBuild& build) {
        // A test may open several installations in turn. Emptying the directory keeps files of the
        // previous one from filling in for files the new build leaves out.
        std::filesystem::remove_all(dir_.path());
        testing::write_build(dir_.path(), build);
        auto assets = open_ship_assets(dir_.path());
        // gtest's ASSERT macros need a function returning void, so a failure is thrown instead and
        // ends the test with the complete report text.
        if (!assets) throw std::runtime_error(assets.error().full_text());
        auto catalogue = read_mo_catalogue(translations_path(dir_.path(), build.number));
        // An unreadable catalogue is not treated as an error here; the parameters are then simply
        // left without translations.
        if (catalogue) assets->game_params->set_translations(std::move(*catalogue));
        return std::move(assets).value();
    }
    ShipAssets open(const testing::ShipInstallSpec& spec = {}) {
        return open(testing::ship_build(12, spec));
    }

    // The same installation with another asset database.
    static ShipAssets with_database(ShipAssets assets, const testing::AssetsBinSpec& spec) {
        // Only the database bytes are exchanged, while the files and parameters stay as installed,
        // so a test can make the two disagree. The assets are taken by value, which leaves the
        // caller's own database in place.
        assets.assets_bin = std::make_shared<const std::vector<std::uint8_t>>(
            testing::write_assets_bin(spec).bytes);
        return assets;
    }

    tidebell::testing::TempDir dir_;
};

// Each installation lacks one required input: the sample build has no asset database, and the ship
// build has its parameter file erased. The display text names the step that failed, and the reason
// lies below it as the single cause.
TEST_F(ShipSceneTest, OpeningFailsWithoutTheDatabaseOrTheParameters) {
    testing::SyntheticBuild no_database = testing::sample_build();
    testing::SyntheticBuild no_params = testing::ship_build();
    std::erase_if(no_params.files, [](const testing::GameFile& file) {
        return file.path == testing::kGameParamsFile;
    });
    const struct {
        testing::SyntheticBuild build;
        const char* text;
    } cases[] = {{no_database, "Could not find content/assets.bin in VFS"},
                 {no_params, "Failed to load GameParams"}};
    // The steps of open are written out here because open would throw on the very failure this
    // test wants to look at.
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir_.path());
        testing::write_build(dir_.path(), c.build);
        auto assets = open_ship_assets(dir_.path());
        ASSERT_FALSE(assets) << c.text;
        EXPECT_EQ(assets.error().display(), c.text);
        EXPECT_EQ(assets.error().causes().size(), 1u);
    }
}

// The three queries must lead to the same scene. Finding the ship by its display name works only
// because open has installed the translations.
TEST_F(ShipSceneTest, ExportsTheTestShipByDirectoryIndexAndDisplayName) {
    const ShipAssets assets = open();
    for (const char* query : {testing::kArmoryShipDir, testing::kTestShipIndex, "sloop"}) {
        testing::CapturedErrorStream errors;
        auto scene = export_ship(assets, query, {});
        ASSERT_TRUE(scene) << query << ": " << scene.error().full_text();
        // A complete installation has to export without a single warning.
        EXPECT_TRUE(errors.lines().empty()) << query;
        EXPECT_EQ(scene->ship.model_dir, testing::kArmoryShipDir);
        EXPECT_EQ(scene->ship.index, testing::kTestShipIndex);
        EXPECT_EQ(scene->ship.display_name, testing::kTestShipTranslation);
        EXPECT_EQ(model_names(scene->hull_models),
                  (std::vector<std::string>{"PXSD108_Tidebell_A", "PXSD108_Tidebell_B"}));
        // Splash data is optional for a hull: A has 64 bytes and B none, and its absence is not
        // reported.
        EXPECT_EQ(scene->hull_models[0].splash, Bytes(64, 'S'));
        EXPECT_FALSE(scene->hull_models[1].splash);
        // Two models are enough for the five mounts checked in the next test, since mounts with
        // the same model share it through an index.
        EXPECT_EQ(model_names(scene->turret_models),
                  (std::vector<std::string>{"PXGM001", "PXGA001"}));
        EXPECT_EQ(scene->assets_bin, assets.assets_bin);  // shared, not copied
        ASSERT_TRUE(scene->armor);
        // The armour map is keyed by material id and then by layer, so this is layer 0 of material
        // 61.
        EXPECT_EQ(scene->armor->at(61).at(0), testing::kCitadelBeltMm);
    }
}

// The first four mounts share turret model 0 and the AA gun uses model 1. A placement has two
// matrices: hardpoint_transform is where the hardpoint lies, and transform also takes out the
// turret's own base rotation. The AA gun's name joins the hardpoint of its carrier with the one it
// occupies on that turret.
TEST_F(ShipSceneTest, MountsArePlacedOnHullAndTurretHardpoints) {
    auto scene = export_ship(open(), testing::kArmoryShipDir, {});
    ASSERT_TRUE(scene) << scene.error().full_text();
    const auto& placements = scene->placements;
    ASSERT_EQ(placements.size(), 5u);
    const char* names[] = {"HP_AGM_1", "HP_AGM_2", "HP_AGM_3", "HP_AGM_4", "HP_AGM_1_HP_AGA_1"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(placements[i].name, names[i]);
        EXPECT_EQ(placements[i].turret, i < 4 ? 0u : 1u);
    }
    // Root (0, 1, 0) · HP_AGM_1 (40, 4, 0).
    const Matrix4 h1 = testing::node_matrix(40, 5, 0);
    expect_near(placements[0].hardpoint_transform, h1);
    // The turret's base rotation (90° about y) undone.
    expect_near(placements[0].transform, testing::node_matrix(40, 5, 0, -90));
    EXPECT_EQ(placements[0].species, 0);  // Main
    ASSERT_TRUE(placements[0].armor);
    EXPECT_EQ(placements[0].armor->at(testing::kTurretFront).at(0), testing::kTurretFrontMm);
    // The last main mount faces aft.
    expect_near(placements[3].hardpoint_transform, testing::node_matrix(10, 5, 0, 180));
    // The AA gun sits on the first turret's HP_AGA_1: its rotation (90°) applied to (0, 3, −1).
    expect_near(placements[4].hardpoint_transform,
                mat4_mul(h1, testing::node_matrix(-1, 3, 0, 90)));
    EXPECT_EQ(placements[4].species, 2);  // AAircraft

    // Only the first main mount raises its barrels by 5°: Barrel and Rotate_X sit under Rotate_X.
    ASSERT_TRUE(placements[0].barrel_pitch);
    EXPECT_EQ(placements[0].barrel_pitch->bone_slots, (std::vector<std::uint8_t>{1, 2}));
    // The factor is π/180 with a minus sign, so 5° becomes about -0.0873 radians.
    const float theta = 5.0f * -0.017453292f;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    // Rotate_X in the turret's root space: the 90° turn applied to (0, 1.5, 2) is (2, 1.5, 0).
    const float ty = 1.5f;
    const float tz = 0.0f;
    expect_near(
        placements[0].barrel_pitch->transform,
        {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, ty - c * ty + s * tz, -(s * ty + tz - c * tz), 1});
    // This mount uses the same turret model as the first, so the pitch has to be kept with the
    // placement and not with the model.
    EXPECT_FALSE(placements[1].barrel_pitch);
}

// The order of the list matters: the ship's own entries come first. Colours are optional, so the
// striped entry must have them and the dotted one must not.
TEST_F(ShipSceneTest, CamouflagesListTheShipsOwnThenTheGeneralOnes) {
    auto scene = export_ship(open(), testing::kArmoryShipDir, {});
    ASSERT_TRUE(scene) << scene.error().full_text();
    const auto& camouflages = scene->camouflages;
    ASSERT_EQ(camouflages.size(), 3u);
    // The ship's list names one exterior twice: listed once, under the name id's translation.
    EXPECT_EQ(camouflages[0].name, testing::kArmoryStripesName);
    EXPECT_EQ(camouflages[0].textures,
              (std::vector<std::string>{"content/gameplay/camo/stripes_d.dds",
                                        "content/gameplay/camo/stripes_n.dds"}));
    EXPECT_TRUE(camouflages[0].tiled);
    ASSERT_TRUE(camouflages[0].colors);
    EXPECT_EQ((*camouflages[0].colors)[0], (Color{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(camouflages[0].uv.at("tile").offset, (std::array<float, 2>{0, 0.5f}));
    EXPECT_EQ(camouflages[1].name, testing::kArmoryDotsName);
    EXPECT_FALSE(camouflages[1].colors);
    // A general exterior without its own translation keeps the camouflage's name.
    EXPECT_EQ(camouflages[2].name, "stripes");

    // Camouflages are optional for an installation. Without them the assets hold an empty member,
    // the export still succeeds, and the mounts are placed as before.
    testing::ShipInstallSpec bare;
    bare.camouflages = false;
    const ShipAssets without = open(bare);
    EXPECT_FALSE(without.camouflages);
    auto plain = export_ship(without, testing::kTestShipIndex, {});
    ASSERT_TRUE(plain) << plain.error().full_text();
    EXPECT_TRUE(plain->camouflages.empty());
    EXPECT_EQ(plain->placements.size(), 5u);
}

// Hull meshes come first and have no transform. After them comes one mesh per placement, named
// after its armour block with the hardpoint in brackets, which keeps the four copies of the same
// turret apart.
TEST_F(ShipSceneTest, InteractiveArmourMirrorsTurretsOntoTheirHardpoints) {
    auto scene = export_ship(open(), testing::kArmoryShipDir, {});
    ASSERT_TRUE(scene) << scene.error().full_text();
    auto meshes = build_interactive_armor(*scene);
    ASSERT_TRUE(meshes) << meshes.error().full_text();
    std::vector<std::string> names;
    for (const auto& mesh : *meshes)
        names.push_back(mesh.name);
    EXPECT_EQ(names, (std::vector<std::string>{"hull_a", "hull_b", "turret [HP_AGM_1]",
                                               "turret [HP_AGM_2]", "turret [HP_AGM_3]",
                                               "turret [HP_AGM_4]", "aa [HP_AGM_1_HP_AGA_1]"}));
    // The 3000 triangles are checked as a sum, so their division between the two hull blocks is
    // left open.
    EXPECT_EQ((*meshes)[0].triangles.size() + (*meshes)[1].triangles.size(), 3000u);
    EXPECT_FALSE((*meshes)[0].transform);
    EXPECT_EQ((*meshes)[0].triangles[0].thickness, testing::kCitadelBeltMm);

    // Turret plates: the front from the mount's map, the sides from the ship's.
    const ArmorMesh& turret = (*meshes)[5];
    // Two hull meshes precede the turrets, so mesh 5 belongs to placement 3, HP_AGM_4. The
    // transform check at the end relies on this pairing.
    EXPECT_EQ(turret.material_name(turret.triangles[0]), "TurretFront");
    EXPECT_EQ(turret.triangles[0].thickness, testing::kTurretFrontMm);
    EXPECT_EQ(turret.material_name(turret.triangles[40]), "TurretSide");
    EXPECT_EQ(turret.zone(turret.triangles[40]), "Turret");
    EXPECT_EQ(turret.triangles[40].thickness, 76.0f);

    // A scene used up gives the same meshes and lets its hull models' geometry go.
    ShipScene used = *scene;
    // Moving the scene in permits the builder to drop geometry as it goes, so the copy is compared
    // mesh by mesh with the result from the untouched scene.
    const auto from_used = build_interactive_armor(std::move(used));
    ASSERT_TRUE(from_used) << from_used.error().full_text();
    ASSERT_EQ(from_used->size(), meshes->size());
    for (std::size_t i = 0; i < meshes->size(); ++i) {
        SCOPED_TRACE((*meshes)[i].name);
        EXPECT_EQ((*from_used)[i].positions, (*meshes)[i].positions);
        EXPECT_EQ((*from_used)[i].triangles, (*meshes)[i].triangles);
        EXPECT_EQ((*from_used)[i].names, (*meshes)[i].names);
    }
    // The moved-from scene is read on purpose: its hull models must still be listed, with their
    // geometry bytes released.
    for (const SceneModel& hull : used.hull_models)
        EXPECT_TRUE(hull.geometry.empty());

    // A turret vertex v is given as F·v; the mesh's transform takes it to F·H·v.
    const Matrix4& h = scene->placements[3].hardpoint_transform;
    ASSERT_TRUE(turret.transform);
    const Vec3 stored = turret.positions[1];
    // F negates z and is its own inverse, so negating the stored z again gives back the vertex in
    // the turret's unmirrored space.
    const Vec3 v{stored[0], stored[1], -stored[2]};
    const Vec3 hv = apply(h, v);
    const Vec3 mirrored = apply(*turret.transform, stored);
    EXPECT_NEAR(mirrored[0], hv[0], kTolerance);
    EXPECT_NEAR(mirrored[1], hv[1], kTolerance);
    // The transform equals F·H·F, and applied to F·v it gives F·H·v. The x and y values therefore
    // agree with H·v, and z has the opposite sign.
    EXPECT_NEAR(mirrored[2], -hv[2], kTolerance);
}

// Turret geometry is parsed even when no placement refers to it. The placements are cleared before
// the second model is cut to 40 bytes, yet the build must fail. Each case damages its own copy of
// the scene, so the faults do not mix.
TEST_F(ShipSceneTest, DamagedGeometryFailsTheArmourEvenOfAnUnusedTurret) {
    auto scene = export_ship(open(), testing::kArmoryShipDir, {});
    ASSERT_TRUE(scene) << scene.error().full_text();
    ShipScene turret_broken = *scene;
    turret_broken.placements.clear();
    turret_broken.turret_models[1].geometry.resize(40);
    auto failed = build_interactive_armor(turret_broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "Failed to parse turret geometry for interactive armor");
    EXPECT_EQ(failed.error().causes().at(0).display(),
              "parse error: header: Parsing Error: (no context)");

    ShipScene hull_broken = *scene;
    // Only the second hull is cut, which shows that an intact first hull does not let a partial
    // result through.
    hull_broken.hull_models[1].geometry.resize(71);
    failed = build_interactive_armor(hull_broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "Failed to parse hull geometry for interactive armor");

    // Without a vehicle record: hull meshes only, none with a transform.
    auto bare = build_ship_scene(open(), scene->ship, nullptr, {});
    ASSERT_TRUE(bare) << bare.error().full_text();
    // Mounts, turret models and the ship's armour map are taken from the vehicle record, so a null
    // one leaves all three empty without being an error.
    EXPECT_TRUE(bare->placements.empty());
    EXPECT_TRUE(bare->turret_models.empty());
    EXPECT_FALSE(bare->armor);
    auto hull_only = build_interactive_armor(*bare);
    ASSERT_TRUE(hull_only);
    ASSERT_EQ(hull_only->size(), 2u);
    EXPECT_FALSE(hull_only->back().transform);
}

// Separates what stops a scene from what is merely left out. No visual at all, an unresolvable
// geometry id and a missing geometry file are errors; a single unresolvable visual or damaged
// splash data is not.
TEST_F(ShipSceneTest, SceneFailuresAndWarnings) {
    const ShipAssets assets = open();
    // Building the match by hand allows build_ship_scene to be called directly, without a search
    // for the ship. The calls pass a null vehicle, so only hull models are involved.
    const ShipMatch match{testing::kArmoryShipDir, testing::kTestShipIndex, std::nullopt};

    auto none = build_ship_scene(assets, {"Nowhere", "", std::nullopt}, nullptr, {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(), "No .visual files found for 'Nowhere'.");

    // Hull B's visual is no longer in the r2p map: skipped with a warning.
    testing::AssetsBinSpec spec = testing::ship_assets_spec();
    // 100 is the id of hull B's visual in the synthetic database; a later case removes its entry
    // under the same id.
    std::erase_if(spec.r2p, [](const auto& item) { return item.first == 100; });
    {
        testing::CapturedErrorStream errors;
        auto skipped = build_ship_scene(with_database(assets, spec), match, nullptr, {});
        ASSERT_TRUE(skipped) << skipped.error().full_text();
        EXPECT_EQ(model_names(skipped->hull_models),
                  (std::vector<std::string>{"PXSD108_Tidebell_A"}));
        ASSERT_EQ(errors.lines().size(), 1u);
        // Only the beginning is compared, because the message goes on with an id.
        EXPECT_TRUE(errors.lines()[0].starts_with(
            "Warning: skipping 'PXSD108_Tidebell_B.visual': Could not resolve visual: "
            "PXSD108_Tidebell_B.visual: path not found: PXSD108_Tidebell_B.visual (selfId="))
            << errors.lines()[0];
    }

    // Hull A's geometry entry is gone: its id cannot be resolved.
    spec = testing::ship_assets_spec();
    // 102 is 0x66, the id that the expected message shows padded to sixteen digits.
    std::erase_if(spec.entries, [](const auto& entry) { return entry.self_id == 102; });
    auto unresolved = build_ship_scene(with_database(assets, spec), match, nullptr, {});
    ASSERT_FALSE(unresolved);
    EXPECT_EQ(unresolved.error().display(),
              "Could not resolve mergedGeometryPathId 0x0000000000000066 for PXSD108_Tidebell_A");

    // A geometry file that is missing, and a splash file cut short.
    testing::SyntheticBuild build = testing::ship_build();
    const std::string folder = std::string(testing::kArmoryShipFolder) + "/";
    std::erase_if(build.files, [&](const testing::GameFile& file) {
        return file.path == folder + "PXSD108_Tidebell_B.geometry";
    });
    // Every splash file is stored as a deflate stream that ends too early, so the file is found
    // but reading it fails.
    for (auto& file : build.files)
        if (file.path.ends_with(".splash")) file.packing = testing::Packing::DeflateCutShort;
    const ShipAssets damaged = open(build);
    auto missing = build_ship_scene(damaged, match, nullptr, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(),
              "Could not open geometry: " + folder + "PXSD108_Tidebell_B.geometry");
    ASSERT_EQ(missing.error().causes().size(), 1u);
    // With hull B's entry gone from the database, its missing geometry file no longer matters, and
    // the damaged splash of hull A is the only fault left to observe.
    testing::AssetsBinSpec only_a = testing::ship_assets_spec();
    std::erase_if(only_a.entries, [](const auto& entry) { return entry.self_id == 100; });
    auto cut = build_ship_scene(with_database(damaged, only_a), match, nullptr, {});
    ASSERT_TRUE(cut) << cut.error().full_text();
    EXPECT_FALSE(cut->hull_models.at(0).splash);  // no partial splash data
}

// The number of placements shows which hull and components were chosen: five for the standard fit,
// none for an unknown hull, and two when the artillery is replaced by a single mount that still
// carries the AA gun.
TEST_F(ShipSceneTest, HullChoiceAndComponentReplacement) {
    const ShipAssets assets = open();
    auto param = find_vehicle_by_model(*assets.game_params, testing::kArmoryShipDir);
    ASSERT_TRUE(param);
    Vehicle vehicle = std::get<Vehicle>((*param)->data);
    // Renamed so that only its hull component A_Hull holds the letter a.
    auto& upgrades = vehicle.config->hull_upgrades;
    // A key inside a map is const, so the node is taken out, renamed and put back. This keeps the
    // upgrade record itself without copying it.
    auto node = upgrades.extract(upgrades.begin());
    node.key() = "PXUH108_Top";
    HullUpgrade& upgrade = upgrades.insert(std::move(node)).position->second;
    // An alternative artillery with one mount, on HP_AGM_1 (which carries the AA gun).
    HardpointMount alternative = upgrade.components.at(ComponentKind::Artillery).second[0];
    // The alternative is only added beside the regular artillery. It takes effect when a case asks
    // for it by name, and the AA gun then remains as the second placement.
    upgrade.alternative_components["B_Artillery"] = {"B_Artillery", {alternative}};
    const ShipMatch match{testing::kArmoryShipDir, testing::kTestShipIndex, std::nullopt};

    // One choice and the mount count it should give. An empty hull means the default, and
    // components maps a kind to the name of its replacement.
    struct Case {
        std::optional<std::string> hull;
        std::map<ComponentKind, std::string> components;
        std::size_t placements;
    } cases[] = {
        {std::nullopt, {}, 5},
        {"tOP", {}, 5},  // contained, in any case
        {"A", {}, 5},    // by the hull component's name
        {"C", {}, 0},    // no such hull: no mounts
        {std::nullopt, {{ComponentKind::Artillery, "B_Artillery"}}, 2},
        {std::nullopt, {{ComponentKind::Artillery, "Z_Artillery"}}, 5},  // unknown: kept
    };
    for (const auto& c : cases) {
        auto scene = build_ship_scene(assets, match, &vehicle, {c.hull, c.components});
        ASSERT_TRUE(scene) << scene.error().full_text();
        EXPECT_EQ(scene->placements.size(), c.placements) << c.hull.value_or("-");
        // The scene records the request as it was given, so "tOP" stays "tOP" and is not replaced
        // by the name of the upgrade it matched.
        EXPECT_EQ(scene->hull, c.hull);
    }
}

// With F negating z, F·H·F turns the 30° rotation about y into -30° and the translation (1, 2, 3)
// into (1, 2, -3). A transform that mirrored only the translation would pass for unrotated turrets
// but fail here.
TEST(InteractiveArmor, ATurnAboutYIsReversedInTheMirroredFrame) {
    testing::GeometrySpec geometry;
    geometry.armor = testing::GeometryArmorSpec{
        "plate",
        {{34, 0, {{1, 0, 0, 128, 128, 255}, {0, 1, 0, 128, 128, 255}, {0, 0, 1, 0, 0, 0}}}}};
    // The model is put into the scene twice, while the one placement leaves its turret index at
    // the default. That shows meshes are made per placement and not per model.
    SceneModel turret{"T", {}, testing::write_geometry(geometry).bytes, std::nullopt};
    HardpointPlacement placement;
    placement.name = "HP_T";
    placement.hardpoint_transform = testing::node_matrix(1, 2, 3, 30);
    // The members are initialised by position, so this list must follow the declaration order of
    // ShipScene. What the armour does not need stays null or empty.
    ShipScene scene{nullptr,
                    {},
                    {turret, turret},
                    {placement},
                    {},
                    {},
                    std::nullopt,
                    {},
                    GameVfs(std::make_shared<testing::StubLayer>(
                        "empty", std::map<std::string, std::string>{})),
                    std::nullopt,
                    std::nullopt};
    auto meshes = build_interactive_armor(scene);
    ASSERT_TRUE(meshes) << meshes.error().full_text();
    ASSERT_EQ(meshes->size(), 1u);  // the second turret model has no placement
    EXPECT_EQ(meshes->front().name, "plate [HP_T]");
    ASSERT_TRUE(meshes->front().transform);
    expect_near(*meshes->front().transform, testing::node_matrix(1, 2, -3, -30));
}

// --- Turrets: placements over hand-made skeletons -----------------------------------------------

// Strings: 1 HP_AGM, 2 HP_AGM_1, 3 Rotate_X, 4 HP_AGA_2, 5 Barrel, 6 Rotate_Y_BlendBone.
class PlaceMountsTest : public ::testing::Test {
  protected:
    // Builds the smallest skeletons that still have hardpoints. Name ids refer to the string
    // table, slot_nodes gives the node for each name, and 0xFFFF marks a node without a parent.
    // The hull has HP_AGM at (1, 0, 0) and HP_AGM_1 at (0, 2, 0); in the turret only Barrel has a
    // parent, Rotate_X.
    PlaceMountsTest() {
        testing::AssetsBinSpec spec;
        spec.strings = {{1, "HP_AGM"},   {2, "HP_AGM_1"}, {3, "Rotate_X"},
                        {4, "HP_AGA_2"}, {5, "Barrel"},   {6, "Rotate_Y_BlendBone"}};
        bytes_ = testing::write_assets_bin(spec).bytes;
        db_ = parse_assets_bin({bytes_.data(), bytes_.size()}).value();
        hull_.visual.node_name_ids = {1, 2};
        hull_.visual.slot_nodes = {0, 1};
        hull_.visual.node_matrices = {testing::node_matrix(1, 0, 0), testing::node_matrix(0, 2, 0)};
        hull_.visual.node_parents = {0xFFFF, 0xFFFF};
        turret_.visual.node_name_ids = {3, 4, 5};
        turret_.visual.slot_nodes = {0, 1, 2};
        turret_.visual.node_matrices = {testing::node_matrix(0, 1, 1),
                                        testing::node_matrix(0, 0, 3),
                                        testing::node_matrix(0, 0, 2)};
        turret_.visual.node_parents = {0xFFFF, 0xFFFF, 0};
        // Pitch slots are positions in this bone list, not name ids. Barrel is slot 0 and Rotate_X
        // slot 2; id 9 in slot 1 has no node in the skeleton.
        turret_.visual.render_sets = {RenderSet{{5, 9, 3}, 0, {}, false}};
    }

    // The map leads the path "t.model" to turret 0, and the mounts made by the helper below use
    // that path.
    std::vector<HardpointPlacement> place(const std::vector<HardpointMount>& mounts) {
        return place_mounts(db_.strings, {hull_}, {turret_}, {{"t.model", 0}}, mounts);
    }

    // The two optional values stay empty, so a placement made from such a mount reports
    // kNoMountSpecies.
    static HardpointMount mount(std::string name, std::vector<std::array<float, 4>> zones = {}) {
        return {std::move(name), "t.model", std::move(zones), std::nullopt, std::nullopt};
    }

    // Declared before db_ and so destroyed after it, because the database was parsed from a view
    // of these bytes.
    Bytes bytes_;
    PrototypeDatabase db_;
    SceneModel hull_;
    SceneModel turret_;
};

// Four mounts give three placements in their original order, since the unknown HP_XYZ is dropped
// with a warning. HP_AGM is also a prefix of the second name, but taking it as carrier would put
// the turret at (1, 0, 3) instead of (0, 2, 3).
TEST_F(PlaceMountsTest, TheLongestHardpointPrefixCarriesATurretOnATurret) {
    testing::CapturedErrorStream errors;
    const auto placements =
        place({mount("HP_AGM_1"), mount("HP_AGM_1_HP_AGA_2"), mount("HP_XYZ"), mount("HP_AGM")});
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[1].name, "HP_AGM_1_HP_AGA_2");
    // HP_AGM_1 (0, 2, 0), not HP_AGM, carries the turret whose HP_AGA_2 is at (0, 0, 3).
    expect_near(placements[1].hardpoint_transform, testing::node_matrix(0, 2, 3));
    // No Rotate_Y_BlendBone: the transform is the hardpoint's.
    expect_near(placements[1].transform, placements[1].hardpoint_transform);
    EXPECT_EQ(placements[2].name, "HP_AGM");
    EXPECT_EQ(placements[0].species, kNoMountSpecies);
    EXPECT_EQ(errors.lines(), (std::vector<std::string>{"Warning: could not resolve hardpoint "
                                                        "'HP_XYZ'"}));
    // A mount whose model is not in the index gets no placement, even though its hardpoint exists.
    EXPECT_TRUE(place_mounts(db_.strings, {hull_}, {turret_}, {}, {mount("HP_AGM")}).empty());
}

// The first two numbers bound a range and the third is the pitch. The first range around zero
// decides, and its pitch must be positive. In the second case 10 to 40 misses zero and the next
// zone has pitch 0, so there is none; in the third that zone has 7. A NaN bound compares false, so
// that zone is passed over and the next one counts.
TEST_F(PlaceMountsTest, BarrelPitchNeedsTheFirstDeadZoneAroundZero) {
    const float nan = std::nanf("");
    const struct {
        std::vector<std::array<float, 4>> zones;
        bool pitched;
    } cases[] = {
        {{{-30, 30, 5, 0}}, true},
        {{{10, 40, 5, 0}, {-5, 5, 0, 0}}, false},
        {{{10, 40, 5, 0}, {-5, 5, 7, 0}}, true},
        {{{-5, 5, -3, 0}}, false},
        {{{nan, 5, 5, 0}, {-1, 1, 2, 0}}, true},
        {{}, false},
    };
    for (const auto& c : cases) {
        const auto placements = place({mount("HP_AGM_1", c.zones)});
        ASSERT_EQ(placements.size(), 1u);
        EXPECT_EQ(placements[0].barrel_pitch.has_value(), c.pitched);
    }
    // Bone 0 (Barrel, under Rotate_X) and bone 2 (Rotate_X itself) move; 9 has no slot.
    const auto pitched = place({mount("HP_AGM_1", {{-30, 30, 5, 0}})});
    EXPECT_EQ(pitched[0].barrel_pitch->bone_slots, (std::vector<std::uint8_t>{0, 2}));
}

// The walk up the parents has to notice that it is going round, or this test would not end. The
// dead zone is one that gives a pitch in the test above, so its absence here is due to the
// skeleton alone.
TEST_F(PlaceMountsTest, AParentCycleEndsThePitchWalkWithoutPitch) {
    // Barrel's parent chain 2 → 1 → 2 never reaches Rotate_X (0) nor an end.
    turret_.visual.node_parents = {0xFFFF, 2, 1};
    // Rotate_X is left out of the bones, because it would be pitched itself and hide the result
    // for Barrel.
    turret_.visual.render_sets = {RenderSet{{5}, 0, {}, false}};
    const auto placements = place({mount("HP_AGM_1", {{-30, 30, 5, 0}})});
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_FALSE(placements[0].barrel_pitch);
}

// Both mounts are passed twice. The good model is loaded once and then found by its path, while
// the failed one is not remembered and is tried and reported again. A failure does not stop the
// remaining mounts from loading.
TEST_F(ShipSceneTest, ATurretThatFailsToLoadIsAWarningEachTime) {
    const ShipAssets assets = open();
    testing::AssetsBinSpec spec = testing::ship_assets_spec();
    // The bytes get a variable of their own because the parser is given only a view; a temporary
    // would be gone before the database is used.
    auto db_bytes = testing::write_assets_bin(spec).bytes;
    auto db = parse_assets_bin({db_bytes.data(), db_bytes.size()}).value();
    const IdIndex ids = build_id_index(db);
    testing::CapturedErrorStream errors;
    const HardpointMount lost{"HP_AGM_9", "content/x/LOST.model", {}, std::nullopt, std::nullopt};
    const HardpointMount good{
        "HP_AGM_1", testing::armory_turret_model(1), {}, std::nullopt, std::nullopt};
    const LoadedTurrets turrets = load_turrets(assets, db, ids, {lost, good, lost, good});
    EXPECT_EQ(model_names(turrets.models), (std::vector<std::string>{"PXGM001"}));
    // A failed model takes up no place in the list, so the good one has index 0 although its mount
    // comes second.
    EXPECT_EQ(turrets.index.at(testing::armory_turret_model(1)), 0u);
    const std::string warning =
        "Warning: could not load turret 'content/x/LOST.model': Could not resolve visual: "
        "LOST.visual: path not found: LOST.visual";
    EXPECT_EQ(errors.lines(), (std::vector<std::string>{warning, warning}));
}

}  // namespace
}  // namespace hullkit
