/*
 * Checks that fnd::ValueObject::with boxes a fnd::Value into an object whose className follows the
 * kind of value held and whose value() equals the original. Absent and null values, and a null
 * object pointer, all report the same null class name, while a wrapped object reports its own
 * class.
 */
#include "foundation/ValueObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/Number.h"

namespace {

// Receivers of a notification tell its object apart by the class the design's code would see.
TEST(ValueObject, AnswersTheClassOfTheValueItHolds) {
    struct Case {
        fnd::Value value;
        const char* className;
    };
    const Case cases[] = {
        {fnd::Value("g1"), "NSString"},
        {fnd::Value(fnd::Dictionary{{"chatter", "li"}}), "NSDictionary"},
        {fnd::Value(fnd::Dictionary{}), "NSDictionary"},
        {fnd::Value(fnd::Array{}), "NSArray"},
        {fnd::Value(fnd::Data::fromString("x")), "NSData"},
        {fnd::Value(true), "NSNumber"},
        {fnd::Value(3), "NSNumber"},
        {fnd::Value(1.5), "NSNumber"},
        {fnd::Value::null(), "NSNull"},
        {fnd::Value(), "NSNull"},
        {fnd::Value(std::shared_ptr<fnd::Object>(fnd::Number::numberWithBool(true))), "NSNumber"},
        {fnd::Value(std::shared_ptr<fnd::Object>()), "NSNull"},
    };
    for (const auto& c : cases) {
        auto boxed = fnd::ValueObject::with(c.value);
        // The value's description labels a failing case.
        EXPECT_EQ(boxed->className(), c.className) << c.value.description();
        EXPECT_EQ(boxed->value(), c.value);
    }
}

}  // namespace
