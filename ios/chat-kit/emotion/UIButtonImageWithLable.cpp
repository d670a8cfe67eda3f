/*
 * Styles a button so its image sits above a 20-high title strip along the bottom edge.
 */
#include "chat-kit/emotion/UIButtonImageWithLable.h"

#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace dravo::UIButtonImageWithLable {

namespace {
constexpr double kTitleStripHeight = 20;
}

void setImage(ui::Button& button, const std::shared_ptr<ui::Image>& image, const std::string& title,
              ui::ControlState state) {
    button.imageView()->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Keeps the image out of the bottom strip, where the title goes.
    button.setImageEdgeInsets(ui::EdgeInsets{0, 0, kTitleStripHeight, 0});
    button.setImage(image, state);

    auto label = button.titleLabel();
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::systemFontOfSize(10));
    button.setTitleColor(ui::Color::blackColor(), state);
    const double imageWidth = image ? image->size().width : 0;
    // Pushes the title down into the strip and left by the image width, so it sits under the image
    // rather than beside it. The button's frame must be set first: a button 80 high gives a top
    // inset of 60.
    button.setTitleEdgeInsets(ui::EdgeInsets{button.frame().size.height - kTitleStripHeight, -imageWidth, 0, 0});
    button.setTitle(title, state);
}

}  // namespace dravo::UIButtonImageWithLable
