#pragma once
// The protocol a native module adopts so that the script can call it.
//
// A module is registered with the ModuleRegistry (ModuleRegistry.h). When a
// runtime starts it attaches every registered module: it sets the module's
// `bridge` to itself. The reference is weak: once that runtime is gone, bridge()
// is empty and whatever the module would send to the script is dropped.
#include <memory>
#include <mutex>

#include "foundation/Dispatch.h"

namespace script {

class ScriptRuntime;

class BridgeModule {
public:
    BridgeModule() = default;
    BridgeModule(const BridgeModule&) = delete;
    BridgeModule& operator=(const BridgeModule&) = delete;
    virtual ~BridgeModule() = default;

    // The queue the module's exported methods run on.
    virtual fnd::Queue& methodQueue() { return fnd::dispatch::mainQueue(); }

    // The runtime this module is attached to; empty while none is. Thread-safe.
    std::shared_ptr<ScriptRuntime> bridge() const {
        std::lock_guard<std::mutex> lock(bridgeLock_);
        return bridge_.lock();
    }
    // Called by the runtime when it attaches the module.
    void setBridge(std::weak_ptr<ScriptRuntime> bridge) {
        std::lock_guard<std::mutex> lock(bridgeLock_);
        bridge_ = std::move(bridge);
    }

private:
    mutable std::mutex bridgeLock_;
    std::weak_ptr<ScriptRuntime> bridge_;
};

}  // namespace script
