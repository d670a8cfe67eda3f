/*
 * Turns dates into the chat's time texts and answers calendar questions about them: day, week,
 * month and year comparisons, offsets by minutes, hours and days, whole-unit intervals and single
 * components. The texts come from the kit's localized strings keyed "NSDateCategory.textN". Each
 * one is used as plain text, as a message format filled by argument type, or as a date pattern for
 * the formatter helper. Calendar answers come from the calendar's components of each date, and
 * anything relative to now reads the clock again at each call.
 */
#include "chat-screens/categories/NSDateCategory.h"

#include <cmath>
#include <vector>

#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-screens/categories/NSDateFormatterCategory.h"
#include "foundation/StringFormat.h"

namespace dravo::NSDateCategory {

namespace {

using fnd::Calendar;
using fnd::Date;
using fnd::DateComponents;

// The kit text numbered n: for example, 9 looks up "NSDateCategory.text9".
std::string kitText(int n) { return ParleKitBundle::localizedString("NSDateCategory.text" + std::to_string(n)); }

// A kit text used as a message format. Texts are data: they are filled by
// type, so a text that asks for something else shows its placeholder.
std::string kitFormat(int n, const std::vector<fnd::FormatArgument>& arguments) {
    return fnd::stringWithFormat(kitText(n), arguments);
}

// The pattern may be a kit text as well as a literal one.
std::string format(const Date& date, const std::string& pattern) {
    return NSDateFormatterCategory::dateFormatterWithFormat(pattern).stringFromDate(date);
}

// Whole units of an interval, truncated toward zero; out-of-range intervals
// (a date ICU cannot hold) count as none rather than overflow.
long whole(double seconds, double unit) {
    // Example: whole(5400, 3600) is trunc(1.5) = 1, and whole(-5400, 3600) is -1, not -2.
    double n = std::trunc(seconds / unit);
    if (!std::isfinite(n) || std::fabs(n) > 9e15) return 0;
    return static_cast<long>(n);
}

DateComponents allUnits(const Date& date) { return Calendar::components(date); }

// 00:00 of the date's day, built from its year, month and day.
Date startOfDay(const Date& date) {
    DateComponents c = allUnits(date);
    // Only year, month and day are set, so the calendar fills in the time as the start of the day.
    DateComponents day;
    day.year = c.year;
    day.month = c.month;
    day.day = c.day;
    return Calendar::dateFromComponents(day);
}

bool usesTwelveHourClock() {
    // For the "j" skeleton the locale's preferred hour pattern contains 'a', the day-period field,
    // only where a 12-hour clock is used.
    return fnd::DateFormatter::dateFormatFromTemplate("j").find('a') != std::string::npos;
}

constexpr const char* kDayPattern = "yyyy-MM-dd";

// Today's day text minus the date's, in seconds, both read back as dates.
double daysTextDistance(const std::string& dayText, const std::string& todayText) {
    // Both texts are parsed with the same day pattern, so the distance runs from one midnight to
    // the other, whatever the times of day were.
    auto formatter = NSDateFormatterCategory::dateFormatterWithFormat(kDayPattern);
    auto day = formatter.dateFromString(dayText);
    auto today = formatter.dateFromString(todayText);
    // A text that does not parse back gives 0, which minuteDescription takes as under a week and
    // formattedDateDescription as not yesterday.
    if (!day || !today) return 0;
    return today->timeIntervalSinceDate(*day);
}

}  // namespace

// --- Time texts and timestamps.

std::string formattedTime(const Date& date) {
    // Today's midnight from the calendar's own numbers: a day text would carry
    // the locale's digits and calendar era.
    long h = hoursAfterDate(date, startOfDay(Date::now()));
    std::string pattern;
    // h is the whole number of hours from today's midnight. Example: 14:30 today is 14 hours after
    // midnight, so a 12-hour locale takes kit text 11 as the pattern.
    if (usesTwelveHourClock()) {
        // In a 12-hour locale each part of today has its own kit text as pattern: hours 0 to 6, 7
        // to 11, 12 to 17 and 18 to 24, and yesterday gets kit text 13.
        if (h >= 0 && h <= 6) {
            pattern = kitText(9);
        } else if (h >= 7 && h <= 11) {
            pattern = kitText(10);
        } else if (h >= 12 && h <= 17) {
            pattern = kitText(11);
        } else if (h >= 18 && h <= 24) {
            pattern = kitText(12);
        } else if (h >= -24 && h <= -1) {
            pattern = kitText(13);
        } else {
            // More than a day back, or ahead, shows the full date and time.
            pattern = "yyyy-MM-dd HH:mm";
        }
    } else {
        // In a 24-hour locale today shows only the time, and yesterday uses kit text 8.
        if (h >= 0 && h <= 24) {
            pattern = "HH:mm";
        } else if (h >= -24 && h <= -1) {
            pattern = kitText(8);
        } else {
            pattern = "yyyy-MM-dd HH:mm";
        }
    }
    return format(date, pattern);
}

std::string formattedTimeFromTimeInterval(long long timeInterval) {
    // The value goes through the same seconds-or-milliseconds choice as
    // dateWithTimeIntervalInMilliSecondSince1970.
    return formattedTime(dateWithTimeIntervalInMilliSecondSince1970(static_cast<double>(timeInterval)));
}

Date dateWithTimeIntervalInMilliSecondSince1970(double timeInterval) {
    // Values above 1.4e11 are taken as milliseconds and the rest as seconds: 1,500,000,000,000
    // becomes 1,500,000,000 seconds, while 1,500,000,000 is used as it is.
    double seconds = timeInterval > 140000000000.0 ? timeInterval / 1000.0 : timeInterval;
    return Date::fromTimeIntervalSince1970(seconds);
}

// The result is always in milliseconds; nothing is guessed on the way out.
double timeIntervalSince1970InMilliSecond(const Date& date) { return date.timeIntervalSince1970() * 1000.0; }

std::string timeIntervalDescription(const Date& date) {
    // t is negative for a past date, so a future date, like anything under a minute ago, gets kit
    // text 1.
    double t = date.timeIntervalSinceNow();
    if (t > -D_MINUTE) return kitText(1);
    // The counts go in as unrounded doubles, such as 1.5 for a minute and a half.
    if (t > -D_HOUR) return kitFormat(2, {-t / D_MINUTE});
    if (t > -D_DAY) return kitFormat(3, {-t / D_HOUR});
    if (t > -D_MONTH) return kitFormat(4, {-t / D_DAY});
    // Within a year, kit text 5 serves as a date pattern rather than a format.
    if (t > -D_YEAR) return format(date, kitText(5));
    return kitFormat(6, {-t / D_YEAR});
}

std::string minuteDescription(const Date& date) {
    // Day texts in one fixed pattern compare calendar days, not 24-hour spans.
    std::string dayText = format(date, kDayPattern);
    std::string todayText = format(Date::now(), kDayPattern);
    if (dayText == todayText) return format(date, "ah:mm");
    double distance = daysTextDistance(dayText, todayText);
    // Exactly one day apart puts the time into kit text 7. Under a week shows the weekday name,
    // and a date on a later day gives a negative distance, so it takes the weekday form too.
    if (distance == D_DAY) return kitFormat(7, {format(date, "ah:mm")});
    if (distance < D_WEEK) return format(date, "EEEE ah:mm");
    return format(date, "yyyy-MM-dd ah:mm");
}

std::string formattedDateDescription(const Date& date) {
    // Age is in whole seconds and positive for the past; a future date has a negative age and gets
    // kit text 1.
    long age = whole(-date.timeIntervalSinceNow(), 1);
    if (age < D_MINUTE) return kitText(1);
    // Counts here are whole numbers passed as long long, unlike the doubles in
    // timeIntervalDescription.
    if (age < D_HOUR) return kitFormat(2, {static_cast<long long>(age / D_MINUTE)});
    // Up to six hours back counts hours; past that, the calendar day decides the text.
    if (age < 6 * D_HOUR) return kitFormat(3, {static_cast<long long>(age / D_HOUR)});
    std::string dayText = format(date, kDayPattern);
    std::string todayText = format(Date::now(), kDayPattern);
    // Today puts the 24-hour time into kit text 14, yesterday into kit text 7, and any other day
    // shows the full date.
    if (dayText == todayText) return kitFormat(14, {format(date, "HH:mm")});
    if (daysTextDistance(dayText, todayText) == D_DAY) return kitFormat(7, {format(date, "HH:mm")});
    return format(date, "yyyy-MM-dd HH:mm");
}

// --- Dates from now.

Date dateTomorrow() { return dateWithDaysFromNow(1); }
Date dateYesterday() { return dateWithDaysBeforeNow(1); }
// Days are added as D_DAY seconds each through dateByAddingDays, not by the calendar.
Date dateWithDaysFromNow(long days) { return dateByAddingDays(Date::now(), days); }
Date dateWithDaysBeforeNow(long days) { return dateBySubtractingDays(Date::now(), days); }
Date dateWithHoursFromNow(long hours) { return dateByAddingHours(Date::now(), hours); }
Date dateWithHoursBeforeNow(long hours) { return dateBySubtractingHours(Date::now(), hours); }
Date dateWithMinutesFromNow(long minutes) { return dateByAddingMinutes(Date::now(), minutes); }
Date dateWithMinutesBeforeNow(long minutes) { return dateBySubtractingMinutes(Date::now(), minutes); }

// --- Comparisons.

bool isEqualToDateIgnoringTime(const Date& date, const Date& other) {
    // Compares calendar year, month and day only, so the times of day play no part.
    DateComponents a = allUnits(date), b = allUnits(other);
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool isToday(const Date& date) { return isEqualToDateIgnoringTime(date, Date::now()); }
bool isTomorrow(const Date& date) { return isEqualToDateIgnoringTime(date, dateTomorrow()); }
bool isYesterday(const Date& date) { return isEqualToDateIgnoringTime(date, dateYesterday()); }

// Both tests must hold: the same weekOfYear, and less than D_WEEK apart in either direction.
bool isSameWeekAsDate(const Date& date, const Date& other) {
    if (allUnits(date).weekOfYear != allUnits(other).weekOfYear) return false;
    // The same week number a year apart is another week.
    return std::fabs(date.timeIntervalSinceDate(other)) < D_WEEK;
}

bool isThisWeek(const Date& date) { return isSameWeekAsDate(date, Date::now()); }
// Next and last week shift now by one D_WEEK and then reuse the same test.
bool isNextWeek(const Date& date) { return isSameWeekAsDate(date, Date::now().addingTimeInterval(D_WEEK)); }
bool isLastWeek(const Date& date) { return isSameWeekAsDate(date, Date::now().addingTimeInterval(-D_WEEK)); }

bool isSameMonthAsDate(const Date& date, const Date& other) {
    DateComponents a = allUnits(date), b = allUnits(other);
    // Month numbers count only together with the year, so the same month in two years differs.
    return a.month == b.month && a.year == b.year;
}

bool isThisMonth(const Date& date) { return isSameMonthAsDate(date, Date::now()); }
bool isSameYearAsDate(const Date& date, const Date& other) { return allUnits(date).year == allUnits(other).year; }
bool isThisYear(const Date& date) { return isSameYearAsDate(date, Date::now()); }
// Compares calendar year numbers only, so any date in the following calendar year counts, however
// near it is.
bool isNextYear(const Date& date) { return allUnits(date).year == allUnits(Date::now()).year + 1; }
bool isLastYear(const Date& date) { return allUnits(date).year == allUnits(Date::now()).year - 1; }
// Strict: an equal date is neither earlier nor later, and so is neither in the future nor in the
// past.
bool isEarlierThanDate(const Date& date, const Date& other) { return date < other; }
bool isLaterThanDate(const Date& date, const Date& other) { return date > other; }
bool isInFuture(const Date& date) { return isLaterThanDate(date, Date::now()); }
bool isInPast(const Date& date) { return isEarlierThanDate(date, Date::now()); }

bool isTypicallyWeekend(const Date& date) {
    // Weekday numbers 1 and 7, the first and last days of the calendar's week, count as the
    // weekend.
    int weekday = allUnits(date).weekday;
    return weekday == 1 || weekday == 7;
}

bool isTypicallyWorkday(const Date& date) { return !isTypicallyWeekend(date); }

// --- Offsets.

Date dateByAddingDays(const Date& date, long days) { return date.addingTimeInterval(double(D_DAY) * days); }
// Subtracting negates the count and adds it.
Date dateBySubtractingDays(const Date& date, long days) { return dateByAddingDays(date, -days); }
Date dateByAddingHours(const Date& date, long hours) { return date.addingTimeInterval(double(D_HOUR) * hours); }
Date dateBySubtractingHours(const Date& date, long hours) { return dateByAddingHours(date, -hours); }
Date dateByAddingMinutes(const Date& date, long minutes) { return date.addingTimeInterval(double(D_MINUTE) * minutes); }
Date dateBySubtractingMinutes(const Date& date, long minutes) { return dateByAddingMinutes(date, -minutes); }

// Midnight, built from year, month and day the way startOfDay builds it.
Date dateAtStartOfDay(const Date& date) { return startOfDay(date); }

DateComponents componentsWithOffsetFromDate(const Date& date, const Date& other) {
    using namespace fnd;
    constexpr unsigned units = CalendarUnitYear | CalendarUnitMonth | CalendarUnitWeekOfYear | CalendarUnitDay |
                               CalendarUnitHour | CalendarUnitMinute | CalendarUnitSecond;
    // The calendar is given other first and date second, the reverse of the order
    // distanceInDaysToDate uses.
    return Calendar::components(units, other, date);
}

// --- Whole intervals.

long minutesAfterDate(const Date& date, const Date& other) { return whole(date.timeIntervalSinceDate(other), D_MINUTE); }
// minutesBeforeDate(a, b) equals minutesAfterDate(b, a); the other before/after pairs mirror each
// other the same way.
long minutesBeforeDate(const Date& date, const Date& other) { return whole(other.timeIntervalSinceDate(date), D_MINUTE); }
long hoursAfterDate(const Date& date, const Date& other) { return whole(date.timeIntervalSinceDate(other), D_HOUR); }
long hoursBeforeDate(const Date& date, const Date& other) { return whole(other.timeIntervalSinceDate(date), D_HOUR); }
// Days here are whole D_DAY spans, truncated toward zero.
long daysAfterDate(const Date& date, const Date& other) { return whole(date.timeIntervalSinceDate(other), D_DAY); }
long daysBeforeDate(const Date& date, const Date& other) { return whole(other.timeIntervalSinceDate(date), D_DAY); }

long distanceInDaysToDate(const Date& date, const Date& other) {
    // Counted in the calendar's day unit, unlike the fixed spans of daysAfterDate.
    return Calendar::components(fnd::CalendarUnitDay, date, other).day;
}

// --- Components.

long nearestHour(const Date&) { return allUnits(Date::now().addingTimeInterval(D_MINUTE * 30)).hour; }
// Each component reads the date's full component set from the calendar and keeps one field.
long hour(const Date& date) { return allUnits(date).hour; }
long minute(const Date& date) { return allUnits(date).minute; }
long seconds(const Date& date) { return allUnits(date).second; }
long day(const Date& date) { return allUnits(date).day; }
long month(const Date& date) { return allUnits(date).month; }
long week(const Date& date) { return allUnits(date).weekOfYear; }
long weekday(const Date& date) { return allUnits(date).weekday; }
long nthWeekday(const Date& date) { return allUnits(date).weekdayOrdinal; }
long year(const Date& date) { return allUnits(date).year; }

}  // namespace dravo::NSDateCategory
