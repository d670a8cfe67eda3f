#pragma once
// Controls (UIControl): enabled, selected and highlighted states and
// target-actions per event. Tests (and the harness) drive them the way a
// finger would: a tap is a touch down followed by a touch up inside.
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "ui/View.h"

namespace ui {

enum class ControlState : unsigned { Normal = 0, Highlighted = 1 << 0, Disabled = 1 << 1, Selected = 1 << 2 };
inline ControlState operator|(ControlState a, ControlState b) {
    return static_cast<ControlState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

enum class ControlEvents : unsigned {
    TouchDown = 1 << 0,
    TouchDownRepeat = 1 << 1,
    TouchDragInside = 1 << 2,
    TouchDragOutside = 1 << 3,
    TouchDragEnter = 1 << 4,
    TouchDragExit = 1 << 5,
    TouchUpInside = 1 << 6,
    TouchUpOutside = 1 << 7,
    TouchCancel = 1 << 8,
    ValueChanged = 1 << 12,
    EditingDidBegin = 1 << 16,
    EditingChanged = 1 << 17,
    EditingDidEnd = 1 << 18,
    EditingDidEndOnExit = 1 << 19,
    AllTouchEvents = 0x00000FFF,
    AllEditingEvents = 0x000F0000,
    AllEvents = 0xFFFFFFFF,
};
inline ControlEvents operator|(ControlEvents a, ControlEvents b) {
    return static_cast<ControlEvents>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool intersects(ControlEvents a, ControlEvents b) {
    return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0;
}

enum class ControlContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ControlContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class Control : public View {
public:
    UI_CLASS("UIControl", View)
    using Action = std::function<void(Control& sender)>;

    using View::View;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e) { enabled_ = e; stateDidChange(); }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s) { selected_ = s; stateDidChange(); }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h) { highlighted_ = h; stateDidChange(); }
    ControlState state() const;
    ControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ControlContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
    ControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ControlContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

    // Adds an action for the events. `target` only identifies the pair for
    // removeTarget (it may be nullptr); actions run in the order added.
    void addTarget(const void* target, Action action, ControlEvents events);
    // The target's actions for a member function, held weakly: nothing runs once the target is gone.
    template <class T, class Fn> void addTarget(const std::shared_ptr<T>& target, Fn method, ControlEvents events) {
        std::weak_ptr<T> weak = target;
        addTarget(target.get(), [weak, method](Control& sender) {
            if (auto t = weak.lock()) {
                if constexpr (std::is_invocable_v<Fn, T*, Control&>) ((*t).*method)(sender);
                else ((*t).*method)();
            }
        }, events);
    }
    // Removes the target's actions for the events (every target's when nullptr).
    void removeTarget(const void* target, ControlEvents events);
    // Number of actions registered for any of the events.
    std::size_t actionCount(ControlEvents events) const;
    std::vector<const void*> allTargets() const;

    // Runs the actions registered for the events (sendActionsForControlEvents:).
    void sendActionsForControlEvents(ControlEvents events);

    // --- Touch drivers. They do nothing when the control cannot take touches
    // (disabled, user interaction off, hidden or transparent in its tree).
    bool canTakeTouches() const;
    bool touchDown();          // highlights; TouchDown
    bool touchUpInside();      // unhighlights; TouchUpInside
    bool touchUpOutside();     // unhighlights; TouchUpOutside
    bool dragInside();         // TouchDragInside
    bool dragOutside();        // TouchDragOutside
    bool dragExit();           // unhighlights; TouchDragExit
    bool dragEnter();          // highlights; TouchDragEnter
    bool touchCancel();        // unhighlights; TouchCancel
    // Touch down then touch up inside. False when the control did not take it.
    bool tap();

protected:
    virtual void stateDidChange() { setNeedsLayout(); }

private:
    struct TargetAction {
        const void* target;
        Action action;
        ControlEvents events;
    };
    std::vector<TargetAction> actions_;
    bool enabled_ = true, selected_ = false, highlighted_ = false;
    ControlContentHorizontalAlignment hAlign_ = ControlContentHorizontalAlignment::Center;
    ControlContentVerticalAlignment vAlign_ = ControlContentVerticalAlignment::Center;
};

}  // namespace ui
