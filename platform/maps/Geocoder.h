#pragma once
// The geocoder (CLGeocoder): reverse lookups of a location's address. There
// is no geocoding service here: each lookup waits in GeocodingService until the
// test answers it with placemarks or an error, or, while a stand-in answerer is
// set (the app's sandbox), is answered by it at once; the completion then runs
// on the main queue. A lookup goes on when its geocoder is gone, as on the phone.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "maps/Location.h"

namespace maps {

class Placemark : public fnd::Object {
public:
    std::string className() const override { return "CLPlacemark"; }
    explicit Placemark(LocationCoordinate2D c, std::string name = {}) : location_(std::make_shared<Location>(c)), name_(std::move(name)) {}
    std::shared_ptr<Location> location() const { return location_; }
    const std::string& name() const { return name_; }
    std::string thoroughfare, locality, administrativeArea, country;

private:
    std::shared_ptr<Location> location_;
    std::string name_;
};

using GeocodeCompletionHandler =
    std::function<void(const std::vector<std::shared_ptr<Placemark>>& placemarks, const std::optional<fnd::Error>& error)>;

class Geocoder : public fnd::Object {
public:
    std::string className() const override { return "CLGeocoder"; }
    Geocoder() = default;
    ~Geocoder() override;
    void reverseGeocodeLocation(const Location& location, GeocodeCompletionHandler completion);
    // The lookups of this geocoder still waiting end with kCLErrorGeocodeCanceled.
    void cancelGeocode();
    bool isGeocoding() const;
};

class GeocodingService {
public:
    static GeocodingService& shared();

    struct Lookup {
        const Geocoder* geocoder;
        LocationCoordinate2D coordinate;
        GeocodeCompletionHandler completion;
    };
    std::size_t pendingCount() const { return pending_.size(); }
    // The coordinates asked for and not yet answered, oldest first.
    std::vector<LocationCoordinate2D> pendingCoordinates() const;
    // Answers the oldest lookup; false when none waits. No placemarks and no
    // error reads as kCLErrorGeocodeFoundNoResult, as the phone reports it.
    bool answer(std::vector<std::shared_ptr<Placemark>> placemarks);
    bool fail(const fnd::Error& error);
    // The same for the lookup at `index` among those waiting (0 the oldest), so
    // that answers can arrive out of order; false when there is no such lookup.
    bool answerAt(std::size_t index, std::vector<std::shared_ptr<Placemark>> placemarks);
    bool failAt(std::size_t index, const fnd::Error& error);

    // A stand-in for the geocoding service: the placemarks it gives for a
    // coordinate answer each lookup as it is made (none reads as no result).
    // An empty function: lookups wait for answer() again.
    using Answerer = std::function<std::vector<std::shared_ptr<Placemark>>(LocationCoordinate2D)>;
    void setAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }

    void add(Lookup lookup);
    void cancel(const Geocoder* geocoder);
    bool has(const Geocoder* geocoder) const;
    // A geocoder that goes leaves its lookups running, unowned.
    void forget(const Geocoder* geocoder);

private:
    std::optional<Lookup> take(std::size_t index);
    static void deliver(GeocodeCompletionHandler completion, std::vector<std::shared_ptr<Placemark>> placemarks,
                        std::optional<fnd::Error> error);
    std::deque<Lookup> pending_;
    Answerer answerer_;
};

}  // namespace maps
