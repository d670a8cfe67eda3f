/*
 * Shows emotion packages as a horizontally paged key grid. Each package is one section, and its
 * keys are sized so that one page holds its rows by columns. A footer pads each package's last
 * page so the next package starts on a fresh page. Build the grid through initWithFrame, which
 * wires up the collection view. Taps come back through didSendEmotion and go on to the delegate.
 */
#include "chat-kit/emotion/ParleFacialView.h"

#include "chat-kit/emoji/ParleEmoji.h"
#include "chat-kit/emotion/ParleEmotion.h"
#include "chat-kit/emotion/ParleEmotionManager.h"
#include "foundation/Log.h"

namespace dravo {

// The collection view is wired here rather than in the constructor because it is handed this view
// as a shared pointer, which exists only after make_shared returns.
std::shared_ptr<ParleFacialView> ParleFacialView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<ParleFacialView>(frame);
    view->addSubview(view->collectionView_);
    view->collectionView_->setDataSource(view);
    view->collectionView_->setDelegate(view);
    return view;
}

// Paging a horizontal flow moves the grid one width per swipe. The identifiers registered here are
// the ones the dequeue calls below use.
ParleFacialView::ParleFacialView(const ui::Rect& frame) : ui::View(frame), faces_(ParleEmoji::allEmoji()) {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->scrollDirection = ui::CollectionViewScrollDirection::Horizontal;
    collectionView_ = std::make_shared<ui::CollectionView>(ui::Rect(0, 0, frame.size.width, frame.size.height), layout);
    collectionView_->setPagingEnabled(true);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    collectionView_->setAlwaysBounceHorizontal(true);
    collectionView_->setBackgroundColor(ui::Color::clearColor());
    collectionView_->registerClass<ParleCollectionViewCell>(kCellIdentifier);
    collectionView_->registerClassForSupplementaryViewOfKind<ui::CollectionReusableView>(
        ui::CollectionElementKindSectionFooter, kFooterIdentifier);
}

// Item sizes divide by the row and column counts, and the footer takes the key count modulo their
// product, so packages that fail this check are never laid out.
bool ParleFacialView::hasUsableGrid(const ParleEmotionManager& package) {
    return package.emotionRow >= 1 && package.emotionCol >= 1;
}

// Null for a section past the list, a null package or an unusable grid; every caller then treats
// the section as having no keys.
const ParleEmotionManager* ParleFacialView::package(long section) const {
    if (section < 0 || section >= static_cast<long>(emotionManagers_.size())) return nullptr;
    const auto& p = emotionManagers_[static_cast<std::size_t>(section)];
    return p && hasUsableGrid(*p) ? p.get() : nullptr;
}

// Unusable packages are only logged and stay in the list as empty sections, so section indexes
// still match package indexes.
void ParleFacialView::loadFacialView(std::vector<std::shared_ptr<ParleEmotionManager>> emotionManagers, ui::Size) {
    emotionManagers_ = std::move(emotionManagers);
    for (std::size_t i = 0; i < emotionManagers_.size(); ++i) {
        const auto& p = emotionManagers_[i];
        if (p && !hasUsableGrid(*p))
            fnd::log("ParleFacialView: package " + std::to_string(i) + " has " + std::to_string(p->emotionRow) +
                     " rows and " + std::to_string(p->emotionCol) + " columns; its keys are not shown");
    }
    collectionView_->reloadData();
}

// A page of 0 or below returns to the very start. A page past the last package, or a package
// without keys, leaves the grid where it is.
void ParleFacialView::loadFacialViewWithPage(long page) {
    if (page <= 0) {
        collectionView_->setContentOffset(ui::Point{0, 0}, false);
        return;
    }
    // Every package starts on a page of its own, so its first key opens its first page.
    if (page < collectionView_->numberOfSections() && collectionView_->numberOfItemsInSection(page) > 0)
        collectionView_->scrollToItemAtIndexPath(ui::IndexPath::indexPathForItem(0, page), ui::CollectionViewScrollPosition::Left,
                                                 false);
}

// With no packages there is still one section, and package() gives it no keys.
long ParleFacialView::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return emotionManagers_.empty() ? 1 : static_cast<long>(emotionManagers_.size());
}

long ParleFacialView::numberOfItemsInSection(ui::CollectionView&, long section) {
    const auto* p = package(section);
    return p ? static_cast<long>(p->emotions.size()) : 0;
}

std::shared_ptr<ui::CollectionViewCell> ParleFacialView::cellForItemAtIndexPath(ui::CollectionView& view,
                                                                                ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<ParleCollectionViewCell>(
        view.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, path));
    if (!cell) return nullptr;
    cell->setDelegate(sharedSelf<ParleFacialView>());
    const auto* p = package(path.section);
    cell->setEmotion(p && path.row >= 0 && path.row < static_cast<long>(p->emotions.size())
                         ? p->emotions[static_cast<std::size_t>(path.row)]
                         : nullptr);
    return cell;
}

std::shared_ptr<ui::CollectionReusableView> ParleFacialView::viewForSupplementaryElementOfKind(
    ui::CollectionView& view, const std::string& kind, ui::IndexPath path) {
    return view.dequeueReusableSupplementaryViewOfKind(kind, kFooterIdentifier, path);
}

// For example, a 320 by 150 grid with 3 rows and 7 columns gives keys 45.7 by 50. With no spacing,
// 3 keys stack per column and 7 columns fill a page.
std::optional<ui::Size> ParleFacialView::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewFlowLayout&,
                                                                ui::IndexPath path) {
    const auto* p = package(path.section);
    if (!p) return ui::Size{0, 0};
    const ui::Size grid = bounds().size;
    return ui::Size{grid.width / static_cast<double>(p->emotionCol), grid.height / static_cast<double>(p->emotionRow)};
}

// No insets or spacing here, or a page would no longer hold exactly rows by columns.
std::optional<ui::EdgeInsets> ParleFacialView::insetForSectionAtIndex(ui::CollectionView&,
                                                                      ui::CollectionViewFlowLayout&, long) {
    return ui::EdgeInsets{};
}

std::optional<double> ParleFacialView::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                           ui::CollectionViewFlowLayout&, long) {
    return 0.0;
}

std::optional<double> ParleFacialView::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                ui::CollectionViewFlowLayout&, long) {
    return 0.0;
}

std::optional<ui::Size> ParleFacialView::referenceSizeForFooterInSection(ui::CollectionView&,
                                                                         ui::CollectionViewFlowLayout&, long section) {
    const auto* p = package(section);
    if (!p) return ui::Size{0, 0};
    // The empty columns of a package's last page, so that the next package starts on a page of its own.
    const long pageSize = p->emotionRow * p->emotionCol;
    const long count = static_cast<long>(p->emotions.size());
    // For example, 3 rows by 7 columns with 23 keys gives a pageSize of 21. The 2 keys on the last
    // page fill 1 column, empty is 19, and 19 / 3 gives 6 whole empty columns to pad.
    const long empty = pageSize - count % pageSize;
    // No footer when the last page is full or the package is empty, or when no whole column is
    // left. With 20 keys, empty is 1, which is under 3 rows.
    if (empty < p->emotionRow || count % pageSize == 0) return ui::Size{0, 0};
    const ui::Size grid = bounds().size;
    return ui::Size{grid.width / static_cast<double>(p->emotionCol) * static_cast<double>(empty / p->emotionRow),
                    grid.height};
}

// Without a delegate the tap is dropped. A null emotion is the delete key, a Default emotion
// passes its id on as emoji text, and any other kind is sent as a face.
void ParleFacialView::didSendEmotion(const std::shared_ptr<ParleEmotion>& emotion) {
    auto d = delegate_.lock();
    if (!d) return;
    if (!emotion) d->deleteSelected(std::nullopt);
    else if (emotion->emotionType == ParleEmotionStyle::Default) d->selectedFacialView(emotion->emotionId);
    else d->sendFace(emotion);
}

}  // namespace dravo
