// The map screen as the conversation screen opens it, on the loopback IM
// service: from the more panel, where the user's place is located, looked up
// and sent to the peer; and from a location row, which shows the place written.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ReceivingTestSupport.h"
#include "chat-kit/bubbles/ParleBubbleView.h"
#include "chat-kit/cells/ParleMessageCell.h"
#include "chat-kit/panels/ParleChatBarMoreView.h"
#include "chat-kit/toolbar/ParleChatToolbar.h"
#include "chat-screens/location/ParleLocationViewController.h"
#include "im/ImMessageBody.h"
#include "maps/Geocoder.h"
#include "maps/Location.h"
#include "ui/BarItem.h"

namespace dravo::test {
namespace {

using maps::LocationCoordinate2D;

// Adds two readers to the loopback conversation fixture: the map screen when it is on top of the
// stack, or null otherwise, and the coordinates of every annotation on that map, in the map view's
// order.
class LocationThroughConversationTest : public ConversationOnLoopback {
protected:
    std::shared_ptr<ParleLocationViewController> mapOnTop() const {
        return std::dynamic_pointer_cast<ParleLocationViewController>(navigation->topViewController());
    }
    static std::vector<LocationCoordinate2D> pins(ParleLocationViewController& map) {
        std::vector<LocationCoordinate2D> out;
        for (auto& a : map.mapView()->annotations()) out.push_back(a->coordinate());
        return out;
    }
};

TEST_F(LocationThroughConversationTest, ThePlacePickedOnTheMapReachesThePeer) {
    auto screen = open();
    // The chat page of the pager, where the input bar is.
    screen->backView()->setContentOffset({320, 0});
    runUntilIdle();
    auto bar = std::dynamic_pointer_cast<ParleChatToolbar>(screen->chatToolbar());
    auto more = std::dynamic_pointer_cast<ParleChatBarMoreView>(screen->chatBarMoreView());
    // The more panel's location button is reached only through the toolbar's more button.
    ASSERT_TRUE(bar && more);
    ASSERT_TRUE(tap(bar->moreButton()));
    runUntilIdle();
    ASSERT_TRUE(tap(more->locationButton()));
    runUntilIdle();

    auto map = mapOnTop();
    ASSERT_TRUE(map) << "the more panel's location opens the map";
    EXPECT_TRUE(map->isSendLocation());
    auto send = map->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isEnabled()) << "nothing to send before the address is known";

    const LocationCoordinate2D bund{31.2304, 121.4737};
    // A simulated location fix starts a reverse geocode; answering its request 0 with a placemark
    // named "外滩" supplies the address, and only then is the send button enabled.
    maps::LocationServices::shared().simulateLocation(bund);
    runUntilIdle();
    ASSERT_TRUE(maps::GeocodingService::shared().answerAt(0, {std::make_shared<maps::Placemark>(bund, "外滩")}));
    runUntilIdle();
    ASSERT_TRUE(send->isEnabled());
    // The send item is tapped through its custom view, as a user's touch would reach it.
    ASSERT_TRUE(tap(send->customView()));
    runUntilIdle();

    EXPECT_EQ(navigation->topViewController(), screen) << "the map leaves once it has sent";
    ASSERT_FALSE(peer.delegate->received.empty());
    // back() is the newest message the peer received, the one just sent.
    auto got = peer.delegate->received.back();
    EXPECT_EQ(got->from(), kMe);
    ASSERT_EQ(got->bodies().size(), 1u);
    const auto& body = *got->bodies()[0];
    EXPECT_EQ(body.messageBodyType(), im::ImMessageBodyType::Location);
    // Coordinates are compared as doubles within a few units in the last place, since they travel
    // through the message body.
    EXPECT_DOUBLE_EQ(body.latitude(), bund.latitude);
    EXPECT_DOUBLE_EQ(body.longitude(), bund.longitude);
    EXPECT_EQ(body.address(), "外滩");

    // The user's own row shows the place too.
    ASSERT_FALSE(rows(*screen).empty());
    // The last row is the message just sent, so its model carries the user's own copy.
    auto own = modelOf(*screen, rows(*screen).back());
    ASSERT_TRUE(own);
    // bodyType returns a long, hence the cast of the enum.
    EXPECT_EQ(own->bodyType(), static_cast<long>(im::ImMessageBodyType::Location));
    EXPECT_EQ(own->address(), "外滩");
}

TEST_F(LocationThroughConversationTest, ATappedLocationRowShowsThePlaceWritten) {
    // The address beside the pin is the one the message carries; a message
    // without one shows the pin alone.
    const struct {
        const char* written;
        std::optional<std::string> shown;
    } cases[] = {{"天安门", "天安门"}, {"", std::nullopt}};
    auto screen = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        // Each round writes a new message from the peer at the same coordinates, so only the
        // address differs.
        auto written = peerWrites(im::ImMessageBody::location(39.9, 116.4, c.written));
        ASSERT_TRUE(written);
        auto r = rows(*screen);
        // The row index is found by message id and becomes the row of section 0.
        auto at = std::find(r.begin(), r.end(), written->messageId());
        ASSERT_NE(at, r.end());
        auto cell = std::dynamic_pointer_cast<ParleMessageCell>(
            screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(at - r.begin(), 0)));
        ASSERT_TRUE(cell);
        // The tap goes to the bubble's gesture, not to the row's selection.
        ASSERT_TRUE(tapGesture(cell->bubbleView()));
        runUntilIdle();

        auto map = mapOnTop();
        ASSERT_TRUE(map) << "the tapped row opens the map";
        EXPECT_FALSE(map->isSendLocation());
        EXPECT_EQ(map->mapView()->region().center, (LocationCoordinate2D{39.9, 116.4}));
        // Opens centred on the message's coordinates with a span of 0.01 in both directions.
        EXPECT_EQ(map->mapView()->region().span, maps::CoordinateSpanMake(0.01, 0.01));
        EXPECT_EQ(pins(*map), (std::vector<LocationCoordinate2D>{{39.9, 116.4}}));
        EXPECT_EQ(map->addressString(), c.shown);
        EXPECT_EQ(maps::GeocodingService::shared().pendingCount(), 0u) << "the map looks nothing up";
        EXPECT_FALSE(map->navigationItem()->rightBarButtonItem()) << "nothing to send";

        // The back item pops the map, so the next round starts again from the conversation.
        ASSERT_TRUE(tap(map->navigationItem()->leftBarButtonItem()->customView()));
        runUntilIdle();
        EXPECT_EQ(navigation->topViewController(), screen);
    }
}

}  // namespace
}  // namespace dravo::test
