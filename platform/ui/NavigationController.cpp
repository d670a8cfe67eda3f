/*
 * Keeps the stack of child controllers and sends every change (set, push, pop, pop-to) through
 * transition. transition swaps the shown view, sends appearance callbacks and calls the delegate.
 * adopt makes each stacked controller a child of this one on demand, since it needs a shared
 * pointer to this controller. The container view and the bar exist only after loadView, so code
 * that touches them first checks bar_ or isViewLoaded. After every change, layoutBar copies each
 * controller's navigation item into the bar.
 */
#include "ui/NavigationController.h"

#include <algorithm>

#include "foundation/Log.h"
#include "ui/Screen.h"

namespace ui {

// A null root leaves the stack empty; the root becomes a child later, in adopt.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) stack_.push_back(std::move(root));
}

void NavigationController::adopt() {
    // Without an owning shared pointer nothing is adopted. Controllers already parented here are
    // skipped, so repeated calls add nothing.
    auto self = sharedSelf<NavigationController>();
    if (!self) return;
    for (auto& vc : stack_)
        if (vc->parentViewController() != self) addChildViewController(vc);
}

// Adopts first, so every controller returned is already a child of this one.
const std::vector<std::shared_ptr<ViewController>>& NavigationController::viewControllers() {
    adopt();
    return stack_;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

// What this controller presents comes first, then what the top presents, then the top itself; an
// empty stack gives nullptr.
std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    auto top = topViewController();
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
    auto top = topViewController();
    // Appearance callbacks are forwarded only to the top controller, and only once this view is
    // loaded.
    if (top && isViewLoaded()) return {top};
    return {};
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    // view() loads the view if needed, and loadView is what creates bar_.
    view();
    return bar_;
}

void NavigationController::loadView() {
    auto v = std::make_shared<View>(Screen::mainScreen().bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    setView(v);
    // The bar sits 20 pt down and is 44 pt tall across the full width; a 320 pt wide view gives
    // (0, 20, 320, 44). It is added after the top view, so it stays above it.
    bar_ = std::make_shared<NavigationBar>(Rect(0, 20, v->bounds().size.width, 44));
    bar_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    // Applies a hidden state that was set before the view loaded.
    bar_->setHidden(navigationBarHidden_);
    adopt();
    if (auto top = topViewController()) {
        auto tv = top->view();
        // The top view fills the whole container, so it runs under the bar.
        tv->setFrame(v->bounds());
        tv->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        v->addSubview(tv);
    }
    v->addSubview(bar_);
    layoutBar();
}

void NavigationController::viewDidLayoutSubviews() {
    // Same 20 pt offset and 44 pt height as in loadView, with the current width, since only the
    // width flexes.
    if (bar_) bar_->setFrame(Rect(0, 20, view()->bounds().size.width, 44));
}

void NavigationController::layoutBar() {
    if (!bar_) return;
    std::vector<std::shared_ptr<NavigationItem>> items;
    // The bar's items follow the stack, root first, so the bar's last item belongs to the top
    // controller.
    for (auto& vc : stack_) items.push_back(vc->navigationItem());
    bar_->setItems(std::move(items));
}

void NavigationController::transition(std::vector<std::shared_ptr<ViewController>> stack, bool animated) {
    auto self = sharedSelf<NavigationController>();
    if (!self) return;
    // Adopts before reading the old top and again after replacing the stack, so both old and new
    // controllers are children while callbacks run.
    adopt();
    auto oldTop = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed;
    // Controllers from the old stack that are missing from the new one, matched by pointer. They
    // are detached only at the end, so they are still children during the callbacks.
    for (auto& vc : stack_)
        if (std::find(stack.begin(), stack.end(), vc) == stack.end()) removed.push_back(vc);
    stack_ = std::move(stack);
    adopt();
    auto newTop = topViewController();
    // When the top is unchanged, for example when only controllers below it are replaced, no view
    // swap or delegate call happens; only the removals and the bar update run.
    if (oldTop != newTop) {
        auto delegate = delegate_.lock();
        if (delegate && newTop) delegate->willShowViewController(*this, *newTop, animated);
        if (isViewLoaded()) {
            auto v = view();
            // Appearance callbacks go out only while this view is on screen; off screen, the views
            // still move if this view is loaded.
            const bool onScreen = isOnScreen();
            // Loads the new top's view before any begin call.
            if (newTop) newTop->view();
            // Order: the old top begins disappearing, then the new top begins appearing. The views
            // are swapped, then the old top ends and the new top ends.
            if (onScreen && oldTop) oldTop->beginAppearanceTransition(false, animated);
            if (onScreen && newTop) newTop->beginAppearanceTransition(true, animated);
            // The old top's view is removed only if it is loaded, so an unloaded view is not
            // created just to be removed.
            if (oldTop && oldTop->isViewLoaded()) oldTop->view()->removeFromSuperview();
            if (newTop) {
                auto tv = newTop->view();
                tv->setFrame(v->bounds());
                tv->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
                // Inserting below the bar keeps the bar above the content; when the bar is not in
                // this view, the content is simply appended.
                if (bar_ && bar_->superview() == v)
                    v->insertSubviewBelow(tv, bar_);
                else
                    v->addSubview(tv);
            }
            if (onScreen && oldTop) oldTop->endAppearanceTransition();
            if (onScreen && newTop) newTop->endAppearanceTransition();
        }
        if (delegate && newTop) delegate->didShowViewController(*this, *newTop, animated);
    }
    // For a push nothing is removed; for pops and sets, detaching comes after every callback.
    for (auto& vc : removed) vc->removeFromParentViewController();
    layoutBar();
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    // Null entries are dropped first. An empty list empties the stack and records a Set with no
    // controller and an empty class name.
    controllers.erase(std::remove(controllers.begin(), controllers.end(), nullptr), controllers.end());
    std::shared_ptr<ViewController> top = controllers.empty() ? nullptr : controllers.back();
    records_.push_back({Record::Kind::Set, top, top ? top->className() : std::string(), animated});
    transition(std::move(controllers), animated);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
    if (!vc) return;
    // Matched by pointer identity, so a distinct controller of the same class can still be pushed.
    if (std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) {
        fnd::log("ui: pushing the same view controller instance more than once is not supported");
        return;
    }
    records_.push_back({Record::Kind::Push, vc, vc->className(), animated});
    auto stack = stack_;
    stack.push_back(std::move(vc));
    transition(std::move(stack), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // The root is never popped: with fewer than two controllers nothing is recorded or changed.
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    records_.push_back({Record::Kind::Pop, popped, popped->className(), animated});
    auto stack = stack_;
    stack.pop_back();
    transition(std::move(stack), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& vc, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), vc);
    if (it == stack_.end()) return {};
    // For a stack [A, B, C, D], popping to B returns [C, D] and leaves [A, B]. Popping to the
    // current top returns nothing and records nothing.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    if (popped.empty()) return {};
    records_.push_back({Record::Kind::PopTo, vc, vc->className(), animated});
    std::vector<std::shared_ptr<ViewController>> stack(stack_.begin(), it + 1);
    transition(std::move(stack), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    // With only the root in the stack, popToViewController finds nothing above it and returns
    // empty.
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    // Recorded even when the hidden state does not change. Before the view loads only the flag is
    // kept, and loadView applies it.
    barRecords_.push_back({hidden, animated});
    navigationBarHidden_ = hidden;
    if (bar_) bar_->setHidden(hidden);
}

}  // namespace ui
