#pragma once
// A boxed text, dictionary or array (NSString, NSDictionary, NSArray), for the
// places that carry an object rather than a value: mostly a notification's
// object, which other parts of the app tell apart by its kind.
#include <memory>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"

namespace fnd {

class ValueObject : public Object {
public:
    explicit ValueObject(Value value) : value_(std::move(value)) {}
    static std::shared_ptr<ValueObject> with(Value value) { return std::make_shared<ValueObject>(std::move(value)); }

    // The class the design's code would see: NSString, NSDictionary, NSArray,
    // NSNumber (numbers and flags), NSData, NSNull (null and absent).
    std::string className() const override {
        switch (value_.type()) {
            case Value::Type::String: return "NSString";
            case Value::Type::Dictionary: return "NSDictionary";
            case Value::Type::Array: return "NSArray";
            case Value::Type::Data: return "NSData";
            case Value::Type::Bool:
            case Value::Type::Integer:
            case Value::Type::Double: return "NSNumber";
            case Value::Type::Object: {
                auto object = value_.asObject();
                return object ? object->className() : "NSNull";
            }
            case Value::Type::Absent:
            case Value::Type::Null: break;
        }
        return "NSNull";
    }
    const Value& value() const { return value_; }

private:
    Value value_;
};

}  // namespace fnd
