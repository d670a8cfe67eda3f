/*
 * Implements the script side's view host: the script asks for labels, buttons and text fields by
 * kind and text, and each is kept under the id it is given, added as a subview and laid out in one
 * column. The two create functions build or take a runtime and start the named component only when
 * that runtime loaded its bundle. A button tap or a text field edit goes back to the script
 * through the runtime's viewEvent. The runtime is reached through a weak reference, so a control
 * outliving its runtime does nothing.
 */
#include "script/RootView.h"

#include <algorithm>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"

namespace script {

std::shared_ptr<RootView> RootView::create(const fnd::URL& bundleURL, const std::string& moduleName,
                                           const fnd::Dictionary& initialProperties,
                                           const fnd::Dictionary& launchOptions) {
    // ScriptRuntime::create returns a runtime even when the bundle failed, so this overload always
    // goes on to make a view.
    return create(ScriptRuntime::create(bundleURL, launchOptions), moduleName, initialProperties);
}

std::shared_ptr<RootView> RootView::create(std::shared_ptr<ScriptRuntime> bridge, const std::string& moduleName,
                                           const fnd::Dictionary& initialProperties) {
    auto root = std::make_shared<RootView>();
    root->bridge_ = std::move(bridge);
    root->moduleName_ = moduleName;
    root->initialProperties_ = initialProperties;
    // With no loaded runtime the component is never run: the view stays empty but still holds the
    // runtime. The runtime keeps only a weak reference to the root it is given.
    if (root->bridge_ && root->bridge_->isLoaded())
        root->bridge_->runApplication(moduleName, initialProperties, root);
    return root;
}

void RootView::addScriptView(long viewId, ScriptViewKind kind, const std::string& text) {
    std::shared_ptr<ui::View> view;
    // The handlers live inside subviews of this view, so they hold the runtime weakly; an event
    // arriving after the runtime is gone is dropped.
    std::weak_ptr<ScriptRuntime> runtime = bridge_;
    switch (kind) {
    case ScriptViewKind::Label: {
        auto label = std::make_shared<ui::Label>();
        // Zero lines lets the label wrap to any number of lines, which layoutSubviews measures.
        label->setNumberOfLines(0);
        label->setText(text);
        view = label;
        break;
    }
    case ScriptViewKind::Button: {
        auto button = ui::Button::buttonWithType(ui::ButtonType::System);
        button->setTitle(text, ui::ControlState::Normal);
        button->addTarget(
            nullptr,
            [runtime, viewId](ui::Control&) {
                // A tap carries no value: the script's handler receives undefined.
                if (auto r = runtime.lock()) r->viewEvent(viewId, fnd::Value());
            },
            ui::ControlEvents::TouchUpInside);
        view = button;
        break;
    }
    case ScriptViewKind::TextField: {
        auto field = std::make_shared<ui::TextField>();
        field->setPlaceholder(text);
        field->addTarget(
            nullptr,
            [runtime, viewId](ui::Control& sender) {
                auto r = runtime.lock();
                auto* f = dynamic_cast<ui::TextField*>(&sender);
                // Each change sends the field's whole current text, not the edit.
                if (r && f) r->viewEvent(viewId, fnd::Value(f->text()));
            },
            ui::ControlEvents::EditingChanged);
        view = field;
        break;
    }
    }
    // A repeated id replaces the map entry. The map keeps views in id order, and that order is the
    // column order.
    view->setTag(viewId);
    scriptViews_[viewId] = view;
    addSubview(view);
    layoutSubviews();
}

std::string RootView::scriptText(long viewId) const {
    auto it = scriptViews_.find(viewId);
    if (it == scriptViews_.end()) return {};
    if (auto* label = dynamic_cast<ui::Label*>(it->second.get())) return label->text();
    if (auto* button = dynamic_cast<ui::Button*>(it->second.get()))
        return button->titleForState(ui::ControlState::Normal).value_or("");
    if (auto* field = dynamic_cast<ui::TextField*>(it->second.get())) return field->text();
    // An unknown id, or a view of none of the three kinds, reads as an empty string.
    return {};
}

void RootView::setScriptText(long viewId, const std::string& text) {
    auto it = scriptViews_.find(viewId);
    if (it == scriptViews_.end()) return;
    if (auto* label = dynamic_cast<ui::Label*>(it->second.get())) label->setText(text);
    else if (auto* button = dynamic_cast<ui::Button*>(it->second.get())) button->setTitle(text, ui::ControlState::Normal);
    else if (auto* field = dynamic_cast<ui::TextField*>(it->second.get())) field->setText(text);
    layoutSubviews();
}

void RootView::layoutSubviews() {
    // For bounds 375 wide this gives 375 - 32 = 343; bounds narrower than both margins give 0
    // rather than a negative width.
    const double width = std::max(0.0, bounds().size.width - 2 * kMargin);
    double y = kMargin;
    // Ascending ids: the first view sits at y 16, a button below it at 16 + 44 + 8 = 68 when the
    // first is also a control.
    for (const auto& [id, view] : scriptViews_) {
        double height = kControlHeight;
        // Only labels are measured, at the column width; the other kinds keep kControlHeight.
        if (auto* label = dynamic_cast<ui::Label*>(view.get())) height = label->sizeThatFits({width, 0}).height;
        view->setFrame({{kMargin, y}, {width, height}});
        y += height + kSpacing;
    }
}

}  // namespace script
