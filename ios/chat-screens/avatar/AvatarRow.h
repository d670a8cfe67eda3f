#pragma once
// The layout the contact and conversation list rows share: the avatar square
// on the row's left, labels without a background beside it, and the labels'
// left edges that follow the avatar when it is shown or hidden.
#include <memory>
#include <utility>
#include <vector>

#include "ui/LayoutConstraint.h"

namespace ui {
struct Color;
struct Font;
class Label;
class TableViewCell;
class View;
}  // namespace ui

namespace dravo {

class ParleImageView;

namespace AvatarRow {

inline constexpr double kPadding = 10;

// `a`'s attribute equal to `b`'s, times `multiplier`, plus `constant`.
std::shared_ptr<ui::LayoutConstraint> equal(const std::shared_ptr<ui::View>& a, ui::LayoutAttribute aa,
                                            const std::shared_ptr<ui::View>& b, ui::LayoutAttribute ba,
                                            double constant, double multiplier = 1);

// The row's avatar in its content view: on the left edge, square, the
// padding above and below.
std::shared_ptr<ParleImageView> addAvatar(ui::TableViewCell& cell);

// A label for constraints, clear over a selected row, with this font and colour.
std::shared_ptr<ui::Label> makeLabel(const ui::Font& font, const ui::Color& color);

// A label's left edge beside the avatar and the one it takes without it.
using LeftEdges = std::pair<std::shared_ptr<ui::LayoutConstraint>, std::shared_ptr<ui::LayoutConstraint>>;

// Shows or hides the avatar and installs the matching left edges.
void showAvatar(ui::TableViewCell& cell, ParleImageView& avatar, bool show, const std::vector<LeftEdges>& edges);

}  // namespace AvatarRow
}  // namespace dravo
