/*
 * Builds the controls of the app's screens on the ui:: toolkit. The draw…InView factories create a
 * control, configure it and add it to the given view through attach. The create… factories return
 * buttons unattached, and the bar item factories wrap one of those buttons in a ui::BarButtonItem
 * through itemAround. Every button gets its action through connect, which registers the
 * TargetAction for touch-up-inside. Tagged and coloured overloads build through the plain overload
 * and then set one more property, so changes to the plain one reach them too.
 */
#include "common/util/ETUIUtil.h"

#include "common/util/ETString.h"
#include "ui/TextMetrics.h"

namespace dravo {

namespace {

// A null view leaves the control unparented; it is still built and returned.
void attach(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& child) {
    if (view) view->addSubview(child);
}

// The action is moved out of the TargetAction, so a given TargetAction can be connected only once;
// an empty one adds no target.
void connect(ui::Button& button, ETUIUtil::TargetAction& target) {
    if (target) button.addTarget(target.target, std::move(target.action), ui::ControlEvents::TouchUpInside);
}

std::shared_ptr<ui::Image> namedImage(const std::optional<std::string>& name) {
    // Both nullopt and an empty name give null without any lookup.
    if (!name || name->empty()) return nullptr;
    return ui::Image::imageNamed(*name);
}

std::shared_ptr<ui::Image> stretchable(const std::string& name, long leftCap) {
    auto image = ui::Image::imageNamed(name);
    // Only a left cap is given (top cap 0). A name without an image gives a null background.
    return image ? image->stretchableImageWithLeftCapWidth(leftCap, 0) : nullptr;
}

std::shared_ptr<ui::BarButtonItem> itemAround(const std::shared_ptr<ui::View>& view) {
    return std::make_shared<ui::BarButtonItem>(view);
}

// The default button 5 pt wider, with the arrow background for both states.
std::shared_ptr<ui::BarButtonItem> arrowItem(const std::optional<std::string>& text, ETUIUtil::TargetAction target,
                                             const std::string& bgImg, const std::string& highlightedBgImg) {
    auto button = ETUIUtil::createDefaultButtonWithText(text, std::move(target));
    // The default frame is text width + 20, so the arrow button ends up text width + 25: a title
    // 40 wide gives (0, 0, 65, 30).
    button->setFrame(ui::Rect(0, 0, button->frame().size.width + 5, 30));
    // A left cap of 20 here, against 10 for the plain item, keeps a wider left end of the
    // background unstretched.
    button->setBackgroundImage(stretchable(bgImg, 20), ui::ControlState::Normal);
    button->setBackgroundImage(stretchable(highlightedBgImg, 20), ui::ControlState::Highlighted);
    return itemAround(button);
}

std::shared_ptr<ui::Button> imageButton(std::shared_ptr<ui::Image> image, std::shared_ptr<ui::Image> highlighted,
                                        ETUIUtil::TargetAction& target, const ui::Rect& frame) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // A clear background leaves only the images to show.
    button->setBackgroundColor(ui::Color::clearColor());
    button->setFrame(frame);
    button->setImage(std::move(image), ui::ControlState::Normal);
    button->setImage(std::move(highlighted), ui::ControlState::Highlighted);
    connect(*button, target);
    return button;
}

}  // namespace

std::shared_ptr<ui::Button> ETUIUtil::drawButtonInView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                                       const std::optional<std::string>& title,
                                                       const ui::Color& titleColor, TargetAction target) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(frame);
    // Title and colour are set for both states, so touching the button does not change how its
    // text looks.
    button->setTitle(title, ui::ControlState::Normal);
    button->setTitle(title, ui::ControlState::Highlighted);
    button->setTitleColor(titleColor, ui::ControlState::Normal);
    button->setTitleColor(titleColor, ui::ControlState::Highlighted);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    connect(*button, target);
    attach(view, button);
    return button;
}

std::shared_ptr<ui::Button> ETUIUtil::drawButtonInView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                                       const std::optional<std::string>& iconName,
                                                       TargetAction target) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(frame);
    // With no image the button stays blank, but it is still connected and added.
    if (auto image = namedImage(iconName)) button->setImage(image, ui::ControlState::Normal);
    connect(*button, target);
    attach(view, button);
    return button;
}

std::shared_ptr<ui::Button> ETUIUtil::drawButtonInView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                                       const std::optional<std::string>& iconName,
                                                       TargetAction target, long tag) {
    auto button = drawButtonInView(view, frame, iconName, std::move(target));
    button->setTag(tag);
    return button;
}

std::shared_ptr<ui::ImageView> ETUIUtil::drawCustomImgViewInView(const std::shared_ptr<ui::View>& view,
                                                                 const ui::Rect& frame,
                                                                 const std::optional<std::string>& imgName) {
    auto imageView = std::make_shared<ui::ImageView>(frame);
    // A null image from namedImage leaves the image view empty, but it is still framed and added.
    imageView->setImage(namedImage(imgName));
    attach(view, imageView);
    return imageView;
}

std::shared_ptr<ui::ImageView> ETUIUtil::drawCustomImgViewInView(const std::shared_ptr<ui::View>& view,
                                                                 const ui::Rect& frame,
                                                                 const std::optional<std::string>& imgName, long tag) {
    auto imageView = drawCustomImgViewInView(view, frame, imgName);
    imageView->setTag(tag);
    return imageView;
}

std::shared_ptr<ui::Label> ETUIUtil::drawLabelInView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                                     const ui::Font& font, const std::optional<std::string>& text) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(font);
    // A nullopt text shows as empty text.
    label->setText(text.value_or(""));
    label->setTextAlignment(ui::TextAlignment::Left);
    attach(view, label);
    return label;
}

std::shared_ptr<ui::Label> ETUIUtil::drawLabelInView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                                     const ui::Font& font, const std::optional<std::string>& text,
                                                     long tag) {
    auto label = drawLabelInView(view, frame, font, text);
    label->setTag(tag);
    return label;
}

std::shared_ptr<ui::Label> ETUIUtil::drawLabelInView(const std::shared_ptr<ui::View>& view, const ui::Rect& frame,
                                                     const ui::Font& font, const std::optional<std::string>& text,
                                                     const ui::Color& color) {
    auto label = drawLabelInView(view, frame, font, text);
    // Only the colour differs from the base label, which keeps the label's default text colour.
    label->setTextColor(color);
    return label;
}

std::shared_ptr<ui::Label> ETUIUtil::drawLabelInViewIsMutiLine(const std::shared_ptr<ui::View>& view,
                                                               const ui::Rect& frame, const ui::Font& font,
                                                               const std::optional<std::string>& text,
                                                               bool isMutiLine) {
    // A copy of the frame, so only the height can change while origin and width stay as given.
    ui::Rect labelFrame = frame;
    auto label = std::make_shared<ui::Label>();
    label->setFont(font);
    label->setText(text.value_or(""));
    if (isMutiLine) {
        // The height is measured at the frame's width, with 10000 as a practically unbounded
        // height. Empty text measures zero, so an empty multi-line label gets height 0.
        labelFrame.size.height =
            ETString::safelySizeWithFont(text.value_or(""), font, ui::Size{frame.size.width, 10000}).height;
        // Zero lifts the line limit, so the label can fill the measured height.
        label->setNumberOfLines(0);
    }
    label->setFrame(labelFrame);
    label->setTextAlignment(ui::TextAlignment::Left);
    // The text is always grey, unlike drawLabelInView, which leaves the default colour.
    label->setTextColor(ui::Color::grayColor());
    attach(view, label);
    return label;
}

std::shared_ptr<ui::View> ETUIUtil::drawViewWithFrame(const ui::Rect& frame, const ui::Color& backgroundColor) {
    auto view = std::make_shared<ui::View>(frame);
    view->setBackgroundColor(backgroundColor);
    return view;
}

std::shared_ptr<ui::Button> ETUIUtil::createButtonWithText(const std::optional<std::string>& text,
                                                           std::shared_ptr<ui::Image> bgImageNormal,
                                                           std::shared_ptr<ui::Image> bgImageSelect,
                                                           const ui::Color& textColor, TargetAction target,
                                                           const ui::Rect& frame) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setBackgroundColor(ui::Color::clearColor());
    button->setFrame(frame);
    button->setBackgroundImage(std::move(bgImageNormal), ui::ControlState::Normal);
    button->setBackgroundImage(std::move(bgImageSelect), ui::ControlState::Highlighted);
    connect(*button, target);
    button->setTitle(text, ui::ControlState::Normal);
    button->setTitleColor(textColor, ui::ControlState::Normal);
    return button;
}

std::shared_ptr<ui::Button> ETUIUtil::createDefaultButtonWithText(const std::optional<std::string>& text,
                                                                  TargetAction target, const ui::Rect& frame) {
    // Both backgrounds use a left cap of 10; createBarButtonItemWithText with its own images uses
    // the same cap.
    return createButtonWithText(text, stretchable("navi_item_bg.png", 10), stretchable("navi_item_select.png", 10),
                                ui::Color::whiteColor(), std::move(target), frame);
}

std::shared_ptr<ui::Button> ETUIUtil::createDefaultButtonWithText(const std::optional<std::string>& text,
                                                                  TargetAction target) {
    // Measured at 14 pt in a 70 by 15 box with the last line truncated; a title measuring 40 wide
    // gives a frame of (0, 0, 60, 30).
    double w = ETUIUtil::text(text.value_or(""), ui::Size{70, 15}, ui::Font::systemFontOfSize(14)).width;
    return createDefaultButtonWithText(text, std::move(target), ui::Rect(0, 0, w + 20, 30));
}

std::shared_ptr<ui::BarButtonItem> ETUIUtil::createBarButtonItemWithText(const std::optional<std::string>& text,
                                                                         TargetAction target) {
    // The item holds the text-sized default button, so its width follows the title.
    return itemAround(createDefaultButtonWithText(text, std::move(target)));
}

std::shared_ptr<ui::BarButtonItem> ETUIUtil::createBarButtonItemWithText(const std::optional<std::string>& text,
                                                                         TargetAction target,
                                                                         const std::string& bgImg,
                                                                         const std::string& highlightedBgImg) {
    // The default backgrounds set inside are replaced at once by the caller's images, stretched
    // with the same cap of 10.
    auto button = createDefaultButtonWithText(text, std::move(target));
    button->setBackgroundImage(stretchable(bgImg, 10), ui::ControlState::Normal);
    button->setBackgroundImage(stretchable(highlightedBgImg, 10), ui::ControlState::Highlighted);
    return itemAround(button);
}

std::shared_ptr<ui::BarButtonItem> ETUIUtil::createArrowBarButtonItemWithText(const std::optional<std::string>& text,
                                                                              TargetAction target) {
    // The same image is used for both states, so the background does not change when touched.
    return arrowItem(text, std::move(target), "navi_back.png", "navi_back.png");
}

std::shared_ptr<ui::BarButtonItem> ETUIUtil::createArrowBarButtonItemWithText(const std::optional<std::string>& text,
                                                                              TargetAction target,
                                                                              const std::string& bgImg,
                                                                              const std::string& highlightedBgImg) {
    return arrowItem(text, std::move(target), bgImg, highlightedBgImg);
}

std::shared_ptr<ui::Button> ETUIUtil::createDefaultButtonWithImage(std::shared_ptr<ui::Image> image,
                                                                   std::shared_ptr<ui::Image> highLightedImage,
                                                                   TargetAction target) {
    // A null image gives a zero-sized frame.
    ui::Size size = image ? image->size() : ui::Size{};
    // target is passed by reference, and connect inside imageButton moves its action out.
    return imageButton(std::move(image), std::move(highLightedImage), target, ui::Rect(ui::Point{}, size));
}

std::shared_ptr<ui::Button> ETUIUtil::createOverSeaDefaultButtonWithImage(std::shared_ptr<ui::Image> image,
                                                                          std::shared_ptr<ui::Image> highLightedImage,
                                                                          TargetAction target) {
    // The frame is fixed whatever the image's own size.
    return imageButton(std::move(image), std::move(highLightedImage), target, ui::Rect(0, 0, 24, 14));
}

std::shared_ptr<ui::BarButtonItem> ETUIUtil::createBarButtonWithImage(std::shared_ptr<ui::Image> image,
                                                                      std::shared_ptr<ui::Image> highLightedImage,
                                                                      TargetAction target) {
    return itemAround(createDefaultButtonWithImage(std::move(image), std::move(highLightedImage), std::move(target)));
}

std::shared_ptr<ui::BarButtonItem> ETUIUtil::createOverSeaBarButtonWithImage(
    std::shared_ptr<ui::Image> image, std::shared_ptr<ui::Image> highLightedImage, TargetAction target) {
    return itemAround(
        createOverSeaDefaultButtonWithImage(std::move(image), std::move(highLightedImage), std::move(target)));
}

ui::Size ETUIUtil::text(const std::string& text, ui::Size size, const ui::Font& font) {
    // Adds last-line truncation to the two options that ETString's three-argument
    // safelySizeWithFont uses.
    long options = ui::StringDrawing::UsesLineFragmentOrigin | ui::StringDrawing::UsesFontLeading |
                   ui::StringDrawing::TruncatesLastVisibleLine;
    // Only the size is kept; the rectangle's origin is dropped.
    return ui::TextMetrics::boundingRect(text, size, options, font).size;
}

}  // namespace dravo
