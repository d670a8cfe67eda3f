#pragma once
// What tests read of alerts and action sheets: the ones shown, most recent
// last, and the ones on screen now. One record per dialog class, reset with the
// other shared instances.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "foundation/Singletons.h"

namespace ui {

template <class Dialog> class DialogRecord {
public:
    static DialogRecord& shared() {
        static fnd::Shared<DialogRecord> instance;
        return instance.get();
    }

    void didShow(const std::shared_ptr<Dialog>& dialog) {
        shown_.push_back(dialog);
        if (shown_.size() > kShownLimit) shown_.pop_front();
        visible_.push_back(dialog);
    }
    void didHide(const std::shared_ptr<Dialog>& dialog) {
        visible_.erase(std::remove(visible_.begin(), visible_.end(), dialog), visible_.end());
    }
    std::vector<std::shared_ptr<Dialog>> shown() const { return {shown_.begin(), shown_.end()}; }
    const std::vector<std::shared_ptr<Dialog>>& visible() const { return visible_; }

private:
    // Bounded, so a long-running app does not keep every dialog it showed.
    static constexpr std::size_t kShownLimit = 256;
    std::deque<std::shared_ptr<Dialog>> shown_;
    std::vector<std::shared_ptr<Dialog>> visible_;
};

}  // namespace ui
