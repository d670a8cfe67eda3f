#include "chat-screens/categories/NSDateCategory.h"

#include <cmath>

#include "foundation/Bundle.h"

namespace dravo::NSDateCategory {
namespace {

// A text of the chat kit's bundle; the day-part patterns live there.
std::string kitText(int n) {
    auto kit = fnd::Bundle::mainBundle().pathForResource("ParlekitResource", "bundle");
    auto bundle = kit ? fnd::Bundle::bundleWithPath(*kit) : std::nullopt;
    return bundle ? bundle->localizedStringOrEmpty("NSDateCategory.text" + std::to_string(n)) : std::string();
}

}  // namespace

std::string formattedTime(const fnd::Date& date) {
    fnd::DateComponents today = fnd::Calendar::components(fnd::Date::now());
    today.hour = today.minute = today.second = today.nanosecond = 0;
    const fnd::Date midnight = fnd::Calendar::dateFromComponents(today);
    const long h = static_cast<long>(std::trunc(date.timeIntervalSinceDate(midnight) / 3600));
    const bool twelveHour = fnd::DateFormatter::dateFormatFromTemplate("j").find('a') != std::string::npos;
    std::string pattern = "yyyy-MM-dd HH:mm";
    if (twelveHour) {
        if (h >= 0 && h <= 6) pattern = kitText(9);
        else if (h >= 7 && h <= 11) pattern = kitText(10);
        else if (h >= 12 && h <= 17) pattern = kitText(11);
        else if (h >= 18 && h <= 24) pattern = kitText(12);
        else if (h >= -24 && h <= -1) pattern = kitText(13);
    } else {
        if (h >= 0 && h <= 24) pattern = "HH:mm";
        else if (h >= -24 && h <= -1) pattern = kitText(8);
    }
    return fnd::DateFormatter(pattern).stringFromDate(date);
}

fnd::Date dateWithTimeIntervalInMilliSecondSince1970(double timeInterval) {
    return fnd::Date::fromTimeIntervalSince1970(timeInterval > 140000000000.0 ? timeInterval / 1000.0 : timeInterval);
}

}  // namespace dravo::NSDateCategory
