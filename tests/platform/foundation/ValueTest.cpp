/*
 * Checks fnd::Value, which holds absent, null, bool, integer, double, string, data, array,
 * dictionary or object values. It covers the value's text description, conversions between types,
 * subscript access, deep equality, and JSON reading and writing, plus fnd::Error's localized
 * strings. Absent and null are kept apart throughout: they describe differently and compare
 * unequal, and missing members and failed parses come back absent. JSON parsing is strict about
 * syntax and UTF-8, and it keeps integers and doubles as separate types.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "foundation/Error.h"
#include "foundation/Value.h"

using fnd::Array;
using fnd::Data;
using fnd::Dictionary;
using fnd::Value;

namespace {

// A minimal Object that only reports the class name "Thing", used to see how objects describe
// themselves, compare and serialise.
class NamedObject : public fnd::Object {
public:
    std::string className() const override { return "Thing"; }
};

TEST(ValueDescription, TextForms) {
    struct Case {
        const char* name;
        Value value;
        std::string expected;
    };
    const Case cases[] = {
        {"absent", Value(), "(null)"},
        {"null", Value::null(), "<null>"},
        {"false", Value(false), "0"},
        {"true", Value(true), "1"},
        {"zero", Value(0), "0"},
        {"negative", Value(-42L), "-42"},
        {"int64 max", Value(LLONG_MAX), "9223372036854775807"},
        {"one and a half", Value(1.5), "1.5"},
        {"a tenth", Value(0.1), "0.1"},
        {"whole double", Value(3.0), "3"},
        {"negative double", Value(-0.25), "-0.25"},
        {"third", Value(1.0 / 3.0), "0.3333333333333333"},
        {"string", Value("hello world"), "hello world"},
        {"empty string", Value(""), ""},
        {"data", Value(Data({0x0a, 0x1b, 0x2c, 0x3d, 0x4e})), "<0a1b2c3d 4e>"},
        {"empty data", Value(Data()), "<>"},
        {"array", Value(Array{1, 2}), "(\n    1,\n    2\n)"},
        {"empty array", Value(Array{}), "(\n)"},
        {"dictionary", Value(Dictionary{{"key", Value("value")}}), "{\n    key = value;\n}"},
        {"empty dictionary", Value(Dictionary{}), "{\n}"},
        {"quoted members",
         Value(Dictionary{{"a b", Value("x-y")}, {"plain_1", Value("")}, {"q", Value("say \"hi\"")}}),
         "{\n    \"a b\" = \"x-y\";\n    plain_1 = \"\";\n    q = \"say \\\"hi\\\"\";\n}"},
        {"chinese is quoted", Value(Array{Value("你好")}), "(\n    \"你好\"\n)"},
        {"mixed members", Value(Array{Value::null(), Value(true), Value(2.5), Value(Data({1}))}),
         "(\n    <null>,\n    1,\n    2.5,\n    <01>\n)"},
        {"nested", Value(Dictionary{{"a", Value(Array{1, 2})}, {"b", Value(Dictionary{{"c", Value(3)}})}}),
         "{\n    a =     (\n        1,\n        2\n    );\n    b =     {\n        c = 3;\n    };\n}"},
        {"array in array", Value(Array{Value(Array{Value(1)})}), "(\n        (\n        1\n    )\n)"},
    };
    // Absent prints "(null)" and null prints "<null>". Doubles print in short form: 3.0 as "3",
    // 0.1 as "0.1" and 1/3 with 16 digits. Data prints lowercase hex in groups of four bytes.
    // Strings inside containers are quoted when they are empty or hold anything but ASCII letters,
    // digits and underscores, with inner quotes escaped.
    for (const auto& c : cases) EXPECT_EQ(c.value.description(), c.expected) << c.name;
}

TEST(ValueDescription, IndentLevels) {
    Value list(Array{Value("a b"), Value(1)});
    EXPECT_EQ(list.description(0), list.description());
    // description(n) indents the opening line by n steps of four spaces and the members by n + 1.
    // A container under a dictionary key is described one level deeper, which is why "a = " is
    // followed by four more spaces and then "(".
    EXPECT_EQ(list.description(1), "    (\n        \"a b\",\n        1\n    )");
    EXPECT_EQ(Value(Dictionary{{"k", Value(2)}}).description(2), "        {\n            k = 2;\n        }");
    EXPECT_EQ(Value("a b").description(3), "a b");  // strings are not indented or quoted on their own
    // Scalars ignore the indent level.
    EXPECT_EQ(Value(1.5).description(1), "1.5");
}

TEST(ValueDescription, ObjectNamesItsClass) {
    auto thing = std::make_shared<NamedObject>();
    std::string text = Value(std::static_pointer_cast<fnd::Object>(thing)).description();
    // The text is the class name followed by a hex address that changes from run to run, so only
    // the prefix is checked.
    EXPECT_EQ(text.rfind("<Thing: 0x", 0), 0u) << text;
    // A null object pointer does not make an object value; it gives Absent.
    EXPECT_EQ(Value(std::shared_ptr<fnd::Object>()).type(), Value::Type::Absent);
}

TEST(ValueConversion, StringsReadWithThePlatformRules) {
    struct Case {
        const char* text;
        bool boolean;
        long long integer;
        double real;
    };
    const Case cases[] = {
        {"12abc", true, 12, 12},
        {"abc", false, 0, 0},
        {"", false, 0, 0},
        {"  \t 7", true, 7, 7},
        {"YES", true, 0, 0},
        {"yes", true, 0, 0},
        {"true", true, 0, 0},
        {"True", true, 0, 0},
        {"NO", false, 0, 0},
        {"false", false, 0, 0},
        {"0", false, 0, 0},
        {"000", false, 0, 0},
        {"-3", true, -3, -3},
        {"+4", true, 4, 4},
        {"0.5", false, 0, 0.5},
        {"1.5e2x", true, 1, 150},
        {".25", false, 0, 0.25},
        {"1e", true, 1, 1},
        {"99999999999999999999", true, LLONG_MAX, 1e20},
        {"-99999999999999999999", true, LLONG_MIN, -1e20},
        {"-9223372036854775808", true, LLONG_MIN, -9223372036854775808.0},
    };
    // integerValue skips leading whitespace, reads an optional sign and digits, stops at the first
    // other character, and saturates at the long long limits. doubleValue reads a leading decimal
    // number with an optional exponent, so the incomplete exponent in "1e" gives 1. boolValue is
    // true for "YES", "yes", "true", "True" or a nonzero integer prefix, which is why "0.5" and
    // ".25" read as false.
    for (const auto& c : cases) {
        Value v(c.text);
        EXPECT_EQ(v.boolValue(), c.boolean) << '"' << c.text << '"';
        EXPECT_EQ(v.integerValue(), c.integer) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(v.doubleValue(), c.real) << '"' << c.text << '"';
    }
}

TEST(ValueConversion, NumbersAndOtherTypes) {
    // Doubles convert toward zero: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(Value(2.9).integerValue(), 2);
    EXPECT_EQ(Value(-2.9).integerValue(), -2);
    EXPECT_EQ(Value(1e300).integerValue(), LLONG_MAX);  // saturates, no undefined conversion
    // NaN converts to 0.
    EXPECT_EQ(Value(std::nan("")).integerValue(), 0);
    EXPECT_TRUE(Value(0.5).boolValue());
    EXPECT_FALSE(Value(0.0).boolValue());
    EXPECT_EQ(Value(true).integerValue(), 1);
    EXPECT_EQ(Value(7).doubleValue(), 7.0);
    EXPECT_EQ(Value::null().integerValue(), 0);
    // A container reads as false.
    EXPECT_FALSE(Value(Array{1}).boolValue());
    // stringValue returns text only for strings; it does not format numbers.
    EXPECT_EQ(Value(5).stringValue(), "");
    EXPECT_EQ(Value("x").stringValue(), "x");
    // An unsigned value beyond the signed range is kept as a double, not wrapped negative.
    Value huge(18446744073709551615ULL);
    EXPECT_EQ(huge.type(), Value::Type::Double);
    EXPECT_GT(huge.doubleValue(), 1.8e19);
}

TEST(ValueAccess, MissingMembersAreAbsent) {
    Value v(Dictionary{{"list", Value(Array{Value("a")})}});
    // A missing key, an index past the end or a value of the wrong kind gives an absent Value that
    // can itself be subscripted, so chains like v["none"]["deeper"][3] never fail.
    EXPECT_EQ(v["list"][0].stringValue(), "a");
    EXPECT_TRUE(v["list"][1].isAbsent());
    EXPECT_TRUE(v["none"]["deeper"][3].isAbsent());
    EXPECT_TRUE(Value(5)["key"].isAbsent());
    EXPECT_TRUE(Value("text")[0].isAbsent());
    // count() counts container members only, so a string counts 0.
    EXPECT_EQ(v.count(), 1u);
    EXPECT_EQ(Value("abc").count(), 0u);
    // A null C string becomes absent, not an empty string.
    EXPECT_TRUE(Value(static_cast<const char*>(nullptr)).isAbsent());
}

TEST(ValueEquality, DeepAndNumeric) {
    Value a(Dictionary{{"x", Value(Array{1, Value("s"), Value::null()})}});
    Value b(Dictionary{{"x", Value(Array{1, Value("s"), Value::null()})}});
    Value c(Dictionary{{"x", Value(Array{1, Value("s"), Value()})}});
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);  // null and absent differ
    // Numbers compare by value across integer, double and bool.
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_FALSE(Value(1) == Value(1.5));
    // A number never equals a string, even one with the same digits.
    EXPECT_FALSE(Value(1) == Value("1"));
    EXPECT_FALSE(Value(LLONG_MAX) == Value(9223372036854775807.0));  // the double is 2^63, out of range
    auto o = std::make_shared<NamedObject>();
    // Objects compare by identity: the same pointer is equal, a second instance of the same class
    // is not.
    EXPECT_EQ(Value(std::static_pointer_cast<fnd::Object>(o)), Value(std::static_pointer_cast<fnd::Object>(o)));
    EXPECT_FALSE(Value(std::static_pointer_cast<fnd::Object>(o)) ==
                 Value(std::static_pointer_cast<fnd::Object>(std::make_shared<NamedObject>())));
}

TEST(ValueJSON, ParsesTypesAndKeepsIntegers) {
    Value v = Value::fromJSON(
        R"({"isError":0,"n":-12,"big":12345678901234567890,"f":1.5,"whole":2.0,"s":"中文\u00e9","t":true,)"
        R"("z":null,"list":[1,"a",{"k":[]}]})");
    ASSERT_TRUE(v.isDictionary());
    // "0" parses as Integer, so it describes as "0" rather than as a double or a bool.
    EXPECT_EQ(v["isError"].type(), Value::Type::Integer);
    EXPECT_EQ(v["isError"].description(), "0");
    EXPECT_EQ(v["n"].integerValue(), -12);
    EXPECT_EQ(v["big"].type(), Value::Type::Double);  // does not fit a signed 64-bit integer
    EXPECT_EQ(v["f"].description(), "1.5");
    // A number written with a fraction or exponent is a Double even when its value is whole.
    EXPECT_EQ(v["whole"].type(), Value::Type::Double);
    EXPECT_EQ(v["s"].stringValue(), "中文é");
    EXPECT_EQ(v["t"].type(), Value::Type::Bool);
    EXPECT_TRUE(v["z"].isNull());
    EXPECT_TRUE(v["missing"].isAbsent());
    // "{"k":[]}" gives a present, empty array, not absent.
    EXPECT_EQ(v["list"][2]["k"].count(), 0u);
    EXPECT_TRUE(v["list"][2]["k"].isArray());
}

TEST(ValueJSON, RoundTrip) {
    Value original(Dictionary{
        {"a", Value(Array{1, 2.5, Value("x\"y\n"), Value(true), Value::null()})},
        {"b", Value(Dictionary{{"c", Value("你好😀")}, {"d", Value(LLONG_MIN)}})},
        {"e", Value(0.1)},
    });
    // Both compact and pretty output must parse back to an equal value. The type checks also show
    // that 0.1 is written so it reads back as a double, and 1 without a decimal point.
    for (bool pretty : {false, true}) {
        std::string text = original.toJSON(pretty);
        Value back = Value::fromJSON(text);
        EXPECT_EQ(back, original) << text;
        EXPECT_EQ(back["e"].type(), Value::Type::Double);
        EXPECT_EQ(back["a"][0].type(), Value::Type::Integer);
    }
    // Compact output has no spaces.
    EXPECT_EQ(Value(Dictionary{{"k", Value(1)}}).toJSON(), R"({"k":1})");
}

TEST(ValueJSON, WritesSpecialValues) {
    EXPECT_EQ(Value().toJSON(), "null");
    EXPECT_EQ(Value::null().toJSON(), "null");
    // Data is written as a base64 string, padded with "=" when its length is not a multiple of
    // three: 5 bytes get one "=", 2 bytes get two, and 3 bytes get none.
    EXPECT_EQ(Value(Data::fromString("hello")).toJSON(), "\"aGVsbG8=\"");
    EXPECT_EQ(Value(Data::fromString("hi")).toJSON(), "\"aGk=\"");
    EXPECT_EQ(Value(Data::fromString("hey")).toJSON(), "\"aGV5\"");
    // An object has no JSON form and is written as null in its place.
    EXPECT_EQ(Value(Array{Value(std::static_pointer_cast<fnd::Object>(std::make_shared<NamedObject>()))}).toJSON(),
              "[null]");
    // A string with bad bytes still writes valid JSON instead of failing.
    std::string written = Value(std::string("a\xff" "b")).toJSON();
    EXPECT_FALSE(Value::fromJSON(written).isAbsent()) << written;
}

TEST(ValueJSON, InvalidInputGivesNothing) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"plain text", "hello world"},
        {"html error page", "<html><body>502</body></html>"},
        {"truncated object", R"({"isError":0,"list":[1,2)"},
        {"truncated string", R"({"a":"abc)"},
        {"trailing garbage", R"({"a":1} x)"},
        {"non-UTF-8 in string", std::string("{\"a\":\"\xff\xfe\"}")},
        {"overlong UTF-8", std::string("[\"\xc0\xaf\"]")},
        {"encoded surrogate", std::string("[\"\xed\xa0\x80\"]")},
        {"latin-1 text", std::string("{\"name\":\"caf\xe9\"}")},
        {"single quotes", "{'a':1}"},
        {"comment", "{\"a\":1 /* c */}"},
        {"deeply nested", std::string(100000, '[') + std::string(100000, ']')},
    };
    // Malformed or non-JSON text, invalid or overlong UTF-8, encoded surrogates, single quotes,
    // comments and characters after the value are all refused. 100000 levels of nesting are
    // refused while 100 levels parse, so the nesting limit lies between the two.
    for (const auto& c : cases) EXPECT_TRUE(Value::fromJSON(c.text).isAbsent()) << c.name;
    // The Data overload applies the same checks to raw bytes.
    EXPECT_TRUE(Value::fromJSON(Data({0xff, 0x00, 0x7b})).isAbsent());
    // Nesting that real documents use is accepted.
    EXPECT_TRUE(Value::fromJSON(std::string(100, '[') + std::string(100, ']')).isArray());
}

TEST(ErrorDescription, FromUserInfoOrDefault) {
    // A string passed as the third argument becomes the localized description.
    EXPECT_EQ(fnd::Error("NSURLErrorDomain", -1009, std::string("网络不给力")).localizedDescription(), "网络不给力");
    // Without one, the description is built from the domain and code, here "(XY error 3.)".
    EXPECT_EQ(fnd::Error("XY", 3).localizedDescription(), "The operation couldn't be completed. (XY error 3.)");
    EXPECT_EQ(fnd::Error("XY", 0, fnd::Dictionary{{fnd::LocalizedRecoverySuggestionErrorKey, fnd::Value("打开定位")}})
                  .localizedRecoverySuggestion(),
              "打开定位");
    // The recovery suggestion is read only when its user-info entry is a string; a number gives
    // nullopt.
    EXPECT_EQ(fnd::Error("XY", 0, fnd::Dictionary{{fnd::LocalizedRecoverySuggestionErrorKey, fnd::Value(1)}})
                  .localizedRecoverySuggestion(),
              std::nullopt);
    // A plain description string sets no recovery suggestion.
    EXPECT_EQ(fnd::Error("XY", 0, std::string("描述")).localizedRecoverySuggestion(), std::nullopt);
    // A description entry that is not a string is ignored and the default text is used, here with
    // code -2.
    EXPECT_EQ(fnd::Error("XY", -2, Dictionary{{fnd::LocalizedDescriptionKey, Value(5)}}).localizedDescription(),
              "The operation couldn't be completed. (XY error -2.)");
}

}  // namespace
