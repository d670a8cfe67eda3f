/*
 * Keeps reverse-geocoding lookups in one shared GeocodingService, in a deque in the order they
 * were made, until something answers them. A lookup is answered by index, by the answerer at the
 * moment it is added, or canceled per geocoder. Whatever the outcome, take first removes the
 * lookup, and deliver then posts its completion to the main queue. A geocoder that is destroyed
 * only clears its owner pointer, so its lookups stay pending and can still be answered.
 */
#include "maps/Geocoder.h"

#include "foundation/Dispatch.h"
#include "foundation/Singletons.h"

namespace maps {

void Geocoder::reverseGeocodeLocation(const Location& location, GeocodeCompletionHandler completion) {
    GeocodingService::shared().add({this, location.coordinate(), std::move(completion)});
}

Geocoder::~Geocoder() {
    // Its lookups stay answerable. Clearing the pointer stops a later geocoder at the same address
    // from matching them in has or cancel.
    if (GeocodingService::shared().has(this)) GeocodingService::shared().forget(this);
}

void Geocoder::cancelGeocode() { GeocodingService::shared().cancel(this); }
bool Geocoder::isGeocoding() const { return GeocodingService::shared().has(this); }

GeocodingService& GeocodingService::shared() {
    static fnd::Shared<GeocodingService> instance;
    return instance.get();
}

void GeocodingService::add(Lookup lookup) {
    pending_.push_back(std::move(lookup));
    // The lookup just pushed sits at index size-1. Even answered here, its completion runs later,
    // on the main queue.
    if (answerer_) answerAt(pending_.size() - 1, answerer_(pending_.back().coordinate));
}

std::vector<LocationCoordinate2D> GeocodingService::pendingCoordinates() const {
    std::vector<LocationCoordinate2D> out;
    for (auto& l : pending_) out.push_back(l.coordinate);
    return out;
}

void GeocodingService::deliver(GeocodeCompletionHandler completion, std::vector<std::shared_ptr<Placemark>> placemarks,
                               std::optional<fnd::Error> error) {
    // An empty completion is dropped, but the lookup has already been removed.
    if (!completion) return;
    // Asynchronous, so even an answer given inside add never calls back before
    // reverseGeocodeLocation returns.
    fnd::dispatch::mainQueue().async([completion = std::move(completion), placemarks = std::move(placemarks),
                                      error = std::move(error)] { completion(placemarks, error); });
}

std::optional<GeocodingService::Lookup> GeocodingService::take(std::size_t index) {
    // An index past the end gives nothing, which answerAt and failAt report as false.
    if (index >= pending_.size()) return std::nullopt;
    auto it = pending_.begin() + static_cast<std::ptrdiff_t>(index);
    Lookup lookup = std::move(*it);
    // Erasing shifts later lookups down: after taking index 0 of three, the old index 2 becomes
    // index 1.
    pending_.erase(it);
    return lookup;
}

bool GeocodingService::answer(std::vector<std::shared_ptr<Placemark>> placemarks) {
    return answerAt(0, std::move(placemarks));
}

bool GeocodingService::fail(const fnd::Error& error) { return failAt(0, error); }

bool GeocodingService::answerAt(std::size_t index, std::vector<std::shared_ptr<Placemark>> placemarks) {
    auto lookup = take(index);
    if (!lookup) return false;
    std::optional<fnd::Error> error;
    // An empty list is reported as kCLErrorGeocodeFoundNoResult, with no placemarks.
    if (placemarks.empty()) error = fnd::Error(kCLErrorDomain, kCLErrorGeocodeFoundNoResult);
    deliver(std::move(lookup->completion), std::move(placemarks), std::move(error));
    return true;
}

bool GeocodingService::failAt(std::size_t index, const fnd::Error& error) {
    auto lookup = take(index);
    if (!lookup) return false;
    deliver(std::move(lookup->completion), {}, error);
    return true;
}

void GeocodingService::cancel(const Geocoder* geocoder) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->geocoder == geocoder) {
            deliver(std::move(it->completion), {}, fnd::Error(kCLErrorDomain, kCLErrorGeocodeCanceled));
            // The completion is moved out before the erase. Taking the returned iterator avoids
            // skipping the next lookup.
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
