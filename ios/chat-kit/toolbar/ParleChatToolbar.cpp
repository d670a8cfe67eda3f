/*
 * Builds and drives the chat input bar. The factories first make the bar a shared object and only
 * then wire its subviews, because the buttons, the text field and the face panel point back to it
 * weakly. Left and right items are laid out from the edges inward, and the text field and the
 * record button fill the span left between them. Height changes come from three places: text
 * growth, a bottom panel and the keyboard notification. Each one moves the top edge, keeps the
 * bottom edge fixed and reports the new height to the delegate, which also decides whether text
 * was sent.
 */
#include "chat-kit/toolbar/ParleChatToolbar.h"

#include <algorithm>
#include <cmath>

#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-kit/emoji/PKTextAttachment.h"
#include "chat-kit/emoji/ParleEmotionEscape.h"
#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/panels/ParleChatBarMoreView.h"
#include "chat-kit/panels/ParleRecordView.h"
#include "chat-kit/toolbar/ParleChatToolbarItem.h"
#include "chat-kit/toolbar/ParleTextView.h"
#include "foundation/Utf16.h"
#include "media/Device.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"

namespace dravo {

namespace {

// The panels' grey: red 240, green 242, blue 247.
ui::Color panelColor() { return ui::Color::colorWithRed(240 / 255.0, 242 / 255.0, 247 / 255.0, 1); }

// Items are stored as generic objects; an entry of any other type becomes null here, and every
// caller skips it.
std::shared_ptr<ParleChatToolbarItem> asItem(const std::shared_ptr<fnd::Object>& entry) {
    return std::dynamic_pointer_cast<ParleChatToolbarItem>(entry);
}

}  // namespace

// The one-argument form makes a group-chat bar with the default paddings and heights.
std::shared_ptr<ParleChatToolbar> ParleChatToolbar::initWithFrame(const ui::Rect& frame) {
    return initWithFrame(frame, ChatToolbarKind::Group);
}

std::shared_ptr<ParleChatToolbar> ParleChatToolbar::initWithFrame(const ui::Rect& frame, ChatToolbarKind type) {
    // Defaults: 8 horizontal and 5 vertical padding, input height from 36 to 150.
    return initWithFrame(frame, kDefaultHorizontalPadding, kDefaultVerticalPadding, kDefaultInputViewMinHeight,
                         kDefaultInputViewMaxHeight, type);
}

std::shared_ptr<ParleChatToolbar> ParleChatToolbar::initWithFrame(const ui::Rect& frame, double horizontalPadding,
                                                                  double verticalPadding, double inputViewMinHeight,
                                                                  double inputViewMaxHeight, ChatToolbarKind type) {
    // Only the class itself can make a Passkey, so outside code must use these factories, and
    // setupSubviews therefore always runs.
    auto bar = std::make_shared<ParleChatToolbar>(Passkey{}, frame, horizontalPadding, verticalPadding,
                                                  inputViewMinHeight, inputViewMaxHeight, type);
    // Buttons, the text field and the face panel hold the bar weakly: it must be shared first.
    bar->setupSubviews();
    return bar;
}

ParleChatToolbar::ParleChatToolbar(Passkey, const ui::Rect& frame, double horizontalPadding, double verticalPadding,
                                   double inputViewMinHeight, double inputViewMaxHeight, ChatToolbarKind type)
    : ui::View(frame),
      horizontalPadding_(horizontalPadding),
      verticalPadding_(verticalPadding),
      inputViewMinHeight_(inputViewMinHeight),
      inputViewMaxHeight_(inputViewMaxHeight),
      chatBarType_(type) {
    // Example with the defaults: 5*2+36 = 46, so a 40-point-tall frame becomes 46 tall; a taller
    // frame is kept as it is.
    const double lowest = verticalPadding * 2 + inputViewMinHeight;
    if (frame.height() < lowest) {
        ui::Rect f = frame;
        f.size.height = lowest;
        setFrame(f);
    }
    // atof reads only the leading number of the version string, so "12.4.1" gives 12.4.
    version_ = std::atof(media::Device::currentDevice().systemVersion().c_str());
    // Every keyboard frame change is routed to keyboardWillChangeFrame, which animates the bar to
    // the keyboard's height.
    observers_.add(fnd::NotificationCenter::defaultCenter(), ui::KeyboardWillChangeFrameNotification,
                   [this](const fnd::Notification& n) { keyboardWillChangeFrame(n); });
}

ParleChatToolbar::~ParleChatToolbar() {
    // Detaches the text view so it no longer refers back to the bar being destroyed.
    if (inputTextView_) inputTextView_->setDelegate({});
}

// Matches the constructor's minimum with the defaults: 5*2+36 = 46.
double ParleChatToolbar::defaultHeight() { return kDefaultVerticalPadding * 2 + kDefaultInputViewMinHeight; }

void ParleChatToolbar::setupSubviews() {
    const ui::Rect b = bounds();
    backgroundImageView_ = std::make_shared<ui::ImageView>(b);
    backgroundImageView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    backgroundImageView_->setBackgroundColor(ui::Color::clearColor());
    // Stretches from a 10-point top cap; if the image is missing, the view stays clear.
    if (auto bg = ParleKitBundle::imageNamed("messageToolbarBg")) backgroundImageView_->setImage(bg->stretchableImageWithLeftCapWidth(0, 10));
    addSubview(backgroundImageView_);

    // The inner strip holds the items and the field, and its height changes only with the text;
    // bottom panels are placed below its maxY.
    toolbarView_ = std::make_shared<ui::View>(b);
    toolbarView_->setBackgroundColor(ui::Color::clearColor());
    toolbarBackgroundImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, b.width(), b.height()));
    toolbarBackgroundImageView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    toolbarView_->addSubview(toolbarBackgroundImageView_);
    addSubview(toolbarView_);

    // This works only once the bar is owned by a shared pointer, which the factories guarantee.
    auto self = sharedSelf<ParleChatToolbar>();
    // The field starts one padding in and is as tall as the bar less both vertical paddings; its x
    // and width are provisional, because setFieldSpan resets them while the items are laid out.
    inputTextView_ = std::make_shared<ParleTextView>(ui::Rect(horizontalPadding_, verticalPadding_,
                                                              b.width() - verticalPadding_ * 2,
                                                              b.height() - verticalPadding_ * 2));
    inputTextView_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    inputTextView_->setScrollEnabled(true);
    inputTextView_->setReturnKeyType(ui::ReturnKeyType::Send);
    inputTextView_->setEnablesReturnKeyAutomatically(true);
    inputTextView_->setPlaceHolder(ParleKitBundle::localizedString("message.toolBar.inputPlaceHolder"));
    inputTextView_->setDelegate(std::weak_ptr<ui::TextViewDelegate>(self));
    inputTextView_->setBackgroundColor(ui::Color::clearColor());
    inputTextView_->layer().setBorderColor(ui::Color::colorWithWhite(0.8, 1.0));
    inputTextView_->layer().setBorderWidth(0.65);
    inputTextView_->layer().setCornerRadius(6);
    // This is the baseline that willShowInputTextViewToHeight measures the next height change
    // against.
    previousTextViewContentHeight_ = textViewContentHeight();
    toolbarView_->addSubview(inputTextView_);

    // The voice/keyboard switch has no highlighted image and no panel.
    auto styleChangeButton = itemButton("chatBar_record", nullptr, "chatBar_keyboard", &ParleChatToolbar::styleButtonAction);
    // Setting the left items also lays them out and moves the field's left edge past them.
    setInputViewLeftItems({std::make_shared<ParleChatToolbarItem>(styleChangeButton, nullptr)});

    // Copies the field's frame so that, in voice mode, the button shows exactly where the field
    // was.
    recordButton_ = std::make_shared<ui::Button>(inputTextView_->frame());
    recordButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
    recordButton_->setTitleColor(ui::Color::darkGrayColor(), ui::ControlState::Normal);
    if (auto bg = ParleKitBundle::imageNamed("chatBar_recordBg"))
        recordButton_->setBackgroundImage(bg->stretchableImageWithLeftCapWidth(10, 10), ui::ControlState::Normal);
    if (auto bg = ParleKitBundle::imageNamed("chatBar_recordSelectedBg"))
        recordButton_->setBackgroundImage(bg->stretchableImageWithLeftCapWidth(10, 10), ui::ControlState::Highlighted);
    recordButton_->setTitle(ParleKitBundle::localizedString("message.toolBar.record.touch"), ui::ControlState::Normal);
    recordButton_->setTitle(ParleKitBundle::localizedString("message.toolBar.record.send"),
                            ui::ControlState::Highlighted);
    // Stays hidden until styleButtonAction enters voice mode.
    recordButton_->setHidden(true);
    // Each touch phase goes to its own handler below; drag exit and drag enter let the screen
    // react to the finger leaving or coming back.
    recordButton_->addTarget(self, &ParleChatToolbar::recordButtonTouchDown, ui::ControlEvents::TouchDown);
    recordButton_->addTarget(self, &ParleChatToolbar::recordButtonTouchUpOutside, ui::ControlEvents::TouchUpOutside);
    recordButton_->addTarget(self, &ParleChatToolbar::recordButtonTouchUpInside, ui::ControlEvents::TouchUpInside);
    recordButton_->addTarget(self, &ParleChatToolbar::recordDragOutside, ui::ControlEvents::TouchDragExit);
    recordButton_->addTarget(self, &ParleChatToolbar::recordDragInside, ui::ControlEvents::TouchDragEnter);
    toolbarView_->addSubview(recordButton_);

    faceButton_ = itemButton("chatBar_face", "chatBar_faceSelected", "chatBar_keyboard",
                             &ParleChatToolbar::panelButtonAction);
    // Calling faceView() here creates the face panel during setup rather than on the first tap;
    // the same holds for moreView() below.
    auto faceItem = std::make_shared<ParleChatToolbarItem>(faceButton_, faceView());
    moreButton_ = itemButton("chatBar_more", "chatBar_moreSelected", "chatBar_keyboard",
                             &ParleChatToolbar::panelButtonAction);
    auto moreItem = std::make_shared<ParleChatToolbarItem>(moreButton_, moreView());
    // Right items are laid out from the right edge in reverse, so more ends up rightmost and face
    // sits to its left.
    setInputViewRightItems({faceItem, moreItem});
}

// A new button has a zero frame, so layout gives it a square as tall as the inner strip less the
// paddings; a null highlighted name skips that state.
std::shared_ptr<ui::Button> ParleChatToolbar::itemButton(const char* normal, const char* highlighted,
                                                         const char* selected,
                                                         void (ParleChatToolbar::*action)(ui::Control&)) {
    auto button = std::make_shared<ui::Button>();
    button->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);
    button->setImage(ParleKitBundle::imageNamed(normal), ui::ControlState::Normal);
    if (highlighted) button->setImage(ParleKitBundle::imageNamed(highlighted), ui::ControlState::Highlighted);
    button->setImage(ParleKitBundle::imageNamed(selected), ui::ControlState::Selected);
    button->addTarget(sharedSelf<ParleChatToolbar>(), action, ui::ControlEvents::TouchUpInside);
    return button;
}

// --- Panels.

std::shared_ptr<ui::View> ParleChatToolbar::recordView() {
    // Created on first request with a fixed 140 by 140 frame at (90, 130).
    if (!recordView_) recordView_ = ParleRecordView::initWithFrame(ui::Rect(90, 130, 140, 140));
    return recordView_;
}

// No item refers to this view; only later delegate calls receive the new one.
void ParleChatToolbar::setRecordView(std::shared_ptr<ui::View> recordView) { recordView_ = std::move(recordView); }

std::shared_ptr<ui::View> ParleChatToolbar::faceView() {
    if (!faceView_) {
        // Placed just below the inner strip; willShowBottomView places it there again each time it
        // is shown.
        auto face = ParleFaceView::initWithFrame(
            ui::Rect(0, toolbarView_ ? toolbarView_->frame().maxY() : 0, frame().width(), kFaceViewHeight));
        face->setDelegate(std::weak_ptr<PKFaceDelegate>(sharedSelf<ParleChatToolbar>()));
        face->setBackgroundColor(panelColor());
        face->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);
        faceView_ = face;
    }
    return faceView_;
}

void ParleChatToolbar::setFaceView(std::shared_ptr<ui::View> faceView) {
    faceView_ = std::move(faceView);
    // The face item must point at the new panel, or else the face button would still open the old
    // one.
    setBottomViewOfItemWithButton(faceButton_, faceView_);
}

std::shared_ptr<ui::View> ParleChatToolbar::moreView() {
    if (!moreView_) {
        auto more = ParleChatBarMoreView::initWithFrame(
            ui::Rect(0, toolbarView_ ? toolbarView_->frame().maxY() : 0, frame().width(), kMoreViewHeight),
            chatBarType_);
        more->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);
        more->setBackgroundColor(panelColor());
        moreView_ = more;
    }
    return moreView_;
}

// Like setFaceView, this re-points the more item so that its button opens the new panel.
void ParleChatToolbar::setMoreView(std::shared_ptr<ui::View> moreView) {
    moreView_ = std::move(moreView);
    setBottomViewOfItemWithButton(moreButton_, moreView_);
}

void ParleChatToolbar::setBottomViewOfItemWithButton(const std::shared_ptr<ui::Button>& button,
                                                     const std::shared_ptr<ui::View>& view) {
    // The buttons are null until setupSubviews has made them.
    if (!button) return;
    // Matches by button identity, and only among the right items.
    for (const auto& entry : rightItems_)
        if (auto item = asItem(entry); item && item->button() == button) item->setButton2View(view);
}

void ParleChatToolbar::setDelegate(std::weak_ptr<PKChatToolbarDelegate> delegate) {
    delegate_ = std::move(delegate);
    // Only the kit's own panel type gets a delegate; a custom view set through setMoreView is left
    // alone.
    auto more = std::dynamic_pointer_cast<ParleChatBarMoreView>(moreView_);
    if (!more) return;
    // The panel follows the bar: a delegate that does not answer the panel
    // leaves it without one, never with the screen it had before.
    more->setDelegate(std::dynamic_pointer_cast<ParleChatBarMoreViewDelegate>(delegate_.lock()));
}

// --- Items.

void ParleChatToolbar::removeItems(const std::vector<std::shared_ptr<fnd::Object>>& items) {
    for (const auto& entry : items) {
        auto item = asItem(entry);
        if (!item) continue;
        // Takes each button and its panel off screen; the caller replaces the vector afterwards.
        if (item->button()) item->button()->removeFromSuperview();
        if (item->button2View()) item->button2View()->removeFromSuperview();
    }
}

void ParleChatToolbar::setInputViewLeftItems(std::vector<std::shared_ptr<fnd::Object>> items) {
    // The old buttons leave the view before layout adds the new ones.
    removeItems(leftItems_);
    leftItems_ = std::move(items);
    layoutLeftItems();
}

void ParleChatToolbar::setInputViewRightItems(std::vector<std::shared_ptr<fnd::Object>> items) {
    removeItems(rightItems_);
    rightItems_ = std::move(items);
    layoutRightItems();
}

namespace {

// A button keeps its own size; a zero height is the bar's inner height less
// the paddings, a zero width the height (a square). Centred vertically.
ui::Size itemSize(const ui::Button& button, double innerHeight, double verticalPadding) {
    ui::Size size = button.frame().size;
    // With the defaults the inner height is 46, and 46 - 10 = 36, so a zero-frame button becomes
    // 36 by 36.
    if (size.height == 0) size.height = innerHeight - verticalPadding * 2;
    if (size.width == 0) size.width = size.height;
    return size;
}

}  // namespace

void ParleChatToolbar::layoutLeftItems() {
    const double innerHeight = toolbarView_->frame().height();
    // Example with the defaults: the switch sits at x = 8 with width 36, so x becomes 8+36+8 = 52
    // and the field starts there.
    double x = horizontalPadding_;
    for (const auto& entry : leftItems_) {
        auto item = asItem(entry);
        if (!item || !item->button()) continue;
        ui::Size size = itemSize(*item->button(), innerHeight, verticalPadding_);
        item->button()->setFrame(ui::Rect(x, (innerHeight - size.height) / 2, size.width, size.height));
        toolbarView_->addSubview(item->button());
        x += size.width + horizontalPadding_;
    }
    // Keeps the field's right edge and moves only its left edge.
    setFieldSpan(x, inputTextView_->frame().maxX());
}

void ParleChatToolbar::layoutRightItems() {
    const double innerHeight = toolbarView_->frame().height();
    // The walk runs from the right edge less one padding, in reverse order, so the last item is
    // rightmost.
    double x = toolbarView_->frame().width() - horizontalPadding_;
    for (auto it = rightItems_.rbegin(); it != rightItems_.rend(); ++it) {
        auto item = asItem(*it);
        if (!item || !item->button()) continue;
        ui::Size size = itemSize(*item->button(), innerHeight, verticalPadding_);
        // Example at width 320: more sits at 276..312 and x becomes 268; face sits at 232..268 and
        // x becomes 224, which becomes the field's right edge.
        item->button()->setFrame(ui::Rect(x - size.width, (innerHeight - size.height) / 2, size.width, size.height));
        toolbarView_->addSubview(item->button());
        x -= size.width + horizontalPadding_;
    }
    // Keeps the field's left edge and moves only its right edge.
    setFieldSpan(inputTextView_->frame().minX(), x);
}

void ParleChatToolbar::setFieldSpan(double left, double right) {
    ui::Rect field = inputTextView_->frame();
    field.origin.x = left;
    field.size.width = right - left;
    // The field and the record button always share the same horizontal span.
    inputTextView_->setFrame(field);
    // The record button takes the field's place, at its own height.
    if (recordButton_) {
        ui::Rect record = recordButton_->frame();
        record.origin.x = left;
        record.size.width = right - left;
        recordButton_->setFrame(record);
    }
}

void ParleChatToolbar::deselectButtons(const std::vector<std::shared_ptr<fnd::Object>>& items,
                                       const ui::Control* except) {
    // The except control is matched by address, so it keeps its state.
    for (const auto& entry : items)
        if (auto item = asItem(entry); item && item->button() && item->button().get() != except)
            item->button()->setSelected(false);
}

// --- Heights.

double ParleChatToolbar::textViewContentHeight() const {
    // The height the text wants at the field's current width, rounded up to whole points so the
    // equality test below compares whole numbers.
    return std::ceil(inputTextView_->sizeThatFits(inputTextView_->frame().size).height);
}

void ParleChatToolbar::willShowInputTextViewToHeight(double toHeight) {
    // Example with the defaults: a content height of 20 becomes 36 and 200 becomes 150, so past
    // the limit the bar stops growing.
    toHeight = std::clamp(toHeight, inputViewMinHeight_, inputViewMaxHeight_);
    if (toHeight == previousTextViewContentHeight_) return;
    // Example: going from 36 to 54 gives a change of 18; the bar's top moves up 18, the bar and
    // the inner strip both grow 18, and the bottom edge stays put.
    const double change = toHeight - previousTextViewContentHeight_;
    ui::Rect bar = frame();
    bar.origin.y -= change;
    bar.size.height += change;
    setFrame(bar);
    ui::Rect inner = toolbarView_->frame();
    inner.size.height += change;
    toolbarView_->setFrame(inner);
    previousTextViewContentHeight_ = toHeight;
    // The delegate gets the whole bar's height, including any panel below.
    if (auto d = delegate_.lock()) d->chatToolbarDidChangeFrameToHeight(frame().height());
}

void ParleChatToolbar::willShowBottomHeight(double bottomHeight) {
    // The target height is the inner strip plus the height of the panel or keyboard.
    const double toHeight = toolbarView_->frame().height() + bottomHeight;
    // With no panel shown and none wanted, nothing changes and the delegate is not called.
    if (bottomHeight == 0 && frame().height() == toolbarView_->frame().height()) return;
    isShowButtomView_ = bottomHeight != 0;
    ui::Rect bar = frame();
    // The bottom edge is kept: with maxY 600 and a target of 46+180 = 226, the new top is 374.
    bar.origin.y = bar.maxY() - toHeight;
    bar.size.height = toHeight;
    setFrame(bar);
    if (auto d = delegate_.lock()) d->chatToolbarDidChangeFrameToHeight(toHeight);
}

void ParleChatToolbar::willShowBottomView(const std::shared_ptr<ui::View>& bottomView) {
    // Asking for the panel already shown, including nullptr twice, does nothing.
    if (bottomView == activityButtomView_) return;
    if (bottomView) {
        // The height is set first, so the bar has room before the panel is placed under the strip.
        willShowBottomHeight(bottomView->frame().height());
        ui::Rect f = bottomView->frame();
        f.origin.y = toolbarView_->frame().maxY();
        bottomView->setFrame(f);
        addSubview(bottomView);
    } else {
        willShowBottomHeight(0);
    }
    // The old panel is taken off screen only after the new one has been added.
    if (activityButtomView_) activityButtomView_->removeFromSuperview();
    activityButtomView_ = bottomView;
}

void ParleChatToolbar::keyboardWillChangeFrame(const fnd::Notification& notification) {
    const auto& info = notification.userInfo;
    auto value = [&info](const char* key) {
        auto it = info.find(key);
        return it == info.end() ? fnd::Value() : it->second;
    };
    const auto begin = ui::rectValue(value(ui::KeyboardFrameBeginUserInfoKey));
    const auto end = ui::rectValue(value(ui::KeyboardFrameEndUserInfoKey));
    // Both frames are required; a notification without them is ignored.
    if (!begin || !end) return;
    const double duration = value(ui::KeyboardAnimationDurationUserInfoKey).doubleValue();
    // The keyboard's curve is shifted 16 bits up so it sits in the options value next to
    // BeginFromCurrentState.
    const auto curve = static_cast<unsigned long>(value(ui::KeyboardAnimationCurveUserInfoKey).integerValue());
    const double screenHeight = ui::Screen::mainScreen().bounds().height();
    // The animation holds the bar weakly, so a bar freed meanwhile is skipped.
    auto weak = weakSelf<ParleChatToolbar>();
    ui::View::animateWithDuration(
        duration, 0, ui::AnimationOption::BeginFromCurrentState | (curve << 16), [weak, begin, end, screenHeight] {
            auto self = weak.lock();
            if (!self) return;
            // A begin frame at the screen's bottom means the keyboard is rising, and an end frame
            // there means it is falling; anything else is a size change while it is shown.
            if (begin->origin.y == screenHeight) {
                // Rising: the keyboard takes the panel's place.
                self->willShowBottomHeight(end->height());
                // The panel is dropped, while isShowButtomView_ stays true because the keyboard
                // now fills that space.
                if (self->activityButtomView_) self->activityButtomView_->removeFromSuperview();
                self->activityButtomView_ = nullptr;
            } else if (end->origin.y == screenHeight) {
                self->willShowBottomHeight(0);
            } else {
                self->willShowBottomHeight(end->height());
            }
        });
}

bool ParleChatToolbar::endEditing(bool force) {
    const bool result = ui::View::endEditing(force);
    // Only the right buttons are deselected; the voice switch keeps its state.
    deselectButtons(rightItems_);
    willShowBottomView(nullptr);
    return result;
}

void ParleChatToolbar::cancelTouchRecord() {
    // Only the kit's own overlay is told; it ends as if the finger had lifted inside and then
    // leaves the screen.
    if (auto record = std::dynamic_pointer_cast<ParleRecordView>(recordView_)) {
        record->recordButtonTouchUpInside();
        record->removeFromSuperview();
    }
}

// --- Buttons.

void ParleChatToolbar::clearText() {
    inputTextView_->setText("");
    // Called directly so the bar's height follows the now empty field.
    textViewDidChange(*inputTextView_);
}

void ParleChatToolbar::styleButtonAction(ui::Control& sender) {
    // The button toggles itself, and its new state picks the mode.
    sender.setSelected(!sender.isSelected());
    const bool voice = sender.isSelected();
    // Entering voice mode closes any panel and drops the typed text and the keyboard; leaving it
    // brings the keyboard back, and the keyboard notification then resizes the bar.
    if (voice) {
        deselectButtons(rightItems_);
        deselectButtons(leftItems_, &sender);
        willShowBottomView(nullptr);
        clearText();
        inputTextView_->resignFirstResponder();
    } else {
        inputTextView_->becomeFirstResponder();
    }
    auto weak = weakSelf<ParleChatToolbar>();
    // Only visibility changes here: the button and the field swap, since both fill the same span.
    ui::View::animateWithDuration(kModeAnimationDuration, 0, 0, [weak, voice] {
        if (auto self = weak.lock()) {
            self->recordButton_->setHidden(!voice);
            self->inputTextView_->setHidden(voice);
        }
    });
}

void ParleChatToolbar::panelButtonAction(ui::Control& sender) {
    sender.setSelected(!sender.isSelected());
    // Only one right button stays selected, and the voice switch turns off so the field shows
    // again.
    deselectButtons(rightItems_, &sender);
    deselectButtons(leftItems_);
    if (!sender.isSelected()) {
        // The keyboard takes the panel's place as it rises.
        inputTextView_->becomeFirstResponder();
        return;
    }
    inputTextView_->resignFirstResponder();
    std::shared_ptr<ui::View> panel;
    // The panel is the item's second view; a sender not found among the right items gives none,
    // and the bar then closes its panel.
    for (const auto& entry : rightItems_)
        if (auto item = asItem(entry); item && item->button().get() == &sender) panel = item->button2View();
    willShowBottomView(panel);
    auto weak = weakSelf<ParleChatToolbar>();
    ui::View::animateWithDuration(kModeAnimationDuration, 0, 0, [weak] {
        if (auto self = weak.lock()) {
            self->recordButton_->setHidden(true);
            self->inputTextView_->setHidden(false);
        }
    });
}

void ParleChatToolbar::recordButtonTouchDown(ui::Control&) {
    // recordView() creates the overlay if needed, so the delegate always receives a view.
    if (auto d = delegate_.lock()) d->didStartRecordingVoiceAction(recordView());
}

void ParleChatToolbar::recordButtonTouchUpOutside(ui::Control&) {
    if (auto d = delegate_.lock()) d->didCancelRecordingVoiceAction(recordView());
}

void ParleChatToolbar::recordButtonTouchUpInside(ui::Control& sender) {
    // No second touch while the screen finishes the recording.
    sender.setEnabled(false);
    if (auto d = delegate_.lock()) d->didFinishRecoingVoiceAction(recordView());
    // Enabled again as soon as the delegate returns, so the guard lasts only for that call.
    sender.setEnabled(true);
}

void ParleChatToolbar::recordDragOutside(ui::Control&) {
    if (auto d = delegate_.lock()) d->didDragOutsideAction(recordView());
}

void ParleChatToolbar::recordDragInside(ui::Control&) {
    if (auto d = delegate_.lock()) d->didDragInsideAction(recordView());
}

// --- Text field.

bool ParleChatToolbar::textViewShouldBeginEditing(ui::TextView&) {
    // The delegate hears first; then every item is deselected, the voice switch included, and
    // editing is always allowed.
    if (auto d = delegate_.lock()) d->inputTextViewWillBeginEditing(*inputTextView_);
    deselectButtons(leftItems_);
    deselectButtons(rightItems_);
    return true;
}

void ParleChatToolbar::textViewDidBeginEditing(ui::TextView&) {
    if (auto d = delegate_.lock()) d->inputTextViewDidBeginEditing(*inputTextView_);
}

bool ParleChatToolbar::shouldChangeTextInRange(ui::TextView& textView, fnd::Range, const std::string& replacement) {
    // Only a lone newline, which is what the send key types, is intercepted; other text, including
    // pasted text with line breaks, passes through.
    if (replacement != "\n") return true;
    // The send key sends; it never becomes a line of the text.
    if (auto d = delegate_.lock(); d && d->didSendText(textView.text())) clearText();
    // The newline is always refused; if the delegate does not answer, the text stays in the field.
    return false;
}

void ParleChatToolbar::textViewDidChange(ui::TextView&) { willShowInputTextViewToHeight(textViewContentHeight()); }

// --- Face panel.

void ParleChatToolbar::selectedFacialView(const std::optional<std::string>& text, bool isDelete) {
    ui::AttributedString content = inputTextView_->attributedText();
    // Edits a copy of the styled text; the cursor is a UTF-16 offset taken from the start of the
    // selection.
    const std::size_t cursor = inputTextView_->selectedRange().location;
    if (isDelete || !text || text->empty()) {
        // The whole character before the cursor: an emoji with its parts, or one letter.
        if (content.length() > 0 && cursor > 0) {
            // Example: a flag made of four UTF-16 units before cursor 6 starts at 2, so units 2..5
            // go and the cursor lands at 2.
            const std::size_t start =
                fnd::utf16::rangeOfComposedCharacterSequenceAtIndex(content.string(), cursor - 1).location;
            content.deleteCharactersInRange(fnd::Range{start, cursor - start});
            inputTextView_->setAttributedText(content);
            inputTextView_->setSelectedRange(fnd::Range{start, 0});
        }
    } else {
        // The shared escape helper turns the picked text into styled text at the field's font; it
        // goes in at the cursor, and the cursor moves past it.
        ui::AttributedString inserted =
            ParleEmotionEscape::sharedInstance().attStringFromTextForInputView(*text, inputTextView_->font());
        content.insertAttributedString(inserted, cursor);
        inputTextView_->setAttributedText(content);
        inputTextView_->setSelectedRange(fnd::Range{cursor + inserted.length(), 0});
    }
    // Recomputes the bar's height after the edit.
    textViewDidChange(*inputTextView_);
}

void ParleChatToolbar::sendFace() {
    // An empty field sends nothing; without a delegate the text stays as it is.
    if (inputTextView_->text().empty()) return;
    auto d = delegate_.lock();
    if (!d) return;
    // Inline pictures go back to their codes, from the end so earlier ranges stay put.
    ui::AttributedString content = inputTextView_->attributedText();
    auto attachments = content.attachments();
    for (auto it = attachments.rbegin(); it != attachments.rend(); ++it) {
        auto picture = std::dynamic_pointer_cast<PKTextAttachment>(it->second);
        // Attachments of other types are left unchanged.
        if (picture) content.replaceCharactersInRange(it->first, ui::AttributedString(picture->imageName()));
    }
    // Cleared only when the delegate answers.
    if (d->didSendText(content.string())) clearText();
}

void ParleChatToolbar::sendFaceWithEmotion(const std::shared_ptr<ParleEmotion>& emotion) {
    if (!emotion) return;
    // Sends the emotion's title with the emotion itself under pk_emotion; the answer is ignored
    // and the field is not cleared.
    if (auto d = delegate_.lock())
        d->didSendText(emotion->emotionTitle,
                       fnd::Dictionary{{kEmotionExtKey, fnd::Value(std::static_pointer_cast<fnd::Object>(emotion))}});
    textViewDidChange(*inputTextView_);
}

}  // namespace dravo
