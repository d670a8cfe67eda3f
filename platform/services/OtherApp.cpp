/*
 * Hands a URL back to the application as if another app had opened it, deferred to a later turn of
 * the main queue.
 */
#include "services/OtherApp.h"

#include "foundation/Dispatch.h"
#include "ui/Application.h"

namespace svc {

void returnToApp(const fnd::URL& url, const std::string& sourceApplication) {
    fnd::dispatch::mainQueue().async(
        [url, sourceApplication] { ui::Application::sharedApplication().openURLFromApplication(url, sourceApplication); });
}

}  // namespace svc
