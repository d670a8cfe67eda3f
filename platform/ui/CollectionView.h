#pragma once
// Collection views (UICollectionView) with a flow layout, headless: items in
// sections from a data source, sized by the flow layout or its delegate, shown
// as reusable cells (and header and footer views) for what lies in the bounds.
//
// Flow layout, vertical: sections stack downwards, each its header, its inset
// top, lines of items left to right, its inset bottom, its footer. A line takes
// items while they fit in the width less the section's left and right insets
// (with the minimum item spacing between them); lines are minimumLineSpacing
// apart. In every line but a section's last, the room left over is shared out
// between the items (they reach both edges); the last line keeps the minimum
// spacing from its start. Items are centred across their line. Horizontal:
// the same with the axes swapped: sections run left to right and each line is
// a column filled from top to bottom. Positions are exact (not rounded to
// pixels), and a line that fits exactly stays one line however its sizes
// were computed.
//
// Cells must be registered: dequeueing an identifier without a class fails
// loudly, as it crashes on the phone (see PlatformFailure.h).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/IndexPath.h"
#include "ui/ScrollView.h"

namespace ui {

class CollectionView;

inline constexpr const char* CollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline constexpr const char* CollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

enum class CollectionViewScrollDirection { Vertical = 0, Horizontal = 1 };

// UICollectionViewScrollPosition
namespace CollectionViewScrollPosition {
inline constexpr unsigned None = 0;
inline constexpr unsigned Top = 1 << 0;
inline constexpr unsigned CenteredVertically = 1 << 1;
inline constexpr unsigned Bottom = 1 << 2;
inline constexpr unsigned Left = 1 << 3;
inline constexpr unsigned CenteredHorizontally = 1 << 4;
inline constexpr unsigned Right = 1 << 5;
}  // namespace CollectionViewScrollPosition

class CollectionReusableView : public View {
public:
    UI_CLASS("UICollectionReusableView", View)
    using View::View;
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(const std::string& id) { reuseIdentifier_ = id; }
    virtual void prepareForReuse() {}

private:
    std::string reuseIdentifier_;
};

class CollectionViewCell : public CollectionReusableView {
public:
    UI_CLASS("UICollectionViewCell", CollectionReusableView)
    CollectionViewCell();
    explicit CollectionViewCell(const Rect& frame);

    // Joins the cell once a shared_ptr owns it (cells are often built in constructors).
    std::shared_ptr<View> contentView() const { return contentView_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s) { selected_ = s; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h) { highlighted_ = h; }
    void prepareForReuse() override;
    void layoutSubviews() override;
    void didMoveToSuperview() override;

protected:
    void boundsSizeDidChange(Size oldSize) override;

private:
    std::shared_ptr<View> contentView_;
    bool selected_ = false, highlighted_ = false;
};

class CollectionViewFlowLayout : public fnd::Object {
public:
    std::string className() const override { return "UICollectionViewFlowLayout"; }
    CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::Vertical;
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    Size headerReferenceSize, footerReferenceSize;
};

struct CollectionViewLayoutAttributes {
    IndexPath indexPath;
    Rect frame;
    std::string representedElementKind;  // empty for a cell
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual long numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual long numberOfItemsInSection(CollectionView&, long section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView&, IndexPath) = 0;
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(CollectionView&, const std::string& kind,
                                                                                      IndexPath) {
        (void)kind;
        return nullptr;
    }
};

class CollectionViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual std::optional<bool> shouldSelectItemAtIndexPath(CollectionView&, IndexPath) { return std::nullopt; }
    virtual void didSelectItemAtIndexPath(CollectionView&, IndexPath) {}
    virtual void didDeselectItemAtIndexPath(CollectionView&, IndexPath) {}
};

// Answers that override the flow layout's own values, per item or section.
class CollectionViewDelegateFlowLayout : public virtual CollectionViewDelegate {
public:
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView&, CollectionViewFlowLayout&, IndexPath) {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&, long) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&, long) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&,
                                                                           long) {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView&, CollectionViewFlowLayout&, long) {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView&, CollectionViewFlowLayout&, long) {
        return std::nullopt;
    }
};

class CollectionView : public ScrollView {
public:
    UI_CLASS("UICollectionView", ScrollView)

    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout);

    std::shared_ptr<CollectionViewFlowLayout> collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout);
    // Call after changing the layout's values so that the next pass uses them.
    void invalidateLayout();

    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> ds);
    std::shared_ptr<CollectionViewDelegate> collectionDelegate() const { return delegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<CollectionViewDelegate> d);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a) { allowsSelection_ = a; }

    using CellFactory = std::function<std::shared_ptr<CollectionReusableView>()>;
    void registerClass(CellFactory factory, const std::string& identifier);
    template <class T> void registerClass(const std::string& identifier) {
        registerClass([] { return std::make_shared<T>(); }, identifier);
    }
    void registerClassForSupplementaryViewOfKind(CellFactory factory, const std::string& kind,
                                                 const std::string& identifier);
    template <class T> void registerClassForSupplementaryViewOfKind(const std::string& kind, const std::string& identifier) {
        registerClassForSupplementaryViewOfKind([] { return std::make_shared<T>(); }, kind, identifier);
    }
    // A queued cell (prepared for reuse) or a new one of the registered class.
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier, IndexPath);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                  const std::string& identifier,
                                                                                  IndexPath);

    void reloadData();
    long reloadDataCount() const { return reloadCount_; }
    long numberOfSections();
    long numberOfItemsInSection(long section);

    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath path);
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryElementOfKind(const std::string& kind,
                                                                                                IndexPath path);
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(IndexPath path);
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    std::optional<IndexPath> indexPathForItemAtPoint(Point p);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell);
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind, IndexPath path);

    void scrollToItemAtIndexPath(IndexPath path, unsigned scrollPosition, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    void selectItemAtIndexPath(std::optional<IndexPath> path, bool animated, unsigned scrollPosition);
    void deselectItemAtIndexPath(IndexPath path, bool animated);
    // The finger on an item: should-select, select, did-select.
    bool tapItemAtIndexPath(IndexPath path);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange(Point oldOffset) override;
    void boundsSizeDidChange(Size oldSize) override;

private:
    struct Section {
        std::vector<Rect> items;
        std::optional<Rect> header, footer;
    };
    using SupplementaryKey = std::pair<std::string, IndexPath>;

    void ensureCounts();
    void computeLayout();
    void ensureLayout();
    void updateVisible(bool force);
    bool validPath(IndexPath p) const;
    void recycle(const std::shared_ptr<CollectionReusableView>& v, const std::string& kind);
    CollectionViewDelegateFlowLayout* flowDelegate() const;

    std::shared_ptr<CollectionViewFlowLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    bool allowsSelection_ = true;
    std::map<std::string, CellFactory> cellClasses_;
    std::map<std::pair<std::string, std::string>, CellFactory> supplementaryClasses_;
    std::map<std::pair<std::string, std::string>, std::vector<std::shared_ptr<CollectionReusableView>>> queue_;
    std::vector<long> counts_;
    bool countsStale_ = true, layoutStale_ = true, cellsStale_ = true, loading_ = false;
    long reloadCount_ = 0;
    std::vector<Section> sections_;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> visibleSupplementary_;
    std::optional<IndexPath> selected_;
};

}  // namespace ui
