#pragma once
// Table rows (UITableViewCell): a content view that the app fills, the reuse
// identifier, the built-in labels and image of the styles, and the selected and
// highlighted states. While a cell is selected or highlighted with a selection
// style, the labels in it lose their background colour (the selection shows
// through) and turn highlighted; they get it back when the cell is plain again.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3, DetailButton = 4 };
enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };

class TableViewCell : public View {
public:
    UI_CLASS("UITableViewCell", View)

    static constexpr double kDefaultHeight = 44;

    TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, const std::string& reuseIdentifier = "");
    explicit TableViewCell(const Rect& frame);

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(const std::string& id) { reuseIdentifier_ = id; }
    // Called when the table hands the cell out again from its reuse queue.
    virtual void prepareForReuse();

    std::shared_ptr<View> contentView() const { return contentView_; }
    // Made on first use and added to the content view.
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v);
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType t) { accessoryType_ = t; setNeedsLayout(); }
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& in) { separatorInset_ = in; }

    bool isSelected() const { return selected_; }
    void setSelected(bool s) { setSelected(s, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { setHighlighted(h, false); }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);

    void layoutSubviews() override;
    void didMoveToSuperview() override;
    // Puts the content view into the cell once the cell is owned (see the .cpp).
    void attachContentView();

protected:
    void boundsSizeDidChange(Size oldSize) override;

private:
    // Places the content view beside any accessory; returns its width.
    double layoutContentView();
    void build();
    void updateSelectionLook();

    TableViewCellStyle style_ = TableViewCellStyle::Default;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_, backgroundView_, selectedBackgroundView_, accessoryView_;
    std::shared_ptr<Label> textLabel_, detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    bool selected_ = false, highlighted_ = false, editing_ = false;
    bool showingSelection_ = false;
    // The labels whose background the selection cleared, with their own colour.
    std::vector<std::pair<std::weak_ptr<Label>, std::optional<Color>>> clearedBackgrounds_;
};

}  // namespace ui
