#pragma once
// Date texts for the chat (time rows, relative ages), millisecond timestamps,
// and date utilities: comparisons, offsets and components. Every call uses the
// Gregorian calendar in the default time zone and the current locale, with
// formatters and calendars of its own, so any thread may call.
#include <string>

#include "foundation/Date.h"

namespace dravo::NSDateCategory {

// Interval constants, in seconds.
inline constexpr long D_MINUTE = 60;
inline constexpr long D_HOUR = 3600;
inline constexpr long D_DAY = 86400;
inline constexpr long D_WEEK = 604800;
inline constexpr long D_MONTH = 2592000;  // 30 days
inline constexpr long D_YEAR = 31536000;  // 365 days

// --- Time texts and timestamps.
// The chat's time-row text: a time of today (or of the first hour of
// tomorrow), of yesterday, or the full date and time.
std::string formattedTime(const fnd::Date& date);
std::string formattedTimeFromTimeInterval(long long timeInterval);
// Values above 140000000000 are milliseconds (a date after 1974 in
// milliseconds, after 6400 in seconds); any other value is seconds.
fnd::Date dateWithTimeIntervalInMilliSecondSince1970(double timeInterval);
double timeIntervalSince1970InMilliSecond(const fnd::Date& date);
// Relative texts: "just now", minutes, hours, days, a date within the year, years.
std::string timeIntervalDescription(const fnd::Date& date);
// A 12-hour time, with the day named when it is not today.
std::string minuteDescription(const fnd::Date& date);
// Relative texts for the first six hours, then today, yesterday or the date.
std::string formattedDateDescription(const fnd::Date& date);

// --- Dates from now.
fnd::Date dateTomorrow();
fnd::Date dateYesterday();
fnd::Date dateWithDaysFromNow(long days);
fnd::Date dateWithDaysBeforeNow(long days);
fnd::Date dateWithHoursFromNow(long hours);
fnd::Date dateWithHoursBeforeNow(long hours);
fnd::Date dateWithMinutesFromNow(long minutes);
fnd::Date dateWithMinutesBeforeNow(long minutes);

// --- Comparisons.
bool isEqualToDateIgnoringTime(const fnd::Date& date, const fnd::Date& other);
bool isToday(const fnd::Date& date);
bool isTomorrow(const fnd::Date& date);
bool isYesterday(const fnd::Date& date);
// Same week of the year and less than a week apart.
bool isSameWeekAsDate(const fnd::Date& date, const fnd::Date& other);
bool isThisWeek(const fnd::Date& date);
bool isNextWeek(const fnd::Date& date);
bool isLastWeek(const fnd::Date& date);
bool isSameMonthAsDate(const fnd::Date& date, const fnd::Date& other);
bool isThisMonth(const fnd::Date& date);
bool isSameYearAsDate(const fnd::Date& date, const fnd::Date& other);
bool isThisYear(const fnd::Date& date);
bool isNextYear(const fnd::Date& date);
bool isLastYear(const fnd::Date& date);
bool isEarlierThanDate(const fnd::Date& date, const fnd::Date& other);
bool isLaterThanDate(const fnd::Date& date, const fnd::Date& other);
bool isInFuture(const fnd::Date& date);
bool isInPast(const fnd::Date& date);
// Sunday or Saturday.
bool isTypicallyWeekend(const fnd::Date& date);
bool isTypicallyWorkday(const fnd::Date& date);

// --- Offsets by fixed intervals (a day is 86400 s, whatever the clocks do).
fnd::Date dateByAddingDays(const fnd::Date& date, long days);
fnd::Date dateBySubtractingDays(const fnd::Date& date, long days);
fnd::Date dateByAddingHours(const fnd::Date& date, long hours);
fnd::Date dateBySubtractingHours(const fnd::Date& date, long hours);
fnd::Date dateByAddingMinutes(const fnd::Date& date, long minutes);
fnd::Date dateBySubtractingMinutes(const fnd::Date& date, long minutes);
// The first moment of the date's day (01:00 where the clocks skip midnight).
fnd::Date dateAtStartOfDay(const fnd::Date& date);
// Years, months, weeks, days, hours, minutes and seconds from `other` to `date`.
fnd::DateComponents componentsWithOffsetFromDate(const fnd::Date& date, const fnd::Date& other);

// --- Whole intervals, truncated toward zero. The after forms count from
// `other` to `date`, the before forms from `date` to `other`.
long minutesAfterDate(const fnd::Date& date, const fnd::Date& other);
long minutesBeforeDate(const fnd::Date& date, const fnd::Date& other);
long hoursAfterDate(const fnd::Date& date, const fnd::Date& other);
long hoursBeforeDate(const fnd::Date& date, const fnd::Date& other);
long daysAfterDate(const fnd::Date& date, const fnd::Date& other);
long daysBeforeDate(const fnd::Date& date, const fnd::Date& other);
// Whole calendar days from `date` to `other` (23:00 to 01:00 the next day is 0).
long distanceInDaysToDate(const fnd::Date& date, const fnd::Date& other);

// --- Components.
long nearestHour(const fnd::Date& date);  // the hour of now + 30 minutes; `date` is not used
long hour(const fnd::Date& date);
long minute(const fnd::Date& date);
long seconds(const fnd::Date& date);
long day(const fnd::Date& date);
long month(const fnd::Date& date);
long week(const fnd::Date& date);  // week of the year
long weekday(const fnd::Date& date);  // 1 Sunday ... 7 Saturday
long nthWeekday(const fnd::Date& date);  // the weekday's count in its month
long year(const fnd::Date& date);

}  // namespace dravo::NSDateCategory
