#include "maps/Geocoder.h"

#include "foundation/Dispatch.h"
#include "foundation/Singletons.h"

namespace maps {

void Geocoder::reverseGeocodeLocation(const Location& location, GeocodeCompletionHandler completion) {
    GeocodingService::shared().add({this, location.coordinate(), std::move(completion)});
}

Geocoder::~Geocoder() {
    if (GeocodingService::shared().has(this)) GeocodingService::shared().forget(this);
}

void Geocoder::cancelGeocode() { GeocodingService::shared().cancel(this); }
bool Geocoder::isGeocoding() const { return GeocodingService::shared().has(this); }

GeocodingService& GeocodingService::shared() {
    static fnd::Shared<GeocodingService> instance;
    return instance.get();
}

std::vector<LocationCoordinate2D> GeocodingService::pendingCoordinates() const {
    std::vector<LocationCoordinate2D> out;
    for (auto& l : pending_) out.push_back(l.coordinate);
    return out;
}

void GeocodingService::deliver(GeocodeCompletionHandler completion, std::vector<std::shared_ptr<Placemark>> placemarks,
                               std::optional<fnd::Error> error) {
    if (!completion) return;
    fnd::dispatch::mainQueue().async([completion = std::move(completion), placemarks = std::move(placemarks),
                                      error = std::move(error)] { completion(placemarks, error); });
}

bool GeocodingService::answer(std::vector<std::shared_ptr<Placemark>> placemarks) {
    if (pending_.empty()) return false;
    auto lookup = std::move(pending_.front());
    pending_.pop_front();
    std::optional<fnd::Error> error;
    if (placemarks.empty()) error = fnd::Error(kCLErrorDomain, kCLErrorGeocodeFoundNoResult);
    deliver(std::move(lookup.completion), std::move(placemarks), std::move(error));
    return true;
}

bool GeocodingService::fail(const fnd::Error& error) {
    if (pending_.empty()) return false;
    auto lookup = std::move(pending_.front());
    pending_.pop_front();
    deliver(std::move(lookup.completion), {}, error);
    return true;
}

void GeocodingService::cancel(const Geocoder* geocoder) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->geocoder == geocoder) {
            deliver(std::move(it->completion), {}, fnd::Error(kCLErrorDomain, kCLErrorGeocodeCanceled));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

void GeocodingService::forget(const Geocoder* geocoder) {
    for (auto& l : pending_)
        if (l.geocoder == geocoder) l.geocoder = nullptr;
}

bool GeocodingService::has(const Geocoder* geocoder) const {
    for (auto& l : pending_)
        if (l.geocoder == geocoder) return true;
    return false;
}

}  // namespace maps
