#pragma once
// Reading and driving a view tree as a person in front of the screen would:
// finding views, the text a view shows, a finger's tap and typing on keys.
// The test harness and the app's text console both use it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/View.h"

namespace ui {

class LongPressGestureRecognizer;
class Window;

// Depth first, subviews in order, the root included. With visibleOnly, hidden
// or transparent views are skipped together with their subviews.
std::vector<std::shared_ptr<View>> findViews(const std::shared_ptr<View>& root,
                                             const std::function<bool(View&)>& match, bool visibleOnly = false);

// What the view shows as text: a label's text, a button's current title, the
// content of a text field or text view; empty for other views.
std::string displayedText(View& view);
// A label that is a button's own title label (read through the button).
bool isButtonTitleLabel(View& view);

// A finger's tap: in a window it lands at the view's centre, so the control
// at or above the deepest view hit there takes it (a view on top can take it
// instead); outside a window a control is tapped directly. True when the view,
// or the control holding it, took the tap.
bool tapView(const std::shared_ptr<View>& view);
// A finger's tap on a point of the window (window coordinates), delivered
// through hit testing as the phone delivers it: from the deepest view hit
// there upwards, a tap recogniser of each view gets the tap first, and the
// first control takes it before the recognisers of the views around it, so a
// bubble's recogniser answers a tap on its text, and a button inside a view
// with a recogniser still gets its own tap. Whatever lies on top and lets
// touches through is passed. False when nothing there took the tap.
bool tapAt(const std::shared_ptr<Window>& window, Point point);

// A finger laid on a point of the window and kept there: the long-press
// recogniser nearest the deepest view hit there (that view's or an enclosing
// view's) takes the touch and begins once its minimum duration has passed on
// the clock. Lifting the finger is the returned recogniser's pressEnded().
// Null when no long-press recogniser there takes the touch.
std::shared_ptr<LongPressGestureRecognizer> pressAt(const std::shared_ptr<Window>& window, Point point);

// Typing into a text field or text view: it takes the focus first, then each
// composed character goes in on its own, as keys do. False when it could not
// take the focus or a character was refused.
bool typeText(const std::shared_ptr<View>& view, const std::string& text);

// Entering text as a paste does: the focus first, then the text between line
// breaks as one edit each, and each line break on its own, as the return key
// (a chat's input bar sends on it, a form's field lets go of the focus). What
// the view holds and what its delegate acts on come out as if the text were
// typed, but the view measures its text once per edit rather than once per
// character, so a long text costs what showing it costs. False when it could
// not take the focus or an edit was refused.
bool enterText(const std::shared_ptr<View>& view, const std::string& text);

}  // namespace ui
