// A calendar date and time of day as read from text, checked before it is used: no 13th month,
// no 30th of February. Proleptic Gregorian calendar, no leap seconds.
#pragma once

#include <cstdint>
#include <optional>

namespace tidebell {

struct CalendarTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..days_in_month
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
};

bool is_leap_year(int year);
// Days of the month in that year; 0 for a month outside 1..12.
int days_in_month(int year, int month);

// True when every field names a real date and time of day.
bool is_valid_calendar_time(const CalendarTime& time);

// Seconds since 1970-01-01T00:00:00 UTC when the time is read as UTC; none when it is not valid.
std::optional<std::int64_t> utc_seconds(const CalendarTime& time);

}  // namespace tidebell
