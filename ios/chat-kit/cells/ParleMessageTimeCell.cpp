/*
 * Builds the time separator row. The constructor first registers the appearance defaults, then
 * makes a transparent, centred label inset 5 points inside the content view. The font and colour
 * setters store the value and push it to the label, so the getters report the last value set.
 */
#include "chat-kit/cells/ParleMessageTimeCell.h"

#include "ui/Appearance.h"
#include "ui/LayoutConstraint.h"

namespace dravo {

namespace {
constexpr double kTitlePadding = 5;
}

void ParleMessageTimeCell::initialize() {
    auto& proxy = ui::Appearance::of<ParleMessageTimeCell>();
    if (!proxy.value("titleLabelFont"))
        proxy.set("titleLabelFont", ui::Font::systemFontOfSize(12), &ParleMessageTimeCell::setTitleLabelFont);
    if (!proxy.value("titleLabelColor"))
        proxy.set("titleLabelColor", ui::Color::grayColor(), &ParleMessageTimeCell::setTitleLabelColor);
}

ParleMessageTimeCell::ParleMessageTimeCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    initialize();
    setBackgroundColor(ui::Color::clearColor());

    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setBackgroundColor(ui::Color::clearColor());
    // Only a colour or font already stored is applied here; otherwise the label keeps its own
    // defaults until a setter runs.
    if (titleLabelColor_) titleLabel_->setTextColor(*titleLabelColor_);
    if (titleLabelFont_) titleLabel_->setFont(*titleLabelFont_);
    auto content = contentView();
    content->addSubview(titleLabel_);

    using A = ui::LayoutAttribute;
    auto pin = [&](A attribute, double constant) {
        // Each constraint makes the label's attribute equal the content view's same attribute plus
        // the constant, so bottom and right take minus 5: label.bottom = content.bottom - 5.
        return ui::LayoutConstraint::constraintWithItem(titleLabel_, attribute, ui::LayoutRelation::Equal, content,
                                                        attribute, 1, constant);
    };
    content->addConstraints({pin(A::Top, kTitlePadding), pin(A::Bottom, -kTitlePadding), pin(A::Left, kTitlePadding),
                             pin(A::Right, -kTitlePadding), pin(A::CenterY, 0)});
}

void ParleMessageTimeCell::setTitle(const std::string& title) {
    // The copy kept in title_ is what title() returns.
    title_ = title;
    titleLabel_->setText(title_);
}

void ParleMessageTimeCell::setTitleLabelFont(const ui::Font& font) {
    titleLabelFont_ = font;
    titleLabel_->setFont(font);
}

void ParleMessageTimeCell::setTitleLabelColor(const ui::Color& color) {
    titleLabelColor_ = color;
    titleLabel_->setTextColor(color);
}

}  // namespace dravo
