/*
 * A table cell holding one rounded banner image, loaded from the model's `title` URL.
 * `initWithStyle` builds the image view once and sizes it with `bannerSize()`, centred on the
 * screen width. `setContent` only swaps the image in that view.
 */
#include "consultation-pages/services/ServiceCell.h"

#include "foundation/URL.h"
#include "net/RemoteImageCache.h"
#include "ui/Screen.h"

namespace dravo {

ui::Size ServiceCell::bannerSize() {
    const auto mode = ui::Screen::mainScreen().currentModeSize();
    if (mode) {
        // Each known mode maps to a fixed artwork size; modes are compared exactly, so any other
        // mode falls through to the largest size.
        if (*mode == ui::Size{750, 1334}) return {355, 137.5};
        if (*mode == ui::Size{640, 1136} || *mode == ui::Size{640, 960}) return {300, 116};
    }
    // The plus phones (1125 x 2001, 1242 x 2208) and any mode not known.
    return {394, 153};
}

std::shared_ptr<ServiceCell> ServiceCell::initWithStyle(ui::TableViewCellStyle style,
                                                        const std::string& reuseIdentifier) {
    auto cell = std::make_shared<ServiceCell>(style, reuseIdentifier);
    cell->build();
    return cell;
}

void ServiceCell::build() {
    const double w = ui::Screen::mainScreen().bounds().size.width;
    setBackgroundColor(ui::Color::clearColor());
    // The first frame is replaced at the end of `build` by the centred banner size.
    bannerImage_ = std::make_shared<ui::ImageView>(ui::Rect(10, 10, w - 20, 118));
    bannerImage_->setClipsToBounds(true);
    bannerImage_->layer().setCornerRadius(5);
    contentView()->addSubview(bannerImage_);

    const ui::Size banner = bannerSize();
    // Centred horizontally: on a 375 pt screen with a 355 pt banner, x = (375 − 355) / 2 = 10.
    bannerImage_->setFrame(ui::Rect((w - banner.width) / 2, 10, banner.width, banner.height));
}

void ServiceCell::setContent(const fnd::Value& content) {
    setContent(std::dynamic_pointer_cast<ServiceListModel>(content.asObject()));
}

void ServiceCell::setContent(const std::shared_ptr<ServiceListModel>& model) {
    // A value that is not a ServiceListModel casts to null, and the image already in the view
    // stays as it is.
    if (!model) return;
    net::RemoteImageCache::setImageWithURL(bannerImage_, fnd::URL::URLWithString(model->title));
}

}  // namespace dravo
