// The ship list: text ids, build numbers and the build key, the ships a player can meet with
// their names, nations and classes, order and duplicates, and the ship list file's reading rules.
#include "armory/ship_list.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "armory/game_assets.hpp"
#include "game_params/provider.hpp"
#include "support/env_guard.hpp"

namespace tidebell {
namespace {

namespace fs = std::filesystem;

// The cases fix the rule from both sides. A space rules a text out even when the rest is capitals
// ("ABC 123"), an underscore admits mixed case ("Some_Name"), and without one, small letters rule
// it out ("Yamato").
TEST(ShipList, LooksLikeTextId) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"IDS_PJSB018", true}, {"Some_Name", true}, {"ABC123", true},   {"PZSX001", true},
        {"Abc 123", false},    {"Yamato", false},   {"ABC 123", false}, {"IDS", true},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(looks_like_text_id(text), expected) << text;
}

TEST(ShipList, BuildDirectoryNames) {
    // One leading plus and leading zeros are accepted, while a minus, a blank or a letter on
    // either side is not. The two long numbers sit on the edge of 64 bits: the largest value still
    // parses, and the next one gives no value instead of wrapping to 0.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases{
        {"12", 12},
        {"+7", 7},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615ULL},
        {"18446744073709551616", std::nullopt},
        {"-7", std::nullopt},
        {"7a", std::nullopt},
        {"a7", std::nullopt},
        {" 7", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
    };
    // The parser is handed a whole path, so only the last component may count as the name.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(parse_build_dir_name(fs::path("/game/bin") / name), expected) << name;
}

// A game folder with "res_packages" and "replays", named by the settings' "replays_path".
class GameFolderTest : public ::testing::Test {
  protected:
    testing::TempSettings settings;
    // root has to stay above game, because members are initialised in the order of declaration and
    // game is built from root.path().
    testing::TempDir root;
    fs::path game = root.path() / "game";

    void SetUp() override {
        fs::create_directories(game / "res_packages");
        fs::create_directories(game / "replays");
        // An output stream creates a file but no folders, so the settings folder must exist before
        // config.json is opened.
        fs::create_directories(settings.dir());
        // The stream is a temporary that closes at the end of this statement, so the settings are
        // complete on disk before a test body runs.
        std::ofstream(settings.file("config.json"))
            << R"({"replays_path": ")" << (game / "replays").string() << R"("})";
    }
};

TEST_F(GameFolderTest, BuildKeyIsTheHighestNumberUnderBin) {
    // The folder comes back in canonical form, so the expected path is resolved too; a temporary
    // folder reached through a link would otherwise compare unequal.
    EXPECT_EQ(find_game_folder(), fs::canonical(game));
    struct Case {
        std::vector<std::string> folders;
        std::vector<std::string> files;
        std::string key;
    };
    // Plain files count as well as folders, and the comparison is by number: as text "9" would
    // beat "20", yet the key is 3_20. Names that do not parse are passed over, and with none left
    // the number is 0.
    const std::vector<Case> cases{
        {{"12", "9"}, {"20"}, "3_20"},
        {{"+7"}, {}, "3_7"},
        {{"-7", "7a", "a7"}, {}, "3_0"},
        {{}, {}, "3_0"},
    };
    for (const Case& c : cases) {
        // A fresh "bin" for each case keeps a high number such as 20 from deciding the cases after
        // it.
        fs::remove_all(game / "bin");
        fs::create_directories(game / "bin");
        for (const auto& folder : c.folders)
            fs::create_directories(game / "bin" / folder);
        for (const auto& file : c.files)
            std::ofstream(game / "bin" / file) << "x";
        EXPECT_EQ(game_build_key(), c.key) << c.key;
    }
    fs::remove_all(game / "bin");
    EXPECT_EQ(game_build_key(), "3_0");  // no "bin" at all
    fs::remove_all(game / "res_packages");
    EXPECT_EQ(find_game_folder(), std::nullopt);
    // Having no game folder is not an error for the key: it falls back to 0 just as a missing
    // "bin" does.
    EXPECT_EQ(game_build_key(), "3_0");
}

TEST_F(GameFolderTest, AShipListFileOfAnEmptyArrayIsUsedWithoutOpeningTheGameData) {
    // No "bin" was created, so the build key is 3_0 and the file is the one named ships_3_0.json.
    // The blanks around the brackets must not stop it from being read.
    std::ofstream(ship_list_file()) << " [ ]\n";
    GameAssetsSlot slot;
    SharedArmorState shared;
    const ShipListAnswer answer = load_ship_list(slot, shared);
    // This stops the test before std::get, which would throw if the answer held the error text
    // instead of a list.
    ASSERT_TRUE(std::holds_alternative<std::vector<ShipMeta>>(answer));
    EXPECT_TRUE(std::get<std::vector<ShipMeta>>(answer).empty());
    // An empty slot is the proof that the list came from the file alone.
    EXPECT_FALSE(slot.assets);
    EXPECT_EQ(ship_list_file().filename(), "ships_3_0.json");
}

TEST_F(GameFolderTest, WithoutAGameTheListFails) {
    fs::remove_all(game / "res_packages");
    GameAssetsSlot slot;
    SharedArmorState shared;
    const ShipListAnswer answer = load_ship_list(slot, shared);
    EXPECT_EQ(std::get<std::string>(answer), "World of Warships install not found.");
    // The failing path must leave this flag down, or the shared state would go on reporting a read
    // that has already ended.
    EXPECT_FALSE(shared.state.reading_game_data);
}

TEST(ShipListFile, ReadingRules) {
    const std::string ship =
        R"({"index":"PJSB901","name":"Kirishio","nation":"Japan","class":"BB","tier":10})";
    // A ship may be an object with its fields in any order and unknown extra ones, or an array of
    // exactly five values: index, name, nation, class, tier. A missing or repeated field, a tier
    // that is negative or fractional, a number as index, and text after the closing bracket each
    // make the input unusable.
    const std::vector<std::pair<std::string, bool>> cases{
        {"[]", true},
        {"[" + ship + "]", true},
        {R"( [{"tier":10,"class":"BB","nation":"Japan","name":"Kirishio","index":"PJSB901","x":{"y":[1,{"z":2}]}}] )",
         true},
        {R"([["PJSB901","Kirishio","Japan","BB",10]])", true},
        {R"([{"index":"PJSB901","name":"Kirishio","nation":"Japan","class":"BB"}])", false},
        {R"([{"index":"PJSB901","name":"Kirishio","nation":"Japan","class":"BB","tier":-1}])",
         false},
        {R"([{"index":"PJSB901","name":"Kirishio","nation":"Japan","class":"BB","tier":10.5}])",
         false},
        {R"([{"index":"PJSB901","index":"X","name":"K","nation":"J","class":"BB","tier":1}])",
         false},
        {R"([{"index":1,"name":"K","nation":"J","class":"BB","tier":1}])", false},
        {R"([["PJSB901","Kirishio","Japan","BB"]])", false},
        {R"([["PJSB901","Kirishio","Japan","BB",10,1]])", false},
        {"[" + ship + "] x", false},
        {"{}", false},
        {"[1]", false},
        {"", false},
    };
    for (const auto& [text, usable] : cases)
        EXPECT_EQ(read_ship_list_json(text).has_value(), usable) << text;

    // The quote and backslash in the first name and the dash in the second nation make the round
    // trip below depend on escaping and on non-ASCII text.
    const std::vector<ShipMeta> ships{{"PJSB901", "Kiri\"shio\\", "Japan", "BB", 10},
                                      {"PVSD910", "Nordvik", "\u2014", "DD", 2}};
    EXPECT_EQ(ship_list_json({}), "[]");
    // The writer's form is exact: no blanks, a fixed field order, and the dash written as it is,
    // not as an escape.
    EXPECT_EQ(ship_list_json({ships[1]}),
              "[{\"index\":\"PVSD910\",\"name\":\"Nordvik\",\"nation\":\"\u2014\",\"class\":"
              "\"DD\",\"tier\":2}]");
    EXPECT_EQ(read_ship_list_json(ship_list_json(ships)), ships);
}

// A provider with ship parameters written in place, and a catalogue.
struct ShipParam {
    // The tests fill this struct by position, so moving a field changes the meaning of the cases.
    // Fields left off the end keep their defaults, which is where the tier 8 of the fallback test
    // comes from.
    std::string name;
    std::string index;
    std::string nation = "usa";
    std::uint32_t level = 8;
    std::string group = "upgradeable";
    // No value leaves the ship's text id without an entry in the catalogue, which is a different
    // case from an entry that itself looks like a text id.
    std::optional<std::string> translation;
    bool model = true;
};

std::unique_ptr<hullkit::GameParamsProvider> provider_of(const std::vector<ShipParam>& ships,
                                                         bool catalogue = true) {
    auto provider = std::make_unique<hullkit::GameParamsProvider>();
    hullkit::MoCatalogue messages;
    std::uint64_t id = 1000;
    for (const ShipParam& ship : ships) {
        hullkit::Vehicle vehicle;
        vehicle.level = ship.level;
        vehicle.group = ship.group;
        if (ship.model) vehicle.model = "content/ship/" + ship.name + ".model";
        auto param = std::make_shared<hullkit::Param>(
            hullkit::Param{++id, ship.index, ship.name, ship.nation, std::nullopt, vehicle});
        // id was raised while the parameter was built, so this entry belongs to the ship just
        // made, 1001 for the first. A translation is found in two steps: parameter id to text id
        // here, then text id to text in the catalogue.
        provider->name_ids[id] = "IDS_" + ship.index;
        if (ship.translation) messages.add("IDS_" + ship.index, *ship.translation);
        provider->params.push_back(std::move(param));
    }
    // Without the flag the collected messages are dropped and the provider has no catalogue at
    // all.
    if (catalogue) provider->set_translations(std::move(messages));
    return provider;
}

std::vector<std::string> names(const std::vector<ShipMeta>& ships) {
    std::vector<std::string> out;
    for (const auto& ship : ships)
        out.push_back(ship.name);
    return out;
}

TEST(ListShips, TranslatedNamesAndWhatIsLeftOut) {
    const auto provider = provider_of({
        {"PJSB018_Alpha", "PJSB018", "japan", 9, "upgradeable", "IDS_PJSB018"},
        {"PJSB019_Bravo", "PJSB019", "japan", 9, "upgradeable", "Some_Name"},
        {"PJSB020_Charlie", "PJSB020", "japan", 9, "upgradeable", "ABC123"},
        {"PJSB021_Delta", "PJSB021", "japan", 9, "upgradeable", "  Abc 123\u3000"},
        {"PJSB022_Echo", "PJSB022", "japan", 0, "upgradeable", "Level Zero"},
        {"PJSB023_Foxtrot", "PJSB023", "japan", 12, "upgradeable", "Level Twelve"},
        {"PJSB024_Golf", "PJSB024", "japan", 1, "upgradeable", "Level One"},
        {"PJSB025_Hotel", "PJSB025", "japan", 11, "upgradeable", "Level Eleven"},
        {"PJSB026_India", "PJSB026", "japan", 5, "demoWithoutStatsX", "Demo"},
        {"PJSB027_Juliett", "PJSB027", "japan", 5, "Disabled", "Capital Disabled"},
        {"PJSB028_Kilo", "PJSB028", "japan", 5, "disabled", "Disabled"},
        {"PJSB029_Lima", "PJSB029", "japan", 5, "preserved", "Preserved"},
        {"PJSB030_Mike", "PJSB030", "japan", 5, "upgradeable", "No Model", false},
        {"PJSB031_November", "PJSB031", "japan", 5, "upgradeable", std::nullopt},
    });
    // Levels 1 and 11 stay while 0 and 12 go. The group match minds capitals, so "Disabled" stays
    // and "disabled" goes. A translation that looks like a text id counts as none, and the wide
    // blank U+3000 is trimmed. The result keeps the provider's order, tiers 9, 1, 11, 5, because
    // sorting is a separate call.
    EXPECT_EQ(
        names(list_ships(*provider, true)),
        (std::vector<std::string>{"Abc 123", "Level One", "Level Eleven", "Capital Disabled"}));
    // Without the translated-only rule, an untranslated ship takes its parameter name.
    EXPECT_EQ(names(list_ships(*provider, false)),
              (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Abc 123", "Level One",
                                        "Level Eleven", "Capital Disabled", "November"}));
}

TEST(ListShips, FallbackNamesNationsAndClasses) {
    // The class follows the fourth character of the index: A, B, C, D and S are known, while the X
    // of PZSX001 and the three-letter PJS give "Ship". PZSX002 has nothing after an underscore to
    // serve as a name, so nine parameters give eight ships.
    const auto provider = provider_of(
        {
            {"PZSX001_Example_Name", "PZSX001", "  USA "},
            {"PZSX002", "PZSX002"},
            {"PJSB018_Big_Gun", "PJSB018", ""},
            {"PJS_Short", "PJS", "pan__asia"},
            {"PASA001_Carrier", "PASA001", "uk"},
            {"PASC001_Cruiser", "PASC001", "USSR"},
            {"PASD001_Destroyer", "PASD001", "commonwealth"},
            {"PASS001_Sub", "PASS001", "___"},
            {"PASB001_Ölfjord", "PASB001", "évian_isles"},
        },
        false);
    const auto ships = list_ships(*provider, false);
    struct Expected {
        const char* name;
        const char* nation;
        const char* ship_class;
    };
    // Nations are trimmed, runs of underscores become one blank and words get a capital, even a
    // non-ASCII one. An empty nation becomes a dash, but one made of underscores alone ends up
    // empty.
    const std::vector<Expected> expected{
        {"Example Name", "USA", "Ship"},
        {"Big Gun", "\u2014", "BB"},
        {"Short", "Pan Asia", "Ship"},
        {"Carrier", "U.K.", "CV"},
        {"Cruiser", "USSR", "Cruiser"},
        {"Destroyer", "Commonwealth", "DD"},
        {"Sub", "", "SS"},
        {"Ölfjord", "Évian Isles", "BB"},
    };
    // The loop indexes both lists by the same number, so unequal lengths must end the test here.
    ASSERT_EQ(ships.size(), expected.size());
    for (std::size_t i = 0; i < ships.size(); ++i) {
        EXPECT_EQ(ships[i].name, expected[i].name);
        EXPECT_EQ(ships[i].nation, expected[i].nation) << ships[i].name;
        EXPECT_EQ(ships[i].ship_class, expected[i].ship_class) << ships[i].name;
        EXPECT_EQ(ships[i].tier, 8u);
    }
    EXPECT_TRUE(list_ships(*provider, true).empty());
}

TEST(ListShips, OrderAndNamesakes) {
    std::vector<ShipMeta> ships{
        {"A1", "Beta", "", "BB", 5}, {"A2", "alpha", "", "BB", 5}, {"A3", "Beta", "", "DD", 5},
        {"A4", "Beta", "", "BB", 7}, {"A5", "Alpha", "", "BB", 5}, {"A6", "Alph", "", "BB", 5},
    };
    // Sorting also removes namesakes, in place. Two ships are namesakes when name and tier agree:
    // A3 goes although its class differs from A1's, and A4, also "Beta" but tier 7, stays.
    sort_ship_list(ships);
    std::vector<std::string> indexes;
    // Indexes are compared because names could not tell whether A1 or A3 was kept.
    for (const auto& ship : ships)
        indexes.push_back(ship.index);
    // Tier high to low, names by bytes (capitals first, a prefix first); A3 is A1's namesake.
    EXPECT_EQ(indexes, (std::vector<std::string>{"A4", "A6", "A5", "A1", "A2"}));
}

}  // namespace
}  // namespace tidebell
