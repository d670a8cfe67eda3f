#pragma once
// The chat kit's map screen. Send mode locates the user, looks up the address
// and hands latitude, longitude and address to its delegate on "send". Show
// mode centres the map on a given coordinate and pins it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "chat-screens/refresh/ParleViewController.h"
#include "maps/LocationManager.h"
#include "maps/MapView.h"

namespace dravo {

class PKLocationViewDelegate {
public:
    virtual ~PKLocationViewDelegate() = default;
    virtual void sendLocationLatitude(double latitude, double longitude, const std::optional<std::string>& address) = 0;
};

class ParleLocationViewController : public ParleViewController,
                                    public maps::MapViewDelegate,
                                    public maps::LocationManagerDelegate {
public:
    UI_CLASS("ParleLocationViewController", ParleViewController)

    static constexpr double kDistanceFilter = 5;   // metres
    static constexpr double kSpan = 0.01;          // degrees, both ways

    // Send mode.
    ParleLocationViewController();
    // Show mode, at the coordinate.
    explicit ParleLocationViewController(maps::LocationCoordinate2D location);
    // A shared send-mode screen, made on first use.
    static std::shared_ptr<ParleLocationViewController> defaultLocation();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void startLocation();
    void createAnnotationWithCoords(maps::LocationCoordinate2D coords);
    void removeToLocation(maps::LocationCoordinate2D coords);
    void sendLocation();

    const std::optional<std::string>& addressString() const { return addressString_; }
    void setAddressString(std::optional<std::string> address) { addressString_ = std::move(address); }
    std::shared_ptr<PKLocationViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PKLocationViewDelegate> delegate) { delegate_ = std::move(delegate); }

    std::shared_ptr<maps::MapView> mapView() const { return mapView_; }
    std::shared_ptr<maps::PointAnnotation> annotation() const { return annotation_; }
    std::shared_ptr<maps::LocationManager> locationManager() const { return locationManager_; }
    maps::LocationCoordinate2D currentLocationCoordinate() const { return currentLocationCoordinate_; }
    bool isSendLocation() const { return isSendLocation_; }

    // maps::MapViewDelegate
    void didUpdateUserLocation(maps::MapView& mapView, maps::UserLocation& userLocation) override;
    void didFailToLocateUserWithError(maps::MapView& mapView, const fnd::Error& error) override;
    // maps::LocationManagerDelegate
    void didChangeAuthorizationStatus(maps::LocationManager& manager, maps::AuthorizationStatus status) override;

private:
    void lookedUp(std::uint64_t lookup, maps::LocationCoordinate2D coordinate, std::string address);

    std::shared_ptr<maps::MapView> mapView_;
    std::shared_ptr<maps::PointAnnotation> annotation_;
    std::shared_ptr<maps::LocationManager> locationManager_;
    maps::LocationCoordinate2D currentLocationCoordinate_;
    bool isSendLocation_ = true;
    std::optional<std::string> addressString_;
    std::weak_ptr<PKLocationViewDelegate> delegate_;
    // Lookups are numbered as started; an answer older than the one shown is late.
    std::uint64_t lookupsStarted_ = 0;
    std::uint64_t lookupShown_ = 0;
};

}  // namespace dravo
