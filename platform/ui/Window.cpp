/*
 * Keeps a window's root controller, first responder and drawing in step with whether the window
 * shows. A window starts hidden; while it is visible, swapping the root or hiding and showing it
 * sends appearance transitions to the controllers involved, and showing it queues a
 * layout-and-display pass on the main queue, which scheduleUpdate() coalesces to one per turn.
 */
#include "ui/Window.h"

#include "foundation/Dispatch.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "ui/ViewController.h"

namespace ui {

namespace {
void displayTree(View& v) {
    v.displayIfNeeded();
    // The subview list is copied, so drawing that adds or removes subviews does not disturb the
    // walk.
    auto subs = v.subviews();
    for (auto& s : subs) displayTree(*s);
}
}  // namespace

Window::Window() : Window(Screen::mainScreen().bounds()) {}

// Calls View's setHidden directly, so construction sends no appearance transitions;
// makeKeyAndVisible() shows it later.
Window::Window(const Rect& frame) : View(frame) { View::setHidden(true); }

Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (vc == rootViewController_) return;
    auto old = rootViewController_;
    const bool visible = !isHidden();
    // Both transitions begin before either ends, old before new; the old view is removed only if
    // loaded, so an unloaded controller is not loaded just to be removed.
    if (old && visible) old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    rootViewController_ = vc;
    if (vc) {
        auto v = vc->view();
        v->setFrame(bounds());
        v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        // Index 0 places the root view behind any other subviews of the window.
        insertSubview(v, 0);
        if (visible) vc->beginAppearanceTransition(true, false);
    }
    if (old && visible) old->endAppearanceTransition();
    if (vc && visible) vc->endAppearanceTransition();
}

void Window::setFirstResponder(const std::shared_ptr<View>& v) {
    // Setting the same view again sends the keyboard no change.
    if (firstResponder_.lock() == v) return;
    firstResponder_ = v;
    Keyboard::firstResponderChanged(*this);
}

void Window::makeKeyWindow() { Application::sharedApplication().setKeyWindow(sharedSelf<Window>()); }

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow().get() == this; }

void Window::setHidden(bool hidden) {
    // Without a change nothing is sent, so controllers never get two appearances in a row.
    if (hidden == isHidden()) return;
    View::setHidden(hidden);
    if (!rootViewController_) return;
    // The top of the presented chain is what shows.
    auto shown = rootViewController_;
    while (shown->presentedViewController()) shown = shown->presentedViewController();
    shown->beginAppearanceTransition(!hidden, false);
    shown->endAppearanceTransition();
    if (!hidden) scheduleUpdate();
}

void Window::scheduleUpdate() {
    if (updateScheduled_) return;
    updateScheduled_ = true;
    std::weak_ptr<Window> weak = sharedSelf<Window>();
    fnd::dispatch::mainQueue().async([weak] {
        if (auto w = weak.lock()) w->update();
    });
}

void Window::update() {
    // The flag is cleared first, so a request made during the pass queues a new one.
    updateScheduled_ = false;
    layoutIfNeeded();
    displayTree(*this);
}

std::shared_ptr<ViewController> Window::topViewController() const {
    auto vc = rootViewController_;
    while (vc) {
        if (auto p = vc->presentedViewController()) {
            vc = p;
            continue;
        }
        // A presented controller wins over a container's child; a navigation controller with an
        // empty stack, or a tab controller with nothing selected, is itself the answer.
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) {
            if (auto top = nav->topViewController()) {
                vc = top;
                continue;
            }
        }
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(vc)) {
            if (auto sel = tab->selectedViewController()) {
                vc = sel;
                continue;
            }
        }
        break;
    }
    return vc;
}

}  // namespace ui
