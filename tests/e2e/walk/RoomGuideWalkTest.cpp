// The first-use guide of the consultation room as the demo walk meets it: over
// the room on the first visit of a group, paged and closed by its pictures
// before anything else in the room is touched.
#include <memory>

#include "WalkTestSupport.h"
#include "support/UiHarness.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Window.h"

namespace walktest {
namespace {

class RoomGuideWalk : public dravo::test::PlatformTest {};

// The guide's pictures still on the app's window.
std::size_t guidePictures() {
    auto window = ui::Application::sharedApplication().keyWindow();
    return dravo::test::findViews(window, [](ui::View& v) {
               auto* picture = dynamic_cast<ui::ImageView*>(&v);
               return picture && picture->image() && picture->image()->name().starts_with("advice_alert0");
           }).size();
}

TEST_F(RoomGuideWalk, TheDemoWalksFirstVisitPagesAndClosesTheGuide) {
    auto run = runDravo({});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(linesInOrder(run, {
                                      "> tap 咨询律师",
                                      "== 聊天室 ==",
                                      "> tap advice_alert01",
                                      "> tap advice_alert02",
                                      "> wait 1",
                                      "> pull",
                                      "> tap 合同",
                                  }));
    ASSERT_TRUE(ui::Application::sharedApplication().keyWindow());
    EXPECT_EQ(guidePictures(), 0u) << "the guide is closed";
}

}  // namespace
}  // namespace walktest
