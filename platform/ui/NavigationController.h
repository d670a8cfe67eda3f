#pragma once
// The navigation controller (UINavigationController): a stack of controllers,
// the top one's view shown below a navigation bar. Push and pop complete at
// once (see ViewController.h for the callback order); each change is recorded
// with its animated flag.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/NavigationBar.h"
#include "ui/ViewController.h"

namespace ui {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool animated) { (void)animated; }
    virtual void didShowViewController(NavigationController&, ViewController&, bool animated) { (void)animated; }
};

class NavigationController : public ViewController {
public:
    UI_CLASS("UINavigationController", ViewController)

    NavigationController() = default;
    explicit NavigationController(std::shared_ptr<ViewController> root);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers();
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    // Pushing nullptr or a controller already in the stack does nothing (logged).
    void pushViewController(std::shared_ptr<ViewController> vc, bool animated);
    // The popped controller, or nullptr at the root.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The controllers popped, top last; nothing when vc is not in the stack.
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& vc, bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);
    void setNavigationBarHidden(bool hidden) { setNavigationBarHidden(hidden, false); }

    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

    struct Record {
        enum class Kind { Push, Pop, PopTo, Set } kind;
        std::weak_ptr<ViewController> controller;  // pushed, popped, popped-to, or the new top; weak
        std::string className;
        bool animated;
    };
    const std::vector<Record>& records() const { return records_; }
    struct BarHiddenRecord {
        bool hidden;
        bool animated;
    };
    const std::vector<BarHiddenRecord>& navigationBarHiddenRecords() const { return barRecords_; }

    void loadView() override;
    void viewDidLayoutSubviews() override;

protected:
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

private:
    void adopt();
    // Replaces the stack and moves the shown view from the old top to the new.
    void transition(std::vector<std::shared_ptr<ViewController>> stack, bool animated);
    void layoutBar();

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool navigationBarHidden_ = false;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    std::vector<Record> records_;
    std::vector<BarHiddenRecord> barRecords_;
};

}  // namespace ui
