#pragma once
// Coordinates, locations and the system's location services (CoreLocation):
// whether they are on, the app's authorization, and the position the device
// reports. Tests play the system: they switch services, answer the
// authorization prompt and move the device (LocationServices).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Object.h"

namespace maps {

struct LocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const LocationCoordinate2D&) const = default;
};
inline LocationCoordinate2D LocationCoordinate2DMake(double latitude, double longitude) { return {latitude, longitude}; }
// Latitude within [-90, 90] and longitude within [-180, 180].
bool LocationCoordinate2DIsValid(LocationCoordinate2D c);

using LocationDistance = double;  // metres
using LocationAccuracy = double;  // metres; negative values are the named accuracies
inline constexpr LocationAccuracy kCLLocationAccuracyBestForNavigation = -2;
inline constexpr LocationAccuracy kCLLocationAccuracyBest = -1;
inline constexpr LocationAccuracy kCLLocationAccuracyNearestTenMeters = 10;
inline constexpr LocationDistance kCLDistanceFilterNone = -1;

inline constexpr const char* kCLErrorDomain = "kCLErrorDomain";
enum CLError : long { kCLErrorLocationUnknown = 0, kCLErrorDenied = 1, kCLErrorGeocodeFoundNoResult = 8,
                      kCLErrorGeocodeCanceled = 10 };

class Location : public fnd::Object {
public:
    std::string className() const override { return "CLLocation"; }
    Location(double latitude, double longitude) : coordinate_{latitude, longitude} {}
    explicit Location(LocationCoordinate2D c, double timestamp = 0) : coordinate_(c), timestamp_(timestamp) {}
    LocationCoordinate2D coordinate() const { return coordinate_; }
    double timestamp() const { return timestamp_; }
    // Great-circle distance in metres.
    LocationDistance distanceFromLocation(const Location& other) const;

private:
    LocationCoordinate2D coordinate_;
    double timestamp_ = 0;
};

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, AuthorizedAlways = 3,
                                 AuthorizedWhenInUse = 4 };

// The device's location services, shared by every map and manager.
class LocationServices {
public:
    static LocationServices& shared();

    bool enabled() const { return enabled_; }
    AuthorizationStatus authorizationStatus() const { return status_; }
    // Whether managers can ask for authorization (systems before the prompt cannot).
    bool authorizationRequestsAvailable() const { return requestsAvailable_; }
    std::optional<LocationCoordinate2D> position() const { return position_; }

    // What the app asked for, in order: "whenInUse" or "always".
    const std::vector<std::string>& authorizationRequests() const { return requests_; }
    bool isAuthorizationPromptShown() const { return promptShown_; }

    // --- Test controls.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    void setAuthorizationRequestsAvailable(bool a) { requestsAvailable_ = a; }
    // Sets the status as an earlier answer would have; managers hear the change.
    void setAuthorizationStatus(AuthorizationStatus status);
    // The user answers the prompt; false when none is shown.
    bool answerAuthorization(AuthorizationStatus status);
    // The device is found at a coordinate: every map showing the user's
    // location hears it on the main queue.
    void simulateLocation(LocationCoordinate2D coordinate);
    // Locating fails: every map showing the user's location hears the error.
    void simulateLocationFailure(const fnd::Error& error);

    // For managers and maps.
    void requestAuthorization(const std::string& kind);
    void addStatusListener(std::weak_ptr<const void> owner, std::function<void(AuthorizationStatus)> listener);
    void addPositionListener(std::weak_ptr<const void> owner,
                             std::function<void(const std::optional<LocationCoordinate2D>&, const fnd::Error*)> listener);

private:
    bool enabled_ = true;
    bool requestsAvailable_ = true;
    bool promptShown_ = false;
    AuthorizationStatus status_ = AuthorizationStatus::NotDetermined;
    std::optional<LocationCoordinate2D> position_;
    std::vector<std::string> requests_;
    std::vector<std::pair<std::weak_ptr<const void>, std::function<void(AuthorizationStatus)>>> statusListeners_;
    std::vector<std::pair<std::weak_ptr<const void>,
                          std::function<void(const std::optional<LocationCoordinate2D>&, const fnd::Error*)>>>
        positionListeners_;
};

}  // namespace maps
