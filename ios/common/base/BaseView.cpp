/*
 * Makes full-screen views and guards their weak delegate with a mutex. Reads return a strong
 * pointer or null.
 */
#include "common/base/BaseView.h"

#include "ui/Screen.h"

namespace dravo {

BaseView::BaseView(std::weak_ptr<fnd::Object> delegate) : delegate_(std::move(delegate)) {
    // Takes the main screen's bounds when built, so it does not follow later screen changes.
    setFrame(ui::Screen::mainScreen().bounds());
    setBackgroundColor(ui::Color::clearColor());
}

std::shared_ptr<fnd::Object> BaseView::delegate() const {
    std::lock_guard<std::mutex> guard(delegateLock_);
    return delegate_.lock();
}

void BaseView::setDelegate(std::weak_ptr<fnd::Object> delegate) {
    std::lock_guard<std::mutex> guard(delegateLock_);
    delegate_ = std::move(delegate);
}

}  // namespace dravo
