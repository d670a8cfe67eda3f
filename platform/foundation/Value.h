#pragma once
// A value of mixed type, as NSNumber, NSString, NSNull, NSData, NSArray and
// NSDictionary are mixed in JSON, userInfo, message ext, script arguments and
// user defaults.
//
// A default-constructed Value is absent (nil); Value::null() is the explicit
// null (NSNull). Reading a missing member or index gives an absent value and
// never throws.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Object.h"

namespace fnd {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;

class Value {
public:
    enum class Type { Absent, Null, Bool, Integer, Double, String, Data, Array, Dictionary, Object };

    Value() = default;
    static Value null();
    Value(bool b);
    Value(int i);
    Value(long i);
    Value(long long i);
    Value(unsigned i);
    Value(unsigned long i);
    Value(unsigned long long i);
    Value(double d);
    Value(const char* s);
    Value(std::string s);
    Value(std::string_view s);
    Value(Data d);
    Value(Array a);
    Value(Dictionary d);
    Value(std::shared_ptr<Object> o);

    Type type() const;
    bool isAbsent() const { return type() == Type::Absent; }
    bool isNull() const { return type() == Type::Null; }
    bool isNil() const { return isAbsent() || isNull(); }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const;  // bool, integer or double
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Typed views: nullptr when the value is of another type.
    const std::string* asString() const;
    const Data* asData() const;
    const Array* asArray() const;
    const Dictionary* asDictionary() const;
    Array* asArray();
    Dictionary* asDictionary();
    std::shared_ptr<Object> asObject() const;

    // Conversions with the platform's rules: numbers convert between each other,
    // strings are parsed from their start ("12abc" is 12, "abc" is 0, "YES"/"true"/"1" are true),
    // anything else gives 0/false.
    bool boolValue() const;
    long long integerValue() const;
    double doubleValue() const;
    // The string itself, or empty for anything else (use description() for text forms).
    std::string stringValue() const;

    // Member and element access; absent when not a dictionary/array or out of range.
    const Value& operator[](std::string_view key) const;
    const Value& operator[](std::size_t index) const;
    const Value& operator[](int index) const { return (*this)[static_cast<std::size_t>(index)]; }
    std::size_t count() const;  // elements of an array or dictionary, else 0

    // The platform's text form: "(null)" absent, "<null>" null, "0"/"1" booleans,
    // integers plain, doubles in their shortest round-trip form ("1.5", "0.1", "3"),
    // strings as they are, data as "<0a1b...>", arrays and dictionaries in the
    // platform's property-list style.
    std::string description() const;
    // The same text at an indent level (four spaces each), as a collection nested
    // in another collection's text form writes it (descriptionWithLocale:indent:).
    // Only arrays and dictionaries are indented.
    std::string description(int indentLevel) const;

    // JSON in and out. A document that is not valid UTF-8 JSON gives an absent value.
    static Value fromJSON(std::string_view text);
    static Value fromJSON(const Data& data) { return fromJSON(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())); }
    // Absent and null write "null"; data writes its base64 text; objects write null.
    std::string toJSON(bool pretty = false) const;

    bool operator==(const Value& other) const;

private:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    using Storage = std::variant<std::monostate, NullTag, bool, long long, double, std::string, Data, Array,
                                 Dictionary, std::shared_ptr<Object>>;
    Storage storage_;
};

}  // namespace fnd
