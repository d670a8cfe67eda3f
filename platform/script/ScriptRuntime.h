#pragma once
// The script runtime: runs a JavaScript bundle on JavaScriptCore, lets it call
// the registered native modules, passes callbacks and app events, and builds the
// root view's content from what the bundle's app component asks for.
//
// What the bundle sees (all globals):
//
//   AppRegistry.registerComponent(name, component)
//       Registers the app component under a module name. When a root view is
//       made for that name, component(root, props) is called once: props are
//       the root view's initial properties, root builds the view, a column:
//         root.addLabel(text)                    -> view
//         root.addButton(title, onPress)         -> view; onPress() on each tap
//         root.addTextField(placeholder, onChangeText)
//                                                -> view; onChangeText(text) on each edit
//       and every view answers view.text() and view.setText(text) (a button's
//       title, a field's content).
//
//   NativeModules.<Module>.<method>(args...)
//       Calls an exported method of a registered module (ModuleRegistry.h). The
//       call returns at once; the method runs later on the module's method queue.
//       Arguments are converted to fnd::Value (undefined: absent, null: null,
//       integral numbers up to 2^53: integers, other numbers: doubles, arrays and
//       plain objects member by member); a function becomes a one-shot
//       script::Callback, whose array arrives as the function's arguments.
//       Calling with another number of arguments than the method takes throws a
//       TypeError in the script.
//
//   NativeAppEventEmitter.addListener(name, listener) -> { remove() }
//       listener(body) for each app event of that name (EventDispatcher.h).
//
//   console.log(...) writes a log line.
//
// A script error (a syntax error in the bundle, an exception at load, in the
// component, in a callback, a listener or a view handler) is logged with its
// message and line, and the runtime carries on.
//
// JavaScriptCore is used from the main thread only: create and use a runtime on
// the main thread; callbacks and events from other threads are moved to the main
// queue.
#include <memory>
#include <string>

#include "foundation/Object.h"
#include "foundation/URL.h"
#include "foundation/Value.h"
#include "script/BridgeModule.h"
#include "script/EventDispatcher.h"
#include "script/ScriptViewHost.h"

namespace script {

class ScriptRuntime : public fnd::Object {
    struct Private {};

public:
    // Starts a runtime: attaches every registered module (a new instance each, or
    // the class's shared one), then loads and runs the bundle file. A bundle that
    // cannot be read or fails to run is logged; the runtime is still returned, and
    // root views made from it stay empty.
    static std::shared_ptr<ScriptRuntime> create(const fnd::URL& bundleURL, fnd::Dictionary launchOptions = {});

    ScriptRuntime(Private, fnd::URL bundleURL, fnd::Dictionary launchOptions);
    ~ScriptRuntime() override;
    std::string className() const override { return "ScriptRuntime"; }

    const fnd::URL& bundleURL() const { return bundleURL_; }
    const fnd::Dictionary& launchOptions() const { return launchOptions_; }
    // True when the bundle was read and ran to its end without an error.
    bool isLoaded() const { return loaded_; }

    EventDispatcher& eventDispatcher() { return *dispatcher_; }
    // The attached module of that name (the module name the script uses), if any.
    std::shared_ptr<BridgeModule> moduleForName(const std::string& name) const;

    // Runs the component registered under `moduleName`, building into `root`
    // (RootView does this). The runtime keeps `root` weakly. False, logged, when
    // no component has that name or it throws.
    bool runApplication(const std::string& moduleName, const fnd::Dictionary& props,
                        const std::shared_ptr<ScriptViewHost>& root);

    // A tap or an edit on a view the script built: calls its handler with `value`.
    void viewEvent(long viewId, const fnd::Value& value);

    // Internal to the script runtime's own classes.
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    fnd::URL bundleURL_;
    fnd::Dictionary launchOptions_;
    bool loaded_ = false;
    std::unique_ptr<EventDispatcher> dispatcher_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace script
