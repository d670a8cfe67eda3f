/*
 * Tests the service list's cell and its record model. ServiceCell sizes its banner from the screen
 * width and the screen's current mode, so each case sets both before building its cell.
 * ServiceListModel::getServiceModel turns a JSON array into records and keeps only the objects in
 * it. Against the networking sandbox, each cell given a record loads its banner from the record's
 * title URL, with one request per picture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "common/networking/XYNetworking.h"
#include "common/util/ETColor.h"
#include "common/networking/NetworkingTestSupport.h"
#include "consultation-pages/services/ServiceCell.h"
#include "consultation-pages/services/ServiceListModel.h"
#include "net/RemoteImageCache.h"
#include "support/UiHarness.h"
#include "ui/Screen.h"

namespace dravo {
namespace {

using ServiceCellTest = test::PlatformTest;

TEST_F(ServiceCellTest, TheBannerIsSizedByTheScreenModeAndCentred) {
    struct Case {
        const char* what;
        double screenWidth;
        std::optional<ui::Size> mode;
        ui::Rect banner;
    };
    // Worked: at width 414 the banner is 414 - 2 × 10 = 394 wide. The zoomed mode keeps 394 on a
    // 375 screen, centred at (375 - 394) / 2 = -9.5. The unknown 1536-wide mode on a 768 screen
    // gives (768 - 394) / 2 = 187. With no mode at all, the 414 width alone decides.
    const Case cases[] = {
        {"6 Plus zoomed", 375, ui::Size{1125, 2001}, {-9.5, 10, 394, 153}},
        {"6 Plus", 414, ui::Size{1242, 2208}, {10, 10, 394, 153}},
        {"6", 375, ui::Size{750, 1334}, {10, 10, 355, 137.5}},
        {"5", 320, ui::Size{640, 1136}, {10, 10, 300, 116}},
        {"4", 320, ui::Size{640, 960}, {10, 10, 300, 116}},
        {"a mode not known", 768, ui::Size{1536, 2048}, {187, 10, 394, 153}},
        {"no modes", 414, std::nullopt, {10, 10, 394, 153}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::setScreenSize(c.screenWidth, 667);
        ui::Screen::mainScreen().setCurrentModeSize(c.mode);
        auto cell = ServiceCell::initWithStyle(ui::TableViewCellStyle::Default, "service");
        auto banner = cell->bannerImage();
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->frame(), c.banner);
        EXPECT_EQ(banner->superview(), cell->contentView());
        EXPECT_TRUE(banner->clipsToBounds());
        EXPECT_EQ(banner->layer().cornerRadius(), 5);
    }
}

TEST_F(ServiceCellTest, RecordsTakeNumbersOrTextsAndSkipWhatIsNoRecord) {
    // The array holds a full record, a bare number, and records whose pid and mprice come as a
    // number, a string or null.
    const fnd::Value json = fnd::Value::fromJSON(R"([
        {"title": "http://h/images/plug101.png", "infourl": "http://h/web/info/101", "pid": "101",
         "sname": "合同审核", "mprice": 199, "intr": "律师逐条审核您的合同"},
        7,
        {"title": "http://h/images/plug102.png", "pid": 102, "mprice": "499.00"},
        {"pid": 103.0, "mprice": null}
    ])");
    auto records = ServiceListModel::getServiceModel(json);
    // The bare 7 is not an object and is dropped.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]->title, "http://h/images/plug101.png");
    EXPECT_EQ(records[0]->infourl, "http://h/web/info/101");
    EXPECT_EQ(records[0]->sname, "合同审核");
    EXPECT_EQ(records[0]->intr, "律师逐条审核您的合同");
    struct Expect {
        const char* pid;
        const char* mprice;
    };
    // pid becomes text whatever its JSON type, so 102 and 103.0 both read as plain digits. mprice
    // keeps its value, and description() prints 199, the string 499.00 unchanged, and null as
    // <null>.
    const Expect expected[] = {{"101", "199"}, {"102", "499.00"}, {"103", "<null>"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i]->pid, expected[i].pid) << i;
        EXPECT_EQ(records[i]->mprice.description(), expected[i].mprice) << i;
    }
    // Input that is no array, whether empty or a single dictionary, gives no records.
    EXPECT_TRUE(ServiceListModel::getServiceModel(fnd::Value()).empty());
    EXPECT_TRUE(ServiceListModel::getServiceModel(fnd::Dictionary{{"pid", "1"}}).empty());
}

class ServiceListTest : public test::NetworkingTest {};

TEST_F(ServiceListTest, EachServiceOfTheRoomShowsItsOwnBanner) {
    test::JsonOutcome list;
    XYNetworking::GET("service/pluglist.aspx", apiBase(), {{"sid", "7"}, {"tok", "demo-token"}}, list.success(),
                      list.fail());
    // The transfer must end and its callback must run on the main loop before successes is
    // counted.
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    runUntilIdle();
    ASSERT_EQ(list.successes, 1);

    auto records = ServiceListModel::getServiceModel(list.json["returnObject"]["plugarray"]);
    ASSERT_EQ(records.size(), 3u);
    std::vector<std::shared_ptr<ServiceCell>> rows;
    for (const auto& record : records) {
        auto cell = ServiceCell::initWithStyle(ui::TableViewCellStyle::Default, "service");
        cell->setContent(fnd::Value(std::static_pointer_cast<fnd::Object>(record)));
        rows.push_back(cell);
    }
    // setContent starts the banner downloads, and they need the same wait before the images are
    // read.
    ASSERT_TRUE(net::HttpClient::waitForIdle());
    runUntilIdle();

    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(records[i]->title);
        auto banner = rows[i]->bannerImage();
        EXPECT_EQ(net::RemoteImageCache::imageURL(*banner), fnd::URL::URLWithString(records[i]->title));
        ASSERT_TRUE(banner->image()) << "the banner came";
        EXPECT_EQ(banner->image()->pixelAt(0, 0), ETColor::colorWithHex(0x23C0B1, 1));
        // One request per picture: no banner was fetched twice, or by another cell's record.
        EXPECT_EQ(server.requestsTo("/images/plug" + records[i]->pid + ".png").size(), 1u);
    }
    // The sandbox writes each title as a full URL on its own origin, which is why requests are
    // matched by path.
    EXPECT_EQ(records[0]->title, server.origin() + "/images/plug101.png");
}

}  // namespace
}  // namespace dravo
