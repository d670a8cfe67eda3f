#pragma once
// Shared instances. Every shared instance registers here so that the test
// harness can reset all of them between tests. resetAll() drops the newest
// first, as static objects go at exit, and holds no lock while it does, so a
// destructor may use an older shared instance.
#include <functional>
#include <memory>
#include <mutex>

namespace fnd {

class Singletons {
public:
    static void registerReset(std::function<void()> reset);
    // Drops every shared instance; the next access creates a new one.
    static void resetAll();
};

// A shared instance of T, created on first use under a lock.
//   static fnd::Shared<Manager> instance;  return instance.get();
template <class T> class Shared {
public:
    T& get() { return *ptr(); }
    std::shared_ptr<T> ptr() {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (!value_) {
            if (!registered_) {
                registered_ = true;
                Singletons::registerReset([this] { reset(); });
            }
            value_ = std::make_shared<T>();
        }
        return value_;
    }
    void reset() {
        std::shared_ptr<T> old;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            old.swap(value_);
        }
    }
    bool exists() const {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return value_ != nullptr;
    }

private:
    mutable std::recursive_mutex mutex_;
    std::shared_ptr<T> value_;
    bool registered_ = false;
};

}  // namespace fnd
