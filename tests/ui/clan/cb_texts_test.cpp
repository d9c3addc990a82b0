/*
 * Checks the small text helpers and coloured labels the clan views share. Most tests run a table
 * of inputs against exact output strings, so a changed rounding, sign or dash shows up as a text
 * difference. Ages take the current time from a function the test passes in, while local clock
 * times depend on the process-wide TZ, which a guard object switches for one test. The last test
 * draws the labels in a headless ImGui frame and reads texts and colours back from a paint
 * recorder.
 */
#include "ui/clan/cb_texts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "support_ui/imgui_harness.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {
namespace {

constexpr std::int64_t kMay1st1904 = 1714590240;  // 2024-05-01T19:04:00Z

// Sets TZ for one test and puts the previous zone back.
struct TimeZone {
    std::string saved;
    // Tells an unset TZ from an empty one, since both leave saved empty but must be restored
    // differently.
    bool had = false;
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            // The value is copied before setenv runs, because the pointer getenv returned may no
            // longer be valid after the variable changes.
            saved = old;
            had = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

TEST(CbTexts, Rfc3339Forms) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // Offsets are subtracted to reach UTC: 21:04 at +02:00 and 17:34 at -01:30 both give 19:04. An
    // offset is required and needs its colon, a fraction needs at least one digit, the day must
    // exist in its month, and blanks around the text are not trimmed.
    const Case cases[] = {
        {"2024-05-01T19:04:00Z", kMay1st1904},
        {"2024-05-01t19:04:00Z", kMay1st1904},
        {"2024-05-01 19:04:00Z", kMay1st1904},
        {"2024-05-01T19:04:00.123456Z", kMay1st1904},
        {"2024-05-01T21:04:00+02:00", kMay1st1904},
        {"2024-05-01T17:34:00-01:30", kMay1st1904},
        {"2024-05-01T19:04:00", std::nullopt},
        {"2024-05-01T19:04:00.Z", std::nullopt},
        {"2024-02-30T19:04:00Z", std::nullopt},
        {"2024-05-01T19:04:00+0200", std::nullopt},
        {" 2024-05-01T19:04:00Z", std::nullopt},
        {"2024-05-01T19:04:00Z ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_rfc3339(c.text), c.seconds) << c.text;
    EXPECT_EQ(rfc3339_utc(kMay1st1904), "2024-05-01T19:04:00Z");
}

TEST(CbTexts, RelativeAges) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // Each unit starts exactly at its bound and the count is cut, not rounded: 3599 s is still 59
    // min, 86399 s still 23 h. A timestamp an hour in the future reads "just now", not a negative
    // age.
    const Case cases[] = {{59, "just now"},   {60, "1 min ago"},   {3599, "59 min ago"},
                          {3600, "1 h ago"},  {86399, "23 h ago"}, {86400, "1 d ago"},
                          {-3600, "just now"}};
    for (const Case& c : cases) {
        const auto text =
            relative_age_text("2024-05-01T19:04:00Z", [&] { return kMay1st1904 + c.seconds; });
        EXPECT_EQ(text, c.text) << c.seconds;
    }
    EXPECT_EQ(relative_age_text("2024-05-01T19:04:00", [] { return kMay1st1904; }), std::nullopt);
}

TEST(CbTexts, LocalClockTimes) {
    TimeZone zone("Etc/GMT-2");  // two hours ahead of UTC
    EXPECT_EQ(local_clock_text("2024-05-01T19:04:00Z"), "21:04");
    // Without an offset there is nothing to convert from, so the hour and minute appear as
    // written; only the text ending in Z moves by two hours.
    EXPECT_EQ(local_clock_text("2024-05-01T19:04:00"), "19:04");
    EXPECT_EQ(local_clock_text("2024-05-01T19:0"), std::nullopt);
    EXPECT_EQ(local_clock_text("yesterday"), std::nullopt);
    EXPECT_EQ(local_clock_text("Tä:04:00"), std::nullopt);
    EXPECT_EQ(local_clock_text("   "), std::nullopt);
}

TEST(CbTexts, NumberTexts) {
    struct Change {
        double x;
        const char* text;
    };
    // 0.4 counts as no change and gives the dash, while 0.5 is a change that rounds to 0 and keeps
    // its sign. Ties go to the even number: 2.5 gives 2 but 3.5 gives 4.
    const Change changes[] = {{0.4, "—"},     {0.5, "+0"}, {-0.5, "-0"}, {23.6, "+24"},
                              {-21.5, "-22"}, {2.5, "+2"}, {3.5, "+4"}};
    for (const Change& c : changes)
        EXPECT_EQ(rating_change_text(c.x), c.text) << c.x;
    EXPECT_EQ(rating_change_text(std::numeric_limits<double>::quiet_NaN()), "—");

    // Here ties go away from zero, unlike the rating texts above. NaN becomes 0, and a value
    // beyond the 64-bit range stops at the largest integer.
    EXPECT_EQ(round_i64(1234.5), 1235);
    EXPECT_EQ(round_i64(-2.5), -3);
    EXPECT_EQ(round_i64(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(round_i64(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(fixed_text(-0.2, 0), "-0");
    // 0.125 is exact in binary, so this is a true tie and it goes to the even digit.
    EXPECT_EQ(fixed_text(0.125, 2), "0.12");
}

TEST(CbTexts, TagsCompareWithoutCase) {
    EXPECT_TRUE(ascii_iequal("ReEfS", "REEFS"));
    EXPECT_FALSE(ascii_iequal("REEFS ", "REEFS"));
}

TEST(CbTexts, PillsAndChangeLabel) {
    testing::HeadlessImGui imgui;
    PaintRecorder recorder;
    imgui.frames(1, [&] {
        testing::in_window([&] {
            rank_change_pill("UP");
            rank_change_pill("up");
            rank_change_pill("down");
            rating_change_label(0.4);
            rating_change_label(23.6);
            rating_change_label(-0.5);
            your_clan_pill();
        });
    });
    EXPECT_EQ(recorder.find_text("UPRANK")->colour, rgb(0x5cb892));
    EXPECT_EQ(recorder.find_text("DOWNRANK")->colour, rgb(0xe06b63));
    EXPECT_EQ(recorder.find_text("—")->colour, rgb(0x7e8c9a));
    EXPECT_EQ(recorder.find_text("+24")->colour, rgb(0x5cb892));
    EXPECT_EQ(recorder.find_text("-0")->colour, rgb(0xe06b63));
    EXPECT_EQ(recorder.find_text("YOUR CLAN")->colour, rgb(0xe23d4d));
    // Looking a text up cannot show how often it was drawn, so the records are counted; a bool
    // adds 0 or 1.
    int upranks = 0;
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Text))
        upranks += r.text == "UPRANK";
    EXPECT_EQ(upranks, 1);  // "UP" draws nothing
    EXPECT_TRUE(recorder.widget_rect("rating_change_unknown").has_value());
}

}  // namespace
}  // namespace tidebell::ui
