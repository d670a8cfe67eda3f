/*
 * Checks coordinate ranges and measures great-circle distance. The shared LocationServices
 * simulates authorization and position. Listeners register with a weak owner. Each change first
 * prunes owners that have expired, then posts one call per listener to the main queue, and that
 * call checks the owner again before running. requestAuthorization marks a prompt as shown only
 * while no status is determined and services are enabled. answerAuthorization consumes that
 * prompt.
 */
#include "maps/Location.h"

#include <cmath>

#include "foundation/Dispatch.h"
#include "foundation/Singletons.h"

namespace maps {

bool LocationCoordinate2DIsValid(LocationCoordinate2D c) {
    // Both bounds are inclusive. NaN fails every comparison, so it counts as invalid.
    return c.latitude >= -90 && c.latitude <= 90 && c.longitude >= -180 && c.longitude <= 180;
}

LocationDistance Location::distanceFromLocation(const Location& other) const {
    constexpr double kEarthRadius = 6371000.0;
    constexpr double kRad = M_PI / 180.0;
    double la1 = coordinate_.latitude * kRad, la2 = other.coordinate_.latitude * kRad;
    double dla = la2 - la1, dlo = (other.coordinate_.longitude - coordinate_.longitude) * kRad;
    // Haversine with a mean radius of 6371000 m. For two points one degree of latitude apart, dla
    // is 0.017453, a is about 7.615e-5, and the atan2 gives 0.0087266, so the result is about
    // 111195 m.
    double a = std::sin(dla / 2) * std::sin(dla / 2) + std::cos(la1) * std::cos(la2) * std::sin(dlo / 2) * std::sin(dlo / 2);
    return 2 * kEarthRadius * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

LocationServices& LocationServices::shared() {
    static fnd::Shared<LocationServices> instance;
    return instance.get();
}

void LocationServices::setAuthorizationStatus(AuthorizationStatus status) {
    // Setting the same status again notifies nobody.
    if (status == status_) return;
    status_ = status;
    std::erase_if(statusListeners_, [](auto& l) { return l.first.expired(); });
    for (auto& [owner, listener] : statusListeners_) {
        // Copying the listener and owner keeps the posted call independent of the vector, which a
        // later prune may change.
        auto call = listener;
        std::weak_ptr<const void> weak = owner;
        // Managers hear the change on the main queue, and not once they are gone.
        fnd::dispatch::mainQueue().async([weak, call, status] {
            if (weak.lock()) call(status);
        });
    }
}

bool LocationServices::answerAuthorization(AuthorizationStatus status) {
    if (!promptShown_) return false;
    // Cleared before the status is set, so one prompt takes exactly one answer.
    promptShown_ = false;
    setAuthorizationStatus(status);
    return true;
}

void LocationServices::requestAuthorization(const std::string& kind) {
    // Every request is recorded, even one that shows no prompt.
    requests_.push_back(kind);
    // The system asks only while the app has no answer, once.
    if (status_ == AuthorizationStatus::NotDetermined && enabled_) promptShown_ = true;
}

void LocationServices::addStatusListener(std::weak_ptr<const void> owner,
                                         std::function<void(AuthorizationStatus)> listener) {
    statusListeners_.emplace_back(std::move(owner), std::move(listener));
}

void LocationServices::addPositionListener(
    std::weak_ptr<const void> owner,
    std::function<void(const std::optional<LocationCoordinate2D>&, const fnd::Error*)> listener) {
    positionListeners_.emplace_back(std::move(owner), std::move(listener));
}

void LocationServices::simulateLocation(LocationCoordinate2D coordinate) {
    // The position is stored even when no listener remains.
    position_ = coordinate;
    std::erase_if(positionListeners_, [](auto& l) { return l.first.expired(); });
    for (auto& [owner, listener] : positionListeners_) {
        auto call = listener;
        std::weak_ptr<const void> weak = owner;
        fnd::dispatch::mainQueue().async([weak, call, coordinate] {
            if (weak.lock()) call(coordinate, nullptr);
        });
    }
}

void LocationServices::simulateLocationFailure(const fnd::Error& error) {
    // A failure leaves the stored position unchanged.
    std::erase_if(positionListeners_, [](auto& l) { return l.first.expired(); });
    for (auto& [owner, listener] : positionListeners_) {
        auto call = listener;
        std::weak_ptr<const void> weak = owner;
        fnd::dispatch::mainQueue().async([weak, call, error] {
            // The error lives in the closure, so the pointer is valid only during the call.
            if (weak.lock()) call(std::nullopt, &error);
        });
    }
}

}  // namespace maps
