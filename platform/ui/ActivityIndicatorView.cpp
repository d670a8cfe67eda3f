/*
 * Sizes the indicator by its style, keeps it hidden and non-interactive until it is started, and
 * ties the hidden flag to the animating state and to the hides-when-stopped setting.
 */
#include "ui/ActivityIndicatorView.h"

namespace ui {

// WhiteLarge gets a 37-point square frame and every other style gets 20 points, which matches
// sizeThatFits.
ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect(0, 0, style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20,
                style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20)),
      style_(style) {
    setHidden(true);
    setUserInteractionEnabled(false);
}

ActivityIndicatorView::ActivityIndicatorView(const Rect& frame) : View(frame), style_(ActivityIndicatorViewStyle::White) {
    setHidden(true);
    setUserInteractionEnabled(false);
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    // While the indicator is animating it stays shown, and the new setting takes effect at the
    // next stop.
    if (!animating_) setHidden(h);
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    return style_ == ActivityIndicatorViewStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

}  // namespace ui
