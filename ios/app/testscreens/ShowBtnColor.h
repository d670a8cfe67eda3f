#pragma once
// Hands a colour to a caller's block; used by the block demo screen.
#include <functional>

#include "ui/Color.h"
#include "ui/Geometry.h"

namespace dravo {

class ShowBtnColor {
public:
    // Calls the block once, at once, with the platform's green. The rectangle is not used.
    static void ChangeRootViewBtnRect(const ui::Rect& rect, const std::function<void(const ui::Color&)>& completion);
};

}  // namespace dravo
