#pragma once
// The view that shows a script app: made from a bundle and a module name, it
// starts a runtime for the bundle (or uses a given one) and runs the component
// registered under that name, which fills it with a column of labels, buttons
// and text fields (ScriptRuntime.h describes the script's side).
//
// The column: each view spans the root's width less a margin on both sides,
// below the one before it; labels wrap and are as tall as their text, buttons
// and text fields have a fixed height. A button's tap and a text field's
// EditingChanged event call the script's handler on the main thread.
#include <map>
#include <memory>
#include <string>

#include "foundation/URL.h"
#include "foundation/Value.h"
#include "script/ScriptRuntime.h"
#include "script/ScriptViewHost.h"
#include "ui/View.h"

namespace script {

class RootView : public ui::View, public ScriptViewHost {
public:
    UI_CLASS("ScriptRootView", ui::View)

    static constexpr double kMargin = 16;
    static constexpr double kSpacing = 8;
    static constexpr double kControlHeight = 44;

    // A runtime of its own for the bundle, then the component. Never null: a bundle
    // that fails is logged and leaves the view empty.
    static std::shared_ptr<RootView> create(const fnd::URL& bundleURL, const std::string& moduleName,
                                            const fnd::Dictionary& initialProperties,
                                            const fnd::Dictionary& launchOptions);
    // The component of a runtime already running.
    static std::shared_ptr<RootView> create(std::shared_ptr<ScriptRuntime> bridge, const std::string& moduleName,
                                            const fnd::Dictionary& initialProperties);

    // The runtime this view keeps alive.
    const std::shared_ptr<ScriptRuntime>& bridge() const { return bridge_; }
    const std::string& moduleName() const { return moduleName_; }
    const fnd::Dictionary& initialProperties() const { return initialProperties_; }

    void layoutSubviews() override;

    // ScriptViewHost
    void addScriptView(long viewId, ScriptViewKind kind, const std::string& text) override;
    std::string scriptText(long viewId) const override;
    void setScriptText(long viewId, const std::string& text) override;

private:
    std::shared_ptr<ScriptRuntime> bridge_;
    std::string moduleName_;
    fnd::Dictionary initialProperties_;
    std::map<long, std::shared_ptr<ui::View>> scriptViews_;
};

}  // namespace script
