/*
 * Builds the share overlay: a half-transparent black button covers the whole screen, and a white
 * strip along the bottom holds one image button and caption for each entry of the target table.
 * Each button's tag is its index in that table, and shareAction sends that tag out, so the table's
 * order decides what each tag means.
 */
#include "app/testscreens/ShareView.h"

#include <string>

#include "common/util/ETUIUtil.h"
#include "foundation/NotificationCenter.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace dravo {
namespace {

struct Target {
    const char* image;
    const char* title;
};
// By button tag.
constexpr Target kTargets[] = {
    {"fenxiang_weixin", "微信"},
    {"fenxiang_pengyouquan", "朋友圈"},
    {"fenxiang_qq", "QQ好友"},
    {"fenxiang_weibo", "微博"},
};

}  // namespace

// build runs only after make_shared returns, because build calls sharedSelf to wire up the button
// targets.
std::shared_ptr<ShareView> ShareView::initWithDelegate(std::weak_ptr<fnd::Object> delegate) {
    auto view = std::make_shared<ShareView>(std::move(delegate));
    view->build();
    return view;
}

void ShareView::build() {
    ui::Size screen = ui::Screen::mainScreen().bounds().size;
    const double w = screen.width, h = screen.height;
    setFrame(ui::Rect(0, 0, w, h));
    auto self = sharedSelf<ShareView>();

    // The dimmed button is added before the panel, so the panel sits above it and taps on the
    // panel never reach the dimmed button.
    backButton_ = std::make_shared<ui::Button>(ui::Rect(0, 0, w, h));
    backButton_->setBackgroundColor(ui::Color::blackColor());
    backButton_->setAlpha(0.5);
    backButton_->addTarget(self, &ShareView::backButtonClick, ui::ControlEvents::TouchUpInside);
    addSubview(backButton_);

    shareBackView_ = ETUIUtil::drawViewWithFrame(ui::Rect(0, h - kPanelHeight, w, kPanelHeight), ui::Color::whiteColor());
    addSubview(shareBackView_);

    // The targets split the width into equal square cells; for example, a width of 375 gives cells
    // of 93.75, so the tag 2 button starts at x 187.5.
    const double f = w / 4;
    long tag = 0;
    for (const auto& target : kTargets) {
        ui::Rect frame(f * static_cast<double>(tag), 0, f, f);
        // A missing image leaves the button empty.
        auto button = ETUIUtil::drawButtonInView(shareBackView_, frame, target.image,
                                                 {self, &ShareView::shareAction}, tag);
        // The caption overlaps the bottom 15 points of its cell; with f at 93.75 it runs from y
        // 78.75 to 98.75, which stays inside the 104-point panel.
        auto label = ETUIUtil::drawLabelInView(shareBackView_, ui::Rect(frame.origin.x, f - 15, f, 20),
                                               ui::Font::systemFontOfSize(14), target.title,
                                               ui::Color::colorWithRed(0.49, 0.49, 0.49, 1));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setBackgroundColor(ui::Color::clearColor());
        ++tag;
    }
}

void ShareView::backButtonClick() { removeFromSuperview(); }

void ShareView::shareAction(ui::Control& sender) {
    fnd::NotificationCenter::defaultCenter().post(kShareNotification, nullptr,
                                                  fnd::Dictionary{{"tag", std::to_string(sender.tag())}});
}

}  // namespace dravo
