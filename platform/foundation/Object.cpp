/*
 * Keeps per-object associated values in a mutex-guarded map, adding an empty slot on first lookup.
 */
#include "foundation/Object.h"

namespace fnd {

std::any& Object::associated(std::string_view key) {
    std::lock_guard<std::mutex> lock(associatedLock_);
    auto it = associated_.find(key);
    // The transparent comparator lets find take the string_view; only a new key is copied.
    if (it == associated_.end()) it = associated_.emplace(std::string(key), std::any()).first;
    return it->second;
}

const std::any* Object::associatedIfPresent(std::string_view key) const {
    std::lock_guard<std::mutex> lock(associatedLock_);
    auto it = associated_.find(key);
    return it == associated_.end() ? nullptr : &it->second;
}

}  // namespace fnd
