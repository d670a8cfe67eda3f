/*
 * Runs the state machines of a tap recogniser and a long-press recogniser, and calls their targets
 * as the state changes. Each touch entry point (tap, pressBegan, pressMoved, pressEnded) checks
 * canTakeTouch and asks the delegate through shouldBegin. It then moves the state through
 * setState, the only place targets are called. A long press arms a main-queue timer. The
 * generation counter lets pressMoved and pressEnded disarm that timer by making its callback
 * stale, and touching_ makes events outside a press do nothing.
 */
#include "ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "foundation/Dispatch.h"
#include "ui/View.h"

namespace ui {

// A null target removes every target, including those added with a non-null key.
void GestureRecognizer::removeTarget(const void* target) {
    if (!target) {
        targets_.clear();
        return;
    }
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [target](const Target& t) { return t.target == target; }),
                   targets_.end());
}

void GestureRecognizer::setEnabled(bool e) {
    enabled_ = e;
    // Disabling during a gesture cancels it and clears touching_, so pressMoved and pressEnded
    // ignore the rest of that press.
    if (!e && (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed)) {
        touching_ = false;
        setState(GestureRecognizerState::Cancelled);
    }
}

Point GestureRecognizer::locationInView(const View* view) const {
    auto v = view_.lock();
    // With the view gone, the stored location comes back unconverted.
    if (!v) return location_;
    return v->convertPointToView(location_, view);
}

bool GestureRecognizer::canTakeTouch() const {
    auto v = view_.lock();
    if (!enabled_ || !v) return false;
    // The finger reaches the view only when it and its superviews take touches.
    for (auto s = v; s; s = s->superview())
        if (s->isHidden() || !s->isUserInteractionEnabled() || s->alpha() < 0.01) return false;
    return true;
}

bool GestureRecognizer::shouldBegin() {
    auto d = delegate_.lock();
    return !d || d->gestureRecognizerShouldBegin(*this);
}

void GestureRecognizer::setState(GestureRecognizerState s) {
    state_ = s;
    // Possible and Failed are stored without notice, so targets hear only Began, Changed, Ended
    // and Cancelled.
    if (s != GestureRecognizerState::Began && s != GestureRecognizerState::Changed && s != GestureRecognizerState::Ended &&
        s != GestureRecognizerState::Cancelled)
        return;
    auto self = sharedSelf<GestureRecognizer>();  // a target may remove the recogniser
    // The loop runs over a copy, so an action may add or remove targets while it runs.
    auto targets = targets_;
    for (auto& t : targets) t.action(*this);
}

bool TapGestureRecognizer::tap(Point location) {
    if (!canTakeTouch()) return false;
    setLocation(location);
    // Possible is silent, so a recognised tap runs its targets once, for Ended, and a refused tap
    // runs none.
    setState(GestureRecognizerState::Possible);
    if (!shouldBegin()) {
        setState(GestureRecognizerState::Failed);
        return false;
    }
    setState(GestureRecognizerState::Ended);
    return true;
}

bool LongPressGestureRecognizer::pressBegan(Point location) {
    // A second pressBegan during a press is refused until pressEnded or a failure clears
    // touching_.
    if (!canTakeTouch() || touching_) return false;
    touching_ = true;
    start_ = location;
    setLocation(location);
    setState(GestureRecognizerState::Possible);
    // Each press gets a new generation. The timer holds only a weak pointer, so a destroyed
    // recogniser is never called back.
    const unsigned long generation = ++generation_;
    std::weak_ptr<LongPressGestureRecognizer> weak = sharedSelf<LongPressGestureRecognizer>();
    fnd::dispatch::mainQueue().after(minimumPressDuration_, [weak, generation] {
        if (auto self = weak.lock()) self->pressHeld(generation);
    });
    return true;
}

void LongPressGestureRecognizer::pressHeld(unsigned long generation) {
    // Ignores a timer from an earlier press, whose generation pressMoved or pressEnded has bumped.
    // Also ignores a timer that fires after the press ended or after the state left Possible.
    if (generation != generation_ || !touching_ || state() != GestureRecognizerState::Possible) return;
    if (!canTakeTouch() || !shouldBegin()) {
        setState(GestureRecognizerState::Failed);
        return;
    }
    setState(GestureRecognizerState::Began);
}

void LongPressGestureRecognizer::pressMoved(Point location) {
    if (!touching_) return;
    setLocation(location);
    const auto s = state();
    if (s == GestureRecognizerState::Possible) {
        // Distance is measured from start_, where the press began, not from the previous move.
        // Once the gesture has begun, any movement is allowed.
        if (std::hypot(location.x - start_.x, location.y - start_.y) > allowableMovement_) {
            touching_ = false;
            ++generation_;
            setState(GestureRecognizerState::Failed);
        }
    } else if (s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed) {
        setState(GestureRecognizerState::Changed);
    }
}

void LongPressGestureRecognizer::pressEnded() {
    if (!touching_) return;
    touching_ = false;
    // Bumping the generation turns a still-pending timer into a no-op.
    ++generation_;
    const auto s = state();
    if (s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed) setState(GestureRecognizerState::Ended);
    else if (s == GestureRecognizerState::Possible) setState(GestureRecognizerState::Failed);
}

}  // namespace ui
