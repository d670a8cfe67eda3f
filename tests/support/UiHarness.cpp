#include "support/UiHarness.h"

#include <sstream>

#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/Screen.h"
#include "ui/TextField.h"

namespace dravo::test {

namespace {

std::shared_ptr<ui::View> rootOr(const std::shared_ptr<ui::View>& root) {
    if (root) return root;
    return ui::Application::sharedApplication().keyWindow();
}

void walk(const std::shared_ptr<ui::View>& v, const std::function<bool(ui::View&)>& match, FindOptions options,
          std::vector<std::shared_ptr<ui::View>>& out) {
    if (!v) return;
    if (options.visibleOnly && (v->isHidden() || v->alpha() < 0.01)) return;
    if (match(*v)) out.push_back(v);
    for (const auto& s : v->subviews()) walk(s, match, options, out);
}

std::string textOf(ui::View& v) {
    if (auto* l = dynamic_cast<ui::Label*>(&v)) return l->text();
    if (auto* b = dynamic_cast<ui::Button*>(&v)) return b->currentTitle().value_or("");
    if (auto* t = dynamic_cast<ui::TextField*>(&v)) return t->text();
    return {};
}

}  // namespace

std::vector<std::shared_ptr<ui::View>> findViews(const std::shared_ptr<ui::View>& root,
                                                 const std::function<bool(ui::View&)>& match, FindOptions options) {
    std::vector<std::shared_ptr<ui::View>> out;
    walk(rootOr(root), match, options, out);
    return out;
}

std::vector<std::shared_ptr<ui::View>> findViewsByClass(const std::shared_ptr<ui::View>& root,
                                                        const std::string& className, FindOptions options) {
    return findViews(root, [&](ui::View& v) { return v.isKindOfClass(className); }, options);
}

std::shared_ptr<ui::View> findViewByTag(const std::shared_ptr<ui::View>& root, long tag, FindOptions options) {
    auto all = findViews(root, [tag](ui::View& v) { return v.tag() == tag; }, options);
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
        if (auto* l = dynamic_cast<ui::Label*>(&v)) {
            // A button's own title label is found through the button.
            auto sup = l->superview();
            if (sup && dynamic_cast<ui::Button*>(sup.get())) return false;
        }
        return !text.empty() && textOf(v) == text;
    }, options);
    return all.empty() ? nullptr : all.front();
}

std::vector<std::string> visibleTexts(const std::shared_ptr<ui::View>& root) {
    std::vector<std::string> out;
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

bool tap(const std::shared_ptr<ui::View>& view) {
    if (!view) return false;
    auto window = view->window();
    if (!window) {
        auto control = std::dynamic_pointer_cast<ui::Control>(view);
        return control && control->tap();
    }
    // On screen the finger lands on whatever is on top at the view's centre.
    const ui::Rect b = view->bounds();
    auto hit = window->hitTest(view->convertPointToView(b.center(), window.get()));
    std::shared_ptr<ui::Control> control;
    for (auto v = hit; v && !control; v = v->superview()) control = std::dynamic_pointer_cast<ui::Control>(v);
    if (!control) return false;
    const bool intended = control == view || view->isDescendantOfView(control.get()) ||
                          (hit && hit->isDescendantOfView(view.get()));
    return control->tap() && intended;
}

bool tapAt(const std::shared_ptr<ui::Window>& window, ui::Point point) {
    if (!window) return false;
    for (auto v = window->hitTest(point); v; v = v->superview())
        if (auto control = std::dynamic_pointer_cast<ui::Control>(v)) return control->tap();
    return false;
}

std::shared_ptr<ui::AlertView> topAlert() {
    auto visible = ui::AlertView::visibleAlerts();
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

std::string describeTree(const std::shared_ptr<ui::View>& root) {
    std::ostringstream out;
    std::function<void(const std::shared_ptr<ui::View>&, int)> dump = [&](const std::shared_ptr<ui::View>& v, int depth) {
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << v->className() << " "
            << ui::toString(v->frame());
        if (v->tag() != 0) out << " tag=" << v->tag();
        if (v->isHidden()) out << " hidden";
        if (auto t = textOf(*v); !t.empty()) out << " \"" << t << "\"";
        out << "\n";
        for (const auto& s : v->subviews()) dump(s, depth + 1);
    };
    if (auto r = rootOr(root)) dump(r, 0);
    return out.str();
}

}  // namespace dravo::test
