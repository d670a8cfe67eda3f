#pragma once
// The location manager (CLLocationManager): services and authorization, and a
// delegate that hears authorization changes. As on the phone, a manager tells
// its delegate the current status once after the delegate is set, then every
// change; all on the main queue. The device's position reaches the app through
// the map's user-location tracking, so the manager never reports positions.
#include <memory>
#include <string>

#include "foundation/Object.h"
#include "maps/Location.h"

namespace maps {

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus status) { (void)status; }
};

class LocationManager : public fnd::Object {
public:
    std::string className() const override { return "CLLocationManager"; }

    static bool locationServicesEnabled();
    static AuthorizationStatus authorizationStatus();

    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate);
    LocationDistance distanceFilter() const { return distanceFilter_; }
    void setDistanceFilter(LocationDistance d) { distanceFilter_ = d; }
    LocationAccuracy desiredAccuracy() const { return desiredAccuracy_; }
    void setDesiredAccuracy(LocationAccuracy a) { desiredAccuracy_ = a; }

    // Whether the requests below exist on this system.
    bool respondsToRequestAlwaysAuthorization() const;
    // Shows the system prompt while the status is not determined; recorded.
    void requestWhenInUseAuthorization();
    void requestAlwaysAuthorization();

private:
    void report(AuthorizationStatus status);

    std::weak_ptr<LocationManagerDelegate> delegate_;
    bool listening_ = false;
    LocationDistance distanceFilter_ = kCLDistanceFilterNone;
    LocationAccuracy desiredAccuracy_ = kCLLocationAccuracyBest;
};

}  // namespace maps
