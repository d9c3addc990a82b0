/*
 * Checks the readers for achievements, aircraft, buildings, crews, drops, exteriors,
 * modernizations and projectiles. Each test writes a dictionary as a Pv, wraps it in an Entry and
 * hands the dictionary view to one reader. The aircraft, drop and projectile readers return their
 * record directly and fall back to defaults, while the others return a result that can hold an
 * error text. What the tests mainly fix is which wrong or missing values are quietly replaced and
 * which stop the read.
 */
#include "game_params/small_records.hpp"

#include <gtest/gtest.h>

#include "support/game_params.hpp"

namespace hullkit {
namespace {

using testing::dict;
using testing::list;
using testing::none;
using testing::Pv;
using testing::tree_of;

// A tree and its root viewed as a dict.
struct Entry {
    // The tree must stay declared before the dictionary: members are initialised in declaration
    // order, and the view is taken from the tree's root. The root has to be a dictionary, as the
    // result of as_dict is dereferenced unchecked. Most tests use a temporary Entry, which is gone
    // after the statement, so the records they inspect afterwards must not depend on it.
    explicit Entry(const Pv& value) : tree(tree_of(value)), dict(*as_dict(tree.root())) {}
    PickleTree tree;
    PickleDict dict;
};

TEST(SmallRecordsTest, Achievements) {
    auto empty = read_achievement_data(Entry(dict({})).dict);
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty->group || empty->one_per_battle);
    EXPECT_EQ(empty->ui_type, "");
    // A none value is treated like a missing text and reads as empty.
    auto none_name = read_achievement_data(Entry(dict({{"uiName", none()}})).dict);
    ASSERT_TRUE(none_name.ok());
    EXPECT_EQ(none_name->ui_name, "");
    // Flags are not converted from numbers: 1 is an error here, whereas a missing flag is simply
    // false.
    auto integer_flag = read_achievement_data(Entry(dict({{"onePerBattle", 1}})).dict);
    ASSERT_FALSE(integer_flag.ok());
    EXPECT_EQ(integer_flag.error(), "onePerBattle is not a bool");
}

TEST(SmallRecordsTest, AircraftCategoryAndBombAmmunition) {
    // Stands in for the table of all parameters, which the aircraft reader searches by bomb name
    // to find the ammunition type.
    const Entry all(dict(
        {{"PXPB001_Bomb", dict({{"ammoType", "HE"}})}, {"PXPB002_Bomb", dict({{"ammoType", 3}})}}));
    struct Case {
        const char* what;
        Pv aircraft;
        PlaneCategory category;
        std::optional<std::string> ammo;
    };
    // With both subtypes present, airsupport wins whichever comes first. The match is
    // case-sensitive and looks only inside a list, so a tuple gives Other. An unknown bomb, or one
    // whose ammunition type is not text, leaves the ammunition empty without failing the aircraft.
    const std::vector<Case> cases = {
        {"both, consumable first", dict({{"planeSubtype", list({"consumable", "airsupport"})}}),
         PlaneCategory::Airsupport, std::nullopt},
        {"both, airsupport first", dict({{"planeSubtype", list({"airsupport", "consumable"})}}),
         PlaneCategory::Airsupport, std::nullopt},
        {"consumable", dict({{"planeSubtype", list({"consumable"})}}), PlaneCategory::Consumable,
         std::nullopt},
        {"case differs", dict({{"planeSubtype", list({"AirSupport", "Consumable"})}}),
         PlaneCategory::Other, std::nullopt},
        {"tuple", dict({{"planeSubtype", testing::tuple({"airsupport"})}}), PlaneCategory::Other,
         std::nullopt},
        {"bomb found", dict({{"bombName", "PXPB001_Bomb"}}), PlaneCategory::Other, "HE"},
        {"bomb unknown", dict({{"bombName", "PXPB009_Bomb"}}), PlaneCategory::Other, std::nullopt},
        {"bomb empty", dict({{"bombName", ""}}), PlaneCategory::Other, std::nullopt},
        {"bomb without text ammo", dict({{"bombName", "PXPB002_Bomb"}}), PlaneCategory::Other,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = read_aircraft_data(Entry(c.aircraft).dict, all.dict);
        EXPECT_EQ(read.category, c.category) << c.what;
        EXPECT_EQ(read.bomb_ammo_type, c.ammo) << c.what;
    }
}

TEST(SmallRecordsTest, BuildingsKeepTheLow32BitsOfTheirLevel) {
    // 2^32 + 5 has the low 32 bits 5; the high part is discarded without an error. With no hull
    // given, health is 0.
    auto high = read_building_data(Entry(dict({{"level", std::int64_t{(1LL << 32) + 5}}})).dict);
    ASSERT_TRUE(high.ok());
    EXPECT_EQ(high->level, 5);
    EXPECT_EQ(high->health, 0.0f);
    auto healthy =
        read_building_data(Entry(dict({{"level", 1}, {"hull", dict({{"health", 7}})}})).dict);
    EXPECT_EQ(healthy->health, 7.0f);
    // A float is refused even when it is whole, and none counts as a wrong type, not as a missing
    // key, which has its own message.
    for (const auto& [value, text] :
         std::vector<std::pair<Pv, std::string>>{{dict({{"level", 3.0}}), "level is not an i64"},
                                                 {dict({{"level", none()}}), "level is not an i64"},
                                                 {dict({}), "could not get level"}}) {
        auto read = read_building_data(Entry(value).dict);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), text);
    }
}

// The smallest personality the reader accepts: ships must be present but may be empty.
const Pv kPersonality = dict({{"ships", dict({})}});

TEST(SmallRecordsTest, CrewsAndTheirPersonalities) {
    // A none value for Skills is allowed and leaves the field empty; the cases below show that a
    // list there is an error.
    auto crew = read_crew_data(Entry(dict({{"moneyTrainingLevel", 2},
                                           {"CrewPersonality", kPersonality},
                                           {"Skills", none()}}))
                                   .dict);
    ASSERT_TRUE(crew.ok()) << crew.error();
    EXPECT_FALSE(crew->skills.has_value());
    EXPECT_TRUE(crew->personality.ships.groups.empty() && crew->personality.ships.ships.empty());

    // Only usa survives from the nation list, as the integer beside it is left out. A none
    // costGold reads as 0, while permissions, hasRank and tags of the wrong type are just left
    // unset or empty. So hasRank accepts a real boolean only, but does not fail on 1 the way an
    // achievement's onePerBattle does.
    auto personality =
        parse_crew_personality(Entry(dict({{"ships", dict({{"nation", list({"usa", 1})}})},
                                           {"costGold", none()},
                                           {"permissions", "x"},
                                           {"hasRank", 1},
                                           {"isUnique", true},
                                           {"tags", testing::tuple({"a"})}}))
                                   .dict);
    ASSERT_TRUE(personality.ok());
    EXPECT_EQ(personality->ships.nation, std::vector<std::string>{"usa"});
    EXPECT_EQ(personality->cost_gold, 0);
    EXPECT_FALSE(personality->permissions.has_value());
    EXPECT_FALSE(personality->has_rank.has_value());
    EXPECT_EQ(personality->is_unique, true);
    EXPECT_TRUE(personality->tags.empty());

    struct Case {
        const char* what;
        Pv crew;
        const char* text;
    };
    // The order of the checks shows in which message wins. The training level comes before the
    // personality, so its error is reported even where no CrewPersonality exists, and ships comes
    // before costGold, so a missing ships hides the bad cost.
    const std::vector<Case> cases = {
        {"skills of a list",
         dict({{"moneyTrainingLevel", 2}, {"CrewPersonality", kPersonality}, {"Skills", list({})}}),
         "Skills is not a HashMap < (), ()>"},
        {"no ships, whatever else is wrong",
         dict({{"moneyTrainingLevel", 2}, {"CrewPersonality", dict({{"costGold", "x"}})}}),
         "could not get ships"},
        {"costGold text",
         dict({{"moneyTrainingLevel", 2},
               {"CrewPersonality", testing::with(kPersonality, "costGold", "x")}}),
         "costGold is not an i64"},
        {"training level none", dict({{"moneyTrainingLevel", none()}}),
         "moneyTrainingLevel is not an i64"},
        {"personality none", dict({{"moneyTrainingLevel", 1}, {"CrewPersonality", none()}}),
         "CrewPersonality is not a HashMap < (), ()>"},
    };
    for (const auto& c : cases) {
        auto read = read_crew_data(Entry(c.crew).dict);
        ASSERT_FALSE(read.ok()) << c.what;
        EXPECT_EQ(read.error(), c.text) << c.what;
    }
}

TEST(SmallRecordsTest, DropsExteriorsModernizationsAndProjectilesAreLenient) {
    // Sorting falls back to 0 when it is missing and also when it is a float, even a whole one
    // such as 2.0.
    EXPECT_EQ(read_drop_data(Entry(dict({})).dict).sorting, 0);
    EXPECT_EQ(read_drop_data(Entry(dict({{"sorting", 2.0}})).dict).sorting, 0);

    auto exterior = read_exterior_data(Entry(dict({{"camouflage", ""}, {"title", "T"}})).dict);
    ASSERT_TRUE(exterior.ok());
    EXPECT_FALSE(exterior->camouflage.has_value());
    EXPECT_EQ(exterior->title, "T");
    // Exteriors are not lenient throughout: a modifier whose key is not text fails the whole
    // record.
    auto bad_modifiers = read_exterior_data(Entry(dict({{"modifiers", dict({{1, 1}})}})).dict);
    ASSERT_FALSE(bad_modifiers.ok());
    EXPECT_EQ(bad_modifiers.error(), "modifier name is not a string");

    // A negative slot reads as no slot, while slot 0 below is a real value and is kept.
    auto negative = read_modernization_data(Entry(dict({{"slot", -1}})).dict);
    EXPECT_FALSE(negative->slot.has_value());
    auto modernization = read_modernization_data(Entry(dict({{"slot", 0},
                                                             {"shiplevel", list({8, 9, 10, "x"})},
                                                             {"ships", testing::tuple({"a"})}}))
                                                     .dict);
    EXPECT_EQ(modernization->slot, 0u);
    // Entries that are not numbers are dropped one by one and the levels around them keep their
    // order, but a tuple in place of the ships list loses all its content.
    EXPECT_EQ(modernization->shiplevel, (std::vector<std::uint32_t>{8, 9, 10}));
    EXPECT_TRUE(modernization->ships.empty());

    const auto projectile = read_projectile_data(
        Entry(dict({{"bulletMass", 25}, {"bulletCap", 0}, {"ammoType", 3}})).dict);
    EXPECT_EQ(projectile.bullet_mass, 25.0f);
    // A cap of 0 reads as no cap, unlike the modernization slot, where 0 is kept.
    EXPECT_FALSE(projectile.bullet_cap.has_value());
    EXPECT_EQ(projectile.ammo_type, "");
}

}  // namespace
}  // namespace hullkit
