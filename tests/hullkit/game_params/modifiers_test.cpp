/*
 * Checks how a dictionary of named values becomes a list of modifiers, each with one number per
 * ship class and a list of excluded consumables. Values of other kinds are dropped quietly, so an
 * empty result is a success. A key that is not text is the failure shown here.
 */
#include "game_params/modifiers.hpp"

#include <gtest/gtest.h>

#include "support/game_params.hpp"

namespace hullkit {
namespace {

using testing::dict;
using testing::list;
using testing::Pv;

ReadResult<std::vector<Modifier>> modifiers_of(const Pv& value) {
    auto tree = testing::tree_of(value);
    return parse_modifiers(*as_dict(tree.root()));
}

// The slots follow the class order of SpeciesValues, in which AirCarrier is the first and Cruiser
// the fourth.
SpeciesValues all(float v) {
    return {v, v, v, v, v, v};
}

TEST(ModifiersTest, NumbersAndPerClassDictsBecomeModifiersInKeyOrder) {
    struct Case {
        const char* what;
        Pv input;
        std::vector<Modifier> expected;
    };
    // The AirCarrier key is what marks a dictionary as per-class: without it {"Cruiser": 2.0}
    // yields nothing, while AirCarrier holding none still yields a modifier with 1.0 throughout.
    // Booleans and integers too big for i64 are not taken as numbers. From the exclusion list
    // ["x", 3, "y"] the 3 is left out and the texts keep their order.
    const std::vector<Case> cases = {
        {"only the exclusion list", dict({{"excludedConsumables", list({"a"})}}), {}},
        {"an integer", dict({{"GMRange", 2}}), {{"GMRange", {}, all(2.0f)}}},
        {"an f64 narrowed", dict({{"GMRange", 0.1}}), {{"GMRange", {}, all(0.1f)}}},
        {"per class, missing classes 1.0",
         dict({{"GMRange", dict({{"AirCarrier", 1.5}, {"Cruiser", 2}})}}),
         {{"GMRange", {}, {1.5f, 1.0f, 1.0f, 2.0f, 1.0f, 1.0f}}}},
        {"AirCarrier holding none",
         dict({{"GMRange", dict({{"AirCarrier", testing::none()}})}}),
         {{"GMRange", {}, all(1.0f)}}},
        {"per class without AirCarrier", dict({{"GMRange", dict({{"Cruiser", 2.0}})}}), {}},
        {"other kinds",
         dict({{"a", "text"},
               {"b", true},
               {"c", list({1})},
               {"d", testing::none()},
               {"e", testing::big_int("100000000000000000000")}}),
         {}},
        {"exclusions copied into every modifier",
         dict({{"excludedConsumables", list({"x", 3, "y"})}, {"b", 1}, {"a", 2}}),
         {{"a", {"x", "y"}, all(2.0f)}, {"b", {"x", "y"}, all(1.0f)}}},
        {"exclusions as a tuple are ignored",
         dict({{"excludedConsumables", testing::tuple({"x"})}, {"a", 1}}),
         {{"a", {}, all(1.0f)}}},
        {"byte order of keys",
         dict({{"ab", 1}, {"a", 2}, {"B", 3}}),
         {{"B", {}, all(3.0f)}, {"a", {}, all(2.0f)}, {"ab", {}, all(1.0f)}}},
    };
    for (const auto& c : cases) {
        auto parsed = modifiers_of(c.input);
        ASSERT_TRUE(parsed.ok()) << c.what;
        EXPECT_EQ(*parsed, c.expected) << c.what;
    }
}

// The entry under 7 holds none, which would be dropped under a text key, yet the key alone fails
// the call and the valid "a" is lost with it.
TEST(ModifiersTest, AKeyThatIsNoTextFailsTheDictionary) {
    auto parsed = modifiers_of(dict({{"a", 1}, {7, testing::none()}}));
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), "modifier name is not a string");
}

}  // namespace
}  // namespace hullkit
