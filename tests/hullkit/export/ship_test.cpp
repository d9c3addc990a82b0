/*
 * Builds small asset databases, camouflage catalogues and ship parameters in memory and checks the
 * lookups that lead from a query to a visual, a camouflage or a ship. Two fixtures write an
 * assets.bin image: one parses it and builds the id index for resolve_visual, the other hands the
 * raw bytes to find_ship along with parameters and translations. Fixture state is rebuilt for each
 * test, so a test may change it freely. Failed visual and ship lookups are also checked through
 * their error text.
 */
#include "export/ship.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game_params/mo_catalogue.hpp"
#include "support/game_files.hpp"

namespace hullkit {
namespace {

using testing::Bytes;
using testing::ModelSpec;
using testing::r2p_value;

// Two visual records (bytes 1 and 2), four model records, one material, and paths to them.
class ResolveVisualTest : public ::testing::Test {
  protected:
    ResolveVisualTest() {
        testing::AssetsBinSpec spec;
        // Each entry is id, parent id and name, with parent 0 at the top. Entries 3 and 9 are both
        // called ship.model, so for the bare name the file order has to decide.
        spec.entries = {
            {1, 0, "a"},           {2, 1, "direct.visual"},
            {3, 1, "ship.model"},  {4, 1, "null.model"},
            {5, 1, "model.model"}, {6, 1, "lost.model"},
            {7, 1, "paint.mat"},   {8, 0, "b"},
            {9, 8, "ship.model"},
        };
        // r2p_value takes a blob and a record number. Entry 3 goes to model record 0, whose visual
        // id 100 goes to blob 1, record 1. Id 200 leads back into the model blob and id 300 has no
        // row, which sets up two of the failures below. Entry 9 goes to the model with visual id
        // 0, so picking it instead of entry 3 would fail.
        spec.r2p = {{2, r2p_value(1, 0)}, {3, r2p_value(3, 0)},   {4, r2p_value(3, 1)},
                    {5, r2p_value(3, 2)}, {6, r2p_value(3, 3)},   {7, r2p_value(0, 0)},
                    {9, r2p_value(3, 1)}, {100, r2p_value(1, 1)}, {200, r2p_value(3, 0)}};
        spec.blobs[0].records = Bytes(120, 0);
        // Two records of 112 bytes: resize keeps the first 112 as 1 and fills up to 224 with 2, so
        // the first byte of an answer tells which record it starts at.
        spec.blobs[1].records = Bytes(112, 1);
        spec.blobs[1].records.resize(224, 2);
        for (std::uint64_t visual : {100, 0, 200, 300}) {
            const Bytes record = testing::write_model(ModelSpec{visual, {}, {}, {}});
            spec.blobs[3].records.insert(spec.blobs[3].records.end(), record.begin(), record.end());
        }
        bytes_ = testing::write_assets_bin(spec).bytes;
        // The parser gets a pointer and a length into bytes_, which is therefore a member,
        // declared before db_ so that it is destroyed after it.
        db_ = parse_assets_bin({bytes_.data(), bytes_.size()}).value();
        ids_ = build_id_index(db_);
    }

    Bytes bytes_;
    PrototypeDatabase db_;
    IdIndex ids_;
};

TEST_F(ResolveVisualTest, AVisualPathAnswersItsRecordAndAModelPathItsVisual) {
    auto direct = resolve_visual(db_, "direct.visual", ids_);
    ASSERT_TRUE(direct) << direct.error().full_text();
    // The answer runs from the record to the end of the blob's records: 224 bytes for record 0,
    // and 224 - 112 = 112 for record 1.
    EXPECT_EQ(direct->size(), 224u);
    EXPECT_EQ((*direct)[0], 1);
    // The first "ship.model" in file order is a/ship.model, whose visual is record 1.
    auto through_model = resolve_visual(db_, "ship.model", ids_);
    ASSERT_TRUE(through_model) << through_model.error().full_text();
    EXPECT_EQ(through_model->size(), 112u);
    EXPECT_EQ((*through_model)[0], 2);
}

TEST_F(ResolveVisualTest, FailuresNameTheQueryAndKeepTheirCause) {
    // Each case stops the lookup at a different step. Visual id 300 is printed as 0x12C padded to
    // 16 hex digits, and the query is quoted as typed, directory included. Only the missing path
    // wraps an underlying error; the other four have no cause.
    struct Case {
        const char* query;
        std::string text;
        std::string cause;
    } cases[] = {
        {"missing.visual", "Could not resolve visual: missing.visual",
         "path not found: missing.visual"},
        {"null.model", "ModelPrototype for 'null.model' has null visualResourceId", ""},
        {"a/model.model",
         "ModelPrototype 'a/model.model' visualResourceId resolved to blob 3 (expected 1)", ""},
        {"lost.model",
         "visualResourceId 0x000000000000012C from ModelPrototype 'lost.model' not found in r2p "
         "map",
         ""},
        {"paint.mat", "'paint.mat' resolved to blob 0 (expected 1=Visual or 3=Model)", ""},
    };
    for (const auto& c : cases) {
        auto result = resolve_visual(db_, c.query, ids_);
        ASSERT_FALSE(result) << c.query;
        EXPECT_EQ(result.error().display(), c.text);
        if (c.cause.empty()) {
            EXPECT_TRUE(result.error().causes().empty()) << c.query;
        } else {
            ASSERT_EQ(result.error().causes().size(), 1u);
            EXPECT_EQ(result.error().causes()[0].display(), c.cause);
        }
    }
}

// --- Camouflages ------------------------------------------------------------------------------

TEST(Camouflages, ElementsAreReadByTheirFirstChildrenAndWords) {
    // Text counts when it is the first child of its element, so the comment in front of Nameless
    // leaves that scheme without a name and it is dropped. The group without ship names is dropped
    // too. A colorScheme is found even below a and b, while shipgroups.xml has to sit directly
    // under the root.
    const auto db = parse_camouflages(R"(<root>
  <shipgroups.xml>
    <g1><ships> S1  S2 S1 </ships></g1>
    <empty><ships><!-- none --></ships></empty>
  </shipgroups.xml>
  <deeper><shipgroups.xml><g2><ships>S3</ships></g2></shipgroups.xml></deeper>
  <a><b><colorScheme>
    <name>  Sea  </name>
    <color0>0.1 0.2 0.3 1</color0>
    <color1>0.5 0.5 0.5</color1>
    <color2>1 x 2 3 4 5</color2>
    <color3>+1 2 3 4</color3>
  </colorScheme></b></a>
  <colorScheme><name><!-- c -->Nameless</name></colorScheme>
  <camouflage>
    <name>camo</name>
    <tiled>True</tiled>
    <colorSchemes>  Red   Blue </colorSchemes>
    <shipGroups>g1 g2</shipGroups>
    <Textures>
      <Diffuse_mgn>m.dds</Diffuse_mgn><camo_animmap>a.dds</camo_animmap>
      <Diffuse> d.dds </Diffuse><NORMAL>  </NORMAL>
    </Textures>
    <UV><Tile><scale>3</scale></Tile><Detail><scale>2 4 9</scale><offset>0.5 nan</offset></Detail></UV>
  </camouflage>
  <x:camouflage xmlns:x="urn:x"><name>camo</name><tiled> true </tiled></x:camouflage>
</root>)");
    ASSERT_TRUE(db);
    ASSERT_EQ(db->ship_groups.size(), 1u);  // the nested group list is not found
    EXPECT_EQ(db->ship_groups.at("g1"), (std::unordered_set<std::string>{"S1", "S2"}));

    ASSERT_EQ(db->color_schemes.size(), 1u);
    const ColorScheme& sea = db->color_schemes.at("Sea");
    EXPECT_EQ(sea.colors[0], (Color{0.1f, 0.2f, 0.3f, 1.0f}));
    // A color needs four numbers; with three it stays all zero instead of being filled in part.
    // Other words are skipped before counting, so 1 x 2 3 4 5 below gives 1 2 3 4 and the 5 is
    // ignored.
    EXPECT_EQ(sea.colors[1], (Color{0, 0, 0, 0}));
    EXPECT_EQ(sea.colors[2], (Color{1, 2, 3, 4}));
    EXPECT_EQ(sea.colors[3], (Color{0, 0, 0, 0}));  // "+1" is no number: three remain

    const auto& entries = db->camouflages.at("camo");
    ASSERT_EQ(entries.size(), 2u);
    const Camouflage& camo = entries[0];
    // The flag is case sensitive but trimmed: True gives false here, while the padded true of the
    // second entry gives true.
    EXPECT_FALSE(camo.tiled);
    EXPECT_EQ(camo.color_scheme, "Red");
    EXPECT_EQ(camo.ship_groups, (std::vector<std::string>{"g1", "g2"}));
    // Keys are lowercased and values trimmed. The _mgn and _animmap textures are left out, and
    // NORMAL is dropped because trimming leaves nothing.
    EXPECT_EQ(camo.textures, (std::unordered_map<std::string, std::string>{{"diffuse", "d.dds"}}));
    // A pair needs two numbers, so the single 3 leaves the default scale of 1. In detail the third
    // number, 9, is ignored.
    EXPECT_EQ(camo.uv.at("tile").scale, (std::array<float, 2>{1, 1}));
    EXPECT_EQ(camo.uv.at("tile").offset, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(camo.uv.at("detail").scale, (std::array<float, 2>{2, 4}));
    EXPECT_EQ(camo.uv.at("detail").offset[0], 0.5f);
    // nan is read as a number, and NaN does not equal itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(camo.uv.at("detail").offset[1]));
    EXPECT_TRUE(entries[1].tiled);  // found by its local name
}

TEST(Camouflages, DocumentTypesAndMalformedXmlGiveNoCatalogue) {
    EXPECT_FALSE(parse_camouflages("<!DOCTYPE r><r><camouflage><name>a</name></camouflage></r>"));
    EXPECT_FALSE(parse_camouflages("<r><camouflage></r>"));
    EXPECT_TRUE(parse_camouflages("<r/>"));
}

TEST(Camouflages, FindCamouflagePrefersTheShipsGroupThenAnyShip) {
    const auto db = parse_camouflages(R"(<r><shipgroups.xml>
        <G1><ships>S</ships></G1><G2><ships>T</ships></G2></shipgroups.xml>
      <camouflage><name>two</name><shipGroups>G1</shipGroups><tiled>true</tiled></camouflage>
      <camouflage><name>two</name></camouflage>
      <camouflage><name>one</name><shipGroups>G2</shipGroups></camouflage>
      <camouflage><name>grouped</name><shipGroups>G2</shipGroups><tiled>true</tiled></camouflage>
      <camouflage><name>grouped</name><shipGroups>G2</shipGroups></camouflage></r>)");
    ASSERT_TRUE(db);
    const auto& two = db->camouflages.at("two");
    // The result points into the vectors held by db, so comparing addresses tells entries of the
    // same name apart; db has to outlive the pointer.
    EXPECT_EQ(find_camouflage(*db, "two", "S"), &two[0]);
    EXPECT_EQ(find_camouflage(*db, "two", "X"), &two[1]);
    EXPECT_EQ(find_camouflage(*db, "two", std::nullopt), &two[1]);
    // S is only in G1, yet the single entry, limited to G2, is returned: a known name gives an
    // entry rather than nothing. When two entries both exclude S, the first one wins.
    EXPECT_EQ(find_camouflage(*db, "one", "S"), &db->camouflages.at("one")[0]);
    EXPECT_EQ(find_camouflage(*db, "grouped", "S"), &db->camouflages.at("grouped")[0]);
    EXPECT_EQ(find_camouflage(*db, "none", "S"), nullptr);
}

// --- Ship lookup --------------------------------------------------------------------------------

TEST(ShipLookup, ModelDirectoryIsTheComponentAboveTheFile) {
    EXPECT_EQ(model_dir_of("content/ship/JSB039_Yamato_1945/JSB039_Yamato_1945.model"),
              "JSB039_Yamato_1945");
    EXPECT_EQ(model_dir_of("alone.model"), "alone.model");
    EXPECT_EQ(model_dir_of("/top.model"), "");
    EXPECT_EQ(model_dir_of("dir/file.model"), "dir");
}

TEST(ShipLookup, TransliterationKeepsPlainAscii) {
    EXPECT_EQ(transliterate_to_ascii("Émile Bertin"), "Emile Bertin");
    EXPECT_EQ(transliterate_to_ascii("Großer Kurfürst"), "Grosser Kurfurst");
    EXPECT_EQ(transliterate_to_ascii("Ya\xF0\x9F\x98\x80mato"), "Yamato");  // above U+FFFE
    EXPECT_FALSE(transliterate_to_ascii("Жуков").empty());
    // char may be signed; without the cast a byte such as 0xD0 would then be negative and pass as
    // below 0x80.
    for (const char c : transliterate_to_ascii("大和 Жуков"))
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

// Ships in model directories AAA_Alpha (two variants), BBB_Beta and CCC_Gamma (no visual), a
// visual in a directory whose name holds "AAA_Alpha", and display names from a catalogue.
class FindShipTest : public ::testing::Test {
  protected:
    FindShipTest() {
        testing::AssetsBinSpec spec;
        // Entries chain through parent ids: 6 lies in 5, in 2, in 1, giving
        // content/ships/AAA_Alpha/AAA_Alpha.visual. The decoy comes before the real directory, so
        // matching part of a directory name would pick the wrong one.
        spec.entries = {{1, 0, "content"},     {2, 1, "ships"},
                        {3, 2, "XAAA_Alpha2"}, {4, 3, "decoy.visual"},
                        {5, 2, "AAA_Alpha"},   {6, 5, "AAA_Alpha.visual"},
                        {7, 2, "Orphan"},      {8, 7, "Orphan.visual"},
                        {9, 2, "BBB_Beta"},    {10, 9, "BBB_Beta.visual"}};
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
            testing::write_assets_bin(spec).bytes);
        auto params = std::make_shared<GameParamsProvider>();
        // Order matters: PAAA001 and PAAA002 share one model directory, and the tests expect the
        // one added first to supply index and name.
        add(*params, 11, "PAAA001", "content/ships/AAA_Alpha/AAA_Alpha.model");
        add(*params, 12, "PAAA002", "content/ships/AAA_Alpha/AAA_Alpha.model");
        add(*params, 13, "PBBB001", "content/ships/BBB_Beta/BBB_Beta.model");
        add(*params, 14, "PCCC001", "content/ships/CCC_Gamma/CCC_Gamma.model");
        add(*params, 15, "PNOM001", std::nullopt);
        MoCatalogue names;
        names.add("IDS_PAAA001", "Émile Alpha");
        names.add("IDS_PAAA002", "Emile Alpha (old)");
        names.add("IDS_PBBB001", "Beta Émile");
        params->set_translations(std::move(names));
        assets_.emplace(ShipAssets{std::move(bytes),
                                   GameVfs(std::make_shared<testing::StubLayer>(
                                       "empty", std::map<std::string, std::string>{})),
                                   std::move(params), std::nullopt});
    }

    // Puts one shared Param into the list and into the maps by index and by name. name_ids links
    // the numeric id to the IDS_ key of the catalogue; the two spellings must agree or the display
    // name is not found.
    static void add(GameParamsProvider& params, std::uint64_t id, const std::string& index,
                    std::optional<std::string> model) {
        Vehicle vehicle;
        vehicle.model = std::move(model);
        auto param = std::make_shared<const Param>(
            Param{id, index, index + "_Ship", "usa", std::nullopt, std::move(vehicle)});
        params.params.push_back(param);
        params.params_by_index[index] = param;
        params.params_by_name[param->name] = param;
        params.name_ids[id] = "IDS_" + index;
    }

    std::optional<ShipAssets> assets_;
};

TEST_F(FindShipTest, ModelDirectoryThenIndexThenDisplayName) {
    auto by_dir = find_ship(*assets_, "AAA_Alpha");
    ASSERT_TRUE(by_dir) << by_dir.error().full_text();
    EXPECT_EQ(by_dir->model_dir, "AAA_Alpha");
    EXPECT_EQ(by_dir->index, "PAAA001");
    EXPECT_EQ(by_dir->display_name, "Émile Alpha");

    // A directory with a visual but no vehicle still counts as found, only without index and name.
    auto orphan = find_ship(*assets_, "Orphan");
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->index, "");
    EXPECT_EQ(orphan->display_name, std::nullopt);

    // An index match needs no visual in assets.bin: the directory comes from the vehicle's model
    // path.
    auto by_index = find_ship(*assets_, "PCCC001");
    ASSERT_TRUE(by_index);
    EXPECT_EQ(by_index->model_dir, "CCC_Gamma");
    EXPECT_EQ(by_index->display_name, std::nullopt);

    // "Alpha" is only part of a directory name: found by display name, both variants in one
    // directory giving one answer.
    auto by_name = find_ship(*assets_, "ALPHA");
    ASSERT_TRUE(by_name) << by_name.error().full_text();
    EXPECT_EQ(by_name->model_dir, "AAA_Alpha");
    EXPECT_EQ(by_name->index, "PAAA001");
    EXPECT_EQ(by_name->display_name, "Émile Alpha");

    // Without a catalogue a ship's name is its index.
    assets_->game_params->set_translations(MoCatalogue{});
    auto by_index_text = find_ship(*assets_, "pbbb");
    ASSERT_TRUE(by_index_text);
    EXPECT_EQ(by_index_text->display_name, "PBBB001");
}

TEST_F(FindShipTest, NoMatchAndSeveralDirectoriesFail) {
    auto none = find_ship(*assets_, "Zeta");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(),
              "No ship found matching 'Zeta'. Try using the model directory name (e.g. "
              "'JSB039_Yamato_1945').");
    // Accents are ignored, so emile fits all three names. They lie in two directories, which makes
    // the query ambiguous; the list then has a line for each vehicle, not for each directory.
    auto several = find_ship(*assets_, "emile");
    ASSERT_FALSE(several);
    EXPECT_EQ(several.error().display(),
              "Multiple ships match 'emile':\n"
              "  Émile Alpha (PAAA001) -> AAA_Alpha\n"
              "  Emile Alpha (old) (PAAA002) -> AAA_Alpha\n"
              "  Beta Émile (PBBB001) -> BBB_Beta\n"
              "Please refine your search or use the model directory name directly.");
    auto empty = find_ship(*assets_, "");
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().display().starts_with("Multiple ships match '':"));

    auto vehicle = find_vehicle_by_model(*assets_->game_params, "Nowhere");
    ASSERT_FALSE(vehicle);
    EXPECT_EQ(vehicle.error().display(), "Ship 'Nowhere' not found in GameParams");
    // find_ship reads assets_bin anew on each call, so swapping the bytes changes the next answer.
    // The query fails although the parameters know AAA_Alpha, and the parser's error is kept as
    // the cause.
    assets_->assets_bin = std::make_shared<const std::vector<std::uint8_t>>(10, 0);
    auto broken = find_ship(*assets_, "AAA_Alpha");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().display(), "Failed to parse assets.bin");
    ASSERT_EQ(broken.error().causes().size(), 1u);
}

}  // namespace
}  // namespace hullkit
