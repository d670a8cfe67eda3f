#pragma once
// The root of every object the platform keeps alive (views, controllers, models,
// managers). Objects live in std::shared_ptr; back references are weak.
#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace fnd {

class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    // The class name as the design spells it; used by archives, finders and logs.
    virtual std::string className() const { return "NSObject"; }

    // A weak reference to this object as T, for blocks that must not keep it alive.
    // Empty when the object is not owned by a shared_ptr or is not a T.
    template <class T> std::weak_ptr<T> weakSelf() { return sharedSelf<T>(); }
    template <class T> std::shared_ptr<T> sharedSelf() {
        auto self = weak_from_this().lock();
        return std::dynamic_pointer_cast<T>(self);
    }

    // Per-object state kept by categories (free functions that extend a class).
    // The slot is created empty on first use.
    std::any& associated(std::string_view key);
    const std::any* associatedIfPresent(std::string_view key) const;

private:
    mutable std::mutex associatedLock_;
    std::map<std::string, std::any, std::less<>> associated_;
};

}  // namespace fnd
