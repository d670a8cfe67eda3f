/*
 * A mutex guards the weak delegate. Reading it yields a strong pointer, or null once the delegate
 * is gone.
 */
#include "common/base/BaseCell.h"

namespace dravo {

std::shared_ptr<fnd::Object> BaseCell::delegate() const {
    std::lock_guard<std::mutex> guard(delegateLock_);
    return delegate_.lock();
}

void BaseCell::setDelegate(std::weak_ptr<fnd::Object> delegate) {
    std::lock_guard<std::mutex> guard(delegateLock_);
    delegate_ = std::move(delegate);
}

}  // namespace dravo
