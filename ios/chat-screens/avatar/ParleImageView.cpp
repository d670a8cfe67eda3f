/*
 * Builds and updates a list-row avatar: a square image view with a round count badge, both created
 * once by setupSubviews and laid out by constraints against the view. The factories construct the
 * view, whose constructor registers the appearance defaults, and only then build the subviews,
 * since building needs the view to be owned by a shared pointer. Each setter stores its value
 * first and passes it on to a subview when one exists, so values set before building are used when
 * the subviews are made.
 */
#include "chat-screens/avatar/ParleImageView.h"

#include <string>

#include "chat-screens/avatar/AvatarRow.h"
#include "foundation/URL.h"
#include "net/RemoteImageCache.h"
#include "ui/Appearance.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

namespace dravo {

namespace {

using A = ui::LayoutAttribute;

using AvatarRow::equal;

// A fixed width with no second item: the multiplier is 1 and the width is the constant.
std::shared_ptr<ui::LayoutConstraint> widthOf(const std::shared_ptr<ui::View>& view, double width) {
    return ui::LayoutConstraint::constraintWithItem(view, A::Width, ui::LayoutRelation::Equal, nullptr,
                                                    A::NotAnAttribute, 1, width);
}

}  // namespace

void ParleImageView::initialize() {
    // Each default is registered with its setter only when the proxy has no value for that key, so
    // a default a screen set earlier wins; the keys are spelled as the setters are.
    auto& proxy = ui::Appearance::of<ParleImageView>();
    if (!proxy.value("imageCornerRadius"))
        proxy.set("imageCornerRadius", 0.0, &ParleImageView::setImageCornerRadius);
    if (!proxy.value("badgeSize")) proxy.set("badgeSize", 20.0, &ParleImageView::setBadgeSize);
    if (!proxy.value("badgeFont"))
        proxy.set("badgeFont", ui::Font::boldSystemFontOfSize(11), &ParleImageView::setBadgeFont);
    if (!proxy.value("badgeTextColor"))
        proxy.set("badgeTextColor", ui::Color::whiteColor(), &ParleImageView::setBadgeTextColor);
    if (!proxy.value("badgeBackgroudColor"))
        proxy.set("badgeBackgroudColor", ui::Color::redColor(), &ParleImageView::setBadgeBackgroudColor);
}

std::shared_ptr<ParleImageView> ParleImageView::init() { return initWithFrame(ui::Rect()); }

std::shared_ptr<ParleImageView> ParleImageView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<ParleImageView>(frame);
    view->setupSubviews();
    return view;
}

ParleImageView::ParleImageView(const ui::Rect& frame) : ui::View(frame) { initialize(); }

void ParleImageView::setupSubviews() {
    if (imageView_) return;
    auto self = sharedSelf<ParleImageView>();
    if (!self) return;  // subviews need an owned view to join
    setClipsToBounds(false);
    setBackgroundColor(ui::Color::clearColor());

    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    imageView_->layer().setCornerRadius(imageCornerRadius_);
    imageView_->setClipsToBounds(true);
    // The picture stays grey until an image is set.
    imageView_->setBackgroundColor(ui::Color::grayColor());
    imageView_->setImage(image_);
    addSubview(imageView_);

    badgeView_ = std::make_shared<ui::Label>();
    badgeView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    badgeView_->setTextAlignment(ui::TextAlignment::Center);
    badgeView_->setTextColor(badgeTextColor_);
    badgeView_->setBackgroundColor(badgeBackgroudColor_);
    badgeView_->setFont(badgeFont_);
    badgeView_->setHidden(true);
    // A corner radius of half the size makes the square badge a circle: a 20 pt badge gets a
    // radius of 10.
    badgeView_->layer().setCornerRadius(badgeSize_ / 2);
    badgeView_->setClipsToBounds(true);
    addSubview(badgeView_);

    // Kept so setBadgeSize can swap it; the badge's height follows its width. With a corner radius
    // of 0 the badge's right edge sits kBadgeOverhang beyond the picture's, and a radius of 5 puts
    // it 2 pt inside.
    badgeWidthConstraint_ = widthOf(badgeView_, badgeSize_);
    // The badge's offset keeps the corner radius of this moment: a later
    // radius rounds the picture without moving the badge.
    addConstraints({
        equal(imageView_, A::Width, self, A::Width, 0),
        equal(imageView_, A::Height, imageView_, A::Width, 0),
        equal(imageView_, A::CenterX, self, A::CenterX, 0),
        equal(imageView_, A::CenterY, self, A::CenterY, 0),
        badgeWidthConstraint_,
        equal(badgeView_, A::Height, badgeView_, A::Width, 0),
        equal(badgeView_, A::Right, imageView_, A::Right, kBadgeOverhang - imageCornerRadius_),
        equal(badgeView_, A::Top, imageView_, A::Top, -kBadgeOverhang),
    });
}

void ParleImageView::setImage(std::shared_ptr<ui::Image> image) {
    image_ = std::move(image);
    // Before the subviews exist the image is only stored; setupSubviews hands it to the image
    // view.
    if (imageView_) imageView_->setImage(image_);
}

void ParleImageView::showAvatar(const std::string& urlPath, std::shared_ptr<ui::Image> image) {
    // Before the subviews exist nothing happens, and the image is not kept either.
    if (!imageView_) return;
    if (!urlPath.empty()) {
        // The image stands in as the cache's placeholder while the URL loads.
        net::RemoteImageCache::setImageWithURL(imageView_, fnd::URL::URLWithString(urlPath), std::move(image));
        return;
    }
    // Without a URL the cache lets go of the view, so a cell that was reused
    // never gets the earlier row's picture when its download ends.
    net::RemoteImageCache::setImageWithURL(imageView_, std::nullopt);
    setImage(std::move(image));
}

void ParleImageView::setBadge(std::int64_t badge) {
    badge_ = badge;
    if (!badgeView_) return;
    // Hiding follows the count alone, so setBadge(5) shows the badge even after
    // setShowBadge(false), and a count of 0 or less hides it.
    badgeView_->setHidden(badge_ <= 0);
    // A count of 99 reads "99", while 100 and above read "N+".
    badgeView_->setText(badge_ < kBadgeLimit ? std::to_string(badge_) : "N+");
}

void ParleImageView::setShowBadge(bool show) {
    // showBadge_ starts false, so a first setShowBadge(false) changes nothing and leaves the badge
    // as setBadge left it.
    if (showBadge_ == show) return;
    showBadge_ = show;
    if (badgeView_) badgeView_->setHidden(!show);
}

void ParleImageView::setImageCornerRadius(double radius) {
    if (imageCornerRadius_ == radius) return;
    imageCornerRadius_ = radius;
    if (imageView_) imageView_->layer().setCornerRadius(radius);
}

void ParleImageView::setBadgeSize(double size) {
    if (badgeSize_ == size) return;
    badgeSize_ = size;
    if (!badgeView_) return;
    badgeView_->layer().setCornerRadius(size / 2);
    // The old width is removed before the new one is added, so two widths never compete.
    if (badgeWidthConstraint_) removeConstraint(badgeWidthConstraint_);
    badgeWidthConstraint_ = widthOf(badgeView_, size);
    addConstraint(badgeWidthConstraint_);
}

void ParleImageView::setBadgeFont(const ui::Font& font) {
    badgeFont_ = font;
    if (badgeView_) badgeView_->setFont(font);
}

void ParleImageView::setBadgeTextColor(const ui::Color& color) {
    badgeTextColor_ = color;
    if (badgeView_) badgeView_->setTextColor(color);
}

void ParleImageView::setBadgeBackgroudColor(const ui::Color& color) {
    badgeBackgroudColor_ = color;
    if (badgeView_) badgeView_->setBackgroundColor(color);
}

void ParleImageView::repaintBadge() {
    // The badge's own colour rather than a fixed red: a screen may theme it.
    if (badge_ != 0) setBadgeBackgroudColor(badgeBackgroudColor_);
}

}  // namespace dravo
