#pragma once
// Windows (UIWindow): the top of a view tree, with a root view controller, the
// key window, the first responder, and the layout/display pass of its tree.
#include <memory>

#include "ui/View.h"

namespace ui {

class ViewController;

class Window : public View {
public:
    UI_CLASS("UIWindow", View)

    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    Window* asWindow() override { return this; }

    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    // The controller's view fills the window; when the window is visible the
    // old root disappears and the new one appears.
    void setRootViewController(std::shared_ptr<ViewController> vc);

    // Makes the window the application's key window and shows it.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    void setHidden(bool hidden) override;
    double windowLevel() const { return windowLevel_; }
    void setWindowLevel(double l) { windowLevel_ = l; }

    std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }
    // The keyboard follows (see Keyboard.h).
    void setFirstResponder(const std::shared_ptr<View>& v);

    // Lays out and draws what asked for it, on the main queue (once per turn).
    void scheduleUpdate();
    // Runs the pass now.
    void update();

    // The topmost controller shown: the root's presented chain, then containers' visible child.
    std::shared_ptr<ViewController> topViewController() const;

private:
    std::shared_ptr<ViewController> rootViewController_;
    std::weak_ptr<View> firstResponder_;
    double windowLevel_ = 0;
    bool updateScheduled_ = false;
};

}  // namespace ui
