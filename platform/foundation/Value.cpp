/*
 * Implements the mixed-type Value as a variant whose alternative order fixes type(), with number
 * and string conversions, lookups that fall back to one shared absent value, a property-list style
 * text form, JSON in and out through nlohmann, and cross-type numeric equality. Strings turn into
 * numbers by hand-written parsers of their leading text, so the C locale plays no part.
 * Collections are described by describe, describeArray and describeDictionary, which recurse with
 * an indent level and hand scalar leaves back to description(). JSON input is converted
 * recursively with a depth limit, and any failure gives an absent value.
 */
#include "foundation/Value.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "foundation/Base64.h"
#include "foundation/ValueDepth.h"

namespace fnd {

namespace {

// operator[] returns a reference even on a miss, so it needs one static absent Value that lives as
// long as the program.
const Value& absentValue() {
    static const Value absent;
    return absent;
}

// Documents nested deeper than this are refused: they come from outside and
// would otherwise exhaust the stack while they are converted or destroyed.
constexpr int kMaxJSONDepth = fnd::kMaxValueDepth;

// ASCII whitespace only; other bytes, including non-ASCII spaces, end the leading run.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipLeadingSpace(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    return s.substr(i);
}

// The leading decimal integer of a string, saturated at the limits of long long.
long long parseLeadingInteger(std::string_view s) {
    s = skipLeadingSpace(s);
    bool negative = false;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (; i < s.size() && isAsciiDigit(s[i]); ++i) {
        unsigned digit = static_cast<unsigned>(s[i] - '0');
        // The bound is ULLONG_MAX rather than LLONG_MAX, so the magnitude can reach LLONG_MAX + 1,
        // which a negative input needs for LLONG_MIN. Once the next digit would overflow, parsing
        // stops and the result saturates.
        if (magnitude > (std::numeric_limits<unsigned long long>::max() - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // LLONG_MAX + 1 cannot be negated as a long long, so it maps straight to LLONG_MIN:
        // "-9223372036854775808" and "-99999999999999999999" both give LLONG_MIN.
        if (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1) return LLONG_MIN;
        return magnitude == static_cast<unsigned long long>(LLONG_MAX) + 1 ? LLONG_MIN
                                                                            : -static_cast<long long>(magnitude);
    }
    // "9223372036854775808" gives LLONG_MAX. A lone sign with no digits gives 0.
    if (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
    return static_cast<long long>(magnitude);
}

// The leading decimal number of a string ("1.5e3xyz" is 1500), independent of the C locale.
double parseLeadingDouble(std::string_view s) {
    s = skipLeadingSpace(s);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isAsciiDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isAsciiDigit(s[i])) ++i, ++digits;
    }
    // The count covers digits on both sides of the point, so ".", "-" and "abc" give 0 while ".5"
    // reads as 0.5.
    if (digits == 0) return 0;
    // An exponent is taken only when a digit follows it, so "2e" and "2e+x" read as 2 and the
    // slice stops before the 'e'.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isAsciiDigit(s[j])) {
            while (j < s.size() && isAsciiDigit(s[j])) ++j;
            i = j;
        }
    }
    std::string_view number = s.substr(0, i);
    // from_chars does not accept a leading '+'.
    if (!number.empty() && number[0] == '+') number.remove_prefix(1);
    double result = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), result);
    (void)end;
    // The sign of the exponent tells overflow from underflow: "1e400" gives infinity, "-1e400"
    // gives -infinity, and "1e-400" gives 0.
    if (ec == std::errc::result_out_of_range) {
        // Overflow saturates to infinity, underflow to zero.
        bool negative = !number.empty() && number[0] == '-';
        std::size_t e = number.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // Any other failure gives 0.
    return ec == std::errc() ? result : 0;
}

long long clampToInteger(double d) {
    if (std::isnan(d)) return 0;
    // 9223372036854775807.0 rounds to 2^63, so this catches every double too large for long long
    // before the cast, where the conversion would be undefined. Otherwise values truncate toward
    // zero: 2.9 gives 2 and -2.9 gives -2.
    if (d >= 9223372036854775807.0) return LLONG_MAX;
    if (d <= -9223372036854775808.0) return LLONG_MIN;
    return static_cast<long long>(d);
}

bool integerEqualsDouble(long long i, double d) {
    // Only whole, finite doubles inside long long's range can match: (3, 3.0) is equal, (3, 3.5)
    // is not, and (LLONG_MAX, 9223372036854775807.0) is not, because that double is 2^63. The
    // lower bound admits exactly -2^63.
    if (std::isnan(d) || std::isinf(d) || d != std::trunc(d)) return false;
    if (d >= 9223372036854775807.0 || d < -9223372036854775808.0) return false;
    return static_cast<long long>(d) == i;
}

std::string shortestDouble(double d) {
    char buffer[64];
    // With no format given, to_chars writes the shortest text that reads back to the same double:
    // 3.0 gives "3" and 0.1 gives "0.1".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::string hexOfData(const Data& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "<";
    for (std::size_t i = 0; i < data.size(); ++i) {
        // A space after every fourth byte: the bytes 0a 1b 2c 3d 4e give "<0a1b2c3d 4e>", and
        // empty data gives "<>".
        if (i > 0 && i % 4 == 0) out += ' ';
        out += digits[data.bytes[i] >> 4];
        out += digits[data.bytes[i] & 0xf];
    }
    out += '>';
    return out;
}

bool isPlainWord(std::string_view s) {
    // The empty string is not plain, so it is written as "".
    if (s.empty()) return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isAsciiDigit(c) || c == '_';
        if (!ok) return false;
    }
    return true;
}

// A string as it stands inside a collection's text form.
std::string quotedIfNeeded(std::string_view s) {
    // Only the quote, backslash, newline, tab and CR are escaped. Other bytes, UTF-8 included,
    // pass through, so "a b" is written "a b" inside quotes.
    if (isPlainWord(s)) return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

// Four spaces per level. A negative level would turn into a huge size, which is why
// description(int) clamps it to 0.
std::string indentOf(int level) { return std::string(static_cast<std::size_t>(level) * 4, ' '); }

void describe(const Value& v, int level, std::string& out);

// A collection opens with the indent of its level: inside another collection
// this gives the platform's familiar "key =     (" layout.
void describeArray(const Array& a, int level, std::string& out) {
    // The caller has already indented the element's line, and this indent is added on top, so a
    // nested "(" lands at twice the indent.
    out += indentOf(level);
    out += "(\n";
    for (std::size_t i = 0; i < a.size(); ++i) {
        out += indentOf(level + 1);
        describe(a[i], level + 1, out);
        // Commas go between elements only, with none after the last.
        if (i + 1 < a.size()) out += ',';
        out += '\n';
    }
    out += indentOf(level);
    out += ')';
}

void describeDictionary(const Dictionary& d, int level, std::string& out) {
    out += indentOf(level);
    out += "{\n";
    // Entries come out in the map's key order, and each one ends with ";", the last included.
    for (const auto& [key, value] : d) {
        out += indentOf(level + 1);
        out += quotedIfNeeded(key);
        out += " = ";
        describe(value, level + 1, out);
        out += ";\n";
    }
    out += indentOf(level);
    out += '}';
}

void describe(const Value& v, int level, std::string& out) {
    switch (v.type()) {
        // A top-level string is written raw while a nested one is quoted when needed: "a b" alone
        // describes as a b, but inside an array it is written in quotes.
        case Value::Type::String: out += level > 0 ? quotedIfNeeded(*v.asString()) : *v.asString(); break;
        case Value::Type::Array: describeArray(*v.asArray(), level, out); break;
        case Value::Type::Dictionary: describeDictionary(*v.asDictionary(), level, out); break;
        // Scalars go back to description(), which reaches describe again only for collections, so
        // the recursion ends.
        default: out += v.description(); break;
    }
}

// Converts a parsed document; false when it nests too deeply.
bool fromNlohmann(const nlohmann::json& j, int depth, Value& out) {
    // The top document is at depth 0, so with a limit of 512 a number inside 512 arrays is read
    // and one inside 513 fails.
    if (depth > kMaxJSONDepth) return false;
    switch (j.type()) {
        case nlohmann::json::value_t::null: out = Value::null(); return true;
        case nlohmann::json::value_t::boolean: out = Value(j.get<bool>()); return true;
        case nlohmann::json::value_t::number_integer: out = Value(j.get<long long>()); return true;
        // An unsigned number above LLONG_MAX is stored as a double by the Value constructor.
        case nlohmann::json::value_t::number_unsigned: out = Value(j.get<unsigned long long>()); return true;
        case nlohmann::json::value_t::number_float: out = Value(j.get<double>()); return true;
        case nlohmann::json::value_t::string: out = Value(j.get_ref<const std::string&>()); return true;
        case nlohmann::json::value_t::array: {
            Array a;
            a.reserve(j.size());
            for (const auto& element : j) {
                Value v;
                // A failure deep inside abandons the whole conversion, and fromJSON then returns
                // an absent value.
                if (!fromNlohmann(element, depth + 1, v)) return false;
                a.push_back(std::move(v));
            }
            out = Value(std::move(a));
            return true;
        }
        case nlohmann::json::value_t::object: {
            Dictionary d;
            for (auto it = j.begin(); it != j.end(); ++it) {
                Value v;
                if (!fromNlohmann(it.value(), depth + 1, v)) return false;
                // A later value for a key already present replaces the earlier one.
                d.insert_or_assign(it.key(), std::move(v));
            }
            out = Value(std::move(d));
            return true;
        }
        default: return false;  // binary and discarded values do not come out of the text parser
    }
}

nlohmann::json toNlohmann(const Value& v) {
    switch (v.type()) {
        case Value::Type::Absent:
        case Value::Type::Null:
        // Absent, null and objects all become JSON null, so they cannot be told apart after a
        // round trip.
        case Value::Type::Object: return nullptr;
        case Value::Type::Bool: return v.boolValue();
        case Value::Type::Integer: return v.integerValue();
        case Value::Type::Double: return v.doubleValue();
        case Value::Type::String: return *v.asString();
        // Data becomes a base64 string, and reading it back gives a String value, not Data.
        case Value::Type::Data: return base64::encode(*v.asData());
        case Value::Type::Array: {
            nlohmann::json a = nlohmann::json::array();
            for (const auto& element : *v.asArray()) a.push_back(toNlohmann(element));
            return a;
        }
        case Value::Type::Dictionary: {
            nlohmann::json o = nlohmann::json::object();
            for (const auto& [key, value] : *v.asDictionary()) o[key] = toNlohmann(value);
            return o;
        }
    }
    // Reached only for a Type value outside the enum.
    return nullptr;
}

}  // namespace

Value Value::null() {
    Value v;
    // NullTag is a separate alternative from monostate, which keeps null distinct from absent.
    v.storage_ = NullTag{};
    return v;
}

Value::Value(bool b) : storage_(b) {}
Value::Value(int i) : storage_(static_cast<long long>(i)) {}
Value::Value(long i) : storage_(static_cast<long long>(i)) {}
Value::Value(long long i) : storage_(i) {}
Value::Value(unsigned i) : storage_(static_cast<long long>(i)) {}
Value::Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}
// Values above LLONG_MAX become doubles and can lose precision: 18446744073709551615 is stored as
// about 1.8446744073709552e19.
Value::Value(unsigned long long i) {
    if (i <= static_cast<unsigned long long>(LLONG_MAX))
        storage_ = static_cast<long long>(i);
    else
        storage_ = static_cast<double>(i);
}
Value::Value(double d) : storage_(d) {}
Value::Value(const char* s) {
    // Leaving the storage as monostate keeps a nullptr string absent rather than turning it into
    // an empty string.
    if (s) storage_ = std::string(s);  // a nil string stays absent
}
Value::Value(std::string s) : storage_(std::move(s)) {}
Value::Value(std::string_view s) : storage_(std::string(s)) {}
Value::Value(Data d) : storage_(std::move(d)) {}
Value::Value(Array a) : storage_(std::move(a)) {}
Value::Value(Dictionary d) : storage_(std::move(d)) {}
Value::Value(std::shared_ptr<Object> o) {
    // An empty pointer leaves the value absent, so the Object alternative never holds null.
    // description() relies on this when it calls className().
    if (o) storage_ = std::move(o);
}

Value::Type Value::type() const {
    // The case numbers follow the order of the alternatives in Storage; reordering the variant
    // means changing this mapping too.
    switch (storage_.index()) {
        case 0: return Type::Absent;
        case 1: return Type::Null;
        case 2: return Type::Bool;
        case 3: return Type::Integer;
        case 4: return Type::Double;
        case 5: return Type::String;
        case 6: return Type::Data;
        case 7: return Type::Array;
        case 8: return Type::Dictionary;
        default: return Type::Object;
    }
}

bool Value::isNumber() const {
    auto t = type();
    return t == Type::Bool || t == Type::Integer || t == Type::Double;
}

const std::string* Value::asString() const { return std::get_if<std::string>(&storage_); }
const Data* Value::asData() const { return std::get_if<Data>(&storage_); }
const Array* Value::asArray() const { return std::get_if<Array>(&storage_); }
const Dictionary* Value::asDictionary() const { return std::get_if<Dictionary>(&storage_); }
Array* Value::asArray() { return std::get_if<Array>(&storage_); }
Dictionary* Value::asDictionary() { return std::get_if<Dictionary>(&storage_); }
std::shared_ptr<Object> Value::asObject() const {
    if (auto p = std::get_if<std::shared_ptr<Object>>(&storage_)) return *p;
    return nullptr;
}

bool Value::boolValue() const {
    if (auto b = std::get_if<bool>(&storage_)) return *b;
    if (auto i = std::get_if<long long>(&storage_)) return *i != 0;
    // NaN is false even though it is not equal to zero.
    if (auto d = std::get_if<double>(&storage_)) return *d != 0 && !std::isnan(*d);
    if (auto s = std::get_if<std::string>(&storage_)) {
        // Leading space, then an optional sign and zeros, then Y, T or a non-zero digit.
        std::string_view text = skipLeadingSpace(*s);
        std::size_t i = 0;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        while (i < text.size() && text[i] == '0') ++i;
        if (i >= text.size()) return false;
        char c = text[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

long long Value::integerValue() const {
    if (auto b = std::get_if<bool>(&storage_)) return *b ? 1 : 0;
    if (auto i = std::get_if<long long>(&storage_)) return *i;
    // Doubles truncate and saturate through clampToInteger, and strings are parsed from their
    // start, so "12abc" gives 12.
    if (auto d = std::get_if<double>(&storage_)) return clampToInteger(*d);
    if (auto s = std::get_if<std::string>(&storage_)) return parseLeadingInteger(*s);
    return 0;
}

double Value::doubleValue() const {
    if (auto b = std::get_if<bool>(&storage_)) return *b ? 1 : 0;
    // Integers above 2^53 may round to the nearest double they can be held as.
    if (auto i = std::get_if<long long>(&storage_)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&storage_)) return *d;
    if (auto s = std::get_if<std::string>(&storage_)) return parseLeadingDouble(*s);
    return 0;
}

std::string Value::stringValue() const {
    if (auto s = std::get_if<std::string>(&storage_)) return *s;
    return {};
}

const Value& Value::operator[](std::string_view key) const {
    if (auto d = asDictionary()) {
        // A lookup by string_view works without building a std::string, because Dictionary
        // compares with std::less<>.
        auto it = d->find(key);
        if (it != d->end()) return it->second;
    }
    return absentValue();
}

const Value& Value::operator[](std::size_t index) const {
    if (auto a = asArray()) {
        if (index < a->size()) return (*a)[index];
    }
    return absentValue();
}

std::size_t Value::count() const {
    if (auto a = asArray()) return a->size();
    if (auto d = asDictionary()) return d->size();
    return 0;
}

std::string Value::description() const {
    switch (type()) {
        case Type::Absent: return "(null)";
        case Type::Null: return "<null>";
        case Type::Bool: return std::get<bool>(storage_) ? "1" : "0";
        case Type::Integer: return std::to_string(std::get<long long>(storage_));
        case Type::Double: return shortestDouble(std::get<double>(storage_));
        case Type::String: return std::get<std::string>(storage_);
        case Type::Data: return hexOfData(std::get<Data>(storage_));
        case Type::Array:
        case Type::Dictionary: {
            std::string out;
            describe(*this, 0, out);
            return out;
        }
        case Type::Object: {
            const auto& o = std::get<std::shared_ptr<Object>>(storage_);
            char address[32];
            // The pointer text follows whatever form %p uses on the platform.
            std::snprintf(address, sizeof address, "%p", static_cast<const void*>(o.get()));
            return "<" + o->className() + ": " + address + ">";
        }
    }
    return {};
}

std::string Value::description(int indentLevel) const {
    if (!isArray() && !isDictionary()) return description();
    std::string out;
    // Negative levels are treated as 0.
    describe(*this, std::max(0, indentLevel), out);
    return out;
}

Value Value::fromJSON(std::string_view text) {
    try {
        // With exceptions off, a syntax error comes back as a discarded value; the catch handles
        // anything else that throws.
        nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (parsed.is_discarded()) return {};
        Value out;
        if (!fromNlohmann(parsed, 0, out)) return {};
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

std::string Value::toJSON(bool pretty) const {
    try {
        // The output is indented by 2 when pretty and compact otherwise. Non-ASCII text is kept as
        // it is, and invalid UTF-8 is replaced rather than thrown on.
        return toNlohmann(*this).dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        return "null";
    }
}

bool Value::operator==(const Value& other) const {
    // Numbers compare by value across bool, integer and double, as the platform's numbers do.
    if (isNumber() && other.isNumber()) {
        auto t1 = type(), t2 = other.type();
        if (t1 == Type::Double && t2 == Type::Double) return doubleValue() == other.doubleValue();
        if (t1 == Type::Double) return integerEqualsDouble(other.integerValue(), doubleValue());
        if (t2 == Type::Double) return integerEqualsDouble(integerValue(), other.doubleValue());
        return integerValue() == other.integerValue();
    }
    // Everything else needs the same alternative and an equal content, so "1" does not equal 1,
    // absent does not equal null, and objects compare by pointer.
    return storage_ == other.storage_;
}

}  // namespace fnd
