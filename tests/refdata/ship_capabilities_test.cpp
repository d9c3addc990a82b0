// The capability table's name matching and a few of its rows.
#include "refdata/ship_capabilities.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace tidebell {
namespace {

TEST(ShipCapabilities, NamesNormaliseAndFindTheirRow) {
    // Accented letters fold to plain ones, ß and ligatures become two letters, spaces and
    // punctuation go, and digits stay. A name with no Latin letters or digits gives an empty key.
    const std::pair<const char*, const char*> cases[] = {
        {"Des Moines", "desmoines"},
        {"des moines", "desmoines"},
        {"Des-Moines", "desmoines"},
        {"DES MOINES", "desmoines"},
        {"Småland", "smaland"},
        {"Großer Kurfürst", "grosserkurfurst"},
        {"Błyskawica", "blyskawica"},
        {"Ледокол", ""},
        {"Belfast '43", "belfast43"},
        {"Œuvre Ægir", "oeuvreaegir"},
        {"Zaō", "zao"},
        {"Z-52", "z52"},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(normalize_ship_name(name), key) << name;

    const auto des_moines = ship_capabilities_for("Des Moines");
    // Stops the test here if the row is missing, because the lines below dereference it.
    ASSERT_TRUE(des_moines);
    EXPECT_EQ(ship_capabilities_for("DES-MOINES"), des_moines);
    EXPECT_EQ(des_moines->radar, 10.0f);
    EXPECT_FALSE(des_moines->torpedo);
    EXPECT_EQ(ship_capabilities_for("Grosser Kurfurst"), ship_capabilities_for("Großer Kurfürst"));
    // The digits survive in the key, so "belfast43" and "belfast" are looked up as different
    // ships.
    EXPECT_NE(ship_capabilities_for("Belfast '43"), ship_capabilities_for("Belfast"));
    // An empty key finds no row, whether it comes from a Cyrillic name or from an empty one.
    EXPECT_FALSE(ship_capabilities_for("Ледокол"));
    EXPECT_FALSE(ship_capabilities_for(""));
    EXPECT_FALSE(ship_capabilities_for("Unknown Ship"));
}

}  // namespace
}  // namespace tidebell
