// Date texts on any time: the chat's time rows and relative ages give valid
// text for every time, NaN and the infinities included, with the calendar's
// components in their ranges; a delay stamp is written for every time and reads back as
// it, or as the nearest time a stamp can write.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "FuzzTarget.h"
#include "chat-screens/categories/NSDateCategory.h"
#include "im/ImCodec.h"

namespace dravo::fuzz {

namespace {
constexpr long long kEarliestStamp = -62'167'219'200'000LL, kLatestStamp = 253'402'300'799'999LL;

void checkText(const std::string& s) { check(isValidUtf8(s), "a date text is valid UTF-8"); }
}  // namespace

int dateTexts(const std::uint8_t* data, std::size_t size) {
    double seconds = 0;
    long long ms = 0;
    std::memcpy(&seconds, data, std::min(size, sizeof seconds));
    if (size > sizeof seconds) std::memcpy(&ms, data + sizeof seconds, std::min(size - sizeof seconds, sizeof ms));

    namespace D = NSDateCategory;
    const fnd::Date date = fnd::Date::fromTimeIntervalSince1970(seconds);
    for (const auto& s : {D::formattedTime(date), D::formattedTimeFromTimeInterval(ms), D::timeIntervalDescription(date),
                          D::minuteDescription(date), D::formattedDateDescription(date)})
        checkText(s);
    // Within the years a calendar writes plainly (the texts themselves may come
    // from the kit's string table, which a bare fuzz home lacks).
    if (std::isfinite(seconds) && std::fabs(seconds) < 2.5e11) {
        const long h = D::hour(date), m = D::minute(date), s = D::seconds(date), d = D::day(date),
                   mo = D::month(date), wd = D::weekday(date);
        check(h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 60 && d >= 1 && d <= 31 && mo >= 1 && mo <= 12 &&
                  wd >= 1 && wd <= 7,
              "a date's components lie in their ranges");
    }
    const double back = D::timeIntervalSince1970InMilliSecond(D::dateWithTimeIntervalInMilliSecondSince1970(static_cast<double>(ms)));
    check(std::isfinite(back), "a millisecond time reads as a finite date");

    const std::string stamp = im::ImCodec::formatStamp(ms);
    checkText(stamp);
    check(im::ImCodec::parseStamp(stamp) == std::clamp(ms, kEarliestStamp, kLatestStamp),
          "a delay stamp reads back as the time it was written for");
    return 0;
}

}  // namespace dravo::fuzz
