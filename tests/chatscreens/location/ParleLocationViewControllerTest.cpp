// The map screen in send and show mode, played against the platform's location
// services and geocoding service: the test moves the device and answers the
// address lookups, in order or not.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/hud/Wispbox.h"
#include "chat-screens/categories/HUD.h"
#include "chat-screens/location/ParleLocationViewController.h"
#include "maps/Geocoder.h"
#include "maps/Location.h"
#include "media/Device.h"
#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/BarItem.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"

namespace dravo::test {
namespace {

using maps::LocationCoordinate2D;

// One recorded delegate call: the coordinates passed, and the address, which the type allows to be
// absent.
struct SentLocation {
    double latitude, longitude;
    std::optional<std::string> address;
};

// Delegate that only appends each sendLocationLatitude call to `sent`, so a test can check how
// many sends happened and with what values. It does nothing else, so any pop of the screen comes
// from the screen itself.
struct RecordingDelegate : PKLocationViewDelegate {
    std::vector<SentLocation> sent;
    void sendLocationLatitude(double latitude, double longitude, const std::optional<std::string>& address) override {
        sent.push_back({latitude, longitude, address});
    }
};

// Each test gets a key window whose root is a navigation controller over an empty root screen. The
// location screen is pushed onto it, so a pop shows up as `root` becoming the top controller
// again.
class LocationScreenTest : public PlatformTest {
protected:
    void SetUp() override {
        window = std::make_shared<ui::Window>();
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // The bar starts hidden, unanimated. This lets tests see the screen show it on push and
        // hide it again when the screen leaves.
        nav->setNavigationBarHidden(true, false);
        runUntilIdle();
    }

    // Pushes the screen animated, then drains the run loop, so the screen has loaded, appeared and
    // started any locating before the test inspects it.
    std::shared_ptr<ParleLocationViewController> open(std::shared_ptr<ParleLocationViewController> screen) {
        nav->pushViewController(screen, true);
        runUntilIdle();
        return screen;
    }
    std::shared_ptr<ParleLocationViewController> openSendMode() {
        return open(std::make_shared<ParleLocationViewController>());
    }

    // Moves the simulated device and drains the run loop. In send mode each update leaves one
    // reverse lookup pending with the shared geocoding service until it is answered or failed.
    void locate(LocationCoordinate2D where) {
        maps::LocationServices::shared().simulateLocation(where);
        runUntilIdle();
    }
    // Answers the pending lookup at index `lookup` with one placemark at `where` named `name`, and
    // returns false if there was no such lookup. Indices refer to the list as it stands, so
    // answering index 0 twice answers two lookups in arrival order.
    bool answer(std::size_t lookup, LocationCoordinate2D where, const std::string& name) {
        bool ok = maps::GeocodingService::shared().answerAt(lookup, {std::make_shared<maps::Placemark>(where, name)});
        runUntilIdle();
        return ok;
    }

    // Enabled only when a right bar item exists and is enabled. Show mode has no such item, so
    // this is false there.
    static bool sendEnabled(ParleLocationViewController& screen) {
        auto item = screen.navigationItem()->rightBarButtonItem();
        return item && item->isEnabled();
    }
    // The progress hint is up when the screen's HUD shows the locating text.
    bool hintShown(ParleLocationViewController& screen) {
        // Time is advanced first so a hint that is fading is judged at its end state, not
        // part-way.
        advance(1);  // let any fade end
        auto hud = HUD::HUD(screen);
        // Needs both the locating text and full opacity, so a HUD left in place but faded out
        // counts as hidden.
        return hud && hud->labelText() == "正在定位..." && hud->alpha() == 1;
    }
    static std::vector<LocationCoordinate2D> pins(ParleLocationViewController& screen) {
        std::vector<LocationCoordinate2D> out;
        for (auto& a : screen.mapView()->annotations()) out.push_back(a->coordinate());
        return out;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> nav;
};

// Send mode end to end: a press before any address does nothing. One location plus one answered
// lookup then enables send, and the next press reports once and pops.
TEST_F(LocationScreenTest, SendModeWaitsForAnAddressBeforeItCanSend) {
    auto screen = openSendMode();
    EXPECT_EQ(screen->title(), "位置");
    EXPECT_FALSE(nav->isNavigationBarHidden()) << "the screen shows the bar";
    auto attributes = nav->navigationBar()->titleTextAttributes();
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->foregroundColor, ui::Color::whiteColor());
    EXPECT_EQ(attributes->font, ui::Font::boldSystemFontOfSize(18));
    auto send = std::dynamic_pointer_cast<ui::Button>(screen->navigationItem()->rightBarButtonItem()->customView());
    ASSERT_TRUE(send);
    EXPECT_EQ(send->titleForState(ui::ControlState::Normal), "发送");
    EXPECT_EQ(send->frame().size, ui::Size(60, 44));

    EXPECT_TRUE(screen->mapView()->showsUserLocation());
    EXPECT_FALSE(sendEnabled(*screen));
    EXPECT_TRUE(hintShown(*screen));
    auto manager = screen->locationManager();
    ASSERT_TRUE(manager);
    // The screen configures its own manager with a distance filter of 5 and the navigation-grade
    // accuracy constant.
    EXPECT_EQ(manager->distanceFilter(), 5);
    EXPECT_EQ(manager->desiredAccuracy(), maps::kCLLocationAccuracyBestForNavigation);

    auto delegate = std::make_shared<RecordingDelegate>();
    screen->setDelegate(delegate);
    screen->navigationItem()->rightBarButtonItem()->press();
    EXPECT_TRUE(delegate->sent.empty()) << "no sending before an address";
    EXPECT_EQ(nav->topViewController(), screen);

    locate({31.23, 121.47});
    // One location update gives exactly one pending lookup. Send stays off until that lookup is
    // answered.
    ASSERT_EQ(maps::GeocodingService::shared().pendingCount(), 1u);
    EXPECT_FALSE(sendEnabled(*screen)) << "located, but no address yet";
    // The only lookup is index 0. Its placemark name becomes the address and the pin, and the map
    // zooms to a 0.01 by 0.01 span.
    ASSERT_TRUE(answer(0, {31.23, 121.47}, "人民广场"));
    EXPECT_TRUE(sendEnabled(*screen));
    EXPECT_FALSE(hintShown(*screen));
    EXPECT_EQ(screen->addressString(), "人民广场");
    EXPECT_EQ(pins(*screen), (std::vector<LocationCoordinate2D>{{31.23, 121.47}}));
    EXPECT_EQ(screen->mapView()->region().span, maps::CoordinateSpanMake(0.01, 0.01));

    screen->navigationItem()->rightBarButtonItem()->press();
    ASSERT_EQ(delegate->sent.size(), 1u);
    EXPECT_EQ(delegate->sent[0].latitude, 31.23);
    EXPECT_EQ(delegate->sent[0].longitude, 121.47);
    EXPECT_EQ(delegate->sent[0].address, "人民广场");
    // The pop is animated, so the run loop must drain before the top controller changes.
    runUntilIdle();
    EXPECT_EQ(nav->topViewController(), root) << "sent, the screen leaves";
    EXPECT_TRUE(nav->isNavigationBarHidden()) << "and hides the bar again";
}

// An answer with no placemarks and a failed lookup must both leave the screen as if nothing came
// back: no address, no pin, send off, hint still up.
TEST_F(LocationScreenTest, ALookupWithoutAnAddressChangesNothing) {
    struct Case {
        const char* name;
        bool fail;
    };
    for (const auto& c : {Case{"no placemarks", false}, Case{"lookup failed", true}}) {
        auto screen = openSendMode();
        locate({39.9, 116.4});
        auto& service = maps::GeocodingService::shared();
        // Either call returns false when nothing is pending, so the assert also proves that
        // locating queued a lookup.
        ASSERT_TRUE(c.fail ? service.fail(fnd::Error(maps::kCLErrorDomain, 2)) : service.answer({})) << c.name;
        runUntilIdle();
        EXPECT_FALSE(sendEnabled(*screen)) << c.name;
        EXPECT_TRUE(hintShown(*screen)) << c.name;
        EXPECT_FALSE(screen->addressString()) << c.name;
        EXPECT_TRUE(pins(*screen).empty()) << c.name;
        // Each case pops its screen, so the next case pushes a fresh one onto the same root.
        nav->popViewControllerAnimated(false);
        runUntilIdle();
    }
}

// Two updates give two lookups. Whatever order their answers arrive in, the screen must end on the
// second place; a late answer for the first place must not overwrite it.
TEST_F(LocationScreenTest, OnlyTheNewestAddressCounts) {
    const LocationCoordinate2D first{31.20, 121.40}, second{31.25, 121.50};
    struct Case {
        const char* name;
        // With {0, 0} the list shrinks after the first answer, so first is answered and then
        // second. With {1, 0}, second is answered first and then the remaining first.
        std::vector<std::size_t> answerOrder;  // indices into the lookups still waiting
        std::vector<const char*> names;        // in answer order
    };
    const Case cases[] = {
        {"in order", {0, 0}, {"first", "second"}},
        {"the older answer comes late", {1, 0}, {"second", "first"}},
    };
    for (const auto& c : cases) {
        auto screen = openSendMode();
        // A position known from the case before is looked up at once; that lookup fails.
        while (maps::GeocodingService::shared().fail(fnd::Error(maps::kCLErrorDomain, 2))) {
        }
        runUntilIdle();
        locate(first);
        locate(second);
        // Exactly two, because the drain loop above failed any lookup left over from a position
        // the screen already knew when it opened.
        ASSERT_EQ(maps::GeocodingService::shared().pendingCount(), 2u) << c.name;
        // Copied before answering, because answering removes entries. The copy checks that the
        // lookups were made for first and then second.
        const auto coordinates = maps::GeocodingService::shared().pendingCoordinates();
        for (std::size_t i = 0; i < c.answerOrder.size(); ++i) {
            const std::string name = c.names[i];
            // Each placemark sits at the coordinate its name refers to, so a late "first" answer
            // would really point elsewhere.
            ASSERT_TRUE(answer(c.answerOrder[i], name == "first" ? first : second, name)) << c.name;
        }
        EXPECT_EQ(coordinates, (std::vector<LocationCoordinate2D>{first, second})) << c.name;
        // One pin only: the late first answer neither adds a second pin nor moves the pin at
        // second.
        EXPECT_EQ(pins(*screen), std::vector<LocationCoordinate2D>{second}) << c.name << ": one pin, at the second place";
        EXPECT_EQ(screen->currentLocationCoordinate(), second) << c.name;
        EXPECT_EQ(screen->mapView()->centerCoordinate(), second) << c.name;
        EXPECT_EQ(screen->addressString(), "second") << c.name;
        nav->popViewControllerAnimated(false);
        runUntilIdle();
    }
}

TEST_F(LocationScreenTest, SendingWithoutADelegateStillLeaves) {
    auto screen = openSendMode();
    locate({22.54, 114.06});
    ASSERT_TRUE(answer(0, {22.54, 114.06}, "福田"));
    ASSERT_FALSE(screen->delegate());
    // Taps the button view itself rather than pressing the bar item, so the button's own action is
    // what must pop the screen when there is no delegate.
    EXPECT_TRUE(tap(screen->navigationItem()->rightBarButtonItem()->customView()));
    runUntilIdle();
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(LocationScreenTest, TheBackButtonLeaves) {
    auto screen = openSendMode();
    // The left item is a 44 by 44 button carrying a 12 by 21 arrow image. Tapping it pops the
    // screen and the bar hides again.
    auto back = std::dynamic_pointer_cast<ui::Button>(screen->navigationItem()->leftBarButtonItem()->customView());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frame().size, ui::Size(44, 44));
    auto arrow = back->imageForState(ui::ControlState::Normal);
    ASSERT_TRUE(arrow) << "the kit's back arrow";
    EXPECT_EQ(arrow->size(), ui::Size(12, 21));
    back->tap();
    runUntilIdle();
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

// With services off the screen makes no manager and asks for no authorization. With no updates
// coming, the hint stays up and send stays off.
TEST_F(LocationScreenTest, WithServicesOffNoManagerIsMadeAndTheHintStays) {
    maps::LocationServices::shared().setEnabled(false);
    auto screen = openSendMode();
    EXPECT_FALSE(screen->locationManager());
    EXPECT_TRUE(maps::LocationServices::shared().authorizationRequests().empty());
    EXPECT_TRUE(hintShown(*screen));
    EXPECT_FALSE(sendEnabled(*screen));
}

// Any locating failure removes the hint and keeps send off. An alert appears only for code 0: no
// title, the recovery suggestion as its message (none if absent), and one cancel button. Denied
// and code 8 show no alert even when a suggestion is given.
TEST_F(LocationScreenTest, ALocatingFailureHidesTheHintAndCodeZeroExplains) {
    struct Case {
        long code;
        std::optional<std::string> suggestion;
        bool alert;
    };
    const Case cases[] = {
        {0, "请在设置中打开定位服务", true},
        {0, std::nullopt, true},
        {maps::kCLErrorDenied, "请在设置中打开定位服务", false},
        {8, std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto screen = openSendMode();
        const auto alertsBefore = shownAlerts().size();
        fnd::Dictionary info;
        // The suggestion travels in the error's user info under the localized recovery suggestion
        // key; cases without one leave the info empty.
        if (c.suggestion) info[fnd::LocalizedRecoverySuggestionErrorKey] = fnd::Value(*c.suggestion);
        maps::LocationServices::shared().simulateLocationFailure(fnd::Error(maps::kCLErrorDomain, c.code, info));
        runUntilIdle();
        EXPECT_FALSE(hintShown(*screen)) << c.code;
        EXPECT_FALSE(sendEnabled(*screen)) << c.code;
        ASSERT_EQ(shownAlerts().size(), alertsBefore + (c.alert ? 1 : 0)) << c.code;
        if (c.alert) {
            auto alert = topAlert();
            ASSERT_TRUE(alert);
            EXPECT_FALSE(alert->title());
            EXPECT_EQ(alert->message(), c.suggestion);
            EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "确定");
            // Dismisses the alert so it does not stay on top into the next case.
            EXPECT_TRUE(pressAlertButton("确定"));
        }
        nav->popViewControllerAnimated(false);
        runUntilIdle();
    }
}

TEST_F(LocationScreenTest, AnUndecidedAuthorizationAsksForWhenInUse) {
    struct Case {
        const char* systemVersion;
        maps::AuthorizationStatus status;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        // Before version 8 the screen asks only when the manager reports the status undecided.
        {"7.1", maps::AuthorizationStatus::NotDetermined, {"whenInUse"}},
        {"7.1", maps::AuthorizationStatus::Denied, {}},
        {"7.1", maps::AuthorizationStatus::AuthorizedAlways, {}},
        // From version 8 the screen asks as it starts, and again when told the status is undecided.
        {"8.0", maps::AuthorizationStatus::AuthorizedWhenInUse, {"whenInUse"}},
        {"8.0", maps::AuthorizationStatus::NotDetermined, {"whenInUse", "whenInUse"}},
    };
    for (const auto& c : cases) {
        // Version and status are set before opening, so they are in place when the screen starts
        // its manager.
        media::Device::currentDevice().setSystemVersion(c.systemVersion);
        auto& services = maps::LocationServices::shared();
        services.setAuthorizationStatus(c.status);
        // Requests accumulate across cases, so only those after this count belong to the current
        // case.
        const auto before = services.authorizationRequests().size();
        openSendMode();
        const std::vector<std::string> requests(services.authorizationRequests().begin() + static_cast<long>(before),
                                                services.authorizationRequests().end());
        EXPECT_EQ(requests, c.requests) << c.systemVersion << " status " << static_cast<int>(c.status);
        nav->popViewControllerAnimated(false);
        runUntilIdle();
    }
}

// Show mode is built with a coordinate. The map centres on it at a 0.01 span with one pin, and
// there is no address, send item, manager, user-location display or hint.
TEST_F(LocationScreenTest, ShowModeCentresAndPinsTheGivenPlace) {
    auto screen = open(std::make_shared<ParleLocationViewController>(LocationCoordinate2D{39.9, 116.4}));
    const auto region = screen->mapView()->region();
    EXPECT_EQ(region.center, (LocationCoordinate2D{39.9, 116.4}));
    EXPECT_EQ(region.span, maps::CoordinateSpanMake(0.01, 0.01));
    EXPECT_EQ(pins(*screen), (std::vector<LocationCoordinate2D>{{39.9, 116.4}}));
    EXPECT_FALSE(screen->addressString());
    EXPECT_FALSE(screen->navigationItem()->rightBarButtonItem()) << "nothing to send";
    EXPECT_FALSE(screen->locationManager());
    EXPECT_FALSE(screen->mapView()->showsUserLocation());
    EXPECT_FALSE(HUD::HUD(*screen) && HUD::HUD(*screen)->alpha() > 0) << "no hint";

    // A device update in show mode must not queue any lookup.
    maps::LocationServices::shared().simulateLocation({31.2, 121.5});
    runUntilIdle();
    EXPECT_EQ(maps::GeocodingService::shared().pendingCount(), 0u) << "show mode looks nothing up";
}

}  // namespace
}  // namespace dravo::test
