#pragma once
// The common root of the app's records.
#include <string>

#include "foundation/Object.h"

namespace dravo {

class BaseModel : public fnd::Object {
public:
    std::string className() const override { return "BaseModel"; }
};

}  // namespace dravo
