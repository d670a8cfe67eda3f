#pragma once
// Clearing a view's content in one call. Main thread only.
#include "ui/View.h"

namespace dravo::MoreView {

// Takes every subview out of the view.
void removeAllSubview(ui::View& view);

}  // namespace dravo::MoreView
