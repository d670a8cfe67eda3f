/*
 * Builds and lays out table rows. Construction makes a clear, autoresizing content view and a
 * white cell background, but the content view only joins the cell once a shared_ptr owns the cell,
 * on first label or image use, on move to a superview, on resize or on layout. Labels and the
 * image view are made on demand, depending on the style. Selection and highlight both go through
 * updateSelectionLook, which clears label backgrounds and shows the selected background view.
 * Layout places the accessory first, then the content view beside it, then the image and labels
 * inside it.
 */
#include "ui/TableViewCell.h"

#include <functional>

namespace ui {

// Without a frame, the cell starts 320 wide and kDefaultHeight (44) tall.
TableViewCell::TableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : View(Rect(0, 0, 320, kDefaultHeight)), style_(style), reuseIdentifier_(reuseIdentifier) {
    build();
}

TableViewCell::TableViewCell(const Rect& frame) : View(frame) { build(); }

void TableViewCell::build() {
    // Sized to the current bounds but not added here, since sharedSelf cannot find an owner during
    // construction.
    contentView_ = std::make_shared<View>(Rect(Point{}, bounds().size));
    contentView_->setBackgroundColor(Color::clearColor());
    contentView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    setBackgroundColor(Color::whiteColor());
}

void TableViewCell::attachContentView() {
    // Cells are often built in their constructors, before a shared_ptr owns them;
    // the content view joins the cell as soon as it can.
    if (contentView_->superview().get() == this || !sharedSelf<View>()) return;
    // Index 1 puts the content view above a background view that layoutSubviews already inserted
    // at index 0; otherwise it goes to the bottom.
    insertSubview(contentView_, backgroundView_ && backgroundView_->superview().get() == this ? 1 : 0);
}

void TableViewCell::didMoveToSuperview() { attachContentView(); }

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setBackgroundColor(Color::clearColor());
        attachContentView();
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    if (style_ == TableViewCellStyle::Default) return nullptr;  // the default style has none
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setBackgroundColor(Color::clearColor());
        // Subtitle gets a 12-point detail label; Value1 and Value2 get 17-point.
        detailTextLabel_->setFont(Font::systemFontOfSize(style_ == TableViewCellStyle::Subtitle ? 12 : 17));
        attachContentView();
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    // Value2 never gets an image view.
    if (style_ == TableViewCellStyle::Value2) return nullptr;
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        attachContentView();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    // The new background view is not added here; layoutSubviews sizes it and inserts it at index
    // 0.
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    updateSelectionLook();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::prepareForReuse() {
    // Clearing both states hides the selection look and restores the labels' saved colours before
    // the cell is handed out again.
    setSelected(false, false);
    setHighlighted(false, false);
}

void TableViewCell::setSelected(bool selected, bool animated) {
    (void)animated;
    selected_ = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    (void)animated;
    highlighted_ = highlighted;
    updateSelectionLook();
}

void TableViewCell::setEditing(bool editing, bool animated) {
    (void)animated;
    editing_ = editing;
    setNeedsLayout();
}

void TableViewCell::updateSelectionLook() {
    const bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    // Acting only on a change keeps the saved colours intact; a second clearing pass would record
    // clearColor as each label's own colour.
    if (show == showingSelection_) return;
    showingSelection_ = show;
    if (show) {
        clearedBackgrounds_.clear();
        // Walks the whole content view subtree, so labels nested inside other views of the content
        // view are cleared too.
        std::function<void(View&)> visit = [&](View& v) {
            for (auto& s : v.subviews()) {
                if (auto label = std::dynamic_pointer_cast<Label>(s)) {
                    clearedBackgrounds_.emplace_back(label, label->backgroundColor());
                    label->setBackgroundColor(Color::clearColor());
                    label->setHighlighted(true);
                }
                visit(*s);
            }
        };
        visit(*contentView_);
        if (selectedBackgroundView_) {
            selectedBackgroundView_->setFrame(Rect(Point{}, bounds().size));
            // Placed below the content view so the cleared labels show on top of it.
            insertSubviewBelow(selectedBackgroundView_, contentView_);
        }
    } else {
        for (auto& [weak, color] : clearedBackgrounds_) {
            // Labels destroyed since the selection began are skipped.
            if (auto label = weak.lock()) {
                label->setBackgroundColor(color);
                label->setHighlighted(false);
            }
        }
        clearedBackgrounds_.clear();
        if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    }
    setNeedsDisplay();
}

double TableViewCell::layoutContentView() {
    const Size size = bounds().size;
    double right = size.width;
    if (accessoryView_) {
        const Size a = accessoryView_->bounds().size;
        // The accessory keeps its own size, 15 from the right edge and centred vertically; for a
        // 320x44 cell with a 20x20 accessory it sits at (285, 12), and the content view ends at
        // 285.
        accessoryView_->setFrame(Rect(size.width - 15 - a.width, (size.height - a.height) / 2, a.width, a.height));
        right = accessoryView_->frame().minX();
    } else if (accessoryType_ != TableViewCellAccessoryType::None) {
        right = size.width - 33;  // the platform's accessory glyph and its margin
    }
    contentView_->setFrame(Rect(0, 0, right, size.height));
    return right;
}

void TableViewCell::boundsSizeDidChange(Size oldSize) {
    View::boundsSizeDidChange(oldSize);
    // Constraints against the content view are solved before layoutSubviews runs,
    // so the content view takes the cell's size at once, attached or not.
    attachContentView();
    // Ignores the returned width; only the content view frame matters here.
    layoutContentView();
}

void TableViewCell::layoutSubviews() {
    const Size size = bounds().size;
    attachContentView();
    if (backgroundView_) {
        backgroundView_->setFrame(Rect(Point{}, size));
        if (backgroundView_->superview().get() != this) insertSubview(backgroundView_, 0);
    }
    const double right = layoutContentView();
    // Text starts 15 in, or after the image plus another 15; a 30-wide image puts the text at x
    // 60.
    double x = 15;
    if (imageView_ && imageView_->image()) {
        const Size s = imageView_->intrinsicContentSize();
        imageView_->setFrame(Rect(15, (size.height - s.height) / 2, s.width, s.height));
        x = 15 + s.width + 15;
    }
    // Leaves a 15 right margin inside the content view and never goes negative; right 320 with x
    // 15 gives 290.
    const double width = std::max(0.0, right - x - 15);
    if (style_ == TableViewCellStyle::Subtitle && detailTextLabel_) {
        const double h1 = textLabel_ ? textLabel_->font().lineHeight() : 0;
        const double h2 = detailTextLabel_->font().lineHeight();
        // Centres both lines together; line heights 20 and 15 in a 44-high cell give a top of 4.5.
        const double top = (size.height - h1 - h2) / 2;
        if (textLabel_) textLabel_->setFrame(Rect(x, top, width, h1));
        detailTextLabel_->setFrame(Rect(x, top + h1, width, h2));
    } else if (detailTextLabel_) {
        // Any other style with a detail label splits the width into halves, with the detail text
        // aligned right.
        if (textLabel_) textLabel_->setFrame(Rect(x, 0, width / 2, size.height));
        detailTextLabel_->setFrame(Rect(x + width / 2, 0, width / 2, size.height));
        detailTextLabel_->setTextAlignment(TextAlignment::Right);
    } else if (textLabel_) {
        textLabel_->setFrame(Rect(x, 0, width, size.height));
    }
}

}  // namespace ui
