/*
 * Matches a class by name against each entry of the hierarchy list, root first.
 */
#include "ui/Responder.h"

namespace ui {

bool Responder::isKindOfClass(std::string_view name) const {
    for (const auto& n : classHierarchy())
        if (n == name) return true;
    return false;
}

}  // namespace ui
