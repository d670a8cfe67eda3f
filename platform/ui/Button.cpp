/*
 * Implements a button that keeps titles, title colours, images and background images per control
 * state. It shows the current ones through a title label and an image view, which it creates on
 * first need. Setters update the maps, then refresh those subviews and ask for layout, and state
 * changes do the same before the base control is told. Layout centres the image and then the title
 * inside the bounds minus the content insets, or aligns them left or right, and sizeThatFits adds
 * up the same parts.
 */
#include "ui/Button.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Normal-state title colour that buttonWithType gives to System buttons.
const Color kSystemTint{0, 122.0 / 255.0, 1, 1};
}

Button::Button() = default;
Button::Button(const Rect& frame) : Control(frame) {}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    auto b = std::make_shared<Button>();
    b->type_ = type;
    // Only System buttons get a preset normal title colour. Other types fall back to white in
    // refreshContent.
    if (type == ButtonType::System) b->titleColors_[ControlState::Normal] = kSystemTint;
    return b;
}

// Example: with only a Normal title set, asking for Highlighted returns the Normal title, and with
// neither set the result is nullopt.
template <class T> std::optional<T> Button::lookup(const std::map<ControlState, T>& m, ControlState s) {
    if (auto it = m.find(s); it != m.end()) return it->second;
    // A combined state without its own value shows the normal state's, as on
    // the phone (selected and highlighted does not borrow the selected value).
    if (auto it = m.find(ControlState::Normal); it != m.end()) return it->second;
    return std::nullopt;
}

// Passing nullopt removes the state's entry, so that state reads the Normal value again.
void Button::setTitle(const std::optional<std::string>& title, ControlState state) {
    if (title)
        titles_[state] = *title;
    else
        titles_.erase(state);
    refreshContent();
}

std::optional<std::string> Button::titleForState(ControlState state) const { return lookup(titles_, state); }

void Button::setTitleColor(const std::optional<Color>& color, ControlState state) {
    if (color)
        titleColors_[state] = *color;
    else
        titleColors_.erase(state);
    refreshContent();
}

std::optional<Color> Button::titleColorForState(ControlState state) const { return lookup(titleColors_, state); }

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    refreshContent();
}

std::shared_ptr<Image> Button::imageForState(ControlState state) const {
    return lookup(images_, state).value_or(nullptr);
}

// Background images only ask for a redraw. The label and image view are not refreshed.
void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
    if (image)
        backgroundImages_[state] = std::move(image);
    else
        backgroundImages_.erase(state);
    setNeedsDisplay();
}

std::shared_ptr<Image> Button::backgroundImageForState(ControlState state) const {
    return lookup(backgroundImages_, state).value_or(nullptr);
}

std::shared_ptr<Label> Button::titleLabel() {
    ensureParts();
    return titleLabel_;
}

std::shared_ptr<ImageView> Button::imageView() {
    ensureParts();
    return imageView_;
}

// Creates the label and image view hidden, once each. It adds them as subviews only once, and only
// when sharedSelf yields a non-null pointer, so a call that gets null leaves partsAdded_ false and
// a later call tries again. The image view goes to index 0, behind the other subviews, and the
// label on top.
void Button::ensureParts() {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        // System buttons use a system font of size 15, and other types size 18.
        titleLabel_->setFont(Font::systemFontOfSize(type_ == ButtonType::System ? 15 : 18));
        titleLabel_->setHidden(true);
    }
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        imageView_->setHidden(true);
    }
    if (!partsAdded_ && sharedSelf<Button>()) {
        partsAdded_ = true;
        insertSubview(imageView_, 0);
        addSubview(titleLabel_);
    }
}

void Button::stateDidChange() {
    refreshContent();
    Control::stateDidChange();
}

void Button::refreshContent() {
    ensureParts();
    // An absent title shows as empty text and hides the label. An absent colour shows white.
    titleLabel_->setText(currentTitle().value_or(""));
    titleLabel_->setTextColor(currentTitleColor().value_or(Color::whiteColor()));
    titleLabel_->setHidden(!currentTitle());
    imageView_->setImage(currentImage());
    imageView_->setHidden(!currentImage());
    setNeedsLayout();
}

void Button::layoutSubviews() {
    // There is nothing to place until ensureParts has made both parts.
    if (!titleLabel_ || !imageView_) return;
    const Rect content = bounds().inset(contentInsets_);
    const Size img = currentImage() ? currentImage()->size() : Size{};
    Size title = currentTitle() ? titleLabel_->sizeThatFits(Size{}) : Size{};
    // The title is cut to the room left beside the image, never below 0: a content width of 50
    // with a 20-wide image caps the title at 30.
    title.width = std::min(title.width, std::max(0.0, content.size.width - img.width));
    const double total = img.width + title.width;
    // Example: content x 0 and width 100, image 20 and title 40 give a total of 60 and x0 of 20,
    // so the image sits at 20 and the title at 40.
    double x0 = content.origin.x + (content.size.width - total) / 2;
    const auto align = contentHorizontalAlignment();
    if (align == ControlContentHorizontalAlignment::Left) x0 = content.origin.x;
    if (align == ControlContentHorizontalAlignment::Right) x0 = content.maxX() - total;
    // Insets move each part: by half their difference when centred, else by the near side.
    auto shift = [&](const EdgeInsets& in) {
        if (align == ControlContentHorizontalAlignment::Left) return in.left;
        if (align == ControlContentHorizontalAlignment::Right) return -in.right;
        return (in.left - in.right) / 2;
    };
    const double midY = content.origin.y + content.size.height / 2;
    // Each part is centred on the middle of the content, then moved down by half of its top inset
    // minus its bottom inset.
    imageView_->setFrame(Rect(x0 + shift(imageInsets_), midY - img.height / 2 + (imageInsets_.top - imageInsets_.bottom) / 2,
                              img.width, img.height));
    titleLabel_->setFrame(Rect(x0 + img.width + shift(titleInsets_),
                               midY - title.height / 2 + (titleInsets_.top - titleInsets_.bottom) / 2, title.width,
                               title.height));
}

// The proposed size is ignored. The title is measured only if the label already exists, since this
// const method cannot create it, and the image and title insets do not add to the result.
Size Button::sizeThatFits(Size) const {
    const Size img = currentImage() ? currentImage()->size() : Size{};
    Size title;
    if (auto t = currentTitle(); t && titleLabel_) title = titleLabel_->sizeThatFits(Size{});
    return {img.width + title.width + contentInsets_.left + contentInsets_.right,
            std::max(img.height, title.height) + contentInsets_.top + contentInsets_.bottom};
}

}  // namespace ui
