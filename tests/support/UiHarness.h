#pragma once
// The UI side of the harness: finders over a view tree, taps, answers to
// alerts and action sheets, and the screen size. A root of nullptr means the
// key window. Finders search depth first, subviews in order, the root
// included; they see hidden views too unless asked for visible ones only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/PlatformFailure.h"
#include "ui/TextField.h"
#include "ui/IndexPath.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace dravo::test {

// The app's delegate as far as a screen needs it: it names the window the app shows.
struct WindowDelegate : ui::ApplicationDelegate {
    std::shared_ptr<ui::Window> appWindow;
    std::shared_ptr<ui::Window> window() const override { return appWindow; }
};

struct FindOptions {
    bool visibleOnly = false;  // skip hidden or transparent views and their subviews
};

std::vector<std::shared_ptr<ui::View>> findViews(const std::shared_ptr<ui::View>& root,
                                                 const std::function<bool(ui::View&)>& match,
                                                 FindOptions options = {});

template <class T> std::vector<std::shared_ptr<T>> findViewsOfType(const std::shared_ptr<ui::View>& root,
                                                                   FindOptions options = {}) {
    std::vector<std::shared_ptr<T>> out;
    for (auto& v : findViews(root, [](ui::View& v) { return dynamic_cast<T*>(&v) != nullptr; }, options))
        out.push_back(std::dynamic_pointer_cast<T>(v));
    return out;
}
template <class T> std::shared_ptr<T> findView(const std::shared_ptr<ui::View>& root, FindOptions options = {}) {
    auto all = findViewsOfType<T>(root, options);
    return all.empty() ? nullptr : all.front();
}

// By the design's class name ("UIButton", "BaseView"), subclasses included.
std::vector<std::shared_ptr<ui::View>> findViewsByClass(const std::shared_ptr<ui::View>& root,
                                                        const std::string& className, FindOptions options = {});
std::shared_ptr<ui::View> findViewByTag(const std::shared_ptr<ui::View>& root, long tag, FindOptions options = {});
// A button whose current title is `title`.
std::shared_ptr<ui::Button> findButtonByTitle(const std::shared_ptr<ui::View>& root, const std::string& title,
                                              FindOptions options = {});
// A label showing `text`, or a button titled so (its title label), or a text field holding it.
std::shared_ptr<ui::View> findViewByText(const std::shared_ptr<ui::View>& root, const std::string& text,
                                         FindOptions options = {});
// The texts shown in the tree (labels, button titles), in tree order.
std::vector<std::string> visibleTexts(const std::shared_ptr<ui::View>& root);

// Taps a view as a finger would: touch down, then touch up inside. In a window
// the finger lands at the view's centre, so the control at or above the
// deepest view hit there takes the tap (a view on top, such as a progress HUD,
// can take it instead). Outside a window a control is tapped directly. True
// when the view (or the control holding it) took the tap.
bool tap(const std::shared_ptr<ui::View>& view);
// Taps the point of the window (window coordinates).
bool tapAt(const std::shared_ptr<ui::Window>& window, ui::Point point);

// The alert on top (shown last and not yet answered), or nullptr.
std::shared_ptr<ui::AlertView> topAlert();
std::vector<std::shared_ptr<ui::AlertView>> shownAlerts();
// Presses a button of the top alert; false without an alert or such a button.
bool pressAlertButton(long index);
bool pressAlertButton(const std::string& title);
std::shared_ptr<ui::ActionSheet> topActionSheet();
bool pressActionSheetButton(long index);
bool pressActionSheetButton(const std::string& title);

// The main screen's size in points (and scale).
void setScreenSize(double width, double height, double scale = 2);

std::shared_ptr<ui::Window> keyWindow();
// The controller on top of the key window (presented, then pushed, then selected tab).
std::shared_ptr<ui::ViewController> topViewController();
template <class T> std::shared_ptr<T> topController() { return std::dynamic_pointer_cast<T>(topViewController()); }

// --- Text input as a user types. The view (a ui::TextView or ui::TextField)
// becomes first responder first, as a finger on it would make it. Each
// character goes through the delegate's should-change on its own, as keys do
// ("\n" is the return key of a text view); false when the view could not
// take the focus or any character was refused.
bool typeText(const std::shared_ptr<ui::View>& view, const std::string& text);
// The whole text as one change (a paste or a dictation).
bool pasteText(const std::shared_ptr<ui::View>& view, const std::string& text);
bool deleteBackward(const std::shared_ptr<ui::View>& view, int times = 1);
// The return key of a text field's keyboard.
bool pressReturn(const std::shared_ptr<ui::TextField>& field);

// --- Scrolling as a finger drags the content to an offset and lets go. With
// decelerate the content coasts and settles (did-end-decelerating) at once.
struct ScrollOptions {
    bool decelerate = false;
    int steps = 1;  // moves on the way, each telling the delegate
};
bool scrollTo(const std::shared_ptr<ui::ScrollView>& scrollView, ui::Point offset, ScrollOptions options = {});
bool scrollBy(const std::shared_ptr<ui::ScrollView>& scrollView, double dx, double dy, ScrollOptions options = {});

// --- Tables and gestures.
bool tapRow(const std::shared_ptr<ui::TableView>& table, ui::IndexPath path);
// Fires a tap recogniser at a point of its view (default: the view's centre).
bool fireTap(const std::shared_ptr<ui::TapGestureRecognizer>& recognizer, std::optional<ui::Point> location = {});
// The first tap recogniser on the view or, failing that, its nearest superview with one.
bool tapGesture(const std::shared_ptr<ui::View>& view);
// Presses for `seconds` of virtual time at a point of the recogniser's view, then lifts.
bool longPress(const std::shared_ptr<ui::LongPressGestureRecognizer>& recognizer, ui::Point location,
               double seconds = 1.0);

// --- The platform's consistency checks (PlatformFailure.h). While a test
// runs, a failed check is a test failure with the platform's message; inside
// this scope it is only recorded, so a test can show the check itself.
class ExpectPlatformFailures {
public:
    ExpectPlatformFailures();
    ~ExpectPlatformFailures();
    ExpectPlatformFailures(const ExpectPlatformFailures&) = delete;
    ExpectPlatformFailures& operator=(const ExpectPlatformFailures&) = delete;
    const std::vector<std::string>& messages() const { return messages_; }

private:
    std::vector<std::string> messages_;
    ui::PlatformFailureHandler previous_;
};

// One line per view, indented by depth: class, frame, tag and text; for failure messages.
std::string describeTree(const std::shared_ptr<ui::View>& root);

}  // namespace dravo::test
