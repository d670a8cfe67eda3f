/*
 * Decides whether the headless keyboard is up by checking a window's first responder each time it
 * changes, then posts the matching notifications. All calls share one state record.
 * firstResponderChanged either evaluates at once or, while any Deferral is alive, notes the window
 * and leaves the work to the last Deferral's destructor. evaluate compares what the responder
 * wants with the recorded visibility and posts the begin and end frames describing the move.
 */
#include "ui/Keyboard.h"

#include <memory>

#include "foundation/Singletons.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace ui {

namespace {

struct KeyboardState {
    bool visible = false;
    int deferrals = 0;
    bool pending = false;  // the responder changed while deferred
    // Each change notes whether the keyboard was moved between two inputs.
    bool changedWhileVisible = false;
    std::weak_ptr<Window> window;
};

KeyboardState& state() {
    static fnd::Shared<KeyboardState> instance;
    return instance.get();
}

void post(const char* name, Rect begin, Rect end) {
    fnd::Dictionary info{{KeyboardFrameBeginUserInfoKey, valueWithRect(begin)},
                         {KeyboardFrameEndUserInfoKey, valueWithRect(end)},
                         {KeyboardAnimationDurationUserInfoKey, Keyboard::kAnimationDuration},
                         {KeyboardAnimationCurveUserInfoKey, Keyboard::kAnimationCurve}};
    fnd::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
}

void evaluate(Window& window) {
    auto& s = state();
    auto responder = window.firstResponder();
    const bool wants = responder && responder->showsKeyboard();
    const bool was = s.visible;
    // The flag is read and cleared on every evaluation. So an evaluation where the keyboard stays
    // up posts again, with equal begin and end frames, only after a responder change that came
    // while it was up.
    const bool moved = s.changedWhileVisible;
    s.changedWhileVisible = false;
    if (wants && !was) {
        s.visible = true;
        post(KeyboardWillChangeFrameNotification, Keyboard::hiddenFrame(), Keyboard::shownFrame());
        post(KeyboardWillShowNotification, Keyboard::hiddenFrame(), Keyboard::shownFrame());
    } else if (wants && was && moved) {
        post(KeyboardWillChangeFrameNotification, Keyboard::shownFrame(), Keyboard::shownFrame());
        post(KeyboardWillShowNotification, Keyboard::shownFrame(), Keyboard::shownFrame());
    } else if (!wants && was) {
        s.visible = false;
        post(KeyboardWillChangeFrameNotification, Keyboard::shownFrame(), Keyboard::hiddenFrame());
        post(KeyboardWillHideNotification, Keyboard::shownFrame(), Keyboard::hiddenFrame());
    }
}

}  // namespace

fnd::Value valueWithRect(Rect r) { return fnd::Value(std::static_pointer_cast<fnd::Object>(std::make_shared<RectValue>(r))); }

std::optional<Rect> rectValue(const fnd::Value& v) {
    auto o = std::dynamic_pointer_cast<RectValue>(v.asObject());
    if (!o) return std::nullopt;
    return o->rect;
}

bool Keyboard::isVisible() { return state().visible; }

Rect Keyboard::shownFrame() {
    const Rect s = Screen::mainScreen().bounds();
    // On a 320×568 screen this gives (0, 352, 320, 216), and the hidden frame sits just below at
    // (0, 568, 320, 216).
    return Rect(0, s.height() - kHeight, s.width(), kHeight);
}

Rect Keyboard::hiddenFrame() {
    const Rect s = Screen::mainScreen().bounds();
    return Rect(0, s.height(), s.width(), kHeight);
}

Rect Keyboard::frame() { return isVisible() ? shownFrame() : hiddenFrame(); }

Keyboard::Deferral::Deferral() { ++state().deferrals; }

Keyboard::Deferral::~Deferral() {
    auto& s = state();
    // Only the outermost Deferral reacts, and only if a change came in meanwhile. If the noted
    // window is gone, the pending change is dropped without posting.
    if (--s.deferrals > 0 || !s.pending) return;
    s.pending = false;
    if (auto w = s.window.lock()) evaluate(*w);
}

void Keyboard::firstResponderChanged(Window& window) {
    auto& s = state();
    if (s.visible) s.changedWhileVisible = true;
    if (s.deferrals > 0) {
        s.pending = true;
        s.window = window.sharedSelf<Window>();
        return;
    }
    evaluate(window);
}

}  // namespace ui
