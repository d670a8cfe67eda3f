#pragma once
// Date texts for the chat's time rows and millisecond timestamps. Every call
// uses the Gregorian calendar in the default time zone and the current
// locale, with formatters of its own, so any thread may call.
#include <string>

#include "foundation/Date.h"

namespace dravo::NSDateCategory {

// The chat's time-row text: a time of today (or of the first hour of
// tomorrow), of yesterday, or the full date and time.
std::string formattedTime(const fnd::Date& date);
// Values above 140000000000 are milliseconds (a date after 1974 in
// milliseconds, after 6400 in seconds); any other value is seconds.
fnd::Date dateWithTimeIntervalInMilliSecondSince1970(double timeInterval);

}  // namespace dravo::NSDateCategory
