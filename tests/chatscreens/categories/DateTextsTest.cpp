// The chat's time-row texts, millisecond timestamps and relative age texts,
// on the harness's virtual clock: now is Wednesday 2023-11-15 06:13:20 in
// Asia/Shanghai, locale zh_CN (a 24-hour locale).
#include <gtest/gtest.h>

#include <string>

#include "chat-screens/categories/NSDateCategory.h"
#include "chat-screens/categories/NSDateFormatterCategory.h"
#include "foundation/Date.h"
#include "support/Harness.h"

namespace dravo::test {
namespace {

using fnd::Date;
namespace D = NSDateCategory;

class DateTextsTest : public PlatformTest {
protected:
    // Today's midnight in the default zone.
    static Date midnight() { return fnd::Calendar::dateFromComponents({2023, 11, 15, 0, 0, 0}); }
    // Reads the harness's virtual clock, which advance() moves.
    static Date now() { return Date::now(); }
};

// h is the number of whole hours from today's midnight, toward zero.
constexpr double kHour = 3600;

TEST_F(DateTextsTest, TimeRowsInTwentyFourAndTwelveHourLocales) {
    struct Case {
        double secondsFromMidnight;
        const char* twentyFourHour;  // zh_CN
        const char* twelveHour;      // zh_TW
    };
    // Rows are placed by h. From -24 up to but not including 0, h gives 昨天 with the time; from 0
    // to 24 inclusive, the time alone; anything else, the full date. In the 12-hour locale,
    // time-alone rows take their period from h, not the clock: under 7 凌晨, to 11 上午, to 17 下午, 18
    // and up 晚上. So -0.5 h (h = 0) reads 凌晨11:30 and 24.5 h reads 晚上12:30, while 昨天 rows use
    // 上午/下午.
    const Case cases[] = {
        {-25 * kHour, "2023-11-13 23:00", "2023-11-13 23:00"},
        {-24 * kHour, "昨天 00:00", "昨天 上午12:00"},
        {-1 * kHour, "昨天 23:00", "昨天 下午11:00"},
        {-0.5 * kHour, "23:30", "凌晨11:30"},  // h = 0: read as a time of today
        {5 * 60, "00:05", "凌晨12:05"},
        {6 * kHour + 59 * 60, "06:59", "凌晨6:59"},
        {7 * kHour, "07:00", "上午7:00"},
        {11 * kHour + 59 * 60, "11:59", "上午11:59"},
        {12 * kHour, "12:00", "下午12:00"},
        {17 * kHour + 59 * 60, "17:59", "下午5:59"},
        {18 * kHour, "18:00", "晚上6:00"},
        {24 * kHour + 30 * 60, "00:30", "晚上12:30"},
        {25 * kHour, "2023-11-16 01:00", "2023-11-16 01:00"},
    };
    for (bool twelveHour : {false, true}) {
        fnd::Locale::setCurrentLocale(twelveHour ? "zh_TW" : "zh_CN");
        // Guards the locale switch: the "j" hour template holds an am/pm field only in the 12-hour
        // locale, so the expected column matches the locale in effect.
        ASSERT_EQ(fnd::DateFormatter::dateFormatFromTemplate("j").find('a') != std::string::npos, twelveHour);
        for (const auto& c : cases)
            EXPECT_EQ(D::formattedTime(midnight().addingTimeInterval(c.secondsFromMidnight)),
                      twelveHour ? c.twelveHour : c.twentyFourHour)
                << c.secondsFromMidnight / kHour << " h, 12-hour " << twelveHour;
    }
}

TEST_F(DateTextsTest, TimeRowsFollowTheClockIntoTheNextDay) {
    Date message = midnight().addingTimeInterval(9 * kHour + 5 * 60);
    EXPECT_EQ(D::formattedTime(message), "09:05");
    // A day on, the 09:05 message lies about 15 hours before the new midnight and reads 昨天; after
    // three days in all it lies beyond 24 hours back and gets the full date.
    advance(24 * kHour);
    EXPECT_EQ(D::formattedTime(message), "昨天 09:05");
    advance(2 * 24 * kHour);
    EXPECT_EQ(D::formattedTime(message), "2023-11-15 09:05");
}

TEST_F(DateTextsTest, TimestampsAboveTheThresholdAreMilliseconds) {
    struct Case {
        double value;
        double seconds;
    };
    // Only values above 140000000000 are taken as milliseconds and divided by 1000, so
    // 140000000001 becomes 140000000.001 s; the threshold itself, zero and negatives stay seconds.
    const Case cases[] = {
        {1.457e12, 1.457e9},
        {1.457e9, 1.457e9},
        {140000000000.0, 140000000000.0},  // the threshold itself is seconds
        {140000000001.0, 140000000.001},
        {0, 0},
        {-5, -5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(D::dateWithTimeIntervalInMilliSecondSince1970(c.value).timeIntervalSince1970(), c.seconds)
            << c.value;

    // Either unit gives the same text, and 1700000000000 ms is the harness's now, 06:13:20 today,
    // so only the time is shown.
    EXPECT_EQ(D::formattedTimeFromTimeInterval(1457000000000LL), "2016-03-03 18:13");
    EXPECT_EQ(D::formattedTimeFromTimeInterval(1457000000LL), "2016-03-03 18:13");
    EXPECT_EQ(D::formattedTimeFromTimeInterval(1700000000000LL), "06:13");
    EXPECT_EQ(D::timeIntervalSince1970InMilliSecond(Date{1457000000.5}), 1457000000500.0);
    // now() in milliseconds is far above the threshold, so converting there and back returns the
    // exact same date.
    EXPECT_EQ(D::dateWithTimeIntervalInMilliSecondSince1970(D::timeIntervalSince1970InMilliSecond(now())), now());
}

// Shared by the three age-text tests, each of which builds now minus secondsAgo.
struct AgeCase {
    double secondsAgo;  // negative: in the future
    const char* expected;
};

TEST_F(DateTextsTest, TimeIntervalDescription) {
    // The bands, by seconds ago: under 60, and any future time, give 刚刚; after that come whole
    // minutes, hours and days, each truncated. From 30 days (2592000) the text is the month and
    // day of the date itself, as in 10月16日. From 365 days (31536000) it is whole years.
    const AgeCase cases[] = {
        {-3600, "刚刚"},
        {0, "刚刚"},
        {59, "刚刚"},
        {60, "1分钟前"},
        {119, "1分钟前"},  // a count of 1.98 reads as a whole number
        {3599, "59分钟前"},
        {3600, "1小时前"},
        {21599, "5小时前"},
        {21600, "6小时前"},
        {86399, "23小时前"},
        {86400, "1天前"},
        {6 * 86400, "6天前"},
        {7 * 86400, "7天前"},
        {2591999, "29天前"},
        {2592000, "10月16日"},
        {31535999, "11月15日"},
        {31536000, "1年前"},
        {2 * 31536000 + 5, "2年前"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(D::timeIntervalDescription(now().addingTimeInterval(-c.secondsAgo)), c.expected) << c.secondsAgo;
}

// The bands match timeIntervalDescription up to six hours. After that the calendar day decides:
// today or 昨天 with the time, and any earlier day, even six days back, gets the full date. 22500 s
// is 6.25 h, which lands at 23:58:20 yesterday.
TEST_F(DateTextsTest, FormattedDateDescription) {
    // Now is 06:13:20: six hours back is still today, six and a quarter is yesterday.
    const AgeCase cases[] = {
        {-3600, "刚刚"},
        {59, "刚刚"},
        {60, "1分钟前"},
        {3599, "59分钟前"},
        {3600, "1小时前"},
        {21599, "5小时前"},
        {21600, "今天 00:13"},
        {22500, "昨天 23:58"},
        {86400, "昨天 06:13"},
        {6 * 86400, "2023-11-09 06:13"},
        {7 * 86400, "2023-11-08 06:13"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(D::formattedDateDescription(now().addingTimeInterval(-c.secondsAgo)), c.expected) << c.secondsAgo;
}

// Times here always carry 上午/下午, even in the 24-hour zh_CN locale. Today gives the time and
// yesterday 昨天. A date within a week in either direction gives its weekday, so six days back and
// tomorrow both read Thursday, and seven days back gives the full date.
TEST_F(DateTextsTest, MinuteDescription) {
    const AgeCase cases[] = {
        {0, "上午6:13"},
        {6 * kHour, "上午12:13"},
        {86400, "昨天 上午6:13"},
        {6 * 86400, "星期四 上午6:13"},
        {7 * 86400, "2023-11-08 上午6:13"},
        {-86400, "星期四 上午6:13"},  // tomorrow: within a week, by its weekday
        {-12 * kHour, "下午6:13"},  // later today
    };
    for (const auto& c : cases)
        EXPECT_EQ(D::minuteDescription(now().addingTimeInterval(-c.secondsAgo)), c.expected) << c.secondsAgo;
}

TEST_F(DateTextsTest, FormattersAreMadeFresh) {
    Date d{1457000000};
    EXPECT_EQ(NSDateFormatterCategory::defaultDateFormatter().stringFromDate(d), "2016-03-03 18:13:20");
    EXPECT_EQ(NSDateFormatterCategory::dateFormatterWithFormat("HH:mm").stringFromDate(d), "18:13");
    // The bare formatter starts with an empty format, unlike the default one above, which prints
    // to the second.
    EXPECT_EQ(NSDateFormatterCategory::dateFormatter().dateFormat(), "");
}

}  // namespace
}  // namespace dravo::test
