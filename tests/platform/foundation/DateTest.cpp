/*
 * Tests fnd's Date, DateFormatter, Calendar, TimeZone and Locale against the harness clock, which
 * starts at PlatformEnvironment::kStartTime. The default zone is Asia/Shanghai and the default
 * locale writes dates in Chinese. Most cases reuse kSaturday, an instant with a quarter-second
 * fraction, and trace it through formatting, strict parsing, conversion to components and back,
 * per-unit differences and zone offsets, often under an explicitly named zone. Components given to
 * dateFromComponents roll over, while text given to dateFromString must name a real date.
 * LocaleEnvironment sets the locale variables case by case and restores them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Dispatch.h"
#include "support/Harness.h"

using fnd::Calendar;
using fnd::Date;
using fnd::DateComponents;
using fnd::DateFormatter;

namespace {

// An empty fixture, so each test gets PlatformTest's setup, including the fixed start time and the
// advance() that moves the clock.
class DateTest : public dravo::test::PlatformTest {};

// 2016-03-05 14:07:09.250 in Asia/Shanghai (06:07:09.250 UTC), a Saturday.
constexpr double kSaturday = 1457158029.25;

TEST_F(DateTest, NowFollowsTheClock) {
    // Date::now reads the harness clock, so it equals the fixed start time exactly rather than the
    // wall clock.
    EXPECT_EQ(Date::now().timeIntervalSince1970(), dravo::test::PlatformEnvironment::kStartTime);
    Date then = Date::now();
    advance(90);
    EXPECT_EQ(Date::now().timeIntervalSinceDate(then), 90);
    // timeIntervalSinceNow is negative for a date in the past: then lies 90 seconds behind now.
    EXPECT_EQ(then.timeIntervalSinceNow(), -90);
}

TEST_F(DateTest, FormatsInTheDefaultZoneAndLocale) {
    ASSERT_EQ(fnd::TimeZone::defaultTimeZone(), "Asia/Shanghai");
    struct Case {
        const char* pattern;
        std::string expected;
    };
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2016-03-05 14:07:09"},
        {"yyyy-MM-dd", "2016-03-05"},
        {"HH:mm", "14:07"},
        {"ah:mm", "下午2:07"},
        {"yyyy年M月d日 EEEE", "2016年3月5日 星期六"},
        {"ss.SSS", "09.250"},
        {"Z", "+0800"},
        {"'T'HH'h'", "T14h"},
    };
    for (const auto& c : cases) EXPECT_EQ(DateFormatter(c.pattern).stringFromDate(Date{kSaturday}), c.expected) << c.pattern;
}

TEST_F(DateTest, FormatterZoneAndLocaleOverrideTheDefaults) {
    DateFormatter f("EEE h:mm a");
    f.setLocale("en_US");
    f.setTimeZone("UTC");
    // In UTC kSaturday is 06:07, so en_US gives Sat 6:07 AM. New York is five hours behind UTC on
    // that date, giving 1:07 AM.
    EXPECT_EQ(f.stringFromDate(Date{kSaturday}), "Sat 6:07 AM");
    f.setTimeZone("America/New_York");
    EXPECT_EQ(f.stringFromDate(Date{kSaturday}), "Sat 1:07 AM");
    // Changing the process default afterwards reaches formatters that set no zone of their own.
    DateFormatter plain("HH:mm");
    fnd::TimeZone::setDefaultTimeZone("Europe/London");
    // plain names no zone, so it uses the new default. London is at UTC in early March, so it
    // writes 06:07.
    EXPECT_EQ(plain.stringFromDate(Date{kSaturday}), "06:07");
    fnd::TimeZone::setDefaultTimeZone("No/Such_Zone");  // ignored, not read as GMT
    EXPECT_EQ(fnd::TimeZone::defaultTimeZone(), "Europe/London");
    f.setTimeZone("No/Such_Zone");  // an unknown zone on the formatter falls back to the default
    EXPECT_EQ(f.stringFromDate(Date{kSaturday}), "Sat 6:07 AM");
}

TEST_F(DateTest, ParsesWholeTextsOnly) {
    struct Case {
        const char* pattern;
        const char* text;
        std::optional<double> expected;
    };
    // Fields the pattern leaves out count as zero. Without the fraction, 14:07:09 parses to
    // kSaturday - 0.25, and without seconds, to kSaturday - 9.25. 08:00 in Shanghai, eight hours
    // ahead of UTC, is midnight UTC on 1970-01-01, so 0. Unlike dateFromComponents, a date that
    // does not exist is refused, and so are trailing text and an empty pattern.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2016-03-05 14:07:09", kSaturday - 0.25},
        {"yyyy-MM-dd HH:mm", "2016-03-05 14:07", kSaturday - 9.25},
        {"yyyy-MM-dd", "2016-03-05", 1457107200.0},  // midnight in Shanghai
        {"HH:mm", "08:00", 0.0},                      // missing date parts: 1970-01-01 in the zone
        {"yyyy-MM-dd'T'HH:mm:ss", "2016-03-05T14:07:09", kSaturday - 0.25},
        {"yyyy-MM-dd", "2016-03-05 trailing", std::nullopt},
        {"yyyy-MM-dd", "2016-13-05", std::nullopt},
        {"yyyy-MM-dd", "2016-02-30", std::nullopt},
        {"yyyy-MM-dd", "not a date", std::nullopt},
        {"yyyy-MM-dd", "", std::nullopt},
        {"", "2016-03-05", std::nullopt},
    };
    for (const auto& c : cases) {
        auto d = DateFormatter(c.pattern).dateFromString(c.text);
        // An ASSERT, so a case that wrongly parses stops here before *c.expected is read on an
        // empty optional.
        ASSERT_EQ(d.has_value(), c.expected.has_value()) << c.pattern << " / " << c.text;
        if (d) {
            EXPECT_EQ(d->timeIntervalSince1970(), *c.expected) << c.pattern << " / " << c.text;
        }
    }
}

TEST_F(DateTest, RoundTripInAnotherZone) {
    DateFormatter f("yyyy-MM-dd HH:mm:ss Z");
    f.setTimeZone("America/Los_Angeles");
    f.setLocale("en_US_POSIX");
    // With Z in the pattern the offset is written and read back. Each whole-second instant, one on
    // a daylight-saving switch day and one before 1970 among them, must return exactly.
    for (double t : {0.0, 1457158029.0, 1700000000.0, 1710064800.0 /* DST switch day */, -86400.0 * 365}) {
        auto back = f.dateFromString(f.stringFromDate(Date{t}));
        ASSERT_TRUE(back) << t;
        EXPECT_EQ(back->timeIntervalSince1970(), t);
    }
}

TEST_F(DateTest, CalendarComponentsAndWeekday) {
    DateComponents c = Calendar::components(Date{kSaturday});
    EXPECT_EQ(c.year, 2016);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 5);
    EXPECT_EQ(c.hour, 14);
    EXPECT_EQ(c.minute, 7);
    EXPECT_EQ(c.second, 9);
    EXPECT_EQ(c.nanosecond, 250'000'000);
    // Weekdays count from Sunday as 1, so Saturday is 7.
    EXPECT_EQ(c.weekday, 7);

    struct Case {
        double time;
        const char* zone;
        int year, month, day, hour, weekday;
    };
    // One instant can fall on different dates by zone: 1700000000 is 22:00 Tuesday in UTC and
    // 06:00 Wednesday in Shanghai. -1 is the last second of 1969, a Wednesday, so 4.
    const Case cases[] = {
        {kSaturday, "UTC", 2016, 3, 5, 6, 7},
        {1700000000.0, "UTC", 2023, 11, 14, 22, 3},          // Tuesday evening in UTC...
        {1700000000.0, "Asia/Shanghai", 2023, 11, 15, 6, 4},  // ...Wednesday morning in Shanghai
        {0, "UTC", 1970, 1, 1, 0, 5},
        {-1, "UTC", 1969, 12, 31, 23, 4},
        {951782400.0, "UTC", 2000, 2, 29, 0, 3},
        {1457107199.0, "Asia/Shanghai", 2016, 3, 4, 23, 6},
    };
    for (const auto& k : cases) {
        DateComponents got = Calendar::components(Date{k.time}, k.zone);
        EXPECT_EQ(got.year, k.year) << k.time << ' ' << k.zone;
        EXPECT_EQ(got.month, k.month) << k.time << ' ' << k.zone;
        EXPECT_EQ(got.day, k.day) << k.time << ' ' << k.zone;
        EXPECT_EQ(got.hour, k.hour) << k.time << ' ' << k.zone;
        EXPECT_EQ(got.weekday, k.weekday) << k.time << ' ' << k.zone;
    }
    // A moment before 1970 keeps its fraction in the nanosecond part, not a negative second.
    DateComponents early = Calendar::components(Date{-0.5}, "UTC");
    // -0.5 is 23:59:59.5 on 1969-12-31, so the second is 59 and the half second goes to
    // nanosecond.
    EXPECT_EQ(early.second, 59);
    EXPECT_EQ(early.nanosecond, 500'000'000);
}

TEST_F(DateTest, DatesFromComponentsRollOver) {
    struct Case {
        DateComponents parts;
        const char* zone;
        double expected;
    };
    // Components past their range roll into the next unit. Shanghai midnight comes 28800 seconds,
    // eight hours, before UTC midnight of the same date. Hour -1 is 3600 seconds before UTC
    // midnight.
    const Case cases[] = {
        {{2016, 3, 5, 0, 0, 0}, "Asia/Shanghai", 1457107200.0},
        {{2016, 3, 5, 0, 0, 0}, "UTC", 1457136000.0},
        {{2016, 13, 1, 0, 0, 0}, "UTC", 1483228800.0},   // month 13 is January of the next year
        {{2016, 2, 30, 0, 0, 0}, "UTC", 1456790400.0},   // February 30th is March 1st
        {{2016, 3, 5, -1, 0, 0}, "UTC", 1457132400.0},   // hour -1 is the previous evening
        {{2016, 0, 0, 0, 0, 0}, "UTC", 1451606400.0},    // missing month and day are the 1st
        {{2016, 3, 5, 0, 0, 0, 500'000'000}, "UTC", 1457136000.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Calendar::dateFromComponents(c.parts, c.zone).timeIntervalSince1970(), c.expected) << c.expected;

    // Components and dates agree in both directions.
    Date d{kSaturday};
    // The quarter second must pass through the nanosecond field for the round trip to give
    // kSaturday back.
    EXPECT_EQ(Calendar::dateFromComponents(Calendar::components(d)), d);
}

TEST_F(DateTest, DaysBetweenCountsCalendarDays) {
    // With no zone named, the components are read in the default zone, Asia/Shanghai.
    Date lateSaturday = Calendar::dateFromComponents({2016, 3, 5, 23, 59, 0});
    Date earlySunday = Calendar::dateFromComponents({2016, 3, 6, 0, 1, 0});
    // daysBetween counts calendar dates, not 24-hour spans. Two minutes across midnight is one
    // day, while 00:01 plus 23 hours is still Sunday, so 0.
    EXPECT_EQ(Calendar::daysBetween(lateSaturday, earlySunday), 1);
    EXPECT_EQ(Calendar::daysBetween(earlySunday, lateSaturday), -1);
    EXPECT_EQ(Calendar::daysBetween(earlySunday, earlySunday.addingTimeInterval(3600 * 23)), 0);
    // The same two instants are on one day in UTC.
    EXPECT_EQ(Calendar::daysBetween(lateSaturday, earlySunday, "UTC"), 0);
    // A day of 23 hours across a daylight-saving change still counts as one day.
    Date beforeSwitch = Calendar::dateFromComponents({2024, 3, 10, 0, 30, 0}, "America/New_York");
    Date afterSwitch = Calendar::dateFromComponents({2024, 3, 11, 0, 10, 0}, "America/New_York");
    // From 00:30 to 00:10 the next day is 23 hours 40 minutes on the clock, less the hour the
    // switch skips: 22 hours 40 minutes.
    EXPECT_EQ(afterSwitch.timeIntervalSinceDate(beforeSwitch), 23 * 3600 - 20 * 60);
    EXPECT_EQ(Calendar::daysBetween(beforeSwitch, afterSwitch, "America/New_York"), 1);
}

TEST_F(DateTest, WeekOfYearAndWeekdayOrdinal) {
    // Weeks start on Sunday and week 1 is the one holding January 1st, so the
    // last days of a year can already be in week 1 of the next.
    struct Case {
        int year, month, day;
        int weekOfYear, weekdayOrdinal;
    };
    const Case cases[] = {
        {2016, 3, 5, 10, 1},    // the first Saturday of March
        {2016, 3, 29, 14, 5},   // the fifth Tuesday
        {2015, 12, 31, 1, 5},   // Thursday: the week of January 1st, 2016
        {2016, 1, 1, 1, 1},
        {2016, 12, 31, 53, 5},  // Saturday; 2017 starts on a Sunday
        {2017, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        // weekdayOrdinal counts the weekday's occurrences within the month: March 2016's Tuesdays
        // fall on 1, 8, 15, 22 and 29, so the 29th is the fifth. 2016-12-31 is in week 53 because
        // 2017 starts on a Sunday and so begins its own week 1.
        DateComponents got = Calendar::components(Calendar::dateFromComponents({c.year, c.month, c.day, 12, 0, 0}));
        EXPECT_EQ(got.weekOfYear, c.weekOfYear) << c.year << '-' << c.month << '-' << c.day;
        EXPECT_EQ(got.weekdayOrdinal, c.weekdayOrdinal) << c.year << '-' << c.month << '-' << c.day;
    }
}

TEST_F(DateTest, DifferencesCountLargestUnitsFirst) {
    using fnd::CalendarUnit;
    constexpr unsigned all = fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitWeekOfYear |
                             fnd::CalendarUnitDay | fnd::CalendarUnitHour | fnd::CalendarUnitMinute |
                             fnd::CalendarUnitSecond;
    struct Case {
        DateComponents from, to;
        unsigned units;
        DateComponents expected;  // year, month, day, hour, minute, second, -, -, weekOfYear
    };
    // The helper takes weeks between month and day, the order of the case columns, and sets
    // weekOfYear apart from the DateComponents initializer.
    auto diff = [](int y, int mo, int w, int d, int h, int mi, int s) {
        DateComponents c{y, mo, d, h, mi, s};
        c.weekOfYear = w;
        return c;
    };
    // Units are filled largest first, each from what remains. 2015-03-05 06:07:09 to 2016-03-20
    // 08:10:10 is 1 year, then 15 days as 2 weeks and 1 day, then 2:03:01. Asked for years and
    // days only, the 15 days stay days. January 31 plus one month is February 29, 2016 being a
    // leap year, and one more day reaches March 1.
    const Case cases[] = {
        // Two hours across midnight are no whole day, though they touch two dates.
        {{2016, 3, 5, 23, 0, 0}, {2016, 3, 6, 1, 0, 0}, fnd::CalendarUnitDay, diff(0, 0, 0, 0, 0, 0, 0)},
        {{2016, 3, 5, 23, 0, 0}, {2016, 3, 6, 1, 0, 0}, all, diff(0, 0, 0, 0, 2, 0, 0)},
        {{2016, 3, 5, 23, 0, 0}, {2016, 3, 7, 22, 59, 59}, fnd::CalendarUnitDay, diff(0, 0, 0, 1, 0, 0, 0)},
        // Backwards, every count is negative.
        {{2016, 3, 6, 1, 0, 0}, {2016, 3, 5, 0, 0, 0}, fnd::CalendarUnitDay | fnd::CalendarUnitHour,
         diff(0, 0, 0, -1, -1, 0, 0)},
        // A month from January 31st ends on the last day of February.
        {{2016, 1, 31, 0, 0, 0}, {2016, 3, 1, 0, 0, 0}, fnd::CalendarUnitMonth | fnd::CalendarUnitDay,
         diff(0, 1, 0, 1, 0, 0, 0)},
        {{2015, 3, 5, 6, 7, 9}, {2016, 3, 20, 8, 10, 10}, all, diff(1, 0, 2, 1, 2, 3, 1)},
        // Without weeks, the days take them.
        {{2015, 3, 5, 6, 7, 9}, {2016, 3, 20, 8, 10, 10}, fnd::CalendarUnitYear | fnd::CalendarUnitDay,
         diff(1, 0, 0, 15, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        DateComponents got = Calendar::components(c.units, Calendar::dateFromComponents(c.from),
                                                  Calendar::dateFromComponents(c.to));
        std::string at = std::to_string(c.from.day) + "->" + std::to_string(c.to.day) + " units " + std::to_string(c.units);
        EXPECT_EQ(got.year, c.expected.year) << at;
        EXPECT_EQ(got.month, c.expected.month) << at;
        EXPECT_EQ(got.weekOfYear, c.expected.weekOfYear) << at;
        EXPECT_EQ(got.day, c.expected.day) << at;
        EXPECT_EQ(got.hour, c.expected.hour) << at;
        EXPECT_EQ(got.minute, c.expected.minute) << at;
        EXPECT_EQ(got.second, c.expected.second) << at;
    }
    // A calendar day across a daylight-saving change is 23 hours long.
    Date before = Calendar::dateFromComponents({2024, 3, 9, 12, 0, 0}, "America/New_York");
    Date after = Calendar::dateFromComponents({2024, 3, 10, 12, 0, 0}, "America/New_York");
    DateComponents got = Calendar::components(fnd::CalendarUnitDay | fnd::CalendarUnitHour, before, after,
                                              "America/New_York");
    EXPECT_EQ(got.day, 1);
    EXPECT_EQ(got.hour, 0);
    // Noon to noon is one calendar day and zero hours, though only 23 hours pass.
    EXPECT_EQ(after.timeIntervalSinceDate(before), 23 * 3600);
}

TEST_F(DateTest, ZoneOffsets) {
    EXPECT_EQ(fnd::TimeZone::secondsFromGMT(Date{kSaturday}), 8 * 3600);
    EXPECT_EQ(fnd::TimeZone::secondsFromGMT(Date{kSaturday}, "UTC"), 0);
    // One instant falls in New York's daylight-saving time, four hours behind GMT, and the other
    // in standard time, five behind.
    EXPECT_EQ(fnd::TimeZone::secondsFromGMT(Date{1720000000.0}, "America/New_York"), -4 * 3600);
    EXPECT_EQ(fnd::TimeZone::secondsFromGMT(Date{1700000000.0}, "America/New_York"), -5 * 3600);
}

TEST_F(DateTest, HourCycleOfTheLocale) {
    // The chat time rows choose their patterns by whether the locale writes "a" (AM/PM) for the hour.
    struct Case {
        const char* locale;
        bool twelveHour;
    };
    const Case cases[] = {{"en_US", true}, {"en_AU", true}, {"zh_CN", false}, {"en_GB", false}, {"de_DE", false}};
    for (const auto& c : cases) {
        // "j" asks the locale for its preferred hour pattern; a pattern holding "a" uses the
        // 12-hour cycle.
        std::string pattern = DateFormatter::dateFormatFromTemplate("j", c.locale);
        EXPECT_EQ(pattern.find('a') != std::string::npos, c.twelveHour) << c.locale << ": " << pattern;
    }
    fnd::Locale::setCurrentLocale("en_GB");
    // Without a locale argument the current locale is used, and en_GB gives the 24-hour HH.
    EXPECT_EQ(DateFormatter::dateFormatFromTemplate("j"), "HH");
}

// The environment's locale variables for one test; put back as they were.
class LocaleEnvironment {
public:
    // Saves the value of each of the three variables that is set when the object is made.
    LocaleEnvironment() {
        for (const char* name : kNames)
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    }
    // set({}) first unsets all three, so a variable absent before the test is absent after it; the
    // saved values are then written back.
    ~LocaleEnvironment() {
        set({});
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Exactly these variables set, the others unset.
    void set(const std::vector<std::pair<const char*, const char*>>& values) {
        // Unsetting every name before setting keeps a variable from an earlier case from leaking
        // into the next.
        for (const char* name : kNames) ::unsetenv(name);
        for (const auto& [name, value] : values) ::setenv(name, value, 1);
    }

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(DateTest, TheLocaleStartsAsTheEnvironmentsOrWhereItNamesNoLanguageTheApps) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> environment;
        const char* locale;
        bool twelveHour;
    };
    // The app's main bundle is made in zh-Hans.
    const Case cases[] = {
        {{{"LANG", "C.UTF-8"}}, "zh_Hans", false},
        {{{"LANG", "C"}}, "zh_Hans", false},
        {{{"LANG", "POSIX"}}, "zh_Hans", false},
        {{}, "zh_Hans", false},
        {{{"LC_ALL", "C.UTF-8"}, {"LANG", "fr_FR.UTF-8"}}, "zh_Hans", false},
        {{{"LANG", "en_US.UTF-8"}}, "en_US", true},
        {{{"LANG", "C.UTF-8"}, {"LC_MESSAGES", "zh_TW.UTF-8"}}, "zh_TW", true},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}}, "en_GB", false},
    };
    // LC_ALL outranks LC_MESSAGES, which outranks LANG. A winning value of C, C.UTF-8 or POSIX, or
    // no variable at all, names no language, so the main bundle's zh_Hans is taken, even when a
    // lower variable names fr_FR.
    LocaleEnvironment environment;
    for (const auto& c : cases) {
        environment.set(c.environment);
        const std::string locale = fnd::Locale::localeFromEnvironment();
        EXPECT_EQ(locale, c.locale) << (c.environment.empty() ? "nothing set" : c.environment.back().second);
        const std::string hours = DateFormatter::dateFormatFromTemplate("j", locale);
        EXPECT_EQ(hours.find('a') != std::string::npos, c.twelveHour) << locale << ": " << hours;
    }
}

TEST_F(DateTest, FormattersWorkFromSeveralThreads) {
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] {
            // Each thread owns its formatter and writes only results[i], so the threads share
            // nothing the test reads. Thread i adds i minutes, giving 06:07 to 06:10.
            DateFormatter f("yyyy-MM-dd HH:mm");
            f.setTimeZone("UTC");
            f.setLocale("en_US_POSIX");
            for (int n = 0; n < 200; ++n) {
                auto parsed = f.dateFromString("2016-03-05 06:07");
                results[i] = parsed ? f.stringFromDate(parsed->addingTimeInterval(static_cast<double>(i) * 60)) : "?";
            }
        });
    // Every thread is joined before results is read.
    for (auto& t : threads) t.join();
    EXPECT_EQ(results, (std::vector<std::string>{"2016-03-05 06:07", "2016-03-05 06:08", "2016-03-05 06:09",
                                                  "2016-03-05 06:10"}));
}

}  // namespace
