/*
 * Checks the readers that turn a ship's pickled dictionaries into mounts, armour, cameras and
 * ability slots, along with a few small number helpers. Each test describes its input as a Pv,
 * holds it in a Tree and passes the tree's dictionary or root to the reader under test. The
 * readers treat bad input differently, and the tests fix that difference: mounts, armour and
 * cameras leave out entries they cannot use, whereas ability slots stop with an error text.
 */
#include "game_params/ship_records.hpp"

#include <gtest/gtest.h>

#include "support/game_params.hpp"

namespace hullkit {
namespace {

using testing::dict;
using testing::list;
using testing::none;
using testing::Pv;
using testing::tuple;

struct Tree {
    explicit Tree(const Pv& value) : tree(testing::tree_of(value)) {}
    // Dereferences the result of as_dict unchecked, so the tree must have been built from a
    // dictionary; other values are reached through root().
    PickleDict dict() const { return *as_dict(tree.root()); }
    PickleValue root() const { return tree.root(); }
    PickleTree tree;
};

std::vector<std::string> mount_names(const std::vector<HardpointMount>& mounts) {
    std::vector<std::string> names;
    for (const auto& mount : mounts)
        names.push_back(mount.name);
    return names;
}

TEST(ShipRecordsTest, MountsAreTheHpEntriesInKeyOrder) {
    const Pv model = dict({{"model", "m"}});
    // Only HP_, HP_a and HP_b qualify. The others fail on the prefix, which is case-sensitive and
    // includes the underscore (X, hp_c, HP), on a model that is missing or not text (HP_d, HP_e),
    // or on not being a dictionary (HP_f). The bare HP_ sorts first because it is a prefix of the
    // other two.
    const Tree ship(dict({
        {"A", dict({{"HP_b", model},
                    {"HP_a", model},
                    {"X", model},
                    {"HP_", model},
                    {"hp_c", model},
                    {"HP", model},
                    {"HP_d", dict({{"model", 3}})},
                    {"HP_e", dict({})},
                    {"HP_f", list({})}})},
        {"L", list({})},
    }));
    EXPECT_EQ(mount_names(parse_mounts(ship.dict(), "A")),
              (std::vector<std::string>{"HP_", "HP_a", "HP_b"}));
    // A component that is absent, or is not a dictionary, gives no mounts and no error.
    EXPECT_TRUE(parse_mounts(ship.dict(), "missing").empty());
    EXPECT_TRUE(parse_mounts(ship.dict(), "L").empty());

    // Copies the mount out, since the returned vector is gone after this statement. A model is
    // enough for a mount; everything else about it is optional.
    const auto bare = parse_mounts(ship.dict(), "A")[0];
    EXPECT_FALSE(bare.armor.has_value());
    EXPECT_FALSE(bare.species.has_value());
    EXPECT_TRUE(bare.pitch_dead_zones.empty());
}

TEST(ShipRecordsTest, MountSpeciesAndDeadZones) {
    // Species are matched by exact spelling: "main" and "FireControl" are unknown, while "Fire
    // control" with its space is known. An unknown species, or a typeinfo that is not a
    // dictionary, leaves the species empty but keeps the mount.
    const Tree ship(dict(
        {{"A",
          dict({
              {"HP_1", dict({{"model", "m"}, {"typeinfo", dict({{"species", "Main"}})}})},
              {"HP_2", dict({{"model", "m"}, {"typeinfo", "Main"}})},
              {"HP_3", dict({{"model", "m"}, {"typeinfo", dict({{"species", "main"}})}})},
              {"HP_4", dict({{"model", "m"}, {"typeinfo", dict({{"species", "Fire control"}})}})},
              {"HP_5", dict({{"model", "m"}, {"typeinfo", dict({{"species", "FireControl"}})}})},
              {"HP_6",
               dict({{"model", "m"},
                     {"pitchDeadZones", list({list({0, 10, -5, 5}), list({1, 2, 3}),
                                              tuple({4.0, 5, 6, 7}), list({1, 2, "x", 3, 4})})}})},
          })}}));
    const auto mounts = parse_mounts(ship.dict(), "A");
    // The indexes below follow key order, so mounts[0] is HP_1 and mounts[5] is HP_6.
    ASSERT_EQ(mounts.size(), 6u);
    EXPECT_EQ(mounts[0].species, MountSpecies::Main);
    EXPECT_FALSE(mounts[1].species.has_value());
    EXPECT_FALSE(mounts[2].species.has_value());
    EXPECT_EQ(mounts[3].species, MountSpecies::FireControl);
    EXPECT_FALSE(mounts[4].species.has_value());
    EXPECT_EQ(parse_mount_species(""), std::nullopt);
    // A zone needs four numbers after anything that is not a number has been left out: {1, 2, "x",
    // 3, 4} becomes {1, 2, 3, 4} and is kept, while {1, 2, 3} is dropped. Lists and tuples both
    // serve as zones.
    EXPECT_EQ(mounts[5].pitch_dead_zones,
              (std::vector<std::array<float, 4>>{{0, 10, -5, 5}, {4, 5, 6, 7}, {1, 2, 3, 4}}));
}

TEST(ShipRecordsTest, ArmourKeysPackMaterialAndLayer) {
    // The low 16 bits of a key choose the outer entry and the bits above them the inner one: 65538
    // is 1 * 65536 + 2 and lands at [2][1], beside the plain key 2 at [2][0]. Text keys must be
    // whole unsigned 32-bit numbers, so "4294967296" is dropped, but an integer key is cut to its
    // low 32 bits, so 2^32 + 3 lands at [3][0]. A value that is not a number drops its entry.
    const Tree armor(dict({{"65538", 25},
                           {2, 19.0},
                           {"12a", 1},
                           {"-3", 1},
                           {"+", 1},
                           {"4", "x"},
                           {"4294967296", 1},
                           {std::int64_t{(1LL << 32) + 3}, 7}}));
    const ArmorMap map = parse_armor_map(armor.dict());
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(2), (std::map<std::uint32_t, float>{{0, 19.0f}, {1, 25.0f}}));
    EXPECT_EQ(map.at(3), (std::map<std::uint32_t, float>{{0, 7.0f}}));
}

TEST(ShipRecordsTest, CamerasNeedAnInnerTrajectoryAndSortByName) {
    // The semi axes are paired by position, horizontal first: 1 with 10, then 2 with 20. The third
    // horizontal value has no vertical partner.
    const Pv trajectory =
        dict({{"posCenter", list({list({1, 2, 3}), list({4, 5, 6}), list({7, 8, 9})})},
              {"semiAxisH", list({1, 2, 3})},
              {"semiAxisV", tuple({10, 20})},
              {"ignoreHeightMultiplier", 2}});
    // The entry "none" is left out for want of an inner trajectory, and key 7 because it is not
    // text. Camera a stays although its outer trajectory is unreadable; that field alone is left
    // empty. Tags that are not text read as empty text.
    const Tree ship(
        dict({{"Cameras", dict({
                              {"b", dict({{"InnerTrajectory", trajectory}, {"tags", 5}})},
                              {"a", dict({{"InnerTrajectory", trajectory},
                                          {"OuterTrajectory", dict({})},
                                          {"tags", "t"}})},
                              {"ab", dict({{"InnerTrajectory", trajectory}})},
                              {"none", dict({{"OuterTrajectory", trajectory}})},
                              {7, dict({{"InnerTrajectory", trajectory}})},
                          })}}));
    const auto cameras = parse_cameras(ship.dict());
    ASSERT_EQ(cameras.size(), 3u);
    EXPECT_EQ(cameras[0].name, "a");
    EXPECT_EQ(cameras[1].name, "ab");
    EXPECT_EQ(cameras[2].name, "b");
    EXPECT_EQ(cameras[0].tags, "t");
    EXPECT_EQ(cameras[2].tags, "");
    EXPECT_FALSE(cameras[0].outer_trajectory.has_value());
    const auto& inner = cameras[0].inner_trajectory;
    EXPECT_EQ(inner.pos_center[1], (Vec3{4, 5, 6}));
    EXPECT_EQ(inner.semi_axes[0], (std::pair{1.0f, 10.0f}));
    EXPECT_EQ(inner.semi_axes[1], (std::pair{2.0f, 20.0f}));
    // The source value is 2, so a nonzero number counts as true, not just 1.
    EXPECT_TRUE(inner.ignore_height_multiplier);

    struct Case {
        const char* what;
        Pv trajectory;
        std::optional<bool> ignore;  // nothing: invalid
    };
    // Each case changes one field of a trajectory known to be valid, so the outcome belongs to
    // that field. The height flag is forgiving and reads text as false, but a bad vector, fewer
    // than two semi axes or a missing axis list makes the whole trajectory invalid.
    const std::vector<Case> cases = {
        {"ignore 0", testing::with(trajectory, "ignoreHeightMultiplier", 0), false},
        {"ignore text", testing::with(trajectory, "ignoreHeightMultiplier", "yes"), false},
        {"four-number vector",
         testing::with(trajectory, "posCenter", list({list({1, 2, 3, 4}), list({1, 2, 3})})),
         std::nullopt},
        {"one semi axis", testing::with(trajectory, "semiAxisH", list({1})), std::nullopt},
        {"no semiAxisV", testing::without(trajectory, "semiAxisV"), std::nullopt},
    };
    for (const auto& c : cases) {
        const Tree value(c.trajectory);
        const auto read = parse_trajectory(value.root());
        ASSERT_EQ(read.has_value(), c.ignore.has_value()) << c.what;
        if (read) {
            EXPECT_EQ(read->ignore_height_multiplier, *c.ignore) << c.what;
        }
    }
}

TEST(ShipRecordsTest, AbilitySlotsAndTheirFailures) {
    const Tree slots(dict(
        {{"a", none()}, {"b", dict({{"slot", 1}, {"abils", list({tuple({"x", "y", "z"})})}})}}));
    // The walk remembers its position between calls. The first call passes over a, whose value is
    // none, and returns b; the second finds nothing left and returns success with an empty
    // optional. Callers therefore have to tell apart an error, a slot and the end.
    AbilitySlotWalk walk{slots.dict().entries()};
    auto first = parse_ability_slot(walk);
    ASSERT_TRUE(first.ok() && first->has_value());
    // Only the first two texts of an ability are kept; the third, z, is ignored.
    EXPECT_EQ((*first)->abils, (std::vector<std::pair<std::string, std::string>>{{"x", "y"}}));
    auto end = parse_ability_slot(walk);
    ASSERT_TRUE(end.ok());
    EXPECT_FALSE(end->has_value());

    struct Case {
        const char* what;
        Pv slots;
        const char* text;
    };
    // The messages show the order of the checks. The key is tested before its value, so an integer
    // key fails even where a none value would have been skipped, and the slot is tested before
    // abils. The outer abils must be a list, though each ability in it may be a list or a tuple. A
    // missing second text is reported just like one of the wrong type.
    const std::vector<Case> cases = {
        {"key no text, value none", dict({{3, none()}}), "ship ability slot name is not a string"},
        {"slot data a list", dict({{"a", list({})}}), "slot data is not a dictionary"},
        {"no slot", dict({{"a", dict({})}}), "could not get slot"},
        {"slot text", dict({{"a", dict({{"slot", "1"}})}}), "slot is not an i64"},
        {"no abils", dict({{"a", dict({{"slot", 1}})}}), "could not get abils"},
        {"abils tuple", dict({{"a", dict({{"slot", 1}, {"abils", tuple({})}})}}),
         "abils is not a & [()]"},
        {"abil a text", dict({{"a", dict({{"slot", 1}, {"abils", list({"x"})}})}}),
         "abil is not a list/tuple"},
        {"text and integer", dict({{"a", dict({{"slot", 1}, {"abils", list({list({"x", 1})})}})}}),
         "abil[1] is not a string"},
        {"integer and text", dict({{"a", dict({{"slot", 1}, {"abils", list({list({1, "x"})})}})}}),
         "abil[0] is not a string"},
        {"one text", dict({{"a", dict({{"slot", 1}, {"abils", list({list({"x"})})}})}}),
         "abil[1] is not a string"},
    };
    for (const auto& c : cases) {
        const Tree value(c.slots);
        AbilitySlotWalk failing{value.dict().entries()};
        auto read = parse_ability_slot(failing);
        ASSERT_FALSE(read.ok()) << c.what;
        EXPECT_EQ(read.error(), c.text) << c.what;
    }
}

TEST(ShipRecordsTest, TrailingNumbers) {
    EXPECT_EQ(trailing_number("HP_AGS_12"), 12u);
    // UINT32_MAX stands for having no usable number, whether there are no digits at the end or, as
    // with 99999999999, too many for 32 bits. A real zero therefore stays distinct from it.
    EXPECT_EQ(trailing_number("HP_AGS_"), UINT32_MAX);
    EXPECT_EQ(trailing_number(""), UINT32_MAX);
    EXPECT_EQ(trailing_number("HP_99999999999"), UINT32_MAX);
    EXPECT_EQ(trailing_number("HP_0"), 0u);
    EXPECT_EQ(trailing_number("HP_07"), 7u);
    // The temporary tree lives until the end of the statement, long enough for the call to read
    // from it. Too few elements give an empty result, not an error.
    EXPECT_EQ(read_pair(testing::tree_of(list({1})).root()), std::nullopt);
    EXPECT_EQ(vec3_at(testing::tree_of(list({})).root(), 0), std::nullopt);
}

}  // namespace
}  // namespace hullkit
