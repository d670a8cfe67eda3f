#pragma once
// Dates (seconds since 1970), the clock, time zones, locales, calendars and
// date formatting with the platform's patterns, on ICU.
#include <optional>
#include <string>

namespace fnd {

struct Date {
    double secondsSince1970 = 0;

    // The clock's current time: real in the app, virtual under the test harness.
    static Date now();
    static Date fromTimeIntervalSince1970(double s) { return Date{s}; }
    double timeIntervalSince1970() const { return secondsSince1970; }
    double timeIntervalSinceNow() const { return secondsSince1970 - now().secondsSince1970; }
    double timeIntervalSinceDate(const Date& other) const { return secondsSince1970 - other.secondsSince1970; }
    Date addingTimeInterval(double s) const { return Date{secondsSince1970 + s}; }
    auto operator<=>(const Date&) const = default;
};

// The process's default time zone and current locale. Settable (per test), by
// identifier ("Asia/Shanghai", "UTC"; "zh_CN", "en_US_POSIX").
class TimeZone {
public:
    static std::string defaultTimeZone();
    static void setDefaultTimeZone(const std::string& id);
    // Offset from GMT in seconds at the given date for zone id (the default when empty).
    static long secondsFromGMT(const Date& at, const std::string& id = {});
};

class Locale {
public:
    static std::string currentLocale();
    static void setCurrentLocale(const std::string& id);
    // What the current locale starts as: the one the environment names
    // (LC_ALL, LC_MESSAGES or LANG, the first that is set), or, where it names
    // no language (unset, "C", "POSIX"), the main bundle's development region.
    static std::string localeFromEnvironment();
};

// Gregorian calendar components in a time zone (the default when empty).
struct DateComponents {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int nanosecond = 0;
    int weekday = 0;         // 1 Sunday ... 7 Saturday
    int weekOfYear = 0;      // weeks start on Sunday; week 1 holds January 1st
    int weekdayOrdinal = 0;  // the weekday's count in its month (the 2nd Tuesday: 2)
};

// The parts a difference between two dates is counted in.
enum CalendarUnit : unsigned {
    CalendarUnitYear = 1u << 0,
    CalendarUnitMonth = 1u << 1,
    CalendarUnitWeekOfYear = 1u << 2,
    CalendarUnitDay = 1u << 3,
    CalendarUnitHour = 1u << 4,
    CalendarUnitMinute = 1u << 5,
    CalendarUnitSecond = 1u << 6,
};

class Calendar {
public:
    static DateComponents components(const Date& d, const std::string& timeZone = {});
    // Missing parts count as their lowest value (a year, month or day of 0 is
    // missing); out-of-range parts roll over (month 13, day 32, hour -1); weekday is ignored.
    static Date dateFromComponents(const DateComponents& c, const std::string& timeZone = {});
    // Whole days between the starts of the two dates' days.
    static long daysBetween(const Date& from, const Date& to, const std::string& timeZone = {});
    // The difference from `from` to `to` in the asked units (CalendarUnit
    // bits), largest first: each takes the whole count it can and leaves the
    // rest to the smaller ones, so 23:00 to 01:00 the next day is 0 days and
    // 2 hours. Counts are negative when `to` is earlier; units not asked are 0.
    static DateComponents components(unsigned units, const Date& from, const Date& to,
                                     const std::string& timeZone = {});
};

// A date formatter with an ICU/platform pattern ("yyyy-MM-dd HH:mm"), a locale
// and a time zone (defaults at the time of use unless set).
class DateFormatter {
public:
    DateFormatter() = default;
    explicit DateFormatter(std::string pattern) : pattern_(std::move(pattern)) {}
    void setDateFormat(std::string pattern) { pattern_ = std::move(pattern); }
    const std::string& dateFormat() const { return pattern_; }
    void setLocale(std::string id) { locale_ = std::move(id); }
    void setTimeZone(std::string id) { timeZone_ = std::move(id); }

    std::string stringFromDate(const Date& d) const;
    // Nothing unless the whole text matches the pattern; fields the pattern
    // lacks take their values from 1970-01-01 00:00:00 in the formatter's zone.
    std::optional<Date> dateFromString(const std::string& s) const;

    // The locale's pattern for a template of fields ("j" gives "h:mm a" or "HH:mm"
    // style hour patterns), for the current locale when `locale` is empty.
    static std::string dateFormatFromTemplate(const std::string& tmpl, const std::string& locale = {});

private:
    std::string pattern_;
    std::string locale_;
    std::string timeZone_;
};

}  // namespace fnd
