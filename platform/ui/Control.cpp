/*
 * Keeps a control's enabled, selected and highlighted flags and a list of target-actions, each
 * tagged with an event bitmask. Each touch driver first checks canTakeTouches against the control
 * and its ancestors. It then adjusts the highlight and fires its event through
 * sendActionsForControlEvents, which runs every action whose mask shares a bit with the event.
 * removeTarget clears event bits from entries and drops an entry only once its mask is empty.
 */
#include "ui/Control.h"

#include <algorithm>

namespace ui {

// Enabled is stored positively but reported as the Disabled bit. A disabled, selected control
// gives 2 | 4 = 6, and a plain one gives Normal (0).
ControlState Control::state() const {
    unsigned s = 0;
    if (highlighted_) s |= static_cast<unsigned>(ControlState::Highlighted);
    if (!enabled_) s |= static_cast<unsigned>(ControlState::Disabled);
    if (selected_) s |= static_cast<unsigned>(ControlState::Selected);
    return static_cast<ControlState>(s);
}

void Control::addTarget(const void* target, Action action, ControlEvents events) {
    if (!action) return;
    actions_.push_back(TargetAction{target, std::move(action), events});
}

void Control::removeTarget(const void* target, ControlEvents events) {
    std::vector<TargetAction> kept;
    for (auto& ta : actions_) {
        // With a null target every entry is considered; otherwise entries for other targets pass
        // through unchanged.
        if (target && ta.target != target) {
            kept.push_back(std::move(ta));
            continue;
        }
        // Only the named bits are removed. An entry for TouchDown | TouchUpInside (65) that loses
        // TouchDown (1) keeps TouchUpInside (64), and an entry left with no bits is dropped.
        const unsigned rest = static_cast<unsigned>(ta.events) & ~static_cast<unsigned>(events);
        if (rest != 0) {
            ta.events = static_cast<ControlEvents>(rest);
            kept.push_back(std::move(ta));
        }
    }
    actions_ = std::move(kept);
}

std::size_t Control::actionCount(ControlEvents events) const {
    return static_cast<std::size_t>(
        std::count_if(actions_.begin(), actions_.end(), [&](const TargetAction& ta) { return intersects(ta.events, events); }));
}

std::vector<const void*> Control::allTargets() const {
    std::vector<const void*> out;
    for (const auto& ta : actions_)
        if (std::find(out.begin(), out.end(), ta.target) == out.end()) out.push_back(ta.target);
    return out;
}

void Control::sendActionsForControlEvents(ControlEvents events) {
    auto self = sharedSelf<Control>();  // an action may remove the control
    // The matching actions are copied before any of them runs, so an action that adds or removes
    // targets does not change this dispatch.
    std::vector<Action> toRun;
    for (const auto& ta : actions_)
        if (intersects(ta.events, events)) toRun.push_back(ta.action);
    for (auto& a : toRun) a(*this);
}

bool Control::canTakeTouches() const {
    if (!enabled_) return false;
    const View* v = this;
    std::shared_ptr<View> hold;
    // Walks up the superview chain. hold keeps each parent alive while it is examined, because
    // superview returns a shared pointer.
    while (v) {
        if (v->isHidden() || !v->isUserInteractionEnabled() || v->alpha() < 0.01) return false;
        hold = v->superview();
        v = hold.get();
    }
    return true;
}

bool Control::touchDown() {
    if (!canTakeTouches()) return false;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvents::TouchDown);
    return true;
}

bool Control::touchUpInside() {
    if (!canTakeTouches()) return false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvents::TouchUpInside);
    return true;
}

bool Control::touchUpOutside() {
    if (!canTakeTouches()) return false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvents::TouchUpOutside);
    return true;
}

bool Control::dragInside() {
    if (!canTakeTouches()) return false;
    sendActionsForControlEvents(ControlEvents::TouchDragInside);
    return true;
}

bool Control::dragOutside() {
    if (!canTakeTouches()) return false;
    sendActionsForControlEvents(ControlEvents::TouchDragOutside);
    return true;
}

bool Control::dragExit() {
    if (!canTakeTouches()) return false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvents::TouchDragExit);
    return true;
}

bool Control::dragEnter() {
    if (!canTakeTouches()) return false;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvents::TouchDragEnter);
    return true;
}

bool Control::touchCancel() {
    if (!canTakeTouches()) return false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvents::TouchCancel);
    return true;
}

bool Control::tap() {
    // If touchDown's actions leave the control unable to take touches, touchUpInside returns false
    // and the control stays highlighted.
    if (!touchDown()) return false;
    return touchUpInside();
}

}  // namespace ui
