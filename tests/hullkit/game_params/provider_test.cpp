/*
 * Exercises the path from raw parameter-database bytes to a usable provider, first through the
 * decoder alone and then through a whole synthetic game directory. The decoder tests describe a
 * tree as a Pv, have data_file encode it, and compare either the parameter names read back or the
 * displayed error. The load tests share one fixture that writes a build to a temporary directory,
 * opens it and loads the parameters. That directory keeps its contents between loads in one test,
 * so a test that loads repeatedly has to empty it first.
 */
#include "game_params/provider.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "game_data/game_data.hpp"
#include "game_params/pickle_reader.hpp"
#include "support/env_guard.hpp"
#include "support/game_files.hpp"
#include "support/game_params.hpp"

namespace hullkit::provider_test {
namespace {

using testing::dict;
using testing::list;
using testing::param;
using testing::Pv;

// Pickles the tree and packs it as the game stores it: compressed, then with its bytes reversed.
// Tests that cut or turn the result must allow for the end of the file being the start of the
// stream.
std::vector<std::uint8_t> data_file(const Pv& root) {
    return testing::game_params_file(testing::write_pickle(root));
}

// The names of the parameters read from a parameter database holding `root`, or the failure.
std::string names_of(const Pv& root) {
    // Success and failure both come back as plain text, which lets one table expect either a list
    // of names or an error message in the same column.
    auto params = parse_game_params(data_file(root));
    if (!params) return display(params.error());
    std::string out;
    for (const auto& p : *params)
        out += (out.empty() ? "" : ",") + p.name;
    return out;
}

// Each drop has the same index, PXDR001, whatever its name and id, so two of them in one database
// also collide when looked up by index.
Pv drop(const std::string& name, std::int64_t id = 1) {
    return param("Drop", "usa", "Drop", id, "PXDR001", name, {{"markerNameActive", "on"}});
}

TEST(GameParamsDecodeTest, RootShapesFindTheParameterDictionary) {
    // The keys are written b before a, yet the cases expect A before B, so the result must follow
    // key order and not the order written here.
    const Pv params = dict({{"b", drop("B")}, {"a", drop("A")}});
    struct Case {
        const char* what;
        Pv root;
        const char* expected;
    };
    // A list or tuple is judged by its first element alone: C, in the second dictionary of the
    // list case, must not appear. A container whose first element is not a dictionary is an error,
    // while a dictionary with no readable entries simply gives no names. In the last case the
    // float id 5.0 costs only entry A, and B is still read.
    const std::vector<Case> cases = {
        {"dict", params, "A,B"},
        {"dict with the empty key", dict({{"", params}, {"x", drop("X")}}), "A,B"},
        {"empty key not a dict", dict({{"", list({})}, {"x", drop("X")}}),
         "game params is not a dict"},
        {"list", list({params, dict({{"c", drop("C")}})}), "A,B"},
        {"tuple", testing::tuple({params}), "A,B"},
        {"object", testing::object("GameParams", "GPData", params), "A,B"},
        {"list of a number", list({5}), "First element of GameParams list is not a dictionary"},
        {"tuple of a list", testing::tuple({list({})}),
         "First element of GameParams tuple is not a dictionary"},
        {"empty list", list({}), "GameParams list is empty"},
        {"empty tuple", testing::tuple({}), "GameParams tuple is empty"},
        {"number", 5, "Root game params is not a dict, list, or tuple"},
        {"nothing readable", dict({{"a", testing::none()}, {"b", dict({})}}), ""},
        {"a failing entry is skipped",
         dict({{"a", testing::with(drop("A"), "id", 5.0)}, {"b", drop("B")}}), "B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names_of(c.root), c.expected) << c.what;
}

TEST(GameParamsDecodeTest, DecodingFailuresAreThePickleReadersErrors) {
    // Zero bytes count as a stream that ended too early, not as an empty database.
    auto empty = decode_game_params({});
    ASSERT_FALSE(empty.ok());
    EXPECT_TRUE(std::holds_alternative<GameDataError::Pickle>(empty.error().value));
    EXPECT_EQ(display(empty.error()), "unexpected end of compressed data");

    // In pickle, N pushes None and the full stop ends the program, so the value is complete after
    // two bytes and the second N is left over.
    const std::string trailing = "N.N";
    auto extra = decode_game_params(testing::game_params_file(testing::to_bytes(trailing)));
    ASSERT_FALSE(extra.ok());
    EXPECT_EQ(display(extra.error()), "decoding error: trailing bytes found");

    // A zlib stream's first two bytes, read as a big-endian number, must be a multiple of 31.
    // Turned round, this text begins with "ll", 0x6C6C or 27756, which leaves 11.
    auto garbage = decode_game_params(testing::to_bytes("not zlib at all"));
    ASSERT_FALSE(garbage.ok());
    EXPECT_EQ(display(garbage.error()), "incorrect header check");

    // Not reversed: the stream reads as garbage too.
    auto forwards = data_file(dict({}));
    std::reverse(forwards.begin(), forwards.end());
    EXPECT_FALSE(decode_game_params(forwards).ok());

    // A compressed stream cut short.
    auto cut = data_file(dict({{"a", std::string(100000, 'x')}}));
    // The file is stored reversed, so erasing its front half removes the tail of the stream. The
    // header survives, and decompression starts properly before running out of input.
    cut.erase(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(cut.size() / 2));
    auto short_stream = decode_game_params(cut);
    ASSERT_FALSE(short_stream.ok());
    EXPECT_EQ(display(short_stream.error()), "unexpected end of compressed data");

    // A 2^32-byte text on a stream of about 100 bytes.
    std::string huge("\x80\x04\x8d\x00\x00\x00\x00\x01\x00\x00\x00", 11);
    // The bytes above are a two-byte protocol mark, the opcode 0x8d and an eight-byte
    // little-endian length. Only these 100 letters follow, so the declared length has to be held
    // against what is left. The error names offset 2, where the opcode stands. The explicit count
    // of 11 is needed because the literal contains zero bytes.
    huge += std::string(100, 'a');
    auto declared = decode_game_params(testing::game_params_file(testing::to_bytes(huge)));
    ASSERT_FALSE(declared.ok());
    EXPECT_EQ(display(declared.error()), "eval error at offset 2: pickle data was truncated");
}

TEST(GameParamsDecodeTest, FilesOfEveryLengthAroundTheReversalsWordsReadBack) {
    // The file is turned round eight bytes at a time from both ends and the middle byte by
    // byte: files whose lengths fall on every remainder of that must all read. Letters that
    // do not repeat keep the compressed length growing with the text.
    std::set<std::size_t> remainders;
    std::string text;
    std::uint32_t state = 12345;
    for (int n = 0; n < 64; ++n) {
        const auto file = data_file(dict({{"t", text}}));
        // One step takes eight bytes from each end, 16 together, so the remainder by 16 is what is
        // left for the middle.
        remainders.insert(file.size() % 16);
        auto tree = decode_game_params(file);
        ASSERT_TRUE(tree.ok()) << n << ": " << display(tree.error());
        EXPECT_EQ(as_dict(tree->root())->find("t")->as_text(), text) << n;
        // A linear congruential generator with a fixed seed gives the same letters on every run.
        // The unsigned state wraps at 2^32, and the letter comes from the upper bits because the
        // low bits of such a generator repeat quickly.
        state = state * 1103515245 + 12345;
        text += static_cast<char>('a' + (state >> 16) % 26);
    }
    // Guards the test itself: if the compressed lengths ever skipped a remainder, the loop would
    // still pass without having tried it.
    EXPECT_EQ(remainders.size(), 16u);
}

TEST(GameParamsDecodeTest, TheDecompressedStreamIsCapped) {
    auto bytes =
        testing::game_params_file(testing::write_pickle(dict({{"a", std::string(5000, 'x')}})));
    // read_zlib_pickle takes the stream in its natural order, so the reversal of the file has to
    // be undone here, which decode_game_params does for itself.
    std::reverse(bytes.begin(), bytes.end());
    // The limit applies to the decompressed size: 5000 letters pass 1000 bytes, but with their few
    // bytes of pickle framing they fit within 10000.
    auto capped = read_zlib_pickle(bytes, 1000);
    ASSERT_FALSE(capped.ok());
    EXPECT_EQ(display(capped.error()), "decoding error: decompressed data exceeds 1000 bytes");
    EXPECT_TRUE(read_zlib_pickle(bytes, 10000).ok());
}

// A temporary game installation.
class GameParamsLoadTest : public ::testing::Test {
  protected:
    // Failing to open the directory throws, so an error in the returned Result always comes from
    // load_game_params. The opened root is local and goes away on return, while the tests go on
    // using the provider.
    Result<std::shared_ptr<GameParamsProvider>, GameDataError> load(
        const testing::SyntheticBuild& build) {
        testing::write_build(dir_.path(), build);
        std::ostringstream warnings;
        GameLoadOptions options;
        options.warnings = &warnings;
        auto root = open_game_dir(dir_.path(), options);
        if (!root) throw std::runtime_error(root.error().full_text());
        return load_game_params(*root);
    }
    std::filesystem::path catalogue_path() const { return translations_path(dir_.path(), 12); }

    // GoogleTest builds a new fixture object for each test, so tests do not see each other's
    // files.
    tidebell::testing::TempDir dir_;
};

TEST_F(GameParamsLoadTest, TheSyntheticInstallationLoadsEndToEnd) {
    auto loaded = load(testing::sample_build());
    ASSERT_TRUE(loaded.ok()) << display(loaded.error());
    // This refers to the object that loaded points to, so the set_translations calls made through
    // loaded below are visible here.
    const GameParamsProvider& provider = **loaded;
    // Fifteen entries less the none entry and the one with a float id.
    ASSERT_EQ(provider.params.size(), 13u);
    EXPECT_EQ(provider.params.front()->name, "PXAB001_Bomber");  // key order
    EXPECT_EQ(provider.entity_specs->size(), 1u);

    const auto ship = provider.param_by_id(testing::kTestShipId);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->name, testing::kTestShipName);
    // These compare pointers: the three lookups must hand back the same parameter object, not
    // equal copies.
    EXPECT_EQ(provider.param_by_index(testing::kTestShipIndex), ship);
    EXPECT_EQ(provider.param_by_name(testing::kTestShipName), ship);
    EXPECT_EQ(provider.param_by_name("PXZZ001_FloatId"), nullptr);
    EXPECT_EQ(provider.param_by_id(123), nullptr);
    EXPECT_EQ(provider.name_ids.at(testing::kTestShipId), "IDS_PXSD108");
    const auto& vehicle = std::get<Vehicle>(ship->data);
    EXPECT_EQ(vehicle.model, testing::kTestShipModel);
    EXPECT_EQ(vehicle.armor->at(2).at(1), 25.0f);
    EXPECT_EQ(vehicle.config->main_battery_ammo.count("PXPA001_AP"), 1u);
    const auto& bomber = std::get<AircraftData>(provider.param_by_name("PXAB001_Bomber")->data);
    EXPECT_EQ(bomber.bomb_ammo_type, "HE");

    // Translations: none before a catalogue, then by message id.
    EXPECT_EQ(provider.lookup_translation("IDS_PXSD108"), std::nullopt);
    auto catalogue = read_mo_catalogue(catalogue_path());
    ASSERT_TRUE(catalogue.ok()) << catalogue.error();
    (*loaded)->set_translations(std::move(*catalogue));
    EXPECT_EQ(provider.lookup_translation("IDS_PXSD108"), testing::kTestShipTranslation);
    EXPECT_EQ(provider.lookup_translation("IDS_NOWHERE"), std::nullopt);
    EXPECT_EQ(provider.lookup_translation("IDS_PXAC001"), std::nullopt);  // translated to itself
    // Setting a second catalogue replaces the first: the known id takes its new text, and an id
    // the new catalogue lacks finds nothing.
    MoCatalogue replacement;
    replacement.add("IDS_PXSD108", "Renamed");
    (*loaded)->set_translations(std::move(replacement));
    EXPECT_EQ(provider.lookup_translation("IDS_PXSD108"), "Renamed");
    EXPECT_EQ(provider.lookup_translation("IDS_PXCA001"), std::nullopt);
}

TEST_F(GameParamsLoadTest, OfEqualNamesTheLaterKeyIsFound) {
    testing::SyntheticBuild build = testing::sample_build();
    // Relies on the parameter database being the last file of the sample build. Both drops stay in
    // the list, but key b sorts after a, so id 2 answers for the shared name and the shared index,
    // although b is written first.
    build.files.back().content =
        testing::as_string(data_file(dict({{"b", drop("Same", 2)}, {"a", drop("Same", 1)}})));
    auto loaded = load(build);
    ASSERT_TRUE(loaded.ok()) << display(loaded.error());
    ASSERT_EQ((*loaded)->params.size(), 2u);
    EXPECT_EQ((*loaded)->param_by_name("Same")->id, 2u);
    EXPECT_EQ((*loaded)->param_by_index("PXDR001")->id, 2u);
}

TEST_F(GameParamsLoadTest, MissingFilesFailTheLoad) {
    for (const char* missing :
         {"scripts/entity_defs/alias.xml", "scripts/entities.xml", "content/GameParams.data"}) {
        testing::SyntheticBuild build = testing::sample_build();
        std::erase_if(build.files, [&](const auto& file) { return file.path == missing; });
        // Files from the previous pass must go: the first pass writes scripts/entities.xml, which
        // is the very file the second pass needs to be absent.
        std::filesystem::remove_all(dir_.path());
        auto loaded = load(build);
        ASSERT_FALSE(loaded.ok()) << missing;
        // The conversion to std::string makes this compare text and not pointers. Only the
        // parameter database's error carries a path; the two script files share one message, so
        // the file name is added to the test output.
        if (std::string(missing) == "content/GameParams.data") {
            EXPECT_TRUE(std::holds_alternative<GameDataError::Vfs>(loaded.error().value));
            EXPECT_EQ(display(loaded.error()),
                      "Could not open file for '/content/GameParams.data': The file or directory "
                      "could not be found");
        } else {
            EXPECT_EQ(display(loaded.error()), "failed to open file") << missing;
        }
    }
}

}  // namespace
}  // namespace hullkit::provider_test
