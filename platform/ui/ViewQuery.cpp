/*
 * Drives a view tree the way a user would: it finds views, reads their shown text, taps,
 * long-presses and types. Taps and presses start at the window's hitTest and climb the superview
 * chain, so they reach only what is on top at the point. Text goes in only after the view is first
 * responder, in pieces, through TextView or TextField insertion.
 */
#include "ui/ViewQuery.h"

#include <algorithm>

#include "foundation/Utf16.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"

namespace ui {

namespace {

// The walk is preorder, and a hidden or faded view is pruned with its whole subtree.
void walk(const std::shared_ptr<View>& v, const std::function<bool(View&)>& match, bool visibleOnly,
          std::vector<std::shared_ptr<View>>& out) {
    if (!v) return;
    if (visibleOnly && (v->isHidden() || v->alpha() < 0.01)) return;
    if (match(*v)) out.push_back(v);
    for (const auto& s : v->subviews()) walk(s, match, visibleOnly, out);
}

// A view that is already first responder is not asked again.
bool focus(const std::shared_ptr<View>& view) {
    return view && (view->isFirstResponder() || view->becomeFirstResponder());
}

bool insert(const std::shared_ptr<View>& view, const std::string& text) {
    if (auto tv = std::dynamic_pointer_cast<TextView>(view)) return tv->insertText(text);
    if (auto tf = std::dynamic_pointer_cast<TextField>(view)) return tf->insertText(text);
    return false;
}

}  // namespace

std::vector<std::shared_ptr<View>> findViews(const std::shared_ptr<View>& root,
                                             const std::function<bool(View&)>& match, bool visibleOnly) {
    std::vector<std::shared_ptr<View>> out;
    walk(root, match, visibleOnly, out);
    return out;
}

// A button yields its current title, or an empty string without one; any other type yields an
// empty string.
std::string displayedText(View& v) {
    if (auto* l = dynamic_cast<Label*>(&v)) return l->text();
    if (auto* b = dynamic_cast<Button*>(&v)) return b->currentTitle().value_or("");
    if (auto* t = dynamic_cast<TextField*>(&v)) return t->text();
    if (auto* t = dynamic_cast<TextView*>(&v)) return t->text();
    return {};
}

bool isButtonTitleLabel(View& v) {
    if (!dynamic_cast<Label*>(&v)) return false;
    auto sup = v.superview();
    return sup && dynamic_cast<Button*>(sup.get());
}

// A view with no window is tapped directly, and only when it is a Control. In a window, the
// nearest Control at or above the hit view is tapped. The result is true only when that control is
// the view, contains it, or the hit lies inside the view. An overlay button covering the centre is
// still tapped, but the result is false.
bool tapView(const std::shared_ptr<View>& view) {
    if (!view) return false;
    auto window = view->window();
    if (!window) {
        auto control = std::dynamic_pointer_cast<Control>(view);
        return control && control->tap();
    }
    // On screen the finger lands on whatever is on top at the view's centre.
    const Rect b = view->bounds();
    auto hit = window->hitTest(view->convertPointToView(b.center(), window.get()));
    std::shared_ptr<Control> control;
    for (auto v = hit; v && !control; v = v->superview()) control = std::dynamic_pointer_cast<Control>(v);
    if (!control) return false;
    const bool intended = control == view || view->isDescendantOfView(control.get()) ||
                          (hit && hit->isDescendantOfView(view.get()));
    return control->tap() && intended;
}

bool tapAt(const std::shared_ptr<Window>& window, Point point) {
    if (!window) return false;
    // The point is converted into each view's coordinates. The recognizer list is copied because a
    // tap handler may change it. The first Control reached ends the walk with its tap() result.
    for (auto v = window->hitTest(point); v; v = v->superview()) {
        // A recogniser that is off or refused lets the tap go on to the views around it;
        // one that takes it may add or remove recognisers meanwhile.
        const auto recognizers = v->gestureRecognizers();
        for (const auto& recognizer : recognizers)
            if (auto tap = std::dynamic_pointer_cast<TapGestureRecognizer>(recognizer);
                tap && tap->tap(v->convertPointFromView(point, window.get())))
                return true;
        if (auto control = std::dynamic_pointer_cast<Control>(v)) return control->tap();
    }
    return false;
}

// This climbs like tapAt but does not stop at Controls. It returns the recognizer that began, so
// the caller can go on with the press.
std::shared_ptr<LongPressGestureRecognizer> pressAt(const std::shared_ptr<Window>& window, Point point) {
    if (!window) return nullptr;
    for (auto v = window->hitTest(point); v; v = v->superview()) {
        const auto recognizers = v->gestureRecognizers();
        for (const auto& recognizer : recognizers)
            if (auto press = std::dynamic_pointer_cast<LongPressGestureRecognizer>(recognizer);
                press && press->pressBegan(v->convertPointFromView(point, window.get())))
                return press;
    }
    return nullptr;
}

bool typeText(const std::shared_ptr<View>& view, const std::string& text) {
    if (!focus(view)) return false;
    bool all = true;
    const std::u16string units = fnd::utf16::fromUtf8(text);
    // Each composed sequence, such as a base letter with its combining marks, is inserted as one
    // piece. Because all stands last, every piece is tried even after a failure.
    for (const auto& r : fnd::utf16::composedCharacterSequences(text))
        all = insert(view, fnd::utf16::toUtf8(std::u16string_view(units).substr(r.location, r.length))) && all;
    return all;
}

bool enterText(const std::shared_ptr<View>& view, const std::string& text) {
    if (!focus(view)) return false;
    bool all = true;
    // "a\nb" inserts "a", "\n", "b"; "\n\n" inserts two "\n". Empty text inserts nothing but still
    // returns true once focused.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lineBreak = std::min(text.find('\n', at), text.size());
        if (lineBreak > at) all = insert(view, text.substr(at, lineBreak - at)) && all;
        if (lineBreak == text.size()) break;
        all = insert(view, "\n") && all;
        at = lineBreak + 1;
    }
    return all;
}

}  // namespace ui
