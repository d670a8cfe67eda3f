/*
 * Lazily builds a controller's view, runs the will/did appearance callbacks down through children
 * whose views sit inside the parent's view, keeps parent and child links, and swaps views in the
 * window for modal presentation. A transition is a pair of calls: beginAppearanceTransition moves
 * the state to Appearing or Disappearing, and endAppearanceTransition settles it to Appeared or
 * Disappeared. Presentation and dismissal always act from the root of the parent chain. There,
 * presented_ holds the presented controller strongly and presenting_ points back weakly. The
 * presented controller weakly remembers the covered view and its superview so that dismissal can
 * put that view back.
 */
#include "ui/ViewController.h"

#include <algorithm>

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "ui/BarItem.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace ui {

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

// loadingView_ blocks re-entry, so a view() call made from inside loadView returns whatever view_
// holds so far. viewDidLoad runs after the flag is cleared, so view() called from it returns the
// loaded view.
std::shared_ptr<View> ViewController::view() {
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        if (!view_) {  // an override that made no view gets the default one
            // The qualified call skips any override and builds the base screen-sized view.
            ViewController::loadView();
        }
        view_->setViewController(weakSelf<ViewController>());
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

// viewDidLoad is not run here. Passing null unloads the view, so the next view() call loads it
// again.
void ViewController::setView(std::shared_ptr<View> view) {
    view_ = std::move(view);
    if (view_) view_->setViewController(weakSelf<ViewController>());
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::mainScreen().bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    view_ = v;
}

// Only children with a loaded view inside this view's tree qualify. A child whose view is
// elsewhere gets no forwarded callbacks.
std::vector<std::shared_ptr<ViewController>> ViewController::childrenForAppearance() const {
    std::vector<std::shared_ptr<ViewController>> out;
    if (!view_) return out;
    for (const auto& c : children_)
        if (c->isViewLoaded() && c->view_->isDescendantOfView(view_.get())) out.push_back(c);
    return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // Appearing while already Appearing or Appeared, or disappearing while Disappearing or
    // Disappeared, returns here; that makes repeated calls harmless.
    if (appearing && isOnScreen()) return;
    if (!appearing && !isOnScreen()) return;
    // A strong self-reference keeps this alive if a callback drops its last owner.
    auto keep = sharedSelf<ViewController>();
    view();
    transitionAnimated_ = animated;
    appearanceState_ = appearing ? AppearanceState::Appearing : AppearanceState::Disappearing;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    for (auto& c : childrenForAppearance()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    auto keep = sharedSelf<ViewController>();
    if (appearanceState_ == AppearanceState::Appearing) {
        appearanceState_ = AppearanceState::Appeared;
        viewDidAppear(transitionAnimated_);
    } else if (appearanceState_ == AppearanceState::Disappearing) {
        appearanceState_ = AppearanceState::Disappeared;
        viewDidDisappear(transitionAnimated_);
    } else {
        return;
    }
    // All children are checked, not only those from childrenForAppearance, so any child left
    // mid-transition is finished too.
    for (auto& c : children_)
        if (c->appearanceState_ == AppearanceState::Appearing || c->appearanceState_ == AppearanceState::Disappearing)
            c->endAppearanceTransition();
}

// Both getters create their item when it is missing, so after this call both items exist and carry
// the title.
void ViewController::setTitle(const std::string& title) {
    title_ = title;
    navigationItem()->setTitle(title);
    tabBarItem()->setTitle(title);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = std::make_shared<NavigationItem>();
        navigationItem_->setTitle(title_);
    }
    return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
    if (!tabBarItem_) {
        tabBarItem_ = std::make_shared<TabBarItem>();
        tabBarItem_->setTitle(title_);
    }
    return tabBarItem_;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }

// Neither children_ nor any callback is touched.
void ViewController::setParent(ViewController& child, const std::shared_ptr<ViewController>& parent) {
    child.parent_ = parent;
}

// Detaching from the old parent fires its didMoveToParentViewController(nullptr) before
// willMove(this). didMoveToParentViewController is not called here.
void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this) return;
    auto self = sharedSelf<ViewController>();
    if (child->parent_.lock() == self) return;
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = self;
}

void ViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent) return;
    // Erasing this from the parent's children_ may drop the last strong reference, so one is held
    // until the method returns.
    auto keep = sharedSelf<ViewController>();
    auto& c = parent->children_;
    c.erase(std::remove_if(c.begin(), c.end(), [this](const auto& p) { return p.get() == this; }), c.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // Only parent_ links are walked, nearest first.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::rootAncestor() {
    auto r = sharedSelf<ViewController>();
    while (r && r->parent_.lock()) r = r->parent_.lock();
    return r;
}

// Refusals come in this order: null vc; vc already presented or owned by a parent; a presenter
// already presenting; a presenter whose view is not loaded, not in a window, or not on screen. The
// record is kept on this controller even when the presenter is an ancestor.
void ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc) return;
    auto presenter = rootAncestor();
    if (!presenter) return;
    if (vc->presenting_.lock() || vc->parent_.lock()) {
        fnd::log("ui: attempt to present " + vc->className() + " which is already shown elsewhere");
        return;
    }
    if (presenter->presented_) {
        fnd::log("ui: attempt to present " + vc->className() + " on " + presenter->className() +
                 " which is already presenting");
        return;
    }
    auto presenterView = presenter->isViewLoaded() ? presenter->view_ : nullptr;
    auto window = presenterView ? presenterView->window() : nullptr;
    if (!window || !presenter->isOnScreen()) {
        fnd::log("ui: attempt to present " + vc->className() + " on " + presenter->className() +
                 " whose view is not in the window hierarchy");
        return;
    }
    presentationRecords_.push_back(
        {PresentationRecord::Kind::Present, vc, vc->className(), animated, vc->modalTransitionStyle_});
    // The links are set before vc's view loads, so viewDidLoad already sees
    // presentingViewController.
    presenter->presented_ = vc;
    vc->presenting_ = presenter;

    auto v = vc->view();
    presenter->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    v->setFrame(window->bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    vc->coveredView_ = presenterView;
    // The superview is captured before removeFromSuperview clears it.
    vc->coveredSuperview_ = presenterView->superview();
    // The new view goes into the window before the presenter's view leaves it, so the window is
    // never empty. The end calls then give new didAppear before old didDisappear.
    window->addSubview(v);
    presenterView->removeFromSuperview();
    vc->endAppearanceTransition();
    presenter->endAppearanceTransition();
    if (completion) fnd::dispatch::mainQueue().async(std::move(completion));
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto root = rootAncestor();
    if (!root) return;
    // When the root is itself presented, it is the one dismissed, through its presenter. With
    // nothing to dismiss, the completion is still queued.
    std::shared_ptr<ViewController> presenter = root->presented_ ? root : root->presenting_.lock();
    if (!presenter || !presenter->presented_) {
        if (completion) fnd::dispatch::mainQueue().async(std::move(completion));
        return;
    }
    presentationRecords_.push_back(
        {PresentationRecord::Kind::Dismiss, presenter->presented_, presenter->presented_->className(), animated,
         presenter->presented_->modalTransitionStyle_});

    // The presented chain above the presenter, bottom first.
    std::vector<std::shared_ptr<ViewController>> chain;
    // Suppose A presents B and B presents C: the chain is [B, C], with top C and bottom B. Only C
    // and A get callbacks; B already disappeared when C covered it.
    for (auto p = presenter->presented_; p; p = p->presented_) chain.push_back(p);
    auto top = chain.back();
    auto bottom = chain.front();

    top->beginAppearanceTransition(false, animated);
    presenter->beginAppearanceTransition(true, animated);
    auto coveredView = bottom->coveredView_.lock();
    auto coveredSuper = bottom->coveredSuperview_.lock();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->isViewLoaded()) (*it)->view_->removeFromSuperview();
    }
    // Both references are weak; if either is gone, the covered view is not restored. Index 0 puts
    // it behind its siblings.
    if (coveredView && coveredSuper) coveredSuper->insertSubview(coveredView, 0);
    for (auto& c : chain) {
        c->presented_.reset();
        c->presenting_.reset();
    }
    // The chain vector keeps the dismissed controllers alive until the end callbacks have run.
    presenter->presented_.reset();
    presenter->endAppearanceTransition();
    top->endAppearanceTransition();
    if (completion) fnd::dispatch::mainQueue().async(std::move(completion));
}

}  // namespace ui
