/*
 * Checks how an ability is read from a parameter dictionary: its purchase terms at the top level
 * and its variants in nested dictionaries. The fixtures hold a set of terms and a variant that
 * parse as they stand, and each case adds, replaces or removes a key from them. Successful reads
 * are checked field by field, and failures by their exact text, which names the key that stopped
 * the read.
 */
#include "game_params/ability.hpp"

#include <gtest/gtest.h>

#include "support/game_params.hpp"

namespace hullkit {
namespace {

using testing::dict;
using testing::list;
using testing::none;
using testing::Pv;
using testing::with;

// The tree is gone once this returns, so the Ability must own its text rather than point into the
// tree. The root has to be a dictionary, since the result of as_dict is dereferenced unchecked.
ReadResult<Ability> ability_of(const Pv& param) {
    auto tree = testing::tree_of(param);
    return parse_ability(*as_dict(tree.root()));
}

// Terms without any variant already make a valid ability, so a failure in a case below comes from
// the key that case changes.
const Pv kTerms =
    dict({{"canBuy", true}, {"costCR", 10}, {"costGold", 0}, {"freeOfCharge", false}});
const Pv kVariant = dict({{"numConsumables", 2}, {"reloadTime", 80.0}, {"workTime", 5}});

TEST(AbilityTest, VariantsAreTheSubDictionariesWithNumConsumables) {
    // typeinfo is a dictionary too, but it lacks numConsumables and so does not become a variant.
    auto bare = ability_of(with(kTerms, "typeinfo", dict({{"species", "x"}})));
    ASSERT_TRUE(bare.ok());
    EXPECT_TRUE(bare->variants.empty());
    EXPECT_EQ(bare->cost_cr, 10);

    // For B the presence of numConsumables is enough: its value is none, yet B counts as a variant
    // and the number reads as 0. An integer reloadTime of 5 is accepted as 5.0. An empty
    // SpecialSoundID stays an empty string, while A, without the key, has no value at all.
    auto read = ability_of(with(with(with(kTerms, "A", kVariant), "B",
                                     dict({{"numConsumables", none()},
                                           {"reloadTime", 5},
                                           {"workTime", 1.5},
                                           {"SpecialSoundID", ""},
                                           {"consumableType", "smoke"}})),
                                "C", with(kVariant, "consumableType", "smoke")));
    ASSERT_TRUE(read.ok()) << read.error();
    ASSERT_EQ(read->variants.size(), 3u);
    const AbilityVariant& b = read->variants.at("B");
    EXPECT_EQ(b.num_consumables, 0);
    EXPECT_EQ(b.reload_time, 5.0f);
    EXPECT_EQ(b.special_sound_id, "");
    EXPECT_FALSE(read->variants.at("A").special_sound_id.has_value());
    EXPECT_EQ(read->variants.at("C").consumable_type, "smoke");
}

TEST(AbilityTest, LogicValuesPreferTheLogicDictionary) {
    struct Case {
        const char* what;
        Pv variant;
        std::optional<float> radius;
    };
    // The choice is made by key, not by dictionary: a logic dictionary whose radius is text still
    // lets the variant's own 7.5 through, whereas a numeric 3 there beats it and is widened to
    // 3.0. Unusable text with no fallback gives no value and no error.
    const std::vector<Case> cases = {
        {"logic a list", with(with(kVariant, "logic", list({})), "radius", 7.5), 7.5f},
        {"logic text falls back",
         with(with(kVariant, "logic", dict({{"radius", "x"}})), "radius", 7.5), 7.5f},
        {"in neither", with(kVariant, "logic", dict({{"radius", "x"}})), std::nullopt},
        {"logic wins", with(with(kVariant, "logic", dict({{"radius", 3}})), "radius", 7.5), 3.0f},
    };
    for (const auto& c : cases) {
        auto read = ability_of(with(kTerms, "V", c.variant));
        ASSERT_TRUE(read.ok()) << c.what;
        EXPECT_EQ(read->variants.at("V").radius, c.radius) << c.what;
    }
}

TEST(AbilityTest, FailuresNameTheFirstBrokenKey) {
    struct Case {
        const char* what;
        Pv param;
        const char* text;
    };
    // Where two keys are broken, the reported one shows the reading order: the variant's bad group
    // comes out ahead of the missing canBuy. Number rules differ by key, since preparationTime
    // refuses the integer 5 while reloadTime takes it. The big integers are 10^20, beyond the i64
    // maximum of about 9.2 * 10^18, and must fail rather than wrap.
    const std::vector<Case> cases = {
        {"empty", dict({}), "could not get canBuy"},
        {"integer preparation", with(kTerms, "V", with(kVariant, "preparationTime", 5)),
         "preparationTime is not a f64"},
        {"reload none", with(kTerms, "V", with(kVariant, "reloadTime", none())),
         "reloadTime is not a f64"},
        {"no work time", with(kTerms, "V", testing::without(kVariant, "workTime")),
         "could not get workTime"},
        {"bad variant before missing canBuy",
         with(testing::without(kTerms, "canBuy"), "V", with(kVariant, "group", 1)),
         "group is not a String"},
        {"canBuy integer", with(kTerms, "canBuy", 1), "canBuy is not a bool"},
        {"costCR float", with(kTerms, "costCR", 2.0), "costCR is not an i64"},
        {"costGold big", with(kTerms, "costGold", testing::big_int("100000000000000000000")),
         "costGold is not an i64"},
        {"numConsumables big",
         with(kTerms, "V",
              with(kVariant, "numConsumables", testing::big_int("100000000000000000000"))),
         "numConsumables is not an i64"},
    };
    for (const auto& c : cases) {
        auto read = ability_of(c.param);
        ASSERT_FALSE(read.ok()) << c.what;
        EXPECT_EQ(read.error(), c.text) << c.what;
    }
}

}  // namespace
}  // namespace hullkit
