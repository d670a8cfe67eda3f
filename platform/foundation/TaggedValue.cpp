/*
 * Converts Values to and from a tagged JSON text in which each value becomes a JSON array led by a
 * one-letter type tag. Encoding builds that tree recursively in toTagged and dumps it. Decoding
 * parses without exceptions in parse, then rebuilds the Value in fromTagged, counting nesting so
 * that deep input stops at fnd::kMaxValueDepth. decodeMembers reads a top-level tagged dictionary
 * one entry at a time, so a bad entry is reported instead of failing the whole read. Doubles that
 * JSON cannot hold travel as short strings.
 */
#include "foundation/TaggedValue.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "foundation/Base64.h"
#include "foundation/ValueDepth.h"

namespace fnd::tagged {

namespace {
using json = nlohmann::json;

// JSON numbers cannot hold NaN or infinity, so these become the strings doubleFrom reads back;
// finite values stay numbers.
json doubleBody(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    return d;
}

// Any JSON number is accepted, so ["d", 2] reads as 2.0; a string other than the three spellings
// fails.
std::optional<double> doubleFrom(const json& body) {
    if (body.is_number()) return body.get<double>();
    if (!body.is_string()) return std::nullopt;
    const auto& text = body.get_ref<const std::string&>();
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

// Absent, Object and null all encode as ["n"], so an Object comes back as null; in an array they
// keep their slot, which preserves the indices of later items.
json toTagged(const Value& v) {
    switch (v.type()) {
        case Value::Type::Absent:
        case Value::Type::Object:
        case Value::Type::Null: return json::array({"n"});
        case Value::Type::Bool: return json::array({"b", v.boolValue()});
        case Value::Type::Integer: return json::array({"i", v.integerValue()});
        case Value::Type::Double: return json::array({"d", doubleBody(v.doubleValue())});
        case Value::Type::String: return json::array({"s", *v.asString()});
        // JSON has no byte type, so data travels as base64 text.
        case Value::Type::Data: return json::array({"x", base64::encode(*v.asData())});
        case Value::Type::Array: {
            json items = json::array();
            for (const auto& item : *v.asArray()) items.push_back(toTagged(item));
            return json::array({"a", items});
        }
        case Value::Type::Dictionary: {
            json members = json::object();
            for (const auto& [key, item] : *v.asDictionary()) {
                // Inside a dictionary these members are left out entirely rather than written as
                // ["n"].
                if (item.isAbsent() || item.type() == Value::Type::Object) continue;
                members[key] = toTagged(item);
            }
            return json::array({"o", members});
        }
    }
    // Reached only for a type value outside the cases above.
    return json::array({"n"});
}

// `depth` counts the values above this one, as Value::fromJSON counts them.
std::optional<Value> fromTagged(const json& j, int depth) {
    // The root is depth 0 and each "a" or "o" level adds one, so ["a", [["i", 1]]] reads the inner
    // value at depth 1.
    if (depth > fnd::kMaxValueDepth) return std::nullopt;
    // A bare number, string, object or empty array is never a tagged value.
    if (!j.is_array() || j.empty() || !j[0].is_string()) return std::nullopt;
    const std::string tag = j[0].get<std::string>();
    // Extra elements are ignored here, so ["n", 5] also reads as null.
    if (tag == "n") return Value::null();
    // Every other tag needs exactly a tag and a body.
    if (j.size() != 2) return std::nullopt;
    const json& body = j[1];
    if (tag == "b" && body.is_boolean()) return Value(body.get<bool>());
    // A fractional body such as ["i", 1.5] is refused rather than truncated.
    if (tag == "i" && body.is_number_integer()) return Value(body.get<long long>());
    if (tag == "d") {
        if (auto d = doubleFrom(body)) return Value(*d);
        return std::nullopt;
    }
    if (tag == "s" && body.is_string()) return Value(body.get<std::string>());
    if (tag == "x" && body.is_string()) {
        auto data = base64::decode(body.get<std::string>());
        // A body that is not valid base64 fails the whole value.
        if (!data) return std::nullopt;
        return Value(std::move(*data));
    }
    if (tag == "a" && body.is_array()) {
        Array items;
        for (const auto& item : body) {
            auto v = fromTagged(item, depth + 1);
            // One bad element fails the whole array and everything that contains it.
            if (!v) return std::nullopt;
            items.push_back(std::move(*v));
        }
        return Value(std::move(items));
    }
    if (tag == "o" && body.is_object()) {
        Dictionary members;
        for (auto it = body.begin(); it != body.end(); ++it) {
            auto v = fromTagged(it.value(), depth + 1);
            if (!v) return std::nullopt;
            members[it.key()] = std::move(*v);
        }
        return Value(std::move(members));
    }
    // An unknown tag, or a known tag whose body has the wrong JSON type.
    return std::nullopt;
}

std::optional<json> parse(const std::string& text) {
    // The parser keeps its own stack, so a deep document costs memory here and
    // is refused by depth afterwards.
    json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error yields a discarded value instead of throwing.
    if (j.is_discarded()) return std::nullopt;
    return j;
}
}  // namespace

// Compact output; invalid UTF-8 inside strings is replaced rather than making dump throw.
std::string encode(const Value& value) { return toTagged(value).dump(-1, ' ', false, json::error_handler_t::replace); }

std::optional<Value> decode(const std::string& text) {
    try {
        auto j = parse(text);
        if (!j) return std::nullopt;
        return fromTagged(*j, 0);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Dictionary> decodeMembers(const std::string& text, std::vector<std::string>* unreadable) {
    try {
        auto j = parse(text);
        // Only the exact shape ["o", {...}] counts as a tagged dictionary.
        if (!j || !j->is_array() || j->size() != 2 || (*j)[0] != "o" || !(*j)[1].is_object()) return std::nullopt;
        Dictionary members;
        for (auto it = (*j)[1].begin(); it != (*j)[1].end(); ++it) {
            // Each entry is a value the app stored, counted from itself.
            if (auto v = fromTagged(it.value(), 0)) members[it.key()] = std::move(*v);
            else if (unreadable) unreadable->push_back(it.key());
        }
        // Returned even when every entry failed, as an empty dictionary; only the outer shape
        // decides nothing.
        return members;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace fnd::tagged
