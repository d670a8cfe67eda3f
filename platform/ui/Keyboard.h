#pragma once
// The on-screen keyboard, headless: it is up while the first responder is a
// text input (a text field, an editable text view). Becoming or resigning such
// a responder posts, at once and in the phone's order, the keyboard's
// will-change-frame and then will-show or will-hide notifications, with the
// begin and end frames (screen coordinates), the duration and the curve in the
// user info. Moving between two text inputs posts both again with the keyboard
// staying where it is. The keyboard is kHeight high across the screen's width.
#include <optional>

#include "foundation/NotificationCenter.h"
#include "foundation/Value.h"
#include "ui/Geometry.h"

namespace ui {

class Window;

inline constexpr const char* KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* KeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// A rectangle boxed as a value (NSValue), for user info dictionaries.
class RectValue : public fnd::Object {
public:
    explicit RectValue(Rect r) : rect(r) {}
    std::string className() const override { return "NSValue"; }
    Rect rect;
};
fnd::Value valueWithRect(Rect r);
// The rectangle in a boxed value, or nothing.
std::optional<Rect> rectValue(const fnd::Value& v);

class Keyboard {
public:
    static constexpr double kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;
    static constexpr long kAnimationCurve = 7;  // the keyboard's own curve

    static bool isVisible();
    // Where the keyboard is (on screen or just below it).
    static Rect frame();
    static Rect shownFrame();
    static Rect hiddenFrame();

    // Holds back the keyboard's reaction while a responder change is under way
    // (resigning the old one, beginning the new one), so that the
    // notifications follow the text input's own begin and end callbacks and a
    // move between inputs does not hide the keyboard in between.
    class Deferral {
    public:
        Deferral();
        ~Deferral();
        Deferral(const Deferral&) = delete;
        Deferral& operator=(const Deferral&) = delete;
    };
    // Called by the window whenever its first responder changes.
    static void firstResponderChanged(Window& window);
};

}  // namespace ui
