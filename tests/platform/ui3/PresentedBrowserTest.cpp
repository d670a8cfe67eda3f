// A photo browser shown full screen: the way out it brings, and the transition
// style its presentation records.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/Harness.h"
#include "ui/BarItem.h"
#include "ui/NavigationController.h"
#include "ui/PhotoBrowser.h"
#include "ui/Window.h"

namespace {

// A delegate with no photos, so the browser has nothing to page through. The test looks only at
// its bar button and its presentation.
struct NoPhotos : ui::PhotoBrowserDelegate {
    unsigned long numberOfPhotosInPhotoBrowser(ui::PhotoBrowser&) override { return 0; }
    std::shared_ptr<ui::PhotoBrowserPhoto> photoAtIndex(ui::PhotoBrowser&, unsigned long) override { return nullptr; }
};

class PresentedBrowserTest : public dravo::test::PlatformTest {
protected:
    void SetUp() override {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        runUntilIdle();
    }
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 667));
    std::shared_ptr<ui::NavigationController> root =
        std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    std::shared_ptr<NoPhotos> photos = std::make_shared<NoPhotos>();
};

TEST_F(PresentedBrowserTest, APresentedBrowserCanBeLeftAndAPushedOneHasNoButton) {
    struct Case {
        const char* name;
        bool inNavigation;
        bool presented;
    };
    const Case cases[] = {
        {"presented in a navigation controller", true, true},
        {"presented alone", false, true},
        {"pushed", true, false},
    };
    // Each case takes a new browser. shown is what gets presented: the browser wrapped in a
    // navigation controller in the first case, and the browser itself otherwise.
    for (const auto& c : cases) {
        auto browser = std::make_shared<ui::PhotoBrowser>(photos);
        std::shared_ptr<ui::ViewController> shown = browser;
        if (c.inNavigation && c.presented) shown = std::make_shared<ui::NavigationController>(browser);
        shown->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
        if (c.presented) root->topViewController()->presentViewController(shown, true);
        else root->pushViewController(browser, false);
        runUntilIdle();

        // A presented browser, alone or wrapped, is expected to have a right bar button to leave
        // by. A pushed one has none and is popped, so the next case starts from root's first
        // controller.
        auto done = browser->navigationItem()->rightBarButtonItem();
        if (!c.presented) {
            EXPECT_FALSE(done) << c.name;
            root->popViewControllerAnimated(false);
            continue;
        }
        ASSERT_TRUE(done) << c.name;
        EXPECT_EQ(done->title(), "完成") << c.name;
        // The presenting controller, root's top, records the presentation with the style that was
        // set on shown.
        const auto& record = root->topViewController()->presentationRecords().back();
        EXPECT_EQ(record.kind, ui::ViewController::PresentationRecord::Kind::Present) << c.name;
        EXPECT_EQ(record.style, ui::ModalTransitionStyle::CrossDissolve) << c.name;
        // Pressing the button dismisses the browser. Afterwards the presenter has nothing
        // presented and is on screen again, and the browser's own last record carries the same
        // CrossDissolve style.
        done->press();
        runUntilIdle();
        EXPECT_FALSE(root->topViewController()->presentedViewController()) << c.name;
        EXPECT_TRUE(root->topViewController()->isOnScreen()) << c.name << ": the screen below is back";
        EXPECT_EQ(browser->presentationRecords().back().style, ui::ModalTransitionStyle::CrossDissolve) << c.name;
    }
}

}  // namespace
