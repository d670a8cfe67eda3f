#pragma once
// A boxed number or flag (NSNumber), for the places that carry an object rather
// than a value: a notification's object, an associated value.
#include <memory>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"

namespace fnd {

class Number : public Object {
public:
    explicit Number(Value value) : value_(std::move(value)) {}
    static std::shared_ptr<Number> numberWithBool(bool flag) { return std::make_shared<Number>(Value(flag)); }

    std::string className() const override { return "NSNumber"; }
    const Value& value() const { return value_; }
    bool boolValue() const { return value_.boolValue(); }

private:
    Value value_;
};

}  // namespace fnd
