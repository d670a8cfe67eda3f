/*
 * The face panel: a paging grid of emotion keys on top, with a horizontal strip of package tabs
 * and a send button below. Creation goes through initWithFrame, which runs build once shared
 * ownership exists. setEmotionManagers inserts delete keys into the packages, then rebuildTabs
 * creates one tab per package and reloads the grid. Tabs carry kFirstTabTag plus the package
 * index; didSelect stores that tag in currentSelectIndex_ and pages the grid to match. Key taps,
 * deletions and sends from the grid or the send button are forwarded to the weakly held delegate.
 */
#include "chat-kit/emotion/ParleFaceView.h"

#include <algorithm>

#include "chat-kit/bundle/ParleKitBundle.h"
#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/emotion/ParleEmotionManager.h"
#include "foundation/Log.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"

namespace dravo {

namespace {
constexpr int kTabsPerStrip = 4;
constexpr double kTabImageInset = 5;
}  // namespace

std::shared_ptr<ParleFaceView> ParleFaceView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<ParleFaceView>(frame);
    // build hands sharedSelf and weakSelf to the grid and the send button, so it runs only after a
    // shared_ptr owns the view.
    view->build();
    return view;
}

ParleFaceView::ParleFaceView(const ui::Rect& frame) : ui::View(frame) {}

void ParleFaceView::build() {
    const double width = frame().size.width;
    const double stripHeight = frame().size.height - kFacialViewHeight;

    facialView_ = ParleFacialView::initWithFrame(ui::Rect(0, 0, width, kFacialViewHeight));
    facialView_->setDelegate(sharedSelf<ParleFaceView>());
    addSubview(facialView_);

    // The strip takes four fifths of the width below the grid and the send button the last fifth,
    // e.g. 256 and 64 points for a 320-point view.
    tabStrip_ = std::make_shared<ui::ScrollView>(ui::Rect(0, kFacialViewHeight, width * 4 / 5, stripHeight));
    tabStrip_->setShowsHorizontalScrollIndicator(false);
    addSubview(tabStrip_);

    sendButton_ = std::make_shared<ui::Button>(ui::Rect(width * 4 / 5, kFacialViewHeight, width / 5, stripHeight));
    sendButton_->setBackgroundColor(ui::Color::colorWithRed(30 / 255.0, 167 / 255.0, 252 / 255.0, 1));
    sendButton_->setTitle(ParleKitBundle::localizedString("send"), ui::ControlState::Normal);
    // The target captures a weak reference, so the button does not keep the view alive; a tap
    // after the view is gone does nothing.
    sendButton_->addTarget(this, [weak = weakSelf<ParleFaceView>()](ui::Control&) {
        if (auto self = weak.lock()) self->sendFace();
    }, ui::ControlEvents::TouchUpInside);
    addSubview(sendButton_);
}

void ParleFaceView::willMoveToSuperview(ui::View* newSuperview) {
    // Data is reloaded only on being added to a superview, not on removal, when newSuperview is
    // null.
    if (newSuperview) reloadEmotionData();
}

void ParleFaceView::didSelect(ui::Button& tab) {
    // The previously selected tab is found by tag; when no button has that tag, nothing is
    // deselected.
    if (auto current = std::dynamic_pointer_cast<ui::Button>(tabStrip_->viewWithTag(currentSelectIndex_)))
        current->setSelected(false);
    currentSelectIndex_ = tab.tag();
    tab.setSelected(true);
    // The tag minus kFirstTabTag is the package index, which the grid uses as its page.
    facialView_->loadFacialViewWithPage(currentSelectIndex_ - kFirstTabTag);
}

void ParleFaceView::reloadEmotionData() {
    const long index = currentSelectIndex_ - kFirstTabTag;
    // The grid loads only when the current tag maps to an existing package, and it always receives
    // every package with 30x30 keys.
    if (index >= 0 && index < static_cast<long>(emotionManagers_.size()))
        facialView_->loadFacialView(emotionManagers_, ui::Size{30, 30});
}

void ParleFaceView::selectedFacialView(const std::string& emoji) {
    if (auto d = delegate_.lock()) d->selectedFacialView(emoji, false);
}

void ParleFaceView::deleteSelected(const std::optional<std::string>& text) {
    // Deletions go to the same delegate method as key taps, told apart by the flag.
    if (auto d = delegate_.lock()) d->selectedFacialView(text, true);
}

void ParleFaceView::sendFace() {
    if (auto d = delegate_.lock()) d->sendFace();
}

void ParleFaceView::sendFace(const std::shared_ptr<ParleEmotion>& emotion) {
    if (auto d = delegate_.lock()) d->sendFaceWithEmotion(emotion);
}

bool ParleFaceView::stringIsFace(const std::string& text) const {
    const auto& faces = facialView_->faces();
    // True only for an exact match with one of the grid's face strings.
    return std::find(faces.begin(), faces.end(), text) != faces.end();
}

void ParleFaceView::setEmotionManagers(std::vector<std::shared_ptr<ParleEmotionManager>> emotionManagers) {
    emotionManagers_ = std::move(emotionManagers);
    for (const auto& package : emotionManagers_) {
        // Null and animated packages get no delete keys.
        if (!package || package->emotionType == ParleEmotionStyle::Gif) continue;
        if (!ParleFacialView::hasUsableGrid(*package)) {
            // No page size to place delete keys by; the grid shows no keys for it either.
            fnd::log("ParleFaceView: a package without rows or columns gets no delete keys");
            continue;
        }
        // A delete key closes every full page and follows the last emotion.
        const std::size_t pageSize = static_cast<std::size_t>(package->emotionRow * package->emotionCol);
        auto& emotions = package->emotions;
        // Example: 3 rows by 7 columns gives pages of 21; with 45 emotions, nulls go in at 20 and
        // 41, and the final push leaves 48 entries, so each full page ends with a delete key and
        // the last page holds the remaining emotions and then one.
        for (std::size_t at = pageSize - 1; at < emotions.size(); at += pageSize)
            emotions.insert(emotions.begin() + static_cast<long>(at), nullptr);
        emotions.push_back(nullptr);
    }
    rebuildTabs();
}

void ParleFaceView::rebuildTabs() {
    // With fewer than two packages the strip is left as it is, and no reload runs from here.
    if (emotionManagers_.size() < 2) return;
    for (const auto& tab : tabs_) tab->removeFromSuperview();
    tabs_.clear();

    const ui::Size strip = tabStrip_->frame().size;
    // Four tabs fill the visible strip, and the content size lets more scroll, e.g. six packages
    // on a 256-point strip make 64-point tabs and 384 points of content.
    const double tabWidth = strip.width / kTabsPerStrip;
    for (std::size_t i = 0; i < emotionManagers_.size(); ++i) {
        const auto& package = emotionManagers_[i];
        auto tab = ui::Button::buttonWithType(ui::ButtonType::Custom);
        tab->setFrame(ui::Rect(static_cast<double>(i) * tabWidth, 0, tabWidth, strip.height));
        // Picture packages show their tab image inset by 5 points; emoji packages show their first
        // emotion as the title, unless that entry is a null delete key.
        if (package && package->emotionType != ParleEmotionStyle::Default) {
            tab->setImageEdgeInsets(ui::EdgeInsets{kTabImageInset, kTabImageInset, kTabImageInset, kTabImageInset});
            tab->imageView()->setContentMode(ui::ContentMode::ScaleAspectFit);
            tab->setImage(package->tagImage, ui::ControlState::Normal);
        } else if (package && !package->emotions.empty() && package->emotions.front()) {
            tab->setTitle(package->emotions.front()->emotionThumbnail, ui::ControlState::Normal);
        }
        tab->setBackgroundColor(ui::Color::clearColor());
        tab->layer().setBorderColor(ui::Color::whiteColor());
        tab->layer().setBorderWidth(0.5);
        tab->setTag(kFirstTabTag + static_cast<long>(i));
        tab->addTarget(this, [weak = weakSelf<ParleFaceView>()](ui::Control& sender) {
            auto self = weak.lock();
            if (auto* button = dynamic_cast<ui::Button*>(&sender); self && button) self->didSelect(*button);
        }, ui::ControlEvents::TouchUpInside);
        tabStrip_->addSubview(tab);
        tabs_.push_back(tab);
    }
    tabStrip_->setContentSize(ui::Size{static_cast<double>(emotionManagers_.size()) * tabWidth, strip.height});
    // Reloads the grid now that tabs and tags exist for every package.
    reloadEmotionData();
}

}  // namespace dravo
