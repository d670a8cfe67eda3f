#pragma once
// The device (UIDevice): its kind, its system version and the proximity
// sensor. The sensor is off until monitoring is enabled; a device without one
// refuses to enable it. Tests move the phone with simulateProximity(): while
// monitoring is on, a change of state posts
// "UIDeviceProximityStateDidChangeNotification" (object: the device) at once on
// the calling (main) thread. Turning monitoring off reads as far from the user
// again, without a notification.
#include <memory>
#include <string>

#include "foundation/Object.h"

namespace media {

inline constexpr const char* DeviceProximityStateDidChangeNotification = "UIDeviceProximityStateDidChangeNotification";

enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

class Device : public fnd::Object {
public:
    std::string className() const override { return "UIDevice"; }

    static Device& currentDevice();
    static std::shared_ptr<Device> currentDevicePtr();

    UserInterfaceIdiom userInterfaceIdiom() const { return idiom_; }
    // "10.3" by default.
    const std::string& systemVersion() const { return systemVersion_; }
    const std::string& systemName() const { return systemName_; }

    bool isProximityMonitoringEnabled() const { return monitoring_; }
    void setProximityMonitoringEnabled(bool enabled);
    // True while the phone is near the user (only while monitoring).
    bool proximityState() const { return near_; }

    // --- Test controls.
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { idiom_ = idiom; }
    void setSystemVersion(std::string version) { systemVersion_ = std::move(version); }
    void setHasProximitySensor(bool has);
    bool hasProximitySensor() const { return hasSensor_; }
    // The phone comes near the user (true) or leaves; nothing without monitoring.
    void simulateProximity(bool near);

private:
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
    std::string systemVersion_ = "10.3";
    std::string systemName_ = "iOS";
    bool hasSensor_ = true;
    bool monitoring_ = false;
    bool near_ = false;
};

// Compares dotted version texts by number ("10.0" is above "9.3"): -1, 0 or 1.
int compareVersions(const std::string& a, const std::string& b);

}  // namespace media
