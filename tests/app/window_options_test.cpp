/*
 * Checks how optional texts become a window size and a zoom factor, and how such values shape the
 * window's options. Both parsers return nothing for missing, malformed or out-of-range text, so
 * callers can't tell a refused value from an unset one. An empty size given to make_window_options
 * leaves the default size and a maximised window.
 */
#include "app/window_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tidebell {
namespace {

TEST(WinSize, ParsesWidthAndHeight) {
    struct Case {
        std::optional<std::string> value;
        std::optional<std::pair<float, float>> expected;
    };
    // Only a lower-case x separates the numbers, and blanks around them are allowed. 1e30 fits in
    // a float but not in a pixel count, while 1e40 is already too large for a float.
    const std::vector<Case> cases = {
        {"1280x720", std::pair{1280.0f, 720.0f}},
        {" 1280 x 720 ", std::pair{1280.0f, 720.0f}},
        {"1280.5x720", std::pair{1280.5f, 720.0f}},
        {"1280X720", std::nullopt},
        {"1280x", std::nullopt},
        {"x720", std::nullopt},
        {"1280x720x2", std::nullopt},
        // Not a whole number of pixels a window can take.
        {"infx720", std::nullopt},
        {"1280xnan", std::nullopt},
        {"1e30x720", std::nullopt},
        {"1280x-3e9", std::nullopt},
        {"1e40x720", std::nullopt},
        // No window of no or negative size.
        {"0x720", std::nullopt},
        {"1280x-720", std::nullopt},
        {"wide", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto size = parse_win_size(c.value);
        // Stops the test when only one side has a value, so the expected pair below is read only
        // if it exists.
        ASSERT_EQ(size.has_value(), c.expected.has_value()) << c.value.value_or("<unset>");
        if (size) {
            EXPECT_EQ(size->width, c.expected->first);
            EXPECT_EQ(size->height, c.expected->second);
        }
    }
}

TEST(WindowOptions, ExplicitSizeTurnsOffMaximising) {
    auto defaults = make_window_options(std::nullopt, false, std::nullopt);
    EXPECT_EQ(defaults.title, "Tidebell Agent");
    EXPECT_EQ(defaults.app_id, "tidebell-agent");
    EXPECT_FALSE(defaults.decorated);
    EXPECT_TRUE(defaults.maximized);
    EXPECT_EQ(defaults.inner_size.width, 1600);
    EXPECT_EQ(defaults.inner_size.height, 1000);
    EXPECT_EQ(defaults.min_size.width, 960);
    EXPECT_EQ(defaults.min_size.height, 640);
    EXPECT_EQ(defaults.icon_size, 128);
    EXPECT_TRUE(defaults.visible);

    // The second argument hides the window; the size alone turns maximising off.
    auto sized = make_window_options(WindowSize{1280, 720}, true, 2.0f);
    EXPECT_FALSE(sized.maximized);
    EXPECT_EQ(sized.inner_size.width, 1280);
    EXPECT_FALSE(sized.visible);
    EXPECT_EQ(sized.zoom, 2.0f);
}

// 0.3 and 4 are the bounds and are themselves refused. NaN fails every comparison, so it can't lie
// between them.
TEST(Zoom, OnlyStrictlyInsideTheBounds) {
    EXPECT_EQ(parse_zoom("2"), 2.0f);
    EXPECT_EQ(parse_zoom(" 1.5 "), 1.5f);
    EXPECT_EQ(parse_zoom("0.31"), 0.31f);
    for (const char* rejected : {"0.3", "4", "4.0", "abc", "", "-1", "nan"}) {
        EXPECT_FALSE(parse_zoom(std::string(rejected)).has_value()) << rejected;
    }
    EXPECT_FALSE(parse_zoom(std::nullopt).has_value());
}

}  // namespace
}  // namespace tidebell
