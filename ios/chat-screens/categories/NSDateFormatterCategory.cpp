/*
 * Makes date formatters, a new one on each call: a plain one, one set to a given pattern, and one
 * set to the default pattern.
 */
#include "chat-screens/categories/NSDateFormatterCategory.h"

namespace dravo::NSDateFormatterCategory {

fnd::DateFormatter dateFormatter() { return fnd::DateFormatter(); }

fnd::DateFormatter dateFormatterWithFormat(const std::string& dateFormat) {
    fnd::DateFormatter formatter = dateFormatter();
    formatter.setDateFormat(dateFormat);
    return formatter;
}

fnd::DateFormatter defaultDateFormatter() { return dateFormatterWithFormat(kDefaultDateFormat); }

}  // namespace dravo::NSDateFormatterCategory
