/*
 * Lays out and drives the more panel. initWithFrame constructs the view and then builds it;
 * setupSubviews places the fixed buttons in slots 0 to 2, adds slots 3 and 4 for one-to-one chats,
 * and sizes the panel. insertItemWithImage, updateItemWithImage and removeItematIndex add, restyle
 * and remove buttons at run time. maxIndex_ is the highest used slot, and every placement goes
 * through slotFrame and the tag 1000 plus slot, so slots, tags and frames stay in step. Taps go to
 * a weakly held delegate, so once the delegate is gone they do nothing.
 */
#include "chat-kit/panels/ParleChatBarMoreView.h"

#include "chat-kit/bundle/ParleKitBundle.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/PageControl.h"

namespace dravo {

namespace {

// Two rows of four.
constexpr long kSlotsPerPage = 8;
constexpr long kSlotsPerRow = 4;
constexpr double kPageControlHeight = 20;
// Appearance key under which initialize registers the default background colour.
constexpr const char* kBackgroundColorProperty = "moreViewBackgroundColor";

// At slot 4 a second row starts, which the one-row height would leave out of reach.
constexpr long kFirstSlotOfSecondRow = 4;

}  // namespace

// Runs from every constructor; the check keeps any colour already registered, so later calls
// change nothing.
void ParleChatBarMoreView::initialize() {
    auto& appearance = ui::Appearance::of<ParleChatBarMoreView>();
    if (!appearance.value(kBackgroundColorProperty))
        appearance.set(kBackgroundColorProperty, std::optional<ui::Color>(ui::Color::whiteColor()),
                       &ParleChatBarMoreView::setMoreViewBackgroundColor);
}

// setupSubviews runs after make_shared, so the view already has its owning pointer when
// setupSubviews hands out sharedSelf as delegate and target.
std::shared_ptr<ParleChatBarMoreView> ParleChatBarMoreView::initWithFrame(const ui::Rect& frame,
                                                                          ChatToolbarKind type) {
    auto view = std::make_shared<ParleChatBarMoreView>(frame, type);
    view->setupSubviews();
    return view;
}

ParleChatBarMoreView::ParleChatBarMoreView(const ui::Rect& frame, ChatToolbarKind type)
    : ui::View(frame), type_(type) {
    initialize();
}

// For a 320-point panel the inset is (320 - 200) / 5 = 24. Slot 5 is page 0, column 1, row 1,
// giving x 24*2 + 50 = 98 and y 80. Slot 9 is page 1, column 1, row 0, giving x 320 + 98 = 418 and
// y 10.
ui::Rect ParleChatBarMoreView::slotFrame(long slot) const {
    const double width = frame().size.width;
    // Equal gaps: four buttons and five gaps fill the width.
    const double inset = (width - kSlotsPerRow * kButtonSize) / (kSlotsPerRow + 1);
    // Integer division happens before the conversion, so page, column and row are whole numbers.
    const auto page = static_cast<double>(slot / kSlotsPerPage);
    const auto column = static_cast<double>(slot % kSlotsPerRow);
    const auto row = static_cast<double>((slot % kSlotsPerPage) / kSlotsPerRow);
    return ui::Rect(page * width + inset * (column + 1) + kButtonSize * column, 10 + 70 * row, kButtonSize,
                    kButtonSize);
}

// The highlighted image is the normal name with "Selected" appended, e.g.
// chatBar_colorMore_photoSelected.
std::shared_ptr<ui::Button> ParleChatBarMoreView::addFixedButton(long slot, const char* image,
                                                                 void (ParleChatBarMoreView::*action)()) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(slotFrame(slot));
    button->setImage(ParleKitBundle::imageNamed(image), ui::ControlState::Normal);
    button->setImage(ParleKitBundle::imageNamed(std::string(image) + "Selected"), ui::ControlState::Highlighted);
    button->setTag(kFirstSlotTag + slot);
    button->addTarget(sharedSelf<ParleChatBarMoreView>(), action, ui::ControlEvents::TouchUpInside);
    scrollview_->addSubview(button);
    // Fixed buttons are added in ascending slots, so this leaves maxIndex_ at the last one, and
    // run-time items continue after it.
    maxIndex_ = slot;
    return button;
}

// The scroll view starts with an empty frame; layoutForHeight at the end gives it its size.
void ParleChatBarMoreView::setupSubviews() {
    scrollview_ = std::make_shared<ui::ScrollView>(ui::Rect());
    scrollview_->setPagingEnabled(true);
    scrollview_->setShowsHorizontalScrollIndicator(false);
    scrollview_->setShowsVerticalScrollIndicator(false);
    scrollview_->setDelegate(sharedSelf<ParleChatBarMoreView>());
    addSubview(scrollview_);
    pageControl_ = std::make_shared<ui::PageControl>();
    // One page until items are inserted, so the page control starts hidden.
    pageControl_->setCurrentPage(0);
    pageControl_->setNumberOfPages(1);
    addSubview(pageControl_);

    photoButton_ = addFixedButton(0, "chatBar_colorMore_photo", &ParleChatBarMoreView::photoAction);
    locationButton_ = addFixedButton(1, "chatBar_colorMore_location", &ParleChatBarMoreView::locationAction);
    takePicButton_ = addFixedButton(2, "chatBar_colorMore_camera", &ParleChatBarMoreView::takePicAction);

    // A kind other than Chat or Group keeps the frame's own height.
    double height = frame().size.height;
    if (type_ == ChatToolbarKind::Chat) {
        audioCallButton_ = addFixedButton(3, "chatBar_colorMore_audioCall", &ParleChatBarMoreView::takeAudioCallAction);
        videoCallButton_ = addFixedButton(4, "chatBar_colorMore_videoCall", &ParleChatBarMoreView::takeVideoCallAction);
        // Slot 4 starts the second row, so the panel takes two rows' height.
        height = kTwoRowsHeight;
    } else if (type_ == ChatToolbarKind::Group) {
        // The three group buttons fit in one row.
        height = kOneRowHeight;
    }
    layoutForHeight(height);
}

// Keeps origin and width, changes only the height, and pins the 20-point page control to the
// bottom edge.
void ParleChatBarMoreView::layoutForHeight(double height) {
    const ui::Rect f = frame();
    setFrame(ui::Rect(f.origin.x, f.origin.y, f.size.width, height));
    scrollview_->setFrame(ui::Rect(0, 0, f.size.width, height));
    pageControl_->setFrame(ui::Rect(0, height - kPageControlHeight, f.size.width, kPageControlHeight));
    pageControl_->setHidden(pageControl_->numberOfPages() < 2);
}

// Content width is pages times panel width, e.g. 2 pages at 320 points is 640. The height is read
// from the current frame, so call this after layoutForHeight.
void ParleChatBarMoreView::setPages(long pages) {
    scrollview_->setContentSize(ui::Size{static_cast<double>(pages) * frame().size.width, frame().size.height});
    pageControl_->setNumberOfPages(pages);
    pageControl_->setHidden(pages < 2);
}

void ParleChatBarMoreView::insertItemWithImage(std::shared_ptr<ui::Image> image,
                                               std::shared_ptr<ui::Image> highlightedImage, const std::string&) {
    // New items always take the slot after the last one; removal shifts later buttons down, so
    // slots stay without gaps.
    const long slot = ++maxIndex_;
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(slotFrame(slot));
    button->setImage(std::move(image), ui::ControlState::Normal);
    button->setImage(std::move(highlightedImage), ui::ControlState::Highlighted);
    button->setTag(kFirstSlotTag + slot);
    // Run-time items all go to moreAction, which passes the slot back to the delegate.
    button->addTarget(sharedSelf<ParleChatBarMoreView>(), &ParleChatBarMoreView::moreAction,
                      ui::ControlEvents::TouchUpInside);
    scrollview_->addSubview(button);

    // Switches to two rows once slot 4 or a later slot is in use; inserting never shrinks the
    // panel.
    if (maxIndex_ >= kFirstSlotOfSecondRow) layoutForHeight(kTwoRowsHeight);
    // For example slot 8 gives 8 / 8 + 1 = 2 pages.
    setPages(slot / kSlotsPerPage + 1);
}

void ParleChatBarMoreView::updateItemWithImage(std::shared_ptr<ui::Image> image,
                                               std::shared_ptr<ui::Image> highlightedImage, const std::string&,
                                               long index) {
    // index is a slot. A slot with no view, or with a view that is not a button, does nothing.
    auto button = std::dynamic_pointer_cast<ui::Button>(scrollview_->viewWithTag(kFirstSlotTag + index));
    if (!button) return;
    button->setImage(std::move(image), ui::ControlState::Normal);
    button->setImage(std::move(highlightedImage), ui::ControlState::Highlighted);
}

void ParleChatBarMoreView::removeItematIndex(long index) {
    auto removed = std::dynamic_pointer_cast<ui::Button>(scrollview_->viewWithTag(kFirstSlotTag + index));
    // Any index that is empty or lies outside 0 to maxIndex_ leaves the panel unchanged.
    if (!removed || index < 0 || index > maxIndex_) return;
    // Each later button moves one slot down, taking over frame and tag. For example, removing slot
    // 1 with maxIndex_ 4 moves slots 2, 3 and 4 to 1, 2 and 3, and the panel drops to one row.
    for (long slot = index; slot < maxIndex_; ++slot) {
        // removed is held by pointer, so its old tag can pass to the next button before it leaves
        // the view at the end.
        auto next = scrollview_->viewWithTag(kFirstSlotTag + slot + 1);
        if (!next) continue;
        next->setFrame(slotFrame(slot));
        next->setTag(kFirstSlotTag + slot);
    }
    --maxIndex_;
    layoutForHeight(maxIndex_ >= kFirstSlotOfSecondRow ? kTwoRowsHeight : kOneRowHeight);
    // Counted from the slots left, so that emptying the last page also drops it.
    setPages(maxIndex_ < 0 ? 1 : maxIndex_ / kSlotsPerPage + 1);
    removed->removeFromSuperview();
}

// An empty colour is stored but leaves the current background as it is.
void ParleChatBarMoreView::setMoreViewBackgroundColor(std::optional<ui::Color> color) {
    moreViewBackgroundColor_ = color;
    if (color) setBackgroundColor(color);
}

// The page is the whole number of widths scrolled: offset 640 at width 320 is page 2.
void ParleChatBarMoreView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    const double width = scrollView.frame().size.width;
    const double x = scrollView.contentOffset().x;
    // Zero width would divide by zero, so it, like offset 0, gives page 0.
    pageControl_->setCurrentPage(width > 0 && x != 0 ? static_cast<long>(x / width) : 0);
}

// Each fixed button forwards to its delegate method only while the delegate still exists.
void ParleChatBarMoreView::takePicAction() {
    if (auto d = delegate_.lock()) d->moreViewTakePicAction(*this);
}

void ParleChatBarMoreView::photoAction() {
    if (auto d = delegate_.lock()) d->moreViewPhotoAction(*this);
}

void ParleChatBarMoreView::locationAction() {
    if (auto d = delegate_.lock()) d->moreViewLocationAction(*this);
}

void ParleChatBarMoreView::takeAudioCallAction() {
    if (auto d = delegate_.lock()) d->moreViewAudioCallAction(*this);
}

void ParleChatBarMoreView::takeVideoCallAction() {
    if (auto d = delegate_.lock()) d->moreViewVideoCallAction(*this);
}

// The slot is recovered from the tag, e.g. tag 1005 gives 5. After removals this is the button's
// current slot, not the one it was inserted at.
void ParleChatBarMoreView::moreAction(ui::Control& sender) {
    if (auto d = delegate_.lock()) d->didItemInMoreViewAtIndex(*this, sender.tag() - kFirstSlotTag);
}

}  // namespace dravo
