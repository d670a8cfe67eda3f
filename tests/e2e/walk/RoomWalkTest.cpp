// The demo walk through the consultation room: its contract cards paged to
// their end, the service banners, the call offer and the header's way back.
#include "WalkTestSupport.h"

#include <algorithm>

#include "foundation/UserDefaults.h"
#include "main/StepPlayer.h"

namespace walktest {
namespace {

class RoomWalk : public dravo::test::PlatformTest {};

TEST_F(RoomWalk, TheDemoWalkPagesTheContractsShowsTheServicesOffersACallAndLeaves) {
    // A draft left from an earlier visit to a form goes when the room is left.
    fnd::UserDefaults::standardUserDefaults().setObject(fnd::Value(std::string("旧草稿")), "DRAFTREMARKS");
    // With no arguments, dravo plays its demo walk. The draft set just above must survive until
    // the room is left.
    auto run = runDravo({});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    // The expected lines must appear in this order, though other output may lie between them.
    EXPECT_TRUE(linesInOrder(run, {
                                      "> tap 咨询律师",
                                      "== 聊天室 ==",
                                      "  <合同>",
                                      "  <咨询>",
                                      "  <服务>",
                                      "  (picture) backarrow",
                                      "  (picture) phone",
                                      "> pull",
                                      "> wait 1",
                                      "> tap 合同",
                                      "  房屋租赁合同",
                                      "  劳动合同",
                                      "  (picture) check",
                                      "  我要审合同",
                                      "  我要写合同",
                                      "> tap 咨询",
                                      "> tap phone",
                                      "(alert) 是否拨打律师电话？ <取消> <确认>",
                                      "> answer 取消",
                                      "> scroll",
                                      "  装修合同",
                                      "> scroll",
                                      "  运输合同",
                                      "  没有更多数据了",
                                      "> tap 服务",
                                      "  (picture) plug101.png",
                                      "  (picture) plug102.png",
                                      "  (picture) plug103.png",
                                      "> back",
                                      "> back",
                                      "== 首页 ==",
                                  }));
    // The first scroll brings the second page; the last two cards show only on the second.
    const auto lines = run.lines();
    // The inner find locates the first scroll, and the +1 moves past it, so the outer find lands
    // on the second scroll. Everything before that is the first page plus one scroll.
    const auto second = std::find(std::find(lines.begin(), lines.end(), "> scroll") + 1, lines.end(), "> scroll");
    ASSERT_NE(second, lines.end());
    // 运输合同 only comes with the second scroll's page, so it must not appear before it.
    EXPECT_EQ(std::count(lines.begin(), second, "  运输合同"), 0) << run.out;
    // The end-of-data notice shows once, so scrolling after the last page brings no further page.
    EXPECT_EQ(countLine(run, "  没有更多数据了"), 1u) << run.out;
    // The call offer is shown once; answering 取消 closes it and nothing brings it back.
    EXPECT_EQ(countLine(run, "(alert) 是否拨打律师电话？ <取消> <确认>"), 1u);
    // A draft key that is still present would mean the room was left some other way than through
    // its own back button.
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults().stringForKey("DRAFTREMARKS").has_value())
        << "left through the room's own back button";
}

TEST(RoomWalkSteps, TapAndScrollAreUnderstoodAndDescribed) {
    // The three lines, including "back", must parse together with no error.
    const auto parsed = dravo::console::parseSteps("tap phone\nscroll\nback\n");
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    ASSERT_EQ(parsed.steps.size(), 3u);
    EXPECT_EQ(parsed.steps[1].kind, dravo::console::Step::Kind::Scroll);
    EXPECT_EQ(dravo::console::describeStep(parsed.steps[1]), "scroll");
    // scroll takes no argument, so any extra word makes the line an error.
    EXPECT_FALSE(dravo::console::parseSteps("scroll down\n").error.empty());
}

}  // namespace
}  // namespace walktest
