#pragma once
// The platform's own consistency checks (a table update whose row counts do
// not add up, a cell dequeued without a registered class, ...) find faults in
// the app that crash it on the phone. Here they are logged and handed to the
// failure handler: by default it writes the reason to stderr and aborts; a
// test harness installs one that turns it into a test failure, after which the
// view carries on from its data source's current answers.
#include <functional>
#include <string>

namespace ui {

using PlatformFailureHandler = std::function<void(const std::string& message)>;
// Returns the previous handler; an empty one restores the default.
PlatformFailureHandler setPlatformFailureHandler(PlatformFailureHandler handler);
// `where` names the class ("UITableView"); the message says what went wrong.
void reportPlatformFailure(const std::string& where, const std::string& message);

}  // namespace ui
