/*
 * Checks how a dictionary of crew skills becomes a list of skills, each with tiers, flags,
 * optional modifiers and an optional trigger. Test values are turned into a tree, parsed, and
 * compared by field or by error text. Much of what is fixed here is the line between input that is
 * ignored, input that falls back to a default, and input that fails the parse. A failure in one
 * skill fails the whole dictionary, so no partial list is returned.
 */
#include "game_params/crew_skills.hpp"

#include <gtest/gtest.h>

#include "support/game_params.hpp"

namespace hullkit {
namespace {

using testing::dict;
using testing::list;
using testing::none;
using testing::Pv;

// The skills outlive the tree they were read from, so they may not keep references into it.
ReadResult<std::vector<CrewSkill>> skills_of(const Pv& value) {
    auto tree = testing::tree_of(value);
    return parse_crew_skills(*as_dict(tree.root()));
}

// A trigger that parses as it stands. Cases add an optional key to it, or drop or retype a key, to
// reach a single failure.
const Pv kTrigger = dict({{"consumableType", "crashCrew"},
                          {"coolingDelay", 1.0},
                          {"duration", 5.0},
                          {"energyCoeff", 0.5},
                          {"triggerDescIds", "IDS_X"},
                          {"triggerType", "burn"}});

TEST(CrewSkillsTest, SkillsKeepKeyOrderAndDefaults) {
    auto empty = skills_of(dict({}));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());

    // Three entries give two skills, because one whose value is none is skipped. Keys are ordered
    // by byte value, so "A" (0x41) comes before "b" (0x62) although it was written last.
    auto skills = skills_of(dict({{"b", dict({})}, {"a", none()}, {"A", dict({{"tier", 3}})}}));
    ASSERT_TRUE(skills.ok());
    ASSERT_EQ(skills->size(), 2u);
    EXPECT_EQ((*skills)[0].name, "A");
    // A single integer tier is copied to each of the six ship classes.
    EXPECT_EQ((*skills)[0].tier, (SkillTiers{3, 3, 3, 3, 3, 3}));
    const CrewSkill& plain = (*skills)[1];
    EXPECT_EQ(plain.name, "b");
    EXPECT_FALSE(plain.logic_trigger.has_value());
    EXPECT_FALSE(plain.modifiers.has_value());
    EXPECT_EQ(plain.tier, SkillTiers{});
    EXPECT_FALSE(plain.can_be_learned || plain.is_epic || plain.ui_treat_as_trigger);
    EXPECT_EQ(plain.skill_type, 0u);
}

TEST(CrewSkillsTest, TiersFromAnIntegerOrAPerClassDict) {
    const Pv tiers = dict({{"AirCarrier", 1},
                           {"Auxiliary", 1},
                           {"Battleship", 2},
                           {"Cruiser", 2},
                           {"Destroyer", 3},
                           {"Submarine", 260}});
    auto per_class = skills_of(dict({{"s", dict({{"tier", tiers}})}}));
    ASSERT_TRUE(per_class.ok());
    EXPECT_EQ((*per_class)[0].tier, (SkillTiers{1, 1, 2, 2, 3, 4}));  // low 8 bits of 260
    // A tier that is neither an integer nor a dictionary is not an error; the tiers keep their
    // defaults.
    auto float_tier = skills_of(dict({{"s", dict({{"tier", 2.0}})}}));
    EXPECT_EQ((*float_tier)[0].tier, SkillTiers{});
    // A per-class dictionary has to be complete: one absent class fails the parse instead of
    // defaulting.
    auto missing = skills_of(dict({{"s", dict({{"tier", testing::without(tiers, "Submarine")}})}}));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "could not get Submarine");
}

TEST(CrewSkillsTest, ModifiersFromTheDictOrFromTheUnreservedEntries) {
    // With no modifiers key, the skill's remaining entries are read as modifiers. The reserved
    // names must be left out first: tier and column hold numbers and would otherwise become
    // modifiers next to GMReload.
    auto unreserved = skills_of(dict({{"s", dict({{"tier", 1},
                                                  {"isEpic", true},
                                                  {"column", 2},
                                                  {"turnOffOnRetraining", true},
                                                  {"GMReload", 1.1}})}}));
    ASSERT_TRUE(unreserved.ok());
    ASSERT_TRUE((*unreserved)[0].modifiers.has_value());
    EXPECT_EQ(*(*unreserved)[0].modifiers,
              (std::vector<Modifier>{{"GMReload", {}, {1.1f, 1.1f, 1.1f, 1.1f, 1.1f, 1.1f}}}));

    // A modifiers value of the wrong kind leaves the field unset without an error. Inside a
    // trigger the same list is a failure.
    auto list_modifiers = skills_of(dict({{"s", dict({{"modifiers", list({1})}})}}));
    ASSERT_TRUE(list_modifiers.ok());
    EXPECT_FALSE((*list_modifiers)[0].modifiers.has_value());

    // A modifiers dictionary wins even when empty: the loose GMReload is not picked up, and the
    // field is present with no elements, which differs from being unset.
    auto empty_dict = skills_of(dict({{"s", dict({{"modifiers", dict({})}, {"GMReload", 1.1}})}}));
    ASSERT_TRUE(empty_dict.ok());
    ASSERT_TRUE((*empty_dict)[0].modifiers.has_value());
    EXPECT_TRUE((*empty_dict)[0].modifiers->empty());

    // An integer key among a skill's loose entries is passed over, while parse_modifiers itself
    // fails on a key that is not text.
    auto integer_key = skills_of(dict({{"s", dict({{5, 1.0}})}}));
    ASSERT_TRUE(integer_key.ok());
    EXPECT_FALSE((*integer_key)[0].modifiers.has_value());
}

TEST(CrewSkillsTest, TriggersReadTheirRequiredAndOptionalKeys) {
    // An optional key holding none reads the same as an absent one.
    auto skills = skills_of(
        dict({{"s", dict({{"LogicTrigger", testing::with(kTrigger, "burnCount", none())}})}}));
    ASSERT_TRUE(skills.ok()) << skills.error();
    const auto& trigger = *(*skills)[0].logic_trigger;
    EXPECT_EQ(trigger.consumable_type, "crashCrew");
    EXPECT_EQ(trigger.duration, 5.0f);
    EXPECT_FALSE(trigger.burn_count.has_value());
    EXPECT_FALSE(trigger.modifiers.has_value());
}

TEST(CrewSkillsTest, FailuresNameTheFirstBrokenKey) {
    struct Case {
        const char* what;
        Pv skills;
        const char* text;
    };
    // The first case pairs a bad key with none: a none value is normally skipped, so the failure
    // shows that the key is checked before the value. Floating-point fields such as duration and
    // dividerValue refuse integers. dividerValue is not in kTrigger, so it may be absent, but it
    // must have the right type when present.
    const std::vector<Case> cases = {
        {"integer key with none", dict({{7, none()}}), "hashable_skill_name is not a String"},
        {"skill of a list", dict({{"s", list({})}}), "skill data is not dictionary"},
        {"trigger of a list", dict({{"s", dict({{"LogicTrigger", list({})}})}}),
         "LogicTrigger is not a HashMap < (), ()>"},
        {"canBeLearned 1", dict({{"s", dict({{"canBeLearned", 1}})}}),
         "canBeLearned is not a bool"},
        {"skillType text", dict({{"s", dict({{"skillType", "x"}})}}), "skillType is not an i64"},
        {"duration integer",
         dict({{"s", dict({{"LogicTrigger", testing::with(kTrigger, "duration", 5)}})}}),
         "duration is not a f64"},
        {"missing triggerType",
         dict({{"s", dict({{"LogicTrigger", testing::without(kTrigger, "triggerType")}})}}),
         "could not get triggerType"},
        {"trigger modifiers of a list",
         dict({{"s", dict({{"LogicTrigger", testing::with(kTrigger, "modifiers", list({}))}})}}),
         "modifiers is not a HashMap < (), ()>"},
        {"dividerValue integer",
         dict({{"s", dict({{"LogicTrigger", testing::with(kTrigger, "dividerValue", 2)}})}}),
         "dividerValue is not a f64"},
    };
    for (const auto& c : cases) {
        auto parsed = skills_of(c.skills);
        ASSERT_FALSE(parsed.ok()) << c.what;
        EXPECT_EQ(parsed.error(), c.text) << c.what;
    }
    // none counts as false for a flag, in contrast to the integer 1, which is refused above.
    auto none_flag = skills_of(dict({{"s", dict({{"canBeLearned", none()}})}}));
    ASSERT_TRUE(none_flag.ok());
    EXPECT_FALSE((*none_flag)[0].can_be_learned);
}

}  // namespace
}  // namespace hullkit
