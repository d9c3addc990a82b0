/*
 * Checks calendar dates and turns valid ones into seconds since 1970 by pure integer arithmetic,
 * without the time zone database or the C library.
 */
#include "core/calendar_time.hpp"

namespace tidebell {

bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

bool is_valid_calendar_time(const CalendarTime& t) {
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= days_in_month(t.year, t.month) &&
           t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
           t.second <= 59;
}

std::optional<std::int64_t> utc_seconds(const CalendarTime& t) {
    if (!is_valid_calendar_time(t)) return std::nullopt;
    // Days from the civil date (March-based years, so the leap day ends a year).
    const std::int64_t y = static_cast<std::int64_t>(t.year) - (t.month <= 2 ? 1 : 0);
    // Rounds down for negative years too: y = -1 gives era -1 and year_of_era 399, never a
    // negative remainder.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t month_index = t.month > 2 ? t.month - 3 : t.month + 9;
    // Days before the month, counted from March: April has index 1 and gives 155 / 5 = 31.
    const std::int64_t day_of_year = (153 * month_index + 2) / 5 + t.day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 146097 is the days in 400 years; 719468 moves day zero from 0000-03-01 to 1970-01-01.
    const std::int64_t days = era * 146097 + day_of_era - 719468;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace tidebell
