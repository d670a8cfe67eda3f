#pragma once
// Told when the user holds a finger on a contact row.
#include "ui/IndexPath.h"

namespace dravo {

class ParleUserCellDelegate {
public:
    virtual ~ParleUserCellDelegate() = default;
    virtual void cellLongPressAtIndexPath(ui::IndexPath) {}
};

}  // namespace dravo
