#pragma once
// The simulated other apps (Alipay, WeChat) send the user back into the app the
// way the phone does: the application's openURL with the other app's bundle id,
// later, on the main queue.
#include <string>

#include "foundation/URL.h"

namespace svc {

void returnToApp(const fnd::URL& url, const std::string& sourceApplication);

}  // namespace svc
