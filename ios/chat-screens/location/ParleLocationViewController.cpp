/*
 * Runs a map screen in one of two modes chosen by isSendLocation_. In send mode, viewDidLoad shows
 * the user's position, adds a disabled send button and starts the location manager. Each position
 * update starts a reverse-geocode lookup numbered by lookupsStarted_. lookedUp keeps only the
 * newest answer, stores its address and moves the pin through removeToLocation, which enables
 * sending. In the other mode the screen only centres a pin on the coordinate it was built with,
 * and sendLocation hands the current coordinate and address to the delegate and pops the screen.
 */
#include "chat-screens/location/ParleLocationViewController.h"

#include <cstdlib>

#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-screens/categories/HUD.h"
#include "foundation/Singletons.h"
#include "maps/Geocoder.h"
#include "media/Device.h"
#include "ui/AlertView.h"
#include "ui/AttributedString.h"
#include "ui/BarItem.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace dravo {

ParleLocationViewController::ParleLocationViewController() = default;

// A screen built for a coordinate only shows it: isSendLocation_ is false, so viewDidLoad pins
// this coordinate instead of locating the user.
ParleLocationViewController::ParleLocationViewController(maps::LocationCoordinate2D location)
    : currentLocationCoordinate_(location), isSendLocation_(false) {}

std::shared_ptr<ParleLocationViewController> ParleLocationViewController::defaultLocation() {
    // A function-local static, so every call reads the same holder.
    static fnd::Shared<ParleLocationViewController> instance;
    return instance.ptr();
}

void ParleLocationViewController::viewDidLoad() {
    ParleViewController::viewDidLoad();
    setTitle(ParleKitBundle::localizedString("location.messageType"));

    if (auto nav = navigationController()) {
        ui::TextAttributes title;
        title.foregroundColor = ui::Color::whiteColor();
        title.font = ui::Font::boldSystemFontOfSize(18);
        nav->navigationBar()->setTitleTextAttributes(title);
    }

    auto backButton = std::make_shared<ui::Button>(ui::Rect(0, 0, 44, 44));
    backButton->setImage(ui::Image::imageNamed("ParlekitResource.bundle/back"), ui::ControlState::Normal);
    auto weak = weakSelf<ParleLocationViewController>();
    // The back button holds only a weak pointer, so it does not keep the screen alive; on a
    // released screen the tap does nothing.
    backButton->addTarget(this, [weak](ui::Control&) {
        auto self = weak.lock();
        if (auto nav = self ? self->navigationController() : nullptr) nav->popViewControllerAnimated(true);
    }, ui::ControlEvents::TouchUpInside);
    navigationItem()->setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(backButton));

    mapView_ = std::make_shared<maps::MapView>(view()->bounds());
    // The map is created in viewDidLoad, so before that mapView_ is null, and removeToLocation and
    // createAnnotationWithCoords skip it.
    mapView_->setDelegate(sharedSelf<ParleLocationViewController>());
    mapView_->setMapType(maps::MapType::Standard);
    mapView_->setZoomEnabled(true);
    view()->addSubview(mapView_);

    if (isSendLocation_) {
        mapView_->setShowsUserLocation(true);
        auto sendButton = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 44));
        sendButton->setTitle(ParleKitBundle::localizedString("send"), ui::ControlState::Normal);
        sendButton->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Normal);
        sendButton->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Highlighted);
        sendButton->addTarget(sharedSelf<ParleLocationViewController>(), &ParleLocationViewController::sendLocation,
                              ui::ControlEvents::TouchUpInside);
        navigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(sendButton));
        // Send stays disabled until the first looked-up place arrives through removeToLocation.
        navigationItem()->rightBarButtonItem()->setEnabled(false);
        startLocation();
    } else {
        removeToLocation(currentLocationCoordinate_);
    }
}

void ParleLocationViewController::viewWillAppear(bool animated) {
    ParleViewController::viewWillAppear(animated);
    // The navigation bar shows only while this screen is up; viewWillDisappear hides it again.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void ParleLocationViewController::viewWillDisappear(bool animated) {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
    ParleViewController::viewWillDisappear(animated);
}

void ParleLocationViewController::startLocation() {
    if (maps::LocationManager::locationServicesEnabled()) {
        locationManager_ = std::make_shared<maps::LocationManager>();
        locationManager_->setDelegate(sharedSelf<ParleLocationViewController>());
        locationManager_->setDistanceFilter(kDistanceFilter);
        locationManager_->setDesiredAccuracy(maps::kCLLocationAccuracyBestForNavigation);
        // atof reads the leading number of the version string, so "8.1" gives 8.1 and asks for
        // when-in-use authorization; below 8 the request is skipped.
        if (std::atof(media::Device::currentDevice().systemVersion().c_str()) >= 8)
            locationManager_->requestWhenInUseAuthorization();
    }
    if (isSendLocation_)
        if (auto item = navigationItem()->rightBarButtonItem()) item->setEnabled(false);
    // The progress HUD stays until removeToLocation or a failure hides it.
    HUD::showHudInView(*this, view(), ParleKitBundle::localizedString("location.ongoning"));
}

void ParleLocationViewController::didUpdateUserLocation(maps::MapView&, maps::UserLocation& userLocation) {
    auto location = userLocation.location();
    if (!location) return;
    // Each update gets the next lookup number, and the coordinate is captured now, so an answer
    // stays paired with the position it was asked for.
    const std::uint64_t lookup = ++lookupsStarted_;
    const maps::LocationCoordinate2D coordinate = location->coordinate();
    maps::Geocoder geocoder;  // the lookup goes on without it
    geocoder.reverseGeocodeLocation(
        *location, [weak = weakSelf<ParleLocationViewController>(), lookup, coordinate](
                       const std::vector<std::shared_ptr<maps::Placemark>>& placemarks,
                       const std::optional<fnd::Error>& error) {
            auto self = weak.lock();
            // Failed, empty or null answers change nothing; the pin and the address stay as they
            // were.
            if (!self || error || placemarks.empty() || !placemarks.front()) return;
            self->lookedUp(lookup, coordinate, placemarks.front()->name());
        });
}

void ParleLocationViewController::lookedUp(std::uint64_t lookup, maps::LocationCoordinate2D coordinate,
                                           std::string address) {
    // Positions come one after the other, each with its own lookup; an answer
    // for an older position must not move the pin back or send an old place.
    if (lookup < lookupShown_) return;
    // Example: lookups 1 and 2 start, and 2 answers first, setting lookupShown_ to 2. The late
    // answer to 1 is then dropped.
    lookupShown_ = lookup;
    addressString_ = std::move(address);
    removeToLocation(coordinate);
}

// Shared by both modes. It ends the HUD, makes coords the coordinate that sendLocation sends, and
// zooms the map to a kSpan by kSpan region fitted to the view. In send mode it also enables the
// send button.
void ParleLocationViewController::removeToLocation(maps::LocationCoordinate2D coords) {
    HUD::hideHud(*this);
    currentLocationCoordinate_ = coords;
    if (mapView_) {
        auto region = maps::CoordinateRegionMake(coords, maps::CoordinateSpanMake(kSpan, kSpan));
        mapView_->setRegion(mapView_->regionThatFits(region), true);
    }
    if (isSendLocation_)
        if (auto item = navigationItem()->rightBarButtonItem()) item->setEnabled(true);
    createAnnotationWithCoords(coords);
}

void ParleLocationViewController::createAnnotationWithCoords(maps::LocationCoordinate2D coords) {
    // One pin is reused: it is taken off the map and put back with the new coordinate, and it is
    // made only the first time.
    if (annotation_) {
        if (mapView_) mapView_->removeAnnotation(annotation_);
    } else {
        annotation_ = std::make_shared<maps::PointAnnotation>();
    }
    annotation_->setCoordinate(coords);
    if (mapView_) mapView_->addAnnotation(annotation_);
}

void ParleLocationViewController::sendLocation() {
    auto keep = sharedSelf<ParleLocationViewController>();  // the delegate may drop the screen
    // The coordinate and address are the last ones that removeToLocation and lookedUp stored. With
    // no delegate, the screen just pops.
    if (auto d = delegate_.lock())
        d->sendLocationLatitude(currentLocationCoordinate_.latitude, currentLocationCoordinate_.longitude,
                                addressString_);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ParleLocationViewController::didFailToLocateUserWithError(maps::MapView&, const fnd::Error& error) {
    HUD::hideHud(*this);
    // Only an error with code 0 shows an alert with its recovery suggestion; any other code just
    // closes the HUD.
    if (error.code != 0) return;
    auto alert = std::make_shared<ui::AlertView>(std::nullopt, error.localizedRecoverySuggestion(),
                                                 std::weak_ptr<ui::AlertViewDelegate>(), ParleKitBundle::localizedString("ok"));
    alert->show();
}

void ParleLocationViewController::didChangeAuthorizationStatus(maps::LocationManager& manager,
                                                               maps::AuthorizationStatus status) {
    // Only an undetermined status asks again, and only when the manager answers
    // respondsToRequestAlwaysAuthorization.
    if (status != maps::AuthorizationStatus::NotDetermined) return;
    if (manager.respondsToRequestAlwaysAuthorization()) manager.requestWhenInUseAuthorization();
}

}  // namespace dravo
