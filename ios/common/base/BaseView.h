#pragma once
// The base of the app's full-screen and bar views: a delegate of no fixed type
// that the view does not keep alive. Subclasses cast it to the protocol they
// speak to; whoever sets it keeps it alive as long as the view exists.
#include <memory>
#include <mutex>

#include "foundation/Object.h"
#include "ui/View.h"

namespace dravo {

class BaseView : public ui::View {
public:
    UI_CLASS("BaseView", ui::View)

    BaseView() = default;
    explicit BaseView(const ui::Rect& frame) : ui::View(frame) {}
    // The delegate first, then the main screen's bounds and a clear background.
    explicit BaseView(std::weak_ptr<fnd::Object> delegate);

    std::shared_ptr<fnd::Object> delegate() const;
    void setDelegate(std::weak_ptr<fnd::Object> delegate);

private:
    mutable std::mutex delegateLock_;
    std::weak_ptr<fnd::Object> delegate_;
};

}  // namespace dravo
