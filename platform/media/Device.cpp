/*
 * Holds the shared device's proximity-monitoring state, posts a notification when a simulated
 * change occurs, and compares dotted version strings number by number.
 */
#include "media/Device.h"

#include <sstream>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/Singletons.h"

namespace media {

namespace {
fnd::Shared<Device>& instance() {
    static fnd::Shared<Device> shared;
    return shared;
}
}  // namespace

Device& Device::currentDevice() { return instance().get(); }
std::shared_ptr<Device> Device::currentDevicePtr() { return instance().ptr(); }

void Device::setProximityMonitoringEnabled(bool enabled) {
    // Without a sensor the request is ignored, so monitoring stays off.
    if (!hasSensor_) return;
    monitoring_ = enabled;
    if (!enabled) near_ = false;
}

void Device::setHasProximitySensor(bool has) {
    hasSensor_ = has;
    if (!has) {
        monitoring_ = false;
        near_ = false;
    }
}

void Device::simulateProximity(bool near) {
    // No notification is posted when monitoring is off or the state does not change.
    if (!monitoring_ || near == near_) return;
    near_ = near;
    fnd::NotificationCenter::defaultCenter().post(DeviceProximityStateDidChangeNotification,
                                                  sharedSelf<fnd::Object>());
}

int compareVersions(const std::string& a, const std::string& b) {
    auto parts = [](const std::string& s) {
        std::vector<long> out;
        std::stringstream in(s);
        std::string item;
        while (std::getline(in, item, '.')) {
            try {
                // An empty part counts as 0. std::stol reads a leading number, so "3b" gives 3,
                // and a part it cannot read gives 0.
                out.push_back(item.empty() ? 0 : std::stol(item));
            } catch (...) {
                out.push_back(0);
            }
        }
        return out;
    };
    auto pa = parts(a), pb = parts(b);
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        // Missing parts count as 0, so "10" equals "10.0", and comparing "10.0" with "9.3" returns
        // 1 at the first part.
        long x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace media
