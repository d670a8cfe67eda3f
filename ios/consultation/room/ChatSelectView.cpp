/*
 * Builds the header's three titles and the sliding underline, and keeps them in step. `build`
 * sizes the view between the header buttons and gives each title a third of its width, with the
 * title's index as its tag. It then marks the middle title and places the underline under it. A
 * tap goes through `buttonClick`, which resizes the fonts, animates the underline and forwards the
 * button to the delegate. The `setMoveVIew` calls move the underline without animation.
 */
#include "consultation/room/ChatSelectView.h"

#include "common/util/ETUIUtil.h"
#include "ui/Animation.h"
#include "ui/Screen.h"

namespace dravo {
namespace {

// 60 pt on each side are the header's back and phone buttons.
constexpr double kSideRoom = 60;
// 20 pt leaves room for the status bar; 44 pt is the header's bar height.
constexpr double kTop = 20;
constexpr double kHeight = 44;

}  // namespace

std::shared_ptr<ChatSelectView> ChatSelectView::initWithDelegate(std::weak_ptr<fnd::Object> delegate) {
    auto view = std::make_shared<ChatSelectView>(std::move(delegate));
    view->build();
    return view;
}

void ChatSelectView::build() {
    const double screenWidth = ui::Screen::mainScreen().bounds().width();
    // On a 375 pt screen the selector is 375 − 120 = 255 pt wide.
    setFrame(ui::Rect(kSideRoom, kTop, screenWidth - 2 * kSideRoom, kHeight));
    // With a width of 255, each third is 85 pt.
    const double third = frame().width() / 3;
    contractButton_ = makeTitle(0, "合同");
    consultationButton_ = makeTitle(1, "咨询");
    serviceButton_ = makeTitle(2, "服务");
    markTitle(1);
    moveView_ = std::make_shared<ui::View>(
        ui::Rect(underlineX(1), kHeight - kUnderlineHeight, third - 2 * kUnderlineInset, kUnderlineHeight));
    moveView_->setBackgroundColor(ui::Color::whiteColor());
    addSubview(moveView_);
}

std::shared_ptr<ui::Button> ChatSelectView::makeTitle(long tag, const char* title) {
    const double third = frame().width() / 3;
    // The title widths come from `frame()`, so `build` must set the frame before the titles are
    // made. The tag passed here becomes the button tag that `buttonClick` and the delegate read.
    auto button = ETUIUtil::drawButtonInView(sharedSelf<ChatSelectView>(),
                                             ui::Rect(third * static_cast<double>(tag), 2, third, kHeight - 2),
                                             std::nullopt, {sharedSelf<ChatSelectView>(), &ChatSelectView::buttonClick},
                                             tag);
    button->setTitle(std::string(title), ui::ControlState::Normal);
    return button;
}

double ChatSelectView::underlineX(long tag) const {
    // Tag 2 on a 255 pt view: 255 × 2 / 3 + 16 = 186.
    return frame().width() * static_cast<double>(tag) / 3 + kUnderlineInset;
}

void ChatSelectView::markTitle(long tag) {
    long index = 0;
    // The order of this list gives the index: contract 0, consultation 1, service 2, matching the
    // tags from `build`. A missing button is skipped but still counted.
    for (const auto& button : {contractButton_, consultationButton_, serviceButton_}) {
        if (button) button->titleLabel()->setFont(ui::Font::systemFontOfSize(index == tag ? kMarkedFontSize : kTitleFontSize));
        ++index;
    }
}

void ChatSelectView::moveUnderline(long tag) {
    if (!moveView_) return;
    ui::Rect r = moveView_->frame();
    r.origin.x = underlineX(tag);
    moveView_->setFrame(r);
}

void ChatSelectView::setMoveVIewLeft() { moveUnderline(0); }
void ChatSelectView::setMoveVIewMiddle() { moveUnderline(1); }
void ChatSelectView::setMoveVIewRight() { moveUnderline(2); }

void ChatSelectView::buttonClick(ui::Control& sender) {
    auto* button = dynamic_cast<ui::Button*>(&sender);
    if (!button) return;
    const long tag = button->tag();
    markTitle(tag);
    // The position is compared exactly; the underline only animates when it is not already under
    // the tapped title.
    if (moveView_ && moveView_->frame().origin.x != underlineX(tag)) {
        std::weak_ptr<ChatSelectView> weak = sharedSelf<ChatSelectView>();
        // A weak capture, so a pending animation does not keep the view alive.
        ui::Animation::animate(kSlideDuration, 0, 0, [weak, tag] {
            if (auto self = weak.lock()) self->moveUnderline(tag);
        });
    }
    // The delegate is stored as a plain object. A delegate that does not implement
    // ChatSelectViewDelegate hears nothing. A tap on the title already marked is still reported.
    if (auto delegate = std::dynamic_pointer_cast<ChatSelectViewDelegate>(this->delegate()))
        delegate->chatSelectButtonClickWithTag(*button);
}

}  // namespace dravo
