#include "common/util/MoreView.h"

#include <memory>
#include <vector>

namespace dravo::MoreView {

void removeAllSubview(ui::View& view) {
    // Removing changes the list being walked, so walk a copy.
    std::vector<std::shared_ptr<ui::View>> subviews = view.subviews();
    for (auto& subview : subviews) subview->removeFromSuperview();
}

}  // namespace dravo::MoreView
