#pragma once
// Modules and helpers shared by the script runtime's tests.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "foundation/URL.h"
#include "foundation/Value.h"
#include "script/ModuleRegistry.h"
#include "script/ScriptRuntime.h"
#include "support/Harness.h"

namespace scripttest {

// Records every call the bundle makes, with its converted arguments.
class Probe : public script::BridgeModule {
public:
    struct Call {
        std::string method;
        fnd::Array args;
    };

    void echoText(const std::string& a, std::string b) { add("echoText", {a, b}); }
    void numbers(double x, long n) { add("numbers", {x, n}); }
    void flags(bool a, bool b) { add("flags", {a, b}); }
    void record(const fnd::Value& v) { add("record", {v}); }
    void maybeText(std::optional<std::string> t) { add("maybeText", {t ? fnd::Value(*t) : fnd::Value()}); }
    void withCallback(const std::string& tag, script::Callback cb) {
        add("withCallback", {tag, cb ? fnd::Value(true) : fnd::Value(false)});
        callbacks.push_back(std::move(cb));
    }

    std::vector<Call> calls;
    std::vector<script::Callback> callbacks;

    // The values passed to record(), in order.
    std::vector<fnd::Value> recorded() const {
        std::vector<fnd::Value> out;
        for (const auto& c : calls)
            if (c.method == "record") out.push_back(c.args.at(0));
        return out;
    }
    const Call* find(const std::string& method) const {
        for (const auto& c : calls)
            if (c.method == method) return &c;
        return nullptr;
    }

private:
    void add(std::string method, fnd::Array args) { calls.push_back({std::move(method), std::move(args)}); }
};

// A module the runtime does not make: the class hands out its shared instance,
// as the app's bridge module does.
class SharedProbe : public script::BridgeModule {
public:
    static std::shared_ptr<SharedProbe> shared() {
        static fnd::Shared<SharedProbe> instance;
        return instance.ptr();
    }
    void ping(const std::string& text) { pings.push_back(text); }
    void clearPings() { pings.clear(); }
    // Raises an event to the script when a runtime is attached; false when dropped.
    bool raise(const std::string& name, const fnd::Value& body) {
        auto bridge = this->bridge();
        if (!bridge) return false;
        bridge->eventDispatcher().sendAppEventWithName(name, body);
        return true;
    }
    std::vector<std::string> pings;
};

inline std::string fixture(const std::string& name) {
    std::filesystem::path resources = dravo::test::PlatformEnvironment::resourcesDir();
    return (resources.parent_path().parent_path() / "tests" / "fixtures" / "script" / name).string();
}

inline fnd::URL fileURL(const std::string& path) { return fnd::URL::fileURLWithPath(path); }

}  // namespace scripttest
