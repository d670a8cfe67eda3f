/*
 * Connects each manager to the shared LocationServices. Setting a delegate registers the manager
 * once as a status listener and queues one report of the current status on the main queue; later
 * changes reach the delegate through report. Authorization requests go through only when the
 * services say requests are available.
 */
#include "maps/LocationManager.h"

#include "foundation/Dispatch.h"

namespace maps {

bool LocationManager::locationServicesEnabled() { return LocationServices::shared().enabled(); }
AuthorizationStatus LocationManager::authorizationStatus() { return LocationServices::shared().authorizationStatus(); }

void LocationManager::setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) {
    delegate_ = std::move(delegate);
    std::weak_ptr<LocationManager> weak = sharedSelf<LocationManager>();
    // Registers at most once per manager, and registers nothing when the weak reference to this
    // manager is already expired.
    if (!listening_ && !weak.expired()) {
        listening_ = true;
        LocationServices::shared().addStatusListener(weak, [weak](AuthorizationStatus s) {
            if (auto self = weak.lock()) self->report(s);
        });
    }
    if (delegate_.expired()) return;
    // The status is read when the queued block runs, not when the delegate is set, and each call
    // with a live delegate queues another report.
    fnd::dispatch::mainQueue().async([weak] {
        if (auto self = weak.lock()) self->report(LocationServices::shared().authorizationStatus());
    });
}

void LocationManager::report(AuthorizationStatus status) {
    if (auto d = delegate_.lock()) d->didChangeAuthorizationStatus(*this, status);
}

bool LocationManager::respondsToRequestAlwaysAuthorization() const {
    return LocationServices::shared().authorizationRequestsAvailable();
}

void LocationManager::requestWhenInUseAuthorization() {
    // When requests are unavailable, both request methods do nothing and nothing is recorded.
    if (respondsToRequestAlwaysAuthorization()) LocationServices::shared().requestAuthorization("whenInUse");
}

void LocationManager::requestAlwaysAuthorization() {
    if (respondsToRequestAlwaysAuthorization()) LocationServices::shared().requestAuthorization("always");
}

}  // namespace maps
