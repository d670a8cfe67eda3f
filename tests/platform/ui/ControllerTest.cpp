/*
 * Checks how view controllers load their views, receive appearance callbacks and record
 * navigation, presentation and tab changes. Each test builds Screen controllers whose lifecycle
 * overrides append "name.event" strings to one log shared with the fixture. The fixture's take()
 * drains that log, so each expectation covers only the calls made since the previous take(). A
 * controller gets appearance callbacks only once show() has put it, or the container holding it,
 * into a visible key window.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"
#include "support/UiHarness.h"
#include "ui/Appearance.h"
#include "ui/Screen.h"
#include "ui/Application.h"
#include "ui/BarItem.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace {

using Log = std::vector<std::string>;

// Controller that appends one log entry per lifecycle override, adding "(animated)" when the flag
// is set, so a test can compare whole call orders as string lists.
class Screen : public ui::ViewController {
public:
    // Registers the class under the name "TestScreen", which the presentation records report as
    // className.
    UI_CLASS("TestScreen", ui::ViewController)
    Screen(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}
    void loadView() override {
        log_->push_back(name_ + ".loadView");
        // Calls the base implementation so a real view is still created after the entry is logged.
        ViewController::loadView();
    }
    void viewDidLoad() override { log_->push_back(name_ + ".viewDidLoad"); }
    void viewWillAppear(bool a) override { log_->push_back(name_ + ".willAppear" + (a ? "(animated)" : "")); }
    void viewDidAppear(bool a) override { log_->push_back(name_ + ".didAppear" + (a ? "(animated)" : "")); }
    void viewWillDisappear(bool a) override { log_->push_back(name_ + ".willDisappear" + (a ? "(animated)" : "")); }
    void viewDidDisappear(bool a) override { log_->push_back(name_ + ".didDisappear" + (a ? "(animated)" : "")); }

private:
    std::string name_;
    // Shared with the fixture so that every screen in a test writes into the same ordered log.
    std::shared_ptr<Log> log_;
};

class ControllerTest : public dravo::test::PlatformTest {
protected:
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<Screen> screen(const std::string& name) { return std::make_shared<Screen>(name, log); }
    // Returns the log so far and empties it, so the next comparison starts from nothing.
    Log take() {
        Log out = *log;
        log->clear();
        return out;
    }
    // Mounting the root in a key, visible window is what starts the root's first appearance
    // callbacks.
    std::shared_ptr<ui::Window> show(std::shared_ptr<ui::ViewController> root) {
        auto window = std::make_shared<ui::Window>();
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        return window;
    }
};

TEST_F(ControllerTest, TheViewLoadsOnFirstUseOnly) {
    auto a = screen("A");
    a->setTitle("Home");
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(log->empty());
    auto nav = std::make_shared<ui::NavigationController>(a);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(a->isViewLoaded());  // being on a stack that nobody shows loads nothing

    // The first access to view() loads it: loadView, then viewDidLoad.
    auto v = a->view();
    EXPECT_EQ(take(), (Log{"A.loadView", "A.viewDidLoad"}));
    // A second access returns the same view and logs nothing, so loading happens once.
    EXPECT_EQ(a->view(), v);
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(v->frame(), ui::Screen::mainScreen().bounds());
    EXPECT_EQ(v->viewController(), a);
    // The title set on the controller also shows up on its navigation item.
    EXPECT_EQ(a->navigationItem()->title(), "Home");
    EXPECT_EQ(a->navigationController(), nav);
}

TEST_F(ControllerTest, AppearanceCallbacksFollowThePlatformOrderAcrossPushPopAndPresent) {
    auto a = screen("A"), b = screen("B"), c = screen("C");
    auto nav = std::make_shared<ui::NavigationController>(a);
    auto window = show(nav);
    EXPECT_EQ(take(), (Log{"A.loadView", "A.viewDidLoad", "A.willAppear", "A.didAppear"}));

    nav->pushViewController(b, true);
    // A push loads the new controller first, then pairs the callbacks: both "will" calls come
    // before both "did" calls, with the outgoing controller before the incoming one at each step.
    EXPECT_EQ(take(), (Log{"B.loadView", "B.viewDidLoad", "A.willDisappear(animated)", "B.willAppear(animated)",
                           "A.didDisappear(animated)", "B.didAppear(animated)"}));
    EXPECT_EQ(dravo::test::topViewController(), b);

    EXPECT_EQ(nav->popViewControllerAnimated(false), b);
    // Passing false to pop gives the same interleaving, with no "(animated)" suffix.
    EXPECT_EQ(take(), (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(b->navigationController(), nullptr);

    bool presented = false;
    a->presentViewController(c, true, [&] { presented = true; });
    // A presentation orders things differently from a push: C finishes appearing before A's
    // didDisappear.
    EXPECT_EQ(take(), (Log{"C.loadView", "C.viewDidLoad", "A.willDisappear(animated)", "C.willAppear(animated)",
                           "C.didAppear(animated)", "A.didDisappear(animated)"}));
    EXPECT_FALSE(presented);  // the completion comes on the run loop
    runUntilIdle();
    EXPECT_TRUE(presented);
    EXPECT_EQ(nav->presentedViewController(), c);
    // Although A made the call, the presenting controller is the navigation container that holds
    // A.
    EXPECT_EQ(c->presentingViewController(), nav);
    EXPECT_EQ(dravo::test::topViewController(), c);
    // Only the presented controller's view stays in the window while it covers the stack.
    EXPECT_EQ(nav->view()->window(), nullptr);  // covered: off the window
    EXPECT_EQ(c->view()->window(), window);

    c->dismissViewControllerAnimated(false);
    // Dismissal reverses that order: A has fully reappeared before C's didDisappear.
    EXPECT_EQ(take(), (Log{"C.willDisappear", "A.willAppear", "A.didAppear", "C.didDisappear"}));
    EXPECT_EQ(nav->view()->window(), window);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    ASSERT_EQ(a->presentationRecords().size(), 1u);
    // A's record keeps the kind of transition and the animated flag it was started with.
    EXPECT_EQ(a->presentationRecords()[0].kind, ui::ViewController::PresentationRecord::Kind::Present);
    EXPECT_TRUE(a->presentationRecords()[0].animated);
    ASSERT_EQ(c->presentationRecords().size(), 1u);
    EXPECT_EQ(c->presentationRecords()[0].controller.lock(), c);
    EXPECT_EQ(c->presentationRecords()[0].className, "TestScreen");
}

TEST_F(ControllerTest, ControllersOffScreenGetNoAppearanceCallbacks) {
    auto a = screen("A"), b = screen("B");
    auto nav = std::make_shared<ui::NavigationController>(a);
    // Loading the container's view also loads its root, which is why take() discards those entries
    // next.
    nav->view();  // loaded but in no window
    take();
    nav->pushViewController(b, false);
    // Off screen, a push still loads the new view, but no appearance callbacks follow.
    EXPECT_EQ(take(), (Log{"B.loadView", "B.viewDidLoad"}));

    // Presenting from a controller that is not on screen is refused.
    a->presentViewController(screen("C"), false);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_TRUE(a->presentationRecords().empty());
}

TEST_F(ControllerTest, NavigationRecordsEveryChangeAndRefusesDoublePushes) {
    auto a = screen("A"), b = screen("B"), c = screen("C");
    auto nav = std::make_shared<ui::NavigationController>(a);
    auto window = show(nav);
    nav->pushViewController(b, true);
    nav->pushViewController(c, false);
    // Pushing a controller that is already on the stack is ignored, so the stack stays at A, B, C.
    nav->pushViewController(b, true);  // already on the stack
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    take();

    auto popped = nav->popToRootViewControllerAnimated(true);
    // The popped controllers come back in stack order, bottom to top.
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ui::ViewController>>{b, c}));
    // Only the shown controller disappears; b was covered already.
    EXPECT_EQ(take(), (Log{"C.willDisappear(animated)", "A.willAppear(animated)", "C.didDisappear(animated)",
                           "A.didAppear(animated)"}));
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);  // the root stays

    nav->setNavigationBarHidden(true, false);
    nav->setNavigationBarHidden(false, true);
    EXPECT_FALSE(nav->navigationBar()->isHidden());

    using K = ui::NavigationController::Record::Kind;
    const auto& r = nav->records();
    // Three records: two pushes and one pop-to-root. The refused push and the pop that returned
    // nullptr add none.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind, K::Push);
    EXPECT_TRUE(r[0].animated);
    EXPECT_EQ(r[1].kind, K::Push);
    EXPECT_FALSE(r[1].animated);
    EXPECT_EQ(r[2].kind, K::PopTo);
    // A pop-to record names the controller the stack returned to.
    EXPECT_EQ(r[2].controller.lock(), a);
    ASSERT_EQ(nav->navigationBarHiddenRecords().size(), 2u);
    EXPECT_TRUE(nav->navigationBarHiddenRecords()[0].hidden);
    // Each call to setNavigationBarHidden is recorded, including the one whose change is undone by
    // the next.
    EXPECT_TRUE(nav->navigationBarHiddenRecords()[1].animated);
}

TEST_F(ControllerTest, TabBarControllerShowsTheSelectedChild) {
    auto a = screen("A"), b = screen("B");
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({a, b});
    a->tabBarItem()->setTitle("首页");
    auto window = show(tabs);
    // Only the selected tab, index 0, loads and appears. B stays unloaded.
    EXPECT_EQ(take(), (Log{"A.loadView", "A.viewDidLoad", "A.willAppear", "A.didAppear"}));
    EXPECT_EQ(a->tabBarController(), tabs);

    tabs->setSelectedIndex(1);
    // Switching tabs loads B lazily, then runs the same will/will/did/did pairing as a push.
    EXPECT_EQ(take(), (Log{"B.loadView", "B.viewDidLoad", "A.willDisappear", "B.willAppear", "A.didDisappear",
                           "B.didAppear"}));
    // An index past the end changes nothing and logs nothing.
    tabs->setSelectedIndex(7);
    EXPECT_EQ(tabs->selectedViewController(), b);
    EXPECT_TRUE(log->empty());

    tabs->tabBar()->setHidden(true);
    // The tab bar keeps one item per child even while it is hidden.
    EXPECT_EQ(tabs->tabBar()->items().size(), 2u);
    // A title set on the child's item before showing still reaches the bar.
    EXPECT_EQ(tabs->tabBar()->items()[0]->title(), "首页");
}

TEST_F(ControllerTest, BarItemsTakeTheirAppearanceWhenABarShowsThem) {
    // Settings on an appearance object are stored with the setter to call later, so registering
    // them changes no existing item right away.
    auto& items = ui::Appearance::of<ui::TabBarItem>();
    items.set("titleTextAttributes", ui::TextAttributes{std::nullopt, ui::Color::whiteColor(), std::nullopt},
              ui::ControlState::Normal, &ui::BarItem::setTitleTextAttributes);
    auto& back = ui::Appearance::of<ui::BarButtonItem>();
    back.set("backButtonTitlePositionAdjustment", ui::Point{-1000, -1000}, ui::BarMetrics::Default,
             &ui::BarButtonItem::setBackButtonTitlePositionAdjustment);

    auto a = screen("A");
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({a});
    // Before any bar shows the item, its attributes are still unset.
    EXPECT_FALSE(a->tabBarItem()->titleTextAttributesForState(ui::ControlState::Normal));
    auto nav = std::make_shared<ui::NavigationController>(tabs);
    auto window = show(nav);
    // Showing the tab bar, here inside a navigation controller, applies the stored appearance to
    // its items.
    auto attrs = a->tabBarItem()->titleTextAttributesForState(ui::ControlState::Normal);
    ASSERT_TRUE(attrs);
    EXPECT_EQ(attrs->foregroundColor, ui::Color::whiteColor());

    auto b = screen("B");
    auto right = std::make_shared<ui::BarButtonItem>("Save", ui::BarButtonItemStyle::Plain, nullptr);
    b->navigationItem()->setRightBarButtonItem(right);
    nav->pushViewController(b, false);
    // A bar button item receives its class's appearance once the pushed controller's navigation
    // item is shown.
    EXPECT_EQ(right->backButtonTitlePositionAdjustment(ui::BarMetrics::Default), (ui::Point{-1000, -1000}));
}

}  // namespace
