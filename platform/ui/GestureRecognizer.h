#pragma once
// Gesture recognisers (UIGestureRecognizer): a tap and a long press on a view,
// with targets that run when the gesture is recognised. Headless: tests (and
// the harness) fire them with the touch's location in the recogniser's view.
//
// - tap(location): recognised at once (state Ended), when enabled, on a view
//   that takes touches, and when the delegate lets it begin.
// - Long press: pressBegan(location) starts the press; once the minimum
//   duration has passed on the clock (virtual time in tests) the gesture
//   begins (state Began, targets run). pressMoved changes it (Changed) or, too
//   far before it began, fails it; pressEnded ends it (Ended, targets run again)
//   or, before it began, fails it (Failed, no target runs).
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Object.h"
#include "ui/Geometry.h"

namespace ui {

class View;
class GestureRecognizer;

enum class GestureRecognizerState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5, Recognized = 3 };

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
};

class GestureRecognizer : public fnd::Object {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    std::string className() const override { return "UIGestureRecognizer"; }

    // A target's member function, held weakly: nothing runs once the target is gone.
    template <class T> void addTarget(const std::shared_ptr<T>& target, void (T::*action)(GestureRecognizer&)) {
        std::weak_ptr<T> weak = target;
        targets_.push_back({target.get(), [weak, action](GestureRecognizer& g) {
                                if (auto t = weak.lock()) ((*t).*action)(g);
                            }});
    }
    void addTarget(const void* target, Action action) { targets_.push_back({target, std::move(action)}); }
    void removeTarget(const void* target);

    GestureRecognizerState state() const { return state_; }
    std::shared_ptr<View> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }

    // The touch's location in the given view's coordinates (nullptr: the window's).
    Point locationInView(const View* view) const;
    long numberOfTouches() const { return touching_ ? 1 : 0; }

    // Set by View::addGestureRecognizer.
    void attachTo(const std::shared_ptr<View>& view) { view_ = view; }

protected:
    // True when the recogniser may take a touch at all.
    bool canTakeTouch() const;
    void setState(GestureRecognizerState s);
    void setLocation(Point p) { location_ = p; }
    bool shouldBegin();
    bool touching_ = false;

private:
    struct Target {
        const void* target;
        Action action;
    };
    std::vector<Target> targets_;
    std::weak_ptr<View> view_;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    bool enabled_ = true, cancelsTouchesInView_ = true;
    Point location_;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    std::string className() const override { return "UITapGestureRecognizer"; }
    long numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(long n) { taps_ = n; }
    long numberOfTouchesRequired() const { return touches_; }
    void setNumberOfTouchesRequired(long n) { touches_ = n; }

    // A tap at the location (the view's coordinates). True when recognised.
    bool tap(Point location);

private:
    long taps_ = 1, touches_ = 1;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    std::string className() const override { return "UILongPressGestureRecognizer"; }
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double d) { minimumPressDuration_ = d; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double m) { allowableMovement_ = m; }

    bool pressBegan(Point location);
    void pressMoved(Point location);
    void pressEnded();

private:
    void pressHeld(unsigned long generation);

    double minimumPressDuration_ = 0.5, allowableMovement_ = 10;
    Point start_;
    unsigned long generation_ = 0;
};

}  // namespace ui
