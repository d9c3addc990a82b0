/*
 * Runs one table of calendar times through utc_seconds and is_valid_calendar_time, which must
 * agree: a time is valid exactly when it has a count of seconds. Impossible fields are refused,
 * not carried over into the next month or day.
 */
#include "core/calendar_time.hpp"

#include <gtest/gtest.h>

namespace tidebell {
namespace {

TEST(CalendarTime, OnlyRealDatesAndTimesCount) {
    struct Case {
        CalendarTime time;
        // Empty for an impossible time. A plain -1 could not signal that, since it is the second
        // before the epoch.
        std::optional<std::int64_t> utc;
    };
    // May 1, 2024 is day 19844 after the epoch, so noon is 19844 * 86400 + 43200 = 1714564800.
    const Case cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{2024, 5, 1, 12, 0, 0}, 1714564800},
        {{2024, 2, 29, 0, 0, 0}, 1709164800},    // leap day
        {{2000, 2, 29, 23, 59, 59}, 951868799},  // divisible by 400: leap
        {{1969, 12, 31, 23, 59, 59}, -1},        // before the epoch
        {{1900, 2, 29, 0, 0, 0}, std::nullopt},  // divisible by 100: no leap day
        {{2023, 2, 29, 0, 0, 0}, std::nullopt},
        {{2024, 13, 1, 0, 0, 0}, std::nullopt},  // month 13
        {{2024, 0, 1, 0, 0, 0}, std::nullopt},
        {{2024, 1, 32, 0, 0, 0}, std::nullopt},  // day 32
        {{2024, 4, 31, 0, 0, 0}, std::nullopt},
        {{2024, 1, 1, 24, 0, 0}, std::nullopt},
        {{2024, 1, 1, 0, 60, 0}, std::nullopt},
        {{2024, 1, 1, 0, 0, 60}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto& t = c.time;
        EXPECT_EQ(utc_seconds(t), c.utc) << t.year << "-" << t.month << "-" << t.day << " "
                                         << t.hour << ":" << t.minute << ":" << t.second;
        EXPECT_EQ(is_valid_calendar_time(t), c.utc.has_value());
    }
}

}  // namespace
}  // namespace tidebell
