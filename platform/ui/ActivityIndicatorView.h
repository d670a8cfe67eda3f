/*
 * Declares the indicator view: a style that picks its fitted size, an optional color, and two
 * flags that startAnimating, stopAnimating and setHidesWhenStopped keep in step with the view's
 * hidden state.
 */
#pragma once
// The spinning activity indicator (UIActivityIndicatorView): animating or not,
// hidden while stopped unless told otherwise.
#include "ui/View.h"

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
public:
    UI_CLASS("UIActivityIndicatorView", View)

    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    explicit ActivityIndicatorView(const Rect& frame);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    // Changes only the stored style, so the frame keeps its size and only sizeThatFits follows the
    // new style.
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s) { style_ = s; }
    std::optional<Color> color() const { return color_; }
    void setColor(std::optional<Color> c) { color_ = c; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    Size sizeThatFits(Size size) const override;

private:
    ActivityIndicatorViewStyle style_;
    // Empty unless setColor gave a color.
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

}  // namespace ui
