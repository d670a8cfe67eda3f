/*
 * Keeps the map's region within the world's bounds and tells the delegate only of real changes. It
 * also keeps the annotation list free of nulls and duplicates. While tracking is on, it feeds the
 * user location from LocationServices: setShowsUserLocation registers the map once as a position
 * listener, and located turns each position or error into a delegate call.
 */
#include "maps/MapView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Dispatch.h"

namespace maps {

MapView::MapView() = default;
MapView::MapView(const ui::Rect& frame) : ui::View(frame) {}

CoordinateRegion MapView::regionThatFits(const CoordinateRegion& region) const {
    CoordinateRegion r = region;
    r.center.latitude = std::clamp(r.center.latitude, -90.0, 90.0);
    // std::remainder wraps longitude into [-180, 180], so 190 becomes 190 - 360 = -170; negative
    // spans become 0.
    r.center.longitude = std::remainder(r.center.longitude, 360.0);
    r.span.latitudeDelta = std::clamp(r.span.latitudeDelta, 0.0, 180.0);
    r.span.longitudeDelta = std::clamp(r.span.longitudeDelta, 0.0, 360.0);
    return r;
}

void MapView::setRegion(const CoordinateRegion& region, bool animated) {
    auto fitted = regionThatFits(region);
    // The flag is recorded even when the fitted region equals the current one, but only a real
    // change reaches the delegate, so setting the same region twice notifies once.
    lastAnimated_ = animated;
    if (fitted == region_) return;
    region_ = fitted;
    if (auto d = delegate_.lock()) d->regionDidChangeAnimated(*this, animated);
}

void MapView::setCenterCoordinate(LocationCoordinate2D c, bool animated) {
    setRegion({c, region_.span}, animated);
}

void MapView::setShowsUserLocation(bool shows) {
    showsUserLocation_ = shows;
    userLocation_->updating_ = shows;
    // Turning tracking off leaves the listener registered; located then ignores positions and
    // errors until tracking is on again.
    if (!shows) return;
    std::weak_ptr<MapView> weak = sharedSelf<MapView>();
    if (!listening_ && !weak.expired()) {
        listening_ = true;
        LocationServices::shared().addPositionListener(
            weak, [weak](const std::optional<LocationCoordinate2D>& where, const fnd::Error* error) {
                if (auto self = weak.lock()) self->located(where, error);
            });
    }
    // Each call that turns tracking on queues one report of an already known position, which is
    // dropped if tracking is off by the time it runs.
    if (auto known = LocationServices::shared().position())
        fnd::dispatch::mainQueue().async([weak, where = *known] {
            if (auto self = weak.lock()) self->located(where, nullptr);
        });
}

void MapView::located(const std::optional<LocationCoordinate2D>& where, const fnd::Error* error) {
    if (!showsUserLocation_) return;
    auto d = delegate_.lock();
    // An error takes precedence over a coordinate, and a delivery with neither changes nothing.
    if (error) {
        if (d) d->didFailToLocateUserWithError(*this, *error);
        return;
    }
    if (!where) return;
    // A new Location stamped with the delivery time replaces the old one, so a Location obtained
    // earlier keeps its old coordinate.
    userLocation_->location_ = std::make_shared<Location>(*where, fnd::Clock::now());
    if (d) d->didUpdateUserLocation(*this, *userLocation_);
}

void MapView::addAnnotation(const std::shared_ptr<Annotation>& annotation) {
    // Duplicates are judged by pointer identity, not by coordinate, and a null annotation is
    // ignored.
    if (!annotation || std::find(annotations_.begin(), annotations_.end(), annotation) != annotations_.end()) return;
    annotations_.push_back(annotation);
}

void MapView::addAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations) {
    for (auto& a : annotations) addAnnotation(a);
}

void MapView::removeAnnotation(const std::shared_ptr<Annotation>& annotation) {
    // Removes every entry equal to the pointer; an annotation not on the map changes nothing.
    std::erase(annotations_, annotation);
}

void MapView::removeAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations) {
    for (auto& a : annotations) removeAnnotation(a);
}

}  // namespace maps
