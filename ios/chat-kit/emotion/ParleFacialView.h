#pragma once
// The face panel's key grid: every package is a section of pages (rows x
// columns of keys, filled column by column), paged horizontally, each package
// starting on a page of its own.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat-kit/emotion/ParleCollectionViewCell.h"
#include "ui/CollectionView.h"

namespace dravo {

class ParleEmotion;
class ParleEmotionManager;

class ParleFacialViewDelegate {
public:
    virtual ~ParleFacialViewDelegate() = default;
    virtual void selectedFacialView(const std::string& emoji) { (void)emoji; }
    // The delete key (it carries no text).
    virtual void deleteSelected(const std::optional<std::string>& text) { (void)text; }
    virtual void sendFace() {}
    virtual void sendFace(const std::shared_ptr<ParleEmotion>&) {}
};

class ParleFacialView : public ui::View,
                        public ui::CollectionViewDataSource,
                        public ui::CollectionViewDelegateFlowLayout,
                        public ParleCollectionViewCellDelegate {
public:
    UI_CLASS("ParleFacialView", ui::View)

    static constexpr const char* kCellIdentifier = "collectionCell";
    static constexpr const char* kFooterIdentifier = "FooterView";

    // Builds the grid; the grid is its collection view's data source and delegate.
    static std::shared_ptr<ParleFacialView> initWithFrame(const ui::Rect& frame);
    explicit ParleFacialView(const ui::Rect& frame);

    const std::vector<std::shared_ptr<ParleEmotionManager>>& emotionManagers() const { return emotionManagers_; }
    const std::vector<std::string>& faces() const { return faces_; }
    std::shared_ptr<ui::CollectionView> collectionView() const { return collectionView_; }
    std::shared_ptr<ParleFacialViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ParleFacialViewDelegate> d) { delegate_ = std::move(d); }

    // Keeps the packages and reloads; the size is not used.
    void loadFacialView(std::vector<std::shared_ptr<ParleEmotionManager>> emotionManagers, ui::Size size);
    // Shows the first page of the package.
    void loadFacialViewWithPage(long page);

    // --- Collection view answers.
    long numberOfSectionsInCollectionView(ui::CollectionView&) override;
    long numberOfItemsInSection(ui::CollectionView&, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView&, ui::IndexPath) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(ui::CollectionView&,
                                                                                  const std::string& kind,
                                                                                  ui::IndexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewFlowLayout&,
                                                   ui::IndexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView&, ui::CollectionViewFlowLayout&,
                                                         long) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewFlowLayout&,
                                                              long) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                   ui::CollectionViewFlowLayout&, long) override;
    std::optional<ui::Size> referenceSizeForFooterInSection(ui::CollectionView&, ui::CollectionViewFlowLayout&,
                                                            long section) override;
    // Keys act through their buttons, not by selection.
    void didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath) override {}
    std::optional<bool> shouldSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath) override { return true; }

    // A key was tapped: null is the delete key.
    void didSendEmotion(const std::shared_ptr<ParleEmotion>& emotion) override;

    // Whether a package can be laid out: at least one row and one column.
    static bool hasUsableGrid(const ParleEmotionManager& package);

private:
    // The package of a section, when it can be shown.
    const ParleEmotionManager* package(long section) const;

    std::vector<std::shared_ptr<ParleEmotionManager>> emotionManagers_;
    std::vector<std::string> faces_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::weak_ptr<ParleFacialViewDelegate> delegate_;
};

}  // namespace dravo
