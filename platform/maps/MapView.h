#pragma once
// The map view (MKMapView), headless: the region it shows, its annotations and
// the user's location. There are no tiles to snap to, so a region fits as it
// is asked for, kept within the world's bounds. While the map shows the user's
// location it tracks the device through LocationServices: each position the
// test simulates, or a failure, reaches the delegate on the main queue.
#include <memory>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "maps/Location.h"
#include "ui/View.h"

namespace maps {

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
    bool operator==(const CoordinateSpan&) const = default;
};
struct CoordinateRegion {
    LocationCoordinate2D center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion&) const = default;
};
inline CoordinateSpan CoordinateSpanMake(double latitudeDelta, double longitudeDelta) {
    return {latitudeDelta, longitudeDelta};
}
inline CoordinateRegion CoordinateRegionMake(LocationCoordinate2D center, CoordinateSpan span) { return {center, span}; }

// An annotation (MKAnnotation): anything with a coordinate and texts.
class Annotation : public fnd::Object {
public:
    virtual LocationCoordinate2D coordinate() const = 0;
    virtual std::string title() const { return {}; }
    virtual std::string subtitle() const { return {}; }
};

class PointAnnotation : public Annotation {
public:
    std::string className() const override { return "MKPointAnnotation"; }
    LocationCoordinate2D coordinate() const override { return coordinate_; }
    void setCoordinate(LocationCoordinate2D c) { coordinate_ = c; }
    std::string title() const override { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    std::string subtitle() const override { return subtitle_; }
    void setSubtitle(std::string s) { subtitle_ = std::move(s); }

private:
    LocationCoordinate2D coordinate_;
    std::string title_, subtitle_;
};

// The user's own annotation (MKUserLocation).
class UserLocation : public Annotation {
public:
    std::string className() const override { return "MKUserLocation"; }
    LocationCoordinate2D coordinate() const override { return location_ ? location_->coordinate() : LocationCoordinate2D{}; }
    std::string title() const override { return "Current Location"; }
    // Nothing until the device has been located.
    std::shared_ptr<Location> location() const { return location_; }
    bool isUpdating() const { return updating_; }

private:
    friend class MapView;
    std::shared_ptr<Location> location_;
    bool updating_ = false;
};

enum class MapType { Standard = 0, Satellite = 1, Hybrid = 2 };

class MapView;

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    virtual void didUpdateUserLocation(MapView&, UserLocation&) {}
    virtual void didFailToLocateUserWithError(MapView&, const fnd::Error&) {}
    virtual void regionDidChangeAnimated(MapView&, bool animated) { (void)animated; }
};

class MapView : public ui::View {
public:
    UI_CLASS("MKMapView", ui::View)
    MapView();
    explicit MapView(const ui::Rect& frame);

    void setDelegate(std::weak_ptr<MapViewDelegate> d) { delegate_ = std::move(d); }

    MapType mapType() const { return mapType_; }
    void setMapType(MapType t) { mapType_ = t; }
    bool isZoomEnabled() const { return zoomEnabled_; }
    void setZoomEnabled(bool z) { zoomEnabled_ = z; }

    CoordinateRegion region() const { return region_; }
    // Tells the delegate when the region changed.
    void setRegion(const CoordinateRegion& region, bool animated);
    CoordinateRegion regionThatFits(const CoordinateRegion& region) const;
    LocationCoordinate2D centerCoordinate() const { return region_.center; }
    void setCenterCoordinate(LocationCoordinate2D c, bool animated);
    // The animated flag of the last region change.
    bool lastRegionChangeAnimated() const { return lastAnimated_; }

    bool showsUserLocation() const { return showsUserLocation_; }
    // Starts tracking the device (a position already known is reported at once, on the main queue).
    void setShowsUserLocation(bool shows);
    std::shared_ptr<UserLocation> userLocation() const { return userLocation_; }

    // Adding an annotation already on the map does nothing.
    void addAnnotation(const std::shared_ptr<Annotation>& annotation);
    void addAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations);
    void removeAnnotation(const std::shared_ptr<Annotation>& annotation);
    void removeAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations);
    // The app's annotations, in the order added; the user's location is not one of them.
    const std::vector<std::shared_ptr<Annotation>>& annotations() const { return annotations_; }

private:
    void located(const std::optional<LocationCoordinate2D>& where, const fnd::Error* error);

    std::weak_ptr<MapViewDelegate> delegate_;
    MapType mapType_ = MapType::Standard;
    bool zoomEnabled_ = true;
    CoordinateRegion region_{{0, 0}, {180, 360}};
    bool lastAnimated_ = false;
    bool showsUserLocation_ = false;
    bool listening_ = false;
    std::shared_ptr<UserLocation> userLocation_ = std::make_shared<UserLocation>();
    std::vector<std::shared_ptr<Annotation>> annotations_;
};

}  // namespace maps
