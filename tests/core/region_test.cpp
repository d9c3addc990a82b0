/*
 * Pins how a region text is reduced to asia, na or eu. Letter case and surrounding white space do
 * not matter, and an empty text gives eu.
 */
#include "core/region.hpp"

#include <gtest/gtest.h>

namespace tidebell {
namespace {

TEST(NormalizeRegion, MapsEveryTextToOneOfThreeRegions) {
    const struct {
        const char* text;
        const char* region;
    } cases[] = {
        {"asia", "asia"}, {" SEA ", "asia"}, {"sg", "asia"}, {"NA", "na"},  {"us", "na"},
        {"eu", "eu"},     {"", "eu"},        {"ru", "eu"},   {"com", "eu"}, {"\tAsia\n", "asia"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_region(c.text), c.region) << c.text;
}

}  // namespace
}  // namespace tidebell
