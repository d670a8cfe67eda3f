/*
 * Drives the map, location-manager and geocoding layers through the shared LocationServices and
 * GeocodingService objects, using test-side calls that simulate positions, failures and
 * authorization answers, or that answer pending lookups. Delegates such as MapEvents and
 * AuthorizationEvents only record what reaches them. Each test asserts on those vectors after
 * runUntilIdle drains the main queue, which is where every report is expected to land. The tests
 * also check that a map or manager released before the queue drains hears nothing, while a lookup
 * whose geocoder is dropped still completes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maps/Geocoder.h"
#include "maps/LocationManager.h"
#include "maps/MapView.h"
#include "support/Harness.h"

namespace {

using namespace maps;

// Records every map callback in arrival order; the tests read updates and failures by position and
// use regionChanges as a count of real region changes.
struct MapEvents : MapViewDelegate {
    std::vector<LocationCoordinate2D> updates;
    std::vector<long> failures;
    int regionChanges = 0;
    void didUpdateUserLocation(MapView&, UserLocation& user) override {
        // ASSERT in a void override only returns from this callback, so a missing location fails
        // the test without recording an update.
        ASSERT_TRUE(user.location());
        updates.push_back(user.location()->coordinate());
    }
    void didFailToLocateUserWithError(MapView&, const fnd::Error& e) override { failures.push_back(e.code); }
    void regionDidChangeAnimated(MapView&, bool) override { ++regionChanges; }
};

struct AuthorizationEvents : LocationManagerDelegate {
    std::vector<AuthorizationStatus> seen;
    void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus s) override { seen.push_back(s); }
};

class MapsTest : public dravo::test::PlatformTest {};

TEST_F(MapsTest, MapHearsTheDevicesPositionsAndFailuresWhileShowingTheUser) {
    auto map = std::make_shared<MapView>(ui::Rect(0, 0, 375, 603));
    auto events = std::make_shared<MapEvents>();
    map->setDelegate(events);
    auto& services = LocationServices::shared();

    // A position known before tracking starts is not delivered yet; once tracking is on, the map
    // picks it up as its first update.
    services.simulateLocation({39.9, 116.4});
    runUntilIdle();
    EXPECT_TRUE(events->updates.empty()) << "not tracking the user yet";

    map->setShowsUserLocation(true);
    EXPECT_TRUE(events->updates.empty()) << "updates arrive on the main queue";
    runUntilIdle();
    ASSERT_EQ(events->updates.size(), 1u) << "the position already known";
    services.simulateLocation({31.2, 121.5});
    // The failure comes after the second position and is expected not to clear it, so the user
    // location still reads the last good coordinate.
    services.simulateLocationFailure(fnd::Error(kCLErrorDomain, kCLErrorLocationUnknown));
    runUntilIdle();
    EXPECT_EQ(events->updates.back(), (LocationCoordinate2D{31.2, 121.5}));
    EXPECT_EQ(map->userLocation()->coordinate(), (LocationCoordinate2D{31.2, 121.5}));
    EXPECT_EQ(events->failures, std::vector<long>{kCLErrorLocationUnknown});

    map->setShowsUserLocation(false);
    // With tracking off the simulated position is dropped, so the count stays at the two updates
    // seen so far.
    services.simulateLocation({0, 0});
    runUntilIdle();
    EXPECT_EQ(events->updates.size(), 2u);

    // A map that is gone hears nothing (and nothing crashes).
    map->setShowsUserLocation(true);
    services.simulateLocation({1, 1});
    // The update is queued before the map is released, so draining the queue afterwards checks
    // that a pending delivery to a released map is dropped.
    map.reset();
    runUntilIdle();
    EXPECT_EQ(events->updates.size(), 2u);
}

TEST_F(MapsTest, RegionAndAnnotations) {
    auto map = std::make_shared<MapView>(ui::Rect(0, 0, 320, 480));
    auto events = std::make_shared<MapEvents>();
    map->setDelegate(events);
    auto region = CoordinateRegionMake({39.9, 116.4}, CoordinateSpanMake(0.01, 0.01));
    // The region is already within range, so fitting returns it unchanged and the animated set
    // counts as one change.
    map->setRegion(map->regionThatFits(region), true);
    EXPECT_EQ(map->region(), region);
    EXPECT_TRUE(map->lastRegionChangeAnimated());
    EXPECT_EQ(events->regionChanges, 1);
    map->setRegion(region, false);
    EXPECT_EQ(events->regionChanges, 1) << "the same region is no change";

    struct Case {
        CoordinateRegion asked, fitted;
    };
    // Fitting clamps latitude to 90 (95 becomes 90), brings longitude back into range (190 becomes
    // 190 − 360 = −170) and clamps each span between 0 and 180 (500 becomes 180, −3 becomes 0).
    for (auto c : {Case{{{95, 10}, {1, 1}}, {{90, 10}, {1, 1}}}, Case{{{0, 190}, {1, 1}}, {{0, -170}, {1, 1}}},
                   Case{{{0, 0}, {500, -3}}, {{0, 0}, {180, 0}}}}) {
        auto fitted = map->regionThatFits(c.asked);
        EXPECT_DOUBLE_EQ(fitted.center.latitude, c.fitted.center.latitude);
        EXPECT_DOUBLE_EQ(fitted.center.longitude, c.fitted.center.longitude);
        EXPECT_EQ(fitted.span, c.fitted.span);
    }

    auto pin = std::make_shared<PointAnnotation>();
    pin->setCoordinate({39.9, 116.4});
    map->addAnnotation(pin);
    // Adding the same annotation twice keeps one entry.
    map->addAnnotation(pin);
    ASSERT_EQ(map->annotations().size(), 1u);
    map->removeAnnotation(pin);
    // The coordinate changes while the pin is off the map; re-adding it shows the new coordinate,
    // not the one it had when first added.
    pin->setCoordinate({40, 116});
    map->addAnnotation(pin);
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->annotations()[0]->coordinate(), (LocationCoordinate2D{40, 116}));
}

TEST_F(MapsTest, ManagerHearsTheStatusOnceThenEveryAnswer) {
    auto& services = LocationServices::shared();
    EXPECT_TRUE(LocationManager::locationServicesEnabled());
    auto manager = std::make_shared<LocationManager>();
    auto events = std::make_shared<AuthorizationEvents>();
    manager->setDelegate(events);
    runUntilIdle();
    // Setting a delegate yields one report of the current status after the queue drains, even
    // though nothing changed.
    ASSERT_EQ(events->seen, std::vector<AuthorizationStatus>{AuthorizationStatus::NotDetermined});

    manager->requestWhenInUseAuthorization();
    EXPECT_TRUE(services.isAuthorizationPromptShown());
    EXPECT_EQ(services.authorizationRequests(), std::vector<std::string>{"whenInUse"});
    // answerAuthorization succeeds only while a prompt is up; the answer reaches the delegate on
    // the main queue and becomes the class-wide status.
    ASSERT_TRUE(services.answerAuthorization(AuthorizationStatus::AuthorizedWhenInUse));
    runUntilIdle();
    EXPECT_EQ(events->seen.back(), AuthorizationStatus::AuthorizedWhenInUse);
    EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::AuthorizedWhenInUse);

    // Decided: asking again shows nothing.
    manager->requestAlwaysAuthorization();
    EXPECT_FALSE(services.isAuthorizationPromptShown());

    // A system without the requests: nothing is asked.
    services.setAuthorizationRequestsAvailable(false);
    EXPECT_FALSE(manager->respondsToRequestAlwaysAuthorization());
    manager->requestWhenInUseAuthorization();
    // The count stays at two: the earlier always request still counts, while requests made after
    // they are switched off are expected to add nothing.
    EXPECT_EQ(services.authorizationRequests().size(), 2u);

    manager.reset();
    services.setAuthorizationStatus(AuthorizationStatus::Denied);
    runUntilIdle();
    // Two reports means NotDetermined and AuthorizedWhenInUse; the later Denied is not delivered
    // because the manager was released first.
    EXPECT_EQ(events->seen.size(), 2u) << "a manager that is gone hears nothing";
}

TEST_F(MapsTest, ReverseLookupsCompleteWhenTheTestAnswers) {
    auto& service = GeocodingService::shared();
    struct Result {
        std::vector<std::string> names;
        std::optional<long> error;
    };
    std::vector<Result> results;
    // Keeps only placemark names and the error code, in completion order, so results can be
    // compared after the placemarks themselves are gone.
    auto record = [&](const std::vector<std::shared_ptr<Placemark>>& marks, const std::optional<fnd::Error>& e) {
        Result r;
        for (auto& m : marks) r.names.push_back(m->name());
        if (e) r.error = e->code;
        results.push_back(r);
    };
    {
        // The app drops its geocoder at once; the lookup goes on.
        Geocoder geocoder;
        // The geocoder goes out of scope right after this call, yet the lookup stays pending and
        // is counted and answered below.
        geocoder.reverseGeocodeLocation(Location(39.9, 116.4), record);
        EXPECT_TRUE(geocoder.isGeocoding());
    }
    Geocoder second;
    second.reverseGeocodeLocation(Location(31.2, 121.5), record);
    Geocoder third;
    third.reverseGeocodeLocation(Location(1, 2), record);
    // Pending lookups queue in request order, oldest first.
    ASSERT_EQ(service.pendingCount(), 3u);
    EXPECT_EQ(service.pendingCoordinates()[0], (LocationCoordinate2D{39.9, 116.4}));

    // answer resolves the oldest pending lookup; the empty answer that follows resolves the second
    // lookup with the no-result error.
    ASSERT_TRUE(service.answer({std::make_shared<Placemark>(LocationCoordinate2D{39.9, 116.4}, "天安门广场")}));
    ASSERT_TRUE(service.answer({}));
    // Cancelling the third lookup completes it with the canceled error rather than dropping its
    // completion.
    third.cancelGeocode();
    EXPECT_TRUE(results.empty()) << "completions run on the main queue";
    runUntilIdle();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].names, std::vector<std::string>{"天安门广场"});
    EXPECT_FALSE(results[0].error);
    EXPECT_EQ(results[1].error, kCLErrorGeocodeFoundNoResult);
    EXPECT_EQ(results[2].error, kCLErrorGeocodeCanceled);
    // Like answer, fail returns false once no lookup is pending.
    EXPECT_FALSE(service.fail(fnd::Error("x", 1))) << "nothing left to answer";
}

TEST_F(MapsTest, ATestAnswersOrFailsAChosenLookup) {
    auto& service = GeocodingService::shared();
    std::vector<std::string> heard;
    // Each completion is tagged with its caller's name; who points to a string literal, so
    // capturing the pointer by value is enough.
    auto record = [&](const char* who) {
        return [&heard, who](const std::vector<std::shared_ptr<Placemark>>& marks, const std::optional<fnd::Error>& e) {
            heard.push_back(std::string(who) + ":" + (e ? "error " + std::to_string(e->code) : marks.front()->name()));
        };
    };
    Geocoder geocoder;
    geocoder.reverseGeocodeLocation(Location(1, 1), record("first"));
    geocoder.reverseGeocodeLocation(Location(2, 2), record("second"));
    geocoder.reverseGeocodeLocation(Location(3, 3), record("third"));

    // Index 3 is past the three pending lookups, so both calls are refused and nothing is removed.
    EXPECT_FALSE(service.answerAt(3, {std::make_shared<Placemark>(LocationCoordinate2D{9, 9}, "x")})) << "no fourth lookup";
    EXPECT_FALSE(service.failAt(3, fnd::Error("x", 1)));
    ASSERT_EQ(service.pendingCount(), 3u) << "a refused answer takes nothing";

    // Indices refer to the current pending list: after answering index 2 and failing index 0, the
    // one lookup left is {2, 2}, which is now index 0.
    ASSERT_TRUE(service.answerAt(2, {std::make_shared<Placemark>(LocationCoordinate2D{3, 3}, "three")}));
    ASSERT_TRUE(service.failAt(0, fnd::Error(kCLErrorDomain, 2)));
    EXPECT_EQ(service.pendingCoordinates(), (std::vector<LocationCoordinate2D>{{2, 2}}));
    ASSERT_TRUE(service.answerAt(0, {}));
    runUntilIdle();
    // Completions arrive in answering order, not request order; the empty answer gives the
    // no-result error, printed as code 8.
    EXPECT_EQ(heard, (std::vector<std::string>{"third:three", "first:error 2", "second:error 8"}));
}

TEST_F(MapsTest, AStandInServiceAnswersEachLookupAsItIsMade) {
    auto& service = GeocodingService::shared();
    std::vector<std::string> heard;
    auto record = [&heard](const std::vector<std::shared_ptr<Placemark>>& marks, const std::optional<fnd::Error>& e) {
        heard.push_back(e ? "error " + std::to_string(e->code) : marks.front()->name());
    };
    const LocationCoordinate2D home{31.2304, 121.4737};
    // With an answerer set, each lookup is resolved at once from its coordinate; only the home
    // coordinate yields a placemark, and any other gets an empty answer.
    service.setAnswerer([home](LocationCoordinate2D c) {
        std::vector<std::shared_ptr<Placemark>> marks;
        if (c == home) marks.push_back(std::make_shared<Placemark>(c, "人民广场"));
        return marks;
    });
    Geocoder geocoder;
    geocoder.reverseGeocodeLocation(Location(home), record);
    geocoder.reverseGeocodeLocation(Location(1, 2), record);
    EXPECT_EQ(service.pendingCount(), 0u) << "nothing waits for a test's answer";
    EXPECT_TRUE(heard.empty()) << "the completions come on the main queue";
    runUntilIdle();
    // The second lookup, at a coordinate the answerer does not know, gets the no-result error,
    // code 8.
    EXPECT_EQ(heard, (std::vector<std::string>{"人民广场", "error 8"}));

    // Without the stand-in, lookups wait again.
    service.setAnswerer({});
    geocoder.reverseGeocodeLocation(Location(home), record);
    runUntilIdle();
    EXPECT_EQ(service.pendingCount(), 1u);
    EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
