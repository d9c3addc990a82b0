/*
 * Checks how one entry of the parameter dictionary becomes a typed parameter. A read has three
 * outcomes: an error, success without a value for entries that are not parameters, and success
 * with common fields plus data chosen by type. The cases are grouped by these outcomes, after a
 * first test of the type and species names that steer them.
 */
#include "game_params/param.hpp"

#include <gtest/gtest.h>

#include "support/game_params.hpp"

namespace hullkit {
namespace {

using testing::dict;
using testing::none;
using testing::param;
using testing::Pv;
using testing::with;

// The entry is wrapped in an outer dictionary because parse_param takes both the entry and the
// dictionary that holds it. The tree stays alive until the call is done, as both arguments come
// from it.
ReadResult<std::optional<Param>> param_of(const Pv& entry) {
    auto tree = testing::tree_of(dict({{"entry", entry}}));
    const auto all = *as_dict(tree.root());
    return parse_param(*all.find("entry"), all);
}

// Species is a Pv rather than a string so that a test can pass something that is not text.
Pv drop(Pv species = "Drop") {
    return param("Drop", "usa", std::move(species), 5, "PXDR001", "PXDR001_Crate");
}

TEST(ParamTest, TypesAndSpeciesMatchExactly) {
    EXPECT_EQ(parse_param_type("Ship"), ParamType::Ship);
    EXPECT_EQ(parse_param_type("VisibilityChangedActivator"),
              ParamType::VisibilityChangedActivator);
    // Pins the enumerator's number, as the two species checks below do, so a reordering that
    // shifts it fails here.
    EXPECT_EQ(static_cast<int>(ParamType::Unit), 32);
    EXPECT_EQ(parse_param_type("ship"), std::nullopt);
    EXPECT_EQ(parse_param_type(""), std::nullopt);
    EXPECT_EQ(parse_species("Fire control"), (Species{SpeciesKind::FireControl, ""}));
    EXPECT_EQ(parse_species("FireControl"), (Species{SpeciesKind::FireControl, ""}));
    EXPECT_EQ(static_cast<int>(SpeciesKind::FireControl), 39);
    EXPECT_EQ(static_cast<int>(SpeciesKind::null), 85);
    EXPECT_EQ(parse_species("null").kind, SpeciesKind::null);
    // An unlisted species keeps its text under Unlisted, whereas an unknown type gives no value.
    EXPECT_EQ(parse_species("Frigate"), (Species{SpeciesKind::Unlisted, "Frigate"}));
    EXPECT_EQ(parse_species(""), (Species{SpeciesKind::Unlisted, ""}));
    EXPECT_EQ(species_text(parse_species("Destroyer")), "Destroyer");
}

TEST(ParamTest, EntriesThatAreNoParametersAreDroppedSilently) {
    // These return ok with an empty optional, so a caller must test both. A missing species key
    // drops the entry, but a species that is present without being text does not, as drop(3) shows
    // in the next test.
    const std::vector<std::pair<const char*, Pv>> cases = {
        {"none", none()},
        {"no typeinfo", dict({{"id", 1}})},
        {"typeinfo without species",
         with(drop(), "typeinfo", dict({{"nation", "usa"}, {"type", "Drop"}}))},
        {"nation no text",
         with(drop(), "typeinfo", dict({{"nation", 1}, {"species", "x"}, {"type", "Drop"}}))},
        {"lower-case type", param("ship", "usa", "Destroyer", 1, "P", "P")},
        {"empty type", param("", "usa", "Destroyer", 1, "P", "P")},
        {"Gun without marker", param("Gun", "usa", "Main", 1, "P", "P")},
    };
    for (const auto& [what, entry] : cases) {
        auto read = param_of(entry);
        ASSERT_TRUE(read.ok()) << what;
        EXPECT_FALSE(read->has_value()) << what;
    }
}

TEST(ParamTest, CommonFieldsAndTypedData) {
    // For a Gun only the presence of markerNameActive matters; its value is none here. Such a gun
    // carries DropData, and without the key it is dropped.
    auto gun = param_of(
        param("Gun", "usa", "Main", 9, "PXGN001", "PXGN001_Gun", {{"markerNameActive", none()}}));
    ASSERT_TRUE(gun.ok() && gun->has_value());
    EXPECT_TRUE(std::holds_alternative<DropData>((*gun)->data));

    auto crate = param_of(drop(3));
    ASSERT_TRUE(crate.ok() && crate->has_value());
    const Param& p = **crate;
    EXPECT_EQ(p.id, 5u);
    EXPECT_EQ(p.index, "PXDR001");
    EXPECT_EQ(p.name, "PXDR001_Crate");
    EXPECT_EQ(p.nation, "usa");
    EXPECT_FALSE(p.species.has_value());

    auto negative_id = param_of(with(drop(), "id", -1));
    // The id is read as a signed 64-bit integer and then converted to unsigned, so -1 becomes 2^64
    // - 1.
    EXPECT_EQ((*negative_id)->id, UINT64_MAX);

    auto unit = param_of(param("Unit", "usa", "HullUnit", 1, "U", "U", {{"ucType", ""}}));
    // An empty ucType is treated as no value, not as an empty string.
    EXPECT_FALSE(std::get<UnitData>((*unit)->data).uc_type.has_value());
    auto named_unit =
        param_of(param("Unit", "usa", "HullUnit", 1, "U", "U", {{"ucType", "_Hull"}}));
    EXPECT_EQ(std::get<UnitData>((*named_unit)->data).uc_type, "_Hull");
}

TEST(ParamTest, FailuresCostTheOneParameter) {
    struct Case {
        const char* what;
        Pv entry;
        std::string text;
    };
    // An entry that is a list is an error, while one that is none is dropped silently. The
    // Building case breaks two things, a missing level and a float id; the error names level, so
    // the type's own data is read before the id.
    const std::vector<Case> cases = {
        {"entry a list", testing::list({}),
         "Params root level dictionary values are not dictionaries"},
        {"float id", with(drop(), "id", 5.0), "param id is not an i64, got: F64(5.0)"},
        {"no id", testing::without(drop(), "id"), "param has no id field"},
        {"index integer", with(drop(), "index", 1), "param index is not a string"},
        {"no name", testing::without(drop(), "name"), "param has no name field"},
        {"record before identity", with(param("Building", "usa", "x", 1, "B", "B"), "id", 5.0),
         "could not get level"},
        {"crew level", param("Crew", "usa", "x", 1, "C", "C", {{"moneyTrainingLevel", 1.0}}),
         "moneyTrainingLevel is not an i64"},
    };
    for (const auto& c : cases) {
        auto read = param_of(c.entry);
        ASSERT_FALSE(read.ok()) << c.what;
        EXPECT_EQ(read.error(), c.text) << c.what;
    }
}

}  // namespace
}  // namespace hullkit
