#pragma once
// A one-shot callback the script hands to a native method (a function argument).
//
// It takes one array; the script's function receives the array's elements as its
// arguments (callback({dict}) calls fn(dict)). It may be called from any thread
// and at most once: the first call wins, every later call (through any copy)
// does nothing. A call on a callback from the script is delivered into the
// script on the main queue; it is dropped when that runtime is gone by then.
// An empty (default-constructed) callback is never called.
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/Value.h"

namespace script {

namespace detail {
// What a callback delivers to; the once-only rule lives in Callback.
class CallbackTarget {
public:
    virtual ~CallbackTarget() = default;
    virtual void deliver(fnd::Array args) = 0;
    std::atomic<bool> used{false};
};
}  // namespace detail

class Callback {
public:
    Callback() = default;
    // A native one-shot callback, called on the thread that calls it (for native
    // callers and tests of modules).
    explicit Callback(std::function<void(fnd::Array)> fn);
    explicit Callback(std::shared_ptr<detail::CallbackTarget> target) : target_(std::move(target)) {}

    void operator()(fnd::Array args = {}) const;

    explicit operator bool() const { return target_ != nullptr; }
    // True once any copy has been called.
    bool called() const { return target_ && target_->used.load(); }

private:
    std::shared_ptr<detail::CallbackTarget> target_;
};

// A callback carried inside an fnd::Value (a function found among a method's
// arguments), so that converted arguments stay plain values.
class CallbackObject : public fnd::Object {
public:
    explicit CallbackObject(Callback cb) : callback(std::move(cb)) {}
    std::string className() const override { return "ScriptCallback"; }
    Callback callback;
};

// The callback inside a value, or an empty one when the value holds none.
Callback callbackFromValue(const fnd::Value& value);

}  // namespace script
