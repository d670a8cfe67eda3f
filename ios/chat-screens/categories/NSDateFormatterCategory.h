#pragma once
// Date formatters made fresh for each caller (a formatter is not shared
// between threads).
#include <string>

#include "foundation/Date.h"

namespace dravo::NSDateFormatterCategory {

inline constexpr const char* kDefaultDateFormat = "yyyy-MM-dd HH:mm:ss";

fnd::DateFormatter dateFormatter();
fnd::DateFormatter dateFormatterWithFormat(const std::string& dateFormat);
fnd::DateFormatter defaultDateFormatter();

}  // namespace dravo::NSDateFormatterCategory
