#pragma once
// View controllers (UIViewController): a lazily loaded view, the appearance
// callbacks, children, and modal presentation.
//
// - The first view() call runs loadView() (by default a plain view with the
//   screen's bounds, flexible width and height), then viewDidLoad().
// - Appearance callbacks run only for controllers on screen (in a visible
//   window), and a controller's visible children get them with it. Transitions
//   complete at once; the animated flag is passed through and recorded.
//     push and pop:        old willDisappear, new willAppear, old didDisappear, new didAppear
//     present and dismiss: old willDisappear, new willAppear, new didAppear, old didDisappear
//                          (for a dismiss, "old" is the dismissed controller)
// - A presentation covers the window: the presenting controller's view leaves
//   the window until the dismissal puts it back. Presenting from a controller
//   that is not on screen, or that already presents one, is refused (logged).
//   Completions run on the main queue after the transition.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Responder.h"
#include "ui/View.h"

namespace ui {

class NavigationController;
class TabBarController;
class NavigationItem;
class TabBarItem;

// How a presented controller comes onto the screen; headless, only recorded.
enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

class ViewController : public Responder {
public:
    UI_CLASS("UIViewController", Responder)

    ViewController();
    ~ViewController() override;

    // --- The view.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    virtual void loadView();
    virtual void viewDidLoad() {}

    // --- Appearance callbacks.
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };
    AppearanceState appearanceState() const { return appearanceState_; }
    bool isOnScreen() const { return appearanceState_ == AppearanceState::Appeared || appearanceState_ == AppearanceState::Appearing; }
    // Runs the will-callback (loading the view first) and forwards it to the
    // visible children; a repeated call in the same direction does nothing.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // --- Title and bar items. Setting the title also titles the navigation item and the tab bar item.
    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& title);
    std::shared_ptr<NavigationItem> navigationItem();
    std::shared_ptr<TabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool h) { hidesBottomBarWhenPushed_ = h; }
    bool automaticallyAdjustsScrollViewInsets() const { return automaticallyAdjustsScrollViewInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool a) { automaticallyAdjustsScrollViewInsets_ = a; }

    // --- Containment.
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
    // The nearest navigation / tab bar controller among the parents (and presenters' parents).
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // --- Modal presentation.
    void presentViewController(std::shared_ptr<ViewController> vc, bool animated, std::function<void()> completion = {});
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    // The style this controller is presented with.
    ModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { modalTransitionStyle_ = style; }

    struct PresentationRecord {
        enum class Kind { Present, Dismiss } kind;
        std::weak_ptr<ViewController> controller;  // weak: a record keeps nothing alive
        std::string className;
        bool animated;
        // The presented controller's style at the time.
        ModalTransitionStyle style = ModalTransitionStyle::CoverVertical;
    };
    // What this controller presented and dismissed, in order.
    const std::vector<PresentationRecord>& presentationRecords() const { return presentationRecords_; }

protected:
    // The children that appear and disappear with this controller.
    virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const;
    // Sets the parent link without the containment callbacks (containers use it).
    static void setParent(ViewController& child, const std::shared_ptr<ViewController>& parent);
    std::shared_ptr<ViewController> rootAncestor();

private:
    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    bool hidesBottomBarWhenPushed_ = false;
    bool automaticallyAdjustsScrollViewInsets_ = true;
    ModalTransitionStyle modalTransitionStyle_ = ModalTransitionStyle::CoverVertical;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::weak_ptr<View> coveredView_;       // the presenter's view, taken off the window
    std::weak_ptr<View> coveredSuperview_;
    std::vector<PresentationRecord> presentationRecords_;
    AppearanceState appearanceState_ = AppearanceState::Disappeared;
    bool transitionAnimated_ = false;
};

}  // namespace ui
