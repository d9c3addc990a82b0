/*
 * Feeds small hand-built JSON objects to ships_from_encyclopedia and plain strings to
 * ship_name_from_index, then compares the resulting ship data with exact values. The input is an
 * object keyed by ship id as text, and the result is a map looked up by the numeric id. Odd input
 * is expected to give defaults or a skipped entry, not an exception. The tests share no state
 * beyond the helper that builds named entries, so they can run in whatever order.
 */
#include "refdata/ships.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tidebell {
namespace {

using nlohmann::json;

// A null index_name leaves the "name" member out altogether, so those cases test a missing name
// and not a stored null. Other kinds, such as the number 17, are stored as they are.
json named(const std::string& mark, const std::string& short_mark, const json& index_name) {
    json entry = {{"localization", {{"mark", {{"en", mark}}}, {"shortmark", {{"en", short_mark}}}}},
                  {"level", 5}};
    if (!index_name.is_null()) entry["name"] = index_name;
    return entry;
}

TEST(ShipsFromEncyclopedia, MapsAFullEntry) {
    const json data = {{"4181604336",
                        {{"localization", {{"mark", {{"en", "Harbor Guard"}}}}},
                         {"name", "PASC012_Harbor_Guard"},
                         {"level", 8},
                         {"tags", {"uiPremium", "Cruiser", "Battleship"}},
                         {"nation", "usa"},
                         {"group", "upgradeable"},
                         {"icons", {{"contour", "vehicle/contour/PASC012.png"}, {"small", "x"}}},
                         {"unknown", {1, 2, 3}}}}};
    // Both "Cruiser" and "Battleship" are in the tags and the later one wins here, while ship 12
    // further down has "Destroyer" before "Submarine" and gives "DD". So the position of a tag
    // does not decide the class.
    const ShipMap ships = ships_from_encyclopedia(data);
    ASSERT_EQ(ships.size(), 1u);
    const ShipInfo& ship = ships.at(4181604336);
    EXPECT_EQ(ship, (ShipInfo{4181604336, "Harbor Guard", 8, "BB", "usa", false,
                              "vehicle/contour/PASC012.png"}));
}

TEST(ShipsFromEncyclopedia, ChoosesTheNameFromMarkShortMarkThenInternalName) {
    const json data = {
        {"1", named("Full Name", "Short", nullptr)},
        {"2", named("???", "Short", nullptr)},
        {"3", named("", "Short", nullptr)},
        {"4", named("???", "Sh?rt", "PJSC034_some_ship")},
        {"5", named("???", "", nullptr)},
        {"6", named(" Spaced ", "", nullptr)},  // a chosen translation is not trimmed
        {"7", named("?", "?", 17)},             // an internal name that is no text
    };
    const ShipMap ships = ships_from_encyclopedia(data);
    const std::vector<std::pair<std::int64_t, std::string>> expected = {
        {1, "Full Name"},    {2, "Short"},    {3, "Short"},        {4, "Some Ship"},
        {5, "Unknown Ship"}, {6, " Spaced "}, {7, "Unknown Ship"},
    };
    for (const auto& [id, name] : expected)
        EXPECT_EQ(ships.at(id).name, name) << id;
}

TEST(ShipsFromEncyclopedia, ReadsClassesTestMarksTiersAndNationsLeniently) {
    const json data = {
        {"abc", {{"level", 1}}},  // no id: skipped
        {"10", 5},                // no object: an unknown ship
        {"11", json::object()},
        {"12", {{"tags", {"Destroyer", "Submarine"}}}},
        {"13", {{"tags", {"cruiser"}}}},
        {"14", {{"tags", "Cruiser"}}},
        {"15", {{"tags", {"AirCarrier"}}, {"group", "demoWithoutStatsEvent"}}},
        {"16", {{"group", "Disabled"}}},
        {"17", {{"tags", {"Cruiser", "unavailable"}}}},
        {"18", {{"group", "disabled"}}},
        {"19", {{"level", " 7 "}, {"nation", 3}}},
        {"20", {{"level", 7.9}, {"nation", nullptr}}},
        {"21", {{"level", "7.0"}, {"nation", {{"k", "v"}}}, {"icons", {{"small", "s.png"}}}}},
        {"22", {{"icons", {{"contour", ""}}}, {"nation", "pan_asia"}}},
        {"07", {{"level", 1}}},
        {"7", {{"level", 2}}},  // "7" comes after "07" in byte order and wins
    };
    const ShipMap ships = ships_from_encyclopedia(data);
    // Sixteen keys go in: "abc" is dropped, and "07" and "7" are the same id 7, which leaves
    // fourteen ships.
    EXPECT_EQ(ships.size(), 14u);
    EXPECT_EQ(ships.at(10), (ShipInfo{10, "Unknown Ship", 0, "", "", false, ""}));
    EXPECT_EQ(ships.at(11).name, "Unknown Ship");
    EXPECT_EQ(ships.at(12).ship_class, "DD");
    EXPECT_EQ(ships.at(13).ship_class, "");
    EXPECT_EQ(ships.at(14).ship_class, "");
    EXPECT_EQ(ships.at(15).ship_class, "CV");
    EXPECT_TRUE(ships.at(15).is_test);
    // Group names are compared with their case: "Disabled" is no test mark, "disabled" is. The tag
    // "unavailable" marks a test ship too and leaves its class as it was.
    EXPECT_FALSE(ships.at(16).is_test);
    EXPECT_TRUE(ships.at(17).is_test);
    EXPECT_EQ(ships.at(17).ship_class, "CA");
    EXPECT_TRUE(ships.at(18).is_test);
    // Text is trimmed before it is read as a whole number, so " 7 " gives 7. The number 7.9 is cut
    // to 7, not rounded to 8, and the text "7.0" is no whole number and gives 0.
    EXPECT_EQ(ships.at(19).tier, 7);
    EXPECT_EQ(ships.at(19).nation, "3");
    EXPECT_EQ(ships.at(20).tier, 7);
    EXPECT_EQ(ships.at(20).nation, "");
    EXPECT_EQ(ships.at(21).tier, 0);
    // A nation that is not text is kept as its compact JSON text, which also turned 3 into "3"
    // above; null gives the empty string.
    EXPECT_EQ(ships.at(21).nation, "{\"k\":\"v\"}");
    EXPECT_EQ(ships.at(21).contour, "");
    EXPECT_EQ(ships.at(22).nation, "pan_asia");
    EXPECT_EQ(ships.at(7).tier, 2);
    // An entry without translations falls back on the internal name, and without one on
    // "Unknown Ship".
    EXPECT_EQ(ships.at(12).name, "Unknown Ship");

    // A top level that is not an object gives an empty map.
    EXPECT_TRUE(ships_from_encyclopedia(json::array()).empty());
}

TEST(ShipNameFromIndex, MakesInternalNamesReadable) {
    // After "PASC" is taken off "PASCPJSC001_x", the rest starts with another known prefix, which
    // stays and is only recased to "Pjsc001". Inner underscores become one space apiece, so a
    // double one gives two spaces, while blanks at the ends are trimmed. The capital of "ß" is two
    // letters, hence "SSeta".
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"PASC012_Harbor_Guard", "Harbor Guard"},
        {"  PZBC508_big_GUN  ", "Big Gun"},
        {"QQSB018_big_ship", "Qqsb018 Big Ship"},  // prefix not in the table
        {"PASCPJSC001_x", "Pjsc001 X"},            // at most one prefix is removed
        {"PJSC_name", "Name"},
        {"PJSC12_34_name", "34 Name"},  // the number prefix is removed once
        {"PJSC__double__under", "Double  Under"},
        {"name_ßeta", "Name SSeta"},
        {"PJSC٣_élan", "Élan"},  // digits of any script
        {"PJSC012_", "Unknown Ship"},
        {"   ", "Unknown Ship"},
        {"", "Unknown Ship"},
        {std::nullopt, "Unknown Ship"},
    };
    for (const auto& [index_name, expected] : cases) {
        EXPECT_EQ(ship_name_from_index(index_name), expected) << index_name.value_or("(none)");
    }
}

}  // namespace
}  // namespace tidebell
