/*
 * Implements the view-tree finders, taps, dialog answers, text input, scrolling and gesture
 * helpers. Every finder goes through findViews, which swaps a null root for the key window.
 * Single-result finders take the first match in depth-first order. Alert and action-sheet helpers
 * act on the last visible one. Text helpers make the view first responder before changing it. A
 * static object installs a handler that turns platform check failures into test failures.
 * ExpectPlatformFailures swaps in a handler that only records messages, and restores the earlier
 * one when it goes.
 */
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "foundation/Dispatch.h"
#include "foundation/Utf16.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/Screen.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/ViewQuery.h"

namespace dravo::test {

namespace {

// The key window may itself be null, in which case callers get nothing to search.
std::shared_ptr<ui::View> rootOr(const std::shared_ptr<ui::View>& root) {
    if (root) return root;
    return ui::Application::sharedApplication().keyWindow();
}

std::string textOf(ui::View& v) { return ui::displayedText(v); }

}  // namespace

std::vector<std::shared_ptr<ui::View>> findViews(const std::shared_ptr<ui::View>& root,
                                                 const std::function<bool(ui::View&)>& match, FindOptions options) {
    return ui::findViews(rootOr(root), match, options.visibleOnly);
}

std::vector<std::shared_ptr<ui::View>> findViewsByClass(const std::shared_ptr<ui::View>& root,
                                                        const std::string& className, FindOptions options) {
    // Matches by the design's class name, subclasses included.
    return findViews(root, [&](ui::View& v) { return v.isKindOfClass(className); }, options);
}

std::shared_ptr<ui::View> findViewByTag(const std::shared_ptr<ui::View>& root, long tag, FindOptions options) {
    auto all = findViews(root, [tag](ui::View& v) { return v.tag() == tag; }, options);
    // Several views may share a tag; the first in tree order wins.
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<ui::Button> findButtonByTitle(const std::shared_ptr<ui::View>& root, const std::string& title,
                                              FindOptions options) {
    auto all = findViews(root, [&](ui::View& v) {
        auto* b = dynamic_cast<ui::Button*>(&v);
        return b && b->currentTitle() == title;
    }, options);
    return all.empty() ? nullptr : std::dynamic_pointer_cast<ui::Button>(all.front());
}

std::shared_ptr<ui::View> findViewByText(const std::shared_ptr<ui::View>& root, const std::string& text,
                                         FindOptions options) {
    auto all = findViews(root, [&](ui::View& v) {
        // A label whose superview is a button is skipped, so for a titled button only the button
        // itself can match.
        if (auto* l = dynamic_cast<ui::Label*>(&v)) {
            // A button's own title label is found through the button.
            auto sup = l->superview();
            if (sup && dynamic_cast<ui::Button*>(sup.get())) return false;
        }
        // Empty text never matches, since many views display nothing.
        return !text.empty() && textOf(v) == text;
    }, options);
    return all.empty() ? nullptr : all.front();
}

std::vector<std::string> visibleTexts(const std::shared_ptr<ui::View>& root) {
    std::vector<std::string> out;
    // Always limited to visible views. The same button-label rule keeps each title from appearing
    // twice.
    for (auto& v : findViews(root, [](ui::View& v) {
             if (auto* l = dynamic_cast<ui::Label*>(&v)) {
                 auto sup = l->superview();
                 if (sup && dynamic_cast<ui::Button*>(sup.get())) return false;
             }
             return !textOf(v).empty();
         }, FindOptions{true}))
        out.push_back(textOf(*v));
    return out;
}

bool tap(const std::shared_ptr<ui::View>& view) { return ui::tapView(view); }

bool tapAt(const std::shared_ptr<ui::Window>& window, ui::Point point) { return ui::tapAt(window, point); }

std::shared_ptr<ui::AlertView> topAlert() {
    auto visible = ui::AlertView::visibleAlerts();
    // The last visible alert is the one shown most recently.
    return visible.empty() ? nullptr : visible.back();
}

std::vector<std::shared_ptr<ui::AlertView>> shownAlerts() { return ui::AlertView::shownAlerts(); }

bool pressAlertButton(long index) {
    auto a = topAlert();
    return a && a->pressButtonAtIndex(index);
}

bool pressAlertButton(const std::string& title) {
    auto a = topAlert();
    return a && a->pressButtonWithTitle(title);
}

std::shared_ptr<ui::ActionSheet> topActionSheet() {
    auto visible = ui::ActionSheet::visibleSheets();
    return visible.empty() ? nullptr : visible.back();
}

bool pressActionSheetButton(long index) {
    auto s = topActionSheet();
    return s && s->pressButtonAtIndex(index);
}

bool pressActionSheetButton(const std::string& title) {
    auto s = topActionSheet();
    return s && s->pressButtonWithTitle(title);
}

void setScreenSize(double width, double height, double scale) {
    auto& screen = ui::Screen::mainScreen();
    screen.setBoundsSize(ui::Size{width, height});
    screen.setScale(scale);
}

std::shared_ptr<ui::Window> keyWindow() { return ui::Application::sharedApplication().keyWindow(); }

std::shared_ptr<ui::ViewController> topViewController() {
    auto w = keyWindow();
    return w ? w->topViewController() : nullptr;
}

namespace {

// Inside a test a failed platform check fails the test; outside one it aborts.
struct PlatformFailuresFailTests {
    // Runs while the program starts, before any test. Outside a running test there is nothing to
    // fail, so the process aborts.
    PlatformFailuresFailTests() {
        ui::setPlatformFailureHandler([](const std::string& message) {
            if (::testing::UnitTest::GetInstance()->current_test_info()) ADD_FAILURE() << "platform check failed: " << message;
            else std::abort();
        });
    }
} installPlatformFailureHandler;

bool focus(const std::shared_ptr<ui::View>& view) {
    if (!view) return false;
    // A view that already has the focus is not asked again.
    return view->isFirstResponder() || view->becomeFirstResponder();
}

bool insert(const std::shared_ptr<ui::View>& view, const std::string& text) {
    // Views that are neither a text view nor a text field take no text and give false.
    if (auto tv = std::dynamic_pointer_cast<ui::TextView>(view)) return tv->insertText(text);
    if (auto tf = std::dynamic_pointer_cast<ui::TextField>(view)) return tf->insertText(text);
    return false;
}

}  // namespace

bool typeText(const std::shared_ptr<ui::View>& view, const std::string& text) { return ui::typeText(view, text); }

bool pasteText(const std::shared_ptr<ui::View>& view, const std::string& text) {
    return focus(view) && insert(view, text);
}

bool deleteBackward(const std::shared_ptr<ui::View>& view, int times) {
    if (!focus(view)) return false;
    // After a refused deletion the loop keeps pressing, so every press is tried and one refusal
    // makes the result false.
    bool all = true;
    for (int i = 0; i < times; ++i) {
        if (auto tv = std::dynamic_pointer_cast<ui::TextView>(view)) all = tv->deleteBackward() && all;
        else if (auto tf = std::dynamic_pointer_cast<ui::TextField>(view)) all = tf->deleteBackward() && all;
        else return false;
    }
    return all;
}

bool pressReturn(const std::shared_ptr<ui::TextField>& field) { return focus(field) && field->returnKey(); }

bool scrollTo(const std::shared_ptr<ui::ScrollView>& sv, ui::Point offset, ScrollOptions options) {
    if (!sv || !sv->beginDragging()) return false;
    const ui::Point from = sv->contentOffset();
    // A step count below 1 is treated as 1.
    const int steps = options.steps < 1 ? 1 : options.steps;
    for (int i = 1; i <= steps; ++i) {
        // Moves along a straight line, and the last step lands exactly on the target. From (0, 0)
        // to (0, 300) in 3 steps, the drags go to y 100, 200 and 300.
        const double t = static_cast<double>(i) / steps;
        sv->dragTo(ui::Point{from.x + (offset.x - from.x) * t, from.y + (offset.y - from.y) * t});
    }
    sv->endDragging(options.decelerate);
    // Ends any coasting at once, so the did-end-decelerating callback happens before this returns.
    if (sv->isDecelerating()) sv->endDecelerating();
    return true;
}

bool scrollBy(const std::shared_ptr<ui::ScrollView>& sv, double dx, double dy, ScrollOptions options) {
    if (!sv) return false;
    const ui::Point o = sv->contentOffset();
    // The offset is relative to where the content is now.
    return scrollTo(sv, ui::Point{o.x + dx, o.y + dy}, options);
}

bool tapRow(const std::shared_ptr<ui::TableView>& table, ui::IndexPath path) {
    return table && table->tapRowAtIndexPath(path);
}

bool fireTap(const std::shared_ptr<ui::TapGestureRecognizer>& recognizer, std::optional<ui::Point> location) {
    if (!recognizer) return false;
    auto view = recognizer->view();
    if (!view) return false;
    return recognizer->tap(location.value_or(view->bounds().center()));
}

bool tapGesture(const std::shared_ptr<ui::View>& view) {
    // Walks from the view up through its superviews. The first tap recogniser found takes the tap,
    // at the view's centre converted into that ancestor's coordinates, and its result is returned.
    for (auto v = view; v; v = v->superview()) {
        for (const auto& g : v->gestureRecognizers()) {
            if (auto tapRecognizer = std::dynamic_pointer_cast<ui::TapGestureRecognizer>(g))
                return tapRecognizer->tap(view->convertPointToView(view->bounds().center(), v.get()));
        }
    }
    return false;
}

bool longPress(const std::shared_ptr<ui::LongPressGestureRecognizer>& recognizer, ui::Point location, double seconds) {
    if (!recognizer || !recognizer->pressBegan(location)) return false;
    // Advancing virtual time lets the recogniser's press timer fire.
    fnd::VirtualTime::advance(seconds);
    // The state is read before lifting, since lifting ends the gesture.
    const bool began = recognizer->state() == ui::GestureRecognizerState::Began ||
                       recognizer->state() == ui::GestureRecognizerState::Changed;
    recognizer->pressEnded();
    return began;
}

ExpectPlatformFailures::ExpectPlatformFailures() {
    // The handler in place before is kept, so nested scopes restore in reverse order.
    previous_ = ui::setPlatformFailureHandler([this](const std::string& message) { messages_.push_back(message); });
}

ExpectPlatformFailures::~ExpectPlatformFailures() { ui::setPlatformFailureHandler(std::move(previous_)); }

std::string describeTree(const std::shared_ptr<ui::View>& root) {
    std::ostringstream out;
    // Named through std::function so the lambda can call itself. Each depth level indents by two
    // spaces.
    std::function<void(const std::shared_ptr<ui::View>&, int)> dump = [&](const std::shared_ptr<ui::View>& v, int depth) {
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << v->className() << " "
            << ui::toString(v->frame());
        if (v->tag() != 0) out << " tag=" << v->tag();
        if (v->isHidden()) out << " hidden";
        if (auto t = textOf(*v); !t.empty()) out << " \"" << t << "\"";
        out << "\n";
        for (const auto& s : v->subviews()) dump(s, depth + 1);
    };
    // With no root and no key window the description is empty.
    if (auto r = rootOr(root)) dump(r, 0);
    return out.str();
}

}  // namespace dravo::test
