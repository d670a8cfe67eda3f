#pragma once
// Sends app events from native code to the script's listeners
// (NativeAppEventEmitter.addListener(name, fn), see ScriptRuntime.h).
#include <memory>
#include <string>

#include "foundation/Value.h"

namespace script {

class ScriptRuntime;

class EventDispatcher {
public:
    explicit EventDispatcher(std::weak_ptr<ScriptRuntime> runtime) : runtime_(std::move(runtime)) {}

    // Callable from any thread. The event reaches the listeners on the main queue,
    // each listener called with the body; it is dropped when the runtime is gone
    // by then or no listener is registered for the name.
    void sendAppEventWithName(const std::string& name, const fnd::Value& body) const;

private:
    std::weak_ptr<ScriptRuntime> runtime_;
};

}  // namespace script
