/*
 * Builds native one-shot callbacks: a FunctionTarget holds the function, and the call operator
 * lets only the first call through. callbackFromValue pulls a Callback back out of a value that
 * carries a CallbackObject.
 */
#include "script/Callback.h"

namespace script {

namespace {
class FunctionTarget : public detail::CallbackTarget {
public:
    explicit FunctionTarget(std::function<void(fnd::Array)> fn) : fn_(std::move(fn)) {}
    void deliver(fnd::Array args) override {
        auto fn = std::move(fn_);
        fn_ = nullptr;
        if (fn) fn(std::move(args));
    }

private:
    std::function<void(fnd::Array)> fn_;
};
}  // namespace

Callback::Callback(std::function<void(fnd::Array)> fn) {
    if (fn) target_ = std::make_shared<FunctionTarget>(std::move(fn));
}

void Callback::operator()(fnd::Array args) const {
    if (!target_) return;
    // exchange sets the flag and returns its old value in one atomic step, so among concurrent
    // callers through any copy only one sees false and delivers.
    if (target_->used.exchange(true)) return;
    target_->deliver(std::move(args));
}

Callback callbackFromValue(const fnd::Value& value) {
    if (auto object = std::dynamic_pointer_cast<CallbackObject>(value.asObject())) return object->callback;
    return {};
}

}  // namespace script
