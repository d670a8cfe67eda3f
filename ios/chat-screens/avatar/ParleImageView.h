#pragma once
// The avatar of a list row: a square picture, centred and as wide as the view,
// with a round badge counting unread messages that sits 3 pt beyond the
// picture's top right corner. The badge's size, font and colours and the
// picture's corner radius are appearance defaults of the class; a view starts
// with the same values, so it looks right before any default reaches it.
#include <cstdint>
#include <memory>
#include <string>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/View.h"

namespace ui {
class Image;
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace dravo {

class ParleImageView : public ui::View {
public:
    UI_CLASS("ParleImageView", ui::View)

    // Badges from this count on read "N+".
    static constexpr std::int64_t kBadgeLimit = 100;
    // How far the badge reaches beyond the picture's top and right edges.
    static constexpr double kBadgeOverhang = 3;

    // Registers the appearance defaults that are not registered yet; every new
    // view asks, so a reset registry gets them again.
    static void initialize();

    // init and initWithFrame: the view with its subviews built.
    static std::shared_ptr<ParleImageView> init();
    static std::shared_ptr<ParleImageView> initWithFrame(const ui::Rect& frame);
    explicit ParleImageView(const ui::Rect& frame = ui::Rect());

    // Builds the picture, the badge and their constraints; nothing when built.
    void setupSubviews();

    std::shared_ptr<ui::Label> badgeView() const { return badgeView_; }
    std::shared_ptr<ui::LayoutConstraint> badgeWidthConstraint() const { return badgeWidthConstraint_; }
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_; }

    std::shared_ptr<ui::Image> image() const { return image_; }
    void setImage(std::shared_ptr<ui::Image> image);
    // A row's avatar: the picture at the URL, with the image until it comes;
    // without a URL the image itself, or none. Either way a load still on its
    // way for an earlier row's picture no longer reaches this view.
    void showAvatar(const std::string& urlPath, std::shared_ptr<ui::Image> image);
    // The count in the badge: shown above 0, whatever showBadge says.
    std::int64_t badge() const { return badge_; }
    void setBadge(std::int64_t badge);
    bool showBadge() const { return showBadge_; }
    void setShowBadge(bool show);
    double imageCornerRadius() const { return imageCornerRadius_; }
    void setImageCornerRadius(double radius);
    double badgeSize() const { return badgeSize_; }
    void setBadgeSize(double size);
    ui::Font badgeFont() const { return badgeFont_; }
    void setBadgeFont(const ui::Font& font);
    ui::Color badgeTextColor() const { return badgeTextColor_; }
    void setBadgeTextColor(const ui::Color& color);
    ui::Color badgeBackgroudColor() const { return badgeBackgroudColor_; }
    void setBadgeBackgroudColor(const ui::Color& color);
    // A table row clears the backgrounds of its labels while it is selected
    // or highlighted; the row calls this after such a change so that a
    // counting badge keeps its colour.
    void repaintBadge();

private:
    std::shared_ptr<ui::Label> badgeView_;
    std::shared_ptr<ui::LayoutConstraint> badgeWidthConstraint_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Image> image_;
    std::int64_t badge_ = 0;
    bool showBadge_ = false;
    double imageCornerRadius_ = 0;
    double badgeSize_ = 20;
    ui::Font badgeFont_ = ui::Font::boldSystemFontOfSize(11);
    ui::Color badgeTextColor_ = ui::Color::whiteColor();
    ui::Color badgeBackgroudColor_ = ui::Color::redColor();
};

}  // namespace dravo
