// Date comparisons, offsets, whole intervals and components, on the virtual
// clock (now: Wednesday 2023-11-15 06:13:20, Asia/Shanghai).
#include <gtest/gtest.h>

#include <string>

#include "chat-screens/categories/NSDateCategory.h"
#include "foundation/Date.h"
#include "support/Harness.h"

namespace dravo::test {
namespace {

using fnd::Date;
namespace D = NSDateCategory;

// Builds a date from local calendar fields; omitted time fields make it that day's midnight.
Date at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return fnd::Calendar::dateFromComponents({year, month, day, hour, minute, second});
}

class DateUtilitiesTest : public PlatformTest {};

TEST_F(DateUtilitiesTest, DatesFromNowAndOffsetsUseFixedIntervals) {
    const Date now = Date::now();
    struct Case {
        Date got;
        double secondsFromNow;
    };
    // Every helper moves by a fixed multiple of 86400, 3600 or 60 seconds; adding a negative count
    // matches subtracting, as -2 days and subtracting 2 both give -172800.
    const Case cases[] = {
        {D::dateTomorrow(), 86400},           {D::dateYesterday(), -86400},
        {D::dateWithDaysFromNow(3), 259200},  {D::dateWithDaysBeforeNow(3), -259200},
        {D::dateWithHoursFromNow(2), 7200},   {D::dateWithHoursBeforeNow(2), -7200},
        {D::dateWithMinutesFromNow(5), 300},  {D::dateWithMinutesBeforeNow(5), -300},
        {D::dateByAddingDays(now, -2), -172800}, {D::dateBySubtractingDays(now, 2), -172800},
        {D::dateByAddingHours(now, 1), 3600},    {D::dateBySubtractingHours(now, 1), -3600},
        {D::dateByAddingMinutes(now, 90), 5400}, {D::dateBySubtractingMinutes(now, 90), -5400},
    };
    // Compared exactly against the single now read above, so the from-now helpers must see that
    // same clock reading.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got.timeIntervalSinceDate(now), cases[i].secondsFromNow) << "case " << i;
}

TEST_F(DateUtilitiesTest, DayMonthYearAndOrderTests) {
    struct Case {
        const char* name;
        bool got, expected;
    };
    // The year tests go by calendar year, so the first and last moments of 2024 are both next year
    // and 2023's last moment is not. The order and future/past tests are strict: equal dates, and
    // now itself, give false.
    const Case cases[] = {
        {"today at midnight", D::isToday(at(2023, 11, 15)), true},
        {"today at the last second", D::isToday(at(2023, 11, 15, 23, 59, 59)), true},
        {"tomorrow", D::isTomorrow(at(2023, 11, 16, 23, 0)), true},
        {"today is not tomorrow", D::isTomorrow(at(2023, 11, 15, 23, 0)), false},
        {"yesterday", D::isYesterday(at(2023, 11, 14)), true},
        {"same day, other times", D::isEqualToDateIgnoringTime(at(2016, 3, 5, 0, 0), at(2016, 3, 5, 23, 59)), true},
        {"same day of another month", D::isEqualToDateIgnoringTime(at(2016, 3, 5), at(2016, 4, 5)), false},
        {"same month", D::isSameMonthAsDate(at(2016, 3, 1), at(2016, 3, 31, 23)), true},
        {"same month a year apart", D::isSameMonthAsDate(at(2016, 3, 1), at(2017, 3, 1)), false},
        {"this month", D::isThisMonth(at(2023, 11, 1)), true},
        {"same year", D::isSameYearAsDate(at(2016, 1, 1), at(2016, 12, 31, 23, 59, 59)), true},
        {"this year", D::isThisYear(at(2023, 1, 1)), true},
        {"next year's first moment", D::isNextYear(at(2024, 1, 1)), true},
        {"next year's last moment", D::isNextYear(at(2024, 12, 31, 23, 59, 59)), true},
        {"the year after next", D::isNextYear(at(2025, 1, 1)), false},
        {"the last moment of this year", D::isNextYear(at(2023, 12, 31, 23, 59, 59)), false},
        {"last year's first moment", D::isLastYear(at(2022, 1, 1)), true},
        {"last year's last moment", D::isLastYear(at(2022, 12, 31, 23, 59, 59)), true},
        {"two years ago", D::isLastYear(at(2021, 12, 31)), false},
        {"this year is not last year", D::isLastYear(at(2023, 1, 1)), false},
        {"earlier", D::isEarlierThanDate(at(2016, 3, 5), at(2016, 3, 6)), true},
        {"not earlier than itself", D::isEarlierThanDate(at(2016, 3, 5), at(2016, 3, 5)), false},
        {"later", D::isLaterThanDate(at(2016, 3, 6), at(2016, 3, 5)), true},
        {"not later than itself", D::isLaterThanDate(at(2016, 3, 5), at(2016, 3, 5)), false},
        {"a second ahead is future", D::isInFuture(Date::now().addingTimeInterval(1)), true},
        {"now is not future", D::isInFuture(Date::now()), false},
        {"now is not past", D::isInPast(Date::now()), false},
        {"a second back is past", D::isInPast(Date::now().addingTimeInterval(-1)), true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST_F(DateUtilitiesTest, WeekTests) {
    struct Case {
        const char* name;
        bool got, expected;
    };
    // Weeks run Sunday to Saturday, so now's week (Wednesday the 15th) is the 12th to the 18th,
    // next week the 19th to the 25th and last week the 5th to the 11th. The check is not year plus
    // week number: Dec 31, 2015 and Jan 1, 2016 share a week, while week 10 of two different years
    // does not.
    const Case cases[] = {
        // Thursday and Friday across a year end, in one week.
        {"Dec 31 and Jan 1 midweek", D::isSameWeekAsDate(at(2015, 12, 31), at(2016, 1, 1)), true},
        // Saturday and the Sunday after: weeks start on Sunday.
        {"Saturday and Sunday", D::isSameWeekAsDate(at(2016, 12, 31), at(2017, 1, 1)), false},
        {"Sunday to Saturday", D::isSameWeekAsDate(at(2016, 3, 6), at(2016, 3, 12, 23, 59)), true},
        // Week 10 of 2016 and week 10 of 2017.
        {"same week number a year apart", D::isSameWeekAsDate(at(2016, 3, 5), at(2017, 3, 11)), false},
        {"this week's Sunday", D::isThisWeek(at(2023, 11, 12)), true},
        {"this week's Saturday", D::isThisWeek(at(2023, 11, 18, 23, 59)), true},
        {"next Sunday", D::isThisWeek(at(2023, 11, 19)), false},
        {"next week", D::isNextWeek(at(2023, 11, 19)), true},
        {"next week's Saturday", D::isNextWeek(at(2023, 11, 25, 12)), true},
        {"this week is not next week", D::isNextWeek(at(2023, 11, 18)), false},
        {"last week", D::isLastWeek(at(2023, 11, 11)), true},
        {"last week's Sunday", D::isLastWeek(at(2023, 11, 5)), true},
        {"two weeks ago", D::isLastWeek(at(2023, 11, 4)), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST_F(DateUtilitiesTest, WeekTestsAroundTheYearEnd) {
    // Saturday 2023-12-30 noon; Sunday the 31st starts the week of January 1st.
    advance(at(2023, 12, 30, 12).timeIntervalSinceDate(Date::now()));
    // Confirms that advance reached Saturday the 30th before the cases below are evaluated.
    ASSERT_EQ(D::day(Date::now()), 30);
    struct Case {
        const char* name;
        bool got, expected;
    };
    // This week is now the 24th to the 30th and next week the 31st to January 6th, across the year
    // end; January 7th starts the week after.
    const Case cases[] = {
        {"this week's Sunday", D::isThisWeek(at(2023, 12, 24)), true},
        {"Sunday Dec 31 is not this week", D::isThisWeek(at(2023, 12, 31)), false},
        {"Sunday Dec 31 is next week", D::isNextWeek(at(2023, 12, 31)), true},
        {"Jan 2 is next week", D::isNextWeek(at(2024, 1, 2)), true},
        {"Jan 7 is not next week", D::isNextWeek(at(2024, 1, 7)), false},
        {"last week", D::isLastWeek(at(2023, 12, 20)), true},
        {"next year", D::isNextYear(at(2024, 1, 1)), true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST_F(DateUtilitiesTest, WeekendsByTheDefaultZone) {
    struct Case {
        Date date;
        bool weekend;
    };
    // Shanghai is UTC+8, so 00:30 Saturday local is 16:30 Friday UTC; the last row passes only if
    // the weekday comes from the default zone.
    const Case cases[] = {
        {at(2023, 11, 18, 12), true},   // Saturday
        {at(2023, 11, 19, 12), true},   // Sunday
        {at(2023, 11, 20, 12), false},  // Monday
        {at(2023, 11, 17, 23, 59), false},  // Friday
        {at(2023, 11, 18, 0, 30), true},    // Saturday here, still Friday in UTC
    };
    for (const auto& c : cases) {
        EXPECT_EQ(D::isTypicallyWeekend(c.date), c.weekend) << c.date.timeIntervalSince1970();
        EXPECT_EQ(D::isTypicallyWorkday(c.date), !c.weekend) << c.date.timeIntervalSince1970();
    }
}

TEST_F(DateUtilitiesTest, WholeIntervalsTruncateTowardZero) {
    struct Case {
        double seconds;  // the receiver minus the other date
        long minutes, hours, days;
    };
    // Each row is the receiver minus other, in seconds. Counts truncate toward zero, so -59.9 s is
    // 0 minutes, not -1. Likewise -7200.5 s is -120.008 minutes and -2.0001 hours, which give -120
    // and -2. The Before forms are the exact negations.
    const Case cases[] = {
        {0, 0, 0, 0},
        {59.9, 0, 0, 0},
        {-59.9, 0, 0, 0},
        {119, 1, 0, 0},
        {-119, -1, 0, 0},
        {3599, 59, 0, 0},
        {-7200.5, -120, -2, 0},
        {86399, 1439, 23, 0},
        {-86400, -1440, -24, -1},
        {3 * 86400 + 1, 4320, 72, 3},
    };
    const Date other = at(2016, 3, 5, 12);
    for (const auto& c : cases) {
        Date date = other.addingTimeInterval(c.seconds);
        EXPECT_EQ(D::minutesAfterDate(date, other), c.minutes) << c.seconds;
        EXPECT_EQ(D::minutesBeforeDate(date, other), -c.minutes) << c.seconds;
        EXPECT_EQ(D::hoursAfterDate(date, other), c.hours) << c.seconds;
        EXPECT_EQ(D::hoursBeforeDate(date, other), -c.hours) << c.seconds;
        EXPECT_EQ(D::daysAfterDate(date, other), c.days) << c.seconds;
        EXPECT_EQ(D::daysBeforeDate(date, other), -c.days) << c.seconds;
    }
}

TEST_F(DateUtilitiesTest, DistanceInDaysCountsWholeDays) {
    struct Case {
        Date from, to;
        long days;
    };
    // Counts whole 24-hour spans, not calendar days: 23:00 to 01:00 the next day crosses midnight
    // but is 0, and one second short of 24 h is also 0. Going backward truncates toward zero, so
    // 48 h back is -2. 2016 has February 29, so Feb 28 to Mar 1 is 48 h, or 2 days.
    const Case cases[] = {
        {at(2016, 3, 5, 23), at(2016, 3, 6, 1), 0},  // across midnight, two hours
        {at(2016, 3, 5, 23), at(2016, 3, 6, 23), 1},
        {at(2016, 3, 5, 23), at(2016, 3, 6, 22, 59, 59), 0},
        {at(2016, 3, 6, 1), at(2016, 3, 5, 23), 0},
        {at(2016, 3, 7, 1), at(2016, 3, 5, 1), -2},
        {at(2016, 2, 28, 12), at(2016, 3, 1, 12), 2},  // leap year
    };
    for (const auto& c : cases)
        EXPECT_EQ(D::distanceInDaysToDate(c.from, c.to), c.days) << c.from.timeIntervalSince1970() << " -> "
                                                                 << c.to.timeIntervalSince1970();
}

TEST_F(DateUtilitiesTest, StartOfDay) {
    EXPECT_EQ(D::dateAtStartOfDay(at(2016, 3, 5, 14, 7, 9)), at(2016, 3, 5));
    EXPECT_EQ(D::dateAtStartOfDay(at(2016, 3, 5)), at(2016, 3, 5));
    // 1457158029.25 is 14:07:09.25 in Shanghai; that day's midnight is 50829.25 s earlier, at
    // 1457107200.
    EXPECT_EQ(D::dateAtStartOfDay(Date{1457158029.25}).timeIntervalSince1970(), 1457107200.0);

    // In Sao Paulo the clocks went from 00:00 to 01:00 on 2018-11-04: that day
    // starts at 01:00 (-02:00), the day before at 00:00 (-03:00).
    fnd::TimeZone::setDefaultTimeZone("America/Sao_Paulo");
    // 1541340000 is noon on the 4th at -02:00; that day starts at 01:00 (-02:00), because 00:00
    // never occurred.
    EXPECT_EQ(D::dateAtStartOfDay(Date{1541340000.0}).timeIntervalSince1970(), 1541300400.0);
    EXPECT_EQ(D::hour(Date{1541300400.0}), 1);
    // 1541268000 is 15:00 on the 3rd at -03:00; its start is 00:00 that day, exactly 86400 s
    // before the 4th's start.
    EXPECT_EQ(D::dateAtStartOfDay(Date{1541268000.0}).timeIntervalSince1970(), 1541214000.0);
}

TEST_F(DateUtilitiesTest, Components) {
    const Date saturday{1457158029.25};  // 2016-03-05 14:07:09.25, the first Saturday of March
    EXPECT_EQ(D::year(saturday), 2016);
    EXPECT_EQ(D::month(saturday), 3);
    EXPECT_EQ(D::day(saturday), 5);
    EXPECT_EQ(D::hour(saturday), 14);
    EXPECT_EQ(D::minute(saturday), 7);
    EXPECT_EQ(D::seconds(saturday), 9);
    // Weeks start on Sunday here, with weekday 7 as Saturday and Sunday as 1, and March 5, 2016
    // falls in week 10.
    EXPECT_EQ(D::week(saturday), 10);
    EXPECT_EQ(D::weekday(saturday), 7);
    EXPECT_EQ(D::nthWeekday(saturday), 1);
    // March 1, 2016 was a Tuesday, so the 29th is that month's fifth Tuesday (1, 8, 15, 22, 29).
    EXPECT_EQ(D::nthWeekday(at(2016, 3, 29)), 5);

    // From 2015-03-05 06:07:09 to 2016-03-20 08:10:10 is one year, no months, and fifteen days
    // split into 2 weeks and 1 day, then 2 h 3 min 1 s. The result is the first date minus the
    // second.
    fnd::DateComponents offset = D::componentsWithOffsetFromDate(at(2016, 3, 20, 8, 10, 10), at(2015, 3, 5, 6, 7, 9));
    EXPECT_EQ(offset.year, 1);
    EXPECT_EQ(offset.month, 0);
    EXPECT_EQ(offset.weekOfYear, 2);
    EXPECT_EQ(offset.day, 1);
    EXPECT_EQ(offset.hour, 2);
    EXPECT_EQ(offset.minute, 3);
    EXPECT_EQ(offset.second, 1);
    // Here the first date is three hours earlier, across midnight: less than a day, so day is 0
    // and only hour goes negative.
    fnd::DateComponents back = D::componentsWithOffsetFromDate(at(2016, 3, 5, 22), at(2016, 3, 6, 1));
    EXPECT_EQ(back.day, 0);
    EXPECT_EQ(back.hour, -3);
}

TEST_F(DateUtilitiesTest, NearestHourIsTheHourOfHalfAnHourFromNow) {
    // Now is 06:13:20; the argument plays no part.
    struct Case {
        double advance;  // seconds, cumulative
        long hour;
    };
    // nearestHour is the hour of now plus 30 minutes: 06:13:20 + 999 s = 06:29:59 still gives
    // 06:59:59, hour 6, and one second more reaches 07:00.
    const Case cases[] = {
        {0, 6},
        {16 * 60 + 39, 6},  // 06:29:59
        {1, 7},             // 06:30:00
        {17 * 3600 - 1, 23},  // 23:29:59
        {1, 0},               // 23:30:00: half an hour ahead is tomorrow's midnight
    };
    // The advances accumulate, so each row's time is the previous row's plus its own; 06:30 + 17 h
    // - 1 s is 23:29:59.
    for (const auto& c : cases) {
        advance(c.advance);
        EXPECT_EQ(D::nearestHour(Date{0}), c.hour) << Date::now().timeIntervalSince1970();
    }
}

}  // namespace
}  // namespace dravo::test
