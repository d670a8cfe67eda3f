/*
 * Checks that a root view loads a script bundle, runs the named component and lays the component's
 * views out as one column. show() creates the view from a bundle path and module name, gives it a
 * 320 by 480 frame and lays it out. It also fetches the bridge's Probe module, so a test can read
 * what the script recorded. at<T>() fetches a subview by index and casts it, yielding null past
 * the end or on a type mismatch, so callers check the result before use.
 */
#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "foundation/Log.h"
#include "script/RootView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"

using namespace scripttest;

namespace {

class RootViewTest : public dravo::test::PlatformTest {
protected:
    std::shared_ptr<script::RootView> show(const std::string& bundle, const std::string& moduleName,
                                           fnd::Dictionary props = {}) {
        // props reach the component as its initial properties, which the first test checks through
        // the label text.
        auto root = script::RootView::create(fileURL(bundle), moduleName, props, {});
        root->setFrame({{0, 0}, {320, 480}});
        root->layoutIfNeeded();
        // probe stays null when the bridge has no module named Probe or it is of another type;
        // tests that read it rely on the bundle having loaded.
        probe = std::dynamic_pointer_cast<Probe>(root->bridge()->moduleForName("Probe"));
        return root;
    }
    template <class T> std::shared_ptr<T> at(const script::RootView& root, std::size_t i) {
        return i < root.subviews().size() ? std::dynamic_pointer_cast<T>(root.subviews()[i]) : nullptr;
    }
    std::shared_ptr<Probe> probe;
};

TEST_F(RootViewTest, ShowsTheColumnTheBundleBuilt) {
    auto root = show(fixture("probe.jsbundle"), "ProbeApp", {{"user", "li"}});
    // The bundle builds four views in this order: a label, a text field and two buttons.
    ASSERT_EQ(root->subviews().size(), 4u);
    auto status = at<ui::Label>(*root, 0);
    auto field = at<ui::TextField>(*root, 1);
    auto send = at<ui::Button>(*root, 2);
    auto fail = at<ui::Button>(*root, 3);
    ASSERT_TRUE(status && field && send && fail);
    EXPECT_EQ(status->text(), "Hello li") << "the initial properties reach the component";
    EXPECT_EQ(field->placeholder(), "Name");
    EXPECT_EQ(send->titleForState(ui::ControlState::Normal), "Send");

    // One below the other, each as wide as the root less its margins.
    double y = 0;
    // Each frame must start at or below the bottom of the one before, so the views never overlap;
    // y ends at the bottom of the last view, which must fit in 480. With a 320 wide root every
    // width is 320 minus twice kMargin.
    for (const auto& view : root->subviews()) {
        ui::Rect f = view->frame();
        EXPECT_EQ(f.origin.x, script::RootView::kMargin);
        EXPECT_EQ(f.size.width, 320 - 2 * script::RootView::kMargin);
        EXPECT_GT(f.size.height, 0);
        EXPECT_GE(f.origin.y, y);
        y = f.origin.y + f.size.height;
    }
    EXPECT_LE(y, 480);

    // A new width lays the column out again.
    root->setFrame({{0, 0}, {200, 480}});
    root->layoutIfNeeded();
    EXPECT_EQ(send->frame().size.width, 200 - 2 * script::RootView::kMargin);
}

TEST_F(RootViewTest, TapsAndEditsReachTheScript) {
    auto root = show(fixture("probe.jsbundle"), "ProbeApp", {{"user", "li"}});
    ASSERT_EQ(root->subviews().size(), 4u);
    auto status = at<ui::Label>(*root, 0);
    auto field = at<ui::TextField>(*root, 1);
    auto send = at<ui::Button>(*root, 2);
    auto fail = at<ui::Button>(*root, 3);

    field->setText("wang");  // what typing does: new text, then EditingChanged
    field->sendActionsForControlEvents(ui::ControlEvents::EditingChanged);
    EXPECT_EQ(status->text(), "Typed wang");

    // A handler that throws is logged with its line; the next tap still works.
    EXPECT_TRUE(fail->tap());
    EXPECT_TRUE(fnd::Log::capturedContains("(probe.jsbundle line 38)"));
    EXPECT_TRUE(send->tap());
    // The send handler's module call is queued, so its record appears only after the run loop
    // drains.
    runUntilIdle();
    auto records = probe->recorded();
    ASSERT_FALSE(records.empty());
    // One record holds both the field text and the status label's text, so it shows that the
    // earlier edit event reached the script too.
    EXPECT_EQ(records.back(), fnd::Value(fnd::Dictionary{{"pressed", "wang"}, {"status", "Typed wang"}}));
}

TEST_F(RootViewTest, AFailingBundleOrUnknownModuleLeavesTheViewEmpty) {
    // Each case gives the bundle, the module name asked for, a log fragment that must appear, and
    // how many views exist when the failure stops the component.
    struct Case {
        const char* what;
        std::string bundle;
        const char* moduleName;
        const char* logged;
        std::size_t views;  // made before the failure
    };
    const std::string home = environment().homeRoot();
    // The throwing component adds one label before it throws, so its case expects one view; the
    // bad bundle stops inside the function to force a syntax error.
    fnd::files::write(home + "/throws.jsbundle",
                      "AppRegistry.registerComponent('App', function (root) {\n"
                      "  root.addLabel('half');\n  throw new Error('component broke');\n});\n");
    fnd::files::write(home + "/bad.jsbundle", "AppRegistry.registerComponent('App', function (root) {\n");
    const Case cases[] = {
        {"unknown module", fixture("probe.jsbundle"), "TOVRA", "no component is registered under the name TOVRA", 0},
        {"syntax error", home + "/bad.jsbundle", "App", "SyntaxError", 0},
        {"missing bundle", home + "/none.jsbundle", "App", "cannot read the bundle", 0},
        {"component throws", home + "/throws.jsbundle", "App", "Error: component broke (throws.jsbundle line 3)", 1},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE names the case in any failure reported inside the loop.
        SCOPED_TRACE(c.what);
        // No props are passed here; every case must still return a view, empty or partly built.
        auto root = show(c.bundle, c.moduleName);
        EXPECT_TRUE(fnd::Log::capturedContains(c.logged));
        EXPECT_EQ(root->subviews().size(), c.views);
    }
}

}  // namespace
